// SPDX-License-Identifier: GPL-3.0-or-later
// Import Wave of large files, as the import's helper thread does it (the
// file opened, the chosen frames read and reduced): a 4 MB WAV whose "clm "
// chunk names one frame as long as the file, and a 25 MB WAV of one cycle
// (both 8-bit, the most samples a byte count can hold). Targets: under
// 200 ms and under 100 MB peak each. peak_MB is the process's resident peak: run one benchmark per
// process (--benchmark_filter) to read it for that file alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "morph/wavetable.h"
#include "platform/file_store.h"
#include "platform/wav_file.h"

namespace {

void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Unsigned 8-bit mono PCM: a few harmonics over sampleCount samples, and a
// "clm " chunk when clmText is not empty. Written a block at a time, so the
// fixture adds nothing to the peak the benchmark reads.
bool writePcm8Wave(const std::string& path, uint32_t sampleCount, const std::string& clmText) {
  std::string header = "WAVE";
  header += "fmt ";
  appendLittleEndian(header, 16, 4);
  appendLittleEndian(header, 1, 2);      // PCM
  appendLittleEndian(header, 1, 2);      // mono
  appendLittleEndian(header, 44100, 4);  // frames per second
  appendLittleEndian(header, 44100, 4);  // bytes per second
  appendLittleEndian(header, 1, 2);      // bytes per frame
  appendLittleEndian(header, 8, 2);      // bits
  if (!clmText.empty()) {
    header += "clm ";
    appendLittleEndian(header, static_cast<uint32_t>(clmText.size()), 4);
    header += clmText;
    if (clmText.size() % 2 != 0) header += '\0';
  }
  header += "data";
  appendLittleEndian(header, sampleCount, 4);
  const uint32_t pad = sampleCount % 2;
  std::string riff = "RIFF";
  appendLittleEndian(riff, static_cast<uint32_t>(header.size() + sampleCount + pad), 4);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(riff.data(), 1, riff.size(), file) == riff.size() &&
            std::fwrite(header.data(), 1, header.size(), file) == header.size();
  std::string block;
  for (uint32_t i = 0; ok && i < sampleCount + pad; ++i) {
    const double phase = static_cast<double>(i) / sampleCount;
    const double v = 0.5 * std::sin(6.283185307179586 * phase) + 0.2 * std::sin(6.283185307179586 * 5 * phase);
    block += i < sampleCount ? static_cast<char>(static_cast<int>(std::lround(128 + 127 * v))) : '\0';
    if (block.size() == 65536 || i + 1 == sampleCount + pad) {
      ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
      block.clear();
    }
  }
  return std::fclose(file) == 0 && ok;
}

std::string importFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/sonaquill-import-bench-XXXXXX";
    return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
  }();
  return folder;
}

double residentPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void importLargeWave(benchmark::State& state, uint32_t sampleCount, const std::string& clmText, const char* name) {
  const std::string path = importFolder() + "/" + name;
  if (!writePcm8Wave(path, sampleCount, clmText)) return state.SkipWithError("could not save");
  for (auto _ : state) {
    const Result<std::unique_ptr<WaveReader>> reader = openWaveFile(path, size_t{256} << 20);
    if (!reader.ok()) return state.SkipWithError(reader.error().c_str());
    const Result<WaveImport> cycles = importWave(*reader.value(), nullptr);
    if (!cycles.ok()) return state.SkipWithError(cycles.error().c_str());
    benchmark::DoNotOptimize(cycles);
  }
  state.counters["peak_MB"] = residentPeakMegabytes();
  std::remove(path.c_str());  // tens of megabytes, not to be left behind
}

void BM_ImportWave4MBOneLongFrame(benchmark::State& state) {
  importLargeWave(state, 4'000'000, "<!>4000000", "long-frame.wav");
}
BENCHMARK(BM_ImportWave4MBOneLongFrame)->Unit(benchmark::kMillisecond);

void BM_ImportWave25MBCycle(benchmark::State& state) {
  importLargeWave(state, 25'000'000, "", "long-cycle.wav");
}
BENCHMARK(BM_ImportWave25MBCycle)->Unit(benchmark::kMillisecond);

}  // namespace
