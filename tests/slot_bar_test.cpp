// SPDX-License-Identifier: GPL-3.0-or-later
// The slot bar: storing with a click after a pick-up, clearing with a
// double-click, moving and exchanging by drag and drop, loading into the
// editor, drops that did not come from a slot, and the invariants over a long
// random sequence of user actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/voice.h"
#include "morph/render_view.h"
#include "morph_fixture.h"

namespace {

using morph_test::Partial;
using morph_test::startedDrags;

// An entry holds the harmonic number counted from 1, then its sine and cosine parts. Arrays count
// from 0, so harmonic 1 with 0.5 is read back as morphAmp[0] == 0.5.
const std::vector<Partial> kCosine = {{1, 0.0, 0.5}};
// Differs from kCosine both in its harmonics and in the strength of harmonic 1 (0.1 against 0.5),
// so sets, pictures and amplitudes of the two can be told apart after a move or an exchange.
const std::vector<Partial> kThirdSine = {{3, 0.4, 0.0}, {1, 0.0, 0.1}};


// Slots are numbered from 1, and one number serves as the slot's widget, its picture and its
// timeline point. The helpers read pixels back from the toolkit, so a test sees what was drawn as
// well as what the state record says.
class SlotBar : public morph_test::MorphFixture {
 protected:
  // One pixel that is not white makes the slot count as filled. The random test relies on this, so
  // a shape used there must leave a mark in its thumbnail.
  bool slotIsBlank(int n) const {
    for (int y = 0; y < kSlotPictureHeight; ++y)
      for (int x = 0; x < kSlotPictureWidth; ++x)
        if (gui::imagePixel(n, x, y) != kWhite) return false;
    return true;
  }
  // Returns a copy, row by row, so a picture taken before a drag can still be compared after the
  // slot's image was overwritten.
  std::vector<uint32_t> picture(int n) const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSlotPictureHeight; ++y)
      for (int x = 0; x < kSlotPictureWidth; ++x) pixels.push_back(gui::imagePixel(n, x, y));
    return pixels;
  }
  // Looks at the point's present x, cut to a whole pixel, so it follows a point that was moved. It
  // catches a colour changed in the state but not redrawn.
  uint32_t pointPixel(int n) const {
    return gui::canvasPixel(kTimelineCanvas, static_cast<int>(s.timelinePoints[n].x), 15);
  }
  // A set hides both the order and any duplicates of the free list. Where a duplicate matters, the
  // tests also look at s.freeSlots itself.
  std::set<int> freeSet() const { return {s.freeSlots.begin(), s.freeSlots.end()}; }
  bool renderViewIsBlack() const {
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x)
        if (gui::canvasPixel(kRenderCanvas, x, y) != kBlack) return false;
    return true;
  }
};

