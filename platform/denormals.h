// SPDX-License-Identifier: GPL-3.0-or-later
// Denormal numbers on the audio thread: an operation on one (a release tail
// or a decaying sum that gets that small) costs up to a hundred times an
// ordinary one on x86, and the audio callback must not slow down when a note
// fades. While a FlushDenormals lives, the thread's floating-point unit flushes
// denormal results to zero and reads denormal inputs as zero; its destructor
// gives the thread back the mode it had. No system call: a register write.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

class FlushDenormals {
 public:
#if defined(__x86_64__) || defined(__i386__)
  static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR FTZ
  static constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ
  FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~FlushDenormals() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#elif defined(__aarch64__)
  static constexpr uint64_t kFlushToZero = uint64_t{1} << 24;  // FPCR FZ: results and inputs
  FlushDenormals() {
    asm volatile("mrs %0, fpcr" : "=r"(saved_));
    asm volatile("msr fpcr, %0" : : "r"(saved_ | kFlushToZero));
  }
  ~FlushDenormals() { asm volatile("msr fpcr, %0" : : "r"(saved_)); }

 private:
  uint64_t saved_;
#endif
 public:
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;
};
