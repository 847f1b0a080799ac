// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument document written: the record to JSON through nlohmann-json.
// Pure; any thread.
//
// Numbers: the library writes a double in the shortest form that reads back
// to the same bits ("0.1", "-0.0", "5e-324", "1.7976931348623157e+308"); the
// layout (one member a line, short lists on one line) is ours.
#include "core/instrument.h"

#include <algorithm>
#include <filesystem>
#include <charconv>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

using OrderedJson = nlohmann::ordered_json;  // writes the members in the order they are added

OrderedJson numberList(const double* values, size_t count) {
  OrderedJson list = OrderedJson::array();
  for (size_t i = 0; i < count; ++i) list.push_back(values[i]);
  return list;
}

template <size_t N>
OrderedJson numberList(const std::array<double, N>& values) {
  return numberList(values.data(), N);
}

OrderedJson slotDocument(const std::optional<InstrumentSlot>& slot) {
  if (!slot) return nullptr;
  OrderedJson harmonics = OrderedJson::array();
  for (const InstrumentHarmonic& h : *slot) harmonics.push_back(OrderedJson::array({h.amplitude, h.sine, h.cosine}));
  return harmonics;
}

// The objects are made as objects, not null values that the first member
// turns into one: the library's turning leaves a value that cannot be
// destroyed when memory runs out inside it (an assertion ends the process).
OrderedJson instrumentDocument(const Instrument& in) {
  OrderedJson d = OrderedJson::object();
  d["format"] = kInstrumentFormatName;
  d["version"] = kInstrumentFormatVersion;
  OrderedJson slots = OrderedJson::array();
  for (const auto& slot : in.slots) slots.push_back(slotDocument(slot));
  d["slots"] = std::move(slots);
  d["timeline"] = numberList(in.timelineX);
  d["envelope"] = {{"attack", in.attack}, {"decay", in.decay}, {"sustain", in.sustain}, {"release", in.release}};
  d["resolution"] = in.resolution;
  d["log"] = in.logScale;

  const InstrumentEditor& e = in.editor;
  OrderedJson editor = OrderedJson::object();
  editor["mode"] = e.rendered ? "rendered" : "drawing";
  editor["drawnPoints"] = OrderedJson::array();  // laid out by appendDrawnPoints, in its place
  editor["waveTable"] = numberList(e.waveTable);
  editor["sine"] = numberList(e.sineCoeff);
  editor["cosine"] = numberList(e.cosineCoeff);
  editor["amplitude"] = numberList(e.harmonicAmp);
  editor["dc"] = e.dcOffset;
  editor["spectrumShown"] = e.spectrumShown;
  editor["logEnabled"] = e.logEnabled;
  d["editor"] = std::move(editor);
  d["play"] = {{"voices", in.play.voices},
               {"pitchBend", in.play.bendRange},
               {"velocity", in.play.velocity},
               {"bandLimit", in.play.bandLimit}};
  return d;
}

bool isScalar(const OrderedJson& v) { return !v.is_structured(); }

constexpr int kIndent = 2;
constexpr size_t kNumbersPerLine = 8;  // long lists of numbers wrap, so a diff shows what changed

// The library writes every number, string and name; the layout is ours:
// objects one member a line, a short list of plain values on one line
// (a harmonic, a drawn point), a long one eight values a line.
void appendLaidOut(std::string& out, const OrderedJson& v, int depth) {
  const std::string inner(static_cast<size_t>((depth + 1) * kIndent), ' ');
  const std::string outer(static_cast<size_t>(depth * kIndent), ' ');
  if (v.is_object() && !v.empty()) {
    out += "{\n";
    size_t i = 0;
    for (const auto& [name, member] : v.items()) {
      out += inner;
      out += OrderedJson(name).dump();
      out += ": ";
      appendLaidOut(out, member, depth + 1);
      out += ++i < v.size() ? ",\n" : "\n";
    }
    out += outer + "}";
  } else if (v.is_array() && !v.empty()) {
    const bool plain = std::all_of(v.begin(), v.end(), isScalar);
    if (plain && v.size() <= kNumbersPerLine) {
      out += "[";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ", ";
        out += v[i].dump();
      }
      out += "]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < v.size(); ++i) {
      if (!plain || i % kNumbersPerLine == 0) out += inner;
      appendLaidOut(out, v[i], depth + 1);
      if (i + 1 == v.size()) {
        out += "\n";
      } else {
        out += (plain && (i + 1) % kNumbersPerLine != 0) ? ", " : ",\n";
      }
    }
    out += outer + "]";
  } else {
    out += v.dump();
  }
}

