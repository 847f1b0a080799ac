// The keyframe store: the element text, the grouping by slot, the four list
// operations, the arrays rebuilt from the text, and loading a slot back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/text_fields.h"
#include "morph_fixture.h"

namespace {

using morph_test::Partial;

class KeyframeStore : public morph_test::MorphFixture {
 protected:
  // "Add" of a cycle whose harmonic 1 has the given coefficients.
  void add(int slot, double sine, double cosine) {
    setTable({{1, sine, cosine}});
    editKeyframes(s, "Add", slot, 0);
  }
  std::vector<double> amplitudesOf(int64_t slot) const {
    std::vector<double> amps;
    for (const std::string& e : s.keyframes)
      if (keyframeSlot(e) == slot) amps.push_back(keyframeAmplitude(e));
    return amps;
  }
};

TEST(KeyframeElement, TextAndFieldsReadBack) {
  struct Case {
    double sine, cosine;
    int slot;
    const char* text;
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
    const std::string text = keyframeElement(c.sine, c.cosine, c.slot);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(keyframeSlot(text), c.slot);
    EXPECT_EQ(keyframeAmplitude(text), c.amplitude);
    EXPECT_EQ(keyframeSine(text), c.readSine);
    EXPECT_EQ(std::signbit(keyframeSine(text)), std::signbit(c.readSine));
    EXPECT_EQ(keyframeCosine(text), c.readCosine);
  }
}

TEST_F(KeyframeStore, AddStoresTheEditorsHarmonicsAsThirtyTwoElements) {
  add(2, 0.3, -0.4);
  ASSERT_EQ(s.keyframes.size(), 32u);
  EXPECT_EQ(s.keyframes[0], "0.5:0.3:-0.4;2");
  for (int h = 1; h < kHarmonicCount; ++h) {
    EXPECT_EQ(keyframeAmplitude(s.keyframes[h]), 0.0) << h;  // analysis noise below 1e-10 rounds away
    EXPECT_EQ(keyframeSlot(s.keyframes[h]), 2) << h;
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

TEST_F(KeyframeStore, StoringAgainReplacesTheSlotsSet) {
  add(3, 0.3, -0.4);
  add(3, 0.0, 0.25);
  ASSERT_EQ(s.keyframes.size(), 32u);
  EXPECT_EQ(textField(s.keyframes[0], 1, ':'), "0.25");
  EXPECT_EQ(keyframeCosine(s.keyframes[0]), 0.25);
  EXPECT_EQ(s.morphAmp.size(), 32u);
  EXPECT_EQ(s.morphAmp[0], 0.25);
}

TEST_F(KeyframeStore, GroupsStandInSlotOrderWithHarmonicsInOrder) {
  add(5, 0.0, 0.5);
  setTable({{1, 0.0, 0.2}, {3, 0.1, 0.0}});
  editKeyframes(s, "Add", 2, 0);
  add(7, 0.7, 0.0);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{2, 5, 7}));
  ASSERT_EQ(s.morphAmp.size(), 96u);
  EXPECT_EQ(s.morphAmp[0], 0.2);   // slot 2, harmonic 1
  EXPECT_EQ(s.morphAmp[2], 0.1);   // slot 2, harmonic 3
  EXPECT_EQ(s.morphAmp[32], 0.5);  // slot 5
  EXPECT_EQ(s.morphAmp[64], 0.7);  // slot 7
  for (size_t i = 0; i < s.keyframes.size(); ++i) EXPECT_EQ(s.morphAmp[i], keyframeAmplitude(s.keyframes[i]));
  // The phases come from slot 2, the lowest.
  EXPECT_EQ(s.phaseSin[0], 0.0);
  EXPECT_EQ(s.phaseCos[0], 1.0);
  EXPECT_EQ(s.phaseSin[2], 1.0);
}

TEST_F(KeyframeStore, ExchangeSwapsSlotNumbersAndASlotWithItselfChangesNothing) {
  add(3, 0.0, 0.3);
  add(6, 0.6, 0.0);
  const std::vector<std::string> before = s.keyframes;
  editKeyframes(s, "Exch", 3, 3);
  EXPECT_EQ(s.keyframes, before);

  editKeyframes(s, "Exch", 3, 6);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{3, 6}));
  EXPECT_EQ(amplitudesOf(3)[0], 0.6);
  EXPECT_EQ(amplitudesOf(6)[0], 0.3);
  EXPECT_EQ(s.keyframes[0], before[32].substr(0, before[32].find(';')) + ";3");
  EXPECT_EQ(s.keyframes[32], before[0].substr(0, before[0].find(';')) + ";6");
  EXPECT_EQ(s.phaseSin[0], 1.0);  // the phases follow the new slot 3
  // Exchanging with a free slot renumbers, as a move would.
  editKeyframes(s, "Exch", 6, 8);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{3, 8}));
}

