// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: runs on the audio thread; never allocates, locks, logs, throws or calls the GUI.
//
// Harmonic h is kept as the phasor v(h) = (phaseSin + i phaseCos) * e^(i theta),
// theta = K(h) * phase with K(h) = (h + 1) * kTwoPi rounded as the direct sum
// rounds it; its imaginary part is phaseSin sin theta + phaseCos cos theta.
// Each frame turns v by the frame's exact angle step:
//   K * increment            a rotation computed once per increment, from the
//                            angle in two doubles (the product and its error),
//   + K * stepError          the phase accumulator's own rounding, a tiny angle,
//   + (h+1) 2 pi - K         at a wrap, because kTwoPi is a little short of 2 pi,
// so the phasor tracks the direct formula to about 1e-16 per frame. The
// phasors restart from the direct angles at least once per chunk (256 frames).
// Per frame the run loop does 24 vector operations of eight doubles for the
// rotation and 12 for the blend and the products (no fused multiply-adds, so
// the sums are the same on every instruction set), then one horizontal sum.
#include "engine/voice_kernel.h"

#include <cassert>
#include <cmath>

#include "core/engine_state.h"
#include "engine/envelope.h"

namespace {

constexpr int kH = kHarmonicCount;
constexpr long double kExactTwoPi = 6.283185307179586476925286766559005768L;

struct HarmonicConstants {
  double k[kH];        // (h + 1) * kTwoPi as a double
  double wrapTurn[kH]; // (h + 1) * 2 pi - k[h]: the angle a wrap adds
};

constexpr HarmonicConstants makeHarmonicConstants() {
  HarmonicConstants c{};
  for (int h = 0; h < kH; ++h) {
    c.k[h] = static_cast<double>(h + 1) * kTwoPi;
    c.wrapTurn[h] = static_cast<double>((h + 1) * kExactTwoPi - static_cast<long double>(c.k[h]));
  }
  return c;
}
constexpr HarmonicConstants kConst = makeHarmonicConstants();

// pi/2 in three parts; the first two have 30 significant bits, so q times them
// is exact for the quadrant counts met here (angles below 2^20).
constexpr double kPio2Part1 = 1.570796325802803;
constexpr double kPio2Part2 = 9.920935791635221e-10;
constexpr double kPio2Part3 = 5.170182981794105e-19;
constexpr double kTwoOverPi = 0.6366197723675814;

// One clone per x86-64 level, picked at load time by an ifunc resolver. Under
// ThreadSanitizer the resolver would run before the sanitizer's runtime is up
// and crash, so that build keeps the baseline code alone.
#if defined(__SANITIZE_THREAD__)
#define VOICE_KERNEL_CLONES
#else
#define VOICE_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

// Sine and cosine of 32 non-negative angles: reduction to |r| <= pi/4 by
// quadrant, then Taylor series to r^15 and r^16 (truncation below 1e-17).
// The loop vectorises given -fno-trapping-math (rounding instructions that
// raise no inexact flag).
inline __attribute__((always_inline)) void sinCos32(const double* __restrict x, double* __restrict sine,
                                                    double* __restrict cosine) {
  for (int i = 0; i < kH; ++i) {
    const double q = std::nearbyint(x[i] * kTwoOverPi);
    const double r = ((x[i] - q * kPio2Part1) - q * kPio2Part2) - q * kPio2Part3;
    const double z = r * r;
    const double sr =
        r + r * z *
                (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 +
                 z * (-1.0 / 39916800 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0)))))));
    const double cr =
        (1.0 - 0.5 * z) +
        z * z *
            (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 +
             z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0)))))));
    const double quadrant = q - 4.0 * std::floor(q * 0.25);  // 0..3
    // The quadrant's tests as comparisons of doubles: with bool values the
    // loop does not vectorise. Quadrants 1 and 3 swap sine and cosine; 2 and 3
    // negate the sine, 1 and 2 the cosine.
    const double odd = quadrant - 2.0 * std::floor(quadrant * 0.5);  // 0 or 1
    const double s = odd != 0.0 ? cr : sr;
    const double c = odd != 0.0 ? sr : cr;
    sine[i] = quadrant >= 2.0 ? -s : s;
    cosine[i] = std::fabs(quadrant - 1.5) < 1.0 ? -c : c;
  }
}

constexpr int kMaxRunFrames = kChunkFrames;  // the callback's chunk: a run lies within one
constexpr int kVectors = kH / 8;   // the 32 harmonics as four vectors of eight

typedef double Vec8 __attribute__((vector_size(64)));
typedef double Vec4 __attribute__((vector_size(32)));
typedef double Vec2 __attribute__((vector_size(16)));


