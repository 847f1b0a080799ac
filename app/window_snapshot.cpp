// SPDX-License-Identifier: GPL-3.0-or-later
// Capturing the window for undo and putting it back. GUI thread only.
//
// Drawn points are kept in pieces: a stroke adds its points to a sketch, so
// the snapshot after it shares the pieces of the one before and adds one
// piece with the stroke's points; render and clear make a new list, which
// starts a new piece. Example: strokes of 300, 200 and 250 points give
// snapshots of pieces [300], [300, 200] and [300, 200, 250], the three lists
// sharing the 300 points.
#include "app/window_snapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/instrument_session.h"
#include "core/instrument.h"
#include "core/state.h"
#include "editor/harmonic_spectrum.h"

namespace {

using Piece = std::shared_ptr<const std::vector<DrawnPoint>>;

bool samePoints(const DrawnPoint* a, const DrawnPoint* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(DrawnPoint)) == 0;
}

// The points as pieces: the leading pieces of previous that they begin with,
// then one new piece with the rest.
std::vector<Piece> piecesOf(std::vector<DrawnPoint>&& points, const UndoSnapshot* previous) {
  std::vector<Piece> pieces;
  size_t at = 0;
  if (previous != nullptr) {
    for (const Piece& piece : previous->drawnPoints) {
      if (at + piece->size() > points.size() || !samePoints(piece->data(), points.data() + at, piece->size())) break;
      pieces.push_back(piece);
      at += piece->size();
    }
  }
  if (at == 0 && !points.empty()) {
    pieces.push_back(std::make_shared<const std::vector<DrawnPoint>>(std::move(points)));
  } else if (at < points.size()) {
    pieces.push_back(std::make_shared<const std::vector<DrawnPoint>>(points.begin() + static_cast<std::ptrdiff_t>(at),
                                                                     points.end()));
  }
  return pieces;
}

size_t pointCount(const std::vector<Piece>& pieces) {
  size_t count = 0;
  for (const Piece& piece : pieces) count += piece->size();
  return count;
}

bool sameDrawnPoints(const std::vector<Piece>& a, const std::vector<Piece>& b) {
  if (pointCount(a) != pointCount(b)) return false;
  size_t ia = 0, ib = 0, offsetA = 0, offsetB = 0;  // walks both lists piece by piece
  while (ia < a.size() && ib < b.size()) {
    const size_t left = std::min(a[ia]->size() - offsetA, b[ib]->size() - offsetB);
    if (!samePoints(a[ia]->data() + offsetA, b[ib]->data() + offsetB, left)) return false;
    offsetA += left;
    offsetB += left;
    if (offsetA == a[ia]->size()) ++ia, offsetA = 0;
    if (offsetB == b[ib]->size()) ++ib, offsetB = 0;
  }
  return true;
}

// The instrument of a snapshot with its drawn points in place.
Instrument wholeInstrument(const UndoSnapshot& x) {
  Instrument in = *x.instrument;
  in.editor.drawnPoints.reserve(pointCount(x.drawnPoints));
  for (const Piece& piece : x.drawnPoints) in.editor.drawnPoints.insert(in.editor.drawnPoints.end(), piece->begin(), piece->end());
  return in;
}

}  // namespace

UndoSnapshot captureWindow(const AppState& s, const UndoSnapshot* previous) {
  Instrument in = captureInstrument(s);
  const SeenControls& seen = s.seenControls;
  in.attack = seen.sliders[static_cast<size_t>(ParameterId::Attack)];
  in.decay = seen.sliders[static_cast<size_t>(ParameterId::Decay)];
  in.sustain = seen.sliders[static_cast<size_t>(ParameterId::Sustain)];
  in.release = seen.sliders[static_cast<size_t>(ParameterId::Release)];
  in.resolution = seen.sliders[static_cast<size_t>(ParameterId::Resolution)];
  in.logScale = seen.logTicked;
  std::vector<DrawnPoint> points = std::move(in.editor.drawnPoints);
  in.editor.drawnPoints = {};

  UndoSnapshot x;
  if (previous != nullptr && previous->instrument && sameInstrument(*previous->instrument, in)) {
    x.instrument = previous->instrument;
  } else {
    x.instrument = std::make_shared<const Instrument>(std::move(in));
  }
  x.drawnPoints = piecesOf(std::move(points), previous);
  x.spectrumBarTops = s.spectrumBarTops;
  x.pickupPending = s.pickupPending;
  x.selectedHarmonic = s.selectedHarmonic;
  x.normalizeGain = s.normalizeGain;
  x.instrumentPath = s.instrumentPath;
  x.captionPath = s.captionPath;
  return x;
}

bool sameDocument(const UndoSnapshot& a, const UndoSnapshot& b) {
  return (a.instrument == b.instrument || sameInstrument(*a.instrument, *b.instrument)) &&
         sameDrawnPoints(a.drawnPoints, b.drawnPoints) && a.instrumentPath == b.instrumentPath &&
         a.captionPath == b.captionPath;
}

void restoreWindow(AppState& s, const UndoSnapshot& target) {
  // Against the controls as they are: they are what must come to show the target.
  applyInstrumentChanges(s, captureInstrument(s), wholeInstrument(target));
  if (s.spectrumBarTops != target.spectrumBarTops) showSpectrumBars(s, target.spectrumBarTops);
  s.pickupPending = target.pickupPending;
  s.selectedHarmonic = target.selectedHarmonic;
  s.normalizeGain = target.normalizeGain;
  s.instrumentPath = target.instrumentPath;
  s.captionPath = target.captionPath;
}
