// SPDX-License-Identifier: GPL-3.0-or-later
// A helper thread per call; the caller waits on a condition with a deadline.
// Whichever side is second decides: the helper, finding the call abandoned,
// runs the clean-up; the caller, finding the work finished, takes it after all.
#include "platform/deadline_call.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Call {
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;   // guarded by mutex
  bool abandoned = false;  // guarded by mutex
  std::function<void()> work;
  std::function<void()> cleanUp;
};

}  // namespace

bool callWithDeadline(std::function<void()> work, std::function<void()> abandoned, int deadlineMs) {
  if (deadlineMs < 0) {
    work();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  call->cleanUp = std::move(abandoned);
  std::thread([call] {
    call->work();
    bool late = false;
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      call->finished = true;
      late = call->abandoned;
    }
    call->finishedSignal.notify_all();
    if (late && call->cleanUp) call->cleanUp();
  }).detach();
  std::unique_lock<std::mutex> lock(call->mutex);
  if (call->finishedSignal.wait_for(lock, std::chrono::milliseconds(deadlineMs), [&] { return call->finished; }))
    return true;
  call->abandoned = true;
  return false;
}