// The drawn points as appendLaidOut lays out a list of pairs at the
// editor's depth, written straight from the record: a million points as
// JSON values would cost some hundred megabytes and a second.
void appendDrawnPoints(std::string& out, const std::vector<DrawnPoint>& points) {
  constexpr int kDepth = 2;  // document, editor
  if (points.empty()) {
    out += "[]";
    return;
  }
  const std::string inner(static_cast<size_t>((kDepth + 1) * kIndent), ' ');
  out.reserve(out.size() + points.size() * (inner.size() + 12));
  out += "[\n";
  char number[16];
  for (size_t i = 0; i < points.size(); ++i) {
    out += inner;
    out += '[';
    out.append(number, std::to_chars(number, number + sizeof number, points[i].x).ptr);
    out += ", ";
    out.append(number, std::to_chars(number, number + sizeof number, points[i].y).ptr);
    out += i + 1 < points.size() ? "],\n" : "]\n";
  }
  out += std::string(static_cast<size_t>(kDepth * kIndent), ' ') + "]";
}

}  // namespace

std::string writeInstrument(const Instrument& instrument) {
  std::string laidOut;
  appendLaidOut(laidOut, instrumentDocument(instrument), 0);
  // The one empty list the document holds for the points, replaced by them.
  constexpr std::string_view kPlaceholder = "\"drawnPoints\": []";
  const size_t at = laidOut.find(kPlaceholder);
  std::string out = laidOut.substr(0, at + kPlaceholder.size() - 2);
  appendDrawnPoints(out, instrument.editor.drawnPoints);
  out.append(laidOut, at + kPlaceholder.size());
  out += "\n";
  return out;
}

std::string exampleTitle(const std::string& path) {
  std::string title = std::filesystem::path(path).stem().string();
  std::replace(title.begin(), title.end(), '-', ' ');
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

int32_t parameterValueIn(const Instrument& in, ParameterId id) {
  switch (id) {
    case ParameterId::Attack: return in.attack;
    case ParameterId::Decay: return in.decay;
    case ParameterId::Sustain: return in.sustain;
    case ParameterId::Release: return in.release;
    case ParameterId::Resolution: return in.resolution;
    case ParameterId::Voices: return in.play.voices;
    case ParameterId::BendRange: return in.play.bendRange;
    case ParameterId::Velocity: return in.play.velocity ? 1 : 0;
    case ParameterId::BandLimit: return in.play.bandLimit ? 1 : 0;
  }
  return 0;  // every id has its case
}

void setParameterValueIn(Instrument& in, ParameterId id, int32_t value) {
  switch (id) {
    case ParameterId::Attack: in.attack = value; break;
    case ParameterId::Decay: in.decay = value; break;
    case ParameterId::Sustain: in.sustain = value; break;
    case ParameterId::Release: in.release = value; break;
    case ParameterId::Resolution: in.resolution = value; break;
    case ParameterId::Voices: in.play.voices = value; break;
    case ParameterId::BendRange: in.play.bendRange = value; break;
    case ParameterId::Velocity: in.play.velocity = value != 0; break;
    case ParameterId::BandLimit: in.play.bandLimit = value != 0; break;
  }
}
