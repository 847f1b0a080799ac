// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument file (".sonaquill"): everything a person sets in the window,
// as a plain record, and its UTF-8 JSON text. Pure functions, any thread.
// docs/instrument-format.md describes the document for people; core/instrument.cpp
// writes it, core/instrument_read.cpp reads it, core/instrument_rules.cpp holds
// the value rules.
//
// Example: a window with slot 2 stored, point 2 moved to x 80 and the
// Resolution slider at 20 is an Instrument whose slots[1] holds slot 2's 32
// harmonics, whose timelineX reads 0, 80, 132, ... 392 and whose resolution
// is 20. writeInstrument turns it into a document that readInstrument turns
// back into the same record, every double bit for bit; a document that is
// not such a record (a newer version, a NaN written as null, a gap of 9
// pixels on the timeline) is refused with one sentence saying what is wrong.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/state.h"

constexpr std::string_view kInstrumentFormatName = "sonaquill-instrument";
constexpr const char* kInstrumentSuffix = ".sonaquill";  // the file name's end: Open's filter, drops, Examples
constexpr int kInstrumentFormatVersion = 2;  // 2 added "play"; version 1 still opens
constexpr int kOldestInstrumentFormatVersion = 1;

// The sliders' ranges as the window creates them, in slider positions (core/parameters.h).
struct SliderRange {
  int32_t minimum, maximum;
};
constexpr SliderRange rangeOf(ParameterId id) { return {parameter(id).minimum, parameter(id).maximum}; }
constexpr SliderRange kAttackRange = rangeOf(ParameterId::Attack);
constexpr SliderRange kDecayRange = rangeOf(ParameterId::Decay);
constexpr SliderRange kSustainRange = rangeOf(ParameterId::Sustain);
constexpr SliderRange kReleaseRange = rangeOf(ParameterId::Release);
constexpr SliderRange kResolutionRange = rangeOf(ParameterId::Resolution);

// The timeline's rules: point 1 stays at x 0, every point lies 10..105 whole
// pixels right of the one before it (a drag can do nothing else).
constexpr double kTimelineMinimumGap = 10;
constexpr double kTimelineMaximumGap = 105;
// Drawn points are captured inside the waveform canvas, which confines the pointer.
constexpr int32_t kDrawnPointMaxX = kCanvasWidth - 1;   // 256
constexpr int32_t kDrawnPointMaxY = kCanvasHeight - 1;  // 150
// A person at a fast mouse for ten minutes makes some 600,000 points.
constexpr size_t kMaxDrawnPoints = 1'000'000;
// Larger files are refused before they are read: a million drawn points, the
// most a file may hold, take some 18 MB.
constexpr size_t kMaxInstrumentFileBytes = size_t{32} << 20;
// The largest magnitude of an amplitude, a coefficient, the DC term or a
// table value that a file may hold. The analysis of a cycle within -1..+1
// gives coefficients of at most 2 (the Simpson weights sum to 768, divided by
// 3 * 128) and amplitudes of at most 2 * sqrt(2); the table stays within
// -1..+1. Ten leaves room for a file made by hand or by another tool, and
// refuses numbers that would only overflow the voice's sums.
constexpr double kMaxInstrumentMagnitude = 10.0;

struct InstrumentHarmonic {
  double amplitude = 0.0;  // >= 0
  double sine = 0.0;       // sine coefficient
  double cosine = 0.0;     // cosine coefficient
};
using InstrumentSlot = std::array<InstrumentHarmonic, kHarmonicCount>;  // harmonic n at index n - 1

struct DrawnPoint {
  int32_t x = 0;  // canvas column 0..256
  int32_t y = 0;  // canvas row 0..150
};

