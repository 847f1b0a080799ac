// SPDX-License-Identifier: GPL-3.0-or-later
// Work that may wait for ever inside a library, run on a helper thread while
// the caller waits for it no longer than a deadline. A sound server stopped
// with SIGSTOP (rather than killed) answers nothing: a client open or close
// then never returns, and the caller must go on without it. GUI thread.
#pragma once

#include <functional>

constexpr int kWaitForEver = -1;

// Runs work and waits at most deadlineMs for it (kWaitForEver: work runs on
// the calling thread, to its end). True when it finished in time. Otherwise
// the caller goes on and forgets the work: the helper thread finishes it
// later, or never, and then runs abandoned (if any), which cleans up what a
// late work left for nobody. Both may touch only what they own or share.
bool callWithDeadline(std::function<void()> work, std::function<void()> abandoned, int deadlineMs);
