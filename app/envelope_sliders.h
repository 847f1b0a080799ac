// SPDX-License-Identifier: GPL-3.0-or-later
// The A, D, S and R sliders of the volume envelope: each slider's position
// published to the engine as the value it takes (core/parameters.h), when the
// slider moves and when an instrument puts it in place. GUI thread.
//
// Example: the Release slider at 1500 publishes 1.5 seconds; a note that
// starts after it latches them.
#pragma once

struct AppState;

void handleAttackSlider(AppState& s);
void handleDecaySlider(AppState& s);
void handleSustainSlider(AppState& s);
void handleReleaseSlider(AppState& s);
