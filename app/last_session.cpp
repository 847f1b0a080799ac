// SPDX-License-Identifier: GPL-3.0-or-later
// The last session's writer. The GUI thread captures the instrument and hands
// the record over; the writer thread checks it, turns it into text, compares
// that with the text on the disk and writes it when it differs (a newer
// capture replaces one not yet taken). A write that fails leaves the text on
// the disk as the one written, reports why, and the GUI thread hands over a
// new capture at its next turn. The timing lives in the record
// (AppState::lastSession); the thread, its lock and what crosses it live in
// LastSessionWriter, the one thing both threads see.
//
// One program at a time keeps the last session: the first to start takes
// the state folder's lock file and holds it while it runs. A second one
// (started while the first runs, on the same home folder) writes nothing and
// says so once: otherwise each would write over the other's session unseen,
// and the one reopened would be whichever changed last. Reopen Last Session
// then brings back the work of the program that keeps it, also after its crash.
#include "app/last_session.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "app/instrument_session.h"
#include "core/instrument.h"
#include "core/state.h"
#include "platform/file_store.h"
#include "platform/gui.h"

using Clock = std::chrono::steady_clock;

// Shared by the GUI thread (hands over, reads the outcome, asks to stop) and
// the writer thread.
struct LastSessionWriter {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<Instrument> instrument;  // the newest capture not yet taken; under mutex
  bool stop = false;                     // under mutex
  bool idle = true;                      // nothing handed over waits or is being written; under mutex
  unsigned failedWrites = 0;             // writes that failed so far; under mutex
  std::string failure;                   // why the last write failed, empty after one that succeeded; under mutex
  bool keptElsewhere = false;            // another program holds the lock: nothing is written; under mutex
  std::string writtenText;               // writer thread only: the document on the disk (at start, the first window's)
  int lockFd = -1;                       // writer thread only: the lock held while this program keeps the last session
};

namespace {

// A write's outcome as the writer thread reports it.
void report(LastSessionWriter& w, const Status& written) {
  std::lock_guard lock(w.mutex);
  if (written.ok()) {
    w.failure.clear();
  } else {
    w.failure = written.error();
    ++w.failedWrites;
  }
}

// The text of a capture, written when it differs from the one on the disk.
Status keep(LastSessionWriter& w, const Instrument& in) {
  const Status rules = validateInstrument(in);
  if (!rules.ok()) return Failure{"The instrument cannot be written: " + rules.error()};
  std::string text = writeInstrument(in);
  if (text == w.writtenText) return succeeded();
  const Result<std::string> path = lastSessionPath();
  if (!path.ok()) return Failure{path.error()};
  const Status written = writeFileSafely(path.value(), text);
  if (written.ok()) w.writtenText = std::move(text);  // only now is it the text on the disk
  return written;
}

// Whether this program keeps the last session: it takes the lock unless
// another holds it. A lock file that cannot be had keeps nothing from
// writing: the write then says what is wrong with the folder.
bool takeLastSession(LastSessionWriter& w) {
  const Result<std::string> folder = stateFolder();
  if (!folder.ok()) return true;
  const Result<int> lock = tryLockFile(folder.value() + "/" + kLastSessionLockName);
  if (lock.ok() && lock.value() < 0) return false;
  if (lock.ok()) w.lockFd = lock.value();
  // A save killed before its rename left its temporary file; nobody else will remove it.
  removeStaleTemporaries(folder.value() + "/" + kLastSessionFileName);
  return true;
}

void writerLoop(LastSessionWriter& w) {
  const bool keeps = takeLastSession(w);
  std::unique_lock lock(w.mutex);
  w.keptElsewhere = !keeps;
  if (!w.instrument) w.idle = true;  // the start is done: the GUI thread reads whether this program keeps it
  for (;;) {
    w.wake.wait(lock, [&] { return w.stop || w.instrument.has_value(); });
    if (w.instrument) {
      Instrument in = std::move(*w.instrument);
      w.instrument.reset();
      lock.unlock();
      report(w, keeps ? keep(w, in) : succeeded());
      lock.lock();
      if (!w.instrument) w.idle = true;
      continue;
    }
    if (w.stop) break;
  }
  releaseFileLock(w.lockFd);
}

void handOver(LastSession& session, Instrument in) {
  {
    std::lock_guard lock(session.writer->mutex);
    session.writer->instrument = std::move(in);
    session.writer->idle = false;
  }
  session.writer->wake.notify_one();
  session.awaitingWriter = true;
}

// The capture is all the GUI thread does: checking, the text and the
// comparison happen on the writer thread (with a million drawn points the
// text alone takes longer than a frame of the window).
void writeNow(AppState& s) {
  LastSession& session = s.lastSession;
  session.pending = false;
  session.lastWrite = Clock::now();
  handOver(session, captureInstrument(s));
}

// What the writer reported since the last look: a failed write is said once
// (until one succeeds again) and tried again at the next turn; another
// program that keeps the last session is said once, and this one ends its
// writer.
void readOutcome(AppState& s) {
  LastSession& session = s.lastSession;
  bool idle = false, keptElsewhere = false;
  unsigned failedWrites = 0;
  std::string failure;
  {
    std::lock_guard lock(session.writer->mutex);
    idle = session.writer->idle;
    keptElsewhere = session.writer->keptElsewhere;
    failedWrites = session.writer->failedWrites;
    failure = session.writer->failure;
  }
  if (idle) session.awaitingWriter = false;
  if (keptElsewhere) {
    finishLastSession(s);
    gui::messageBox("Last Session",
                    "Another Sonaquill that runs keeps the last session.\rThis window keeps none: Reopen Last Session "
                    "brings back the other one's work, and this window's is kept only in the files you save.");
    return;
  }
  if (failure.empty()) session.failureShown = false;
  if (failedWrites == session.failedWritesSeen) return;
  session.failedWritesSeen = failedWrites;
  if (!session.pending) {
    session.pending = true;
    session.due = std::max(Clock::now(), session.lastWrite + std::chrono::milliseconds(kLastSessionIntervalMs));
  }
  if (!failure.empty() && !session.failureShown) {
    session.failureShown = true;
    const std::string text = "The last session could not be kept.\r" + failure +
                             " It is tried again every second; this message is not repeated.";
    gui::messageBox("Last Session", text.c_str());
  }
}

}  // namespace

