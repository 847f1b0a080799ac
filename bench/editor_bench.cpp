// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of the editor's work per user action on the GUI thread: the
// analysis of the table, a resynthesis with its drawing, and one whole raw-edit gesture
// (table write, grid and polyline, analysis, spectrum) on offscreen canvases.
// A raw-edit drag delivers one gesture per mouse event; it should stay well
// under a millisecond so the drag keeps up with the pointer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "core/state.h"
#include "editor/analysis.h"
#include "editor/resynthesis.h"
#include "editor/waveform_canvas.h"
#include "platform/gui.h"
#include "tests/event_builder.h"

namespace {

// The toolkit and the editor's canvases, once for the whole run.
bool editorWindowReady() {
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!gui::initToolkit() || !gui::openMainWindow(kMainWindow, 795, 400, "bench")) return false;
    gui::createCanvas(kWaveCanvas, 10, 10, kCanvasWidth, kCanvasHeight, true);
    gui::createCanvas(kSpectrumCanvas, 270, 10, kCanvasWidth, kCanvasHeight, true);
    gui::createCheckBox(kLogCheckBox, 375, 165, 50, 20, "Log");
    return true;
  }();
  return ready;
}

// A rendered sketch with some of every harmonic: the state after "render".
std::unique_ptr<AppState> renderedEditor() {
  auto s = std::make_unique<AppState>();
  initAppState(*s);
  s->breakX = {20, 90, 91, 170, 230};
  s->breakY = {10, 140, 30, 100, 60};
  analyzeHarmonics(*s, AnalysisSource::Sketch);
  resynthesize(*s, 1);
  s->editorMode = EditorMode::Rendered;
  return s;
}

void BM_AnalyzeHarmonicsRA(benchmark::State& state) {
  auto s = renderedEditor();
  for (auto _ : state) {
    analyzeHarmonics(*s, AnalysisSource::Table);
    benchmark::DoNotOptimize(s->sineCoeff.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnalyzeHarmonicsRA)->Unit(benchmark::kMicrosecond);

void BM_Resynthesize(benchmark::State& state) {
  if (!editorWindowReady()) {
    state.SkipWithError("no GUI toolkit");
    return;
  }
  auto s = renderedEditor();
  for (auto _ : state) {
    resynthesize(*s, 1);
    benchmark::DoNotOptimize(s->waveTable.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Resynthesize)->Unit(benchmark::kMicrosecond);

// One mouse event of a raw-edit drag, sweeping across the canvas.
void BM_RawEditGesture(benchmark::State& state) {
  if (!editorWindowReady()) {
    state.SkipWithError("no GUI toolkit");
    return;
  }
  auto s = renderedEditor();
  int step = 0;
  for (auto _ : state) {
    handleWaveCanvasEvent(*s, test_events::leftDrag(kWaveCanvas, step % kTableSize, (step * 7) % kCanvasHeight));
    benchmark::DoNotOptimize(s->harmonicAmp.data());
    ++step;
  }
}
BENCHMARK(BM_RawEditGesture)->Unit(benchmark::kMicrosecond);

}  // namespace
