// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the keyframe, slot, timeline and render view tests: the
// real main window built offscreen, a fresh state record, helpers that give
// the editor a cycle of known harmonics and drive the slot gestures, and the
// morph units freed at the end.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/event_loop.h"
#include "editor/analysis.h"
#include "editor_fixture.h"
#include "engine/morph_unit.h"
#include "event_builder.h"
#include "morph/keyframes.h"
#include "morph/slot_bar.h"
#include "morph/timeline.h"
#include "shell_fixture.h"

namespace morph_test {

// One harmonic of a test cycle: sine and cosine coefficient of harmonic n.
struct Partial {
  int harmonic;
  double sine, cosine;
};

// Images that a slot drag would carry, recorded instead of running a drag.
inline std::vector<int>& startedDrags() {
  static std::vector<int> drags;
  return drags;
}

class MorphFixture : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    startedDrags().clear();
    gui::setImageDragHook([](int image) { startedDrags().push_back(image); });
  }
  void TearDown() override {
    gui::setImageDragHook(nullptr);
    freeAllMorphUnits(s);
    ShellTest::TearDown();
  }

  // The editor's table as the sum of the partials, sampled as the analysis reads it.
  void setTable(const std::vector<Partial>& partials) {
    for (int j = 0; j < kTableSize; ++j) {
      double v = 0.0;
      for (const Partial& p : partials) {
        v += p.sine * harmonicTable().sine[p.harmonic - 1][j] + p.cosine * harmonicTable().cosine[p.harmonic - 1][j];
      }
      s.waveTable[j] = v;
    }
  }
  // The editor in rendered mode with the pick-up armed: the next slot click stores.
  void armPickup(const std::vector<Partial>& partials) {
    setTable(partials);
    s.editorMode = EditorMode::Rendered;
    s.pickupPending = true;
  }
  void slotEvent(int slot, gui::EventType type) { dispatchEvent(s, test_events::widgetEvent(slot, type)); }
  void storeInto(int slot, const std::vector<Partial>& partials) {
    armPickup(partials);
    slotEvent(slot, gui::EventType::LeftClick);
  }
  void doubleClick(int slot) {
    slotEvent(slot, gui::EventType::LeftClick);
    slotEvent(slot, gui::EventType::LeftDoubleClick);
  }
  // A drop as the toolkit queues it, taken from the queue and dispatched.
  void drop(int target, int image, bool fromOwnDrag) {
    gui::injectDrop(target, image, fromOwnDrag);
    dispatchEvent(s, gui::waitEvent());
  }
  // Press on slot `from`, move past the drag distance, release over `target`.
  void dragSlot(int from, int target) {
    slotEvent(from, gui::EventType::DragStart);
    if (!startedDrags().empty() && startedDrags().back() == from) drop(target, from, true);
  }
  void timelineEvent(gui::EventType type, int x, int y, int buttons) {
    dispatchEvent(s, test_events::widgetEvent(kTimelineCanvas, type, x, y, buttons));
  }
  void timelineMove(int x, int y) { timelineEvent(gui::EventType::MouseMove, x, y, gui::kLeftButtonBit); }
  void timelineRelease(int x, int y) { timelineEvent(gui::EventType::LeftUp, x, y, 0); }

  std::vector<double> pointXs() const {
    std::vector<double> xs;
    for (int n = 1; n <= kSlotCount; ++n) xs.push_back(s.timelinePoints[n].x);
    return xs;
  }
  std::vector<int64_t> storedSlotsInOrder() const {
    std::vector<int64_t> slots;
    for (int n = 1; n <= kSlotCount; ++n)
      if (s.keyframes[n]) slots.push_back(n);
    return slots;
  }
};

}  // namespace morph_test