Result<std::string> lastSessionPath() {
  const Result<std::string> folder = stateFolder();
  if (!folder.ok()) return Failure{folder.error()};
  return folder.value() + "/" + kLastSessionFileName;
}

void startLastSession(AppState& s) {
  LastSession& session = s.lastSession;
  if (session.writer) return;
  session.writer = new LastSessionWriter;
  // The initial form is never written: a start and an exit without a change
  // leave the session before them to be reopened.
  session.writer->writtenText = writeInstrument(Instrument{});
  session.writer->idle = false;  // until the writer knows whether this program keeps the last session
  session.awaitingWriter = true;
  session.writer->thread = std::thread(writerLoop, std::ref(*session.writer));
}

void markSessionChanged(AppState& s) {
  LastSession& session = s.lastSession;
  if (!session.writer || session.pending) return;
  session.pending = true;
  session.due = std::max(Clock::now(), session.lastWrite + std::chrono::milliseconds(kLastSessionIntervalMs));
}

int lastSessionWaitMs(const AppState& s) {
  constexpr int kOutcomePollMs = 100;  // how soon a write's failure is seen while the loop is idle
  const LastSession& session = s.lastSession;
  int wait = -1;
  if (session.pending) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(session.due - Clock::now()).count();
    wait = left > 0 ? static_cast<int>(left) + 1 : 0;
  }
  if (session.awaitingWriter) wait = wait < 0 ? kOutcomePollMs : std::min(wait, kOutcomePollMs);
  return wait;
}

void keepLastSession(AppState& s) {
  LastSession& session = s.lastSession;
  if (!session.writer) return;
  if (session.awaitingWriter) readOutcome(s);
  if (session.writer && session.pending && Clock::now() >= session.due) writeNow(s);
}

void finishLastSession(AppState& s) {
  LastSession& session = s.lastSession;
  if (!session.writer) return;
  if (session.pending) writeNow(s);
  {
    std::lock_guard lock(session.writer->mutex);
    session.writer->stop = true;
  }
  session.writer->wake.notify_one();
  session.writer->thread.join();
  // The window is closing (perhaps for a signal): no box, but not a word lost.
  if (!session.writer->failure.empty()) {
    std::fprintf(stderr, "Sonaquill: the last session could not be kept. %s\n", session.writer->failure.c_str());
  }
  delete session.writer;
  session.writer = nullptr;
  session.awaitingWriter = false;
}
