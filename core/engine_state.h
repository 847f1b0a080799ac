// SPDX-License-Identifier: GPL-3.0-or-later
// The sound engine's own record: the voices, the envelope's inputs, the play
// settings, the note input's bookkeeping and the published morph unit, at the
// audio's sample rate. engine/ reads and writes this record and nothing else;
// whoever owns an engine (the window's state record, which is one, or a test)
// hands it values through these fields. Records share nothing, so two engines
// live side by side in one process. Each field says who writes it and on which
// thread; fields that cross threads are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/note_ring.h"
#include "core/parameters.h"

// The window's samples: the timeline, the schedule, the render table and the
// instrument file count samples at this rate, whatever rate the audio runs at.
constexpr int kSampleRate = 44100;
constexpr int kHarmonicCount = 32;       // harmonic n (1..32) lives at index n - 1
constexpr double kTwoPi = 6.28318530717958;  // one full turn, this 14-decimal value everywhere
constexpr int kSlotCount = 8;            // slots, slot widgets, slot pictures, timeline points: 1..8
constexpr bool isSlotNumber(int n) { return n >= 1 && n <= kSlotCount; }
constexpr int kFadeSamples = 1000;       // fade-out of the old sound at a new note, at 44100 Hz (22.7 ms)
constexpr int kOnsetSamples = 100;       // onset shaping after an attack start, at 44100 Hz (2.27 ms)
constexpr int kMaxKeyframeElements = kSlotCount * kHarmonicCount;  // 256

// releaseRequest's bits: a full release (the envelope's latch flags are
// cleared), and All Sound Off (the release runs over the fade's 1000 samples
// from the level reached, instead of over the latched release length).
constexpr int32_t kReleaseRequested = 1;
constexpr int32_t kSoundOffRequested = 2;
// A voice of a chord taken for a new note while its gate stays up (it never
// went through a release). The envelope needs no more than the full release:
// every new note's fade starts from the level that sounds.
constexpr int32_t kStealRequested = 4;

// Chords: every voice exists from startup; the Play menu chooses how many play.
constexpr int kMaxVoices = 16;
constexpr int32_t kBendCentre = 8192;       // the pitch wheel at rest (14 bits: 0..16383)
// Band limit: a harmonic at or above half the sample rate is silent, and one
// within this many hertz below it fades in smoothly (a smoothstep), so that a
// harmonic crossing the limit as the pitch wheel moves does not click.
constexpr double kBandFadeHz = 400.0;

// The rate the audio runs at and the lengths a person hears that follow from
// it: the fade and the onset last as long in milliseconds at every rate as
// their 1000 and 100 samples at 44100 Hz. At 44100 Hz every number is the
// window's own. Example: 48000 Hz gives a fade of 1088 and an onset of 109 samples.
struct EngineRate {
  int32_t sampleRate = kSampleRate;   // audio frames per second
  int32_t fadeSamples = kFadeSamples;
  int32_t onsetSamples = kOnsetSamples;
};
EngineRate engineRateFor(int32_t sampleRate);
// A count of window samples (44100 Hz) as audio frames at rate, rounded to the
// nearest frame; a count of audio frames as window samples, rounded down.
double audioFramesOf(double windowSamples, const EngineRate& rate);
int32_t windowSamplesOf(int32_t audioFrames, const EngineRate& rate);

// The oscillator and envelope fields, all written by the audio thread alone
// (the envelope and the callback). One struct, so that the callback copies
// it whole into a local at the start of a buffer and back at its end.
struct VoiceState {
  double phase = 0.0;           // cycles, 0 <= phase < 1
  double phaseIncrement = 0.0;  // cycles per sample
  int32_t sampleCounter = 0;    // samples since the last attack start
  double envLevel = 0.0;
  double lastEnvLevel = 0.0;
  int32_t lastSampleIndex = 0;
  double fadeStartLevel = 0.0;
  int32_t envLatched = 0;       // cleared through releaseRequest
  int32_t attackStarted = 0;    // cleared through releaseRequest
  int32_t noteSamples = 0;
  double attackSamples = 0.0, decaySamples = 0.0, releaseSamples = 0.0;
  double sustainLatched = 0.0;
  double noteLevel = 1.0;       // the velocity factor, taken at each attack start
};

// One voice of a chord as the note input drives it (the one voice reads the
// record's own noteFrequency, fadeFrequency, gate and releaseRequest).
struct alignas(64) VoiceInput {  // a cache line each: the note input writes one voice while the audio thread reads the next
  std::atomic<double> noteFrequency{0.0};    // note input writes (before the gate rises); audio reads
  std::atomic<double> fadeFrequency{100.0};  // note input writes at a release or a take-over; audio reads
  std::atomic<int32_t> gate{0};              // note input writes; audio reads
  std::atomic<int32_t> releaseRequest{0};    // note input raises; audio consumes
  std::atomic<double> level{1.0};            // note input: velocity factor of its note; audio takes it at the attack
  std::atomic<int32_t> sounding{0};          // note input sets at a note-on; audio clears once it is silent
};

// A voice of a chord on the audio thread. Audio thread only.
struct ChordVoice {
  VoiceState voice;
  int32_t lastCounter = 0;  // the morph position of its last frame
  double headroom = 1.0;    // 1/sqrt(voices chosen) at its last attack start: it sounds with it until the next
};

