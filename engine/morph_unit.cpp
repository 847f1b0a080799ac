// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: acquireMorph and releaseMorph run on the audio thread and never allocate, lock, log, throw or call the GUI.
//
// Hand-off by a hazard pointer. The audio thread announces the unit it is about
// to read in morphInUse and then checks that it is still the published one; the
// GUI thread exchanges in a new unit and frees a replaced one only when the
// announcement does not name it. Example: the audio thread reads unit A while
// the GUI publishes B and then C; A and B are retired, B is freed at once, A
// waits in morphRetired until a later publish finds morphInUse no longer A.
#include "engine/morph_unit.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> liveUnits{0};  // every unit of every state record, for tests

MorphUnit* newUnit() {
  liveUnits.fetch_add(1);
  return new MorphUnit();
}

void deleteUnit(MorphUnit* unit) {
  if (unit == nullptr) return;
  delete unit;
  liveUnits.fetch_sub(1);
}

// GUI thread: frees every retired unit that the audio thread does not announce.
// The announcement is read after the exchange that retired them (both sequentially
// consistent), so a reader that could still see a unit has already announced it.
void reclaimRetired(AppState& s) {
  MorphUnit* hazard = s.morphInUse.load();
  auto keep = std::partition(s.morphRetired.begin(), s.morphRetired.end(),
                             [hazard](MorphUnit* unit) { return unit == hazard; });
  for (auto it = keep; it != s.morphRetired.end(); ++it) deleteUnit(*it);
  s.morphRetired.erase(keep, s.morphRetired.end());
}

}  // namespace

void publishMorph(AppState& s) {
  MorphUnit* unit = newUnit();
  const size_t offsets = std::min<size_t>(s.keySampleOffset.size(), kSlotCount);
  unit->offsetCount = offsets > 0 ? static_cast<int32_t>(offsets) : 1;
  // The voice counts audio frames; the schedule counts window samples.
  for (size_t k = 0; k < offsets; ++k) unit->keySampleOffset[k] = audioFramesOf(s.keySampleOffset[k], s.rate);
  const size_t amps = std::min<size_t>(s.morphAmp.size(), kMaxKeyframeElements);
  unit->ampCount = static_cast<int32_t>(amps);
  std::copy_n(s.morphAmp.begin(), amps, unit->morphAmp);  // the rest stays 0.0
  std::copy(s.phaseSin.begin(), s.phaseSin.end(), unit->phaseSin);
  std::copy(s.phaseCos.begin(), s.phaseCos.end(), unit->phaseCos);
  unit->keyframeCount = s.keyframeCount;

  MorphUnit* old = s.morphPublished.exchange(unit);
  if (old != nullptr) s.morphRetired.push_back(old);
  reclaimRetired(s);
}

const MorphUnit* acquireMorph(AppState& s) {
  MorphUnit* unit = s.morphPublished.load();
  for (;;) {
    s.morphInUse.store(unit);
    MorphUnit* again = s.morphPublished.load();
    if (again == unit) return unit;
    unit = again;  // a publish crossed the announcement: announce the new unit
  }
}

void releaseMorph(AppState& s) { s.morphInUse.store(nullptr); }

void freeAllMorphUnits(AppState& s) {
  deleteUnit(s.morphPublished.exchange(nullptr));
  for (MorphUnit* unit : s.morphRetired) deleteUnit(unit);
  s.morphRetired.clear();
  s.morphInUse.store(nullptr);
}

int liveMorphUnits() { return liveUnits.load(); }
