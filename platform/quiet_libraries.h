// SPDX-License-Identifier: GPL-3.0-or-later
// ALSA and JACK print their probing failures (no sound card, no server) to the
// terminal by themselves; the program shows outcomes in its window instead.
// GUI thread, before the audio library or the MIDI service probes anything.
#pragma once

void silenceAudioLibraryMessages();  // idempotent
