// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of the instrument files in a real (offscreen) window: opening an
// eight-slot file with every canvas, slot picture and the timeline redrawn
// and the unit published (target under 20 ms); saving the window (capture,
// text, flushed write; target under 5 ms); and what the last session costs
// the GUI thread per change: the capture, the text and the hand-over to the
// writer thread, which does the disk work (target under 5 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/event_loop.h"
#include "app/instrument_session.h"
#include "app/last_session.h"
#include "app/midi_device.h"
#include "app/startup.h"
#include "bench/bench_morph.h"
#include "core/state.h"
#include "engine/morph_unit.h"
#include "platform/file_store.h"
#include "platform/gui.h"
#include "tests/event_builder.h"

namespace {

struct Window {
  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  bool ready = false;
  std::string folder;
  Window() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/sonaquill-session-bench-XXXXXX";
    folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    if (!gui::initToolkit()) return;
    gui::releaseToolkit();
    initAppState(*state);
    gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight);
    ready = buildMainWindow(*state);
    AppState& s = *state;
    for (int n = 1; n <= kSlotCount; ++n) {  // eight slots of different cycles, stored as a person does
      for (int j = 0; j < kTableSize; ++j) {
        double v = 0.0;
        for (int h = 1; h <= kHarmonicCount; ++h) v += std::sin(h * kTwoPi * j / 256.0 + n) / (h + n);
        s.waveTable[j] = v / 4;
      }
      s.editorMode = EditorMode::Rendered;
      s.pickupPending = true;
      dispatchEvent(s, test_events::widgetEvent(n, gui::EventType::LeftClick));
    }
  }
  ~Window() {
    closeMidiInput(*state);
    freeAllMorphUnits(*state);
  }
};

void BM_OpenEightSlotFile(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  const std::string path = w.folder + "/eight.sonaquill";
  if (!saveInstrumentFile(*w.state, path).ok()) return bench.SkipWithError("save failed");
  for (auto _ : bench) {
    const Status opened = openInstrumentFile(*w.state, path);
    if (!opened.ok()) return bench.SkipWithError(opened.error().c_str());
  }
}
BENCHMARK(BM_OpenEightSlotFile)->Unit(benchmark::kMillisecond);

void BM_SaveWindow(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  const std::string path = w.folder + "/saved.sonaquill";
  for (auto _ : bench) {
    if (!saveInstrumentFile(*w.state, path).ok()) return bench.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveWindow)->Unit(benchmark::kMillisecond);

// One change (a Resolution step, so every check sees a new document) and the
// last session's turn on the GUI thread once it is due.
void BM_LastSessionPerChange(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  AppState& s = *w.state;
  startLastSession(s);
  int position = 3;
  for (auto _ : bench) {
    bench.PauseTiming();
    position = position == 50 ? 3 : position + 1;
    gui::setSliderPosition(kResolutionSlider, position);
    markSessionChanged(s);
    while (lastSessionWaitMs(s) > 0) {}  // a second passes in the program between two writes
    bench.ResumeTiming();
    keepLastSession(s);
  }
  finishLastSession(s);
}
BENCHMARK(BM_LastSessionPerChange)->Unit(benchmark::kMillisecond)->Iterations(5);

// The most a drawing may hold: a million points in the editor, drawn and not
// rendered. The last session's turn per change (target under 50 ms), and the
// final write at exit from a change to the file on the disk (Escape's wait;
// target under a second).
void drawMillionPoints(AppState& s) {
  s.editorMode = EditorMode::Drawing;
  s.drawnPoints.clear();
  s.drawnPoints.reserve(kMaxDrawnPoints);
  for (size_t i = 0; i < kMaxDrawnPoints; ++i) {
    s.drawnPoints.push_back(std::to_string(i % 257) + ";" + std::to_string((i * 7) % 151));
  }
}

void BM_LastSessionPerChangeMillionPoints(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  AppState& s = *w.state;
  drawMillionPoints(s);
  startLastSession(s);
  int position = 3;
  double guiThreadNs = 0.0;
  for (auto _ : bench) {
    bench.PauseTiming();
    position = position == 50 ? 3 : position + 1;
    gui::setSliderPosition(kResolutionSlider, position);
    markSessionChanged(s);
    while (lastSessionWaitMs(s) > 0) {}
    bench.ResumeTiming();
    const double start = threadCpuNs();
    keepLastSession(s);
    guiThreadNs += threadCpuNs() - start;
  }
  // The GUI thread's own CPU time, apart from the writer thread's and the
  // machine's other work that the wall time also counts.
  bench.counters["gui_thread_ms"] = guiThreadNs / 1e6 / static_cast<double>(bench.iterations());
  finishLastSession(s);
}
BENCHMARK(BM_LastSessionPerChangeMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FinishLastSessionMillionPoints(benchmark::State& bench) {
  Window w;
  if (!w.ready) return bench.SkipWithError("no window");
  AppState& s = *w.state;
  drawMillionPoints(s);
  int position = 3;
  for (auto _ : bench) {
    bench.PauseTiming();
    startLastSession(s);
    position = position == 50 ? 3 : position + 1;
    gui::setSliderPosition(kResolutionSlider, position);
    markSessionChanged(s);
    bench.ResumeTiming();
    finishLastSession(s);
  }
}
BENCHMARK(BM_FinishLastSessionMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
