// The last session's writer. The GUI thread hands over the newest text; the
// writer thread writes it (a newer text replaces one not yet written).
#include "app/last_session.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/instrument_session.h"
#include "core/instrument.h"
#include "platform/file_store.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Writer {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<std::string> text;  // the newest text not yet written
  bool stop = false;
};

struct Session {
  std::unique_ptr<Writer> writer;   // null until startLastSession
  bool pending = false;
  Clock::time_point due{};          // when a pending write may happen
  Clock::time_point lastWrite{};
  std::string lastText;             // what was last handed to the writer
};

Session& session() {
  static Session s;  // GUI thread only
  return s;
}

void writerLoop(Writer& w) {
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

void handOver(const std::string& text) {
  Session& s = session();
  s.lastText = text;
  {
    std::lock_guard lock(s.writer->mutex);
    s.writer->text = text;
  }
  s.writer->wake.notify_one();
}

void writeIfChanged(const AppState& state) {
  Session& s = session();
  s.pending = false;
  s.lastWrite = Clock::now();
  const Instrument in = captureInstrument(state);
  if (!validateInstrument(in).ok()) return;
  std::string text = writeInstrument(in);
  if (text != s.lastText) handOver(text);
}

}  // namespace

std::string lastSessionPath() {
  const Result<std::string> folder = stateFolder();
  return folder.ok() ? folder.value() + "/last-session.sonaquill" : std::string{};
}

void startLastSession() {
  Session& s = session();
  if (s.writer) return;
  // The initial form is never written: a start and an exit without a change
  // leave the session before them to be reopened.
  s.lastText = writeInstrument(Instrument{});
  s.writer = std::make_unique<Writer>();
  s.writer->thread = std::thread(writerLoop, std::ref(*s.writer));
}

void markSessionChanged() {
  Session& s = session();
  if (!s.writer || s.pending) return;
  s.pending = true;
  s.due = std::max(Clock::now(), s.lastWrite + std::chrono::milliseconds(kLastSessionIntervalMs));
}

int lastSessionWaitMs() {
  const Session& s = session();
  if (!s.pending) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.due - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

void keepLastSession(const AppState& state) {
  const Session& s = session();
  if (s.pending && Clock::now() >= s.due) writeIfChanged(state);
}

void finishLastSession(const AppState& state) {
  Session& s = session();
  if (!s.writer) return;
  if (s.pending) writeIfChanged(state);
  {
    std::lock_guard lock(s.writer->mutex);
    s.writer->stop = true;
  }
  s.writer->wake.notify_one();
  s.writer->thread.join();
  s.writer.reset();
}
