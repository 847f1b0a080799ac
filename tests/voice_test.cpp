// SPDX-License-Identifier: GPL-3.0-or-later
// Morph voice: the interpolation, the callback's frames against the rules
// frame by frame, a measured 440 Hz, silence, and the accuracy of the
// phasor-based harmonic sum against one sine and one cosine per harmonic.
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <chrono>
#include <atomic>
#include <vector>

#include "core/state.h"
#include "engine/envelope.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/voice.h"
#include "platform/denormals.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

// CPU time of the calling thread in ns.
double threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

constexpr int kBuffer = 256;

struct Keys {
  std::vector<double> offsets{0.0};
  std::vector<double> amps;  // key k, harmonic h at k * 32 + h
  double phaseSin[32] = {};
  double phaseCos[32] = {};
};

Keys randomKeys(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0), signedUnit(-1.0, 1.0);
  Keys k;
  k.offsets.clear();
  for (int i = 0; i < count; ++i) k.offsets.push_back(22880.0 * i);
  if (count == 1) k.offsets = {0.0};
  for (int i = 0; i < count * 32; ++i) k.amps.push_back(unit(rng) / (1 + i % 32));
  for (int h = 0; h < 32; ++h) {
    k.phaseSin[h] = signedUnit(rng);
    k.phaseCos[h] = signedUnit(rng);
  }
  return k;
}

// The direct formula, written out here on its own: blended amplitudes, then
// one sine and one cosine per harmonic in harmonic order.
void directAmplitudes(const Keys& k, int32_t position, double a[32]) {
  const int last = static_cast<int>(k.offsets.size()) - 1;
  for (int h = 0; h < 32; ++h) {
    if (last == 0) {
      a[h] = k.amps[h];
      continue;
    }
    int key = last;
    double w = 1.0;
    if (position < k.offsets[last]) {
      key = 1;
      while (position >= k.offsets[key]) ++key;
      w = (position - k.offsets[key - 1]) / (k.offsets[key] - k.offsets[key - 1]);
    }
    a[h] = (k.amps[key * 32 + h] - k.amps[(key - 1) * 32 + h]) * w + k.amps[(key - 1) * 32 + h];
  }
}

double directValue(const Keys& k, int32_t position, double x, double* scale = nullptr) {
  double a[32];
  directAmplitudes(k, position, a);
  double sum = 0.0, magnitude = 0.0;
  for (int h = 0; h < 32; ++h) {
    const double theta = (h + 1) * kTwoPi * x;
    sum = sum + a[h] * k.phaseSin[h] * std::sin(theta) + a[h] * k.phaseCos[h] * std::cos(theta);
    magnitude += std::fabs(a[h]) * (std::fabs(k.phaseSin[h]) + std::fabs(k.phaseCos[h]));
  }
  if (scale != nullptr) *scale = magnitude;
  return sum;
}

int32_t floatOrdinal(float f) {
  int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i < 0 ? INT32_MIN - i : i;
}

// The floor below which a difference is not counted in float ulps: the direct
// formula itself rounds each angle (h + 1) * kTwoPi * x to a double, which
// moves its value by up to half an ulp of 201 (1.4e-14) times each harmonic's
// weight; 2^-42 of the summed weights is 16 such half-ulps.
constexpr double kFloorPerWeight = 0x1p-42;

struct Accuracy {
  int64_t compared = 0;
  int64_t beyondOneUlp = 0;   // beyond 1 float ulp and above the floor
  int64_t floorUsed = 0;      // beyond 1 float ulp but within the floor
  double worstRelative = 0.0; // |got - direct| / summed weights
};

