// SPDX-License-Identifier: GPL-3.0-or-later
// Text record operations: field access, number <-> text both ways, and the
// stable sort of point strings and keyframe elements. Pure functions; runs in
// the unit_tests binary without touching the toolkit.
#include "core/text_fields.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct FieldCase {
  const char* text;
  int index;
  char separator;
  const char* expected;
};

TEST(TextField, TakesNumberedFields) {
  const FieldCase cases[] = {
      {"0.5:0.3:-0.4;2", 3, ':', "-0.4;2"},
      {"0.5:0.3:-0.4;2", 2, ';', "2"},
      {"0.5:0.3:-0.4;2", 1, ';', "0.5:0.3:-0.4"},
      {"0.5:0.3:-0.4;2", 1, ':', "0.5"},
      {"37;120", 1, ';', "37"},
      {"37;120", 2, ';', "120"},
      {"37;120", 3, ';', ""},     // beyond the last separator
      {"37;120;", 3, ';', ""},    // after a trailing separator
      {"37;;9", 2, ';', ""},      // empty field between two separators
      {"37;;9", 3, ';', "9"},
      {";5", 1, ';', ""},
      {"plain", 1, ';', "plain"},
      {"plain", 2, ';', ""},
      {"", 1, ';', ""},
      {"a;b", 0, ';', ""},        // fields count from 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textField(c.text, c.index, c.separator), c.expected)
        << "text '" << c.text << "' field " << c.index << " at '" << c.separator << "'";
  }
}

struct FormatCase {
  double value;
  const char* expected;
};

TEST(FormatDecimal, TenDecimalsWithoutTrailingZeros) {
  const FormatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {1.0, "1"},
      {-0.25, "-0.25"},
      {1.0 / 3.0, "0.3333333333"},
      {2.0 / 3.0, "0.6666666667"},
      {123.0, "123"},
      {22880.0, "22880"},
      {100.0, "100"},            // zeros of the integer part stay
      {10.5, "10.5"},
      {0.000000000025, "0"},     // below the 10th decimal
      {-0.000000000001, "-0"},
      {0.00000000006, "0.0000000001"},
      {-1.5, "-1.5"},
      {1e15, "1000000000000000"},
      {0.1, "0.1"},
      {-0.4052847345693511, "-0.4052847346"},
      {std::numeric_limits<double>::infinity(), "+Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDecimal(c.value), c.expected) << "value " << c.value;
  }
}

TEST(FormatDecimal, LargestDoubleIsWrittenInFull) {
  const std::string text = formatDecimal(std::numeric_limits<double>::max());
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 6), "179769");
}

struct ParseCase {
  const char* text;
  double expected;
};

TEST(ParseDecimal, LongestLeadingNumber) {
  const ParseCase cases[] = {
      {"0.5", 0.5},
      {"-0.4", -0.4},
      {"-0.4;2", -0.4},
      {"+2.5", 2.5},
      {"  3.25", 3.25},
      {"\t7", 7.0},
      {"12abc", 12.0},
      {"1.5.5", 1.5},           // only one "."
      {".5", 0.5},
      {"5.", 5.0},
      {"-.25", -0.25},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {"2.5e+1x", 25.0},
      {"1e", 1.0},              // an exponent needs a digit
      {"1e+", 1.0},
      {"3ex", 3.0},
      {"0.3333333333", 0.3333333333},
      {"22880", 22880.0},
      {"", 0.0},
      {"abc", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"-.e5", 0.0},
      {"1,5", 1.0},             // "," is never a decimal point
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"0e999999", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDecimal(c.text), c.expected) << "text '" << c.text << "'";
  }
}

