// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument document read: JSON through nlohmann-json into the record,
// every member's presence and type checked on the way, then the value rules.
// Pure; any thread.
//
// Numbers are read with the C library's correctly rounded conversion,
// whatever the locale's decimal point. A JSON writer elsewhere writes NaN and
// the infinities as null (or as text): a number field that holds anything but
// a JSON number is refused, and so is a number too large for a double ("1e999").
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/instrument.h"
#include "core/instrument_text.h"

namespace {

using Json = nlohmann::json;
using instrument_text::FieldPath;
using instrument_text::numberText;
using instrument_text::quoted;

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

// What a JSON value is, in words for a message: "the text \"NaN\"", "null".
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

// Reads the document's members into the record; the first problem found
// stops the reading and is kept as the message.
class DocumentReader {
 public:
  std::string error;
  std::vector<DrawnPoint>* takenPoints = nullptr;  // the drawn points read with the syntax, if they were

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
    // Made only for a message: a million drawn points are two million whole numbers.
    const auto rule = [&] { return "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum); };
    if (!v.is_number()) {
      return fail("The field " + quoted(path) + " should be " + rule() + " but is " + describe(v) + ".");
    }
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
        return fail("The field " + quoted(path) + " should be " + rule() + " but is " + describe(v) + ".");
      }
      inRange = minimum <= d && d <= maximum;
      value = inRange ? static_cast<int64_t>(d) : 0;
    }
    if (!inRange) {
      const std::string found = v.is_number_float() ? numberText(v.get<double>()) : v.dump();
      return fail("The field " + quoted(path) + " is " + found + "; it must be " + rule() + ".");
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
  if (r.takenPoints != nullptr) {
    e.drawnPoints = std::move(*r.takenPoints);
  } else {
    e.drawnPoints.resize(points->size());
  }
  for (size_t i = 0; r.takenPoints == nullptr && i < points->size(); ++i) {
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
bool readHeader(DocumentReader& r, const Json& d, int& versionRead) {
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
  if (number < kOldestInstrumentFormatVersion) {
    return r.fail("The instrument's format version " + found + " is unknown; this Sonaquill reads versions " +
                  std::to_string(kOldestInstrumentFormatVersion) + " to " + std::to_string(kInstrumentFormatVersion) +
                  ".");
  }
  versionRead = static_cast<int>(number);
  return true;
}

// The Play menu's choices (version 2 on).
bool readPlay(DocumentReader& r, const Json& v, PlaySettings& play) {
  if (!r.object(v, "play")) return false;
  const Json* field = nullptr;
  if (!(field = r.member(v, "voices", "play.voices")) || !r.wholeNumber(*field, "play.voices", 1, kMaxVoices, play.voices))
    return false;
  if (!isParameterValue(ParameterId::Voices, play.voices))
    return r.fail("The field \"play.voices\" is " + std::to_string(play.voices) + "; it must be 1, 2, 4, 8 or 16.");
  if (!(field = r.member(v, "pitchBend", "play.pitchBend")) ||
      !r.wholeNumber(*field, "play.pitchBend", 0, 12, play.bendRange))
    return false;
  if (!isParameterValue(ParameterId::BendRange, play.bendRange))
    return r.fail("The field \"play.pitchBend\" is " + std::to_string(play.bendRange) + "; it must be 0, 2 or 12.");
  if (!(field = r.member(v, "velocity", "play.velocity")) || !r.boolean(*field, "play.velocity", play.velocity))
    return false;
  if (!(field = r.member(v, "bandLimit", "play.bandLimit")) || !r.boolean(*field, "play.bandLimit", play.bandLimit))
    return false;
  return true;
}

bool readDocument(DocumentReader& r, const Json& d, Instrument& in) {
  int version = 0;
  if (!readHeader(r, d, version)) return false;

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
  if (!editor || !readEditor(r, *editor, in.editor)) return false;
  if (version < 2) return true;  // no Play menu yet: its defaults
  const Json* play = r.member(d, "play", "play");
  return play && readPlay(r, *play, in.play);
}

// The document's structure, checked before anything is built: the
// instrument nests four deep (document, "slots", a slot, a harmonic), so a
// depth of 16 leaves room for what other tools add; no list of the format
// is longer than the drawn points.
constexpr int kMaxNesting = 16;
constexpr size_t kMaxListEntries = kMaxDrawnPoints;

// Reads the text as JSON without keeping anything: where it stops being JSON
// (a damaged file is the common case, so no exception and no document is
// made for it), whether a number overflowed a double, and whether the
// structure breaks a limit (then it stops there, with the sentence in limit).
class SyntaxCheck : public nlohmann::json_sax<Json> {
 public:
  bool failed = false;
  bool overflow = false;
  size_t position = 0;  // bytes read when the parser stopped
  std::string token;    // the text it stopped on
  std::string limit;    // the limit broken, as a sentence
  // The drawn points, taken here when every one is a pair of whole numbers
  // inside the canvas (the document is then built without them: a million
  // points as JSON values would take some 150 MB). Otherwise the document's
  // reading finds what is wrong with them.
  std::vector<DrawnPoint> points;
  bool pointsTaken = false;  // the list was there and every point was plain

  bool null() override { return entry() && notAPointValue(); }
  bool boolean(bool) override { return entry() && notAPointValue(); }
  bool number_integer(number_integer_t v) override { return entry() && pointValue(v); }
  bool number_unsigned(number_unsigned_t v) override {
    return entry() && pointValue(v <= kLargestCoordinate ? static_cast<int64_t>(v) : -1);
  }
  bool number_float(number_float_t, const string_t&) override { return entry() && notAPointValue(); }
  bool string(string_t&) override { return entry() && notAPointValue(); }
  bool binary(binary_t&) override { return entry() && notAPointValue(); }
  bool start_object(std::size_t) override { return entry() && notAPointValue() && open(false); }
  bool key(string_t& name) override {
    if (depth_ <= 2) lastKey_[static_cast<size_t>(depth_)] = name;  // deeper keys name no list of the format
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (!entry()) return false;
    if (depth_ == 4 && insidePoints_) pointsTaken = false;  // a list inside a point
    if (depth_ == 3 && insidePoints_) coordinates_ = 0;      // a point starts
    if (!open(true)) return false;
    if (drawnPointsOpen()) {
      insidePoints_ = true;
      pointsTaken = true;
      points.clear();  // a second "drawnPoints" member replaces the first, as in the document
    }
    return true;
  }
  bool end_array() override {
    if (depth_ == 4 && insidePoints_ && coordinates_ != 2) pointsTaken = false;
    if (depth_ == 3 && insidePoints_) insidePoints_ = false;
    return close();
  }
  bool parse_error(std::size_t at, const std::string& lastToken, const Json::exception& e) override {
    failed = true;
    overflow = e.id == kNumberOverflow;
    position = at;
    token = lastToken;
    return false;
  }

 private:
  static constexpr int kNumberOverflow = 406;  // the library's out_of_range.406

  // One more value in the container that is open; a list counts it.
  bool entry() {
    if (depth_ == 0 || !isList_[static_cast<size_t>(depth_)]) return true;
    if (++entries_[static_cast<size_t>(depth_)] <= kMaxListEntries) return true;
    if (drawnPointsOpen()) {
      limit = "The field \"editor.drawnPoints\" holds more than " + std::to_string(kMaxDrawnPoints) +
              " points; an instrument holds at most " + std::to_string(kMaxDrawnPoints) + ".";
    } else {
      limit = "This is not a Sonaquill instrument: it holds a list of more than " + std::to_string(kMaxListEntries) +
              " entries.";
    }
    return false;
  }
  bool open(bool list) {
    if (++depth_ > kMaxNesting) {
      limit = "This is not a Sonaquill instrument: its lists and objects nest more than " +
              std::to_string(kMaxNesting) + " deep.";
      return false;
    }
    isList_[static_cast<size_t>(depth_)] = list;
    entries_[static_cast<size_t>(depth_)] = 0;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  static constexpr int64_t kLargestCoordinate = std::max(kDrawnPointMaxX, kDrawnPointMaxY);

  // A whole number inside the drawn points: a coordinate of the point open
  // at depth 4, or (anywhere else in the list) a reason to leave them to the
  // document's reading.
  bool pointValue(int64_t v) {
    if (!insidePoints_) return true;
    if (depth_ != 4 || coordinates_ >= 2) {
      pointsTaken = false;
      return true;
    }
    const int64_t largest = coordinates_ == 0 ? kDrawnPointMaxX : kDrawnPointMaxY;
    if (v < 0 || v > largest) {
      pointsTaken = false;
      return true;
    }
    if (coordinates_ == 0) points.push_back({static_cast<int32_t>(v), 0});
    if (coordinates_ == 1) points.back().y = static_cast<int32_t>(v);
    ++coordinates_;
    return true;
  }
  bool notAPointValue() {
    if (insidePoints_) pointsTaken = false;
    return true;
  }

  // The list open at depth 3 is the editor's drawn points.
  bool drawnPointsOpen() const {
    return depth_ == 3 && !isList_[1] && !isList_[2] && lastKey_[1] == "editor" && lastKey_[2] == "drawnPoints";
  }

  int depth_ = 0;  // containers open
  bool insidePoints_ = false;  // the drawn points' list is open (depth 3 and deeper)
  int coordinates_ = 0;        // of the point open at depth 4
  std::array<bool, kMaxNesting + 1> isList_{};
  std::array<size_t, kMaxNesting + 1> entries_{};
  std::array<std::string, 3> lastKey_;  // the last member's name in the object at depth 1 and 2
};

// The members this reader knows, by the object that holds them; the others
// are skipped as the document is built, so no memory goes to them.
bool knownMember(const std::string& object, const std::string& name) {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kMembers = {
      {"", {"format", "version", "slots", "timeline", "envelope", "resolution", "log", "editor", "play"}},
      {"envelope", {"attack", "decay", "sustain", "release"}},
      {"editor",
       {"mode", "drawnPoints", "waveTable", "sine", "cosine", "amplitude", "dc", "spectrumShown", "logEnabled"}},
      {"play", {"voices", "pitchBend", "velocity", "bandLimit"}},
  };
  for (const auto& [holder, names] : kMembers) {
    if (holder == object) return std::find(names.begin(), names.end(), name) != names.end();
  }
  return false;
}

// The document with only the members knownMember names; without the drawn
// points' entries (an empty list) when they were taken already.
Json documentOfKnownMembers(std::string_view text, bool pointsTaken) {
  std::string topMember, editorMember;  // the members being read at depth 1 and 2
  const Json::parser_callback_t keepKnown = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::array_start) {
      return !(pointsTaken && depth == 3 && topMember == "editor" && editorMember == "drawnPoints");
    }
    if (event != Json::parse_event_t::key) return true;
    const std::string& name = parsed.get_ref<const std::string&>();
    if (depth == 1) {
      topMember = name;
      editorMember.clear();
      return knownMember("", name);
    }
    if (depth == 2) editorMember = name;
    return depth == 2 && knownMember(topMember, name);
  };
  return Json::parse(text.begin(), text.end(), keepKnown, false);
}

}  // namespace

Result<Instrument> readInstrument(std::string_view document) {
  if (document.empty()) return Failure{"This is not a Sonaquill instrument: the file is empty."};
  try {
    // First the text alone, which finds where it stops being JSON or breaks
    // a limit without building anything; then the document, which can no
    // longer fail.
    SyntaxCheck syntax;
    const bool wellFormed = Json::sax_parse(document.begin(), document.end(), &syntax);
    if (!syntax.limit.empty()) return Failure{syntax.limit};
    if (!wellFormed || syntax.failed) {
      if (syntax.overflow) {
        const size_t start = syntax.position >= syntax.token.size() ? syntax.position - syntax.token.size() : 0;
        return Failure{"The instrument holds a number too large for the program (" + lineAndColumn(document, start) +
                       "): infinities are not allowed."};
      }
      // The position counts the bytes read, the one where the parser stopped included.
      return Failure{"This is not a Sonaquill instrument: it is not valid JSON (" +
                     lineAndColumn(document, syntax.position > 0 ? syntax.position - 1 : 0) + ")."};
    }
    const Json d = documentOfKnownMembers(document, syntax.pointsTaken);
    if (d.is_discarded()) return Failure{"This is not a Sonaquill instrument: it is not valid JSON."};
    Instrument in;
    DocumentReader reader;
    if (syntax.pointsTaken) reader.takenPoints = &syntax.points;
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
