// SPDX-License-Identifier: GPL-3.0-or-later
// 100,000 seeded mutants of valid instrument files through the reader (also
// under AddressSanitizer and UndefinedBehaviorSanitizer in the test command):
// none crashes it, each is refused with a sentence or read as an instrument
// that keeps every rule and writes and reads back unchanged.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "core/instrument.h"
#include "instrument_samples.h"
#include "mutation_harness.h"
#include "app/instrument_session.h"
#include "morph_fixture.h"

namespace {

using instrument_test::sameBits;

constexpr uint64_t kMutantCount = 100'000;
constexpr uint64_t kMutationSeed = 14;
constexpr int kFailuresShown = 5;
// The mutants run in quarters, each a test of its own, so that the test
// command's shards share them out; together they are all 100,000.
constexpr uint64_t kQuarterCount = kMutantCount / 4;
constexpr uint64_t quarterStart(int quarter) { return quarter * kQuarterCount; }

// Small documents make most mutants, most of them written compactly as other
// JSON writers do (so 100,000 stay quick under the sanitizers); the full
// random instrument, with 17-digit numbers in every field, makes one in twenty.
mutation::Seeds instrumentSeeds() {
  Instrument small;
  InstrumentSlot slot{};
  for (int h = 0; h < kHarmonicCount; ++h) slot[h] = {0.5, -0.25, 0.125};
  small.slots[1] = slot;
  small.slots[6] = slot;
  small.editor.rendered = true;
  small.editor.drawnPoints = {{0, 75}, {128, 0}, {256, 150}};
  for (int j = 0; j < kTableSize; ++j) small.editor.waveTable[j] = (j % 4) * 0.25 - 0.5;
  small.editor.spectrumShown = true;
  small.editor.logEnabled = true;
  small.play = {4, 12, true, true};
  // A version 1 file: no Play menu yet.
  nlohmann::ordered_json first = nlohmann::ordered_json::parse(writeInstrument(small));
  first["version"] = 1;
  first.erase("play");
  const auto compact = [](const std::string& document) { return nlohmann::ordered_json::parse(document).dump(); };
  mutation::Seeds seeds;
  seeds.documents = {compact(writeInstrument(Instrument{})), compact(writeInstrument(small)),
                     writeInstrument(Instrument{}), writeInstrument(small),
                     writeInstrument(instrument_test::randomInstrument(3, 3)), first.dump()};
  seeds.weights = {0.35, 0.30, 0.10, 0.10, 0.05, 0.10};
  return seeds;
}

// The reader's side of one mutant: a refusal must say something a person can
// read; an instrument read must keep the rules and survive its own round trip.
// Returns what is wrong, empty when nothing is.
std::string checkRead(const mutation::Mutant& m, bool& accepted) {
  const Result<Instrument> read = readInstrument(m.text);
  accepted = read.ok();
  if (!read.ok()) {
    const std::string& e = read.error();
    if (e.size() < 10 || !std::isupper(static_cast<unsigned char>(e.front())) || e.back() != '.')
      return "refused without a sentence: \"" + e + "\"";
    return {};
  }
  const Status rules = validateInstrument(read.value());
  if (!rules.ok()) return "read although it breaks a rule: " + rules.error();
  const Result<Instrument> again = readInstrument(writeInstrument(read.value()));
  if (!again.ok()) return "read, but its own document is refused: " + again.error();
  const ::testing::AssertionResult same = sameBits(read.value(), again.value());
  if (!same) return std::string("read, but its round trip changed it: ") + same.message();
  return {};
}

class InstrumentMutation : public ::testing::TestWithParam<int> {};

TEST_P(InstrumentMutation, EveryMutantIsRefusedWithASentenceOrReadAsAValidInstrument) {
  const mutation::Seeds seeds = instrumentSeeds();
  for (const std::string& document : seeds.documents) ASSERT_TRUE(readInstrument(document).ok());

  uint64_t accepted = 0, refused = 0;
  int failures = 0;
  const uint64_t first = quarterStart(GetParam());
  mutation::forEachMutant(seeds, kMutationSeed, first, first + kQuarterCount, [&](const mutation::Mutant& m) {
    bool ok = false;
    const std::string problem = checkRead(m, ok);
    ++(ok ? accepted : refused);
    if (!problem.empty()) {
      ADD_FAILURE() << "mutant " << m.index << " of seed " << m.seedIndex << " (" << m.steps << "): " << problem;
      ++failures;
    }
    return failures < kFailuresShown;
  });
  EXPECT_EQ(accepted + refused, kQuarterCount);
  // The mutants reach both outcomes: some changes keep a valid instrument
  // (a duplicated member, a number within its range), most do not.
  EXPECT_GT(accepted, kQuarterCount / 100);
  EXPECT_GT(refused, kQuarterCount / 2);
  RecordProperty("accepted", static_cast<int>(accepted));
  RecordProperty("refused", static_cast<int>(refused));
}
INSTANTIATE_TEST_SUITE_P(Quarters, InstrumentMutation, ::testing::Range(0, 4));

// The harness itself: the same (seed, index) gives the same mutant, and
// neighbouring indices differ.
TEST(InstrumentMutants, AreReproducibleFromTheirIndex) {
  const mutation::Seeds seeds = instrumentSeeds();
  const mutation::Mutant a = mutation::makeMutant(seeds, kMutationSeed, 4242);
  const mutation::Mutant b = mutation::makeMutant(seeds, kMutationSeed, 4242);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.steps, b.steps);
  int differing = 0;  // a step may leave the text as it was (a bit flipped twice)
  for (uint64_t i = 0; i < 20; ++i) {
    const mutation::Mutant m = mutation::makeMutant(seeds, kMutationSeed, i);
    differing += m.text != seeds.documents[m.seedIndex];
    EXPECT_FALSE(m.steps.empty());
  }
  EXPECT_GE(differing, 18);  // a step may undo itself (a bit flipped twice), rarely
}

}  // namespace

