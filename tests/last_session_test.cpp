// SPDX-License-Identifier: GPL-3.0-or-later
// The last session kept under the state folder: the first change written at
// once, a change within the second after a write only at its turn or at exit,
// nothing written when the window is back at its first form, and Reopen Last
// Session bringing the written instrument back (or a message when none is);
// a second program on the same folder writes none and says so; a folder
// that cannot be written is named in the box.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>

#include "app/file_menu.h"
#include "app/instrument_session.h"
#include "app/last_session.h"
#include "morph_fixture.h"
#include "platform/file_store.h"

namespace {

class LastSessionTest : public morph_test::MorphFixture {
 protected:
  std::string folder;
  std::string savedXdg;
  bool hadXdg = false;

  void SetUp() override {
    MorphFixture::SetUp();
    char pattern[] = "/tmp/sonaquill-last-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    const char* xdg = std::getenv("XDG_STATE_HOME");
    hadXdg = xdg != nullptr;
    if (hadXdg) savedXdg = xdg;
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  void TearDown() override {
    finishLastSession(s);  // nothing when the test ended it
    if (hadXdg) {
      setenv("XDG_STATE_HOME", savedXdg.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    std::filesystem::remove_all(folder);
    MorphFixture::TearDown();
  }
  std::string sessionFile() const { return folder + "/sonaquill/last-session.sonaquill"; }
  std::string contents() const {
    const Result<std::string> r = readWholeFile(sessionFile(), 1 << 20);
    return r.ok() ? r.value() : "<" + r.error() + ">";
  }
  // The writer thread writes in its own time: waits up to 5 s for the file to read text.
  bool eventuallyReads(const std::string& text) const {
    for (int i = 0; i < 500; ++i) {
      if (contents() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void slider(int n, int position) {
    gui::setSliderPosition(n, position);
    dispatchEvent(s, test_events::widgetEvent(n, gui::EventType::Changed));
  }
  std::string windowText() const { return writeInstrument(captureInstrument(s)); }
  // The event loop's part, with no event coming: asleep as long as the last
  // session asks, then its turn; for ms milliseconds or until done() holds.
  void runLoop(int ms, const std::function<bool()>& done = [] { return false; }) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !done()) {
      const int wait = lastSessionWaitMs(s);
      ASSERT_GE(wait, 0) << "the loop would sleep for good";
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
      keepLastSession(s);
    }
  }
};

TEST_F(LastSessionTest, FirstChangeAtOnceTheNextAtItsTurnOrAtExitThenReopened) {
  startLastSession(s);
  runLoop(5000, [&] { return lastSessionWaitMs(s) == -1; });  // the writer's start seen: this program keeps it
  EXPECT_EQ(lastSessionWaitMs(s), -1);  // nothing changed yet: the loop may sleep
  EXPECT_TRUE(shownBoxes().empty());
  storeInto(2, {{1, 0.0, 0.5}});
  EXPECT_EQ(lastSessionWaitMs(s), 0);
  keepLastSession(s);
  const std::string first = windowText();
  ASSERT_TRUE(eventuallyReads(first)) << contents();

  // A change within the second after that write waits for its turn ...
  slider(kResolutionSlider, 20);
  const int wait = lastSessionWaitMs(s);
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, kLastSessionIntervalMs + 1);
  keepLastSession(s);
  EXPECT_EQ(contents(), first);
  // ... and an exit before it comes writes it on the way out.
  finishLastSession(s);
  const std::string last = windowText();
  EXPECT_NE(last, first);
  EXPECT_EQ(contents(), last);

  // A new window, then Reopen Last Session: the instrument is back, and the
  // caption names no file (a Save asks for a name) and marks what no file holds.
  dispatchEvent(s, test_events::menuEvent(kNewItem));
  ASSERT_EQ(s.keyframeCount, 0);
  dispatchEvent(s, test_events::menuEvent(kReopenItem));
  EXPECT_TRUE(shownBoxes().empty());
  EXPECT_EQ(windowText(), last);
  EXPECT_TRUE(s.keyframes[2].has_value());
  EXPECT_EQ(gui::sliderPosition(kResolutionSlider), 20);
  EXPECT_EQ(gui::windowTitle(), "*Sonaquill Sound Synthsizer");
}

// The window back at its first form is never written, so starting and
// quitting (or undoing every change) leaves the previous session to reopen.
TEST_F(LastSessionTest, TheFirstFormIsNeverWrittenOverThePreviousSession) {
  std::filesystem::create_directories(folder + "/sonaquill");
  std::ofstream(sessionFile()) << "the previous session";
  startLastSession(s);
  slider(kResolutionSlider, 20);
  slider(kResolutionSlider, 43);  // back where it started
  EXPECT_EQ(lastSessionWaitMs(s), 0);
  finishLastSession(s);
  EXPECT_EQ(contents(), "the previous session");
}

// A write that fails (a folder in the file's way) is said once, tried again
// every second without another change, and the change reaches the disk as
// soon as the way is clear: it never counted as written before.
TEST_F(LastSessionTest, AFailedWriteIsSaidOnceAndTriedAgainUntilItIsOnTheDisk) {
  std::filesystem::create_directories(sessionFile());
  startLastSession(s);
  storeInto(2, {{1, 0.0, 0.5}});
  keepLastSession(s);
  runLoop(5000, [] { return !shownBoxes().empty(); });
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].title, "Last Session");
  EXPECT_EQ(shownBoxes()[0].text,
            "The last session could not be kept.\rA folder of that name is in the way: nothing was saved. It is tried "
            "again every second; this message is not repeated.");
  runLoop(1300);  // another turn that fails, without a word
  EXPECT_EQ(shownBoxes().size(), 1u);

  std::filesystem::remove(sessionFile());
  const std::string changed = windowText();
  runLoop(5000, [&] { return contents() == changed; });
  EXPECT_EQ(contents(), changed);
  EXPECT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(lastSessionWaitMs(s), -1);  // nothing left to do: the loop may sleep
}

// A save killed before its rename left a temporary file; the next start removes it.
TEST_F(LastSessionTest, AKilledSavesTemporaryIsRemovedAtTheNextStart) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  std::filesystem::create_directories(folder + "/sonaquill");
  const std::string stale = folder + "/sonaquill/.last-session.sonaquill.tmp-" + std::to_string(child) + "-0";
  std::ofstream(stale) << "half a sess";
  startLastSession(s);
  finishLastSession(s);
  EXPECT_FALSE(std::filesystem::exists(stale));
}

// A program started while another keeps the last session (here a process
// that holds the lock) writes none: the other's session stays on the disk
// through its changes and its exit, and one box says why. Once the other
// ends, even killed, the next start keeps it again.
TEST_F(LastSessionTest, ASecondProgramKeepsNoneAndSaysSoOnce) {
  std::filesystem::create_directories(folder + "/sonaquill");
  std::ofstream(sessionFile()) << "the first program's session";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Ended at the test's end whatever happens, and with this process.
  struct FirstProgram {
    pid_t pid = -1;
    void end() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    ~FirstProgram() { end(); }
  } first;
  first.pid = fork();
  if (first.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const Result<int> lock = tryLockFile(folder + "/sonaquill/" + kLastSessionLockName);
    const char held = lock.ok() && lock.value() >= 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    pause();  // holds the lock until it is killed
    _exit(0);
  }
  ASSERT_GT(first.pid, 0);
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  ASSERT_EQ(held, 'y') << "the first program could not take the lock";

  startLastSession(s);
  storeInto(2, {{1, 0.0, 0.5}});
  runLoop(5000, [] { return !shownBoxes().empty(); });
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].title, "Last Session");
  EXPECT_EQ(shownBoxes()[0].text,
            "Another Sonaquill that runs keeps the last session.\rThis window keeps none: Reopen Last Session brings "
            "back the other one's work, and this window's is kept only in the files you save.");
  EXPECT_EQ(lastSessionWaitMs(s), -1);  // nothing left to write: the loop may sleep
  slider(kResolutionSlider, 20);
  EXPECT_EQ(lastSessionWaitMs(s), -1);  // a change makes no write due
  keepLastSession(s);
  finishLastSession(s);
  EXPECT_EQ(contents(), "the first program's session");
  EXPECT_EQ(shownBoxes().size(), 1u);

  first.end();
  startLastSession(s);
  slider(kResolutionSlider, 21);
  const std::string changed = windowText();
  runLoop(5000, [&] { return contents() == changed; });
  EXPECT_EQ(contents(), changed);
  EXPECT_EQ(shownBoxes().size(), 1u);
  finishLastSession(s);
  // ... and let go of the lock at its end.
  const Result<int> lock = tryLockFile(folder + "/sonaquill/" + kLastSessionLockName);
  ASSERT_TRUE(lock.ok()) << lock.error();
  EXPECT_GE(lock.value(), 0);
  releaseFileLock(lock.value());
}

