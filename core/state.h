// SPDX-License-Identifier: GPL-3.0-or-later
// The one state record of Sonaquill and the constants every subsystem shares.
// Created once by startup (initAppState) and alive until the process ends.
// Each field says who writes it and on which thread; fields that cross threads
// are atomics, and the morph arrays reach the audio thread only as a published
// MorphUnit (engine/morph_unit.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/note_ring.h"
#include "core/parameters.h"

// The window's samples: the timeline, the schedule, the render table and the
// instrument file count samples at this rate, whatever rate the audio runs at.
constexpr int kSampleRate = 44100;
constexpr int kHarmonicCount = 32;       // harmonic n (1..32) lives at index n - 1
constexpr int kTableSize = 257;          // one cycle, x = 0..256; x 0 and x 256 are the same phase
constexpr double kTwoPi = 6.28318530717958;  // one full turn, this 14-decimal value everywhere
constexpr int kCanvasWidth = 257;        // waveform, spectrum and render canvases
constexpr int kCanvasHeight = 151;       // y = 75 is the zero line
constexpr int kTimelineWidth = 760;
constexpr int kTimelineHeight = 30;
constexpr int kSlotCount = 8;            // slots, slot widgets, slot pictures, timeline points: 1..8
constexpr int kSlotPictureWidth = 86;    // slot widgets and their pictures
constexpr int kSlotPictureHeight = 50;
constexpr int kSamplesPerTimelinePixel = 440;
constexpr int kFadeSamples = 1000;       // fade-out of the old sound at a new note, at 44100 Hz (22.7 ms)
constexpr int kOnsetSamples = 100;       // onset shaping after an attack start, at 44100 Hz (2.27 ms)
constexpr int kMaxKeyframeElements = kSlotCount * kHarmonicCount;  // 256

// Colours are 0x00BBGGRR.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kCyan = 0xFFFF00;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kGrey = 0x686868;
constexpr uint32_t kWhite = 0xFFFFFF;

// Widget numbers: the event loop and every handler address widgets by these.
// Slot widget n, slot picture n and slot number n are the same n (1..8).
constexpr int kMainWindow = 9;
constexpr int kMidiCombo = 10;
constexpr int kAttackSlider = 11;
constexpr int kDecaySlider = 12;
constexpr int kSustainSlider = 13;
constexpr int kReleaseSlider = 14;
constexpr int kLabelA = 15;
constexpr int kLabelS = 16;
constexpr int kLabelD = 17;
constexpr int kLabelR = 18;
constexpr int kWaveCanvas = 19;
constexpr int kSpectrumCanvas = 20;
constexpr int kRenderCanvas = 21;
constexpr int kClearButton = 22;
constexpr int kRenderButton = 23;
constexpr int kLogCheckBox = 24;
constexpr int kResolutionSlider = 25;
constexpr int kTimelineCanvas = 26;
constexpr int kEnvelopeFrame = 27;
constexpr int kMidiFrame = 28;
constexpr int kResolutionLabel = 29;

// Off-screen image numbers (a namespace of their own: image 1..8 are the slot pictures).
constexpr int kScratchImage = 0;
constexpr int kBlankSlotImage = 10;
constexpr int kThumbnailImage = 11;

// Menu item numbers.
constexpr int kAboutItem = 1;
constexpr int kQuitItem = 111;  // fired by the Escape shortcut; has no menu entry
constexpr int kNewItem = 101;   // the File menu
constexpr int kOpenItem = 102;
constexpr int kSaveItem = 103;
constexpr int kSaveAsItem = 104;
constexpr int kReopenItem = 105;
constexpr int kExportItem = 106;
constexpr int kImportItem = 107;
constexpr int kFirstExampleItem = 161;  // File > Examples: one item per example instrument
constexpr int kLastExampleItem = 190;
constexpr int kVoices1Item = 121;  // the Play menu: Voices 1, 2, 4, 8, 16
constexpr int kVoices16Item = 125;
constexpr int kBendOffItem = 131;  // Pitch bend off, +-2, +-12
constexpr int kBend12Item = 133;
constexpr int kVelocityOffItem = 141;
constexpr int kVelocityOnItem = 142;
constexpr int kBandLimitOffItem = 151;
constexpr int kBandLimitOnItem = 152;

// Status bar fields.
constexpr int kMidiStatusField = 0;
constexpr int kGateField = 1;

// Custom event codes posted into the GUI queue by other threads.
constexpr int kMonitorTickCode = 1;
constexpr int kGateTextCode = 2;
constexpr int kQuitRequestCode = 3;  // SIGINT or SIGTERM: end as the close box does
constexpr int kOpenAtStartCode = 4;  // the file named on the command line, once the window shows
constexpr int kAudioLostCode = 5;    // the JACK server shut the program's client down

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

struct TimelinePoint {
  double x = 0.0;   // pixels from the left edge of the timeline canvas
  double y = 15.0;  // pixels from the top; always 15
  uint32_t color = kGrey;  // kGreen while the slot holds a keyframe set
};

