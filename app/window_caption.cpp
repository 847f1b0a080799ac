// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's caption. GUI thread.
#include "app/window_caption.h"

#include "core/state.h"
#include "core/undo_history.h"
#include "platform/gui.h"

// Builds the caption from what follows the path's last slash and sets it on the window. The
// unsaved mark is read from the undo history only when showWindowCaption runs, so a later change
// needs another call.
std::string captionFor(const std::string& path, bool unsaved) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string caption = path.empty() ? std::string(kProgramCaption) : name + " \u2013 " + kProgramCaption;
  return unsaved ? "*" + caption : caption;
}

void showWindowCaption(const AppState& s) {
  gui::setWindowCaption(captionFor(s.captionPath, unsavedChanges(s.undoHistory)).c_str());
}
