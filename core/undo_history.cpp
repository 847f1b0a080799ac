// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu's history. GUI thread only.
//
// Snapshots follow one another in the order before(0), after(0), before(1),
// after(1), ...; a capture shares pieces only with the snapshot just before
// it in that order (app/window_snapshot), and a piece that a later snapshot
// shares sits at the same index. So the bytes of a snapshot are what it does
// not share with its predecessor, and the history's bytes are their sum.
#include "core/undo_history.h"

#include <cassert>

#include "core/instrument.h"

namespace {

// What a snapshot holds beyond what it shares with the one before it (null: none).
size_t snapshotBytes(const UndoSnapshot& x, const UndoSnapshot* previous) {
  constexpr size_t kSharedBlock = 32;  // a shared pointer's control block, allocated with its object
  size_t bytes = x.instrumentPath.size() + x.captionPath.size();
  if (x.instrument && (previous == nullptr || previous->instrument != x.instrument))
    bytes += sizeof(Instrument) + kSharedBlock;
  bytes += x.drawnPoints.capacity() * sizeof(x.drawnPoints[0]);
  for (size_t i = 0; i < x.drawnPoints.size(); ++i) {
    const auto& piece = x.drawnPoints[i];
    if (previous != nullptr && i < previous->drawnPoints.size() && previous->drawnPoints[i] == piece) continue;
    bytes += sizeof(*piece) + piece->capacity() * sizeof(DrawnPoint) + kSharedBlock;
  }
  return bytes;
}

// Step k with its before measured against the step before it (or nothing).
size_t stepBytes(const UndoStep& step, const UndoStep* previous) {
  return sizeof(UndoStep) + step.name.size() + snapshotBytes(step.before, previous ? &previous->after : nullptr) +
         snapshotBytes(step.after, &step.before);
}

// The snapshot of position p: after the step before it, or before the first step.
UndoSnapshot* positionSnapshot(UndoHistory& h, size_t p) {
  if (p > 0) return &h.steps[p - 1].after;
  return h.steps.empty() ? nullptr : &h.steps[0].before;
}

void dropOldestStep(UndoHistory& h) {
  const size_t first = stepBytes(h.steps[0], nullptr);
  if (h.steps.size() > 1) {
    // The second step's before no longer shares anything with a step before it.
    h.bytes -= stepBytes(h.steps[1], &h.steps[0]);
    h.bytes += stepBytes(h.steps[1], nullptr);
  }
  h.bytes -= first;
  h.steps.pop_front();
  h.saved.pop_front();
  h.done -= 1;
}

}  // namespace

size_t undoHistoryBytes(const UndoHistory& h) {
  size_t bytes = 0;
  for (size_t k = 0; k < h.steps.size(); ++k) bytes += stepBytes(h.steps[k], k > 0 ? &h.steps[k - 1] : nullptr);
  return bytes;
}

void recordStep(UndoHistory& h, UndoStep step, bool resultSaved) {
  h.steps.erase(h.steps.begin() + static_cast<std::ptrdiff_t>(h.done), h.steps.end());
  h.saved.resize(h.done + 1);
  h.steps.push_back(std::move(step));
  h.saved.push_back(resultSaved);
  h.done = h.steps.size();
  h.bytes = undoHistoryBytes(h);
  while (h.steps.size() > kUndoStepLimit || (h.bytes > kUndoByteLimit && h.steps.size() > 1)) dropOldestStep(h);
}

bool joinSliderBurst(UndoHistory& h, int slider, std::chrono::steady_clock::time_point now,
                     const UndoSnapshot& after) {
  if (slider == 0 || h.steps.empty() || h.done != h.steps.size()) return false;
  UndoStep& newest = h.steps.back();
  if (newest.burstSlider != slider || now - newest.lastChange > kSliderBurstGap) return false;
  newest.after = after;
  newest.lastChange = now;
  h.saved.back() = false;
  h.bytes = undoHistoryBytes(h);
  return true;
}

const UndoStep* stepToUndo(const UndoHistory& h) { return h.done > 0 ? &h.steps[h.done - 1] : nullptr; }
const UndoStep* stepToRedo(const UndoHistory& h) { return h.done < h.steps.size() ? &h.steps[h.done] : nullptr; }

const UndoSnapshot& takeUndo(UndoHistory& h) {
  assert(h.done > 0 && "undo needs a step done");
  h.done -= 1;
  return h.steps[h.done].before;
}

const UndoSnapshot& takeRedo(UndoHistory& h) {
  assert(h.done < h.steps.size() && "redo needs a step undone");
  h.done += 1;
  return h.steps[h.done - 1].after;
}

const UndoSnapshot* currentSnapshot(const UndoHistory& h) {
  if (h.done > 0) return &h.steps[h.done - 1].after;
  return h.steps.empty() ? nullptr : &h.steps[0].before;
}

bool unsavedChanges(const UndoHistory& h) { return !h.saved[h.done]; }

void markSaved(UndoHistory& h, const std::string& instrumentPath, const std::string& captionPath) {
  // This document's positions: back to the step that opened it, forward to the next one that opens another.
  size_t first = h.done, last = h.done;
  while (first > 0 && !h.steps[first - 1].opensDocument) --first;
  while (last < h.steps.size() && !h.steps[last].opensDocument) ++last;
  auto rename = [&](UndoSnapshot& x) {
    x.instrumentPath = instrumentPath;
    x.captionPath = captionPath;
  };
  for (size_t p = first; p <= last; ++p) {
    if (p > 0) rename(h.steps[p - 1].after);
    if (p < h.steps.size()) rename(h.steps[p].before);
  }
  // The file now holds this position, and no other position that names it.
  for (size_t p = 0; p < h.saved.size(); ++p) {
    const UndoSnapshot* x = positionSnapshot(h, p);
    if (x != nullptr && x->instrumentPath == instrumentPath) h.saved[p] = false;
  }
  h.saved[h.done] = true;
  h.bytes = undoHistoryBytes(h);
}

void clearHistory(UndoHistory& h) {
  h.steps.clear();
  h.done = 0;
  h.saved.assign(1, true);
  h.bytes = 0;
}