// The frames of one run from frame j on: turn the phasors (except a resync
// run's first frame, which starts at its direct angles), blend the amplitudes
// (with a weight per frame when ramp, else a holds the blended amplitudes),
// and sum the 32 terms.
template <bool ramp>
inline __attribute__((always_inline)) void runFrames(const VoiceRun& run, int j, Vec8* vr, Vec8* vi, const Vec8* c,
                                                     const Vec8* s, const Vec8* a, const Vec8* d,
                                                     const double* weights, double* values) {
  for (; j < run.count; ++j) {
    if (j > 0 || !run.resync) {
      for (int q = 0; q < kVectors; ++q) {
        const Vec8 re = vr[q] * c[q] - vi[q] * s[q];
        const Vec8 im = vr[q] * s[q] + vi[q] * c[q];
        vr[q] = re;
        vi[q] = im;
      }
    }
    Vec8 term[kVectors];
    if constexpr (ramp) {
      const double w = weights[j];
      for (int q = 0; q < kVectors; ++q) term[q] = (d[q] * w + a[q]) * vi[q];
    } else {
      for (int q = 0; q < kVectors; ++q) term[q] = a[q] * vi[q];
    }
    // Eight lanes, then pairs of lanes: the same order of additions as
    // ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7)).
    const Vec8 lane = (term[0] + term[2]) + (term[1] + term[3]);
    const Vec4 half = __builtin_shufflevector(lane, lane, 0, 1, 2, 3) + __builtin_shufflevector(lane, lane, 4, 5, 6, 7);
    const Vec2 pair = __builtin_shufflevector(half, half, 0, 1) + __builtin_shufflevector(half, half, 2, 3);
    values[run.first + j] = pair[0] + pair[1];
  }
}

}  // namespace

// The phasors and the run's constants live in vector variables, so with
// AVX-512 (32 registers) a run's frames touch memory only for their result.
VOICE_KERNEL_CLONES
void renderVoiceRuns(const MorphView& view, const VoiceRun* runs, int runCount, double* values) {
  alignas(64) double baseC[kH], baseS[kH];  // rotation by K * increment
  alignas(64) double ampBase[kH], ampDiff[kH];
  alignas(64) double sine[kH], cosine[kH], angle[kH], angleError[kH];
  alignas(64) double ps[kH], pc[kH], start[2][kH];
  alignas(64) double rotationC[kH], rotationS[kH];  // the run's rotation
  alignas(64) double weights[kMaxRunFrames];          // the run's morph weights
  int segment = -1;
  Vec8 vr[kVectors] = {}, vi[kVectors] = {};  // the phasors

  for (int h = 0; h < kH; ++h) {
    ps[h] = view.phaseSin[h];
    pc[h] = view.phaseCos[h];
  }

  for (int r = 0; r < runCount; ++r) {
    const VoiceRun& run = runs[r];
    if (run.segment != segment) {
      segment = run.segment;
      const int from = segment > 0 ? segment - 1 : 0;
      for (int h = 0; h < kH; ++h) {
        const int i0 = from * kH + h, i1 = segment * kH + h;
        const double a0 = i0 < view.ampCount ? view.morphAmp[i0] : 0.0;
        const double a1 = i1 < view.ampCount ? view.morphAmp[i1] : 0.0;
        ampBase[h] = a0;
        ampDiff[h] = segment > 0 ? a1 - a0 : 0.0;
      }
    }
    Vec8 a[kVectors], d[kVectors];
    __builtin_memcpy(a, ampBase, sizeof a);
    __builtin_memcpy(d, ampDiff, sizeof d);

    int j = 0;
    if (run.resync) {
      for (int h = 0; h < kH; ++h) angle[h] = kConst.k[h] * run.phase;
      sinCos32(angle, sine, cosine);
      for (int h = 0; h < kH; ++h) {
        start[0][h] = ps[h] * cosine[h] - pc[h] * sine[h];
        start[1][h] = ps[h] * sine[h] + pc[h] * cosine[h];
      }
      __builtin_memcpy(vr, start[0], sizeof vr);
      __builtin_memcpy(vi, start[1], sizeof vi);
      for (int h = 0; h < kH; ++h) {
        angle[h] = kConst.k[h] * run.increment;
        angleError[h] = std::fma(kConst.k[h], run.increment, -angle[h]);
      }
      sinCos32(angle, sine, cosine);
      for (int h = 0; h < kH; ++h) {
        baseC[h] = cosine[h] - sine[h] * angleError[h];
        baseS[h] = sine[h] + cosine[h] * angleError[h];
      }
    }

    // The run's rotation: computed for each run (a handful of vector
    // operations), which costs less than looking it up among earlier ones.
    Vec8 c[kVectors] = {}, s[kVectors] = {};
    if (!(run.resync && run.count == 1)) {
      const double wrapFactor = run.wrapped ? 1.0 : 0.0;
      for (int h = 0; h < kH; ++h) {
        const double tiny = kConst.k[h] * run.stepError + wrapFactor * kConst.wrapTurn[h];
        rotationC[h] = baseC[h] - baseS[h] * tiny;
        rotationS[h] = baseS[h] + baseC[h] * tiny;
      }
      __builtin_memcpy(c, rotationC, sizeof c);
      __builtin_memcpy(s, rotationS, sizeof s);
    }

    if (run.weightKind == kWeightRamp) {
      // The run's morph weights, divided eight at a time.
      assert(run.count <= kMaxRunFrames && "a run lies within one chunk");
      for (int f = 0; f < run.count; ++f) weights[f] = ((run.counter + f) - run.weightFrom) / run.weightSpan;
      runFrames<true>(run, j, vr, vi, c, s, a, d, weights, values);
    } else {
      // One weight for the whole run: the blended amplitudes once.
      const double w = run.weightKind == kWeightOne ? 1.0 : 0.0;
      Vec8 amplitude[kVectors];
      for (int q = 0; q < kVectors; ++q) amplitude[q] = d[q] * w + a[q];
      runFrames<false>(run, j, vr, vi, c, s, amplitude, d, weights, values);
    }
  }
}
