// The instrument document: the record to JSON and back through nlohmann-json,
// with every rule checked on the way in. Pure; any thread.
//
// Numbers: nlohmann-json writes a double in the shortest form that reads back
// to the same bits ("0.1", "-0.0", "5e-324", "1.7976931348623157e+308") and
// reads it with the C library's correctly rounded conversion, whatever the
// locale's decimal point. A JSON writer elsewhere writes NaN and the
// infinities as null (or as text): a number field that holds anything but a
// JSON number is refused, and so is a number too large for a double ("1e999").
#include "core/instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;  // writes the members in the order they are added

// --- Writing -----------------------------------------------------------------------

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

// --- Reading -----------------------------------------------------------------------

// A number for a message: whole numbers as they are ("11", "-52"), others
// in the shortest form that reads back to the same bits ("1e+308").
std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  constexpr double kPlainBelow = 1e15;  // every whole double below this prints exactly as an integer
  if (v == std::trunc(v) && std::fabs(v) < kPlainBelow) return std::to_string(static_cast<int64_t>(v));
  return Json(v).dump();
}

// Line and column (from 1) of a byte offset, for a message about the text.
std::string lineAndColumn(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What a JSON value is, in words for a message: "a string (\"NaN\")", "null".
std::string describe(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_string()) {
    constexpr size_t kShown = 24;
    const std::string& text = v.get_ref<const std::string&>();
    const std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
    return "the text " + Json(shown).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  if (v.is_number_float()) return "the number " + numberText(v.get<double>());
  return "the number " + v.dump();
}

// Where a value sits in the document, "slots[2][31][1]", spelled out only
// when a message needs it (a valid document reads without building one).
struct FieldPath {
  FieldPath(const char* name) : base(name) {}  // NOLINT: a field's name is its path
  std::string_view base;
  std::array<int, 3> index = {-1, -1, -1};

  FieldPath operator[](int i) const {
    FieldPath p = *this;
    for (int& slot : p.index) {
      if (slot < 0) {
        slot = i;
        break;
      }
    }
    return p;
  }
  std::string text() const {
    std::string s(base);
    for (int i : index) {
      if (i >= 0) s += "[" + std::to_string(i) + "]";
    }
    return s;
  }
};

std::string quoted(const FieldPath& path) { return "\"" + path.text() + "\""; }

// Reads the document's members into the record; the first problem found
// stops the reading and is kept as the message.
class DocumentReader {
 public:
  std::string error;

  const Json* member(const Json& object, const char* name, const FieldPath& path) {
    const auto it = object.find(name);
    if (it == object.end()) {
      fail("The field " + quoted(path) + " is missing.");
      return nullptr;
    }
    return &*it;
  }

  bool object(const Json& v, const FieldPath& path) {
    if (v.is_object()) return true;
    return fail("The field " + quoted(path) + " should be an object but is " + describe(v) + ".");
  }

  bool list(const Json& v, const FieldPath& path, size_t length, const char* elements) {
    if (!v.is_array()) {
      return fail("The field " + quoted(path) + " should be a list of " + std::to_string(length) + " " + elements +
                  " but is " + describe(v) + ".");
    }
    if (v.size() != length) {
      return fail("The field " + quoted(path) + " should be a list of " + std::to_string(length) + " " + elements +
                  " but has " + std::to_string(v.size()) + ".");
    }
    return true;
  }

  bool number(const Json& v, const FieldPath& path, double& out) {
    if (!v.is_number()) {
      const char* why = v.is_null() ? " (NaN and infinities are not allowed)" : "";
      return fail("The field " + quoted(path) + " should be a number but is " + describe(v) + why + ".");
    }
    out = v.get<double>();  // an integer far beyond 2^53 rounds: its size is checked next
    if (!std::isfinite(out)) {
      return fail("The field " + quoted(path) + " is " + numberText(out) + "; it must be a finite number.");
    }
    return true;
  }

  // A whole number from minimum to maximum; a JSON writer may have written
  // it as 50 or as 50.0.
  bool wholeNumber(const Json& v, const FieldPath& path, int64_t minimum, int64_t maximum, int32_t& out) {
    const std::string rule = "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    if (!v.is_number()) return fail("The field " + quoted(path) + " should be " + rule + " but is " + describe(v) + ".");
    bool inRange = false;
    int64_t value = 0;
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      inRange = u <= static_cast<uint64_t>(maximum);
      value = inRange ? static_cast<int64_t>(u) : 0;
    } else if (v.is_number_integer()) {
      value = v.get<int64_t>();
      inRange = minimum <= value && value <= maximum;
    } else {
      const double d = v.get<double>();
      if (std::isfinite(d) && d != std::trunc(d)) {
        return fail("The field " + quoted(path) + " should be " + rule + " but is " + describe(v) + ".");
      }
      inRange = minimum <= d && d <= maximum;
      value = inRange ? static_cast<int64_t>(d) : 0;
    }
    if (!inRange) {
      const std::string found = v.is_number_float() ? numberText(v.get<double>()) : v.dump();
      return fail("The field " + quoted(path) + " is " + found + "; it must be " + rule + ".");
    }
    out = static_cast<int32_t>(value);
    return true;
  }

  bool boolean(const Json& v, const FieldPath& path, bool& out) {
    if (!v.is_boolean()) {
      return fail("The field " + quoted(path) + " should be true or false but is " + describe(v) + ".");
    }
    out = v.get<bool>();
    return true;
  }

  template <size_t N>
  bool numbers(const Json& v, const FieldPath& path, std::array<double, N>& out) {
    if (!list(v, path, N, "numbers")) return false;
    for (size_t i = 0; i < N; ++i) {
      if (!number(v[i], path[static_cast<int>(i)], out[i])) return false;
    }
    return true;
  }

  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }
};

