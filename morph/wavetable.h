// SPDX-License-Identifier: GPL-3.0-or-later
// Wavetables and single cycles to and from WAV samples: the morph exported as
// 256 frames of one cycle each, a cycle of any length resampled to the
// editor's 257 points, and the eight frames of a wavetable chosen for the
// eight slots. Pure computations; GUI thread (they allocate).
//
// Example: keys at offsets 0 and 22880 samples export frame 0 at position 0,
// frame 1 at round(22880 / 255) = 90, frame 255 at 22880; each frame holds the
// voice's values at phases 0, 1/2048, ... 2047/2048 of that position. A WAV of
// 256 such frames imports as frames 0, 36, 73, 109, 146, 182, 219 and 255.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "core/state.h"
#include "engine/voice.h"
#include "platform/wav_file.h"

constexpr int kWavetableFrameCount = 256;
constexpr int kWavetableFrameLength = 2048;  // the common frame length of wavetable synthesizers
constexpr int kMinimumCycleLength = 16;      // shorter cycles hold too few harmonics to be worth it
// Harmonics a 256-interval table can carry (its Nyquist limit); the
// resampling keeps those and drops the rest, so nothing folds back.
constexpr int kImportHarmonicLimit = (kTableSize - 1) / 2;  // 128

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
// comes out exactly (to rounding); sharper ones are band-limited, with no
// aliasing. Scaled to peak 1 where it exceeds 1. Refused: too short, samples
// that are not finite numbers, samples so large the sums overflow.
Result<CycleTable> importCycle(const double* samples, size_t count);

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
