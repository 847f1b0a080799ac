// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument document written: the record to JSON through nlohmann-json.
// Pure; any thread.
//
// Numbers: the library writes a double in the shortest form that reads back
// to the same bits ("0.1", "-0.0", "5e-324", "1.7976931348623157e+308"); the
// layout (one member a line, short lists on one line) is ours.
#include "core/instrument.h"

#include <algorithm>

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

OrderedJson instrumentDocument(const Instrument& in) {
  OrderedJson d;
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
  OrderedJson editor;
  editor["mode"] = e.rendered ? "rendered" : "drawing";
  OrderedJson points = OrderedJson::array();
  for (const DrawnPoint& p : e.drawnPoints) points.push_back(OrderedJson::array({p.x, p.y}));
  editor["drawnPoints"] = std::move(points);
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

}  // namespace

std::string writeInstrument(const Instrument& instrument) {
  std::string out;
  appendLaidOut(out, instrumentDocument(instrument), 0);
  out += "\n";
  return out;
}

