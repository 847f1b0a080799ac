// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's spectrum canvas: amplitudes from the coefficients, the bars in
// the scale of the "Log" check box, editing one harmonic's amplitude while
// keeping its phase, the right-click pick-up, and the slot thumbnail bars.
// GUI thread only.
#include "editor/harmonic_spectrum.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/state.h"
#include "editor/canvas_geometry.h"
#include "editor/resynthesis.h"
#include "platform/gui.h"

namespace {

constexpr int kBarBottom = 150;          // bottom row of the spectrum canvas
constexpr int kBarSpacing = 7;           // columns from one harmonic to the next
constexpr int kFirstBarColumn = 16;      // harmonic 1 at 16 and 17
constexpr int kHitBandLeft = 14;         // band of bar k: 14 + 7k .. 19 + 7k
constexpr int kHitBandRight = 19;
constexpr double kLinearRows = 150.0;    // amplitude 1 reaches row 0
constexpr double kRowsPerDb = 3.0;       // 60 rows per decade
constexpr double kLogCap = 130.6;        // about -43.5 dB: the stub every bar keeps
constexpr double kThumbnailGain = 1.8;   // thumbnails are small: extra height
constexpr double kRowsPerDecade = 60.0;
constexpr double kLogFloor = 0.0066;     // log edits below this (row 131 and lower) set 0

constexpr int kHighestTop = -1;             // a bar is drawn up to row -1 at most: the canvas clips there
constexpr int kLowestTop = kBarBottom + 1;  // and down to 151: below the canvas, nothing shows

// The row a bar is drawn up to: the canvas clips there anyway; keeps long bars cheap.
int drawnTop(int top) { return std::clamp(top, kHighestTop, kLowestTop); }

void drawSpectrumCanvas(AppState& s) {
  if (showSpectrumBars(s, barTopsOf(s.harmonicAmp.data(), spectrumBarScale()))) s.spectrumShown = true;
}

// The top of a bar in rows, before its rounding to a pixel.
double barRow(double amplitude, BarScale scale) {
  switch (scale) {
    case BarScale::Linear: return kBarBottom - kLinearRows * amplitude;
    // fmin also turns a NaN (log of a negative amplitude) into the cap.
    case BarScale::Log: return std::fmin(std::fabs(20 * std::log10(amplitude)) * kRowsPerDb, kLogCap);
    case BarScale::Thumbnail: return kBarBottom - kThumbnailGain * kLinearRows * amplitude;
  }
  return kBarBottom;
}

}  // namespace

int barTop(double amplitude, BarScale scale) {
  const double row = barRow(amplitude, scale);
  return roundToPixel(row);
}
int linearBarTop(double amplitude) { return barTop(amplitude, BarScale::Linear); }
int logBarTop(double amplitude) { return barTop(amplitude, BarScale::Log); }
int thumbnailBarTop(double amplitude) { return barTop(amplitude, BarScale::Thumbnail); }

BarScale spectrumBarScale() { return gui::checkBoxChecked(kLogCheckBox) ? BarScale::Log : BarScale::Linear; }

int harmonicAtX(int x) {
  for (int k = 0; k < kHarmonicCount; ++k) {
    if (kHitBandLeft + kBarSpacing * k <= x && x <= kHitBandRight + kBarSpacing * k) return k;
  }
  return -1;
}

double amplitudeAtY(int y, bool logScale) {
  if (!logScale) return (kLinearRows - y) / kLinearRows;
  const double a = std::pow(10.0, -y / kRowsPerDecade);
  return a < kLogFloor ? 0.0 : a;
}

void drawHarmonicBar(int k, int top, uint32_t colour) {
  const int x = kFirstBarColumn + kBarSpacing * k;
  top = drawnTop(top);
  gui::drawLine(x, kBarBottom, x, top, colour);
  gui::drawLine(x + 1, kBarBottom, x + 1, top, colour);
}

void drawHarmonicBars(const double amplitudes[32], BarScale scale) {
  for (int k = 0; k < kHarmonicCount; ++k) drawHarmonicBar(k, barTop(amplitudes[k], scale), kCyan);
}

BarTops barTopsOf(const double amplitudes[32], BarScale scale) {
  BarTops tops{};
  for (int k = 0; k < kHarmonicCount; ++k) tops[k] = drawnTop(barTop(amplitudes[k], scale));
  return tops;
}

bool showSpectrumBars(AppState& s, const BarTops& tops) {
  if (!gui::startDrawingCanvas(kSpectrumCanvas)) return false;
  fillCanvasBlack();
  for (int k = 0; k < kHarmonicCount; ++k)
    if (tops[k] != kNoBar) drawHarmonicBar(k, tops[k], kCyan);
  gui::stopDrawing();
  s.spectrumBarTops = tops;
  return true;
}

void blankSpectrum(AppState& s) {
  BarTops none{};
  none.fill(kNoBar);
  showSpectrumBars(s, none);
  s.spectrumShown = false;
}

void drawSpectrum(AppState& s) {
  for (int k = 0; k < kHarmonicCount; ++k) {
    s.harmonicAmp[k] = std::sqrt(s.sineCoeff[k] * s.sineCoeff[k] + s.cosineCoeff[k] * s.cosineCoeff[k]);
  }
  drawSpectrumCanvas(s);
}

void drawSpectrumThumbnail(AppState& s) {
  if (!gui::startDrawingImage(kThumbnailImage)) return;
  fillCanvasBlack();
  drawHarmonicBars(s.harmonicAmp.data(), BarScale::Thumbnail);
  gui::stopDrawing();
}

// Redraws from the amplitudes as they are: an amplitude floored to 0 by a
// log edit shows as the stub again.
void handleLogToggle(AppState& s) { drawSpectrumCanvas(s); }

void handleSpectrumCanvasEvent(AppState& s, const gui::Event& e) {
  if (isDrawingGesture(e) && s.editorMode == EditorMode::Rendered) {
    const int x = e.mouseX, y = e.mouseY;
    s.selectedHarmonic = harmonicAtX(x);
    const int k = s.selectedHarmonic;
    if (k >= 0) {
      // Only this bar is redrawn, up to the pointer in either scale.
      if (gui::startDrawingCanvas(kSpectrumCanvas)) {
        drawHarmonicBar(k, 0, kBlack);
        drawHarmonicBar(k, y, kCyan);
        gui::stopDrawing();
        s.spectrumBarTops[k] = drawnTop(y);
      }
      const double a = amplitudeAtY(y, spectrumBarScale() == BarScale::Log);
      // Keep the harmonic's phase; a harmonic without one becomes a pure cosine.
      const double sine = s.sineCoeff[k], cosine = s.cosineCoeff[k];
      const double theta = (sine == 0.0 && cosine == 0.0) ? 0.0 : std::atan2(sine, cosine);
      s.cosineCoeff[k] = a * std::cos(theta);
      s.sineCoeff[k] = a * std::sin(theta);
      s.harmonicAmp[k] = a;
      resynthesize(s, 1);
    }
  }
  if (e.type == gui::EventType::RightDown && s.editorMode == EditorMode::Rendered) s.pickupPending = true;
}
