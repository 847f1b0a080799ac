// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files in and out: the size limit, folders, pipes, missing and
// unreadable files; the safe write through a temporary file, which leaves the
// old file intact and no temporary behind when the folder is read-only, the
// disk is full or a folder is in the way; and the state folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "platform/file_store.h"

namespace {

// A fresh folder under /tmp for each test, removed afterwards; others may
// enter it (a test that runs as another user needs to).
class FileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sonaquill-file-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  void TearDown() override { ASSERT_EQ(std::system(("chmod -R u+rwx " + dir + " && rm -rf " + dir).c_str()), 0); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::set<std::string> names(const std::string& folder) const {
    std::set<std::string> found;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") found.insert(name);
    }
    closedir(d);
    return found;
  }
  static void put(const std::string& file, const std::string& text) {
    ASSERT_TRUE(writeFileSafely(file, text).ok());
  }
  static std::string contentsOf(const std::string& file) {
    const Result<std::string> r = readWholeFile(file, 1 << 20);
    return r.ok() ? r.value() : "<" + r.error() + ">";
  }

  std::string dir;
};

// Runs f in a child process and returns what it returned. As root the child
// first becomes the user "nobody", for whom file permissions hold (root's
// own are not stopped by them). prepare runs in the child before that.
std::string inChild(const std::function<std::string()>& f, bool asNobody,
                    const std::function<void()>& prepare = [] {}) {
  int channel[2];
  if (pipe(channel) != 0) return "<pipe failed>";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    prepare();
    std::string answer;
    constexpr uid_t kNobody = 65534;
    if (asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      answer = "<could not become nobody>";
    } else {
      answer = f();
    }
    const ssize_t written = write(channel[1], answer.data(), answer.size());
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  return answer;
}

TEST_F(FileStore, WritesAndReadsBackEveryByte) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);  // zeros and high bytes included
  ASSERT_TRUE(writeFileSafely(path("a.sonaquill"), bytes).ok());
  EXPECT_EQ(contentsOf(path("a.sonaquill")), bytes);
  ASSERT_TRUE(writeFileSafely(path("empty"), "").ok());
  const Result<std::string> empty = readWholeFile(path("empty"), 10);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty.value(), "");
  EXPECT_EQ(names(dir), (std::set<std::string>{"a.sonaquill", "empty"}));  // no temporary left
}

