// SPDX-License-Identifier: GPL-3.0-or-later
// The keyframe store: the numbers a slot keeps, the slots in slot order, the
// four edits, the arrays rebuilt from the sets, and loading a slot back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/text_fields.h"
#include "morph_fixture.h"

namespace {

using morph_test::Partial;

// The same bits, so that a -0 is not taken for a 0.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
bool sameBits(const HarmonicSet& a, const HarmonicSet& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a number read back as from its ten-decimal text, the form in which
// slots used to keep their numbers.
double throughText(double value) { return parseDecimal(formatDecimal(value)); }

class KeyframeStore : public morph_test::MorphFixture {
 protected:
  // A store click on the slot with a cycle whose harmonic 1 has these coefficients.
  void add(int slot, double sine, double cosine) { storeInto(slot, {{1, sine, cosine}}); }
  const HarmonicSet& set(int slot) const { return *s.keyframes[slot]; }
};

TEST(KeyframeValue, IsTheNumberItsTenDecimalTextReadsBackAs) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0 / 3,
                                -1.0 / 3,
                                0.5,
                                -0.4,
                                1e-10,
                                -1e-10,
                                0.5e-10,
                                -0.5e-10,
                                1.5e-10,
                                2.5e-10,
                                0.00000000005000000001,
                                -0.000000000001,
                                0.000000000025,
                                123456.00000000005,
                                0.12345678905,
                                9007199254740993.0,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  // Ties and near-ties of the tenth decimal, then numbers of every size and
  // sign from random bit patterns, then coefficients as the analysis gives them.
  for (int64_t k = -2000; k <= 2000; ++k) {
    values.push_back((k + 0.5) * 1e-10);
    values.push_back(std::nextafter((k + 0.5) * 1e-10, 1.0));
    values.push_back(std::nextafter((k + 0.5) * 1e-10, -1.0));
    values.push_back(k * 1e-10);
  }
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<double>(random()));
  std::uniform_real_distribution<double> coefficient(-1.5, 1.5);
  for (int i = 0; i < 200000; ++i) values.push_back(coefficient(random));
  for (int e = -330; e <= 310; ++e) {
    values.push_back(std::pow(10.0, e));
    values.push_back(-std::pow(10.0, e) * 0.37);
  }
  for (double v : values) ASSERT_TRUE(sameBits(keyframeValue(v), throughText(v))) << v;
}

