// SPDX-License-Identifier: GPL-3.0-or-later
// Long work on a helper thread (an import of a large file) watched from the
// GUI thread, which shows how far it got and offers Cancel. The worker
// checks cancelRequested between blocks of work and sets finished last.
#pragma once

#include <atomic>

struct WorkProgress {
  std::atomic<int> permille{0};              // the worker writes: 0..1000 of the work done
  std::atomic<bool> cancelRequested{false};  // the GUI thread writes (Cancel); the worker reads
  std::atomic<bool> finished{false};         // the worker writes, once its result is in place
};
