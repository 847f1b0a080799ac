// Harmonic analysis: one 257-point cycle into a DC term and 32 sine and
// cosine coefficients by Simpson integration. GUI thread only.
#pragma once

#include <string_view>

struct AppState;

// source is "WT" (the rendered sketch) or "RA" (waveTable).
void analyzeHarmonics(AppState& s, std::string_view source);
// Height of the rendered sketch in canvas pixels at 0 <= x <= 256.
double interpolateBreakpoints(const AppState& s, double x);
