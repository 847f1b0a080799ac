// SPDX-License-Identifier: GPL-3.0-or-later
// The window's instrument controls, laid out once for every window that shows
// an instrument: the program's own main window (app/startup.h) and the LV2
// instrument's window in a host (plugin/lv2_window.cpp). GUI thread.
#pragma once

struct AppState;

// The client area of the main window, in pixels.
constexpr int kClientWidth = 795;
constexpr int kClientHeight = 400;

// The canvases, buttons, Log box, sliders and their labels, the slot pictures
// and the images behind them, in the selected window's client area; every
// slot free. The menus, the MIDI device list and the status bar are the
// caller's.
void buildInstrumentControls(AppState& s);
