// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of keeping and sharing sounds on the GUI thread: an eight-slot
// instrument to text and saved through the temporary file with its fsync
// (target under 5 ms), the same text read back, and the wavetable export:
// the 256 frames computed, encoded as WAV and saved (target under 100 ms).
// The saves go to a folder under /tmp, so they include that disk's fsync.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "morph/wavetable.h"
#include "platform/file_store.h"
#include "platform/wav_file.h"

namespace {

// Every slot stored, the editor rendered, all numbers with 17 digits: the
// largest instrument a person makes short of a long drawing.
Instrument eightSlotInstrument() {
  // The fixed seed repeats the same coefficients on each run, so text size and timings stay
  // comparable between runs of one build.
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  Instrument in;
  for (auto& slot : in.slots) {
    InstrumentSlot s;
    for (InstrumentHarmonic& h : s) {
      h.sine = coefficient(rng);
      h.cosine = coefficient(rng);
      // Kept consistent with the pair: sine 0.6 and cosine 0.8 give amplitude 1.
      h.amplitude = std::hypot(h.sine, h.cosine);
    }
    slot = s;
  }
  in.timelineX = {0, 60, 130, 200, 300, 400, 500, 600};
  in.editor.rendered = true;
  // x wraps within 0 to 256 and y within 0 to 150: i = 300 gives x 43 and y 2100 % 151 = 137.
  for (int i = 0; i < 400; ++i) in.editor.drawnPoints.push_back({i % 257, (i * 7) % 151});
  for (double& v : in.editor.waveTable) v = coefficient(rng);
  for (double& v : in.editor.sineCoeff) v = coefficient(rng);
  for (double& v : in.editor.cosineCoeff) v = coefficient(rng);
  for (int k = 0; k < kHarmonicCount; ++k)
    in.editor.harmonicAmp[k] = std::hypot(in.editor.sineCoeff[k], in.editor.cosineCoeff[k]);
  in.editor.spectrumShown = true;
  in.editor.logEnabled = true;
  return in;
}

std::string benchFolder() {
  // Runs once, at the first call, so the benchmarks of one run share a folder. mkdtemp writes the
  // final name into pattern, which must therefore be a writable array; if it fails, /tmp itself is
  // used.
  static const std::string folder = [] {
    char pattern[] = "/tmp/sonaquill-bench-XXXXXX";
    return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
  }();
  return folder;
}

// Times the conversion to text alone, with no disk involved; taken from BM_SaveInstrument's time
// it leaves roughly the cost of the file write.
void BM_WriteInstrument(benchmark::State& state) {
  const Instrument in = eightSlotInstrument();
  for (auto _ : state) benchmark::DoNotOptimize(writeInstrument(in));
}
BENCHMARK(BM_WriteInstrument)->Unit(benchmark::kMillisecond);

void BM_SaveInstrument(benchmark::State& state) {
  const Instrument in = eightSlotInstrument();
  const std::string path = benchFolder() + "/eight.sonaquill";
  // The text is made anew inside the loop, so each pass covers conversion and save, and passes
  // after the first write to the same path again.
  for (auto _ : state) {
    const Status saved = writeFileSafely(path, writeInstrument(in));
    if (!saved.ok()) state.SkipWithError(saved.error().c_str());
  }
  // Converted once more after the loop, so the size costs no measured time.
  state.counters["bytes"] = static_cast<double>(writeInstrument(in).size());
}
BENCHMARK(BM_SaveInstrument)->Unit(benchmark::kMillisecond);

void BM_ReadInstrument(benchmark::State& state) {
  const Instrument in = eightSlotInstrument();
  const std::string path = benchFolder() + "/read.sonaquill";
  if (!writeFileSafely(path, writeInstrument(in)).ok()) state.SkipWithError("could not save");
  for (auto _ : state) {
    const Result<std::string> text = readWholeFile(path, 16 << 20);
    const Result<Instrument> read = readInstrument(text.ok() ? text.value() : "");
    if (!read.ok()) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ReadInstrument)->Unit(benchmark::kMillisecond);

// The morph arrays of eight stored slots spread over the longest timeline.
struct EightKeys {
  // Key k lies at k * 46200 samples, so the last is at 7 * 46200 = 323400.
  std::vector<double> offsets = {0, 46200, 92400, 138600, 184800, 231000, 277200, 323400};
  std::vector<double> amplitudes;
  double phaseSin[kHarmonicCount], phaseCos[kHarmonicCount];
  EightKeys() {
    // Stored key after key: harmonic h of key k is at k * kHarmonicCount + h. Key 2's first
    // amplitude is 0.3 / 3 = 0.1.
    for (int k = 0; k < kSlotCount; ++k)
      for (int h = 0; h < kHarmonicCount; ++h) amplitudes.push_back(0.3 / (h + 1 + k));
    for (int h = 0; h < kHarmonicCount; ++h) {
      phaseSin[h] = std::sin(0.7 * h);
      phaseCos[h] = std::cos(0.7 * h);
    }
  }
  // The view points into this object's vectors and arrays, so the keys must outlive it and keep
  // their size while it is used.
  MorphView view() const {
    MorphView v;
    v.keySampleOffset = offsets.data();
    v.offsetCount = kSlotCount;
    v.morphAmp = amplitudes.data();
    v.ampCount = static_cast<int>(amplitudes.size());
    v.phaseSin = phaseSin;
    v.phaseCos = phaseCos;
    // Counts amplitudes across all keys, kSlotCount * kHarmonicCount, not the keys themselves.
    v.keyframeCount = static_cast<int>(amplitudes.size());
    return v;
  }
};

void BM_ExportWavetableCompute(benchmark::State& state) {
  const EightKeys keys;
  for (auto _ : state) benchmark::DoNotOptimize(exportWavetable(keys.view()));
}
BENCHMARK(BM_ExportWavetableCompute)->Unit(benchmark::kMillisecond);

void BM_ExportWavetableToFile(benchmark::State& state) {
  const EightKeys keys;
  const std::string path = benchFolder() + "/table.wav";
  // Each pass computes the table again before writing it, so the work BM_ExportWavetableCompute
  // times is contained in this figure.
  for (auto _ : state) {
    const WavetableExport table = exportWavetable(keys.view());
    const Status saved = writeWavetableFile(path, table.samples, kSampleRate, kWavetableFrameLength);
    if (!saved.ok()) state.SkipWithError(saved.error().c_str());
  }
}
BENCHMARK(BM_ExportWavetableToFile)->Unit(benchmark::kMillisecond);

void BM_ImportWavetableFile(benchmark::State& state) {
  const EightKeys keys;
  const std::string path = benchFolder() + "/import.wav";
  // Made and saved before the loop, so only reading the file and turning it into cycles is timed.
  const WavetableExport table = exportWavetable(keys.view());
  if (!writeWavetableFile(path, table.samples, kSampleRate, kWavetableFrameLength).ok())
    state.SkipWithError("could not save");
  for (auto _ : state) {
    const Result<WaveSamples> wave = readWavFile(path, 64 << 20);
    const Result<WaveImport> cycles = importWave(wave.value());
    if (!cycles.ok()) state.SkipWithError(cycles.error().c_str());
    benchmark::DoNotOptimize(cycles);
  }
}
BENCHMARK(BM_ImportWavetableFile)->Unit(benchmark::kMillisecond);

}  // namespace