// One stored harmonic set: amplitude, sine and cosine coefficient of harmonics
// 1..32 at index n - 1, each rounded to ten decimals as the store keeps it
// (morph/keyframes.h).
struct HarmonicSet {
  std::array<double, kHarmonicCount> amplitude{};
  std::array<double, kHarmonicCount> sine{};
  std::array<double, kHarmonicCount> cosine{};
  bool operator==(const HarmonicSet&) const = default;
};

// What the editor holds: points being drawn, or harmonics analysed from a
// rendered sketch or loaded from a slot.
enum class EditorMode { Drawing, Rendered };

// The timeline point held in a drag, by the segment that ends at it, named
// from the left; the value is the point's number (point 1 is never held).
enum class DragSegment : int32_t {
  Unpressed = 0,
  FirstLine = 2, SecondLine, ThirdLine, FourthLine, FifthLine, SixthLine, SeventhLine,
};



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

constexpr int kNoteKeyCount = 13;         // A W S E D F T G Y H U J K: C up to the next C
constexpr int32_t kNoKeyNote = -1;        // the key is up

// What the key handler remembers between events. GUI thread only.
struct NoteKeys {
  int32_t octave = 0;  // Z and X change it; a held key keeps the note it started
  // The note each held key plays, by semitone above A; kNoKeyNote while up.
  std::array<int32_t, kNoteKeyCount> heldNote = [] {
    std::array<int32_t, kNoteKeyCount> up{};
    up.fill(kNoKeyNote);
    return up;
  }();
};

struct LastSessionWriter;  // app/last_session.cpp: the writer thread and what it is handed

// The last session's turn on the GUI thread (app/last_session.h): a change
// makes a write due within a second; when it is due, the captured instrument
// is handed to the writer thread, which writes it unless its text is the one
// on the disk; a failed write makes the next turn due. GUI thread only; the
// writer thread sees nothing here but its own record.
struct LastSession {
  LastSessionWriter* writer = nullptr;  // startLastSession creates, finishLastSession ends; null: nothing kept
  bool pending = false;                 // markSessionChanged and a failed write set; the write's turn clears
  std::chrono::steady_clock::time_point due{};        // when the pending write may run; markSessionChanged
  std::chrono::steady_clock::time_point lastWrite{};  // the last write's turn; keepLastSession, finishLastSession
  bool awaitingWriter = false;          // handed over, outcome not yet read; keepLastSession
  unsigned failedWritesSeen = 0;        // the writer's failed writes already acted on; keepLastSession
  bool failureShown = false;            // the failure was said; cleared when a write succeeds; keepLastSession
};

// The audio's comeback after its JACK server went away (app/audio_upkeep.h). GUI thread only.
struct AudioUpkeep {
  bool lost = false;   // handleAudioLost sets; a comeback clears
  bool stuck = false;  // a reopen that never answered: no more tries
  bool backNotice = false;  // "Audio back" shows until nextTry
  std::chrono::steady_clock::time_point nextTry{};  // the next try, or the end of "Audio back"; keepAudio
};

struct MorphUnit;   // engine/morph_unit.h
struct MidiInput;   // platform/midi_in.h
struct AudioOutput;  // platform/audio_out.h

struct AppState {
  // --- Sound engine -------------------------------------------------------
  std::atomic<double> noteFrequency{0.0};    // MIDI writes (before gate rises); audio, GUI read
  std::atomic<double> fadeFrequency{100.0};  // MIDI writes at a full release; audio reads
  std::atomic<int32_t> gate{0};              // MIDI writes (startup clears); audio, monitor read
  std::atomic<int32_t> releaseRequest{0};    // MIDI raises kReleaseRequested (| kSoundOffRequested); audio consumes
  int32_t heldNotes = 0;                     // note input only (the holder of noteHandoff's turn)
  std::array<int32_t, 2> heldBySource{};     // note input only: heldNotes by NoteSource (device, keys)
  std::array<std::array<uint64_t, 2>, 2> keysHeld{};  // note input only: by NoteSource, the one voice's keys down (bit n % 64 of word n / 64)
  std::atomic<const char*> gateText{""};     // MIDI writes a literal ("On"/"Off"); GUI shows it

  VoiceState voice;             // audio thread only: the callback copies it whole into locals and back
  // The audio's rate: startup writes it before the audio starts, and again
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
  // the slider handlers write (GUI), audio latches them at a note's start.
  std::atomic<double> attackSeconds{engineDefault(ParameterId::Attack)};
  std::atomic<double> decaySeconds{engineDefault(ParameterId::Decay)};
  std::atomic<double> sustainLevel{engineDefault(ParameterId::Sustain)};
  std::atomic<double> releaseSeconds{engineDefault(ParameterId::Release)};

  std::atomic<int32_t> pastLastKey{1};       // monitor clears; GUI sets
  AudioOutput* audioStream = nullptr;        // GUI: startup opens, shutdown ends (platform/audio_out.h)
  std::thread monitorThread;                 // GUI starts and joins it
  std::atomic<bool> monitorStopRequested{false};  // GUI sets at shutdown; monitor checks after each sleep

