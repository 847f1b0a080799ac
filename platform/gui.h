// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI toolkit operations Sonaquill uses, over Qt 6 Widgets (gui_qt_*.cpp).
// Everything here runs on the GUI thread, except postCustomEvent (any thread).
// No Qt type appears in this header: each Qt event becomes one plain Event in
// our queue, and the program decides what it means. Tests reach further
// through platform/gui_probe.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/work_progress.h"

namespace gui {

// Key: a letter key pressed or released while the main window has the keyboard.
// FocusLost: the main window stopped being the active window.
// FileDrop: a file dropped from a file manager (see droppedFilePath).
// FileChosen: a file dialog's answer; object: the dialog's request (see chosenFilePath).
enum class EventKind { None, Widget, Drop, Menu, Close, Custom, Key, FocusLost, FileDrop, FileChosen };

enum class EventType {
  None,
  MouseMove,         // canvases
  LeftDown,          // canvases; sliders: the thumb taken with the mouse
  LeftUp,            // canvases; sliders: the thumb let go
  RightDown,         // canvases
  LeftDoubleClick,   // canvases (after a LeftDown) and image widgets (second press)
  RightDoubleClick,  // canvases (after a RightDown)
  LeftClick,         // image widgets: at the press
  DragStart,         // image widgets: moved past the drag distance with the left button held
  Changed,           // buttons, check box, sliders, combo
  KeyDown,           // key events
  KeyUp,             // key events
};

constexpr int kLeftButtonBit = 1;
constexpr int kRightButtonBit = 2;

struct Event {
  EventKind kind = EventKind::None;
  int object = 0;                // widget number, or menu item number
  EventType type = EventType::None;
  int mouseX = 0, mouseY = 0;    // canvas pixels, snapshot taken when the event happened
  int buttons = 0;               // kLeftButtonBit, kRightButtonBit held
  int key = 0;                   // key events: the letter, 'A'..'Z' (whatever the shift state)
  bool autoRepeat = false;       // key events: the system repeating a held key
  int customCode = 0;            // custom events: the code posted
  char text[16] = {};            // custom events: the text posted (zero-terminated)
  int dropId = 0;                // drop and file events: which file (see imageFromDrop, droppedFilePath, chosenFilePath)
  bool dropFromOwnDrag = false;  // drop events: it ends a drag that startImageDrag began
  std::chrono::steady_clock::time_point time{};  // when it happened: queued events are stamped, a test's keep theirs
};

// --- Toolkit and queue ------------------------------------------------------
// Creates the application object, which takes the toolkit's own command-line
// options (see toolkitOptionValues) in their order; false when impossible.
bool initToolkit(const std::vector<std::string>& toolkitArguments = {});
// How many values follow a toolkit option such as "-style" or "--platform":
// 0 or 1; -1 when the argument is no toolkit option. "-style=Fusion" holds its value.
int toolkitOptionValues(const std::string& argument);
void releaseToolkit();          // frees window, widgets, images, pending events
Event waitEvent();              // blocks until an event arrives; never polls
Event waitEventFor(int ms);     // kind None when nothing came within ms
// Any thread: wait-free, never allocates, never blocks. Text is cut to 15 chars.
// False when the queue is full (the event is dropped).
bool postCustomEvent(int code, const char* text);
// A posted event of this code closes every open modal box or dialog (as its
// Cancel would) before it is queued: the handler that opened the box returns,
// and the event reaches the loop (a quit request must not wait for a click).
void closeModalsOn(int code);

// --- Main window ---------------------------------------------------------------
// Letter keys on the main window (or a list it popped up) become Key events and
// reach no widget, so a focused list never selects by type-ahead; every other
// key keeps its meaning (Escape's shortcut, a slider's arrows, Page, Home, End).
// windowNumber is the object of the window's own events (Close, Key, FocusLost).
bool openMainWindow(int windowNumber, int clientWidth, int clientHeight, const char* title);

// --- More windows in one process: a plugin's windows inside a host ----------------
// Each window has a record of its own (its widgets, images, menu and event
// queue); the calls above and below act on the selected one. A program with
// one window never selects: its record is the program's own.
struct Toolkit;
Toolkit* createToolkit();
void selectToolkit(Toolkit* t);   // nullptr: the program's own record
Toolkit* selectedToolkit();
void destroyToolkit(Toolkit* t);  // its window and all in it (as releaseToolkit), then the record
// The process's application object (the host's or another plugin's), or one
// of our own on X11 when there is none (a GTK host); false when there is no
// X display to open a window on or the application cannot hold one.
bool joinHostToolkit();
// Qt delivers the events that wait, without waiting, unless a Qt event loop
// runs on this thread already (a Qt host's), whoever made the application.
void deliverWaitingEvents();
// The main window of the selected record, made a child of the host's window
// parentWindow (an X11 window id): the window's own id, 0 when impossible.
// width and height: its size with the menu bar and the status bar.
uintptr_t openEmbeddedWindow(int windowNumber, int clientWidth, int clientHeight, uintptr_t parentWindow,
                             int& width, int& height);
bool takeEventNow(Event& e);  // the selected record's oldest event; false when none waits

// --- Widgets (created by number; geometry in client-area pixels) -------------
void createFrame(int n, int x, int y, int w, int h, const char* text);
void createButton(int n, int x, int y, int w, int h, const char* text);
void createCanvas(int n, int x, int y, int w, int h, bool confinePointer);
void createCheckBox(int n, int x, int y, int w, int h, const char* text);
void createSlider(int n, int x, int y, int w, int h, int minimum, int maximum);
void createLabel(int n, int x, int y, int w, int h, const char* text);
void createImageWidget(int n, int x, int y, int w, int h, int image);
void createCombo(int n, int x, int y, int w, int h);

int sliderPosition(int n);
void setSliderPosition(int n, int position);
bool checkBoxChecked(int n);
void setCheckBoxChecked(int n, bool checked);
int comboSelection(int n);  // -1 none
void setComboSelection(int n, int index);
void appendComboItem(int n, const char* text);
void setImageWidgetPicture(int n, int image);  // shows a copy of the image
void setWidgetEnabled(int n, bool enabled);
bool widgetEnabled(int n);

// --- Drag and drop --------------------------------------------------------------
void acceptImageDrops(int n);
void startImageDrag(int image);           // returns when the drag is over; its drop is queued
int imageFromDrop(const Event& dropEvent);  // a new image number, -1 when the drop holds no image

// --- Off-screen images -----------------------------------------------------------
bool createImage(int n, int w, int h);
void copyImage(int source, int target);   // target is replaced
void resizeImageSmooth(int n, int w, int h);
void freeImage(int n);

// --- Drawing on a canvas or an image (one target at a time) -----------------------
bool startDrawingCanvas(int n);
bool startDrawingImage(int n);
// Exactly the pixels of platform/raster.h; nothing without a target.
void fillBox(int x, int y, int w, int h, uint32_t colour);   // 0x00BBGGRR, clipped
void drawLine(int x1, int y1, int x2, int y2, uint32_t colour);  // both end points
void fillCircle(int cx, int cy, int radius, uint32_t colour);
void stopDrawing();                       // a canvas shows the result now

// --- Clipboard, message box, status bar, menu ----------------------------------
void setClipboardText(const std::string& text);
std::string clipboardText();
// Modal, one OK button; in a host's window it shows and returns at once (modal to its window).
void messageBox(const char* title, const char* text);
bool createStatusBar(const std::vector<int>& fieldWidths);
bool statusBarExists();
void setStatusField(int field, const char* text);  // centred
bool createMenu(const char* title);
void addMenuItem(int item, const char* text);
void bindEscapeToMenuItem(int item);

// --- Files: menu items with shortcuts, dialogs, the caption, dropped files ----
// A menu item with a key sequence such as "Ctrl+O" or "Ctrl+Shift+S".
void addMenuItemWithShortcut(int item, const char* text, const char* shortcut);
void addMenuSeparator();
// A submenu of the current menu: items added until endSubmenu go into it.
bool startSubmenu(const char* title);
void endSubmenu();
// Another key sequence for the same item: both fire it.
void addMenuItemShortcut(int item, const char* shortcut);
void setMenuItemText(int item, const char* text);
void setMenuItemEnabled(int item, bool enabled);
bool menuItemEnabled(int item);
// A tick beside a menu item (the item becomes one that can carry it).
void setMenuItemChecked(int item, bool checked);
bool menuItemChecked(int item);
// File dialogs (the toolkit's own dialog, on every desktop alike); filter as
// "Instruments (*.sonaquill)". Each shows its dialog and returns at once: the
// chosen file comes later as one FileChosen event whose object is request
// (a menu item, say); a cancelled dialog sends none. The dialog is modal to
// its window only: in a host's window the host and the other windows go on.
// One dialog per window: asked again while one is open, it comes to the front.
// The save dialog adds defaultSuffix to a name typed without one.
void chooseFileToOpen(int request, const char* title, const char* filter);
void chooseFileToSave(int request, const char* title, const char* filter, const char* defaultSuffix);
std::string chosenFilePath(const Event& answer);  // taken once; empty when unknown
void setWindowCaption(const char* text);
// The main window takes drops of local files (a file manager's URL drops)
// whose names end in one of the suffixes (".sonaquill", ".wav"); each becomes
// one FileDrop event. Image drops on the widgets that take them stay as they are.
void acceptFileDrops(const std::vector<std::string>& suffixes);
std::string droppedFilePath(const Event& dropEvent);  // taken once; empty when unknown
// Returns once work.finished is set by the thread doing the work. Work that
// lasts beyond a moment shows a modal box with text, a bar (work.permille)
// and Cancel, which sets work.cancelRequested; the window keeps repainting
// meanwhile, and its input waits until the box is gone.
void waitWithProgress(const char* title, const char* text, WorkProgress& work);

}  // namespace gui
