// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop: takes one event at a time on the GUI thread and hands it to
// the handler of the widget's owner, in the order of the dispatch table.
#pragma once

namespace gui { struct Event; }
struct AppState;

void runEventLoop(AppState& s);                      // returns once quitRequested is set
void dispatchEvent(AppState& s, const gui::Event& e);  // one turn, without the wait
void showAbout();
