// SPDX-License-Identifier: GPL-3.0-or-later
// Wavetables and single cycles to and from WAV samples: the morph exported as
// 256 frames of one cycle each, a cycle of any length resampled to the
// editor's 257 points, and the eight frames of a wavetable chosen for the
// eight slots. Pure computations; GUI thread or the import's helper thread
// (they allocate).
//
// Example: keys at offsets 0 and 22880 samples export frame 0 at position 0,
// frame 1 at round(22880 / 255) = 90, frame 255 at 22880; each frame holds the
// voice's values at phases 0, 1/2048, ... 2047/2048 of that position. A WAV of
// 256 such frames imports as frames 0, 36, 73, 109, 146, 182, 219 and 255.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/state.h"
#include "core/work_progress.h"
#include "engine/voice.h"
#include "platform/wav_file.h"

constexpr int kWavetableFrameCount = 256;
constexpr int kWavetableFrameLength = 2048;  // the common frame length of wavetable synthesizers
constexpr int kMinimumCycleLength = 16;      // shorter cycles hold too few harmonics to be worth it
// Harmonics a 256-interval table can carry (its Nyquist limit); the
// resampling keeps those and drops the rest, so nothing folds back.
constexpr int kImportHarmonicLimit = (kTableSize - 1) / 2;  // 128
// Cycles up to this length are resampled from every sample (128 harmonics
// times 2 sums a sample: some 20 ms at this length); a longer cycle is first
// averaged down to kReducedCycleLength points, so its cost grows with its
// length only by one addition a sample.
constexpr int64_t kExactCycleLimit = 65536;
// Far above harmonic 128: the averaging's droop at 128 (sinc(pi 128 / 16384),
// 0.9999) is divided out, and a harmonic near 16384 that folds down arrives
// weakened by about 1/128 of its own small amplitude.
constexpr int kReducedCycleLength = 16384;
// The largest sample an import takes: a 32-bit float's range. Every integer
// and 32-bit float WAV lies within it; a 64-bit float sample beyond it
// would make the sums overflow.
constexpr double kMaxImportSample = 3.4028234663852886e+38;

struct WavetableExport {
  std::vector<float> samples;  // frame f's sample i at f * 2048 + i
  double peak = 0.0;           // the largest magnitude before scaling
  double scale = 1.0;          // 1 / peak when the peak exceeded 1, else 1
};

// Morph position of frame f: round(f * last key offset / 255), ties to even.
int32_t wavetableFramePosition(const MorphView& view, int frame);
// The 256 frames. Each value is exactly the voice's morphValue at the frame's
// position and phase, times scale, as a float. Needs at least one stored slot.
WavetableExport exportWavetable(const MorphView& view);

struct CycleTable {
  std::array<double, kTableSize> table{};  // point 256 equals point 0
  double scale = 1.0;                      // < 1 when the resampled cycle peaked above 1
};

// One cycle of count samples (at least 16; sample count would be sample 0
// again) resampled to 257 points by trigonometric interpolation: the cycle's
// harmonics up to 128 (up to count / 2 for a short cycle, the last one a
// cosine) evaluated at phases j / 256. A cycle already made of such harmonics
// comes out exactly (to rounding; within 1e-5 past kExactCycleLimit); sharper
// ones are band-limited, with no aliasing. Scaled to peak 1 where it exceeds
// 1. Refused: too short, samples that are not finite numbers or beyond
// kMaxImportSample (the first one named).
Result<CycleTable> importCycle(const double* samples, size_t count);

// The same for a cycle whose samples arrive a block at a time (from a file);
// it keeps at most kExactCycleLimit numbers, however long the cycle.
class CycleReduction {
 public:
  explicit CycleReduction(int64_t count);  // at least kMinimumCycleLength
  // The next samples in order; false when one is refused (error() says which).
  bool take(const double* samples, size_t n);
  const std::string& error() const { return error_; }
  // Once every sample was taken.
  Result<CycleTable> finish() const;

 private:
  int64_t count_;
  int64_t taken_ = 0;
  std::vector<double> samples_;  // a cycle up to kExactCycleLimit: every sample
  std::vector<double> sums_;     // a longer one: each of kReducedCycleLength spans' weighted sum
  int64_t span_ = 0;             // the span the next sample starts in
  int64_t spanEndScaled_;        // where it ends, in samples times kReducedCycleLength
  std::string error_;
};

// What a WAV's samples are taken for.
struct WaveLayout {
  bool wavetable = false;  // eight frames for the slots; else one cycle for the editor
  int64_t frameLength = 0;
  int64_t frameCount = 0;  // whole frames; samples past the last are left out
};
// A "clm " chunk with a frame length makes a wavetable of frames of that
// length; without one (or without a number in it), a length that is a
// multiple of 2048 above 2048 does; anything else of 16 samples or more is
// one cycle.
Result<WaveLayout> waveLayout(int64_t sampleCount, bool hasClmChunk, int64_t clmFrameLength);
// The frames of a wavetable of frameCount frames that go into slots 1..8:
// round(i * (frameCount - 1) / 7) for i = 0..7, the first and the last included.
std::array<int64_t, kSlotCount> wavetableFrameChoice(int64_t frameCount);

struct WaveImport {
  bool wavetable = false;
  std::vector<CycleTable> cycles;  // one for the editor, or eight for slots 1..8
};
// The cycle or the eight cycles of a decoded WAV.
Result<WaveImport> importWave(const WaveSamples& wave);
// The same from a WAV being read: only the chosen frames are read, each once
// (a frame that several slots take is reduced once). progress (may be null)
// learns how far it got; a cancel there ends the import with
// kImportCancelled.
Result<WaveImport> importWave(WaveReader& reader, WorkProgress* progress);
constexpr const char* kImportCancelled = "The import was cancelled.";