// Which note a voice of a chord plays. Note input only (the turn holder).
struct VoiceAssignment {
  int32_t note = -1;        // the note it plays or played last; -1 never used
  uint8_t source = 0;       // NoteSource of that note
  bool held = false;        // its key is down
  bool sustained = false;   // its key is up and the pedal holds it
  uint64_t struck = 0;      // noteClock at its note-on
  uint64_t released = 0;    // noteClock at its release
};

struct MorphUnit;  // engine/morph_unit.h

struct Engine {
  std::atomic<double> noteFrequency{0.0};    // MIDI writes (before gate rises); audio, GUI read
  std::atomic<double> fadeFrequency{100.0};  // MIDI writes at a full release; audio reads
  std::atomic<int32_t> gate{0};              // MIDI writes (startup clears); audio, monitor read
  std::atomic<int32_t> releaseRequest{0};    // MIDI raises kReleaseRequested (| kSoundOffRequested); audio consumes
  int32_t heldNotes = 0;                     // note input only (the holder of noteHandoff's turn)
  std::array<int32_t, 2> heldBySource{};     // note input only: heldNotes by NoteSource (device, keys)
  std::array<std::array<uint64_t, 2>, 2> keysHeld{};  // note input only: by NoteSource, the one voice's keys down (bit n % 64 of word n / 64)
  std::atomic<const char*> gateText{""};     // the note input writes a literal ("On"/"Off"); the owner shows it
  // Called by the note input when gateText changed (on the thread running it,
  // often a real-time one): the owner's quiet way to show it. Null: nobody looks.
  void (*gateTextChanged)(const char* text) = nullptr;

  VoiceState voice;             // audio thread only: the callback copies it whole into locals and back
  // The audio's rate: its owner writes it before the audio starts, and again
  // only while no callback runs (a JACK server that came back); audio reads.
  EngineRate rate;

  std::atomic<int32_t> playPosition{0};      // audio writes (the most recent note's voice), in audio frames; GUI reads

  // The Play menu: the GUI writes; the note input and the audio thread read.
  std::atomic<int32_t> voicesChosen{parameter(ParameterId::Voices).defaultValue};       // 1, 2, 4, 8 or 16
  std::atomic<int32_t> bendRange{parameter(ParameterId::BendRange).defaultValue};      // semitones at full travel: 0 (off), 2 or 12
  std::atomic<int32_t> velocityOn{parameter(ParameterId::Velocity).defaultValue};      // 1: a note's level is (velocity / 127)^2
  std::atomic<int32_t> bandLimitOn{parameter(ParameterId::BandLimit).defaultValue};    // 1: no harmonic at or above half the sample rate

  // Playing controls and chords: the note input writes, the audio thread reads.
  std::atomic<int32_t> pitchBend{kBendCentre};  // channel 1's wheel, 0..16383
  std::atomic<double> noteLevel{1.0};        // the one voice: the last note-on's velocity factor
  std::atomic<int32_t> latestVoice{0};       // the voice of the most recent note-on of a chord
  std::atomic<int32_t> chordGate{0};         // 1 while a voice of a chord is held (key or pedal); monitor reads
  std::array<VoiceInput, kMaxVoices> voiceInputs;
  bool sustainDown = false;                  // note input only: the pedal is down
  bool monoSustained = false;                // note input only: the one voice's keys are up, the pedal holds its gate
  int32_t voicesInUse = 1;                   // note input only: the count its notes took voices under
  uint64_t noteClock = 0;                    // note input only: counts note-ons and releases
  std::array<VoiceAssignment, kMaxVoices> voiceAssignments{};  // note input only
  std::array<ChordVoice, kMaxVoices> chordVoices{};  // audio thread only

  // Messages that wait for their frame (engine/stamped_events.h).
  StampedRing stampedKeys;                   // the key handler pushes (GUI); audio takes
  StampedRing stampedDevice;                 // the MIDI service's thread pushes (GUI at open and close); audio takes
  std::atomic<bool> stampedDelivery{false};  // GUI: on while the audio callback runs
  double (*audioClock)(void* user) = nullptr;  // startup sets before stamped delivery starts: the audio clock, seconds
  void* audioClockUser = nullptr;
  int32_t stampDelayFrames = 0;              // audio thread only: the longest buffer rendered, one period

  // MIDI callback and key handler push; the thread holding its turn runs the
  // note input (the only writer of heldNotes and gateText at that moment).
  NoteHandoff noteHandoff;

  // Slider values at the sliders' start positions (A 1, D 1000, S 50, R 1500):
  // the owner writes (the window's sliders), audio latches them at a note's start.
  std::atomic<double> attackSeconds{engineDefault(ParameterId::Attack)};
  std::atomic<double> decaySeconds{engineDefault(ParameterId::Decay)};
  std::atomic<double> sustainLevel{engineDefault(ParameterId::Sustain)};
  std::atomic<double> releaseSeconds{engineDefault(ParameterId::Release)};


  // Published morph data: the owner's thread (the GUI) publishes, the audio thread takes one
  // unit per buffer (engine/morph_unit.h owns the protocol).
  std::atomic<MorphUnit*> morphPublished{nullptr};  // GUI exchanges; audio loads
  std::atomic<MorphUnit*> morphInUse{nullptr};      // audio announces the unit it reads
  std::vector<MorphUnit*> morphRetired;             // the publishing thread: replaced units awaiting release
  int32_t morphUnitsAlive = 0;                      // the publishing thread: units made and not yet freed
};