bool readSlot(DocumentReader& r, const Json& v, const FieldPath& path, std::optional<InstrumentSlot>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_array()) {
    return r.fail("The field " + quoted(path) + " should be null (a free slot) or a list of " +
                  std::to_string(kHarmonicCount) + " harmonics but is " + describe(v) + ".");
  }
  if (!r.list(v, path, kHarmonicCount, "harmonics")) return false;
  InstrumentSlot slot;
  for (int h = 0; h < kHarmonicCount; ++h) {
    const FieldPath at = path[h];
    const Json& harmonic = v[static_cast<size_t>(h)];
    if (!r.list(harmonic, at, 3, "numbers (amplitude, sine, cosine)")) return false;
    if (!r.number(harmonic[0], at[0], slot[h].amplitude)) return false;
    if (!r.number(harmonic[1], at[1], slot[h].sine)) return false;
    if (!r.number(harmonic[2], at[2], slot[h].cosine)) return false;
  }
  out = slot;
  return true;
}

bool readEditor(DocumentReader& r, const Json& v, InstrumentEditor& e) {
  if (!r.object(v, "editor")) return false;
  const Json* mode = r.member(v, "mode", "editor.mode");
  if (!mode) return false;
  if (*mode == "drawing" || *mode == "rendered") {
    e.rendered = *mode == "rendered";
  } else {
    return r.fail("The field \"editor.mode\" should be \"drawing\" or \"rendered\" but is " + describe(*mode) + ".");
  }

  const Json* points = r.member(v, "drawnPoints", "editor.drawnPoints");
  if (!points) return false;
  if (!points->is_array()) {
    return r.fail("The field \"editor.drawnPoints\" should be a list of points but is " + describe(*points) + ".");
  }
  if (points->size() > kMaxDrawnPoints) {
    return r.fail("The field \"editor.drawnPoints\" holds " + std::to_string(points->size()) +
                  " points; an instrument holds at most " + std::to_string(kMaxDrawnPoints) + ".");
  }
  e.drawnPoints.resize(points->size());
  for (size_t i = 0; i < points->size(); ++i) {
    const FieldPath at = FieldPath{"editor.drawnPoints"}[static_cast<int>(i)];
    const Json& p = (*points)[i];
    if (!r.list(p, at, 2, "whole numbers (x, y)")) return false;
    if (!r.wholeNumber(p[0], at[0], 0, kDrawnPointMaxX, e.drawnPoints[i].x)) return false;
    if (!r.wholeNumber(p[1], at[1], 0, kDrawnPointMaxY, e.drawnPoints[i].y)) return false;
  }

  const Json* field = nullptr;
  if (!(field = r.member(v, "waveTable", "editor.waveTable")) || !r.numbers(*field, "editor.waveTable", e.waveTable))
    return false;
  if (!(field = r.member(v, "sine", "editor.sine")) || !r.numbers(*field, "editor.sine", e.sineCoeff)) return false;
  if (!(field = r.member(v, "cosine", "editor.cosine")) || !r.numbers(*field, "editor.cosine", e.cosineCoeff))
    return false;
  if (!(field = r.member(v, "amplitude", "editor.amplitude")) || !r.numbers(*field, "editor.amplitude", e.harmonicAmp))
    return false;
  if (!(field = r.member(v, "dc", "editor.dc")) || !r.number(*field, "editor.dc", e.dcOffset)) return false;
  if (!(field = r.member(v, "spectrumShown", "editor.spectrumShown")) ||
      !r.boolean(*field, "editor.spectrumShown", e.spectrumShown))
    return false;
  if (!(field = r.member(v, "logEnabled", "editor.logEnabled")) ||
      !r.boolean(*field, "editor.logEnabled", e.logEnabled))
    return false;
  return true;
}

