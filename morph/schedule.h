// SPDX-License-Identifier: GPL-3.0-or-later
// The morph schedule: green timeline points become key offsets of 440 samples
// per pixel, relative to the first green point, and go to the clipboard.
// GUI thread only.
#pragma once

struct AppState;

void rebuildSchedule(AppState& s);
