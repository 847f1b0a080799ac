// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument file: round trips bit for bit, the document's layout, and
// one table of documents that must be refused with the sentence that says why.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "instrument_samples.h"

namespace {

using instrument_test::awkwardNumbers;
using instrument_test::randomInstrument;
using instrument_test::sameBits;
using Document = nlohmann::ordered_json;

// Slots 1 and 3 stored, everything else random but valid.
Instrument baseInstrument() {
  // The second argument asks for no stored slot, so the loop in randomInstrument ends at once and
  // the eight slots stay free until two are set below. The seed is fixed, yet the standard leaves
  // the algorithm of its distributions to the library, so the random values may differ between
  // platforms. An expected message should therefore quote a value the case itself puts in, not one
  // that came from the seed.
  Instrument in = randomInstrument(7, 0);
  InstrumentSlot slot;
  // Plain values inside the bound, with a positive amplitude that is the length of its sine and
  // cosine: harmonic 1 gets 0.5, 0.3 and -0.4, where 0.3² + 0.4² = 0.5², and harmonic 32 gets
  // 0.015625, 0.009375 and -0.0125.
  for (int h = 0; h < kHarmonicCount; ++h) slot[h] = {0.5 / (h + 1), 0.3 / (h + 1), -0.4 / (h + 1)};
  // Cases below edit d["slots"][0] and d["slots"][2] as lists of harmonics, so these two indexes
  // must stay stored. Index 1 stays free, which puts a null between two lists.
  in.slots[0] = slot;
  in.slots[2] = slot;
  // Replaces the random list, which can have from 0 to 40 points, because cases below edit point 0
  // and point 1 by index. The second y, 150, is the highest value the rules allow.
  in.editor.drawnPoints = {{3, 40}, {200, 150}};
  return in;
}

// Starts from the text of a valid instrument, so the one edit is what a refusal must be about. A
// misspelled key in an edit does not fail here: operator[] on a JSON object adds the missing
// member, and the reader accepts unknown members.
std::string edited(const std::function<void(Document&)>& edit) {
  Document d = Document::parse(writeInstrument(baseInstrument()));
  edit(d);
  return d.dump();
}

// A number field replaced by raw text the JSON library would never write (1e999).
std::string withRawNumber(const std::function<void(Document&)>& place, const std::string& raw) {
  // The edit stores the text @raw@ where the number should stand, as a placeholder that survives
  // dump().
  std::string text = edited(place);
  // The quotes belong to the marker. Replacing them too turns "dc":"@raw@" into "dc":1e999, a bare
  // number; left in place they would make it a text and test another rule.
  const std::string marker = "\"@raw@\"";
  // Only the first marker is replaced. If the edit put none in, find gives npos and replace throws
  // std::out_of_range, so a faulty case fails loudly instead of testing an unchanged document.
  text.replace(text.find(marker), marker.size(), raw);
  return text;
}

// Each seed also draws how many times a slot is stored, from 0 to 8, so the documents range from
// no stored slot to several. The record goes through text and back, which works only if the writer
// gives enough digits to single out each double and the reader rounds to the nearest one.
TEST(InstrumentFile, RoundTripsBitForBit) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    const Instrument in = randomInstrument(seed);
    // Checks the generator before the round trip: if randomInstrument broke a rule, the failure
    // would otherwise look like one of the reader. The second call, which fetches the message,
    // runs only when the assertion fails.
    ASSERT_TRUE(validateInstrument(in).ok()) << "seed " << seed << ": " << validateInstrument(in).error();
    const Result<Instrument> back = readInstrument(writeInstrument(in));
    ASSERT_TRUE(back.ok()) << "seed " << seed << ": " << back.error();
    // An EXPECT, so the loop goes on and shows whether one seed or many are affected. The ASSERTs
    // above end the test, as there would be no value to compare.
    EXPECT_TRUE(sameBits(in, back.value())) << "seed " << seed;
  }
  // The default record gets its own round trip because the generator sets its fields to drawn
  // values and is not meant to produce it.
  const Result<Instrument> initial = readInstrument(writeInstrument(Instrument{}));
  ASSERT_TRUE(initial.ok()) << initial.error();
  EXPECT_TRUE(sameBits(Instrument{}, initial.value()));
}

