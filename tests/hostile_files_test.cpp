// SPDX-License-Identifier: GPL-3.0-or-later
// Files made to hurt: WAVs whose samples would overflow or are not numbers,
// whose "clm " chunk names a frame as long as the file or longer, and
// instrument documents that nest without end or hold lists without end.
// Each is refused with a sentence (or taken, where it is harmless) before
// anything large is built. Small fixtures, made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "morph/wavetable.h"
#include "platform/wav_file.h"

namespace {

void putLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An IEEE float WAV of 32- or 64-bit samples, with a "clm " chunk when clm
// is not empty; samples go to the first channel, the others hold zeros.
std::string floatWav(const std::vector<double>& firstChannel, int bits, const std::string& clm = "",
                     unsigned channels = 1) {
  const int bytes = bits / 8;
  std::vector<double> samples;
  for (double v : firstChannel) {
    samples.push_back(v);
    samples.insert(samples.end(), channels - 1, 0.0);
  }
  std::string body = "WAVEfmt ";
  putLittleEndian(body, 16, 4);
  putLittleEndian(body, 3, 2);  // IEEE float
  putLittleEndian(body, channels, 2);
  putLittleEndian(body, 44100, 4);
  putLittleEndian(body, 44100u * static_cast<unsigned>(bytes) * channels, 4);
  putLittleEndian(body, static_cast<uint64_t>(bytes) * channels, 2);
  putLittleEndian(body, static_cast<uint64_t>(bits), 2);
  if (!clm.empty()) {
    body += "clm ";
    putLittleEndian(body, clm.size(), 4);
    body += clm;
    if (clm.size() % 2 != 0) body += '\0';
  }
  body += "data";
  putLittleEndian(body, samples.size() * static_cast<size_t>(bytes), 4);
  for (double v : samples) {
    if (bits == 64) {
      uint64_t u = 0;
      std::memcpy(&u, &v, 8);
      putLittleEndian(body, u, 8);
    } else {
      const float f = static_cast<float>(v);
      uint32_t u = 0;
      std::memcpy(&u, &f, 4);
      putLittleEndian(body, u, 4);
    }
  }
  std::string wav = "RIFF";
  putLittleEndian(wav, body.size(), 4);
  return wav + body;
}

std::vector<double> sineCycles(size_t count, size_t period) {
  std::vector<double> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = 0.5 * std::sin(kTwoPi * static_cast<double>(i % period) / period);
  return v;
}

std::vector<double> with(std::vector<double> samples, size_t at, double value) {
  samples[at] = value;
  return samples;
}

struct ImportOutcome {
  Result<WaveImport> imported;
  int permille;
};

ImportOutcome importBytes(const std::string& bytes, bool cancel = false) {
  WorkProgress progress;
  progress.cancelRequested = cancel;
  Result<std::unique_ptr<WaveReader>> reader = openWaveBytes(bytes);
  if (!reader.ok()) return {Failure{reader.error()}, 0};
  Result<WaveImport> imported = importWave(*reader.value(), &progress);
  return {std::move(imported), progress.permille.load()};
}

TEST(HostileWave, EveryNumberIsCheckedAndOnlyTheChosenFramesAreRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string beyond = ", beyond the largest sample that can be imported (3.40282e+38); nothing was imported.";
  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // null: imported
    bool cancel = false;
  } cases[] = {
      // Near the largest double the sums would overflow to infinity and the table to NaN.
      {"a cycle of 64-bit samples near 1.7e308", floatWav(with(sineCycles(64, 64), 3, 1.7e308), 64),
       "Sample 3 is 1.7e+308"},
      {"a wavetable frame of them", floatWav(with(sineCycles(3 * 64, 64), 2 * 64 + 5, -1e300), 64, "<!>64"),
       "Frame 2 of the wavetable: Sample 5 is -1e+300"},
      {"a NaN in a 32-bit cycle", floatWav(with(sineCycles(100, 100), 10, nan), 32),
       "Sample 10 is not a number (NaN or infinity); nothing was imported."},
      {"an infinity in a long frame", floatWav(with(sineCycles(70000, 70000), 69999, INFINITY), 32, "<!>70000"),
       "Frame 0 of the wavetable: Sample 69999 is not a number (NaN or infinity); nothing was imported."},
      {"a frame longer than the file", floatWav(sineCycles(1000, 1000), 32, "<!>4000000"),
       "The wavetable's frames are 4000000 samples long, but the file holds only 1000 samples."},
      {"a frame as long as the file", floatWav(sineCycles(70000, 70000), 32, "<!>70000"), nullptr},
      // A block of frames is read at a time: with 1000 channels (the library takes up to 1024) it holds 16 frames.
      {"the first of 1000 channels", floatWav(sineCycles(64, 64), 32, "", 1000), nullptr},
      {"a float's largest value is taken", floatWav(with(sineCycles(64, 64), 0, 3.4028234663852886e+38), 64), nullptr},
      {"cancelled", floatWav(sineCycles(4096, 2048), 32), kImportCancelled, true},
      {"no samples", floatWav({}, 32), "The WAV file holds no samples."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportOutcome outcome = importBytes(c.bytes, c.cancel);
    if (c.message != nullptr) {
      ASSERT_FALSE(outcome.imported.ok());
      const std::string expected = c.message;
      EXPECT_EQ(outcome.imported.error().substr(0, expected.size()), expected);
      if (expected.rfind("Sample", 0) == 0 && expected.find("not a number") == std::string::npos) {
        EXPECT_EQ(outcome.imported.error(), expected + beyond);
      }
      continue;
    }
    ASSERT_TRUE(outcome.imported.ok()) << outcome.imported.error();
    // Every slot of a one-frame wavetable takes the same frame, read once:
    // the progress counts its samples once and ends at the whole.
    EXPECT_EQ(outcome.permille, 1000);
    for (const CycleTable& cycle : outcome.imported.value().cycles) {
      for (double v : cycle.table) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0) << v;
    }
  }
}

