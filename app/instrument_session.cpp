// SPDX-License-Identifier: GPL-3.0-or-later
// Capturing the window's instrument and putting one in place. GUI thread only.
//
// What the window shows follows from the record in every case the handlers
// leave: the waveform canvas holds the grid and the captured dots while
// drawing, the grid and the cycle once rendered; the spectrum canvas holds
// the bars in the Log box's scale or is black; the render view holds the
// waterfall while a slot is stored, else black; each slot picture is the
// thumbnail of its amplitudes; the timeline is drawn whole from the points.
// applyInstrument draws each of them that way, with the same drawing code.
#include "app/instrument_session.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/envelope_sliders.h"
#include "app/play_menu.h"
#include "core/state.h"
#include "core/text_fields.h"
#include "editor/canvas_geometry.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "editor/waveform_canvas.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "morph/keyframes.h"
#include "morph/render_view.h"
#include "morph/schedule.h"
#include "morph/slot_bar.h"
#include "morph/timeline.h"
#include "platform/file_store.h"
#include "platform/gui.h"

namespace {


InstrumentSlot slotOfSet(const HarmonicSet& set) {
  InstrumentSlot slot{};
  for (int h = 0; h < kHarmonicCount; ++h) slot[h] = {set.amplitude[h], set.sine[h], set.cosine[h]};
  return slot;
}

// A drawn point's "x;y" text as the canvas writes it (whole numbers) read
// digit by digit: the last session captures up to a million of them at a
// turn. Any other text is read by the general field rules.
DrawnPoint drawnPointOf(const std::string& point) {
  constexpr size_t kMostDigits = 9;  // stays within int32_t
  int32_t value[2] = {0, 0};
  int field = 0;
  size_t digits = 0;
  bool plain = !point.empty();
  for (const char c : point) {
    if (c >= '0' && c <= '9' && digits < kMostDigits) {
      value[field] = value[field] * 10 + (c - '0');
      ++digits;
    } else if (c == ';' && field == 0 && digits > 0) {
      field = 1;
      digits = 0;
    } else {
      plain = false;
      break;
    }
  }
  if (plain && field == 1 && digits > 0) return {value[0], value[1]};
  return {static_cast<int32_t>(parseInteger(textField(point, 1, ';'))),
          static_cast<int32_t>(parseInteger(textField(point, 2, ';')))};
}

InstrumentEditor captureEditor(const AppState& s) {
  InstrumentEditor e;
  e.rendered = s.editorMode == EditorMode::Rendered;
  e.drawnPoints.reserve(s.drawnPoints.size());
  for (const std::string& point : s.drawnPoints) e.drawnPoints.push_back(drawnPointOf(point));
  e.waveTable = s.waveTable;
  e.sineCoeff = s.sineCoeff;
  e.cosineCoeff = s.cosineCoeff;
  e.harmonicAmp = s.harmonicAmp;
  e.dcOffset = s.dcOffset;
  e.spectrumShown = s.spectrumShown;
  e.logEnabled = gui::widgetEnabled(kLogCheckBox);
  return e;
}

struct SliderHandler {
  int widget;
  int32_t Instrument::*position;
  void (*handler)(AppState&);
};

const SliderHandler kSliders[] = {
    {kAttackSlider, &Instrument::attack, handleAttackSlider},
    {kDecaySlider, &Instrument::decay, handleDecaySlider},
    {kSustainSlider, &Instrument::sustain, handleSustainSlider},
    {kReleaseSlider, &Instrument::release, handleReleaseSlider},
};

// Slots 1..8 whose pictures are drawn again (index 0 is not read).
using SlotMask = std::array<bool, kSlotCount + 1>;
constexpr SlotMask kEverySlot = {true, true, true, true, true, true, true, true, true};

void applySlots(AppState& s, const Instrument& in, const SlotMask& redrawn) {
  KeyframeSlots sets;
  for (int n = 1; n <= kSlotCount; ++n) {
    if (in.slots[n - 1]) sets[n] = harmonicSetOf(*in.slots[n - 1]);
  }
  placeKeyframes(s, sets);
  s.freeSlots.clear();
  for (int n = 1; n <= kSlotCount; ++n) {
    if (!s.keyframes[n]) s.freeSlots.push_back(n);
    if (redrawn[n]) showSlotPicture(s, n);
  }
  s.dragSourceSlot = 0;
}

void applyTimeline(AppState& s, const Instrument& in) {
  for (int n = 1; n <= kSlotCount; ++n) {
    TimelinePoint& p = s.timelinePoints[n];
    p.x = in.timelineX[n - 1];
    p.y = 15.0;
    p.color = s.keyframes[n] ? kGreen : kGrey;
    s.dragOriginX[n] = p.x;
  }
  s.dragOriginX[1] = 0.0;
  s.dragSegment = DragSegment::Unpressed;
  drawTimeline(s);
}

void applyEditor(AppState& s, const InstrumentEditor& e) {
  s.editorMode = e.rendered ? EditorMode::Rendered : EditorMode::Drawing;
  s.pickupPending = false;
  s.drawnPoints.clear();
  for (const DrawnPoint& p : e.drawnPoints) s.drawnPoints.push_back(formatDecimal(p.x) + ";" + formatDecimal(p.y));
  s.breakX.assign(1, 0.0);
  s.breakY.assign(1, 0.0);
  s.waveTable = e.waveTable;
  s.sineCoeff = e.sineCoeff;
  s.cosineCoeff = e.cosineCoeff;
  s.harmonicAmp = e.harmonicAmp;
  s.dcOffset = e.dcOffset;
  s.normalizeGain = 1.0;
  s.selectedHarmonic = 0;

  if (gui::startDrawingCanvas(kWaveCanvas)) {
    drawWaveformGrid();
    if (e.rendered) {
      drawWaveTable(s);
    } else {
      for (const DrawnPoint& p : e.drawnPoints) gui::fillCircle(p.x, p.y, kDrawnDotRadius, kBlue);
    }
    gui::stopDrawing();
  }
  gui::setWidgetEnabled(kRenderButton, !e.rendered);
  gui::setWidgetEnabled(kLogCheckBox, e.logEnabled);
  if (e.spectrumShown) {
    handleLogToggle(s);  // the bars from the amplitudes as they are, in the Log box's scale
  } else {
    blankSpectrum(s);
  }
}

// As a store does: the schedule's text on the clipboard, then the render
// view's table; the voice gets the morph once.
void applyMorph(AppState& s) {
  rebuildSchedule(s);
  resetRenderStep(s);
  if (s.keyframeCount > 0) {
    renderMorphView(s);
  } else {
    blankCanvas(kRenderCanvas);
  }
  publishMorph(s);
}

}  // namespace

