// SPDX-License-Identifier: GPL-3.0-or-later
// The edge of every function a host calls in the instrument
// (plugin/lv2_instrument.cpp) and its window (plugin/lv2_window.cpp). The
// host is C on the other side: an exception that reached it would end the
// host's process (std::terminate). So each callback's body runs inside
// insideCallback, which catches what it throws (memory running out, a
// library's error), names it in the host's log and returns the callback's
// failure value. The bodies build what is new aside and commit it in steps
// that cannot throw, so a throw leaves the instance as it was.
//
// Example: work() runs out of memory while it reads a file's morph; the log
// says "Sonaquill: reading the instrument file failed, nothing changed:
// std::bad_alloc", work returns LV2_WORKER_ERR_UNKNOWN, and the instance
// plays its old instrument on.
//
// Not for run(): the audio thread never logs (it silences the block instead).
#pragma once

#include <lv2/log/logger.h>

#include <exception>
#include <type_traits>

// The failure in the host's log (standard error without one). The log itself
// is the host's code: what it throws stays here too.
inline void logCallbackFailure(LV2_Log_Logger* logger, const char* doing, const char* why) noexcept {
  try {
    lv2_log_error(logger, "Sonaquill: %s failed, nothing changed: %s\n", doing, why);
  } catch (...) {
  }
}

// body() when it returns; `failed` when it throws. `doing` names the work in
// the log ("reading the instrument file"). A body that returns nothing gives
// true when it finished.
template <typename Value, typename Body>
Value insideCallback(LV2_Log_Logger* logger, const char* doing, Value failed, Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return Value{true};
    } else {
      return body();
    }
  } catch (const std::exception& e) {
    logCallbackFailure(logger, doing, e.what());
  } catch (...) {
    logCallbackFailure(logger, doing, "an unknown error");
  }
  return failed;
}
