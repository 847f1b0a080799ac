// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of undo and redo on the GUI thread in a real (offscreen) window with
// eight slots stored as a person stores them: for each slot a stroke of 200
// points drawn, render, the pick-up, the slot clicked, clear. One undo of the
// eighth store (its slot picture, the timeline, the render view with its
// table on the clipboard, the published unit; target under 2 ms, what a
// store click takes), one redo, and the store click itself with the two
// captures its step adds. The counter bytes_per_step is the history's
// memory over its steps for that session. With a sketch of a million points
// (the most a file holds), a step's captures and an undo of a stroke.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/event_loop.h"
#include "app/midi_device.h"
#include "app/startup.h"
#include "core/instrument.h"
#include "core/state.h"
#include "engine/morph_unit.h"
#include "platform/gui.h"
#include "tests/event_builder.h"

namespace {

constexpr int kStrokePoints = 200;

struct Window {
  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  bool ready = false;
  Window() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!gui::initToolkit()) return;
    gui::releaseToolkit();
    initAppState(*state);
    gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight);
    ready = buildMainWindow(*state);
    for (int n = 1; n <= kSlotCount; ++n) storeStroke(n);
  }
  ~Window() {
    closeMidiInput(*state);
    freeAllMorphUnits(*state);
  }
  void send(const gui::Event& e) { dispatchEvent(*state, e); }
  // A stroke across the canvas, a wave of its own for each slot.
  void stroke(int n) {
    for (int i = 0; i < kStrokePoints; ++i) {
      const int x = i * (kCanvasWidth - 1) / (kStrokePoints - 1);
      const int y = 75 - static_cast<int>(60 * std::sin(kTwoPi * n * x / 256.0) / n);
      send(i == 0 ? test_events::leftDown(kWaveCanvas, x, y) : test_events::leftDrag(kWaveCanvas, x, y));
    }
    send(test_events::leftUp(kWaveCanvas, kCanvasWidth - 1, 75));
  }
  void storeStroke(int n) {
    send(test_events::widgetEvent(kClearButton, gui::EventType::Changed));
    stroke(n);
    send(test_events::widgetEvent(kRenderButton, gui::EventType::Changed));
    send(test_events::rightDown(kWaveCanvas, 100, 50));
    send(test_events::widgetEvent(n, gui::EventType::LeftClick));
  }
  void undo() { send(test_events::menuEvent(kUndoItem)); }
  void redo() { send(test_events::menuEvent(kRedoItem)); }
};

void BM_UndoStoreWithEightSlots(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  const UndoHistory& h = w.state->undoHistory;
  if (h.steps.empty() || h.steps.back().name != "Store in Slot 8") return bench.SkipWithError("no store to undo");
  bench.counters["steps"] = static_cast<double>(h.steps.size());
  bench.counters["bytes_per_step"] = static_cast<double>(h.bytes) / static_cast<double>(h.steps.size());
  for (auto _ : bench) {
    w.undo();
    bench.PauseTiming();
    w.redo();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_UndoStoreWithEightSlots)->Unit(benchmark::kMillisecond);

void BM_RedoStoreWithEightSlots(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  for (auto _ : bench) {
    bench.PauseTiming();
    w.undo();
    bench.ResumeTiming();
    w.redo();
  }
}
BENCHMARK(BM_RedoStoreWithEightSlots)->Unit(benchmark::kMillisecond);

// Slot 8 stored again from the editor: the click as a person makes it, with its step.
void BM_StoreClickWithEightSlots(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  for (auto _ : bench) {
    bench.PauseTiming();
    w.state->pickupPending = true;
    bench.ResumeTiming();
    w.send(test_events::widgetEvent(kSlotCount, gui::EventType::LeftClick));
  }
}
BENCHMARK(BM_StoreClickWithEightSlots)->Unit(benchmark::kMillisecond);

// A million points drawn (a file's most) and not rendered, then a stroke.
void drawMillionPoints(Window& w) {
  AppState& s = *w.state;
  w.send(test_events::widgetEvent(kClearButton, gui::EventType::Changed));
  s.drawnPoints.reserve(kMaxDrawnPoints);
  for (size_t i = 0; i < kMaxDrawnPoints; ++i)
    s.drawnPoints.push_back(std::to_string(i % 257) + ";" + std::to_string((i * 7) % 151));
  w.stroke(1);
}

// A key on the Resolution slider: the two captures of its step, and the render view drawn again.
void BM_SliderStepMillionPoints(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  drawMillionPoints(w);
  int position = 3;
  for (auto _ : bench) {
    position = position == 50 ? 3 : position + 1;
    gui::setSliderPosition(kResolutionSlider, position);
    gui::Event key = test_events::widgetEvent(kResolutionSlider, gui::EventType::Changed);
    key.time = std::chrono::steady_clock::now();
    w.send(key);
  }
  bench.counters["history_MB"] = static_cast<double>(w.state->undoHistory.bytes) / 1e6;
}
BENCHMARK(BM_SliderStepMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(5);

// The stroke undone (the million points and the canvas drawn again) and redone.
void BM_UndoStrokeMillionPoints(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  drawMillionPoints(w);
  for (auto _ : bench) {
    w.undo();
    bench.PauseTiming();
    w.redo();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_UndoStrokeMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