// A home whose folders cannot be written: the box says which folder and why.
// Root may write anywhere, so as root the writer thread (which does the disk
// work) runs with the file access of "nobody": the file-system user id is the
// thread's own, and a thread takes its creator's.
TEST_F(LastSessionTest, AFolderThatCannotBeWrittenIsNamedInTheBox) {
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);  // "nobody" may look inside
  const struct {
    const char* readOnly;  // the folder made read-only, below the test's
    const char* why;       // what the box says after "The last session could not be kept.\r"
  } cases[] = {
      // XDG_STATE_HOME there, its sonaquill folder not yet made.
      {"/state", "The folder @/state/sonaquill cannot be made: permission denied, the folder @/state cannot be written to."},
      // The sonaquill folder there, read-only.
      {"/state/sonaquill", "Permission denied: the folder cannot be written to, nothing was saved."},
  };
  constexpr uid_t kNobody = 65534;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readOnly);
    shownBoxes().clear();
    const std::string home = folder + "/state";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(folder + c.readOnly);
    ASSERT_EQ(chmod((folder + c.readOnly).c_str(), 0555), 0);
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    const bool root = geteuid() == 0;
    if (root) setfsuid(kNobody);
    startLastSession(s);
    if (root) setfsuid(0);
    storeInto(2, {{1, 0.0, 0.5}});
    runLoop(5000, [] { return !shownBoxes().empty(); });
    finishLastSession(s);
    std::string why = c.why;
    for (size_t at = why.find('@'); at != std::string::npos; at = why.find('@')) why.replace(at, 1, folder);
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].text,
              "The last session could not be kept.\r" + why + " It is tried again every second; this message is not repeated.");
    chmod((folder + c.readOnly).c_str(), 0755);
    dispatchEvent(s, test_events::menuEvent(kNewItem));
  }
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
}

TEST_F(LastSessionTest, ReopenWithoutALastSessionSaysSoAndChangesNothing) {
  storeInto(3, {{2, 0.3, 0.0}});
  const std::string before = windowText();
  const MorphUnit* unit = s.morphPublished.load();
  dispatchEvent(s, test_events::menuEvent(kReopenItem));
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].title, "Reopen Last Session");
  EXPECT_EQ(shownBoxes()[0].text.rfind("\"last-session.sonaquill\" cannot be opened.\r", 0), 0u) << shownBoxes()[0].text;
  EXPECT_EQ(windowText(), before);
  EXPECT_EQ(s.morphPublished.load(), unit);
}

}  // namespace
