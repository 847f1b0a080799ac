// SPDX-License-Identifier: GPL-3.0-or-later
// Harmonic analysis: one 257-point cycle into a DC term and 32 sine and
// cosine coefficients by Simpson integration. GUI thread only.
// Example: the sketch whose only point is (128, 0) is a triangle from the
// centre line up to +1 at x 128; it analyses to dcOffset 0.5 and odd cosine
// terms only (cosineCoeff[0] -0.4052847, cosineCoeff[2] -0.0450316).
#pragma once

#include <array>

#include "core/state.h"

// sin and cos of (n * kTwoPi) * j / 256 for harmonic n = k + 1 at [k][j],
// j = 0..256, each computed by exactly that expression once and kept, so the
// analysis and the resynthesis stay bit-identical to evaluating it each time.
struct HarmonicTable {
  std::array<std::array<double, kTableSize>, kHarmonicCount> sine;
  std::array<std::array<double, kTableSize>, kHarmonicCount> cosine;
};
const HarmonicTable& harmonicTable();  // filled on first use (thread-safe static)

// What is analysed: the rendered sketch (the breakpoints as a curve), or the
// cycle in waveTable.
enum class AnalysisSource { Sketch, Table };

void analyzeHarmonics(AppState& s, AnalysisSource source);
// Height of the rendered sketch in canvas pixels at 0 <= x <= 256.
double interpolateBreakpoints(const AppState& s, double x);
