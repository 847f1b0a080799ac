// SPDX-License-Identifier: GPL-3.0-or-later
// The safe write (temporary file, fsync, rename) and the state folder, over
// POSIX calls (reading is platform/plain_file.cpp's). Blocking; never on the
// audio or MIDI thread.
#include "platform/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

std::string systemText(int error) { return std::system_category().message(error); }

// What a failed write, flush or rename means to the person saving; the old
// file is mentioned only when there is one.
std::string writeFailure(int error, bool replacing) {
  const std::string keptOld = replacing ? ", and the old file is unchanged." : ".";
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "The disk is full: nothing was saved" + keptOld;
    case EFBIG: return "The file would be larger than this process may write: nothing was saved" + keptOld;
    case EROFS: return "The folder is on a read-only disk: nothing was saved.";
    case EACCES:
    case EPERM: return "Permission denied: the folder cannot be written to, nothing was saved.";
    case ENOENT: return "The folder does not exist: nothing was saved.";
    case ENOTDIR: return "A part of the path is not a folder: nothing was saved.";
    case EISDIR: return "A folder of that name is in the way: nothing was saved.";
    case ELOOP: return "The file is a link that leads in a circle: nothing was saved.";
    case ENAMETOOLONG: return "The file name is too long: nothing was saved.";
    default: return "Saving failed (" + systemText(error) + "): nothing was saved" + keptOld;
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

// Why a folder could not be made inside the folder above it, which exists.
std::string folderMakingFailure(int error, const std::string& above) {
  switch (error) {
    case EACCES:
    case EPERM: return "permission denied, the folder " + above + " cannot be written to.";
    case EROFS: return "the folder " + above + " is on a read-only disk.";
    case ENOSPC:
    case EDQUOT: return "the disk is full.";
    default: return systemText(error) + ".";
  }
}

std::atomic<unsigned> temporaryCounter{0};

// The file a path names once its symbolic links are followed, the last one
// included even when what it names does not exist yet (a dangling link is
// saved through, not replaced). The path itself when it is no link.
Result<std::string> linkTarget(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the system's own limit (ELOOP)
  std::string target = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    char named[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), named, sizeof named - 1);
    if (n < 0) return target;
    const std::string next(named, static_cast<size_t>(n));
    target = next.front() == '/' ? next : folderOf(target) + "/" + next;
  }
  return Failure{writeFailure(ELOOP, false)};
}

// The first bytes of a name, cut before a UTF-8 continuation byte.
std::string leadingBytes(const std::string& name, size_t most) {
  if (name.size() <= most) return name;
  size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// ".x.sonaquill.tmp-4711-1" for x.sonaquill: hidden, beside the file, and
// named after the process so a later start can tell a killed save's file
// from one still being written. A long name is cut to leave room for the
// tail, so any name the system takes can be saved.
std::string temporaryPrefix(const std::string& name) {
  constexpr size_t kLongestName = NAME_MAX;       // 255 bytes on Linux file systems
  constexpr size_t kLongestTail = 1 + 5 + 10 + 1 + 10;  // ".tmp-" PID "-" counter, each at most 10 digits
  return "." + leadingBytes(name, kLongestName - 1 - kLongestTail) + ".tmp-";
}

// Whether the file may be written by this process, as its mode says: a file
// made read-only is kept read-only, also for root (whom the system would let write).
bool modeForbidsWriting(const struct stat& info) {
  if (info.st_uid == ::geteuid()) return (info.st_mode & S_IWUSR) == 0;
  if (info.st_gid == ::getegid()) return (info.st_mode & S_IWGRP) == 0;
  return ::geteuid() != 0 && (info.st_mode & S_IWOTH) == 0;
}

}  // namespace

Status writeFileSafely(const std::string& path, std::string_view contents) {
  if (path.empty() || path.back() == '/') return Failure{"No file name was given: nothing was saved."};
  // Through a symbolic link to the file it names, so the link survives.
  const Result<std::string> linked = linkTarget(path);
  if (!linked.ok()) return Failure{linked.error()};
  const std::string& target = linked.value();
  const std::string folder = folderOf(target);
  struct stat oldInfo {};
  const bool replacing = ::stat(target.c_str(), &oldInfo) == 0;
  if (replacing && S_ISDIR(oldInfo.st_mode)) return Failure{writeFailure(EISDIR, false)};
  const std::string prefix = folder + "/" + temporaryPrefix(nameOf(target)) + std::to_string(::getpid()) + "-";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = prefix + std::to_string(temporaryCounter.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // the umask applies
    if (fd < 0 && errno != EEXIST) return Failure{writeFailure(errno, replacing)};
  }
  if (fd < 0) return Failure{writeFailure(EEXIST, replacing)};
  // Asked only once the folder took the new file: a folder that refuses says so first.
  if (replacing && modeForbidsWriting(oldInfo)) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Failure{"The file is read-only: nothing was saved, and it is unchanged."};
  }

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
    return Failure{writeFailure(error, replacing)};
  }
  // The folder is not flushed as well: that would only make the rename
  // itself survive a power cut (a second fsync, about as long as the first),
  // and without it a power cut leaves the old file or the new one, both whole.
  return succeeded();
}

Result<int> tryLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return Failure{"The lock file cannot be opened: " + systemText(errno) + "."};
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return fd;
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return -1;
  return Failure{"The lock file cannot be locked: " + systemText(error) + "."};
}

void releaseFileLock(int fd) {
  if (fd >= 0) ::close(fd);  // the lock goes with the descriptor
}

int removeStaleTemporaries(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::string prefix = temporaryPrefix(nameOf(path));
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    // The tail is "PID-N": a save still running in another process keeps its file.
    const char* tail = name.c_str() + prefix.size();
    char* end = nullptr;
    const long pid = std::strtol(tail, &end, 10);
    if (end == tail || *end != '-' || pid <= 0) continue;
    const bool running = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    if (running) continue;
    if (::unlink((folder + "/" + name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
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
      return Failure{"The folder " + part + " cannot be made: " + folderMakingFailure(errno, folderOf(part))};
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
