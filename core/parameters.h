// SPDX-License-Identifier: GPL-3.0-or-later
// Every value a person sets, described once: its name, its range and default
// in the units the window shows (slider positions, menu choices), its unit
// and its conversion to the engine's value. The sliders, the Play menu, the
// instrument file's reader, writer and rules read this table; so will a
// plugin's control ports. Pure data, any thread.
//
// Example: attack is a slider of 1..2000 milliseconds starting at 1; position
// 1500 reaches the engine as 1.5 seconds. Voices is a choice of 1, 2, 4, 8 or
// 16 starting at 1, and reaches the engine as it is; its choice 4 reads
// "4 voices" in a host's list of the port's values and "4 Voices" in the
// Play menu.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

enum class ParameterId : uint8_t {
  Attack, Decay, Sustain, Release, Resolution,   // the sliders
  Voices, BendRange, Velocity, BandLimit,        // the Play menu
};
constexpr int kParameterCount = 9;

// How a value is set: a slider's whole positions, one of a few whole
// numbers, or a switch (0 off, 1 on).
enum class ParameterKind : uint8_t { Slider, Choice, Toggle };

// One value of a Choice or a Toggle in words, for the two places that name it.
struct ParameterChoice {
  int32_t value;
  std::string_view label;     // beside the parameter's name, as a host lists a port's values: "±2 semitones"
  std::string_view menuText;  // the Play menu's item: "Pitch Bend ±2"
};

constexpr ParameterChoice kVoiceChoices[] = {
    {1, "1 voice", "1 Voice"},    {2, "2 voices", "2 Voices"},    {4, "4 voices", "4 Voices"},
    {8, "8 voices", "8 Voices"}, {16, "16 voices", "16 Voices"},
};
// Semitones at the wheel's full travel (0: off).
constexpr ParameterChoice kBendRangeChoices[] = {
    {0, "Off", "Pitch Bend Off"},
    {2, "\u00b12 semitones", "Pitch Bend \u00b12"},
    {12, "\u00b112 semitones", "Pitch Bend \u00b112"},
};
constexpr ParameterChoice kVelocityChoices[] = {{0, "Off", "Velocity Off"}, {1, "On", "Velocity On"}};
constexpr ParameterChoice kBandLimitChoices[] = {{0, "Off", "Band Limit Off"}, {1, "On", "Band Limit On"}};

struct Parameter {
  ParameterId id;
  std::string_view name;     // as a person reads it
  std::string_view symbol;   // a name without spaces: "attack" (file fields, plugin ports)
  ParameterKind kind;
  int32_t minimum, maximum, defaultValue;  // in the window's units
  std::string_view unit;     // "ms", "%", "semitones", "" for none
  std::span<const ParameterChoice> choices;  // a Choice's or a Toggle's values, in menu order
  double engineDivisor;      // the engine's value is the window's divided by this
};

constexpr std::array<Parameter, kParameterCount> kParameters{{
    {ParameterId::Attack, "Attack", "attack", ParameterKind::Slider, 1, 2000, 1, "ms", {}, 1000.0},
    {ParameterId::Decay, "Decay", "decay", ParameterKind::Slider, 1, 5000, 1000, "ms", {}, 1000.0},
    {ParameterId::Sustain, "Sustain", "sustain", ParameterKind::Slider, 0, 100, 50, "%", {}, 100.0},
    {ParameterId::Release, "Release", "release", ParameterKind::Slider, 1, 5000, 1500, "ms", {}, 1000.0},
    // The render view's step is 53 minus this; the engine never reads it.
    {ParameterId::Resolution, "Resolution", "resolution", ParameterKind::Slider, 3, 50, 43, "", {}, 1.0},
    {ParameterId::Voices, "Voices", "voices", ParameterKind::Choice, 1, 16, 1, "", kVoiceChoices, 1.0},
    {ParameterId::BendRange, "Pitch Bend", "pitchBend", ParameterKind::Choice, 0, 12, 2, "semitones",
     kBendRangeChoices, 1.0},
    {ParameterId::Velocity, "Velocity", "velocity", ParameterKind::Toggle, 0, 1, 0, "", kVelocityChoices, 1.0},
    {ParameterId::BandLimit, "Band Limit", "bandLimit", ParameterKind::Toggle, 0, 1, 0, "", kBandLimitChoices, 1.0},
}};

constexpr const Parameter& parameter(ParameterId id) { return kParameters[static_cast<size_t>(id)]; }

// A value in the window's units as the engine takes it: 1500 ms as 1.5 s, 50 % as 0.5.
constexpr double engineValue(ParameterId id, int32_t value) { return value / parameter(id).engineDivisor; }
constexpr double engineDefault(ParameterId id) { return engineValue(id, parameter(id).defaultValue); }
// Whether a value is one the window can set: within the range, and one of the choices of a Choice.
constexpr bool isParameterValue(ParameterId id, int32_t value) {
  const Parameter& p = parameter(id);
  if (value < p.minimum || value > p.maximum) return false;
  if (p.kind != ParameterKind::Choice) return true;
  for (const ParameterChoice& choice : p.choices)
    if (choice.value == value) return true;
  return false;
}

// The value the window could set nearest to any number a host or a file may
// give: within the range, a whole number, the nearest choice of a Choice
// (the lower on a tie), and NaN as the default.
// Example: Voices 5.7 is 4, Pitch Bend 8 is 12, Attack 0.2 is 1.
constexpr int32_t nearestParameterValue(ParameterId id, double value) {
  const Parameter& p = parameter(id);
  if (!(value == value)) return p.defaultValue;  // NaN
  const double clamped = value < p.minimum ? p.minimum : value > p.maximum ? p.maximum : value;
  if (p.kind != ParameterKind::Choice) return static_cast<int32_t>(clamped + 0.5);
  int32_t nearest = p.choices.front().value;
  for (const ParameterChoice& choice : p.choices) {
    const double distance = clamped - choice.value, best = clamped - nearest;
    if ((distance < 0 ? -distance : distance) < (best < 0 ? -best : best)) nearest = choice.value;
  }
  return nearest;
}

static_assert([] {
  for (size_t i = 0; i < kParameters.size(); ++i)
    if (static_cast<size_t>(kParameters[i].id) != i) return false;
  return true;
}(), "the table is in ParameterId order");
static_assert([] {
  for (const Parameter& p : kParameters) {
    if (p.choices.empty() != (p.kind == ParameterKind::Slider)) return false;
    for (const ParameterChoice& choice : p.choices)
      if (choice.value < p.minimum || choice.value > p.maximum) return false;
  }
  return true;
}(), "every Choice and Toggle, and nothing else, names its values, each within its range");
