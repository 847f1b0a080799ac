// SPDX-License-Identifier: GPL-3.0-or-later
// Spectrum view: harmonic bars in linear or logarithmic scale, editing a
// harmonic's amplitude with the mouse, and the slot thumbnail. GUI thread.
// Bar k (harmonic k + 1) is two cyan columns at x 16 + 7k and 17 + 7k from
// row 150 up to its top; the pointer edits it anywhere in x 14 + 7k .. 19 + 7k.
#pragma once

#include <cstdint>

#include "core/undo_history.h"  // BarTops, kNoBar

namespace gui { struct Event; }
struct AppState;

enum class BarScale { Linear, Log, Thumbnail };

int linearBarTop(double amplitude);     // round(150 - 150 A)
int logBarTop(double amplitude);        // round(min(|20 log10 A| * 3, 130.6))
int thumbnailBarTop(double amplitude);  // round(150 - 1.8 * 150 A)
int barTop(double amplitude, BarScale scale);
// The scale the "Log" check box chooses for the spectrum canvas, read once
// for each drawing or edit.
BarScale spectrumBarScale();
// Bar k that the pointer column x edits, -1 between bars and outside them.
int harmonicAtX(int x);
// Amplitude that an edit at pointer row y sets.
double amplitudeAtY(int y, bool logScale);

// Bar k from row 150 up to row top, both columns, into the current drawing target.
void drawHarmonicBar(int k, int top, uint32_t colour);
// The 32 bars (no background) into the current drawing target.
void drawHarmonicBars(const double amplitudes[32], BarScale scale);
// The tops of the 32 bars of these amplitudes, as the spectrum canvas draws them.
BarTops barTopsOf(const double amplitudes[32], BarScale scale);

// The spectrum canvas black with bars up to these tops (kNoBar: none), kept
// in spectrumBarTops: every picture of that canvas is one of these. False
// (nothing changes) when the canvas cannot be drawn on.
bool showSpectrumBars(AppState& s, const BarTops& tops);
// The spectrum canvas black; the editor shows no spectrum (spectrumShown).
void blankSpectrum(AppState& s);

void drawSpectrum(AppState& s);
void drawSpectrumThumbnail(AppState& s);
void handleLogToggle(AppState& s);
void handleSpectrumCanvasEvent(AppState& s, const gui::Event& e);
