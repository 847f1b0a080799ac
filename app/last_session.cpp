// SPDX-License-Identifier: GPL-3.0-or-later
// The last session's writer. The GUI thread hands over the newest text; the
// writer thread writes it (a newer text replaces one not yet written). The
// timing lives in the record (AppState::lastSession); the thread, its lock and
// the text in flight live in LastSessionWriter, the one thing both threads see.
#include "app/last_session.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/instrument_session.h"
#include "core/instrument.h"
#include "core/state.h"
#include "platform/file_store.h"

using Clock = std::chrono::steady_clock;

// Shared by the GUI thread (hands over, asks to stop) and the writer thread.
struct LastSessionWriter {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<std::string> text;  // the newest text not yet written; under mutex
  bool stop = false;                // under mutex
};

namespace {

void writerLoop(LastSessionWriter& w) {
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.wake.wait(lock, [&] { return w.stop || w.text.has_value(); });
    if (w.text) {
      std::string text = std::move(*w.text);
      w.text.reset();
      lock.unlock();
      const std::string path = lastSessionPath();
      if (!path.empty()) (void)writeFileSafely(path, text);  // a failure leaves the older file
      lock.lock();
      continue;
    }
    if (w.stop) return;
  }
}

void handOver(LastSession& session, const std::string& text) {
  session.lastText = text;
  {
    std::lock_guard lock(session.writer->mutex);
    session.writer->text = text;
  }
  session.writer->wake.notify_one();
}

void writeIfChanged(AppState& s) {
  LastSession& session = s.lastSession;
  session.pending = false;
  session.lastWrite = Clock::now();
  const Instrument in = captureInstrument(s);
  if (!validateInstrument(in).ok()) return;
  std::string text = writeInstrument(in);
  if (text != session.lastText) handOver(session, text);
}

}  // namespace

std::string lastSessionPath() {
  const Result<std::string> folder = stateFolder();
  return folder.ok() ? folder.value() + "/last-session.sonaquill" : std::string{};
}

void startLastSession(AppState& s) {
  LastSession& session = s.lastSession;
  if (session.writer) return;
  // The initial form is never written: a start and an exit without a change
  // leave the session before them to be reopened.
  session.lastText = writeInstrument(Instrument{});
  session.writer = new LastSessionWriter;
  session.writer->thread = std::thread(writerLoop, std::ref(*session.writer));
}

void markSessionChanged(AppState& s) {
  LastSession& session = s.lastSession;
  if (!session.writer || session.pending) return;
  session.pending = true;
  session.due = std::max(Clock::now(), session.lastWrite + std::chrono::milliseconds(kLastSessionIntervalMs));
}

int lastSessionWaitMs(const AppState& s) {
  const LastSession& session = s.lastSession;
  if (!session.pending) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(session.due - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

void keepLastSession(AppState& s) {
  const LastSession& session = s.lastSession;
  if (session.pending && Clock::now() >= session.due) writeIfChanged(s);
}

void finishLastSession(AppState& s) {
  LastSession& session = s.lastSession;
  if (!session.writer) return;
  if (session.pending) writeIfChanged(s);
  {
    std::lock_guard lock(session.writer->mutex);
    session.writer->stop = true;
  }
  session.writer->wake.notify_one();
  session.writer->thread.join();
  delete session.writer;
  session.writer = nullptr;
}
