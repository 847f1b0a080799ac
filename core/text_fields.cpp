// SPDX-License-Identifier: GPL-3.0-or-later
// Text records shared by the editor, the keyframe store and the clipboard
// texts: field access, number <-> text, and the stable list sort.
// Pure functions, called on the GUI thread. Numbers always use "." whatever
// the process locale says (Qt sets LC_ALL from the environment on Unix), so
// nothing here goes through printf/strtod.
#include "core/text_fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

std::string textField(std::string_view text, int index, char separator) {
  if (index < 1) return {};
  size_t start = 0;
  for (int field = 1; field < index; ++field) {
    const size_t next = text.find(separator, start);
    if (next == std::string_view::npos) return {};  // fewer fields than asked for
    start = next + 1;
  }
  const size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string formatDecimal(double value) {
  if (value == 0.0) return "0";  // either sign
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Infinity" : "-Infinity";
  // "%.10f" digits, correctly rounded.
  char buffer[kLongestFixedText];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, kDecimalPlaces);
  std::string text(buffer, result.ptr);
  if (!text.empty() && text.back() == '0') {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

double parseDecimal(std::string_view text) {
  if (equalsIgnoringCase(text, "+Infinity")) return INFINITY;
  if (equalsIgnoringCase(text, "-Infinity")) return -INFINITY;
  if (equalsIgnoringCase(text, "NaN")) return NAN;

  size_t p = 0;
  while (p < text.size() && isBlank(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';

  // The longest leading decimal number: digits, one ".", digits, then an
  // exponent only when at least one digit follows its "e" and sign.
  const size_t numberStart = p;
  int mantissaDigits = 0;
  int firstNonZero = -1;     // position of the first non-zero digit among the mantissa digits
  int integerDigits = 0;
  while (p < text.size() && isDigit(text[p])) {
    if (firstNonZero < 0 && text[p] != '0') firstNonZero = mantissaDigits;
    ++p, ++mantissaDigits, ++integerDigits;
  }
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && isDigit(text[p])) {
      if (firstNonZero < 0 && text[p] != '0') firstNonZero = mantissaDigits;
      ++p, ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return 0.0;  // no number at all
  int64_t exponent = 0;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    size_t q = p + 1;
    bool negativeExponent = false;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) negativeExponent = text[q++] == '-';
    if (q < text.size() && isDigit(text[q])) {
      while (q < text.size() && isDigit(text[q])) {
        if (exponent < 100000) exponent = exponent * 10 + (text[q] - '0');
        ++q;
      }
      if (negativeExponent) exponent = -exponent;
      p = q;
    }
  }

  double value = 0.0;
  const auto result = std::from_chars(text.data() + numberStart, text.data() + p, value,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small becomes zero, as strtod gives.
    const int64_t magnitude = (firstNonZero < 0) ? 0 : int64_t(integerDigits) - firstNonZero + exponent;
    value = (firstNonZero >= 0 && magnitude > 0) ? INFINITY : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

int64_t parseInteger(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && isBlank(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  unsigned base = 10;
  if (p < text.size() && text[p] == '$') base = 16, ++p;
  else if (p < text.size() && text[p] == '%') base = 2, ++p;

  // Unsigned arithmetic: a text too long for 64 bits wraps instead of being undefined.
  uint64_t magnitude = 0;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else break;
    if (digit >= base) break;
    magnitude = magnitude * base + digit;
  }
  return static_cast<int64_t>(negative ? uint64_t(0) - magnitude : magnitude);
}

std::string formatInteger(int64_t value) { return std::to_string(value); }

// Bubble sort with a shrinking bound and an early stop; keys are parsed afresh
// at each comparison and taken as 32-bit values. Equal keys never swap.
void sortByField(std::vector<std::string>& list, int field) {
  int limit = static_cast<int>(list.size()) - 1;
  bool swapped;
  do {
    swapped = false;
    limit -= 1;
    for (int i = 0; i <= limit; ++i) {
      const auto left = static_cast<int32_t>(parseInteger(textField(list[i], field, ';')));
      const auto right = static_cast<int32_t>(parseInteger(textField(list[i + 1], field, ';')));
      if (left > right) {
        std::swap(list[i], list[i + 1]);
        swapped = true;
      }
    }
  } while (swapped);
}
