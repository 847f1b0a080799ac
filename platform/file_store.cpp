// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reading with a size limit, the safe write (temporary file,
// fsync, rename), and the state folder, over POSIX calls. Blocking; never on
// the audio or MIDI thread.
#include "platform/file_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

// What a failed write, flush or rename means to the person saving.
std::string writeFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "The disk is full: nothing was saved, and the old file is unchanged.";
    case EFBIG:
      return "The file would be larger than this process may write: nothing was saved, and the old file is "
             "unchanged.";
    case EROFS: return "The folder is on a read-only disk: nothing was saved.";
    case EACCES:
    case EPERM: return "Permission denied: the folder cannot be written to, nothing was saved.";
    case ENOENT: return "The folder does not exist: nothing was saved.";
    case ENOTDIR: return "A part of the path is not a folder: nothing was saved.";
    case EISDIR: return "A folder of that name is in the way: nothing was saved.";
    default: return "Saving failed (" + systemText(error) + "): nothing was saved, and the old file is unchanged.";
  }
}

// Writes every byte, through interruptions and partial writes.
bool writeAll(int fd, std::string_view bytes, int& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::atomic<unsigned> temporaryCounter{0};

}  // namespace

Result<std::string> readWholeFile(const std::string& path, size_t maxBytes) {
  // Non-blocking open: a pipe or a device would otherwise wait here for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == EISDIR) return Failure{"This is a folder, not a file."};
    return Failure{openFailure(errno)};
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Failure{"The file cannot be examined: " + systemText(errno) + "."};
  if (S_ISDIR(info.st_mode)) return Failure{"This is a folder, not a file."};
  if (!S_ISREG(info.st_mode)) return Failure{"This is not a plain file (a device, a pipe or a socket)."};
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size > maxBytes) {
    return Failure{"The file is " + sizeText(size) + "; at most " + sizeText(maxBytes) + " can be opened."};
  }

  std::string bytes;
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  // Reads to the end, not just the size seen: a file still growing is caught by the limit.
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > maxBytes) break;
      bytes.resize(bytes.size() + 4096);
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

Status writeFileSafely(const std::string& path, std::string_view contents) {
  if (path.empty() || path.back() == '/') return Failure{"No file name was given: nothing was saved."};
  // Through a symbolic link to the file it names, so the link survives.
  std::string target = path;
  struct stat linkInfo {};
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  const std::string folder = folderOf(target);
  struct stat oldInfo {};
  const bool replacing = ::stat(target.c_str(), &oldInfo) == 0;
  if (replacing && S_ISDIR(oldInfo.st_mode)) return Failure{writeFailure(EISDIR)};

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + "/." + nameOf(target) + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(temporaryCounter.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // the umask applies
    if (fd < 0 && errno != EEXIST) return Failure{writeFailure(errno)};
  }
  if (fd < 0) return Failure{writeFailure(EEXIST)};

  int error = 0;
  bool written = true;
  if (replacing && ::fchmod(fd, oldInfo.st_mode & 07777) != 0) {
    // Keeping the old permissions is a courtesy; a folder that refuses it still gets the file.
  }
  if (!writeAll(fd, contents, error)) {
    written = false;
  } else if (::fsync(fd) != 0) {
    error = errno;
    written = false;
  }
  if (::close(fd) != 0 && written) {
    error = errno;
    written = false;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    written = false;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return Failure{writeFailure(error)};
  }
  // The folder is not flushed as well: that would only make the rename
  // itself survive a power cut (a second fsync, about as long as the first),
  // and without it a power cut leaves the old file or the new one, both whole.
  return succeeded();
}

std::string stateFolderPath(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/sonaquill";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/sonaquill";
  return {};
}

Status makeFolders(const std::string& path) {
  if (path.empty()) return Failure{"No folder was given."};
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return Failure{"The folder " + part + " cannot be made: " + systemText(errno) + "."};
    }
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Failure{path + " is in the way of the folder: it is not a folder."};
  }
  return succeeded();
}

Result<std::string> stateFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = stateFolderPath(std::getenv("XDG_STATE_HOME"), home);
  if (folder.empty()) {
    // No usable HOME: the account's home folder from the password database.
    const passwd* account = ::getpwuid(::getuid());
    if (account != nullptr) folder = stateFolderPath(nullptr, account->pw_dir);
  }
  if (folder.empty()) return Failure{"There is no home folder to keep the last session in."};
  Status made = makeFolders(folder);
  if (!made.ok()) return Failure{made.error()};
  return folder;
}