TEST_F(SlotBar, AClickAfterAPickupStoresTheEditorsHarmonics) {
  armPickup(kCosine);
  slotEvent(3, gui::EventType::LeftClick);
  // Storing uses up the pick-up, so a further click on a slot stores nothing until the next one.
  EXPECT_FALSE(s.pickupPending);
  EXPECT_EQ(freeSet(), (std::set<int>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(pointColor(s, 3), kGreen);
  EXPECT_EQ(pointPixel(3), kGreen);
  // keyframeCount counts harmonics, not slots: 32 for each stored slot.
  ASSERT_EQ(s.keyframeCount, 32);
  EXPECT_EQ(storedSlotsInOrder(), std::vector<int64_t>{3});
  EXPECT_EQ(s.morphAmp[0], 0.5);
  // The render view's table replaced the schedule's on the clipboard.
  EXPECT_EQ(gui::clipboardText().substr(0, 4), "0;0\r");
  EXPECT_FALSE(renderViewIsBlack());
  // The voice got the new set.
  const MorphUnit* unit = s.morphPublished.load();
  // Has to be an ASSERT, since the lines below dereference the unit.
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->keyframeCount, 32);
  EXPECT_EQ(unit->morphAmp[0], 0.5);
}

TEST_F(SlotBar, TheThumbnailIsTheSpectrumShrunkByAveraging) {
  storeInto(2, kCosine);
  // Harmonic 1 at amplitude 0.5: a bar two columns wide in the 257 x 151
  // thumbnail, which shrinks to 86 x 50. Averaging leaves a darker cyan where
  // the bar covers part of a pixel; dropping pixels would give pure colours only.
  bool partlyCyan = false, black = false;
  for (uint32_t p : picture(2)) {
    black |= p == kBlack;
    // Red sits in the lowest byte and blue in the third: 0x808000 gives blue 0x80, green 0x80, red
    // 0, a half-bright cyan. Full cyan and black both fail the test below, so only an averaged
    // pixel sets the flag.
    const uint32_t blue = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, red = p & 0xFF;
    partlyCyan |= red == 0 && blue == green && blue > 0 && blue < 0xFF;
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(partlyCyan);
  // The shrinking happened in the scratch image, which the picture copies.
  for (int y = 0; y < kSlotPictureHeight; ++y)
    for (int x = 0; x < kSlotPictureWidth; ++x)
      ASSERT_EQ(gui::imagePixel(kScratchImage, x, y), gui::imagePixel(2, x, y)) << x << "," << y;
}

TEST_F(SlotBar, StoringIntoAnOccupiedSlotReplacesItsPicture) {
  // Slot 5 keeps a reference copy of the set that slot 3 receives later.
  storeInto(5, kThirdSine);
  const auto thirdSine = picture(5);
  storeInto(3, kCosine);
  const auto cosine = picture(3);
  // If the two pictures were equal, the comparison after the replacement would prove nothing.
  ASSERT_NE(cosine, thirdSine);
  storeInto(3, kThirdSine);
  EXPECT_EQ(picture(3), thirdSine);
  EXPECT_EQ(pointColor(s, 3), kGreen);
  EXPECT_EQ(pointPixel(3), kGreen);
  // Slot 3 is listed once although it was stored into twice, and comes before slot 5, which was
  // filled first.
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{3, 5}));
  EXPECT_EQ(s.keyframes[3], s.keyframes[5]);
}

// Each refusal is tried alone: first the right mode without a pick-up, then a pick-up in the wrong
// mode.
TEST_F(SlotBar, AClickWithoutPickupOrInDrawingModeDoesNothing) {
  setTable(kCosine);
  s.editorMode = EditorMode::Rendered;
  slotEvent(1, gui::EventType::LeftClick);  // no pick-up
  s.editorMode = EditorMode::Drawing;
  s.pickupPending = true;
  slotEvent(1, gui::EventType::LeftClick);  // drawing mode
  EXPECT_TRUE(storedSlotsInOrder().empty());
  EXPECT_EQ(s.keyframeCount, 0);
  EXPECT_EQ(s.freeSlots.size(), 8u);
  // A refused click leaves the pick-up pending.
  EXPECT_TRUE(s.pickupPending);
  EXPECT_TRUE(slotIsBlank(1));
}

TEST_F(SlotBar, ADoubleClickStoresWithItsFirstClickThenClears) {
  armPickup(kCosine);
  doubleClick(4);
  EXPECT_TRUE(storedSlotsInOrder().empty());
  EXPECT_EQ(s.keyframeCount, 0);
  EXPECT_EQ(pointColor(s, 4), kGrey);
  EXPECT_EQ(pointPixel(4), kGrey);
  EXPECT_EQ(freeSet().size(), 8u);
  EXPECT_EQ(s.freeSlots.size(), 8u);  // no duplicate
  EXPECT_TRUE(slotIsBlank(4));
  EXPECT_TRUE(renderViewIsBlack());
  // An emptied bar still publishes a unit, one with a count of 0, not a null pointer.
  EXPECT_EQ(s.morphPublished.load()->keyframeCount, 0);  // the voice goes silent
}