void compare(float got, double direct, double scale, Accuracy& acc) {
  ++acc.compared;
  const float rounded = static_cast<float>(direct);
  const double error = std::fabs(static_cast<double>(got) - direct);
  acc.worstRelative = std::max(acc.worstRelative, error / scale);
  if (std::abs(int64_t(floatOrdinal(got)) - floatOrdinal(rounded)) <= 1) return;
  if (error <= kFloorPerWeight * scale + std::fabs(double(got)) * 0x1p-24) {
    ++acc.floorUsed;
    return;
  }
  ++acc.beyondOneUlp;
}

class Voice : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override {
    freeAllMorphUnits(*s);
    drainPosted();
  }
  void fresh() {
    if (s) freeAllMorphUnits(*s);
    s = std::make_unique<AppState>();
    initAppState(*s);
  }
  static void drainPosted() {
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  void install(const Keys& k, int keyframes = -1) {
    s->keySampleOffset = k.offsets;
    s->morphAmp = k.amps;
    for (int h = 0; h < 32; ++h) {
      s->phaseSin[h] = k.phaseSin[h];
      s->phaseCos[h] = k.phaseCos[h];
    }
    s->keyframeCount = keyframes < 0 ? static_cast<int32_t>(k.amps.size()) : keyframes;
    publishMorph(*s);
  }
  void midi(uint32_t status, uint32_t note, uint32_t velocity) {
    midiInputCallback(nullptr, midiBytes(status | note << 8 | velocity << 16), s.get(), 0);
  }
  std::vector<float> render(int frames, int buffer = kBuffer) {
    std::vector<float> out(frames);
    for (int done = 0; done < frames; done += buffer) {
      const int n = std::min(buffer, frames - done);
      audioCallback(out.data() + done, n, s.get());
    }
    return out;
  }
  std::unique_ptr<AppState> s;
};