// Format name and version first: a newer file gets the version message,
// not one about the first field this reader does not find.
bool readHeader(DocumentReader& r, const Json& d) {
  if (!d.is_object()) {
    return r.fail("This is not a Sonaquill instrument: the JSON document is " + describe(d) + ", not an object.");
  }
  const auto format = d.find("format");
  if (format == d.end()) return r.fail("This is not a Sonaquill instrument: the document has no \"format\" field.");
  if (!format->is_string() || format->get_ref<const std::string&>() != kInstrumentFormatName) {
    return r.fail("This is not a Sonaquill instrument: its format is " + describe(*format) + ", not \"" +
                  std::string(kInstrumentFormatName) + "\".");
  }
  const auto version = d.find("version");
  if (version == d.end()) return r.fail("The instrument has no \"version\" field.");
  const bool whole = version->is_number_integer() ||
                     (version->is_number_float() && version->get<double>() == std::trunc(version->get<double>()));
  if (!whole) return r.fail("The field \"version\" should be a whole number but is " + describe(*version) + ".");
  const double number = version->get<double>();
  const std::string found = version->is_number_float() ? numberText(number) : version->dump();
  if (number > kInstrumentFormatVersion) {
    return r.fail("The instrument was written by a newer Sonaquill (format version " + found +
                  "); this one reads version " + std::to_string(kInstrumentFormatVersion) + ".");
  }
  if (number < kInstrumentFormatVersion) {
    return r.fail("The instrument's format version " + found + " is unknown; this Sonaquill reads version " +
                  std::to_string(kInstrumentFormatVersion) + ".");
  }
  return true;
}

bool readDocument(DocumentReader& r, const Json& d, Instrument& in) {
  if (!readHeader(r, d)) return false;

  const Json* slots = r.member(d, "slots", "slots");
  if (!slots || !r.list(*slots, "slots", kSlotCount, "slots (null or 32 harmonics)")) return false;
  for (int n = 0; n < kSlotCount; ++n) {
    if (!readSlot(r, (*slots)[static_cast<size_t>(n)], FieldPath{"slots"}[n], in.slots[n])) return false;
  }
  const Json* timeline = r.member(d, "timeline", "timeline");
  if (!timeline || !r.numbers(*timeline, "timeline", in.timelineX)) return false;

  const Json* envelope = r.member(d, "envelope", "envelope");
  if (!envelope || !r.object(*envelope, "envelope")) return false;
  struct Slider {
    const char* name;
    const char* path;
    SliderRange range;
    int32_t& position;
  };
  for (const Slider& s : {Slider{"attack", "envelope.attack", kAttackRange, in.attack},
                          Slider{"decay", "envelope.decay", kDecayRange, in.decay},
                          Slider{"sustain", "envelope.sustain", kSustainRange, in.sustain},
                          Slider{"release", "envelope.release", kReleaseRange, in.release}}) {
    const FieldPath path{s.path};
    const Json* v = r.member(*envelope, s.name, path);
    if (!v || !r.wholeNumber(*v, path, s.range.minimum, s.range.maximum, s.position)) return false;
  }
  const Json* resolution = r.member(d, "resolution", "resolution");
  if (!resolution ||
      !r.wholeNumber(*resolution, "resolution", kResolutionRange.minimum, kResolutionRange.maximum, in.resolution))
    return false;
  const Json* log = r.member(d, "log", "log");
  if (!log || !r.boolean(*log, "log", in.logScale)) return false;

  const Json* editor = r.member(d, "editor", "editor");
  return editor && readEditor(r, *editor, in.editor);
}

