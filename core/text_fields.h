// SPDX-License-Identifier: GPL-3.0-or-later
// Text records: fields split at ";" or ":", numbers to text and back, and the
// stable sort of a list of records by a numeric field. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// formatDecimal writes ten decimals at most; fixed notation of the largest
// double needs 309 integer digits, so 400 characters hold any number.
constexpr int kDecimalPlaces = 10;
constexpr int kLongestFixedText = 400;

std::string textField(std::string_view text, int index, char separator);
std::string formatDecimal(double value);
double parseDecimal(std::string_view text);
int64_t parseInteger(std::string_view text);
std::string formatInteger(int64_t value);
void sortByField(std::vector<std::string>& list, int field);
