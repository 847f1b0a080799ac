// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded whole-file reader over POSIX calls (see plain_file.h). Blocking
// only on a plain file's own disk; never on the audio or MIDI thread.
#include "platform/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace {

std::string systemText(int error) { return std::system_category().message(error); }

std::string sizeText(uint64_t bytes) {
  constexpr double kMegabyte = 1024.0 * 1024.0;
  char text[64];
  if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kMegabyte);
  }
  return text;
}

// "The file is 32.0 MB; at most 32.0 MB ..." would hide the byte that counts:
// both in bytes when their rounded figures read alike.
std::string sizeLimitText(uint64_t size, uint64_t maxBytes) {
  std::string found = sizeText(size), limit = sizeText(maxBytes);
  if (found == limit) {
    found = std::to_string(size) + " bytes";
    limit = std::to_string(maxBytes) + " bytes";
  }
  return "The file is " + found + "; at most " + limit + " can be opened.";
}

std::string openFailure(int error) {
  switch (error) {
    case ENOENT: return "The file does not exist.";
    case EACCES:
    case EPERM: return "Permission denied: the file cannot be read.";
    case ELOOP: return "The file is a link that leads in a circle.";
    case ENOTDIR: return "A part of the path is not a folder.";
    default: return "The file cannot be opened: " + systemText(error) + ".";
  }
}

}  // namespace

Result<int> openPlainFile(const std::string& path, size_t maxBytes) {
  // Non-blocking open: a pipe or a device would otherwise wait here for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == EISDIR) return Failure{"This is a folder, not a file."};
    return Failure{openFailure(errno)};
  }
  struct stat info {};
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    problem = "The file cannot be examined: " + systemText(errno) + ".";
  } else if (S_ISDIR(info.st_mode)) {
    problem = "This is a folder, not a file.";
  } else if (!S_ISREG(info.st_mode)) {
    problem = "This is not a plain file (a device, a pipe or a socket).";
  } else if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    problem = sizeLimitText(static_cast<uint64_t>(info.st_size), maxBytes);
  }
  if (!problem.empty()) {
    ::close(fd);
    return Failure{problem};
  }
  return fd;
}

Result<std::string> readWholeFile(const std::string& path, size_t maxBytes) {
  const Result<int> opened = openPlainFile(path, maxBytes);
  if (!opened.ok()) return Failure{opened.error()};
  const int fd = opened.value();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Failure{"The file cannot be examined: " + systemText(errno) + "."};
  const uint64_t size = static_cast<uint64_t>(info.st_size);

  std::string bytes;
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  // Reads to the end, not just the size seen: a file still growing is caught
  // by the limit. Room for it is made once, up to a byte past the limit, so
  // that doubling the string's room never holds twice the limit.
  constexpr size_t kGrowthStep = 4096;  // a page
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > maxBytes) break;
      bytes.reserve(maxBytes + 1);
      bytes.resize(std::min(bytes.size() + kGrowthStep, maxBytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EISDIR) return Failure{"This is a folder, not a file."};
      return Failure{"The file could not be read: " + systemText(errno) + "."};
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done > maxBytes) {
    return Failure{"The file grew to more than " + sizeText(maxBytes) + " while it was read; at most " +
                   sizeText(maxBytes) + " can be opened."};
  }
  bytes.resize(done);
  return bytes;
}