TEST_F(SlotBar, DoubleClickingAFreeSlotStillRebuilds) {
  storeInto(1, kCosine);
  // A marker text: only a redraw of the render view replaces it, which shows that the rebuild ran.
  gui::setClipboardText("stale");
  doubleClick(6);
  EXPECT_EQ(s.freeSlots.size(), 7u);
  // Slot 6 was free already, so clearing it must not enter it in the free list a second time.
  EXPECT_EQ(std::count(s.freeSlots.begin(), s.freeSlots.end(), 6), 1);
  EXPECT_EQ(gui::clipboardText().substr(0, 4), "0;0\r");  // the render view, drawn again
  EXPECT_EQ(s.keyframeCount, 32);
}

TEST_F(SlotBar, DraggingAnOccupiedSlotOntoAFreeOneMovesIt) {
  storeInto(2, kCosine);
  const auto storedPicture = picture(2);
  dragSlot(2, 5);
  ASSERT_EQ(startedDrags(), std::vector<int>{2});
  EXPECT_TRUE(slotIsBlank(2));
  EXPECT_EQ(picture(5), storedPicture);
  EXPECT_EQ(pointColor(s, 5), kGreen);
  EXPECT_EQ(pointColor(s, 2), kGrey);
  EXPECT_EQ(pointPixel(5), kGreen);
  EXPECT_EQ(pointPixel(2), kGrey);
  EXPECT_EQ(freeSet(), (std::set<int>{1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(storedSlotsInOrder(), std::vector<int64_t>{5});
  // The drop resets the image number to -1, so nothing is left over for the next drop.
  EXPECT_EQ(s.droppedImage, -1);
}

TEST_F(SlotBar, DraggingOntoAnOccupiedSlotExchangesSetsAndPictures) {
  storeInto(2, kCosine);
  storeInto(5, kThirdSine);
  const auto picture2 = picture(2), picture5 = picture(5);
  ASSERT_NE(picture2, picture5);
  // Holds 64 values, slot 2's 32 followed by slot 5's 32. After the exchange the old second half
  // must come first.
  const std::vector<double> amp = s.morphAmp;
  dragSlot(2, 5);
  EXPECT_EQ(picture(2), picture5);
  EXPECT_EQ(picture(5), picture2);
  EXPECT_EQ(pointColor(s, 2), kGreen);
  EXPECT_EQ(pointColor(s, 5), kGreen);
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{2, 5}));
  EXPECT_EQ(std::vector<double>(s.morphAmp.begin(), s.morphAmp.begin() + 32),
            std::vector<double>(amp.begin() + 32, amp.end()));
  // Index 32 is harmonic 1 of the second stored slot. It now holds the 0.5 that stood at index 0,
  // so the voice got the exchange too.
  EXPECT_EQ(s.morphPublished.load()->morphAmp[32], amp[0]);
}

TEST_F(SlotBar, DroppingASlotOnItselfChangesNothingButRedraws) {
  storeInto(3, kCosine);
  storeInto(4, kThirdSine);
  const auto list = s.keyframes;
  const auto picture3 = picture(3);
  gui::setClipboardText("stale");
  dragSlot(3, 3);
  EXPECT_EQ(s.keyframes, list);
  EXPECT_EQ(picture(3), picture3);
  EXPECT_EQ(pointColor(s, 3), kGreen);
  EXPECT_NE(gui::clipboardText(), "stale");
}

TEST_F(SlotBar, DroppingOnACanvasLoadsTheSlotIntoTheEditor) {
  storeInto(1, kCosine);
  storeInto(3, kThirdSine);
  // The mode and the amplitudes start out different from what the load must produce.
  s.editorMode = EditorMode::Drawing;
  s.harmonicAmp.fill(0.0);
  for (int canvas : {kSpectrumCanvas, kWaveCanvas}) {
    SCOPED_TRACE(canvas);
    // Enabled again for each canvas, so that finding it disabled is the work of this drop.
    gui::setWidgetEnabled(kRenderButton, true);
    dragSlot(3, canvas);
    EXPECT_EQ(s.editorMode, EditorMode::Rendered);
    EXPECT_FALSE(gui::widgetEnabled(kRenderButton));
    EXPECT_DOUBLE_EQ(s.harmonicAmp[2], 0.4);
    EXPECT_DOUBLE_EQ(s.harmonicAmp[0], 0.1);
    EXPECT_DOUBLE_EQ(s.sineCoeff[2], 0.0);  // slot 1's phase of harmonic 3 is a cosine
    // The amplitude comes from slot 3, the phase from slot 1: the 0.4 stored as a sine comes back
    // as a cosine.
    EXPECT_DOUBLE_EQ(s.cosineCoeff[2], 0.4);
  }
  EXPECT_EQ(storedSlotsInOrder(), (std::vector<int64_t>{1, 3}));
}

TEST_F(SlotBar, AFreeSlotStartsNoDragButIsRemembered) {
  slotEvent(6, gui::EventType::DragStart);
  EXPECT_TRUE(startedDrags().empty());
  // The source is noted even when no drag starts, so a drop has to check that the slot it names is
  // filled.
  EXPECT_EQ(s.dragSourceSlot, 6);
}

TEST_F(SlotBar, APickupThenPressAndMoveStoresFirstAndDragsTheNewPicture) {
  armPickup(kCosine);
  slotEvent(7, gui::EventType::LeftClick);
  dragSlot(7, 8);
  EXPECT_EQ(startedDrags(), std::vector<int>{7});
  EXPECT_EQ(storedSlotsInOrder(), std::vector<int64_t>{8});
  EXPECT_FALSE(slotIsBlank(8));
}

// Drops that are not a slot drag of this window change nothing at all.
TEST_F(SlotBar, DropsThatDidNotComeFromAStoredSlotChangeNothing) {
  storeInto(2, kCosine);
  storeInto(4, kThirdSine);
  const auto list = s.keyframes;
  const auto freeBefore = s.freeSlots;
  const auto picture2 = picture(2);
  const auto amp = s.harmonicAmp;
  ASSERT_TRUE(gui::createImage(77, 40, 40));  // an image from another program
  struct Case {
    const char* name;
    int source;  // dragSourceSlot at the drop
    int target;
    int image;
    bool own;
  };
  // The foreign rows name a filled source slot, so only the image can be the reason for refusal.
  // The two rows after them carry slot 2's real picture, so only the source can. The last has a
  // good source but no image.
  const Case cases[] = {
      {"foreign image on a free slot", 2, 6, 77, false},
      {"foreign image on an occupied slot", 2, 4, 77, false},
      {"foreign image on the spectrum canvas", 2, kSpectrumCanvas, 77, false},
      {"foreign image on the waveform canvas", 4, kWaveCanvas, 77, false},
      {"no drag attempted yet", 0, 6, 2, true},
      {"the last attempt was on a free slot", 7, 6, 2, true},
      {"a drop without image data", 2, 6, -1, true},
  };
  // The state is not rebuilt between cases, so each one must leave it untouched for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.dragSourceSlot = c.source;
    drop(c.target, c.image, c.own);
    EXPECT_EQ(s.keyframes, list);
    EXPECT_EQ(s.freeSlots, freeBefore);
    for (int n = 1; n <= kSlotCount; ++n) EXPECT_EQ(pointColor(s, n), (n == 2 || n == 4) ? kGreen : kGrey);
    EXPECT_EQ(picture(2), picture2);
    EXPECT_TRUE(slotIsBlank(6));
    EXPECT_EQ(s.harmonicAmp, amp);
    EXPECT_EQ(s.droppedImage, -1);
  }
}