TEST_F(KeyframeStore, ASlotKeepsTheNumbersOfTheTextTheStoreUsedToKeep) {
  struct Case {
    double sine, cosine;
    int slot;
    const char* text;  // "amplitude:sine:cosine;slot", as the list of texts held it
    double amplitude, readSine, readCosine;
  };
  const Case cases[] = {
      {0.3, -0.4, 2, "0.5:0.3:-0.4;2", 0.5, 0.3, -0.4},
      {-0.000000000001, 0.000000000025, 1, "0:-0:0;1", 0.0, -0.0, 0.0},
      {0.0, 0.0, 8, "0:0:0;8", 0.0, 0.0, 0.0},
      {1.0 / 3, 0.0, 7, "0.3333333333:0.3333333333:0;7", 0.3333333333, 0.3333333333, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    s.sineCoeff.fill(0.0);
    s.cosineCoeff.fill(0.0);
    s.sineCoeff[0] = c.sine;
    s.cosineCoeff[0] = c.cosine;
    editKeyframes(s, KeyframeEdit::Store, c.slot);
    ASSERT_TRUE(s.keyframes[c.slot].has_value());
    const HarmonicSet& stored = set(c.slot);
    EXPECT_EQ(stored.amplitude[0], c.amplitude);
    EXPECT_EQ(stored.sine[0], c.readSine);
    EXPECT_EQ(std::signbit(stored.sine[0]), std::signbit(c.readSine));
    EXPECT_EQ(stored.cosine[0], c.readCosine);
    // The same bits as the fields of the text read back.
    EXPECT_TRUE(sameBits(stored.amplitude[0], parseDecimal(textField(c.text, 1, ':'))));
    EXPECT_TRUE(sameBits(stored.sine[0], parseDecimal(textField(c.text, 2, ':'))));
    EXPECT_TRUE(sameBits(stored.cosine[0], parseDecimal(textField(textField(c.text, 3, ':'), 1, ';'))));
    editKeyframes(s, KeyframeEdit::Delete, c.slot);
  }
}

TEST_F(KeyframeStore, AStoreKeepsTheEditorsThirtyTwoHarmonics) {
  add(2, 0.3, -0.4);
  ASSERT_EQ(storedSlotsInOrder(), std::vector<int64_t>{2});
  EXPECT_EQ(s.keyframeCount, 32);
  EXPECT_EQ(set(2).amplitude[0], 0.5);
  EXPECT_EQ(set(2).sine[0], 0.3);
  EXPECT_EQ(set(2).cosine[0], -0.4);
  for (int h = 1; h < kHarmonicCount; ++h) {
    EXPECT_EQ(set(2).amplitude[h], 0.0) << h;  // analysis noise below 1e-10 rounds away
  }
  EXPECT_EQ(s.morphAmp.size(), 32u);
  EXPECT_EQ(s.morphAmp[0], 0.5);
  EXPECT_DOUBLE_EQ(s.phaseSin[0], 0.6);
  EXPECT_DOUBLE_EQ(s.phaseCos[0], -0.8);
  // Both coefficients zero: the pure cosine phase.
  EXPECT_EQ(s.phaseSin[5], 0.0);
  EXPECT_EQ(s.phaseCos[5], 1.0);
  // The editor shows what was stored, and the Resolution slider set the step.
  EXPECT_DOUBLE_EQ(s.harmonicAmp[0], 0.5);
  EXPECT_EQ(s.renderStep, 10);
}

// A cosine that keeps only its sign (-1e-12 is kept as -0) is no phase at
// all: with a zero sine, atan2 would make it half a turn.
TEST_F(KeyframeStore, AMinusZeroCosineInTheLowestSlotIsAPureCosine) {
  s.sineCoeff.fill(0.0);
  s.cosineCoeff.fill(0.0);
  s.cosineCoeff[0] = -0.000000000001;
  s.sineCoeff[1] = 0.000000000001;   // +0 sine, -0 cosine
  s.cosineCoeff[1] = -0.000000000001;
  s.sineCoeff[2] = -0.000000000001;  // -0 sine, -0 cosine
  s.cosineCoeff[2] = -0.000000000001;
  editKeyframes(s, KeyframeEdit::Store, 1);
  for (int h = 0; h < 3; ++h) {
    SCOPED_TRACE(h);
    ASSERT_EQ(set(1).cosine[h], 0.0);
    ASSERT_TRUE(std::signbit(set(1).cosine[h]));
    EXPECT_EQ(s.phaseSin[h], 0.0);
    EXPECT_EQ(s.phaseCos[h], 1.0);
  }
}

TEST_F(KeyframeStore, StoringAgainReplacesTheSlotsSet) {
  add(3, 0.3, -0.4);
  add(3, 0.0, 0.25);
  ASSERT_EQ(storedSlotsInOrder(), std::vector<int64_t>{3});
  EXPECT_EQ(s.keyframeCount, 32);
  EXPECT_EQ(set(3).amplitude[0], 0.25);
  EXPECT_EQ(set(3).cosine[0], 0.25);
  EXPECT_EQ(s.morphAmp.size(), 32u);
  EXPECT_EQ(s.morphAmp[0], 0.25);
}

TEST_F(KeyframeStore, SlotsStandInSlotOrderWithHarmonicsInOrder) {
  add(5, 0.0, 0.5);
  storeInto(2, {{1, 0.0, 0.2}, {3, 0.1, 0.0}});
  add(7, 0.7, 0.0);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{2, 5, 7}));
  ASSERT_EQ(s.morphAmp.size(), 96u);
  EXPECT_EQ(s.keyframeCount, 96);
  EXPECT_EQ(s.morphAmp[0], 0.2);   // slot 2, harmonic 1
  EXPECT_EQ(s.morphAmp[2], 0.1);   // slot 2, harmonic 3
  EXPECT_EQ(s.morphAmp[32], 0.5);  // slot 5
  EXPECT_EQ(s.morphAmp[64], 0.7);  // slot 7
  size_t i = 0;
  for (int slot : {2, 5, 7})
    for (int h = 0; h < kHarmonicCount; ++h) EXPECT_EQ(s.morphAmp[i++], set(slot).amplitude[h]);
  // The phases come from slot 2, the lowest.
  EXPECT_EQ(s.phaseSin[0], 0.0);
  EXPECT_EQ(s.phaseCos[0], 1.0);
  EXPECT_EQ(s.phaseSin[2], 1.0);
}