// Reads the text as JSON without keeping anything: where it stops being JSON
// (a damaged file is the common case, so no exception and no document is
// made for it), and whether a number overflowed a double.
class SyntaxCheck : public nlohmann::json_sax<Json> {
 public:
  bool failed = false;
  bool overflow = false;
  size_t position = 0;  // bytes read when the parser stopped
  std::string token;    // the text it stopped on

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t at, const std::string& lastToken, const Json::exception& e) override {
    failed = true;
    overflow = e.id == kNumberOverflow;
    position = at;
    token = lastToken;
    return false;
  }

 private:
  static constexpr int kNumberOverflow = 406;  // the library's out_of_range.406
};

// --- Value rules ---------------------------------------------------------------------

Status magnitudeProblem(const FieldPath& path, double v) {
  if (!std::isfinite(v)) return Failure{"The field " + quoted(path) + " is " + numberText(v) + "; it must be a finite number."};
  if (std::fabs(v) > kMaxInstrumentMagnitude) {
    return Failure{"The field " + quoted(path) + " is " + numberText(v) + "; it must lie within " +
                   numberText(-kMaxInstrumentMagnitude) + " and " + numberText(kMaxInstrumentMagnitude) + "."};
  }
  return succeeded();
}

Status amplitudeProblem(const FieldPath& path, double v) {
  Status magnitude = magnitudeProblem(path, v);
  if (!magnitude.ok()) return magnitude;
  if (v < 0) return Failure{"The field " + quoted(path) + " is " + numberText(v) + "; an amplitude is not negative."};
  return succeeded();
}

Status sliderProblem(const FieldPath& path, int32_t position, SliderRange range) {
  if (range.minimum <= position && position <= range.maximum) return succeeded();
  return Failure{"The field " + quoted(path) + " is " + std::to_string(position) + "; it must be a whole number from " +
                 std::to_string(range.minimum) + " to " + std::to_string(range.maximum) + "."};
}

Status timelineProblem(const std::array<double, kSlotCount>& x) {
  for (int n = 0; n < kSlotCount; ++n) {
    const FieldPath path = FieldPath{"timeline"}[n];
    if (!std::isfinite(x[n]) || x[n] != std::trunc(x[n])) {
      return Failure{"The field " + quoted(path) + " is " + numberText(x[n]) +
                     "; timeline points lie on whole pixels."};
    }
  }
  if (x[0] != 0) {
    return Failure{"The field \"timeline[0]\" is " + numberText(x[0]) + "; timeline point 1 always lies at 0."};
  }
  for (int n = 1; n < kSlotCount; ++n) {
    const double gap = x[n] - x[n - 1];
    if (gap < kTimelineMinimumGap || gap > kTimelineMaximumGap) {
      return Failure{"Timeline point " + std::to_string(n + 1) + " (\"timeline[" + std::to_string(n) + "]\") lies " +
                     numberText(gap) + " pixels right of point " + std::to_string(n) + "; the gap must be " +
                     numberText(kTimelineMinimumGap) + " to " + numberText(kTimelineMaximumGap) + " pixels."};
    }
  }
  return succeeded();
}

template <size_t N>
Status listProblem(const FieldPath& path, const std::array<double, N>& values, bool amplitudes) {
  for (size_t i = 0; i < N; ++i) {
    const FieldPath at = path[static_cast<int>(i)];
    Status s = amplitudes ? amplitudeProblem(at, values[i]) : magnitudeProblem(at, values[i]);
    if (!s.ok()) return s;
  }
  return succeeded();
}

}  // namespace

std::string writeInstrument(const Instrument& instrument) {
  std::string out;
  appendLaidOut(out, instrumentDocument(instrument), 0);
  out += "\n";
  return out;
}