  // Published morph data: the GUI thread publishes, the audio thread takes one
  // unit per buffer (engine/morph_unit.h owns the protocol).
  std::atomic<MorphUnit*> morphPublished{nullptr};  // GUI exchanges; audio loads
  std::atomic<MorphUnit*> morphInUse{nullptr};      // audio announces the unit it reads
  std::vector<MorphUnit*> morphRetired;             // GUI: replaced units awaiting release

  // --- Morph data (GUI thread) ---------------------------------------------
  // The voice reads none of these directly: publishMorph copies them into a unit.
  std::array<std::optional<HarmonicSet>, kSlotCount + 1> keyframes{};  // slot 1..8, empty when free; editKeyframes
  int32_t keyframeCount = 0;                 // 32 per stored slot (0: the voice is silent); editKeyframes
  std::vector<double> morphAmp{0.0};         // stored slot k (in slot order), harmonic h at k * 32 + h; editKeyframes
  std::array<double, kHarmonicCount> phaseSin{};  // from the lowest stored slot; editKeyframes
  std::array<double, kHarmonicCount> phaseCos{};  // as phaseSin
  std::vector<int32_t> freeSlots;            // slots without a set; startup fills, the slot handlers change
  std::vector<int32_t> enabledKeyX;          // rounded x of each green point; rebuildSchedule
  std::vector<double> keySampleOffset{0.0};  // samples from the first green point; rebuildSchedule
  std::array<TimelinePoint, kSlotCount + 1> timelinePoints{};  // index 1..8; x: timeline drag, colour: slot handlers
  std::array<double, kSlotCount + 1> dragOriginX{};            // index 2..8; the timeline's button release sets
  DragSegment dragSegment = DragSegment::Unpressed;  // the point held; the timeline handler sets and clears
  int32_t renderStep = 0;                    // resetRenderStep from the Resolution slider; the render view lowers it
  std::array<double, 129> renderLine{};      // rows of the last cycle drawn; renderMorphView
  int32_t dragSourceSlot = 0;                // slot of the last drag start; handleSlotEvent
  int droppedImage = -1;                     // image of a drop on a slot, -1 none; handleSlotDrop frees it

  // --- Waveform editor (GUI thread) ----------------------------------------
  std::vector<std::string> drawnPoints;      // "x;y"; the wave canvas captures, render sorts, clear empties
  std::vector<double> breakX{0.0};           // canvas pixels; handleRenderButton
  std::vector<double> breakY{0.0};           // as breakX
  EditorMode editorMode = EditorMode::Drawing;  // render and a drop on a canvas set Rendered; clear sets Drawing
  bool pickupPending = false;                // a right-click on a canvas sets; a store into a slot clears
  std::array<double, kHarmonicCount> sineCoeff{};    // analyzeHarmonics; spectrum edits; loading a slot
  std::array<double, kHarmonicCount> cosineCoeff{};  // as sineCoeff
  std::array<double, kHarmonicCount> harmonicAmp{};  // drawSpectrum; spectrum edits; loading a slot
  double dcOffset = 0.0;                     // analyzeHarmonics
  std::array<double, kTableSize> waveTable{};  // resynthesize (and normalizeTable); raw edits on the wave canvas
  double normalizeGain = 1.0;                // normalizeTable
  int32_t selectedHarmonic = 0;              // bar under the last spectrum edit, -1 none; the spectrum handler
  bool spectrumShown = false;                // the spectrum canvas shows the bars, not black; drawing it, clear, a slot's clearing

  // --- Shell (GUI thread) ---------------------------------------------------
  int32_t midiDeviceIndex = 0;               // -1 none; startup, then the MIDI combo's handler
  MidiInput* midiInHandle = nullptr;         // openMidiInput and closeMidiInput
  std::vector<int32_t> comboDevice;          // combo position -> MIDI device number; listMidiDevices
  bool quitRequested = false;                // dispatchEvent sets (Escape, close box, SIGINT/SIGTERM); the loop ends
  int32_t lastEventObject = 0;               // widget or menu item of the event being dispatched; dispatchEvent
  NoteKeys noteKeys;                         // key and focus-loss handlers write
  std::string startFile;                     // the command line's file until the window shows its first form
  std::string instrumentPath;                // the instrument file open in the window, empty none; the File menu
  LastSession lastSession;                   // the last session's writer and its timing; app/last_session.h
  AudioUpkeep audioUpkeep;                   // the audio's comeback; app/audio_upkeep.h
};

// The one step the in-class values above cannot take: the timeline points at
// x 0, 52, ... 364, which are also the origins of the first drag. For a fresh
// record only (startup, and every test that builds one); touches no toolkit
// object. GUI thread, before any callback or thread exists.
void initAppState(AppState& s);

// Colour of timeline point n (1..8).
inline uint32_t& pointColor(AppState& s, int n) { return s.timelinePoints[n].color; }