// Slot 2 holds a cosine of 0.2, slot 4 a sine of 0.4; one edit each.
TEST_F(KeyframeStore, MovesAndExchangesHandWholeSetsOver) {
  struct Case {
    const char* name;
    KeyframeEdit edit;
    int a, b;
    std::vector<int64_t> slotsAfter;
    std::vector<int> setFrom;  // for each slot after, the slot whose set it holds now
    double phaseSin;           // harmonic 1's phase: 1 when a sine set is the lowest
  };
  const std::vector<Case> cases = {
      {"exchange two stored slots", KeyframeEdit::Exchange, 2, 4, {2, 4}, {4, 2}, 1.0},
      {"exchange a slot with itself", KeyframeEdit::Exchange, 2, 2, {2, 4}, {2, 4}, 0.0},
      {"exchange with a free slot moves", KeyframeEdit::Exchange, 4, 8, {2, 8}, {2, 4}, 0.0},
      {"exchange of a free slot with a stored one", KeyframeEdit::Exchange, 8, 2, {4, 8}, {4, 2}, 1.0},
      {"exchange of two free slots", KeyframeEdit::Exchange, 5, 7, {2, 4}, {2, 4}, 0.0},
      {"move below the lowest slot: the phases follow", KeyframeEdit::Move, 4, 1, {1, 2}, {4, 2}, 1.0},
      {"move to a free slot above", KeyframeEdit::Move, 2, 6, {4, 6}, {4, 2}, 1.0},
      {"move of a slot onto itself", KeyframeEdit::Move, 4, 4, {2, 4}, {2, 4}, 0.0},
      {"move of a free slot", KeyframeEdit::Move, 5, 7, {2, 4}, {2, 4}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= kSlotCount; ++n) doubleClick(n);
    add(2, 0.0, 0.2);
    add(4, 0.4, 0.0);
    const HarmonicSet set2 = set(2), set4 = set(4);

    editKeyframes(s, c.edit, c.a, c.b);
    EXPECT_EQ(storedSlotsInOrder(), c.slotsAfter);
    EXPECT_EQ(s.keyframeCount, 64);
    ASSERT_EQ(s.morphAmp.size(), 64u);
    for (size_t k = 0; k < c.slotsAfter.size(); ++k) {
      const HarmonicSet& now = set(static_cast<int>(c.slotsAfter[k]));
      // The set handed over whole: no number rounded again.
      EXPECT_TRUE(sameBits(now, c.setFrom[k] == 2 ? set2 : set4)) << "slot " << c.slotsAfter[k];
      EXPECT_EQ(s.morphAmp[k * kHarmonicCount], now.amplitude[0]);
    }
    EXPECT_EQ(s.phaseSin[0], c.phaseSin);
  }
}