Status validateInstrument(const Instrument& in) {
  for (int n = 0; n < kSlotCount; ++n) {
    if (!in.slots[n]) continue;
    for (int h = 0; h < kHarmonicCount; ++h) {
      const FieldPath at = FieldPath{"slots"}[n][h];
      const InstrumentHarmonic& harmonic = (*in.slots[n])[h];
      for (Status s : {amplitudeProblem(at[0], harmonic.amplitude), magnitudeProblem(at[1], harmonic.sine),
                       magnitudeProblem(at[2], harmonic.cosine)}) {
        if (!s.ok()) return s;
      }
    }
  }
  if (Status s = timelineProblem(in.timelineX); !s.ok()) return s;
  for (Status s : {sliderProblem("envelope.attack", in.attack, kAttackRange),
                   sliderProblem("envelope.decay", in.decay, kDecayRange),
                   sliderProblem("envelope.sustain", in.sustain, kSustainRange),
                   sliderProblem("envelope.release", in.release, kReleaseRange),
                   sliderProblem("resolution", in.resolution, kResolutionRange)}) {
    if (!s.ok()) return s;
  }
  const InstrumentEditor& e = in.editor;
  if (e.drawnPoints.size() > kMaxDrawnPoints) {
    return Failure{"The field \"editor.drawnPoints\" holds " + std::to_string(e.drawnPoints.size()) +
                   " points; an instrument holds at most " + std::to_string(kMaxDrawnPoints) + "."};
  }
  for (size_t i = 0; i < e.drawnPoints.size(); ++i) {
    const DrawnPoint& p = e.drawnPoints[i];
    if (p.x < 0 || p.x > kDrawnPointMaxX || p.y < 0 || p.y > kDrawnPointMaxY) {
      return Failure{"The field \"editor.drawnPoints[" + std::to_string(i) + "]\" is (" + std::to_string(p.x) + ", " +
                     std::to_string(p.y) + "); drawn points lie inside the canvas, x 0 to " +
                     std::to_string(kDrawnPointMaxX) + " and y 0 to " + std::to_string(kDrawnPointMaxY) + "."};
    }
  }
  for (Status s : {listProblem("editor.waveTable", e.waveTable, false), listProblem("editor.sine", e.sineCoeff, false),
                   listProblem("editor.cosine", e.cosineCoeff, false),
                   listProblem("editor.amplitude", e.harmonicAmp, true), magnitudeProblem("editor.dc", e.dcOffset)}) {
    if (!s.ok()) return s;
  }
  return succeeded();
}

Result<Instrument> readInstrument(std::string_view document) {
  if (document.empty()) return Failure{"This is not a Sonaquill instrument: the file is empty."};
  try {
    // First the text alone, which finds where it stops being JSON without
    // building anything; then the document, which can no longer fail.
    SyntaxCheck syntax;
    if (!Json::sax_parse(document.begin(), document.end(), &syntax) || syntax.failed) {
      if (syntax.overflow) {
        const size_t start = syntax.position >= syntax.token.size() ? syntax.position - syntax.token.size() : 0;
        return Failure{"The instrument holds a number too large for the program (" + lineAndColumn(document, start) +
                       "): infinities are not allowed."};
      }
      // The position counts the bytes read, the one where the parser stopped included.
      return Failure{"This is not a Sonaquill instrument: it is not valid JSON (" +
                     lineAndColumn(document, syntax.position > 0 ? syntax.position - 1 : 0) + ")."};
    }
    const Json d = Json::parse(document.begin(), document.end(), nullptr, false);
    if (d.is_discarded()) return Failure{"This is not a Sonaquill instrument: it is not valid JSON."};
    Instrument in;
    DocumentReader reader;
    if (!readDocument(reader, d, in)) return Failure{reader.error};
    Status rules = validateInstrument(in);
    if (!rules.ok()) return Failure{rules.error()};
    return in;
  } catch (const Json::exception& e) {
    // Every access above checks the type first; this only keeps a slip from
    // ending the program.
    return Failure{std::string("The instrument could not be read: ") + e.what()};
  } catch (const std::bad_alloc&) {
    return Failure{"The instrument is too large to read into memory."};
  }
}
