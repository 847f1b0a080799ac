// SPDX-License-Identifier: GPL-3.0-or-later
// The test probe of the toolkit layer: tests run the toolkit offscreen, inject
// events, read pixels and widgets, and see message boxes and drags without
// anybody clicking. The program itself never calls these. GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui.h"

namespace gui {

// --- Events as if a person made them ------------------------------------------------
void injectEvent(const Event& e);
// Queues a drop carrying a copy of image (-1: no image), as if it ended a drag
// of this program (fromOwnDrag) or came from another program.
int injectDrop(int widget, int image, bool fromOwnDrag = false);
// Delivers a key as the system would to widget n (or to the main window, by
// the number openMainWindow gave it); keyName as in a key sequence text: "H",
// "Right", "PgUp", "Home", "End", "Esc"; timestamp in ms as the window system
// stamps it. False when there is no such widget or key.
bool sendKeyToWidget(int n, const char* keyName, bool press, bool autoRepeat, unsigned long timestamp = 0);
// Tells the main window it is no longer the active window.
void sendWindowDeactivate();
// Presses the main window's close box, as the window system would.
void sendWindowClose();
// Keyboard focus, and a wheel turned by notches (positive: towards the user)
// with the pointer over widget n.
void focusWidget(int n);
bool widgetHasFocus(int n);
void injectWheel(int n, int notches);

// --- Hooks in place of what needs a person ---------------------------------------------
// While a hook is set, startImageDrag calls it instead of running a drag.
void setImageDragHook(void (*hook)(int image));
// While a hook is set, messageBox calls it instead of showing a box.
void setMessageBoxHook(void (*hook)(const char* title, const char* text));

// While a hook is set, the file dialogs call it instead of showing a dialog
// (save: the save dialog); it returns the path chosen, empty for cancel.
void setFileDialogHook(std::string (*hook)(bool save, const char* title));
// While a hook is set, waitWithProgress calls it (as the box would be shown,
// once) and then waits for the work without a box.
void setProgressBoxHook(void (*hook)(WorkProgress& work));
// Queues a FileDrop of path as a file manager's drop would.
void injectFileDrop(const std::string& path);

// --- What the window shows ------------------------------------------------------------
uint32_t canvasPixel(int n, int x, int y);  // 0x00BBGGRR; 0xFFFFFFFF outside or no canvas
uint32_t imagePixel(int n, int x, int y);   // likewise for image n
// Every pixel of canvas or image n, row by row from the top; empty when there is none.
std::vector<uint32_t> canvasPixels(int n);
std::vector<uint32_t> imagePixels(int n);
bool imageExists(int n);
struct WidgetInfo {
  bool exists = false;
  int x = 0, y = 0, w = 0, h = 0;
  std::string kind;                  // "frame", "button", "canvas", "checkbox", "slider", "label", "image", "combo"
  std::string text;
  int minimum = 0, maximum = 0, value = 0;
  bool enabled = false, checked = false;
  std::vector<std::string> items;    // combo items
};
WidgetInfo widgetInfo(int n);
// Number of the widget that a press at client (x, y) reaches; 0 for none.
int widgetAtPoint(int x, int y);
std::string statusFieldText(int field);
std::string windowTitle();
std::vector<std::string> menuTitles();
std::string menuItemText(int item);  // empty when there is no such item

}  // namespace gui
