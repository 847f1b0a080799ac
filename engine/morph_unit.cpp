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

#include "engine/morph_view.h"

#include <algorithm>
#include <atomic>

namespace {

MorphUnit* newUnit(Engine& s) {
  MorphUnit* unit = new MorphUnit();  // counted once it exists: a failed allocation changes nothing
  ++s.morphUnitsAlive;
  return unit;
}

void deleteUnit(Engine& s, MorphUnit* unit) {
  if (unit == nullptr) return;
  delete unit;
  --s.morphUnitsAlive;
}

// GUI thread: frees every retired unit that the audio thread does not announce.
// The announcement is read after the exchange that retired them (both sequentially
// consistent), so a reader that could still see a unit has already announced it.
void reclaimRetired(Engine& s) {
  MorphUnit* hazard = s.morphInUse.load();
  auto keep = std::partition(s.morphRetired.begin(), s.morphRetired.end(),
                             [hazard](MorphUnit* unit) { return unit == hazard; });
  for (auto it = keep; it != s.morphRetired.end(); ++it) deleteUnit(s, *it);
  s.morphRetired.erase(keep, s.morphRetired.end());
}

}  // namespace

void publishMorph(Engine& s, const MorphView& morph) {
  // Room for the replaced unit first: memory running out then leaves the old
  // morph published and nothing lost; past the exchange nothing can fail.
  s.morphRetired.reserve(s.morphRetired.size() + 1);
  MorphUnit* unit = newUnit(s);
  const int offsets = std::clamp(morph.offsetCount, 1, kSlotCount);
  unit->offsetCount = offsets;
  // The voice counts audio frames; the schedule counts window samples.
  for (int k = 0; k < offsets; ++k) unit->keySampleOffset[k] = audioFramesOf(morph.keySampleOffset[k], s.rate);
  const int amps = std::clamp(morph.ampCount, 0, kMaxKeyframeElements);
  unit->ampCount = amps;
  std::copy_n(morph.morphAmp, amps, unit->morphAmp);  // the rest stays 0.0
  std::copy_n(morph.phaseSin, kHarmonicCount, unit->phaseSin);
  std::copy_n(morph.phaseCos, kHarmonicCount, unit->phaseCos);
  unit->keyframeCount = morph.keyframeCount;

  MorphUnit* old = s.morphPublished.exchange(unit);
  if (old != nullptr) s.morphRetired.push_back(old);
  reclaimRetired(s);
}

const MorphUnit* acquireMorph(Engine& s) {
  MorphUnit* unit = s.morphPublished.load();
  for (;;) {
    s.morphInUse.store(unit);
    MorphUnit* again = s.morphPublished.load();
    if (again == unit) return unit;
    unit = again;  // a publish crossed the announcement: announce the new unit
  }
}

void releaseMorph(Engine& s) { s.morphInUse.store(nullptr); }

void freeAllMorphUnits(Engine& s) {
  deleteUnit(s, s.morphPublished.exchange(nullptr));
  for (MorphUnit* unit : s.morphRetired) deleteUnit(s, unit);
  s.morphRetired.clear();
  s.morphInUse.store(nullptr);
}

int liveMorphUnits(const Engine& s) { return s.morphUnitsAlive; }
