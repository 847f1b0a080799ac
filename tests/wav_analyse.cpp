// SPDX-License-Identifier: GPL-3.0-or-later
// wav_analyse: measures a mono recording the way a listener's instrument
// would, for the end-to-end tests that record the program with jack_rec.
//
//   wav_analyse FILE START_S LENGTH_S [HARMONICS]
//
// Times count from the onset (the first sample above 1e-4 in magnitude). Over
// the window it prints, one "name value" per line: onset (seconds into the
// file), f0 (the strongest frequency between 20 Hz and 2 kHz, to 0.05 Hz),
// rms, peak, and h1..hN (default 8): the amplitude of the component at n times
// f0. A window of a whole number of periods measures a steady tone exactly:
// 0.5 s holds 220 periods of 440 Hz.
//
//   wav_analyse FILE START_S LENGTH_S gaps
//
// For retriggers: "quietest R" with R the lowest rms over any 5 ms within the
// window (a dropout shows as 0), and "steepest S" with S the largest step
// between two neighbouring samples (a click).
//
//   wav_analyse FILE START_S LENGTH_S at F1 [F2 ...]
//
// For chords: for each Fi, "at Fi A" with A the amplitude of the component at
// Fi and "near Fi F" with F the strongest frequency within 3 Hz of Fi (to
// 0.01 Hz), both through a Hann window, which keeps notes a few semitones
// apart from leaking into each other's figures (below 1e-4 of their level
// over a second).
//
//   wav_analyse FILE onsets
//
// For notes rendered offline from digital silence (a host's export): "onset F"
// for each sample F that is not exactly 0 after at least 10 ms of exact zeros
// (or the file's start), in frames from the file's start, and "frames N", the
// file's length. A note that starts from silence at frame 48025 with an
// envelope that begins at 0 shows as "onset 48026".
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

bool readWav(const char* path, std::vector<double>& samples, double& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  auto u16 = [&](size_t p) { return uint32_t(bytes[p]) | uint32_t(bytes[p + 1]) << 8; };
  auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
  int format = 0, channels = 0, bits = 0;
  size_t p = 12;
  while (p + 8 <= bytes.size()) {
    const uint32_t size = u32(p + 4);
    const size_t body = p + 8;
    if (std::memcmp(bytes.data() + p, "fmt ", 4) == 0 && size >= 16) {
      format = static_cast<int>(u16(body));
      channels = static_cast<int>(u16(body + 2));
      rate = u32(body + 4);
      bits = static_cast<int>(u16(body + 14));
      if (format == 0xFFFE && size >= 26) format = static_cast<int>(u16(body + 24));  // extensible
    } else if (std::memcmp(bytes.data() + p, "data", 4) == 0) {
      if (channels < 1 || bits % 8 != 0 || bits == 0) return false;
      const size_t frameBytes = size_t(channels) * bits / 8;
      const size_t end = std::min(bytes.size(), body + size);
      for (size_t q = body; q + frameBytes <= end; q += frameBytes) {
        double v = 0;
        if (format == 3 && bits == 32) {
          float f;
          std::memcpy(&f, bytes.data() + q, 4);
          v = f;
        } else if (format == 1) {
          int64_t x = 0;
          for (int b = 0; b < bits / 8; ++b) x |= int64_t(bytes[q + b]) << (8 * b);
          const int64_t sign = int64_t(1) << (bits - 1);
          x = (x ^ sign) - sign;
          v = double(x) / double(sign);
        } else {
          return false;
        }
        samples.push_back(v);
      }
      return true;
    }
    p = body + size + (size & 1);
  }
  return false;
}

std::complex<double> component(const std::vector<double>& x, size_t start, size_t n, double f, double rate) {
  std::complex<double> sum = 0, turn = std::polar(1.0, -2 * kPi * f / rate), w = 1;
  for (size_t i = 0; i < n; ++i) {
    sum += x[start + i] * w;
    w *= turn;
    if ((i & 1023) == 1023) w /= std::abs(w);
  }
  return sum;
}

// The component at f through a Hann window, scaled to a sinusoid's amplitude.
double windowedAmplitude(const std::vector<double>& x, size_t start, size_t n, double f, double rate) {
  std::complex<double> sum = 0;
  double weights = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
    sum += w * x[start + i] * std::polar(1.0, -2 * kPi * f * double(i) / rate);
    weights += w;
  }
  return 2 * std::abs(sum) / weights;
}