TEST_F(KeyframeStore, DeletingMovesThePhaseSourceAndTheLastDeleteKeepsTheArrays) {
  add(1, 0.0, 0.1);
  add(5, 0.5, 0.0);
  editKeyframes(s, KeyframeEdit::Delete, 1);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{5}));
  EXPECT_EQ(s.phaseSin[0], 1.0);
  ASSERT_EQ(s.morphAmp.size(), 32u);
  EXPECT_EQ(s.morphAmp[0], 0.5);

  const auto amp = s.morphAmp;
  const auto sines = s.phaseSin;
  const auto cosines = s.phaseCos;
  editKeyframes(s, KeyframeEdit::Delete, 5);
  EXPECT_TRUE(storedSlotsInOrder().empty());
  EXPECT_EQ(s.keyframeCount, 0);
  EXPECT_EQ(s.morphAmp, amp);
  EXPECT_EQ(s.phaseSin, sines);
  EXPECT_EQ(s.phaseCos, cosines);
  // Deleting, moving or exchanging what is not stored changes nothing.
  for (KeyframeEdit edit : {KeyframeEdit::Delete, KeyframeEdit::Move, KeyframeEdit::Exchange}) {
    add(3, 0.0, 0.3);
    const auto before = s.keyframes;
    editKeyframes(s, edit, 4, 6);
    EXPECT_EQ(s.keyframes, before) << static_cast<int>(edit);
    editKeyframes(s, KeyframeEdit::Delete, 3);
  }
}

TEST_F(KeyframeStore, TheLastDeleteBlanksTheSpectrumOnlyWithoutADrawing) {
  const auto spectrumHasBars = [] {
    for (int y = 0; y < kCanvasHeight; ++y)
      if (gui::canvasPixel(kSpectrumCanvas, 17, y) == kCyan) return true;
    return false;
  };
  gui::setWidgetEnabled(kLogCheckBox, true);
  add(2, 0.0, 0.5);
  ASSERT_TRUE(spectrumHasBars());
  s.drawnPoints = {"10;20"};
  doubleClick(2);
  EXPECT_TRUE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_TRUE(spectrumHasBars());

  add(2, 0.0, 0.5);
  s.drawnPoints.clear();
  doubleClick(2);
  EXPECT_FALSE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_FALSE(spectrumHasBars());
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 17, 150), kBlack);
}

TEST_F(KeyframeStore, LoadingASlotGivesItsAmplitudesWithTheLowestSlotsPhases) {
  storeInto(1, {{1, 0.0, 0.4}, {2, 0.3, 0.0}});  // slot 1: a cosine and a sine
  storeInto(3, {{1, 0.5, 0.0}, {2, 0.0, -0.2}});  // slot 3: the other way round
  s.sineCoeff.fill(9.0);

  loadSlotIntoEditor(s, 3);
  EXPECT_DOUBLE_EQ(s.harmonicAmp[0], 0.5);
  EXPECT_DOUBLE_EQ(s.harmonicAmp[1], 0.2);
  EXPECT_DOUBLE_EQ(s.cosineCoeff[0], 0.5);  // slot 1's phase: a cosine
  EXPECT_DOUBLE_EQ(s.sineCoeff[0], 0.0);
  EXPECT_DOUBLE_EQ(s.sineCoeff[1], 0.2);    // slot 1's phase: a sine
  EXPECT_NEAR(s.cosineCoeff[1], 0.0, 1e-16);
  EXPECT_EQ(s.sineCoeff[5], 0.0);
  // Dropped on the waveform canvas, the cycle drawn is the resynthesis of
  // these: its start is 0.5 (cosine), not 0.
  s.sineCoeff.fill(9.0);
  dragSlot(3, kWaveCanvas);
  EXPECT_DOUBLE_EQ(s.harmonicAmp[0], 0.5);
  EXPECT_DOUBLE_EQ(s.sineCoeff[1], 0.2);
  EXPECT_NEAR(s.waveTable[0], 0.5, 1e-9);
}

}  // namespace
