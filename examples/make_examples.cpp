// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the example instruments of File > Examples with the program's own
// steps: each slot's cycle is analysed as Import Wave analyses a cycle and
// stored as a slot stores it, the editor shows the first cycle rendered, and
// the instrument is put in place in a window (offscreen) and saved from it by
// the program's own writer. Run by the tests, which compare its output with
// the files in examples/; after a change here, run it and commit the files:
//   build/make_examples examples
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_menu.h"
#include "app/instrument_session.h"
#include "app/startup.h"
#include "core/instrument.h"
#include "core/state.h"
#include "editor/analysis.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "morph/keyframes.h"
#include "platform/gui.h"

namespace {

using Cycle = std::array<double, kTableSize>;
using Harmonics = std::vector<double>;  // amplitude of harmonic n at n - 1, sine phase

// One cycle from harmonic amplitudes, scaled to a peak of 0.95 as a drawn
// cycle within the canvas would be.
Cycle cycleOf(const Harmonics& harmonics) {
  Cycle cycle{};
  double peak = 0.0;
  for (int j = 0; j < kTableSize; ++j) {
    double v = 0.0;
    for (size_t k = 0; k < harmonics.size(); ++k)
      v += harmonics[k] * std::sin(kTwoPi * static_cast<double>(k + 1) * j / (kTableSize - 1));
    cycle[j] = v;
    peak = std::max(peak, std::abs(v));
  }
  for (double& v : cycle) v *= 0.95 / peak;
  return cycle;
}

Harmonics shaped(int count, const std::function<double(int)>& amplitudeOfHarmonic) {
  Harmonics h(static_cast<size_t>(count));
  for (int n = 1; n <= count; ++n) h[n - 1] = amplitudeOfHarmonic(n);
  return h;
}

Harmonics saw(int count) { return shaped(count, [](int n) { return 1.0 / n; }); }
Harmonics square(int count) { return shaped(count, [](int n) { return n % 2 ? 1.0 / n : 0.0; }); }
Harmonics triangle() { return shaped(kHarmonicCount, [](int n) { return n % 2 ? (n % 4 == 1 ? 1.0 : -1.0) / (n * n) : 0.0; }); }
Harmonics sine() { return {1.0}; }
// A pulse of duty d (0..1): harmonic n has 2 sin(n pi d) / (n pi).
Harmonics pulse(double duty) {
  return shaped(kHarmonicCount, [duty](int n) { return std::sin(n * kTwoPi / 2 * duty) / n; });
}
// A sung vowel at 131 Hz (C3): its harmonics near the three formants (Hz) sound.
Harmonics vowel(double f1, double f2, double f3) {
  return shaped(kHarmonicCount, [=](int n) {
    const double f = 130.8 * n;
    auto peak = [f](double formant, double width) { return std::exp(-std::pow((f - formant) / width, 2)); };
    return peak(f1, 110) + 0.5 * peak(f2, 150) + 0.25 * peak(f3, 200) + 0.02 / n;
  });
}

struct Example {
  const char* fileName;
  std::vector<Harmonics> slots;      // slot 1, 2, ...
  std::array<double, kSlotCount> timelineX;
  int32_t attack, decay, sustain, release;  // slider positions (ms, ms, percent, ms)
  int32_t voices;
};

// A point after the last stored slot still keeps the timeline's gaps.
constexpr std::array<double, kSlotCount> evenly(double gap) {
  std::array<double, kSlotCount> x{};
  for (int n = 1; n < kSlotCount; ++n) x[n] = x[n - 1] + gap;
  return x;
}

std::vector<Example> examples() {
  std::vector<Example> list;
  list.push_back({"growing-sine", {sine(), saw(2), saw(3), saw(5), saw(8), saw(12), saw(20), saw(32)}, evenly(40),
                  5, 1000, 80, 800, 4});
  list.push_back({"saw-to-square", {saw(32), square(32)}, {0, 100, 152, 204, 256, 308, 360, 412}, 5, 1000, 70, 600, 4});
  list.push_back({"vowel-sweep",
                  {vowel(730, 1090, 2440), vowel(530, 1840, 2480), vowel(270, 2290, 3010), vowel(570, 840, 2410),
                   vowel(300, 870, 2240)},
                  evenly(50), 20, 1000, 90, 500, 4});
  list.push_back({"bell",
                  {shaped(kHarmonicCount, [](int n) { return (n == 1 || n == 2 || n == 3 || n == 5 || n == 8 || n == 13) ? 1.0 / std::sqrt(n) : 0.05 / n; }),
                   shaped(8, [](int n) { return n == 1 ? 1.0 : (n == 2 || n == 3) ? 0.4 / n : 0.0; }), sine()},
                  {0, 15, 75, 127, 179, 231, 283, 335}, 1, 3000, 0, 3000, 8});
  list.push_back({"organ",
                  {shaped(16, [](int n) { return n == 1 ? 1.0 : n == 2 ? 0.8 : n == 3 ? 0.6 : n == 4 ? 0.5 : n == 6 ? 0.3 : n == 8 ? 0.3 : n == 16 ? 0.1 : 0.0; }),
                   shaped(8, [](int n) { return n == 1 ? 1.0 : n == 2 ? 0.8 : n == 3 ? 0.6 : n == 4 ? 0.5 : n == 6 ? 0.2 : n == 8 ? 0.2 : 0.0; })},
                  {0, 10, 62, 114, 166, 218, 270, 322}, 5, 1, 100, 80, 8});
  list.push_back({"pluck", {saw(32), square(12), triangle(), sine()}, {0, 12, 40, 100, 152, 204, 256, 308}, 1, 900, 0, 300, 8});
  list.push_back({"pulse-sweep", {pulse(0.5), pulse(0.25), pulse(0.1), pulse(0.25), pulse(0.5)}, evenly(60), 5, 1000, 80, 600, 4});
  list.push_back({"soft-pad", {triangle(), sine(), square(5), triangle()}, evenly(100), 800, 2000, 70, 2500, 8});
  list.push_back({"brass-swell",
                  {sine(), shaped(6, [](int n) { return std::pow(n, -1.5); }), shaped(kHarmonicCount, [](int n) { return std::pow(n, -1.1); })},
                  {0, 25, 75, 127, 179, 231, 283, 335}, 30, 1200, 75, 400, 4});
  return list;
}

// The cycle into the editor as Import Wave puts a single cycle there.
void takeCycleIntoEditor(AppState& s, const Cycle& cycle) {
  s.editorMode = EditorMode::Rendered;
  s.drawnPoints.clear();
  s.waveTable = cycle;
  gui::setWidgetEnabled(kLogCheckBox, true);
  analyzeHarmonics(s, AnalysisSource::Table);
  resynthesize(s, 1);
  drawSpectrum(s);
  gui::setWidgetEnabled(kRenderButton, false);
}

// The slot's set as a slot stores the analysis of its cycle.
InstrumentSlot storedSlot(const Cycle& cycle) {
  auto scratch = std::make_unique<AppState>();
  initAppState(*scratch);
  scratch->waveTable = cycle;
  analyzeHarmonics(*scratch, AnalysisSource::Table);
  editKeyframes(*scratch, KeyframeEdit::Store, 1);
  const HarmonicSet& set = *scratch->keyframes[1];
  InstrumentSlot slot{};
  for (int h = 0; h < kHarmonicCount; ++h) slot[h] = {set.amplitude[h], set.sine[h], set.cosine[h]};
  return slot;
}

bool make(const Example& example, const std::string& folder) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight);
  if (!buildMainWindow(s)) return false;
  takeCycleIntoEditor(s, cycleOf(example.slots.front()));
  Instrument in = captureInstrument(s);
  for (size_t n = 0; n < example.slots.size(); ++n) in.slots[n] = storedSlot(cycleOf(example.slots[n]));
  in.timelineX = example.timelineX;
  in.attack = example.attack;
  in.decay = example.decay;
  in.sustain = example.sustain;
  in.release = example.release;
  in.play.voices = example.voices;
  const Status valid = validateInstrument(in);
  if (!valid.ok()) {
    std::fprintf(stderr, "make_examples: %s: %s\n", example.fileName, valid.error().c_str());
    return false;
  }
  applyInstrument(s, in);
  const std::string path = folder + "/" + example.fileName + ".sonaquill";
  const Status saved = saveInstrumentFile(s, path);
  gui::releaseToolkit();
  if (!saved.ok()) std::fprintf(stderr, "make_examples: %s: %s\n", path.c_str(), saved.error().c_str());
  return saved.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_examples FOLDER\n", stderr);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!gui::initToolkit()) return 1;
  for (const Example& example : examples()) {
    if (!make(example, argv[1])) return 1;
    std::printf("%s.sonaquill\n", example.fileName);
  }
  return 0;
}
