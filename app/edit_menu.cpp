// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu. GUI thread.
#include "app/edit_menu.h"

#include <string>

#include "app/undo_steps.h"
#include "app/window_caption.h"
#include "core/state.h"
#include "platform/gui.h"

namespace {

// A step's name in a menu item: an "&" of a file's name is shown, not taken for a mnemonic.
std::string itemText(const char* verb, const UndoStep* step) {
  if (step == nullptr) return verb;
  std::string text = std::string(verb) + " ";
  for (char c : step->name) text += c == '&' ? std::string("&&") : std::string(1, c);
  return text;
}

}  // namespace

void buildEditMenu() {
  // Alt+E opens it from the keyboard (the title reads "Edit").
  if (!gui::createMenu("&Edit")) return;
  gui::addMenuItemWithShortcut(kUndoItem, "Undo", "Ctrl+Z");
  gui::addMenuItemWithShortcut(kRedoItem, "Redo", "Ctrl+Shift+Z");
  gui::addMenuItemShortcut(kRedoItem, "Ctrl+Y");
  gui::setMenuItemEnabled(kUndoItem, false);
  gui::setMenuItemEnabled(kRedoItem, false);
}

void handleEditMenuItem(AppState& s, int item) {
  if (item == kUndoItem) undoStep(s);
  if (item == kRedoItem) redoStep(s);
}

void showEditState(const AppState& s) {
  const UndoStep* undo = stepToUndo(s.undoHistory);
  const UndoStep* redo = stepToRedo(s.undoHistory);
  gui::setMenuItemText(kUndoItem, itemText("Undo", undo).c_str());
  gui::setMenuItemEnabled(kUndoItem, undo != nullptr);
  gui::setMenuItemText(kRedoItem, itemText("Redo", redo).c_str());
  gui::setMenuItemEnabled(kRedoItem, redo != nullptr);
  showWindowCaption(s);
}
