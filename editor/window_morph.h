// SPDX-License-Identifier: GPL-3.0-or-later
// The window's morph as its engine gets it: the schedule's key offsets and
// the keyframe store's amplitudes and phases read as one view, and that view
// published to the window's engine as one unit. GUI thread.
#pragma once

#include "engine/morph_view.h"

struct AppState;

// The window's own morph arrays (offsets in window samples), valid until the
// next edit of the schedule or the keyframes.
MorphView morphViewOfState(const AppState& s);
// Publishes morphViewOfState to the engine (engine/morph_unit.h). Call once a
// user action has rebuilt both the schedule and the keyframes.
void publishMorph(AppState& s);
