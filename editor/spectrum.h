// Spectrum view: harmonic bars in linear or logarithmic scale, editing a
// harmonic's amplitude with the mouse, and the slot thumbnail. GUI thread.
#pragma once

namespace gui { struct Event; }
struct AppState;

int linearBarTop(double amplitude);
int logBarTop(double amplitude);
int thumbnailBarTop(double amplitude);
void drawHarmonicBars(const double amplitudes[32], bool logScale);  // into the current drawing target

void drawSpectrum(AppState& s);
void drawSpectrumThumbnail(AppState& s);
void handleLogToggle(AppState& s);
void handleSpectrumCanvasEvent(AppState& s, const gui::Event& e);