TEST(ParseDecimal, SpecialWordsAreWholeTextAndIgnoreCase) {
  EXPECT_EQ(parseDecimal("+Infinity"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseDecimal("+INFINITY"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseDecimal("-infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(parseDecimal("NaN")));
  EXPECT_TRUE(std::isnan(parseDecimal("nan")));
  // Only the whole words count; the usual C spellings are not numbers here.
  EXPECT_EQ(parseDecimal("inf"), 0.0);
  EXPECT_EQ(parseDecimal("Infinity"), 0.0);
  EXPECT_EQ(parseDecimal("NaN1"), 0.0);
  EXPECT_EQ(parseDecimal("0x10"), 0.0);
}

TEST(ParseDecimal, ReadsWhatFormatDecimalWrote) {
  const double values[] = {0.5, -0.25, 123.0, 1.0 / 3.0, -0.4052847346, 0.0450316, 1e-10, 22880.0};
  for (double v : values) {
    const std::string text = formatDecimal(v);
    EXPECT_EQ(formatDecimal(parseDecimal(text)), text) << text;
  }
}

// A locale with "," as the decimal point must not change either direction.
TEST(ParseDecimal, IgnoresTheProcessLocale) {
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = false;
  for (const char* name : candidates) {
    if (std::setlocale(LC_NUMERIC, name)) { switched = true; break; }
  }
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(parseDecimal("0.75"), 0.75);
  EXPECT_EQ(parseDecimal("1,5"), 1.0);
  EXPECT_EQ(formatDecimal(0.75), "0.75");
  std::setlocale(LC_NUMERIC, previous.c_str());
}

struct IntegerCase {
  const char* text;
  int64_t expected;
};

TEST(ParseInteger, PrefixesSignsAndStops) {
  const IntegerCase cases[] = {
      {"37", 37},
      {"  -$1F", -31},
      {"12abc", 12},
      {"$ff", 255},
      {"$FFg", 255},
      {"%101", 5},
      {"%1012", 5},             // stops at the first non-binary digit
      {"-%11", -3},
      {"+42", 42},
      {"\t \t9", 9},
      {"-0", 0},
      {"", 0},
      {"-", 0},
      {"$", 0},
      {"%", 0},
      {"abc", 0},
      {"1.9", 1},               // no rounding: stops at "."
      {"0;75", 0},
      {"256;75", 256},
      {" 5 6", 5},
      {"- 5", 0},               // no blanks after the sign
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseInteger(c.text), c.expected) << "text '" << c.text << "'";
  }
}

TEST(FormatInteger, PlainDigits) {
  EXPECT_EQ(formatInteger(0), "0");
  EXPECT_EQ(formatInteger(440), "440");
  EXPECT_EQ(formatInteger(-31), "-31");
  EXPECT_EQ(formatInteger(INT64_MIN), "-9223372036854775808");
}

struct SortCase {
  std::vector<std::string> input;
  int field;
  std::vector<std::string> expected;
};

TEST(SortByField, StableAscendingByIntegerField) {
  const SortCase cases[] = {
      {{"30;5", "10;1", "30;2", "20;9"}, 1, {"10;1", "20;9", "30;5", "30;2"}},
      {{}, 1, {}},
      {{"7;1"}, 1, {"7;1"}},
      {{"2;0", "1;0"}, 1, {"1;0", "2;0"}},
      // Integer order, not text order.
      {{"100;0", "9;0", "-5;0", "20;0"}, 1, {"-5;0", "9;0", "20;0", "100;0"}},
      // Keyframe elements sorted by slot (field 2), equal slots keep their order.
      {{"0.5:0.3:0.4;3", "0.1:0:0.1;1", "0.2:0:0.2;3", "0.3:0:0.3;1"}, 2,
       {"0.1:0:0.1;1", "0.3:0:0.3;1", "0.5:0.3:0.4;3", "0.2:0:0.2;3"}},
      // Already sorted and fully reversed.
      {{"1;a", "2;b", "3;c", "4;d"}, 1, {"1;a", "2;b", "3;c", "4;d"}},
      {{"4;d", "3;c", "2;b", "1;a"}, 1, {"1;a", "2;b", "3;c", "4;d"}},
      // A missing field reads as 0.
      {{"5", "3;1", "4"}, 2, {"5", "4", "3;1"}},
      // Keys are 32-bit: 4294967297 reads as 1.
      {{"4294967297;x", "2;y"}, 1, {"4294967297;x", "2;y"}},
  };
  for (const auto& c : cases) {
    auto list = c.input;
    sortByField(list, c.field);
    EXPECT_EQ(list, c.expected);
  }
}

TEST(SortByField, LongDescendingListEndsSortedAndStable) {
  std::vector<std::string> list;
  for (int x = 256; x >= 0; --x) {
    list.push_back(std::to_string(x / 2) + ";" + std::to_string(x));  // pairs of equal keys
  }
  sortByField(list, 1);
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    const auto a = parseInteger(textField(list[i], 1, ';'));
    const auto b = parseInteger(textField(list[i + 1], 1, ';'));
    ASSERT_LE(a, b) << "at " << i;
    if (a == b) {  // original order within a key was descending in field 2
      EXPECT_GT(parseInteger(textField(list[i], 2, ';')), parseInteger(textField(list[i + 1], 2, ';')));
    }
  }
}

}  // namespace
