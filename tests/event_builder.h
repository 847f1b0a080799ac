// SPDX-License-Identifier: GPL-3.0-or-later
// The plain events that tests and benchmarks hand to the event loop and the
// handlers, built as the toolkit layer queues them: widget events with the
// mouse snapshot, menu items, letter keys, and the main window's close box
// and focus loss. One builder, so every event a test makes has the fields a
// real one has and no others.
#pragma once

#include "core/state.h"
#include "platform/gui.h"

namespace test_events {

inline gui::Event event(gui::EventKind kind, int object, gui::EventType type = gui::EventType::None) {
  gui::Event e;
  e.kind = kind;
  e.object = object;
  e.type = type;
  return e;
}

// Widget n's event: on a canvas with the pointer at (x, y) and the buttons held.
inline gui::Event widgetEvent(int n, gui::EventType type, int x = 0, int y = 0, int buttons = 0) {
  gui::Event e = event(gui::EventKind::Widget, n, type);
  e.mouseX = x;
  e.mouseY = y;
  e.buttons = buttons;
  return e;
}
inline gui::Event leftDown(int canvas, int x, int y) {
  return widgetEvent(canvas, gui::EventType::LeftDown, x, y, gui::kLeftButtonBit);
}
inline gui::Event leftDrag(int canvas, int x, int y) {
  return widgetEvent(canvas, gui::EventType::MouseMove, x, y, gui::kLeftButtonBit);
}
inline gui::Event hover(int canvas, int x, int y) { return widgetEvent(canvas, gui::EventType::MouseMove, x, y, 0); }
inline gui::Event leftUp(int canvas, int x, int y) { return widgetEvent(canvas, gui::EventType::LeftUp, x, y, 0); }
inline gui::Event rightDown(int canvas, int x, int y) {
  return widgetEvent(canvas, gui::EventType::RightDown, x, y, gui::kRightButtonBit);
}

inline gui::Event menuEvent(int item) { return event(gui::EventKind::Menu, item); }

// A letter key on the main window, as the key filter reports it.
inline gui::Event keyEvent(char key, gui::EventType type, bool autoRepeat = false) {
  gui::Event e = event(gui::EventKind::Key, kMainWindow, type);
  e.key = key;
  e.autoRepeat = autoRepeat;
  return e;
}

inline gui::Event closeEvent() { return event(gui::EventKind::Close, 0); }
inline gui::Event focusLostEvent() { return event(gui::EventKind::FocusLost, kMainWindow); }

}  // namespace test_events