// Where sound starts from exact silence, in frames from the start.
void printOnsets(const std::vector<double>& x, double rate) {
  const size_t silence = static_cast<size_t>(0.010 * rate);
  size_t zeros = silence;  // the file's start counts as silence
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] != 0.0) {
      if (zeros >= silence) std::printf("onset %zu\n", i);
      zeros = 0;
    } else {
      ++zeros;
    }
  }
  std::printf("frames %zu\n", x.size());
}

}  // namespace

int main(int argc, char** argv) {
  const bool onsets = argc == 3 && std::strcmp(argv[2], "onsets") == 0;
  if (argc < 4 && !onsets) {
    std::fprintf(stderr, "usage: wav_analyse FILE START_S LENGTH_S [HARMONICS | at F... | gaps], or wav_analyse FILE onsets\n");
    return 2;
  }
  std::vector<double> x;
  double rate = 0;
  if (!readWav(argv[1], x, rate) || rate <= 0) {
    std::fprintf(stderr, "wav_analyse: %s is not a WAV file it can read\n", argv[1]);
    return 1;
  }
  if (onsets) {
    printOnsets(x, rate);
    return 0;
  }
  const bool chord = argc > 5 && std::strcmp(argv[4], "at") == 0;
  const bool gaps = argc > 4 && std::strcmp(argv[4], "gaps") == 0;
  const int harmonics = argc > 4 && !chord && !gaps ? std::atoi(argv[4]) : 8;
  size_t onset = 0;
  while (onset < x.size() && std::fabs(x[onset]) <= 1e-4) ++onset;
  const size_t start = onset + static_cast<size_t>(std::atof(argv[2]) * rate);
  const size_t n = static_cast<size_t>(std::atof(argv[3]) * rate);
  if (onset == x.size() || start + n > x.size()) {
    std::fprintf(stderr, "wav_analyse: the window lies beyond the recording (onset %zu of %zu samples)\n", onset,
                 x.size());
    return 1;
  }
  if (chord) {
    std::printf("onset %.6f\n", onset / rate);
    for (int a = 5; a < argc; ++a) {
      const double f = std::atof(argv[a]);
      double best = f, bestAmplitude = -1;
      for (double g = f - 3; g <= f + 3; g += 0.01) {
        const double m = windowedAmplitude(x, start, n, g, rate);
        if (m > bestAmplitude) bestAmplitude = m, best = g;
      }
      std::printf("at %s %.6f\nnear %s %.2f\n", argv[a], windowedAmplitude(x, start, n, f, rate), argv[a], best);
    }
    return 0;
  }
  if (gaps) {
    // The quietest 5 ms (a dropout) and the largest step from one sample to
    // the next (a click) within the window.
    const size_t span = static_cast<size_t>(0.005 * rate);
    if (n < span + 1) {
      std::fprintf(stderr, "wav_analyse: the window is shorter than 5 ms\n");
      return 1;
    }
    double running = 0, quietest = 1e300, steepest = 0;
    for (size_t i = 0; i < n; ++i) {
      running += x[start + i] * x[start + i];
      if (i >= span) running -= x[start + i - span] * x[start + i - span];
      if (i + 1 >= span) quietest = std::min(quietest, std::sqrt(std::max(running, 0.0) / span));
      if (i > 0) steepest = std::max(steepest, std::fabs(x[start + i] - x[start + i - 1]));
    }
    std::printf("onset %.6f\nquietest %.6f\nsteepest %.6f\n", onset / rate, quietest, steepest);
    return 0;
  }
  double sumSquares = 0, peak = 0;
  for (size_t i = 0; i < n; ++i) {
    sumSquares += x[start + i] * x[start + i];
    peak = std::max(peak, std::fabs(x[start + i]));
  }
  // Coarse search every 1 Hz, then 0.05 Hz around the best.
  double best = 0, bestMagnitude = -1;
  for (double f = 20; f <= 2000; f += 1) {
    const double m = std::abs(component(x, start, n, f, rate));
    if (m > bestMagnitude) bestMagnitude = m, best = f;
  }
  for (double f = best - 1; f <= best + 1; f += 0.05) {
    const double m = std::abs(component(x, start, n, f, rate));
    if (m > bestMagnitude) bestMagnitude = m, best = f;
  }
  std::printf("onset %.6f\nf0 %.2f\nrms %.6f\npeak %.6f\n", onset / rate, best, std::sqrt(sumSquares / n), peak);
  for (int h = 1; h <= harmonics; ++h)
    std::printf("h%d %.6f\n", h, 2 * std::abs(component(x, start, n, h * best, rate)) / double(n));
  return 0;
}