// The waveform editor as far as it decides what the editor shows and does
// next. Left out, because no later step reads them: the breakpoints (render
// rebuilds them from the drawn points), the normalisation gain and the
// selected harmonic (written, never read), a pick-up in progress.
struct InstrumentEditor {
  bool rendered = false;                 // editorMode: false drawing (0), true rendered (1)
  std::vector<DrawnPoint> drawnPoints;   // in list order; render sorts them in place
  std::array<double, kTableSize> waveTable{};
  std::array<double, kHarmonicCount> sineCoeff{};
  std::array<double, kHarmonicCount> cosineCoeff{};
  std::array<double, kHarmonicCount> harmonicAmp{};  // the bars; a log edit can floor one to 0
  double dcOffset = 0.0;
  // What the window shows that the fields above do not decide: "clear"
  // blanks the spectrum canvas but keeps the harmonics (the Log box draws them
  // again), and whether the Log box is enabled depends on the order of render,
  // clear and the slot changes.
  bool spectrumShown = false;            // the spectrum canvas shows harmonicAmp's bars, else black
  bool logEnabled = false;               // the Log box can be clicked
};

// The Play menu's choices.
struct PlaySettings {
  int32_t voices = parameter(ParameterId::Voices).defaultValue;        // 1, 2, 4, 8 or 16
  int32_t bendRange = parameter(ParameterId::BendRange).defaultValue;  // semitones at the wheel's full travel: 0 (off), 2 or 12
  bool velocity = parameter(ParameterId::Velocity).defaultValue != 0;  // a note's level follows how hard its key was struck
  bool bandLimit = parameter(ParameterId::BandLimit).defaultValue != 0;  // no harmonic at or above half the sample rate
  bool operator==(const PlaySettings&) const = default;
};

// Default-constructed: the window as startup leaves it (File > New).
struct Instrument {
  std::array<std::optional<InstrumentSlot>, kSlotCount> slots;  // slot n at index n - 1; empty: free
  std::array<double, kSlotCount> timelineX = {0, 52, 104, 156, 208, 260, 312, 364};  // point n at n - 1
  int32_t attack = parameter(ParameterId::Attack).defaultValue;  // slider positions
  int32_t decay = parameter(ParameterId::Decay).defaultValue;
  int32_t sustain = parameter(ParameterId::Sustain).defaultValue;
  int32_t release = parameter(ParameterId::Release).defaultValue;
  int32_t resolution = parameter(ParameterId::Resolution).defaultValue;
  bool logScale = false;   // the Log box's tick
  InstrumentEditor editor;
  PlaySettings play;       // a version 1 file has none: the defaults
};

// Where the record keeps a parameter's value, in the window's units (a slider
// position, a Play menu choice, 0 or 1 for a toggle).
int32_t parameterValueIn(const Instrument& instrument, ParameterId id);
void setParameterValueIn(Instrument& instrument, ParameterId id, int32_t value);

// Bit for bit, a -0 apart from a 0: the same sound and the same pixels.
bool sameSlot(const std::optional<InstrumentSlot>& a, const std::optional<InstrumentSlot>& b);
bool sameEditor(const InstrumentEditor& a, const InstrumentEditor& b);
bool sameInstrument(const Instrument& a, const Instrument& b);

// The document, ending with a newline. Numbers are written so that they read
// back bit for bit (-0.0 stays negative, denormals stay). The record is
// written as it is: save only one that validateInstrument accepts.
std::string writeInstrument(const Instrument& instrument);

// The record of a document, or the sentence that says what is wrong with it
// (not JSON, not an instrument, a newer version, a missing or mistyped field,
// a number that is not finite or out of its range, a broken timeline).
// Members the format does not know are ignored. Never throws.
Result<Instrument> readInstrument(std::string_view document);

// The value rules that readInstrument applies after the types: finite
// numbers within kMaxInstrumentMagnitude, amplitudes not negative, slider
// positions in their ranges, the timeline's rules, drawn points inside the
// canvas. ok() or the first rule broken.
Status validateInstrument(const Instrument& instrument);

// An example instrument's title from its file name, as menus and presets show it:
// "saw-to-square.sonaquill" -> "Saw to square".
std::string exampleTitle(const std::string& path);
