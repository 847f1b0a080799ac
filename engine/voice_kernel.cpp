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
// so the phasor tracks the direct formula to about 1e-16 per frame. A run is
// short (a buffer at most) and restarts from the direct angles.
#include "engine/voice_kernel.h"

#include <cmath>

#include "app/state.h"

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

// Sine and cosine of 32 non-negative angles: reduction to |r| <= pi/4 by
// quadrant, then Taylor series to r^15 and r^16 (truncation below 1e-17).
inline __attribute__((always_inline)) void sinCos32(const double* x, double* sine, double* cosine) {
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
    const bool swap = quadrant == 1.0 || quadrant == 3.0;
    double s = swap ? cr : sr;
    double c = swap ? sr : cr;
    sine[i] = quadrant >= 2.0 ? -s : s;
    cosine[i] = (quadrant == 1.0 || quadrant == 2.0) ? -c : c;
  }
}

constexpr int kLaneFrames = 16;    // frames whose lane sums wait to be added up together
constexpr int kRotationCache = 4;  // step errors met in a run: one per binade of the phase, and wraps

struct Rotation {
  double stepError = 0.0;
  int wrapped = -1;  // -1: empty
  alignas(64) double c[kH];
  alignas(64) double s[kH];
};

}  // namespace

// One clone per x86-64 level, picked at load time by an ifunc resolver. Under
// ThreadSanitizer the resolver would run before the sanitizer's runtime is up
// and crash, so that build keeps the baseline code alone.
#if defined(__SANITIZE_THREAD__)
#define VOICE_KERNEL_CLONES
#else
#define VOICE_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

VOICE_KERNEL_CLONES
void renderVoiceFrames(const MorphView& view, const VoiceFrame* frames, int count, double* values) {
  alignas(64) double vr[kH], vi[kH];          // the phasors
  alignas(64) double baseC[kH], baseS[kH];    // rotation by K * increment
  alignas(64) double ampBase[kH], ampDiff[kH];
  alignas(64) double sine[kH], cosine[kH], angle[kH], angleError[kH];
  alignas(64) double ps[kH], pc[kH];
  Rotation cache[kRotationCache];
  alignas(64) double lanes[kLaneFrames][8];
  int cacheNext = 0;
  Rotation* current = nullptr;  // the rotation of the last frame: most frames reuse it
  int segment = -1;

  for (int h = 0; h < kH; ++h) {
    ps[h] = view.phaseSin[h];
    pc[h] = view.phaseCos[h];
  }

  for (int f = 0; f < count; ++f) {
    const VoiceFrame& frame = frames[f];
    if (frame.resync) {
      for (int h = 0; h < kH; ++h) angle[h] = kConst.k[h] * frame.phase;
      sinCos32(angle, sine, cosine);
      for (int h = 0; h < kH; ++h) {
        vr[h] = ps[h] * cosine[h] - pc[h] * sine[h];
        vi[h] = ps[h] * sine[h] + pc[h] * cosine[h];
      }
      for (int h = 0; h < kH; ++h) {
        angle[h] = kConst.k[h] * frame.increment;
        angleError[h] = std::fma(kConst.k[h], frame.increment, -angle[h]);
      }
      sinCos32(angle, sine, cosine);
      for (int h = 0; h < kH; ++h) {
        baseC[h] = cosine[h] - sine[h] * angleError[h];
        baseS[h] = sine[h] + cosine[h] * angleError[h];
      }
      for (Rotation& r : cache) r.wrapped = -1;
      current = nullptr;
    } else {
      Rotation* rotation = current;
      if (rotation == nullptr || rotation->wrapped != frame.wrapped || rotation->stepError != frame.stepError) {
        rotation = nullptr;
        for (Rotation& r : cache) {
          if (r.wrapped == frame.wrapped && r.stepError == frame.stepError) rotation = &r;
        }
      }
      if (rotation == nullptr) {
        rotation = &cache[cacheNext];
        cacheNext = (cacheNext + 1) % kRotationCache;
        rotation->stepError = frame.stepError;
        rotation->wrapped = frame.wrapped;
        const double wrapFactor = frame.wrapped ? 1.0 : 0.0;
        for (int h = 0; h < kH; ++h) {
          const double tiny = kConst.k[h] * frame.stepError + wrapFactor * kConst.wrapTurn[h];
          rotation->c[h] = baseC[h] - baseS[h] * tiny;
          rotation->s[h] = baseS[h] + baseC[h] * tiny;
        }
      }
      current = rotation;
      for (int h = 0; h < kH; ++h) {
        const double re = vr[h] * rotation->c[h] - vi[h] * rotation->s[h];
        const double im = vr[h] * rotation->s[h] + vi[h] * rotation->c[h];
        vr[h] = re;
        vi[h] = im;
      }
    }

    if (frame.segment != segment) {
      segment = frame.segment;
      const int from = segment > 0 ? segment - 1 : 0;
      for (int h = 0; h < kH; ++h) {
        const int i0 = from * kH + h, i1 = segment * kH + h;
        const double a0 = i0 < view.ampCount ? view.morphAmp[i0] : 0.0;
        const double a1 = i1 < view.ampCount ? view.morphAmp[i1] : 0.0;
        ampBase[h] = a0;
        ampDiff[h] = segment > 0 ? a1 - a0 : 0.0;
      }
    }

    // The 32 terms fold into 8 lanes by whole vectors; the lanes are summed
    // after the run, so no frame waits on a horizontal sum.
    const double w = frame.weight;
    alignas(64) double term[kH];
    for (int h = 0; h < kH; ++h) term[h] = (ampDiff[h] * w + ampBase[h]) * vi[h];
    double* lane = lanes[f % kLaneFrames];
    for (int h = 0; h < 8; ++h) lane[h] = (term[h] + term[h + 16]) + (term[h + 8] + term[h + 24]);
    if (f % kLaneFrames == kLaneFrames - 1 || f == count - 1) {
      const int first = f - f % kLaneFrames;
      for (int g = first; g <= f; ++g) {
        const double* l = lanes[g - first];
        values[g] = ((l[0] + l[4]) + (l[2] + l[6])) + ((l[1] + l[5]) + (l[3] + l[7]));
      }
    }
  }
}
