// SPDX-License-Identifier: GPL-3.0-or-later
// A JACK server that goes and comes back. When the server shuts the
// program's client down, the status bar says the audio is gone and the notes
// of the MIDI input are released; from then on, every half second, the GUI
// thread asks for a server of the same name (never waiting over a deadline for
// one that does not answer). Once one answers, the program is the same client
// again: its ports, the playback connections, the chosen MIDI source, the
// rate of that server; the status bar says so. GUI thread only.
//
// Example: the server is killed at t = 0 (the status bar reads "Audio lost");
// it is started again at t = 3 s; by t = 3.5 s Sonaquill:out_0 plays into
// system:playback_1 and 2 again and the status bar reads "Audio back".
#pragma once

struct AppState;

// The server shut the client down (the kAudioLostCode event).
void handleAudioLost(AppState& s);
// Milliseconds until the next try to come back, -1 when none is due.
int audioUpkeepWaitMs(const AppState& s);
// Tries to come back when a try is due.
void keepAudio(AppState& s);