// A long random sequence of what a user can do; after every action the slots,
// the points, the list, the arrays and the published unit agree.
TEST_F(SlotBar, InvariantsHoldOverARandomSequenceOfActions) {
  // The fixed seed makes a failing step repeatable with the same standard library; the
  // distribution below may give other numbers with another one.
  std::mt19937 random(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const std::vector<std::vector<Partial>> shapes = {kCosine, kThirdSine, {{2, 0.3, 0.3}, {9, 0.0, -0.2}},
                                                    {{32, 0.05, 0.0}, {1, -0.6, 0.0}}};
  ASSERT_TRUE(gui::createImage(77, 10, 10));
  const int kActions = 3000;
  for (int step = 0; step < kActions; ++step) {
    // The range must match the case labels below; a new action needs a larger upper bound.
    const int action = pick(0, 7);
    const int slot = pick(1, 8);
    switch (action) {
      case 0: storeInto(slot, shapes[pick(0, 3)]); break;
      case 1: doubleClick(slot); break;
      case 2: dragSlot(slot, pick(1, 8)); break;
      case 3: dragSlot(slot, pick(0, 1) ? kSpectrumCanvas : kWaveCanvas); break;
      case 4: drop(pick(0, 1) ? slot : kWaveCanvas, 77, false); break;
      case 5: {
        // The ranges reach below 0 and past 735, the limit checked for the last point, so drags
        // beyond both ends are tried as well.
        const int from = pick(-10, 770), to = pick(-20, 780);
        timelineMove(from, 15);
        timelineMove((from + to) / 2, pick(-5, 35));
        timelineMove(to, pick(0, 30));
        timelineRelease(to, 15);
        break;
      }
      case 6: gui::setSliderPosition(kResolutionSlider, pick(3, 50)); handleResolutionSlider(s); break;
      case 7: slotEvent(slot, gui::EventType::LeftClick); break;  // a click without a pick-up
    }
    SCOPED_TRACE(testing::Message() << "step " << step << ", action " << action << ", slot " << slot);
    int stored = 0;
    for (int n = 1; n <= kSlotCount; ++n) {
      // Exactly one entry counts as free. A slot entered twice would be taken as filled here and
      // fail the colour check, as its point is grey.
      const bool isFree = std::count(s.freeSlots.begin(), s.freeSlots.end(), n) == 1;
      const int elements = s.keyframes[n] ? kHarmonicCount : 0;
      ASSERT_EQ(pointColor(s, n), isFree ? kGrey : kGreen) << n;
      ASSERT_EQ(elements, isFree ? 0 : 32) << n;
      ASSERT_EQ(slotIsBlank(n), isFree) << n;
      stored += !isFree;
    }
    ASSERT_EQ(s.freeSlots.size() + stored, 8u);
    if (stored > 0) {
      ASSERT_EQ(s.morphAmp.size(), 32u * stored);
    }
    // With no slot or one slot stored the list still has a single entry; from two on it has one
    // for each slot.
    ASSERT_EQ(s.keySampleOffset.size(), stored >= 2 ? static_cast<size_t>(stored) : 1u);
    for (int n = 2; n <= kSlotCount; ++n) {
      // Neighbouring points stay in order and 10 to 105 apart. Seven gaps of 105 make 735, the
      // limit checked for the last point.
      const double gap = s.timelinePoints[n].x - s.timelinePoints[n - 1].x;
      ASSERT_TRUE(gap >= 10 && gap <= 105) << n;
    }
    ASSERT_LE(s.timelinePoints[8].x, 735);
    // Placed after the checks above, so these actions too are held to the rules for slots and
    // points.
    if (action == 4 || action == 6 || action == 7) continue;  // these publish nothing new
    const MorphUnit* unit = s.morphPublished.load();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->keyframeCount, 32 * stored);
    ASSERT_EQ(s.keyframeCount, 32 * stored);
    // The lengths are compared first because std::equal, given one end only, reads as many
    // elements from the unit as the state's array has.
    ASSERT_EQ(unit->offsetCount, static_cast<int>(s.keySampleOffset.size()));
    ASSERT_TRUE(std::equal(s.keySampleOffset.begin(), s.keySampleOffset.end(), unit->keySampleOffset));
    ASSERT_EQ(unit->ampCount, static_cast<int>(s.morphAmp.size()));
    ASSERT_TRUE(std::equal(s.morphAmp.begin(), s.morphAmp.end(), unit->morphAmp));
    ASSERT_TRUE(std::equal(s.phaseSin.begin(), s.phaseSin.end(), unit->phaseSin));
    ASSERT_TRUE(std::equal(s.phaseCos.begin(), s.phaseCos.end(), unit->phaseCos));
  }
}

}  // namespace
