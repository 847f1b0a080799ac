// SPDX-License-Identifier: GPL-3.0-or-later
// Playback spectrum: the GUI thread's handler of the monitor thread's ticks
// (app/monitor_thread.h), which draws the blended spectrum at the play
// position and decides when the ticks stop.
#pragma once

struct AppState;

void handleMonitorTick(AppState& s);     // GUI thread
void drawPlaybackSpectrum(AppState& s);  // GUI thread
