// SPDX-License-Identifier: GPL-3.0-or-later
// The one state record of Sonaquill's window and the constants every subsystem
// shares. Created once by startup (initAppState) and alive until the process
// ends. It is the program's sound engine (core/engine_state.h) plus the
// window's own fields. Each field says who writes it and on which thread;
// fields that cross threads are atomics, and the morph arrays reach the audio
// thread only as a published MorphUnit (engine/morph_unit.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/undo_history.h"

constexpr int kTableSize = 257;          // one cycle, x = 0..256; x 0 and x 256 are the same phase
constexpr int kCanvasWidth = 257;        // waveform, spectrum and render canvases
constexpr int kCanvasHeight = 151;       // y = 75 is the zero line
constexpr int kTimelineWidth = 760;
constexpr int kTimelineHeight = 30;
constexpr int kSlotPictureWidth = 86;    // slot widgets and their pictures
constexpr int kSlotPictureHeight = 50;
constexpr int kSamplesPerTimelinePixel = 440;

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
constexpr int kUndoItem = 112;  // the Edit menu
constexpr int kRedoItem = 113;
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
  // Where the keys' messages go: null, the window's own engine; the plugin's
  // window hands them to its instance. True when the message was taken.
  bool (*messageSink)(void* user, const MidiMessage& message) = nullptr;
  void* messageSinkUser = nullptr;
};

// The positions of the sliders and the Log box's tick as the event loop took
// them in. A person's change shows in the control before its event reaches
// the loop, so what the window was before that event is read here, not from
// the control. GUI thread; app/undo_steps.h writes it after each event.
constexpr int kSliderParameterCount = 5;  // Attack, Decay, Sustain, Release, Resolution: ParameterId 0..4
struct SeenControls {
  std::array<int32_t, kSliderParameterCount> sliders = {
      parameter(ParameterId::Attack).defaultValue, parameter(ParameterId::Decay).defaultValue,
      parameter(ParameterId::Sustain).defaultValue, parameter(ParameterId::Release).defaultValue,
      parameter(ParameterId::Resolution).defaultValue};
  bool logTicked = false;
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

struct MidiInput;   // platform/midi_in.h
struct AudioOutput;  // platform/audio_out.h

struct AppState : Engine {
  // --- The shell's side of the sound (GUI thread unless said) -------------
  std::atomic<int32_t> pastLastKey{1};       // monitor clears; GUI sets
  AudioOutput* audioStream = nullptr;        // GUI: startup opens, shutdown ends (platform/audio_out.h)
  std::thread monitorThread;                 // GUI starts and joins it
  std::atomic<bool> monitorStopRequested{false};  // GUI sets at shutdown; monitor checks after each sleep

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
  // The row each bar of the spectrum canvas was drawn up to, kNoBar where it
  // is black: every drawing of that canvas (the editor's bars, a bar edit,
  // the playback view, blanking) writes it, so undo can draw it again.
  BarTops spectrumBarTops = [] {
    BarTops none{};
    none.fill(kNoBar);
    return none;
  }();

  // --- Shell (GUI thread) ---------------------------------------------------
  int32_t midiDeviceIndex = 0;               // -1 none; startup, then the MIDI combo's handler
  MidiInput* midiInHandle = nullptr;         // openMidiInput and closeMidiInput
  std::vector<int32_t> comboDevice;          // combo position -> MIDI device number; listMidiDevices
  bool quitRequested = false;                // dispatchEvent sets (Escape, close box, SIGINT/SIGTERM); the loop ends
  int32_t lastEventObject = 0;               // widget or menu item of the event being dispatched; dispatchEvent
  NoteKeys noteKeys;                         // key and focus-loss handlers write
  std::string startFile;                     // the command line's file until the window shows its first form
  std::string instrumentPath;                // where Save writes, empty: it asks; the File menu, undo
  std::string captionPath;                   // the file the caption names (an example's too); the File menu, undo
  UndoHistory undoHistory;                   // the Edit menu's steps; app/undo_steps.h
  StepInProgress stepInProgress;             // the step being taken; app/undo_steps.h
  SeenControls seenControls;                 // the sliders and the Log box as the loop took them in; app/undo_steps.h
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