// A version 1 file (before the Play menu) opens with the Play menu's
// defaults; everything else it holds reads as before.
TEST(InstrumentFile, AVersionOneFileOpensWithThePlayDefaults) {
  // Here the number of stored slots is left to the seed, unlike in baseInstrument.
  Instrument in = randomInstrument(7);
  in.play = {8, 12, true, true};
  nlohmann::ordered_json d = nlohmann::ordered_json::parse(writeInstrument(in));
  // Both changes are needed. The version number is what makes a missing "play" acceptable: the
  // same document with version 2 is refused, as the case "no play" below expects.
  d["version"] = 1;
  d.erase("play");
  const Result<Instrument> back = readInstrument(d.dump());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value().play, PlaySettings{});
  // Brings the expected record in line with the defaults just checked, so that sameBits can
  // compare the whole instrument. Left at its old settings, it would differ in "play", the last
  // thing sameBits looks at.
  in.play = PlaySettings{};
  EXPECT_TRUE(sameBits(in, back.value()));
}

// The list holds both ends of the allowed range, so this also checks that the bound itself is
// accepted. The timeline keeps its defaults, since its points must be whole pixels and most of
// these numbers are not.
TEST(InstrumentFile, AwkwardNumbersReadBackBitForBitInEveryKindOfField) {
  for (double v : awkwardNumbers()) {
    SCOPED_TRACE(v);
    Instrument in;
    InstrumentSlot slot;
    // An amplitude may not be negative, so it takes the value without its sign, while sine and
    // cosine cover both signs. For -0.0 the test v < 0 is false, so the amplitude stays -0.0: it
    // must pass the rule and come back with its sign bit.
    for (InstrumentHarmonic& h : slot) h = {v < 0 ? -v : v, v, -v};
    in.slots[4] = slot;
    in.editor.waveTable.fill(v);
    in.editor.sineCoeff.fill(v);
    in.editor.cosineCoeff.fill(-v);
    in.editor.harmonicAmp.fill(v < 0 ? -v : v);
    in.editor.dcOffset = v;
    const Result<Instrument> back = readInstrument(writeInstrument(in));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(sameBits(in, back.value()));
  }
}

// Numbers beyond the bound (1e308, the largest double) are refused, and the
// message quotes the value read, which shows it was read to the last digit.
TEST(InstrumentFile, NumbersBeyondTheBoundAreQuotedExactly) {
  // The last value is the first double beyond -10. Doubles of that size lie about 1.8e-15 apart,
  // so the shortest text that reads back as this one is -10.000000000000002. A message with fewer
  // digits would say that -10 is outside -10 and 10.
  const struct {
    double value;
    const char* quoted;
  } cases[] = {
      {1e308, "1e+308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-10.000000000000002, "-10.000000000000002"},
  };
  for (const auto& c : cases) {
    Instrument in;
    in.editor.dcOffset = c.value;
    // The test counts on writeInstrument to write a value that breaks the rules as it stands; the
    // refusal has to come from readInstrument.
    const Result<Instrument> back = readInstrument(writeInstrument(in));
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error(), std::string("The field \"editor.dc\" is ") + c.quoted + "; it must lie within -10 and 10.");
  }
}

