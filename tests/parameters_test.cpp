// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter table: what each value a person sets may be, and what the
// engine makes of it; the engine's record and a new instrument start at its defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/instrument.h"
#include "core/parameters.h"
#include "core/state.h"

namespace {

TEST(Parameters, ValuesAPersonCanSet) {
  struct Case {
    ParameterId id;
    int32_t value;
    bool settable;
  };
  // The cases sit on both sides of each limit: Attack takes 1 and 2000 but not 0 or 2001. Voices 3
  // and BendRange 7 lie between settable values and still fail, so a check of the lowest and
  // highest value alone would not pass here.
  const Case cases[] = {
      {ParameterId::Attack, 0, false},    {ParameterId::Attack, 1, true},       {ParameterId::Attack, 2000, true},
      {ParameterId::Attack, 2001, false}, {ParameterId::Sustain, 0, true},      {ParameterId::Sustain, 101, false},
      {ParameterId::Voices, 4, true},     {ParameterId::Voices, 3, false},      {ParameterId::Voices, 32, false},
      {ParameterId::BendRange, 0, true},  {ParameterId::BendRange, 7, false},   {ParameterId::BendRange, 12, true},
      {ParameterId::Velocity, 1, true},   {ParameterId::BandLimit, 2, false},   {ParameterId::Resolution, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isParameterValue(c.id, c.value), c.settable) << parameter(c.id).name << " " << c.value;
}

// A plugin host's port values (any float) as the nearest value the window could set.
TEST(Parameters, NearestValueOfAnyNumber) {
  struct Case {
    ParameterId id;
    double given;
    int32_t nearest;
  };
  // Ties are pinned on purpose. BendRange 1.0 is as far from 0 as from 2 and goes down to 0, while
  // 1.01 goes to 2; Attack 1499.5 and BandLimit 0.5 go up. NaN is near nothing, and for Release it
  // must give 1500, the value a new instrument starts with.
  const Case cases[] = {
      {ParameterId::Attack, 0.2, 1},         {ParameterId::Attack, 1499.5, 1500},   {ParameterId::Attack, 1e9, 2000},
      {ParameterId::Sustain, -3.0, 0},       {ParameterId::Voices, 5.7, 4},         {ParameterId::Voices, 6.0, 4},
      {ParameterId::Voices, 12.5, 16},       {ParameterId::Voices, -1.0, 1},        {ParameterId::BendRange, 8.0, 12},
      {ParameterId::BendRange, 1.0, 0},      {ParameterId::BendRange, 1.01, 2},     {ParameterId::Velocity, 0.49, 0},
      {ParameterId::BandLimit, 0.5, 1},      {ParameterId::Release, std::nan(""), 1500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearestParameterValue(c.id, c.given), c.nearest) << parameter(c.id).name << " " << c.given;
    // Ties the two functions to one set of values: whatever the rounding returns must also pass
    // the check for settable values.
    EXPECT_TRUE(isParameterValue(c.id, nearestParameterValue(c.id, c.given)));
  }
}

// Milliseconds and percent reach the engine as the quotient, bit for bit.
TEST(Parameters, EngineValues) {
  // EXPECT_EQ on doubles allows no rounding difference, so multiplying by 0.001 in place of the
  // division could fail. Attack is also converted at 5000, above its settable 2000, so the
  // conversion must not clamp.
  for (int32_t ms : {1, 3, 7, 999, 1500, 5000}) {
    EXPECT_EQ(engineValue(ParameterId::Attack, ms), ms / 1000.0);
    EXPECT_EQ(engineValue(ParameterId::Release, ms), ms / 1000.0);
  }
  for (int32_t percent : {0, 1, 33, 50, 100}) EXPECT_EQ(engineValue(ParameterId::Sustain, percent), percent / 100.0);
  EXPECT_EQ(engineValue(ParameterId::Voices, 16), 16.0);
}

TEST(Parameters, EverythingStartsAtTheDefaults) {
  // initAppState is not called, so these values must come from constructing the record alone.
  auto s = std::make_unique<AppState>();
  EXPECT_EQ(s->attackSeconds.load(), 0.001);
  EXPECT_EQ(s->decaySeconds.load(), 1.0);
  EXPECT_EQ(s->sustainLevel.load(), 0.5);
  EXPECT_EQ(s->releaseSeconds.load(), 1.5);
  EXPECT_EQ(s->voicesChosen.load(), 1);
  EXPECT_EQ(s->bendRange.load(), 2);
  // The same defaults in the units a person sets: attack 1 here is 0.001 s above, and sustain 50
  // is 0.5. A changed default has to change in both.
  const Instrument fresh;
  EXPECT_EQ(fresh.attack, 1);
  EXPECT_EQ(fresh.decay, 1000);
  EXPECT_EQ(fresh.sustain, 50);
  EXPECT_EQ(fresh.release, 1500);
  EXPECT_EQ(fresh.resolution, 43);
  EXPECT_EQ(fresh.play, PlaySettings{});
  EXPECT_EQ(fresh.play.bendRange, 2);
  for (const Parameter& p : kParameters) EXPECT_TRUE(isParameterValue(p.id, p.defaultValue)) << p.name;
}

}  // namespace