TEST_F(Voice, MorphInterpolation) {
  Keys k;
  k.offsets = {0.0, 22880.0, 45760.0};
  for (int key = 0; key < 3; ++key)
    for (int h = 0; h < 32; ++h) k.amps.push_back(key == 0 ? 0.25 : key == 1 ? 0.75 + h / 64.0 : 1.0 / (h + 1));
  install(k);
  const MorphView view = morphViewOfState(*s);
  struct Case {
    const char* name;
    std::vector<double> offsets;
    int32_t position;
    int key0, key1;  // the blended keys, key0 == key1: exactly that key
    double weight;
  };
  const std::vector<Case> cases = {
      {"one key, position 0", {0.0}, 0, 0, 0, 0.0},
      {"one key, far", {0.0}, 1000000, 0, 0, 0.0},
      {"two keys, start", {0.0, 22880.0}, 0, 0, 0, 0.0},
      {"two keys, midway: the mean", {0.0, 22880.0}, 11440, 0, 1, 0.5},
      {"two keys, at the second", {0.0, 22880.0}, 22880, 1, 1, 0.0},
      {"two keys, beyond", {0.0, 22880.0}, 500000, 1, 1, 0.0},
      {"three keys, at the middle offset: weight 0", {0.0, 22880.0, 45760.0}, 22880, 1, 1, 0.0},
      {"three keys, a quarter into the second segment", {0.0, 22880.0, 45760.0}, 28600, 1, 2, 0.25},
      {"three keys, at the last", {0.0, 22880.0, 45760.0}, 45760, 2, 2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MorphView v = view;
    v.keySampleOffset = c.offsets.data();
    v.offsetCount = static_cast<int>(c.offsets.size());
    double a[32];
    morphAmplitudes(v, c.position, a);
    for (int h = 0; h < 32; ++h) {
      const double a0 = k.amps[c.key0 * 32 + h], a1 = k.amps[c.key1 * 32 + h];
      if (c.key0 == c.key1) {
        EXPECT_NEAR(a[h], a0, 3e-16) << h;  // (a0 - a) * 1 + a rounds once more
      } else {
        EXPECT_DOUBLE_EQ(a[h], a0 + (a1 - a0) * c.weight) << h;
      }
    }
  }
  // Weight 0 at an inner offset is key 1 bit for bit.
  double a[32];
  morphAmplitudes(view, 22880, a);
  for (int h = 0; h < 32; ++h) EXPECT_EQ(a[h], k.amps[32 + h]);
}

TEST_F(Voice, MorphValueIsTheHarmonicSum) {
  const Keys k = randomKeys(3, 7);
  install(k);
  const MorphView view = morphViewOfState(*s);
  for (double x : {0.0, 0.1, 0.37, 0.5, 0.999, 1.0}) {
    for (int32_t p : {0, 11440, 22880, 30000, 45760, 90000}) {
      EXPECT_EQ(morphValue(view, p, x), directValue(k, p, x)) << "x " << x << " p " << p;
    }
  }
}

TEST_F(Voice, SilentBeforeTheFirstNote) {
  install(randomKeys(2, 1));
  for (float f : render(44100)) ASSERT_EQ(f, 0.0f);
  EXPECT_EQ(s->voice.phase, 0.0);
  EXPECT_EQ(s->voice.sampleCounter, 44100);
  EXPECT_EQ(s->playPosition.load(), 44099);
}

TEST_F(Voice, SilentWithoutKeyframesWhileTheCountersRun) {
  const Keys k = randomKeys(2, 2);
  for (int published : {0, 1}) {
    SCOPED_TRACE(published ? "published unit without keyframes" : "no unit published");
    fresh();
    if (published) install(k, 0);
    midi(0x90, 69, 100);  // from silence: the attack starts with the first frame
    for (float f : render(20000)) ASSERT_EQ(f, 0.0f);
    EXPECT_DOUBLE_EQ(s->voice.envLevel, 0.5 + (44144.1 - (20000 - 1)) * 0.5 / 44100);
    EXPECT_EQ(s->playPosition.load(), 20000 - 1);
    EXPECT_GT(s->voice.phase, 0.0);
  }
}

TEST_F(Voice, FirstFrameAfterEveryAttackStartIsZero) {
  Keys k;
  k.amps.assign(32, 0.0);
  k.amps[0] = 1.0;
  k.phaseCos[0] = 1.0;  // a cosine: non-zero at small phases
  install(k);
  s->sustainLevel = 1.0;
  midi(0x90, 69, 100);  // from silence: the attack starts with the first frame
  std::vector<float> out = render(200);
  EXPECT_EQ(out[0], 0.0f);  // c = 0
  EXPECT_NE(out[1], 0.0f);
  // c = 50: envelope 50 / 44.1 is above 1 only in the decay; sustain 1 keeps it at 1.
  const double value = std::cos(kTwoPi * 51 * 440.0 / 44100);
  EXPECT_NEAR(out[50], value * 1.0 * 0.03125, 1e-7);
  // Retrigger: release, new note, the first frame after its attack start is 0 again.
  midi(0x80, 69, 0);
  render(500);
  midi(0x90, 72, 100);
  out = render(1001 + 2);
  EXPECT_EQ(s->voice.sampleCounter, 2);
  EXPECT_EQ(out[1001], 0.0f);
  EXPECT_NE(out[1002], 0.0f);
}

TEST_F(Voice, Note69WithHarmonicOneIs440Hz) {
  Keys k;
  k.amps.assign(32, 0.0);
  k.amps[0] = 0.8;
  k.phaseSin[0] = 1.0;
  install(k);
  midi(0x90, 69, 100);
  const std::vector<float> out = render(1001 + 44100 + 2000);
  double first = -1, last = -1;
  int crossings = 0;
  for (int i = 1001 + 2000; i < 1001 + 2000 + 44100; ++i) {
    if (out[i - 1] < 0 && out[i] >= 0) {
      const double t = (i - 1) + out[i - 1] / (out[i - 1] - out[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 400);
  const double hz = (crossings - 1) * 44100.0 / (last - first);
  EXPECT_NEAR(hz, 440.0, 0.01);
  float peak = 0;
  for (int i = 1001 + 44100; i < 1001 + 46100; ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_NEAR(peak, 0.8 * 0.5, 1e-3);  // the sustain level shapes it
}

TEST_F(Voice, PhaseStaysInOneTurn) {
  install(randomKeys(2, 3));
  for (uint32_t note : {0u, 60u, 69u, 100u, 127u}) {
    midi(0x90, note, 100);
    for (int b = 0; b < 200; ++b) {
      render(97, 97);
      ASSERT_GE(s->voice.phase, 0.0);
      ASSERT_LT(s->voice.phase, 1.0);
      ASSERT_NEAR(s->voice.phaseIncrement, s->voice.noteSamples <= 1000 ? s->fadeFrequency.load() / 44100 : s->noteFrequency.load() / 44100, 0);
    }
    midi(0x80, note, 0);
  }
}

// The callback against the rules frame by frame (envelopeStep, then
// nextSample with the reference harmonic sum), through a fade at the old
// pitch, a legato pitch change, a retrigger during the release, odd buffer
// sizes and a slot change while the note sounds.
TEST_F(Voice, CallbackFollowsTheFrameRules) {
  std::unique_ptr<AppState> ref = std::make_unique<AppState>();
  initAppState(*ref);
  const Keys first = randomKeys(4, 11), second = randomKeys(3, 12);
  install(first);
  s->sustainLevel = 0.7;
  ref->sustainLevel = 0.7;
  auto both = [&](uint32_t status, uint32_t note, uint32_t velocity) {
    midi(status, note, velocity);
    midiInputCallback(nullptr, midiBytes(status | note << 8 | velocity << 16), ref.get(), 0);
  };
  int64_t compared = 0;
  const Keys* keys = &first;
  auto run = [&](int frames, int buffer) {
    const std::vector<float> out = render(frames, buffer);
    MorphView view = morphViewOfState(*s);
    for (int i = 0; i < frames; ++i) {
      VoiceState v = ref->voice;
      envelopeStep(v, *ref, v.sampleCounter);
      const int32_t c = v.sampleCounter;
      nextSample(v, *ref, &view, c);  // the phase and position as the rules move them
      double scale = 1.0;
      const double value = ref->noteFrequency.load() > 0 ? directValue(*keys, c, v.phase, &scale) : 0.0;
      double sample = static_cast<double>(static_cast<float>(value)) * v.envLevel;
      if (c < 100) sample *= std::pow(static_cast<float>(c) / 100.0f, 5.0f);
      v.sampleCounter = c + 1;
      ref->voice = v;
      // The two outputs are the same rounded products of values one float ulp
      // (or the floor) apart.
      const double envelope = v.envLevel * (c < 100 ? std::pow(static_cast<float>(c) / 100.0f, 5.0f) : 1.0f);
      if (envelope == 0.0) {
        ASSERT_EQ(out[i], 0.0f) << i;
        continue;
      }
      ++compared;
      ASSERT_NEAR(out[i], sample, std::fabs(sample) * 0x1p-22 + scale * envelope * kFloorPerWeight) << i;
    }
    EXPECT_EQ(s->voice.phase, ref->voice.phase);
    EXPECT_EQ(s->voice.sampleCounter, ref->voice.sampleCounter);
    EXPECT_EQ(s->voice.envLevel, ref->voice.envLevel);
    EXPECT_EQ(s->playPosition.load(), ref->playPosition.load());
  };
  both(0x90, 69, 100);
  run(30000, 256);
  both(0x90, 100, 100);  // legato: the pitch jumps, the envelope runs on
  run(5000, 100);
  both(0x80, 69, 0);
  both(0x80, 100, 0);
  run(3000, 64);
  both(0x90, 40, 100);  // retrigger: 1000 frames at the old pitch, then attack
  run(4000, 333);
  install(second);  // a slot stored while the note sounds
  keys = &second;
  run(60000, 512);
  EXPECT_EQ(liveMorphUnits(*s), 1);
  EXPECT_GT(compared, 90000);
}

// Every MIDI note, and a note held for 60 s with 8 keys: each sustained frame
// (envelope 1, past the onset) is the float of the direct harmonic sum, within
// one float ulp, or within the floor of the direct formula's own rounding.
TEST_F(Voice, AccuracyAgainstTheDirectSum) {
  const Keys k = randomKeys(8, 2024);
  Accuracy acc;
  auto check = [&](uint32_t note, int sustained) {
    fresh();
    install(k);
    s->sustainLevel = 1.0;
    midi(0x90, note, 100);
    const double f = s->noteFrequency.load();
    const int frames = 100 + sustained;
    const std::vector<float> out = render(frames);
    double phase = 0.0;  // from silence the attack starts at once, the phase from 0
    for (int i = 0; i < frames; ++i) {
      phase += f / 44100;
      if (phase >= 1.0) phase -= 1.0;
      const int32_t c = i;
      if (i < 100) continue;
      double scale;
      const double direct = directValue(k, c, phase, &scale);
      compare(out[i], direct, scale, acc);
    }
  };
  for (uint32_t note = 0; note <= 127; ++note) check(note, 4096);
  check(69, 60 * 44100);
  RecordProperty("worst_error_per_weight", std::to_string(acc.worstRelative));
  std::printf("compared %lld frames, %lld within the floor, worst error / summed weights %.3g\n",
              static_cast<long long>(acc.compared), static_cast<long long>(acc.floorUsed), acc.worstRelative);
  EXPECT_EQ(acc.beyondOneUlp, 0);
  EXPECT_LT(acc.floorUsed, acc.compared / 1000);  // the floor matters only near zero crossings
}

// A note-on from another thread lands while the callback computes a buffer of
// a sounding release. By the frame rules each frame reads the gate, then its
// frequency; the note-on stores its frequency a moment before it raises the
// gate. So the buffer must equal the rules with the new frequency from some
// frame j on and the gate raised before frame k >= j, where j..k-1 can only be
// the frames stepped in that moment: none, almost always. A buffer that gives
// earlier frames the new pitch (a chirp before the fade at the old pitch)
// shows k > j in many of the trials whose note-on fell inside the buffer.
TEST_F(Voice, ANoteOnDuringABufferKeepsThePitchOfEarlierFrames) {
  constexpr int kFrames = 2048;
  const Keys keys = randomKeys(1, 8);
  install(keys);
  s->sustainLevel = 1.0;
  midi(0x90, 69, 100);
  render(1101 + 2000);
  midi(0x80, 69, 0);
  render(512);
  const VoiceState base = s->voice;
  const int32_t basePosition = s->playPosition.load();
  auto restore = [&](AppState& a) {
    a.voice = base;
    a.noteFrequency = 440.0;
    a.fadeFrequency = 440.0;
    a.gate = 0;
    a.releaseRequest = 0;
    a.heldNotes = 0;
    a.sustainLevel = 1.0;
    a.playPosition = basePosition;
  };
  auto ref = std::make_unique<AppState>();
  initAppState(*ref);
  // The rules frame by frame: frequency 880 Hz from frame j on, the note-on
  // (note 81) before frame k; values and their tolerances.
  auto rules = [&](int j, int k, std::vector<double>& value, std::vector<double>& tolerance) {
    restore(*ref);
    value.assign(kFrames, 0.0);
    tolerance.assign(kFrames, 0.0);
    const MorphView view = morphViewOfState(*s);
    for (int i = 0; i < kFrames; ++i) {
      if (i == j) ref->noteFrequency = 880.0;
      if (i == k) midiInputCallback(nullptr, midiBytes(0x90 | 81 << 8 | 100 << 16), ref.get(), 0);
      VoiceState v = ref->voice;
      envelopeStep(v, *ref, v.sampleCounter);
      const int32_t c = v.sampleCounter;
      nextSample(v, *ref, &view, c);
      double scale = 1.0;
      const double direct = directValue(keys, c, v.phase, &scale);
      const double onset = c < 100 ? std::pow(static_cast<float>(c) / 100.0f, 5.0f) : 1.0f;
      value[i] = static_cast<double>(static_cast<float>(direct)) * v.envLevel * onset;
      tolerance[i] = std::fabs(value[i]) * 0x1p-22 + scale * v.envLevel * onset * kFloorPerWeight;
      v.sampleCounter = c + 1;
      ref->voice = v;
    }
  };
  auto firstDifference = [&](const std::vector<float>& out, const std::vector<double>& value,
                             const std::vector<double>& tolerance, int from) {
    for (int i = from; i < kFrames; ++i)
      if (std::fabs(out[i] - value[i]) > tolerance[i]) return i;
    return kFrames;
  };
  std::vector<double> without, withoutTolerance, value, tolerance;
  rules(kFrames, kFrames, without, withoutTolerance);

  // How long one buffer takes, so that the note-on falls anywhere inside it.
  auto buffer = std::chrono::steady_clock::duration::max();
  for (int i = 0; i < 5; ++i) {
    restore(*s);
    const auto before = std::chrono::steady_clock::now();
    render(kFrames, kFrames);
    buffer = std::min(buffer, std::chrono::steady_clock::now() - before);
  }

  // One keyboard thread for all trials, spinning, so that its note-on follows
  // the start of the buffer by the drawn delay and not by a thread start. On
  // a loaded machine many note-ons miss the buffer: trials go on until 150
  // fell inside (or 4000 trials).
  std::mt19937 rng(81);
  constexpr int kMaxTrials = 4000, kWantedInside = 150;
  std::atomic<int64_t> delayNs{0};
  std::atomic<int> armed{-1}, played{-1};
  std::atomic<bool> stop{false};
  // A thread taken off its core between two of its steps stretches the
  // moment between them: the note-on between its frequency and its gate, the
  // callback between a chunk's gate and its frequencies. Such a trial shows
  // the scheduler, not the chunking, and is left out.
  constexpr double kDescheduledNs = 5000;
  std::atomic<bool> keyDescheduled{false};
  std::thread keyboard([&] {
    for (int trial = 0;; ++trial) {
      while (armed.load() != trial && !stop.load()) {
      }
      if (stop.load()) return;
      const auto start = std::chrono::steady_clock::now();
      const auto delay = std::chrono::nanoseconds(delayNs.load());
      while (std::chrono::steady_clock::now() - start < delay) {
      }
      const auto wall = std::chrono::steady_clock::now();
      const double cpu = threadCpuNs();
      midi(0x90, 81, 100);
      const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wall).count();
      keyDescheduled.store(wallNs - (threadCpuNs() - cpu) > kDescheduledNs);
      played.store(trial);
    }
  });
  const double bufferNs = std::chrono::duration<double, std::nano>(buffer).count();
  int inside = 0, chirps = 0, trials = 0, descheduled = 0;
  for (int trial = 0; trial < kMaxTrials && inside < kWantedInside; ++trial) {
    ++trials;
    restore(*s);
    delayNs.store(static_cast<int64_t>(bufferNs * std::uniform_real_distribution<double>(0.0, 1.0)(rng)));
    armed.store(trial);
    std::vector<float> out(kFrames);
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = threadCpuNs();
    audioCallback(out.data(), kFrames, s.get());
    const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wall).count();
    const bool callbackDescheduled = wallNs - (threadCpuNs() - cpu) > kDescheduledNs;
    while (played.load() != trial) {
    }
    const int j = firstDifference(out, without, withoutTolerance, 0);
    if (j == kFrames) continue;  // the note-on came after the buffer
    if (callbackDescheduled || keyDescheduled.load()) {
      ++descheduled;
      continue;
    }
    ++inside;
    rules(j, j, value, tolerance);
    int k = j;
    if (firstDifference(out, value, tolerance, 0) != kFrames) {
      rules(j, kFrames, value, tolerance);  // the new frequency alone shows where the gate rose
      k = firstDifference(out, value, tolerance, j);
      rules(j, k, value, tolerance);
      EXPECT_EQ(firstDifference(out, value, tolerance, 0), kFrames)
          << "trial " << trial << ": no frame rules give this buffer (j " << j << ", k " << k << ")";
      ++chirps;
    }
  }
  stop.store(true);
  keyboard.join();
  std::printf("%d of %d note-ons fell inside a buffer of %.1f us with no thread descheduled (%d more with one), "
              "%d gave frames before the gate the new pitch\n",
              inside, trials, bufferNs / 1000, descheduled, chirps);
  if (inside < 50) GTEST_SKIP() << "too busy a machine: only " << inside << " undisturbed note-ons inside a buffer";
  // A chunk that read its frequencies after its envelope run chirped in many
  // of the trials; so did a note-on that loaded the held-note count between
  // its frequency and its gate (a cache miss wide).
  EXPECT_LE(chirps, inside / 50);
}

// A note from silence sounds exactly as a note after a fade-out does from its
// attack start on, only 1001 frames sooner: the fade-out was the only
// difference. The reference note fades out a release that has all but run out
// (a level of about 0.002), which keeps today's fade, then attacks. Buffers
// start at both attack starts, so that the two renders are the same
// computation, frame for frame, and must agree bit for bit.
TEST_F(Voice, ANoteFromSilenceIsTheFadedNoteShiftedByTheFade) {
  const Keys keys = randomKeys(3, 16);
  for (uint32_t note : {33u, 69u, 100u}) {
    for (int buffer : {64, 256, 300}) {
      SCOPED_TRACE(::testing::Message() << "note " << note << ", buffers of " << buffer);
      constexpr int kFrames = 30000;
      fresh();
      install(keys);
      s->releaseSeconds = 0.01;  // 441 samples
      midi(0x90, note, 100);
      const std::vector<float> fromSilence = render(kFrames, buffer);

      fresh();
      install(keys);
      s->releaseSeconds = 0.01;
      midi(0x90, 50, 100);
      render(5000, buffer);
      midi(0x80, 50, 0);
      render(440, 440);  // one frame of the release left: level 0.5 / 441
      ASSERT_GT(s->voice.envLevel, 0.0);
      midi(0x90, note, 100);
      std::vector<float> faded = render(kFadeSamples + 1, kFadeSamples + 1);
      ASSERT_EQ(s->voice.noteSamples, 1000);  // the whole fade-out ran, and no attack yet
      EXPECT_NE(faded[0], 0.0f);
      const std::vector<float> attack = render(kFrames, buffer);
      for (int i = 0; i < kFrames; ++i) ASSERT_EQ(attack[i], fromSilence[i]) << "frame " << i;
    }
  }
}

// The audio callback's floating-point mode: a denormal result becomes 0 and a
// denormal input counts as 0 while the guard lives; the thread's own mode
// comes back after it.
TEST(Denormals, FlushedWhileTheGuardLives) {
  volatile double tiny = 1e-300, factor = 1e-10, denormal = 1e-310;
  volatile float tinyFloat = 1e-30f, factorFloat = 1e-10f;
  {
    const FlushDenormals flushed;
    EXPECT_EQ(tiny * factor, 0.0);
    EXPECT_EQ(denormal * 1.0, 0.0);
    EXPECT_EQ(tinyFloat * factorFloat, 0.0f);
  }
  EXPECT_GT(tiny * factor, 0.0);
  EXPECT_GT(denormal * 1.0, 0.0);
  EXPECT_GT(tinyFloat * factorFloat, 0.0f);
}

}  // namespace