// The same mutants through the open path of a window: every refused one
// leaves the record, the published unit and the pixels as they were; an
// accepted one is put in place (and becomes what the next must not change).
namespace {

class MutationIntoWindow : public morph_test::MorphFixture {
 protected:
  struct Fingerprint {
    const MorphUnit* unit = nullptr;
    std::array<std::optional<HarmonicSet>, kSlotCount + 1> keyframes;
    std::array<double, kSlotCount> xs{};
    std::array<double, kTableSize> table{};
    std::array<double, kHarmonicCount> amp{};
    size_t points = 0;
    bool operator==(const Fingerprint&) const = default;
  };
  Fingerprint fingerprint() const {
    Fingerprint f;
    f.unit = s.morphPublished.load();
    f.keyframes = s.keyframes;
    for (int n = 1; n <= kSlotCount; ++n) f.xs[n - 1] = s.timelinePoints[n].x;
    f.table = s.waveTable;
    f.amp = s.harmonicAmp;
    f.points = s.drawnPoints.size();
    return f;
  }
  static uint64_t pixelHash() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint32_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int canvas : {kWaveCanvas, kSpectrumCanvas, kRenderCanvas})
      for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x) mix(gui::canvasPixel(canvas, x, y));
    for (int x = 0; x < kTimelineWidth; ++x) mix(gui::canvasPixel(kTimelineCanvas, x, 15));
    for (int n = 1; n <= kSlotCount; ++n)
      for (int y = 0; y < kSlotPictureHeight; y += 7)
        for (int x = 0; x < kSlotPictureWidth; ++x) mix(gui::imagePixel(n, x, y));
    return h;
  }
};

constexpr uint64_t kPixelCheckEvery = 2000;  // the full pixel hash costs a few ms; the record is checked every time

// Each quarter starts from the same window.
class MutationIntoWindowQuarter : public MutationIntoWindow, public ::testing::WithParamInterface<int> {};

TEST_P(MutationIntoWindowQuarter, ARefusedMutantChangesNothingInTheWindow) {
  storeInto(2, {{1, 0.0, 0.5}});
  storeInto(6, {{3, 0.4, 0.0}});
  const mutation::Seeds seeds = instrumentSeeds();
  Fingerprint before = fingerprint();
  uint64_t pixels = pixelHash();
  uint64_t accepted = 0;
  int failures = 0;
  const uint64_t first = quarterStart(GetParam());
  mutation::forEachMutant(seeds, kMutationSeed + 1, first, first + kQuarterCount, [&](const mutation::Mutant& m) {
    const Status opened = openInstrumentText(s, m.text);
    if (opened.ok()) {
      ++accepted;
      before = fingerprint();
      if (accepted % 50 == 0) pixels = pixelHash();
      else pixels = 0;  // taken again at the next check
      return true;
    }
    if (!(fingerprint() == before)) {
      ADD_FAILURE() << "mutant " << m.index << " (" << m.steps << ") changed the record";
      ++failures;
    }
    if (m.index % kPixelCheckEvery == 0) {
      if (pixels == 0) pixels = pixelHash();
      else if (pixelHash() != pixels) {
        ADD_FAILURE() << "mutant " << m.index << " (" << m.steps << ") changed the pixels";
        ++failures;
      }
    }
    return failures < kFailuresShown;
  });
  EXPECT_GT(accepted, 0u);
  EXPECT_LT(accepted, kQuarterCount / 2);
}
INSTANTIATE_TEST_SUITE_P(Quarters, MutationIntoWindowQuarter, ::testing::Range(0, 4));

}  // namespace