Instrument captureInstrument(const AppState& s) {
  Instrument in;
  for (int n = 1; n <= kSlotCount; ++n) {
    if (s.keyframes[n]) in.slots[n - 1] = slotOfSet(*s.keyframes[n]);
    in.timelineX[n - 1] = s.timelinePoints[n].x;
  }
  for (const SliderHandler& slider : kSliders) in.*slider.position = gui::sliderPosition(slider.widget);
  in.resolution = gui::sliderPosition(kResolutionSlider);
  in.logScale = gui::checkBoxChecked(kLogCheckBox);
  in.play = playSettingsOf(s);
  in.editor = captureEditor(s);
  return in;
}

void applyInstrument(AppState& s, const Instrument& in) {
  for (const SliderHandler& slider : kSliders) {
    gui::setSliderPosition(slider.widget, in.*slider.position);
    slider.handler(s);
  }
  gui::setSliderPosition(kResolutionSlider, in.resolution);
  gui::setCheckBoxChecked(kLogCheckBox, in.logScale);
  applyPlaySettings(s, in.play);

  applySlots(s, in, kEverySlot);
  applyTimeline(s, in);
  applyEditor(s, in.editor);
  applyMorph(s);
}

void applyInstrumentChanges(AppState& s, const Instrument& from, const Instrument& to) {
  for (const SliderHandler& slider : kSliders) {
    if (from.*slider.position == to.*slider.position) continue;
    gui::setSliderPosition(slider.widget, to.*slider.position);
    slider.handler(s);
  }
  const bool newResolution = from.resolution != to.resolution;
  if (newResolution) gui::setSliderPosition(kResolutionSlider, to.resolution);
  const bool newScale = from.logScale != to.logScale;
  if (newScale) gui::setCheckBoxChecked(kLogCheckBox, to.logScale);
  if (!(from.play == to.play)) applyPlaySettings(s, to.play);

  SlotMask changedSlots{};
  bool slotsChanged = false;
  for (int n = 1; n <= kSlotCount; ++n) {
    changedSlots[n] = !sameSlot(from.slots[n - 1], to.slots[n - 1]);
    slotsChanged = slotsChanged || changedSlots[n];
  }
  // A slot stored or freed turns its point green or grey: the timeline changes with it.
  const bool timelineChanged = slotsChanged || std::memcmp(&from.timelineX, &to.timelineX, sizeof to.timelineX) != 0;
  if (slotsChanged) applySlots(s, to, changedSlots);
  if (timelineChanged) applyTimeline(s, to);
  if (!sameEditor(from.editor, to.editor)) {
    applyEditor(s, to.editor);
  } else if (newScale && s.spectrumShown) {
    handleLogToggle(s);  // the same bars in the other scale
  }
  if (timelineChanged) {
    applyMorph(s);
  } else if (newResolution) {
    handleResolutionSlider(s);
  }
}

Result<Instrument> loadInstrumentFile(const std::string& path) {
  Result<std::string> text = readWholeFile(path, kMaxInstrumentFileBytes);
  if (!text.ok()) return Failure{text.error()};
  return readInstrument(text.value());
}

Status openInstrumentText(AppState& s, std::string_view document) {
  const Result<Instrument> in = readInstrument(document);
  if (!in.ok()) return Failure{in.error()};
  applyInstrument(s, in.value());
  return succeeded();
}

Status openInstrumentFile(AppState& s, const std::string& path) {
  const Result<Instrument> in = loadInstrumentFile(path);
  if (!in.ok()) return Failure{in.error()};
  applyInstrument(s, in.value());
  return succeeded();
}

Status saveInstrumentFile(const AppState& s, const std::string& path) {
  const Instrument in = captureInstrument(s);
  const Status rules = validateInstrument(in);
  if (!rules.ok()) return Failure{"The instrument cannot be written: " + rules.error()};
  return writeFileSafely(path, writeInstrument(in));
}
