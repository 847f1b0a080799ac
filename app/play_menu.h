// SPDX-License-Identifier: GPL-3.0-or-later
// The Play menu, between "File" and "?": how many voices play (1, 2, 4, 8,
// 16), the pitch wheel's range (off, +-2, +-12 semitones), whether velocity
// counts and whether the band limit is on. One tick in each group shows the
// choice. GUI thread.
//
// Example: choosing "4 voices" ticks it, publishes 4 to the note input and
// the audio thread, and hands an All Notes Off to the note input, which
// releases the notes of the old count before any note takes a voice of the new.
#pragma once

#include <string>

#include "core/instrument.h"

struct AppState;

void buildPlayMenu();
void handlePlayMenuItem(AppState& s, int item);
// An item's text as the menu shows it ("4 Voices", "Velocity On"); empty for no item of the Play menu.
std::string playMenuItemText(int item);
// The choices as the state record holds them, and putting them in place
// (published values and ticks), as opening an instrument does.
PlaySettings playSettingsOf(const AppState& s);
void applyPlaySettings(AppState& s, const PlaySettings& play);
