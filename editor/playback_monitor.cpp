// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI thread's side of the playback monitor: each tick draws the blended
// spectrum at the voice's play position and stops the ticks once the position
// has passed the last key with the gate off. GUI thread only.
//
// Example: slots 1 and 2 at x 0 and 52 (keys at 0 and 22880), a note held for
// one second: the bars move from slot 1's amplitudes to slot 2's over the first
// 0.52 s, then stay; the first tick after the release finds the position past
// 22880 and sets pastLastKey.
#include "editor/playback_monitor.h"

#include "core/state.h"
#include "editor/harmonic_spectrum.h"
#include "editor/window_morph.h"
#include "engine/voice.h"
#include "platform/gui.h"

void drawPlaybackSpectrum(AppState& s) {
  if (s.enabledKeyX.empty()) return;  // no green point: the canvas keeps its picture
  const int32_t position = windowSamplesOf(s.playPosition.load(), s.rate);
  double amplitudes[kHarmonicCount];
  morphAmplitudes(morphViewOfState(s), position, amplitudes);
  showSpectrumBars(s, barTopsOf(amplitudes, spectrumBarScale()));
}

void handleMonitorTick(AppState& s) {
  drawPlaybackSpectrum(s);
  if (windowSamplesOf(s.playPosition.load(), s.rate) > s.keySampleOffset.back()) s.pastLastKey.store(1);
}
