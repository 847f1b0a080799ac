// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu, between File and Play: Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z
// or Ctrl+Y), each naming its step ("Undo Store in Slot 3", "Redo Move Point
// 4") and greyed while there is none. GUI thread.
#pragma once

struct AppState;

void buildEditMenu();
void handleEditMenuItem(AppState& s, int item);
// The items' texts and whether they can be chosen, and the caption's mark,
// as the history now stands; after every event.
void showEditState(const AppState& s);