TEST_F(KeyframeStore, MoveRenumbersAndMayChangeThePhaseSource) {
  add(2, 0.0, 0.2);
  add(4, 0.4, 0.0);
  const std::string moved = s.keyframes[32];
  editKeyframes(s, "Move", 4, 1);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(s.keyframes[0], moved.substr(0, moved.size() - 1) + "1");  // number texts kept character for character
  EXPECT_EQ(s.phaseSin[0], 1.0);
  EXPECT_EQ(s.morphAmp[0], 0.4);
  EXPECT_EQ(s.morphAmp[32], 0.2);
}

TEST_F(KeyframeStore, DeletingMovesThePhaseSourceAndTheLastDeleteKeepsTheArrays) {
  add(1, 0.0, 0.1);
  add(5, 0.5, 0.0);
  editKeyframes(s, "Del", 1, 0);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{5}));
  EXPECT_EQ(s.phaseSin[0], 1.0);
  ASSERT_EQ(s.morphAmp.size(), 32u);
  EXPECT_EQ(s.morphAmp[0], 0.5);

  const auto amp = s.morphAmp;
  const auto sines = s.phaseSin;
  const auto cosines = s.phaseCos;
  editKeyframes(s, "Del", 5, 0);
  EXPECT_TRUE(s.keyframes.empty());
  EXPECT_EQ(s.morphAmp, amp);
  EXPECT_EQ(s.phaseSin, sines);
  EXPECT_EQ(s.phaseCos, cosines);
  // Deleting or moving what is not stored, or an unknown word, changes nothing.
  for (const char* op : {"Del", "Move", "Exch", "add", "Delete", ""}) {
    add(3, 0.0, 0.3);
    const auto before = s.keyframes;
    editKeyframes(s, op, 4, 6);
    EXPECT_EQ(s.keyframes, before) << op;
    editKeyframes(s, "Del", 3, 0);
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
  editKeyframes(s, "Del", 2, 0);
  EXPECT_TRUE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_TRUE(spectrumHasBars());

  add(2, 0.0, 0.5);
  s.drawnPoints.clear();
  editKeyframes(s, "Del", 2, 0);
  EXPECT_FALSE(gui::widgetEnabled(kLogCheckBox));
  EXPECT_FALSE(spectrumHasBars());
  EXPECT_EQ(gui::canvasPixel(kSpectrumCanvas, 17, 150), kBlack);
}

TEST_F(KeyframeStore, LoadingASlotGivesItsAmplitudesWithTheLowestSlotsPhases) {
  setTable({{1, 0.0, 0.4}, {2, 0.3, 0.0}});  // slot 1: a cosine and a sine
  editKeyframes(s, "Add", 1, 0);
  setTable({{1, 0.5, 0.0}, {2, 0.0, -0.2}});  // slot 3: the other way round
  editKeyframes(s, "Add", 3, 0);
  s.sineCoeff.fill(9.0);

  loadSlotIntoEditor(s, 3);
  EXPECT_DOUBLE_EQ(s.harmonicAmp[0], 0.5);
  EXPECT_DOUBLE_EQ(s.harmonicAmp[1], 0.2);
  EXPECT_DOUBLE_EQ(s.cosineCoeff[0], 0.5);  // slot 1's phase: a cosine
  EXPECT_DOUBLE_EQ(s.sineCoeff[0], 0.0);
  EXPECT_DOUBLE_EQ(s.sineCoeff[1], 0.2);    // slot 1's phase: a sine
  EXPECT_NEAR(s.cosineCoeff[1], 0.0, 1e-16);
  EXPECT_EQ(s.sineCoeff[5], 0.0);
  // The cycle drawn is the resynthesis of these: its start is 0.5 (cosine), not 0.
  EXPECT_NEAR(s.waveTable[0], 0.5, 1e-9);
}

}  // namespace