TEST_F(FileStore, ReplacesTheOldFileWholeAndKeepsItsPermissions) {
  put(path("x.sonaquill"), std::string(5000, 'o'));
  ASSERT_EQ(chmod(path("x.sonaquill").c_str(), 0640), 0);
  ASSERT_TRUE(writeFileSafely(path("x.sonaquill"), "new").ok());
  EXPECT_EQ(contentsOf(path("x.sonaquill")), "new");
  struct stat info {};
  ASSERT_EQ(stat(path("x.sonaquill").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(names(dir), std::set<std::string>{"x.sonaquill"});
}

TEST_F(FileStore, WritesThroughASymbolicLinkToTheFileItNames) {
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  put(path("real/x.sonaquill"), "old");
  ASSERT_EQ(symlink((dir + "/real/x.sonaquill").c_str(), path("link.sonaquill").c_str()), 0);
  ASSERT_TRUE(writeFileSafely(path("link.sonaquill"), "new").ok());
  struct stat info {};
  ASSERT_EQ(lstat(path("link.sonaquill").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(contentsOf(path("real/x.sonaquill")), "new");
}

TEST_F(FileStore, ReadRefusesWhatIsNoFileOrTooLargeWithASentence) {
  put(path("limit"), std::string(1000, 'x'));
  // A 100 MB file without writing 100 MB: its length is all that is looked at.
  const int fd = open(path("huge.sonaquill").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100 * 1024 * 1024), 0);
  close(fd);
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);  // opening it blocking would wait for a writer
  ASSERT_EQ(mkdir(path("folder.sonaquill").c_str(), 0755), 0);

  const struct {
    std::string file;
    size_t limit;
    const char* message;
  } cases[] = {
      {path("huge.sonaquill"), 16 * 1024 * 1024, "The file is 100.0 MB; at most 16.0 MB can be opened."},
      {path("limit"), 999, "The file is 1000 bytes; at most 999 bytes can be opened."},
      {path("folder.sonaquill"), 1000, "This is a folder, not a file."},
      {path("missing.sonaquill"), 1000, "The file does not exist."},
      {path("pipe"), 1000, "This is not a plain file (a device, a pipe or a socket)."},
      {path("limit/below"), 1000, "A part of the path is not a folder."},
  };
  for (const auto& c : cases) {
    const Result<std::string> r = readWholeFile(c.file, c.limit);
    ASSERT_FALSE(r.ok()) << c.file;
    EXPECT_EQ(r.error(), c.message) << c.file;
  }
  EXPECT_TRUE(readWholeFile(path("limit"), 1000).ok());  // exactly at the limit
}

TEST_F(FileStore, ReadRefusesAFileWithoutReadPermission) {
  put(path("secret.sonaquill"), "text");
  ASSERT_EQ(chmod(path("secret.sonaquill").c_str(), 0000), 0);
  const std::string answer = inChild(
      [&] {
        const Result<std::string> r = readWholeFile(path("secret.sonaquill"), 1000);
        return r.ok() ? "read: " + r.value() : r.error();
      },
      true);
  EXPECT_EQ(answer, "Permission denied: the file cannot be read.");
}

TEST_F(FileStore, ASaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
  ASSERT_EQ(mkdir(path("ro").c_str(), 0755), 0);
  put(path("ro/x.sonaquill"), "old");
  ASSERT_EQ(chmod(path("ro").c_str(), 0555), 0);
  const std::string answer = inChild(
      [&] {
        const Status s = writeFileSafely(path("ro/x.sonaquill"), "new text");
        return s.ok() ? std::string("saved") : s.error();
      },
      true);
  EXPECT_EQ(answer, "Permission denied: the folder cannot be written to, nothing was saved.");
  EXPECT_EQ(contentsOf(path("ro/x.sonaquill")), "old");
  EXPECT_EQ(names(path("ro")), std::set<std::string>{"x.sonaquill"});
}

// A full disk, as the write sees it: a file-size limit on the child process
// (with SIGXFSZ ignored, the write fails with EFBIG instead of ending it)
// stops the temporary file half-way.
TEST_F(FileStore, ASaveThatRunsOutOfSpaceRemovesTheTemporaryAndKeepsTheOldFile) {
  put(path("x.sonaquill"), "old text");
  const std::string answer = inChild(
      [&] {
        const Status s = writeFileSafely(path("x.sonaquill"), std::string(100000, 'n'));
        return s.ok() ? std::string("saved") : s.error();
      },
      false,
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  EXPECT_EQ(answer,
            "The file would be larger than this process may write: nothing was saved, and the old file is unchanged.");
  EXPECT_EQ(contentsOf(path("x.sonaquill")), "old text");
  EXPECT_EQ(names(dir), std::set<std::string>{"x.sonaquill"});
}

TEST_F(FileStore, ASaveOntoAFolderOrIntoAMissingFolderFails) {
  ASSERT_EQ(mkdir(path("taken.sonaquill").c_str(), 0755), 0);
  const struct {
    std::string file;
    const char* message;
  } cases[] = {
      {path("taken.sonaquill"), "A folder of that name is in the way: nothing was saved."},
      {path("missing/x.sonaquill"), "The folder does not exist: nothing was saved."},
      {dir + "/", "No file name was given: nothing was saved."},
  };
  for (const auto& c : cases) {
    const Status s = writeFileSafely(c.file, "text");
    ASSERT_FALSE(s.ok()) << c.file;
    EXPECT_EQ(s.error(), c.message) << c.file;
  }
  EXPECT_EQ(names(dir), std::set<std::string>{"taken.sonaquill"});
}

TEST(StateFolder, PathFollowsTheXdgRule) {
  const struct {
    const char* xdg;
    const char* home;
    const char* path;
  } cases[] = {
      {"/data/state", "/home/ann", "/data/state/sonaquill"},
      {nullptr, "/home/ann", "/home/ann/.local/state/sonaquill"},
      {"", "/home/ann", "/home/ann/.local/state/sonaquill"},
      {"relative/state", "/home/ann", "/home/ann/.local/state/sonaquill"},  // not absolute: ignored
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stateFolderPath(c.xdg, c.home), c.path);
}

TEST_F(FileStore, StateFolderIsMadeOnDemandWithItsParents) {
  const char* savedXdg = std::getenv("XDG_STATE_HOME");
  const std::string saved = savedXdg ? savedXdg : "";
  setenv("XDG_STATE_HOME", path("deep/state").c_str(), 1);
  const Result<std::string> folder = stateFolder();
  const Result<std::string> again = stateFolder();  // already there
  put(path("file"), "x");
  setenv("XDG_STATE_HOME", path("file").c_str(), 1);  // a file in the way
  const Result<std::string> blocked = stateFolder();
  if (savedXdg) {
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder.value(), path("deep/state/sonaquill"));
  struct stat info {};
  ASSERT_EQ(stat(folder.value().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "The folder " + path("file/sonaquill") + " cannot be made: Not a directory.");
}

}  // namespace

namespace {

// Any name the system takes can be saved: the temporary name beside it is
// cut short when the name leaves no room for its tail.
TEST_F(FileStore, ALongNameSavesAndLeavesNoTemporary) {
  std::string accents;
  for (int i = 0; i < 120; ++i) accents += "\xC3\xA9";  // 240 bytes of e-acute: the cut falls inside one
  for (const std::string& name : {std::string(255, 'n'), std::string(240, 'n') + ".sonaquill", accents + ".wav"}) {
    SCOPED_TRACE(name.size());
    const Status saved = writeFileSafely(path(name), "text");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(contentsOf(path(name)), "text");
    EXPECT_EQ(names(dir), std::set<std::string>{name});
    ASSERT_EQ(unlink(path(name).c_str()), 0);
  }
}

// A link whose file does not exist yet is saved through, as its file would be.
TEST_F(FileStore, ADanglingLinkKeepsPointingAndItsFileIsMade) {
  ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real/new.sonaquill", path("link.sonaquill").c_str()), 0);  // relative to the link's folder
  ASSERT_TRUE(writeFileSafely(path("link.sonaquill"), "new").ok());
  struct stat info {};
  ASSERT_EQ(lstat(path("link.sonaquill").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(contentsOf(path("real/new.sonaquill")), "new");
  ASSERT_EQ(symlink("circle", path("circle").c_str()), 0);
  const Status circle = writeFileSafely(path("circle"), "text");
  ASSERT_FALSE(circle.ok());
  EXPECT_EQ(circle.error(), "The file is a link that leads in a circle: nothing was saved.");
}

// A file made read-only stays as it is, for root too; the messages speak of
// an old file only when there was one, and of exact bytes when the rounded
// sizes would read alike.
TEST_F(FileStore, MessagesSayWhatHappenedToTheFileThatWasThere) {
  put(path("kept.sonaquill"), "old");
  ASSERT_EQ(chmod(path("kept.sonaquill").c_str(), 0444), 0);
  const Status readOnly = writeFileSafely(path("kept.sonaquill"), "new");
  ASSERT_FALSE(readOnly.ok());
  EXPECT_EQ(readOnly.error(), "The file is read-only: nothing was saved, and it is unchanged.");
  EXPECT_EQ(contentsOf(path("kept.sonaquill")), "old");
  EXPECT_EQ(names(dir), std::set<std::string>{"kept.sonaquill"});

  const std::string full = inChild(
      [&] {
        const Status s = writeFileSafely(path("new.sonaquill"), std::string(100000, 'n'));
        return s.ok() ? std::string("saved") : s.error();
      },
      false,
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  EXPECT_EQ(full, "The file would be larger than this process may write: nothing was saved.");

  constexpr off_t kLimit = off_t{32} << 20;
  const int fd = open(path("big").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kLimit + 1), 0);  // sparse: no 32 MB written
  close(fd);
  const Result<std::string> big = readWholeFile(path("big"), static_cast<size_t>(kLimit));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "The file is 33554433 bytes; at most 33554432 bytes can be opened.");
}

// The temporary file of a save killed before its rename is removed later;
// one of a save still running (this process) is not, nor another file's.
TEST_F(FileStore, StaleTemporariesOfAKilledSaveAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // a process that no longer runs
  const std::string dead = ".last.sonaquill.tmp-" + std::to_string(child) + "-3";
  const std::string running = ".last.sonaquill.tmp-" + std::to_string(getpid()) + "-9";
  const std::string other = ".other.sonaquill.tmp-" + std::to_string(child) + "-1";
  for (const std::string& name : {dead, running, other}) put(path(name), "half");
  put(path("last.sonaquill"), "whole");
  EXPECT_EQ(removeStaleTemporaries(path("last.sonaquill")), 1);
  EXPECT_EQ(names(dir), (std::set<std::string>{"last.sonaquill", running, other}));
}

}  // namespace