// Whitespace is part of what is compared, so a change of indentation fails here even though the
// reader would accept the result. The timeline and envelope texts come from the defaults of
// Instrument and must follow when those change.
TEST(InstrumentFile, DocumentNamesItsFormatFirstAndKeepsHarmonicsOnOneLine) {
  Instrument in;
  InstrumentSlot slot{};
  slot[0] = {0.5, 0.3, -0.4};
  // Index 1 is slot 2, so the list starts with the null of slot 1, which the expected beginning
  // includes.
  in.slots[1] = slot;
  in.editor.drawnPoints = {{12, 40}};
  const std::string text = writeInstrument(in);
  // With position 0, rfind can match only at the very start, so this asks whether the text begins
  // with these lines. It gives 0 if so and npos otherwise; the first 200 characters are then
  // shown.
  EXPECT_EQ(text.rfind("{\n  \"format\": \"sonaquill-instrument\",\n  \"version\": 2,\n  \"slots\": [\n    null,\n", 0),
            0u)
      << text.substr(0, 200);
  // The line breaks on both sides prove that the three numbers have a line to themselves. The
  // comma is there because 31 more harmonics follow.
  EXPECT_NE(text.find("\n      [0.5, 0.3, -0.4],\n"), std::string::npos);
  // Timeline points are doubles and keep their ".0", 52 pixels apart up to 7 × 52 = 364. The
  // envelope below holds integers and is written without a fraction.
  EXPECT_NE(text.find("\"timeline\": [0.0, 52.0, 104.0, 156.0, 208.0, 260.0, 312.0, 364.0],"), std::string::npos);
  EXPECT_NE(text.find("\"envelope\": {\n    \"attack\": 1,\n    \"decay\": 1000,\n    \"sustain\": 50,\n"
                      "    \"release\": 1500\n  },"),
            std::string::npos);
  EXPECT_NE(text.find("\"drawnPoints\": [\n      [12, 40]\n    ],"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// What other JSON writers may do with a valid instrument, and what a person
// editing the file by hand may leave: all read.
TEST(InstrumentFile, ReadsWhatOtherWritersMakeOfAValidInstrument) {
  // The timeline in the first case has gaps of 10, 105, 105, 10, 10, 10 and 105, so it also checks
  // that both limits of the gap are allowed. The case with 50.0 shows that an integer field takes
  // a number with a fraction part of zero; 2.5 is refused in the table further down.
  const struct {
    const char* name;
    std::string document;
  } cases[] = {
      {"whole numbers written without a fraction",
       edited([](Document& d) { d["timeline"] = {0, 10, 115, 220, 230, 240, 250, 355}; })},
      {"slider positions written as 50.0", edited([](Document& d) { d["envelope"]["sustain"] = 50.0; })},
      {"members in another order and unknown members",
       edited([](Document& d) {
         // The copy must be made before the erase, which destroys the member. Ordered JSON keeps
         // the order of insertion, so adding it again puts "editor" after "comment", at the end.
         Document e = d["editor"];
         d.erase("editor");
         d["comment"] = "made by hand";
         d["editor"] = e;
       })},
      {"compact, without spaces or newlines", edited([](Document&) {})},
      {"a byte order mark in front", "\xEF\xBB\xBF" + writeInstrument(Instrument{})},
  };
  for (const auto& c : cases) {
    const Result<Instrument> in = readInstrument(c.document);
    EXPECT_TRUE(in.ok()) << c.name << ": " << in.error();
  }
  // The loop above shows only that such a document is accepted. This reads it again to check that
  // an integer arrives in the double field with its value: 115 becomes 115.0.
  const Result<Instrument> integers =
      readInstrument(edited([](Document& d) { d["timeline"] = {0, 10, 115, 220, 230, 240, 250, 355}; }));
  ASSERT_TRUE(integers.ok());
  EXPECT_EQ(integers.value().timelineX[2], 115.0);
}

// When a document could break more than one rule, the expected message also fixes which check
// speaks first. Three voices lie within 1 to 16 but are not a choice, so the choices are listed;
// thirty-two are outside the range, so the range is named.
TEST(InstrumentFile, RefusesEveryKindOfBadDocumentWithASentenceThatSaysWhy) {
  // Lines and columns count from 1. In "cut short" the second line has 18 characters and the error
  // is at column 19, just past the end. For 1e999 the position is where the number starts: two
  // spaces, "dc", a colon and a space fill columns 1 to 8, so it is column 9.
  const struct Case {
    const char* name;
    // Numbers must reach the message undamaged. 2^64 - 1 has to be quoted in full, not as the -1
    // it would become in a signed 64-bit integer, and the integer of 30 digits, too long for any
    // integer type here, is quoted as the double 1.2345678901234568e+29.
    std::string document;
    // Messages about the timeline count points from 1 but indexes from 0. In "a gap of 9" the
    // points lie at 52 and 61, so point 3, "timeline[2]", is named with 61 - 52 = 9. Points out of
    // order show up as a negative gap, 52 - 104 = -52.
    std::string message;
  } cases[] = {
      // Not JSON at all.
      {"empty", "", "This is not a Sonaquill instrument: the file is empty."},
      {"plain text", "hello", "This is not a Sonaquill instrument: it is not valid JSON (line 1, column 1)."},
      {"cut short", "{\n  \"format\": \"sonaq",
       "This is not a Sonaquill instrument: it is not valid JSON (line 2, column 19)."},
      {"trailing text", "{}\n\nx", "This is not a Sonaquill instrument: it is not valid JSON (line 3, column 1)."},
      {"a comment", "// mine\n" + writeInstrument(Instrument{}), "it is not valid JSON (line 1, column 1)."},
      {"invalid UTF-8 in a text", "{\"format\": \"so\xFF\"}", "it is not valid JSON (line 1, column 15)."},
      // JSON, but not an instrument.
      {"a list", "[1, 2]", "This is not a Sonaquill instrument: the JSON document is a list, not an object."},
      {"a number", "42", "the JSON document is the number 42, not an object."},
      {"no format", edited([](Document& d) { d.erase("format"); }),
       "This is not a Sonaquill instrument: the document has no \"format\" field."},
      {"another format", edited([](Document& d) { d["format"] = "sonaquill-preset"; }),
       "This is not a Sonaquill instrument: its format is the text \"sonaquill-preset\", not \"sonaquill-instrument\"."},
      {"format as a number", edited([](Document& d) { d["format"] = 1; }),
       "its format is the number 1, not \"sonaquill-instrument\"."},
      // Versions.
      {"a newer version", edited([](Document& d) { d["version"] = 3; }),
       "The instrument was written by a newer Sonaquill (format version 3); this one reads version 2."},
      {"version 0", edited([](Document& d) { d["version"] = 0; }),
       "The instrument's format version 0 is unknown; this Sonaquill reads versions 1 to 2."},
      // The Play menu's choices (version 2).
      {"no play", edited([](Document& d) { d.erase("play"); }), "The field \"play\" is missing."},
      {"three voices", edited([](Document& d) { d["play"]["voices"] = 3; }),
       "The field \"play.voices\" is 3; it must be 1, 2, 4, 8 or 16."},
      {"thirty-two voices", edited([](Document& d) { d["play"]["voices"] = 32; }),
       "The field \"play.voices\" is 32; it must be a whole number from 1 to 16."},
      {"a bend of 5", edited([](Document& d) { d["play"]["pitchBend"] = 5; }),
       "The field \"play.pitchBend\" is 5; it must be 0, 2 or 12."},
      {"velocity as a number", edited([](Document& d) { d["play"]["velocity"] = 1; }),
       "The field \"play.velocity\" should be true or false but is the number 1."},
      {"no version", edited([](Document& d) { d.erase("version"); }), "The instrument has no \"version\" field."},
      {"version as text", edited([](Document& d) { d["version"] = "1"; }),
       "The field \"version\" should be a whole number but is the text \"1\"."},
      {"version 1.5", edited([](Document& d) { d["version"] = 1.5; }),
       "The field \"version\" should be a whole number but is the number 1.5."},
      // Missing fields.
      {"no slots", edited([](Document& d) { d.erase("slots"); }), "The field \"slots\" is missing."},
      {"no timeline", edited([](Document& d) { d.erase("timeline"); }), "The field \"timeline\" is missing."},
      {"no attack", edited([](Document& d) { d["envelope"].erase("attack"); }),
       "The field \"envelope.attack\" is missing."},
      {"no resolution", edited([](Document& d) { d.erase("resolution"); }), "The field \"resolution\" is missing."},
      {"no log", edited([](Document& d) { d.erase("log"); }), "The field \"log\" is missing."},
      {"no editor", edited([](Document& d) { d.erase("editor"); }), "The field \"editor\" is missing."},
      {"no wave table", edited([](Document& d) { d["editor"].erase("waveTable"); }),
       "The field \"editor.waveTable\" is missing."},
      {"no logEnabled", edited([](Document& d) { d["editor"].erase("logEnabled"); }),
       "The field \"editor.logEnabled\" is missing."},
      // Mistyped fields.
      {"slots as text", edited([](Document& d) { d["slots"] = "none"; }),
       "The field \"slots\" should be a list of 8 slots (null or 32 harmonics) but is the text \"none\"."},
      {"a slot as a number", edited([](Document& d) { d["slots"][5] = 0; }),
       "The field \"slots[5]\" should be null (a free slot) or a list of 32 harmonics but is the number 0."},
      {"a harmonic as an object", edited([](Document& d) { d["slots"][0][4] = Document::object(); }),
       "The field \"slots[0][4]\" should be a list of 3 numbers (amplitude, sine, cosine) but is an object."},
      {"a coefficient as text", edited([](Document& d) { d["slots"][2][31][1] = "0.5"; }),
       "The field \"slots[2][31][1]\" should be a number but is the text \"0.5\"."},
      {"envelope as a list", edited([](Document& d) { d["envelope"] = {1, 2, 3, 4}; }),
       "The field \"envelope\" should be an object but is a list."},
      {"log as 1", edited([](Document& d) { d["log"] = 1; }),
       "The field \"log\" should be true or false but is the number 1."},
      {"resolution as text", edited([](Document& d) { d["resolution"] = "43"; }),
       "The field \"resolution\" should be a whole number from 3 to 50 but is the text \"43\"."},
      {"editor mode unknown", edited([](Document& d) { d["editor"]["mode"] = "painted"; }),
       "The field \"editor.mode\" should be \"drawing\" or \"rendered\" but is the text \"painted\"."},
      {"editor mode as a number", edited([](Document& d) { d["editor"]["mode"] = 1; }),
       "The field \"editor.mode\" should be \"drawing\" or \"rendered\" but is the number 1."},
      {"drawn points as an object", edited([](Document& d) { d["editor"]["drawnPoints"] = Document::object(); }),
       "The field \"editor.drawnPoints\" should be a list of points but is an object."},
      {"spectrumShown as null", edited([](Document& d) { d["editor"]["spectrumShown"] = nullptr; }),
       "The field \"editor.spectrumShown\" should be true or false but is null."},
      // NaN and the infinities as JSON writers put them.
      {"NaN written as null", edited([](Document& d) { d["slots"][0][0][0] = nullptr; }),
       "The field \"slots[0][0][0]\" should be a number but is null (NaN and infinities are not allowed)."},
      {"NaN written as text", edited([](Document& d) { d["editor"]["waveTable"][7] = "NaN"; }),
       "The field \"editor.waveTable[7]\" should be a number but is the text \"NaN\"."},
      {"infinity written as text", edited([](Document& d) { d["editor"]["dc"] = "Infinity"; }),
       "The field \"editor.dc\" should be a number but is the text \"Infinity\"."},
      {"NaN as a bare word", withRawNumber([](Document& d) { d["editor"]["dc"] = "@raw@"; }, "NaN"),
       "it is not valid JSON"},
      {"1e999", "{\n  \"format\": \"sonaquill-instrument\",\n  \"dc\": 1e999\n}",
       "The instrument holds a number too large for the program (line 3, column 9): infinities are not allowed."},
      {"-1e999 as a slider", withRawNumber([](Document& d) { d["envelope"]["decay"] = "@raw@"; }, "-1e999"),
       "The instrument holds a number too large for the program (line 1, column "},
      // Absurd numbers.
      {"an amplitude of 11", edited([](Document& d) { d["slots"][2][0][0] = 11.0; }),
       "The field \"slots[2][0][0]\" is 11; it must lie within -10 and 10."},
      {"a negative amplitude", edited([](Document& d) { d["slots"][0][3][0] = -0.25; }),
       "The field \"slots[0][3][0]\" is -0.25; an amplitude is not negative."},
      {"a negative bar", edited([](Document& d) { d["editor"]["amplitude"][9] = -1e-300; }),
       "The field \"editor.amplitude[9]\" is -1e-300; an amplitude is not negative."},
      {"a table value of 1e308", edited([](Document& d) { d["editor"]["waveTable"][256] = 1e308; }),
       "The field \"editor.waveTable[256]\" is 1e+308; it must lie within -10 and 10."},
      {"a huge integer coefficient",
       withRawNumber([](Document& d) { d["editor"]["cosine"][0] = "@raw@"; }, "123456789012345678901234567890"),
       "The field \"editor.cosine[0]\" is 1.2345678901234568e+29; it must lie within -10 and 10."},
      {"attack 0", edited([](Document& d) { d["envelope"]["attack"] = 0; }),
       "The field \"envelope.attack\" is 0; it must be a whole number from 1 to 2000."},
      {"release 5001", edited([](Document& d) { d["envelope"]["release"] = 5001; }),
       "The field \"envelope.release\" is 5001; it must be a whole number from 1 to 5000."},
      {"sustain -1", edited([](Document& d) { d["envelope"]["sustain"] = -1; }),
       "The field \"envelope.sustain\" is -1; it must be a whole number from 0 to 100."},
      {"sustain 2^64 - 1", edited([](Document& d) { d["envelope"]["sustain"] = 18446744073709551615u; }),
       "The field \"envelope.sustain\" is 18446744073709551615; it must be a whole number from 0 to 100."},
      {"attack 2.5", edited([](Document& d) { d["envelope"]["attack"] = 2.5; }),
       "The field \"envelope.attack\" should be a whole number from 1 to 2000 but is the number 2.5."},
      {"resolution 2", edited([](Document& d) { d["resolution"] = 2; }),
       "The field \"resolution\" is 2; it must be a whole number from 3 to 50."},
      {"resolution 51", edited([](Document& d) { d["resolution"] = 51; }),
       "The field \"resolution\" is 51; it must be a whole number from 3 to 50."},
      {"resolution 1e12", edited([](Document& d) { d["resolution"] = 1e12; }),
       "The field \"resolution\" is 1000000000000; it must be a whole number from 3 to 50."},
      {"a drawn point right of the canvas", edited([](Document& d) { d["editor"]["drawnPoints"][1][0] = 257; }),
       "The field \"editor.drawnPoints[1][0]\" is 257; it must be a whole number from 0 to 256."},
      {"a drawn point above the canvas", edited([](Document& d) { d["editor"]["drawnPoints"][0][1] = -1; }),
       "The field \"editor.drawnPoints[0][1]\" is -1; it must be a whole number from 0 to 150."},
      // The timeline's rules.
      {"point 1 moved", edited([](Document& d) { d["timeline"] = {5, 52, 104, 156, 208, 260, 312, 364}; }),
       "The field \"timeline[0]\" is 5; timeline point 1 always lies at 0."},
      {"a gap of 9", edited([](Document& d) { d["timeline"] = {0, 52, 61, 156, 208, 260, 312, 364}; }),
       "Timeline point 3 (\"timeline[2]\") lies 9 pixels right of point 2; the gap must be 10 to 105 pixels."},
      {"a gap of 106", edited([](Document& d) { d["timeline"] = {0, 52, 104, 156, 208, 260, 312, 418}; }),
       "Timeline point 8 (\"timeline[7]\") lies 106 pixels right of point 7; the gap must be 10 to 105 pixels."},
      {"points out of order", edited([](Document& d) { d["timeline"] = {0, 104, 52, 156, 208, 260, 312, 364}; }),
       "Timeline point 3 (\"timeline[2]\") lies -52 pixels right of point 2; the gap must be 10 to 105 pixels."},
      {"half a pixel", edited([](Document& d) { d["timeline"][3] = 156.5; }),
       "The field \"timeline[3]\" is 156.5; timeline points lie on whole pixels."},
      // Lists of the wrong length.
      {"seven slots", edited([](Document& d) { d["slots"].erase(7); }),
       "The field \"slots\" should be a list of 8 slots (null or 32 harmonics) but has 7."},
      {"nine slots", edited([](Document& d) { d["slots"].push_back(nullptr); }),
       "The field \"slots\" should be a list of 8 slots (null or 32 harmonics) but has 9."},
      {"a slot of 31 harmonics", edited([](Document& d) { d["slots"][2].erase(0); }),
       "The field \"slots[2]\" should be a list of 32 harmonics but has 31."},
      {"a slot of 33 harmonics", edited([](Document& d) { d["slots"][0].push_back(d["slots"][0][0]); }),
       "The field \"slots[0]\" should be a list of 32 harmonics but has 33."},
      {"a harmonic of two numbers", edited([](Document& d) { d["slots"][0][1].erase(2); }),
       "The field \"slots[0][1]\" should be a list of 3 numbers (amplitude, sine, cosine) but has 2."},
      {"seven timeline points", edited([](Document& d) { d["timeline"].erase(7); }),
       "The field \"timeline\" should be a list of 8 numbers but has 7."},
      {"a wave table of 256", edited([](Document& d) { d["editor"]["waveTable"].erase(256); }),
       "The field \"editor.waveTable\" should be a list of 257 numbers but has 256."},
      {"33 sine coefficients", edited([](Document& d) { d["editor"]["sine"].push_back(0.0); }),
       "The field \"editor.sine\" should be a list of 32 numbers but has 33."},
      {"a drawn point of three numbers", edited([](Document& d) { d["editor"]["drawnPoints"][0].push_back(1); }),
       "The field \"editor.drawnPoints[0]\" should be a list of 2 whole numbers (x, y) but has 3."},
  };
  for (const Case& c : cases) {
    const Result<Instrument> in = readInstrument(c.document);
    // Stops at the first document that is wrongly accepted, since there is no error text to
    // compare after that.
    ASSERT_FALSE(in.ok()) << c.name;
    // Whole sentences where the case gives one, the telling part otherwise.
    if (c.message.back() == '.' && isupper(static_cast<unsigned char>(c.message.front()))) {
      // Equality also catches words added before or after the sentence. A new case whose message
      // starts with a capital and ends with a period lands here, so it must give the full text.
      EXPECT_EQ(in.error(), c.message) << c.name;
    } else {
      // Reached by messages that start in lower case or lack the final period. The -1e999 case
      // stops after "column " because the column depends on the length of the random values
      // written before it.
      EXPECT_NE(in.error().find(c.message), std::string::npos) << c.name << ": " << in.error();
    }
  }
}

// The value rules on a record the program builds (the lead's save path, the
// mutation test) are the reader's own.
TEST(InstrumentFile, ValidationOfARecordNamesTheFirstBrokenRule) {
  // These edits work on the record itself, which can hold what JSON has no number for: NaN and the
  // infinities. A plain range test would not be enough for NaN, as its comparisons with both
  // limits are false.
  const struct {
    const char* name;
    std::function<void(Instrument&)> edit;
    // The wording is not the reader's in every case. A drawn point outside the canvas is named
    // here as a whole, "drawnPoints[1]" with (300, 20), while the reader names the single
    // coordinate, such as "drawnPoints[1][0]". The valid point in front shows that the index is
    // that of the bad one.
    const char* message;
  } cases[] = {
      {"NaN coefficient", [](Instrument& in) { in.editor.sineCoeff[4] = std::nan(""); },
       "The field \"editor.sine[4]\" is NaN; it must be a finite number."},
      {"infinite table value", [](Instrument& in) { in.editor.waveTable[0] = -HUGE_VAL; },
       "The field \"editor.waveTable[0]\" is -infinity; it must be a finite number."},
      {"resolution 0", [](Instrument& in) { in.resolution = 0; },
       "The field \"resolution\" is 0; it must be a whole number from 3 to 50."},
      {"drawn point outside", [](Instrument& in) { in.editor.drawnPoints = {{0, 0}, {300, 20}}; },
       "The field \"editor.drawnPoints[1]\" is (300, 20); drawn points lie inside the canvas, x 0 to 256 and y 0 to 150."},
      {"NaN on the timeline", [](Instrument& in) { in.timelineX[1] = std::nan(""); },
       "The field \"timeline[1]\" is NaN; timeline points lie on whole pixels."},
  };
  // The cases start from the default record, so it has to be valid, or a message could be about
  // something the case did not change.
  EXPECT_TRUE(validateInstrument(Instrument{}).ok());
  for (const auto& c : cases) {
    // A new record for each case keeps the edits from adding up; otherwise the first broken rule
    // could be one left by an earlier case.
    Instrument in;
    c.edit(in);
    const Status s = validateInstrument(in);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error(), c.message) << c.name;
  }
}

}  // namespace
