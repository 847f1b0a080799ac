// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu's history as plain data: where undo and redo stand, the redo
// branch a new step drops, a slider's burst joined into one step, the saved
// marks and the file names a Save gives, and the bytes it holds (shared
// pieces once) within its bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "core/undo_history.h"

namespace {

using Clock = std::chrono::steady_clock;

UndoSnapshot snapshotOf(int attack, const std::string& path = "") {
  UndoSnapshot x;
  auto in = std::make_shared<Instrument>();
  in->attack = attack;
  x.instrument = in;
  x.instrumentPath = x.captionPath = path;
  return x;
}

// A step from the window after the newest one (sharing its instrument, as a capture does) to attack.
UndoStep stepTo(const UndoHistory& h, int attack, const std::string& name = "Set Attack") {
  UndoStep step;
  step.name = name;
  step.before = currentSnapshot(h) != nullptr ? *currentSnapshot(h) : snapshotOf(1);
  step.after = snapshotOf(attack, step.before.instrumentPath);
  return step;
}

int attackAt(const UndoSnapshot& x) { return x.instrument->attack; }

TEST(UndoHistory, UndoRedoAndTheBranchANewStepDrops) {
  UndoHistory h;
  EXPECT_EQ(stepToUndo(h), nullptr);
  EXPECT_EQ(stepToRedo(h), nullptr);
  for (int attack : {10, 20, 30}) recordStep(h, stepTo(h, attack, "A" + std::to_string(attack)), false);
  ASSERT_NE(stepToUndo(h), nullptr);
  EXPECT_EQ(stepToUndo(h)->name, "A30");
  EXPECT_EQ(attackAt(takeUndo(h)), 20);
  EXPECT_EQ(attackAt(takeUndo(h)), 10);
  EXPECT_EQ(stepToRedo(h)->name, "A20");
  EXPECT_EQ(attackAt(takeRedo(h)), 20);
  recordStep(h, stepTo(h, 99, "A99"), false);
  EXPECT_EQ(h.steps.size(), 3u);
  EXPECT_EQ(h.saved.size(), 4u);
  EXPECT_EQ(stepToRedo(h), nullptr) << "A30 went with the new step";
  EXPECT_EQ(stepToUndo(h)->name, "A99");
  EXPECT_EQ(attackAt(takeUndo(h)), 20);
}

TEST(UndoHistory, ASlidersBurstJoinsItsNewestStepOnly) {
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  UndoHistory h;
  UndoStep burst = stepTo(h, 10);
  burst.burstSlider = 11;
  burst.lastChange = t0;
  recordStep(h, burst, false);
  struct Case {
    const char* what;
    int slider;
    std::chrono::milliseconds after;
    bool joins;
  } cases[] = {
      {"the same slider soon after", 11, std::chrono::milliseconds(900), true},
      {"again, counted from the last change", 11, std::chrono::milliseconds(1800), true},
      {"after a pause", 11, std::chrono::milliseconds(3000), false},
      {"another slider", 12, std::chrono::milliseconds(1900), false},
      {"no slider", 0, std::chrono::milliseconds(1850), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(joinSliderBurst(h, c.slider, t0 + c.after, snapshotOf(77)), c.joins);
  }
  EXPECT_EQ(h.steps.size(), 1u);
  EXPECT_EQ(attackAt(h.steps[0].after), 77);
  takeUndo(h);
  EXPECT_FALSE(joinSliderBurst(h, 11, t0 + std::chrono::milliseconds(1900), snapshotOf(78)))
      << "an undone step takes no more changes";
}

// New (opens a document, as saved), two edits, Save As "a", another edit,
// Open "b" (as saved): the marks and names at every position.
TEST(UndoHistory, SavedMarksAndTheNamesASaveGives) {
  UndoHistory h;
  UndoStep fresh = stepTo(h, 1, "New");
  fresh.opensDocument = true;
  recordStep(h, fresh, true);
  recordStep(h, stepTo(h, 10), false);
  recordStep(h, stepTo(h, 20), false);
  EXPECT_TRUE(unsavedChanges(h));
  markSaved(h, "/x/a.sonaquill", "/x/a.sonaquill");
  EXPECT_FALSE(unsavedChanges(h));
  recordStep(h, stepTo(h, 30), false);
  UndoStep open = stepTo(h, 40, "Open b.sonaquill");
  open.after.instrumentPath = open.after.captionPath = "/x/b.sonaquill";
  open.opensDocument = true;
  recordStep(h, open, true);

  // Position p: after step p - 1. The steps: New, 10, 20, 30, Open b.
  const struct {
    size_t position;
    const char* path;
    bool unsaved;
  } positions[] = {
      {0, "", false},                // the first window, before New
      {1, "/x/a.sonaquill", true},   // New's window: the document saved later as a
      {2, "/x/a.sonaquill", true},
      {3, "/x/a.sonaquill", false},  // as saved
      {4, "/x/a.sonaquill", true},
      {5, "/x/b.sonaquill", false},  // b as opened
  };
  while (stepToUndo(h) != nullptr) takeUndo(h);
  for (const auto& p : positions) {
    SCOPED_TRACE(p.position);
    ASSERT_EQ(h.done, p.position);
    const UndoSnapshot& here = p.position == 0 ? h.steps[0].before : h.steps[p.position - 1].after;
    EXPECT_EQ(here.instrumentPath, p.path);
    if (p.position < h.steps.size()) {
      EXPECT_EQ(h.steps[p.position].before.instrumentPath, p.path);
    }
    EXPECT_EQ(unsavedChanges(h), p.unsaved);
    if (stepToRedo(h) != nullptr) takeRedo(h);
  }

  // Saving b's window as a: the window as saved earlier is no longer a's.
  markSaved(h, "/x/a.sonaquill", "/x/a.sonaquill");
  takeUndo(h);
  takeUndo(h);
  EXPECT_TRUE(unsavedChanges(h)) << "position 3 held a as it was";
}

TEST(UndoHistory, BytesCountSharedPiecesOnce) {
  UndoHistory h;
  recordStep(h, stepTo(h, 10), false);
  const size_t one = h.bytes;
  recordStep(h, stepTo(h, 20), false);  // its before is the first step's after
  EXPECT_EQ(h.bytes, undoHistoryBytes(h));
  const size_t shared = h.bytes - one;
  UndoStep copied = stepTo(h, 30);
  copied.before = snapshotOf(20);  // the same window, not shared
  recordStep(h, copied, false);
  EXPECT_EQ(h.bytes - one - shared, shared + sizeof(Instrument) + 32) << "one more instrument and its block";

  // Drawn points: a piece shared at the same index is counted once.
  auto bytesWith = [](bool sharedPiece) {
    UndoHistory points;
    auto piece = std::make_shared<const std::vector<DrawnPoint>>(1000);
    UndoStep stroke = stepTo(points, 10);
    stroke.after.drawnPoints = {piece};
    recordStep(points, stroke, false);
    UndoStep next = stepTo(points, 20);  // a stroke more: the old points, then 10 new ones
    next.after.drawnPoints = {sharedPiece ? piece : std::make_shared<const std::vector<DrawnPoint>>(*piece),
                              std::make_shared<const std::vector<DrawnPoint>>(10)};
    recordStep(points, next, false);
    return points.bytes;
  };
  EXPECT_EQ(bytesWith(false) - bytesWith(true), sizeof(std::vector<DrawnPoint>) + 1000 * sizeof(DrawnPoint) + 32);
}

// Steps of 24 MB of drawn points each: the oldest go once the bytes pass the
// bound, and with them what the next one's window before it shares with them
// then counts for that one; the newest stays. And no more than the step limit.
TEST(UndoHistory, BoundedInStepsAndBytes) {
  UndoHistory h;
  constexpr size_t kPoints = 3'000'000;  // 24 MB
  for (int k = 0; k < 3; ++k) {
    UndoStep step = stepTo(h, 10 + k);
    step.after.drawnPoints = {std::make_shared<const std::vector<DrawnPoint>>(kPoints)};
    recordStep(h, step, false);
  }
  // Three steps hold four lists (72 MB); two of them hold three, as their
  // befores hold the lists after the steps before them: one step is left.
  EXPECT_EQ(h.steps.size(), 1u);
  EXPECT_LE(h.bytes, kUndoByteLimit);
  EXPECT_GT(h.bytes, 2 * kPoints * sizeof(DrawnPoint));
  EXPECT_EQ(h.bytes, undoHistoryBytes(h));
  EXPECT_EQ(attackAt(h.steps.back().after), 12);
  EXPECT_EQ(h.done, 1u);
  EXPECT_EQ(h.saved.size(), 2u);

  UndoHistory many;
  for (size_t k = 0; k < kUndoStepLimit + 10; ++k) recordStep(many, stepTo(many, static_cast<int>(k)), false);
  EXPECT_EQ(many.steps.size(), kUndoStepLimit);
  EXPECT_EQ(attackAt(many.steps.front().after), 10);
  EXPECT_EQ(many.bytes, undoHistoryBytes(many));
}

}  // namespace
