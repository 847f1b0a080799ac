// Playback monitor: a thread that posts a tick every 100 ms while a note
// sounds or trails, and the GUI thread's tick handler that draws the blended
// spectrum at the play position and decides when to stop.
#pragma once

struct AppState;

void playbackMonitor(AppState& s);       // monitor thread body; returns after monitorStopRequested
void handleMonitorTick(AppState& s);     // GUI thread
void drawPlaybackSpectrum(AppState& s);  // GUI thread
