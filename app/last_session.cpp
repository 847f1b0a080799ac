// SPDX-License-Identifier: GPL-3.0-or-later
// The last session's writer. The GUI thread captures the instrument and hands
// the record over; the writer thread checks it, turns it into text, compares
// that with the text on the disk and writes it when it differs (a newer
// capture replaces one not yet taken). A write that fails leaves the text on
// the disk as the one written, reports why, and the GUI thread hands over a
// new capture at its next turn. The timing lives in the record
// (AppState::lastSession); the thread, its lock and what crosses it live in
// LastSessionWriter, the one thing both threads see.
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
  std::string writtenText;               // writer thread only: the document on the disk (at start, the first window's)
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
  const std::string path = lastSessionPath();
  if (path.empty()) return Failure{"There is no folder to keep it in."};
  const Status written = writeFileSafely(path, text);
  if (written.ok()) w.writtenText = std::move(text);  // only now is it the text on the disk
  return written;
}

void writerLoop(LastSessionWriter& w) {
  // A save killed before its rename left its temporary file; nobody else will remove it.
  const std::string path = lastSessionPath();
  if (!path.empty()) removeStaleTemporaries(path);
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.wake.wait(lock, [&] { return w.stop || w.instrument.has_value(); });
    if (w.instrument) {
      Instrument in = std::move(*w.instrument);
      w.instrument.reset();
      lock.unlock();
      report(w, keep(w, in));
      lock.lock();
      if (!w.instrument) w.idle = true;
      continue;
    }
    if (w.stop) return;
  }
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
// (until one succeeds again) and tried again at the next turn.
void readOutcome(AppState& s) {
  LastSession& session = s.lastSession;
  bool idle = false;
  unsigned failedWrites = 0;
  std::string failure;
  {
    std::lock_guard lock(session.writer->mutex);
    idle = session.writer->idle;
    failedWrites = session.writer->failedWrites;
    failure = session.writer->failure;
  }
  if (idle) session.awaitingWriter = false;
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

std::string lastSessionPath() {
  const Result<std::string> folder = stateFolder();
  return folder.ok() ? folder.value() + "/last-session.sonaquill" : std::string{};
}

void startLastSession(AppState& s) {
  LastSession& session = s.lastSession;
  if (session.writer) return;
  session.writer = new LastSessionWriter;
  // The initial form is never written: a start and an exit without a change
  // leave the session before them to be reopened.
  session.writer->writtenText = writeInstrument(Instrument{});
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
  if (session.pending && Clock::now() >= session.due) writeNow(s);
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
