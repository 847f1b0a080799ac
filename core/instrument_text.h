// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the instrument file's code (core/instrument*.cpp): where a
// value sits in the document and how a number reads in a message, shared by
// the reader's type checks and the value rules so that both speak alike.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace instrument_text {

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

inline std::string quoted(const FieldPath& path) { return "\"" + path.text() + "\""; }

// A number for a message: whole numbers as they are ("11", "-52"), others
// in the shortest form that reads back to the same bits ("1e+308").
std::string numberText(double v);

}  // namespace instrument_text
