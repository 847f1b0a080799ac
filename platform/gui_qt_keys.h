// SPDX-License-Identifier: GPL-3.0-or-later
// The letter-key filter of the main window. GUI thread.
#pragma once

class QWidget;

namespace gui {

// From now until window is deleted, a letter key meant for window, one of its
// widgets or a list it popped up becomes one Key event for windowNumber and
// reaches no widget; window's deactivation becomes one FocusLost event, and a
// repeating key whose repeats stop without a release becomes its release.
void watchLetterKeys(QWidget* window, int windowNumber);

}  // namespace gui