// The 64-bit file of the case above as the file menu's wavetable sees it:
// eight cycles, each the frame's 0.5 sine, in every slot.
TEST(HostileWave, OneLongFrameFillsAllEightSlotsWithItsCycle) {
  const ImportOutcome outcome = importBytes(floatWav(sineCycles(70000, 70000), 32, "<!>70000"));
  ASSERT_TRUE(outcome.imported.ok()) << outcome.imported.error();
  ASSERT_EQ(outcome.imported.value().cycles.size(), 8u);
  for (const CycleTable& cycle : outcome.imported.value().cycles) {
    EXPECT_NEAR(cycle.table[64], 0.5, 1e-6);
    EXPECT_NEAR(cycle.table[192], -0.5, 1e-6);
  }
}

std::string repeated(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// A valid document with text put in at its start (after the opening brace)
// or in place of the editor's drawn points.
std::string documentWith(const std::string& firstMember, const std::string& drawnPoints = "") {
  std::string text = writeInstrument(Instrument{});
  if (!drawnPoints.empty()) {
    const std::string empty = "\"drawnPoints\": []";
    text.replace(text.find(empty), empty.size(), "\"drawnPoints\": " + drawnPoints);
  }
  return "{" + firstMember + text.substr(1);
}

TEST(HostileInstrument, StructureIsRefusedBeforeTheDocumentIsBuilt) {
  const std::string million = std::to_string(kMaxDrawnPoints);
  const struct {
    const char* name;
    std::string text;
    std::string message;  // empty: read, as the document without the extra member
  } cases[] = {
      {"a million nested lists", repeated("[", 1'000'000) + repeated("]", 1'000'000),
       "This is not a Sonaquill instrument: its lists and objects nest more than 16 deep."},
      {"nesting in an unknown member", documentWith("\"x\": " + repeated("[", 17) + repeated("]", 17) + ","),
       "This is not a Sonaquill instrument: its lists and objects nest more than 16 deep."},
      {"nesting as deep as allowed in an unknown member",
       documentWith("\"x\": " + repeated("{\"a\":", 15) + "1" + repeated("}", 15) + ","), ""},
      {"a list of too many empty objects in an unknown member",
       documentWith("\"x\": [" + repeated("{},", kMaxDrawnPoints) + "{}],"),
       "This is not a Sonaquill instrument: it holds a list of more than " + million + " entries."},
      {"as many as allowed, skipped", documentWith("\"x\": [" + repeated("{},", kMaxDrawnPoints - 1) + "{}],"), ""},
      {"unknown members at every level", documentWith("\"x\": {\"format\": 1, \"slots\": [[1]]}, \"y\": null,"), ""},
      {"one drawn point too many", documentWith("", "[" + repeated("[1, 2],", kMaxDrawnPoints) + "[1, 2]]"),
       "The field \"editor.drawnPoints\" holds more than " + million + " points; an instrument holds at most " +
           million + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Instrument> read = readInstrument(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(writeInstrument(read.value()), writeInstrument(Instrument{}));
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

}  // namespace
