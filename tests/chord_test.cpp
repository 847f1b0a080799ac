// SPDX-License-Identifier: GPL-3.0-or-later
// Playing like an instrument: which voice each note of a sequence takes, and
// what the voices, the pitch wheel, the pedal, velocity and the band limit
// make of a note, measured in the callback's output against exact
// frequencies and levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "engine/chord_voices.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_handoff.h"
#include "engine/note_input.h"
#include "engine/tuning.h"
#include "engine/voice.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "midi_bytes.h"

namespace {

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The amplitude of the sinusoid at hz in out[from, from + count): a Hann
// window's correlation, exact for a steady sinusoid, and blind (below 1e-5 of
// their amplitude) to others more than 10 Hz away over a second.
double amplitudeAt(const std::vector<float>& out, int from, int count, double hz) {
  std::complex<double> sum = 0.0;
  double weights = 0.0;
  for (int i = 0; i < count; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1));
    sum += w * static_cast<double>(out[from + i]) * std::polar(1.0, -2 * M_PI * hz * (from + i) / kSampleRate);
    weights += w;
  }
  return 2.0 * std::abs(sum) / weights;
}

// The frequency of a pure sinusoid from its rising zero crossings.
double crossingHz(const std::vector<float>& out, int from, int count) {
  double first = -1, last = -1;
  int crossings = 0;
  for (int i = from + 1; i < from + count; ++i) {
    if (out[i - 1] < 0 && out[i] >= 0) {
      const double t = (i - 1) + out[i - 1] / (out[i - 1] - out[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * double(kSampleRate) / (last - first);
}

class Chords : public ::testing::Test {
 protected:
  // Also a fresh record within a test (the units of the last one freed).
  void SetUp() override {
    if (s) freeAllMorphUnits(*s);
    s = std::make_unique<AppState>();
    initAppState(*s);
  }
  void TearDown() override {
    freeAllMorphUnits(*s);
    PostedEvent e;
    while (takePostedEvent(e)) {
    }
  }
  // One key whose only harmonics are the given amplitudes (sine phase).
  void oneKey(std::vector<double> amplitudes) {
    s->keySampleOffset = {0.0};
    s->morphAmp.assign(32, 0.0);
    for (size_t h = 0; h < amplitudes.size(); ++h) {
      s->morphAmp[h] = amplitudes[h];
      s->phaseSin[h] = 1.0;
    }
    s->keyframeCount = 32;
    publishMorph(*s);
  }
  void midi(uint32_t status, uint32_t first, uint32_t second) {
    midiInputCallback(nullptr, midiBytes(status | first << 8 | second << 16), s.get(), 0);
  }
  void on(int note, int velocity = 100) { midi(0x90, note, velocity); }
  void off(int note) { midi(0x80, note, 0); }
  void pedal(bool down) { midi(0xB0, 64, down ? 127 : 0); }
  void bend(int value) { midi(0xE0, value & 0x7F, value >> 7); }
  std::vector<float> render(int frames, int buffer = 256) {
    std::vector<float> out(frames);
    for (int done = 0; done < frames; done += buffer) audioCallback(out.data() + done, std::min(buffer, frames - done), s.get());
    return out;
  }
  bool voiceGated(int i) const { return s->voiceAssignments[i].held || s->voiceAssignments[i].sustained; }
  std::unique_ptr<AppState> s;
};

// Note sequences, and the voice each note-on takes ("2" a silent or released
// voice, "2*" a voice taken while its gate was up: it fades its note out
// first). "rest" renders long enough for every released voice to fall silent.
struct AllocationCase {
  const char* name;
  int voices;
  const char* sequence;
  const char* taken;
};

const AllocationCase kAllocationCases[] = {
    {"free voices in order", 4, "on60 on64 on67", "0 1 2"},
    {"a free voice before a released one", 4, "on60 off60 on64", "0 1"},
    {"a silent voice is free again", 2, "on60 on64 off60 rest on67", "0 1 0"},
    {"the voice released longest ago", 2, "on60 on64 off64 off60 on67", "0 1 1"},
    {"a released voice before a held one", 2, "on60 on64 off64 on67", "0 1 1"},
    {"the voice held longest, with its fade", 2, "on60 on64 on67 on72", "0 1 0* 1*"},
    {"a re-strike takes its own held voice", 4, "on60 on64 on60", "0 1 0*"},
    {"a re-strike takes its own released voice", 4, "on60 on64 off60 on67 on60", "0 1 2 0"},
    {"a note-off ends its own note only", 4, "on60 on64 off60 off60 on67 on72", "0 1 2 3"},
    {"the count chosen bounds the voices", 2, "on60 on62 on64 on65", "0 1 0* 1*"},
    {"one voice takes no voice of a chord", 1, "on60 on64", ""},
};

TEST_F(Chords, AllocationAndStealing) {
  for (const AllocationCase& c : kAllocationCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    oneKey({0.5});
    s->voicesChosen.store(c.voices);
    std::istringstream steps(c.sequence);
    std::string taken;
    for (std::string step; steps >> step;) {
      if (step == "rest") {
        render(66150 + 4096);
        continue;
      }
      const bool isOn = step.rfind("on", 0) == 0;
      const int note = std::stoi(step.substr(isOn ? 2 : 3));
      if (!isOn) {
        off(note);
      } else {
        std::vector<bool> gated;
        for (int i = 0; i < kMaxVoices; ++i) gated.push_back(voiceGated(i));
        const uint64_t clock = s->noteClock;
        on(note);
        if (s->noteClock != clock) {
          const int v = s->latestVoice.load();
          EXPECT_EQ(s->voiceAssignments[v].note, note);
          // Taken while its gate was up: the audio thread is asked to fade from where it is.
          EXPECT_EQ(gated[v], (s->voiceInputs[v].releaseRequest.load() & kStealRequested) != 0);
          taken += (taken.empty() ? "" : " ") + std::to_string(v) + (gated[v] ? "*" : "");
        }
      }
      render(256);  // the audio thread takes each message's requests
    }
    EXPECT_EQ(taken, c.taken);
  }
}

// Each voice of a chord is the one voice, scaled by the headroom: one note on
// voice 0 of four is half the one voice's note, frame for frame.
TEST_F(Chords, AVoiceOfAChordIsTheOneVoiceTimesTheHeadroom) {
  oneKey({0.6, 0.2, 0.1});
  on(69);
  const std::vector<float> mono = render(20000, 200);
  off(69);
  const std::vector<float> monoTail = render(20000, 200);

  SetUp();
  oneKey({0.6, 0.2, 0.1});
  s->voicesChosen.store(4);
  on(69);
  const std::vector<float> chord = render(20000, 200);
  off(69);
  const std::vector<float> chordTail = render(20000, 200);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_NEAR(chord[i], 0.5f * mono[i], 1e-7) << "frame " << i;
    ASSERT_NEAR(chordTail[i], 0.5f * monoTail[i], 1e-7) << "release frame " << i;
  }
}

// Three notes on four voices: three fundamentals at their exact frequencies,
// each at the one voice's sustain level times 1/2; the wheel moves them all;
// with the pedal down the released chord keeps its level.
// The play position (what the spectrum canvas follows) is the most recent
// note's morph position, also after its voice fell silent.
TEST_F(Chords, ThePlayPositionFollowsTheMostRecentNote) {
  oneKey({0.8});
  s->voicesChosen.store(4);
  s->releaseSeconds.store(0.001);
  on(60);
  render(10000);
  on(64);  // voice 1, its morph from 0
  render(2560);
  EXPECT_EQ(s->playPosition.load(), 2559);
  off(60);
  off(64);
  render(25600);  // both silent after 44 samples; the position runs on
  EXPECT_EQ(s->playPosition.load(), 2559 + 25600);
}

TEST_F(Chords, AChordBendsAndSustains) {
  oneKey({0.8});
  s->voicesChosen.store(4);
  const int notes[] = {60, 64, 67};
  for (int n : notes) on(n);
  const double level = 0.8 * 0.5 * 0.5;  // amplitude, sustain, headroom
  std::vector<float> out = render(44100 + 88200);  // decay 1 s, then a second of sustain
  for (int n : notes) EXPECT_NEAR(amplitudeAt(out, 88200, 44100, noteHz(n)), level, 1e-4) << n;

  bend(16383);  // full travel at +-2: two semitones up
  out = render(512 + 44100);
  for (int n : notes) {
    EXPECT_NEAR(amplitudeAt(out, 512, 44100, noteHz(n + 2)), level, 1e-4) << n;
    EXPECT_LT(amplitudeAt(out, 512, 44100, noteHz(n)), 1e-4) << n;
  }
  bend(kBendCentre);

  pedal(true);
  for (int n : notes) off(n);
  out = render(44100);
  for (int n : notes) EXPECT_NEAR(amplitudeAt(out, 0, 44100, noteHz(n)), level, 1e-4) << n;
  EXPECT_STREQ(s->gateText.load(), "On");
  pedal(false);
  EXPECT_STREQ(s->gateText.load(), "Off");
  out = render(66150 + 4410);
  for (int n : notes) EXPECT_LT(amplitudeAt(out, 66150, 4410, noteHz(n)), 1e-6) << n;
}

TEST(PitchWheel, FactorOfValueAndRange) {
  const struct {
    int32_t value, range;
    double factor;
  } cases[] = {
      {kBendCentre, 2, 1.0},   {kBendCentre, 12, 1.0},           {16383, 0, 1.0},
      {16383, 2, std::pow(2.0, 2 / 12.0)}, {0, 2, std::pow(2.0, -2 / 12.0)}, {16383, 12, 2.0},
      {0, 12, 0.5},            {kBendCentre + 4096, 12, std::pow(2.0, 4096.0 / 8191 * 12 / 12)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(bendFactor(c.value, c.range), c.factor) << c.value << " " << c.range;
  EXPECT_EQ(bendFactor(kBendCentre, 2), 1.0);  // exactly: the frequencies stay as they are
}

// The one voice under the wheel: the measured frequency of a held 440 Hz note
// for each wheel position and range, with the morph and the envelope running on.
TEST_F(Chords, TheWheelBendsTheOneVoiceToExactFrequencies) {
  const struct {
    int32_t value, range;
    double hz;
  } cases[] = {
      {kBendCentre, 2, 440.0}, {16383, 2, 440.0 * std::pow(2.0, 2 / 12.0)}, {0, 2, 440.0 * std::pow(2.0, -2 / 12.0)},
      {16383, 12, 880.0},      {16383, 0, 440.0},
  };
  for (const auto& c : cases) {
    SetUp();
    oneKey({0.8});
    s->bendRange.store(c.range);
    on(69);
    render(5000);
    bend(c.value);
    const std::vector<float> out = render(44100 + 256);
    EXPECT_NEAR(crossingHz(out, 256, 44100), c.hz, 0.01) << c.value << " " << c.range;
    EXPECT_GT(amplitudeAt(out, 256, 44100, c.hz), 0.3) << c.value << " " << c.range;
  }
}

TEST(Velocity, FactorOfVelocity) {
  const struct {
    uint32_t velocity;
    bool on;
    double factor;
  } cases[] = {{127, true, 1.0}, {64, true, (64 / 127.0) * (64 / 127.0)}, {1, true, 1 / 16129.0},
               {100, false, 1.0}, {1, false, 1.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(velocityFactor(c.velocity, c.on), c.factor) << c.velocity;
}

// Velocity scales a note's level by (v/127)^2 when it counts, for the one
// voice and for a chord; the level is taken at the note's attack.
TEST_F(Chords, VelocityScalesTheLevel) {
  for (int voices : {1, 4}) {
    for (bool velocityOn : {false, true}) {
      SCOPED_TRACE(std::to_string(voices) + (velocityOn ? " velocity on" : " velocity off"));
      SetUp();
      oneKey({0.8});
      s->voicesChosen.store(voices);
      s->velocityOn.store(velocityOn);
      on(69, 64);
      const std::vector<float> out = render(88200 + 44100);
      const double expected = 0.8 * 0.5 * (velocityOn ? std::pow(64 / 127.0, 2) : 1.0) / std::sqrt(voices);
      EXPECT_NEAR(amplitudeAt(out, 88200, 44100, 440.0), expected, 1e-5);
    }
  }
}

// The pedal for the one voice: a released key sounds on until the pedal
// comes up; All Notes Off releases it at once.
TEST_F(Chords, ThePedalHoldsTheOneVoice) {
  oneKey({0.8});
  on(69);
  pedal(true);
  off(69);
  EXPECT_EQ(s->gate.load(), 1);
  EXPECT_EQ(s->releaseRequest.load(), 0);
  EXPECT_STREQ(s->gateText.load(), "On");
  std::vector<float> out = render(88200 + 44100);
  EXPECT_NEAR(amplitudeAt(out, 88200, 44100, 440.0), 0.4, 1e-4);
  pedal(false);
  EXPECT_EQ(s->gate.load(), 0);
  EXPECT_NE(s->releaseRequest.load(), 0);

  const struct {
    const char* name;
    bool allNotesOff;
  } endings[] = {{"pedal up", false}, {"All Notes Off", true}};
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    for (int voices : {1, 4}) {
      SetUp();
      s->voicesChosen.store(voices);
      on(60);
      on(64);
      pedal(true);
      off(60);
      off(64);
      EXPECT_STREQ(s->gateText.load(), "On");
      if (e.allNotesOff) {
        midi(0xB0, 123, 0);
      } else {
        pedal(false);
      }
      EXPECT_STREQ(s->gateText.load(), "Off");
      EXPECT_EQ(s->gate.load(), 0);
      for (int i = 0; i < kMaxVoices; ++i) EXPECT_FALSE(voiceGated(i)) << i;
    }
  }
}

// A new voice count releases every note held under the old one, at the next
// message, whatever it is: no voice stays gated, the gate field and the
// monitor's gate fall.
TEST_F(Chords, ChangingTheCountReleasesEveryNote) {
  s->voicesChosen.store(4);
  on(60);
  on(64);
  EXPECT_EQ(s->chordGate.load(), 1);
  s->voicesChosen.store(1);
  bend(9000);  // any message: the count is taken here
  for (int i = 0; i < kMaxVoices; ++i) EXPECT_FALSE(voiceGated(i)) << i;
  EXPECT_EQ(s->chordGate.load(), 0);
  EXPECT_STREQ(s->gateText.load(), "Off");
  on(67);  // the one voice again
  EXPECT_EQ(s->gate.load(), 1);
  EXPECT_EQ(s->noteFrequency.load(), noteHz(67));
  s->voicesChosen.store(2);
  off(67);  // a note-off under the new count: the one voice is released all the same
  EXPECT_EQ(s->gate.load(), 0);
  EXPECT_NE(s->releaseRequest.load(), 0);
}

// Band limit: the highest note's second harmonic lies above half the sample
// rate; with the limit it is silent (no alias at 44100 - 2f), without it the
// alias sounds at its full level.
TEST_F(Chords, BandLimitSilencesHarmonicsAtOrAboveHalfTheSampleRate) {
  const double f = noteHz(127);
  const double alias = kSampleRate - 2 * f;
  for (int limit : {0, 1}) {
    SetUp();
    oneKey({0.5, 0.5, 0.5});
    s->bandLimitOn.store(limit);
    on(127);
    const std::vector<float> out = render(88200 + 44100);
    EXPECT_NEAR(amplitudeAt(out, 88200, 44100, f), 0.25, 1e-4) << limit;
    if (limit) {
      EXPECT_LT(amplitudeAt(out, 88200, 44100, alias), 1e-6);
      EXPECT_LT(amplitudeAt(out, 88200, 44100, 3 * f - kSampleRate), 1e-6);
    } else {
      EXPECT_NEAR(amplitudeAt(out, 88200, 44100, alias), 0.25, 1e-4);
    }
  }
  const struct {
    double hz, weight;
  } weights[] = {{0, 1}, {21650, 1}, {21850, 0.5}, {22050, 0}, {30000, 0}};
  for (const auto& w : weights) EXPECT_DOUBLE_EQ(bandWeight(w.hz, kSampleRate), w.weight) << w.hz;
  EXPECT_GT(bandWeight(22049, kSampleRate), 0.0);
}

// A full ring in chord mode: what does not fit reaches the voices note by
// note (a note-off ends its own note, not the last one), with the wheel and
// the pedal as they last stood.
TEST_F(Chords, AFullRingKeepsEveryNoteOfAChord) {
  s->voicesChosen.store(4);
  s->noteHandoff.turnTaken.store(true);
  for (uint32_t i = 0; i < kNoteRingSize; ++i) handOverDeviceMessage(*s, midiBytes(0xF8));  // clock: never kept
  for (uint32_t i = 0; i < kNoteRingSize; ++i) handOverDeviceMessage(*s, midiBytes(0xE0 | 0x40u << 16));
  // The ring is full of bends; these go into its summary.
  handOverDeviceMessage(*s, midiBytes(0x90 | 60u << 8 | 90u << 16));
  handOverDeviceMessage(*s, midiBytes(0x90 | 64u << 8 | 80u << 16));
  handOverDeviceMessage(*s, midiBytes(0x90 | 67u << 8 | 70u << 16));
  handOverDeviceMessage(*s, midiBytes(0x80 | 64u << 8));
  handOverDeviceMessage(*s, midiBytes(0xE0 | 0x7Fu << 8 | 0x7Fu << 16));
  handOverDeviceMessage(*s, midiBytes(0xB0 | 64u << 8 | 127u << 16));
  EXPECT_NE(s->noteHandoff.device.summary.load(), 0u);
  s->noteHandoff.turnTaken.store(false);
  handOverKeyMessage(*s, midiBytes(0x90 | 72u << 8 | 100u << 16));  // this turn runs all that waited
  std::vector<int> held;
  for (int i = 0; i < kMaxVoices; ++i)
    if (s->voiceAssignments[i].held) held.push_back(s->voiceAssignments[i].note);
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<int>{60, 67, 72}));
  EXPECT_EQ(s->pitchBend.load(), 16383);
  EXPECT_TRUE(s->sustainDown);
}

double peakOf(const std::vector<float>& out, int from, int count) {
  double peak = 0.0;
  for (int i = from; i < from + count; ++i) peak = std::max(peak, std::abs(static_cast<double>(out[i])));
  return peak;
}

// A note-off and a note-on of the same key within one buffer: the new note's
// fade-out starts from the level that sounds, so the output goes on at the
// sustained level instead of dropping to silence for the 1000-frame fade.
TEST_F(Chords, ARestrikeWithinABufferFadesFromTheLevelThatSounds) {
  for (int voices : {1, 4}) {
    SCOPED_TRACE(voices);
    SetUp();
    oneKey({0.8});
    s->voicesChosen.store(voices);
    const double headroom = 1.0 / std::sqrt(static_cast<double>(voices));
    on(69);
    std::vector<float> held = render(50000);
    off(69);
    on(69);
    std::vector<float> after = render(1024);
    EXPECT_NEAR(peakOf(held, 45000, 5000), 0.4 * headroom, 1e-3);
    // The fade's first 100 frames keep at least 90 % of the sustained level.
    EXPECT_GT(peakOf(after, 0, 100), 0.9 * 0.4 * headroom);
    EXPECT_GT(peakOf(after, 400, 100), 0.4 * 0.4 * headroom);  // a straight line down to 0 at frame 1000
  }
}

// A voice keeps the headroom of the count it started under until it falls
// silent: a change of the count while notes sound (held or releasing) leaves
// the output as it would have been without the change.
TEST_F(Chords, AVoiceKeepsItsHeadroomWhenTheCountChanges) {
  const struct {
    const char* name;
    int from, to;
    bool released;  // the notes are released before the change (else held)
  } cases[] = {
      {"16 notes releasing, 16 voices to 1", 16, 1, true},
      {"4 notes held, 4 voices to 16", 4, 16, false},
      {"2 notes releasing, 2 voices to 8", 2, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> outputs[2];  // without the change, with it
    for (int changed : {0, 1}) {
      SetUp();
      oneKey({1.0});
      s->voicesChosen.store(c.from);
      for (int i = 0; i < c.from; ++i) on(60 + i);
      render(44100);
      if (c.released) {
        for (int i = 0; i < c.from; ++i) off(60 + i);
      }
      render(4096);
      if (changed) s->voicesChosen.store(c.to);
      outputs[changed] = render(8192);
    }
    double difference = 0.0;
    for (int i = 0; i < 8192; ++i)
      difference = std::max(difference, std::abs(static_cast<double>(outputs[1][i]) - outputs[0][i]));
    EXPECT_GT(peakOf(outputs[0], 0, 8192), 0.1);
    EXPECT_LT(difference, 1e-6) << "peak " << peakOf(outputs[0], 0, 8192) << " became " << peakOf(outputs[1], 0, 8192);
  }
}

// All Sound Off silences every voice within the 1000-frame fade: held notes,
// the release tails of voices already released, and tails left from before a
// change of the count.
TEST_F(Chords, AllSoundOffSilencesEveryVoice) {
  const struct {
    const char* name;
    int voices;
    int countAtSoundOff;  // the count chosen when All Sound Off comes
    bool releaseFirst;
  } cases[] = {
      {"a chord, one note held, two releasing", 4, 4, false},
      {"a chord, all releasing", 4, 4, true},
      {"the one voice after a chord", 4, 1, true},
      {"a chord after the one voice", 1, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    oneKey({0.8});
    s->voicesChosen.store(c.voices);
    on(60);
    on(64);
    on(67);
    render(44100);
    off(64);
    off(67);
    if (c.releaseFirst) off(60);
    render(4096);
    if (c.countAtSoundOff != c.voices) {
      s->voicesChosen.store(c.countAtSoundOff);
      bend(kBendCentre);  // the note input takes the new count at a message
    }
    const std::vector<float> tail = render(512);
    EXPECT_GT(peakOf(tail, 0, 512), 0.05);
    midi(0xB0, 120, 0);
    const std::vector<float> out = render(1024 + 44100);
    EXPECT_EQ(peakOf(out, 1024, 44100), 0.0) << "a second later";
  }
}

// Reset All Controllers (controller 121): the wheel goes back to its centre
// and the pedal comes up, releasing the notes it held; the notes still held
// by their keys sound on.
TEST_F(Chords, ResetAllControllersCentresTheWheelAndLiftsThePedal) {
  for (int voices : {1, 4}) {
    SCOPED_TRACE(voices);
    SetUp();
    s->voicesChosen.store(voices);
    on(60);
    pedal(true);
    bend(16383);
    off(60);
    EXPECT_STREQ(s->gateText.load(), "On");
    midi(0xB0, 121, 0);
    EXPECT_EQ(s->pitchBend.load(), kBendCentre);
    EXPECT_FALSE(s->sustainDown);
    EXPECT_STREQ(s->gateText.load(), "Off");
    for (int i = 0; i < kMaxVoices; ++i) EXPECT_FALSE(voiceGated(i)) << i;
    on(64);
    pedal(true);
    midi(0xB0, 121, 0);
    EXPECT_STREQ(s->gateText.load(), "On");  // its key is still down
    off(64);
    EXPECT_STREQ(s->gateText.load(), "Off");  // the pedal no longer holds it
  }
}

// A ring that fills while a note sounds: the note struck again and released
// in the overflow ends, whatever the count.
TEST_F(Chords, ARestrikeLostInAFullRingLeavesNoNoteSounding) {
  for (int voices : {1, 4}) {
    SCOPED_TRACE(voices);
    SetUp();
    s->voicesChosen.store(voices);
    on(60);
    s->noteHandoff.turnTaken.store(true);  // the GUI thread holds the turn
    for (uint32_t i = 0; i < kNoteRingSize; ++i) handOverDeviceMessage(*s, midiBytes(0xE0 | 0x40u << 16));
    handOverDeviceMessage(*s, midiBytes(0x90 | 60u << 8 | 90u << 16));  // into the summary
    handOverDeviceMessage(*s, midiBytes(0x80 | 60u << 8));
    EXPECT_NE(s->noteHandoff.device.summary.load(), 0u);
    s->noteHandoff.turnTaken.store(false);
    handOverKeyMessage(*s, midiBytes(0xFE));  // this turn runs all that waited
    EXPECT_STREQ(s->gateText.load(), "Off");
    EXPECT_EQ(s->gate.load(), 0);
    EXPECT_EQ(s->heldNotes, 0);
    for (int i = 0; i < kMaxVoices; ++i) EXPECT_FALSE(voiceGated(i)) << i;
  }
}

// Reset All Controllers in a ring's overflow: the wheel and the pedal as
// after the reset, and a note the pedal held is released.
TEST_F(Chords, ResetAllControllersInAFullRing) {
  for (int voices : {1, 4}) {
    SCOPED_TRACE(voices);
    SetUp();
    s->voicesChosen.store(voices);
    on(60);
    pedal(true);
    off(60);
    s->noteHandoff.turnTaken.store(true);
    for (uint32_t i = 0; i < kNoteRingSize; ++i) handOverDeviceMessage(*s, midiBytes(0xE0 | 0x7Fu << 16));
    handOverDeviceMessage(*s, midiBytes(0xB0 | 121u << 8));  // into the summary
    s->noteHandoff.turnTaken.store(false);
    handOverKeyMessage(*s, midiBytes(0xFE));
    EXPECT_EQ(s->pitchBend.load(), kBendCentre);
    EXPECT_FALSE(s->sustainDown);
    EXPECT_STREQ(s->gateText.load(), "Off");
    for (int i = 0; i < kMaxVoices; ++i) EXPECT_FALSE(voiceGated(i)) << i;
  }
}

}  // namespace
