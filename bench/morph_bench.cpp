// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of the morph side's work per user action on the GUI thread, in the
// real main window built offscreen: the render view with all eight slots at
// the finest Resolution (the most cycles), one store click on a slot (the
// whole handler: analysis, keyframe store, schedule, render view, thumbnail,
// publish), and one mouse move of a timeline drag. Each should stay well
// under the time between two mouse events, so no click or drag lags.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/event_loop.h"
#include "app/midi_device.h"
#include "app/startup.h"
#include "core/state.h"
#include "engine/morph_unit.h"
#include "morph/render_view.h"
#include "platform/gui.h"
#include "tests/event_builder.h"

namespace {

struct MorphWindow {
  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  bool ready = false;

  MorphWindow() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!gui::initToolkit()) return;
    gui::releaseToolkit();  // a window of an earlier run goes, with its widgets
    initAppState(*state);
    gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight);
    ready = buildMainWindow(*state);
  }
  ~MorphWindow() {
    closeMidiInput(*state);
    freeAllMorphUnits(*state);
  }

  // A cycle with some of every harmonic, different for each slot.
  void fillTable(int slot) {
    for (int j = 0; j < kTableSize; ++j) {
      double v = 0.0;
      for (int h = 1; h <= kHarmonicCount; ++h) v += std::sin(h * kTwoPi * j / 256.0 + slot) / (h + slot);
      state->waveTable[j] = v / 4;
    }
  }
  void clickSlot(int slot) {
    AppState& s = *state;
    s.editorMode = EditorMode::Rendered;
    s.pickupPending = true;
    dispatchEvent(s, test_events::widgetEvent(slot, gui::EventType::LeftClick));
  }
  void storeAllSlots() {
    for (int n = 1; n <= kSlotCount; ++n) {
      fillTable(n);
      clickSlot(n);
    }
  }
};

void BM_RenderMorphViewEightSlotsFinest(benchmark::State& bench) {
  MorphWindow w;
  if (!w.ready) return bench.SkipWithError("no GUI toolkit");
  w.storeAllSlots();
  gui::setSliderPosition(kResolutionSlider, 50);
  for (auto _ : bench) {
    resetRenderStep(*w.state);
    renderMorphView(*w.state);
    benchmark::DoNotOptimize(w.state->renderLine.data());
  }
  bench.counters["renderStep"] = w.state->renderStep;
}
BENCHMARK(BM_RenderMorphViewEightSlotsFinest)->Unit(benchmark::kMicrosecond);

// Storing over an occupied slot with all eight stored: the most amplitudes to
// rebuild, and the most cycles for the render view at Resolution 43.
void BM_StoreClickEightSlots(benchmark::State& bench) {
  MorphWindow w;
  if (!w.ready) return bench.SkipWithError("no GUI toolkit");
  w.storeAllSlots();
  int slot = 0;
  for (auto _ : bench) {
    w.clickSlot(1 + slot++ % kSlotCount);
    benchmark::DoNotOptimize(w.state->morphAmp.data());
  }
}
BENCHMARK(BM_StoreClickEightSlots)->Unit(benchmark::kMicrosecond);

// One mouse move while point 2 is held, sweeping back and forth.
void BM_TimelineDragMove(benchmark::State& bench) {
  MorphWindow w;
  if (!w.ready) return bench.SkipWithError("no GUI toolkit");
  w.storeAllSlots();
  gui::Event e = test_events::leftDrag(kTimelineCanvas, 52, 15);
  dispatchEvent(*w.state, e);  // picks up point 2
  int step = 0;
  for (auto _ : bench) {
    e.mouseX = 20 + std::abs(step++ % 160 - 80);
    dispatchEvent(*w.state, e);
    benchmark::DoNotOptimize(w.state->timelinePoints.data());
  }
}
BENCHMARK(BM_TimelineDragMove)->Unit(benchmark::kMicrosecond);

}  // namespace
