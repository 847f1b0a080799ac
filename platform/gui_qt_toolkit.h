// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit record and our event queue, shared by the Qt files of the
// toolkit layer (gui_qt_*.cpp) and by nothing else. GUI thread only.
// Each Qt event or signal becomes one plain Event pushed here; the program
// takes them with waitEvent and decides what they mean.
#pragma once

#include <QImage>
#include <QWidget>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/raster.h"

class QAction;
class QApplication;
class QDialog;
class QLabel;
class QMainWindow;
class QMenu;
class QMimeData;
class QSocketNotifier;
class QStatusBar;
class QWindow;

namespace gui {

// Every field is written and read on the GUI thread.
struct Toolkit {
  QApplication* app = nullptr;                 // initToolkit creates it; lives until the process ends
  QSocketNotifier* postedNotifier = nullptr;   // initToolkit: wakes the queue for posted events
  QMainWindow* window = nullptr;               // openMainWindow; releaseToolkit deletes it
  int windowNumber = 0;                        // openMainWindow: the object of Close, Key, FocusLost events
  QWidget* client = nullptr;                   // openMainWindow: parent of every numbered widget
  std::map<int, QWidget*> widgets;             // create*: widget number -> widget (children of client)
  std::map<int, raster::PixelBuffer> images;   // createImage, copyImage, imageFromDrop: off-screen images
  std::deque<Event> pending;                   // push; takeEvent pops the front
  std::map<int, QImage> drops;                 // pushDrop: dropId -> carried image (null: no image data)
  int nextDropId = 1;                          // pushDrop
  int nextDynamicImage = 1000;                 // imageFromDrop: numbers of images made from drops
  raster::PixelBuffer* drawTarget = nullptr;   // startDrawing*: what fillBox and its neighbours draw on
  QWidget* drawCanvas = nullptr;               // startDrawingCanvas: repainted at stopDrawing
  QStatusBar* statusBar = nullptr;             // createStatusBar (owned by window)
  std::vector<QLabel*> statusFields;           // createStatusBar (owned by statusBar)
  QMenu* menu = nullptr;                       // createMenu, startSubmenu: where items go (owned by window)
  QMenu* menuOfSubmenu = nullptr;              // startSubmenu: the menu endSubmenu returns to
  void (*messageBoxHook)(const char*, const char*) = nullptr;  // tests: boxes recorded, not shown
  void (*imageDragHook)(int) = nullptr;        // tests: drags recorded, not run
  bool dragRunning = false;                    // startImageDrag is inside its drag
  std::map<int, QAction*> menuItems;           // addMenuItem*: item number -> its action (owned by its menu)
  std::map<int, std::string> eventFiles;       // pushFileDrop, the file dialogs' answers: dropId -> local path
  std::vector<std::string> fileDropSuffixes;   // acceptFileDrops
  std::string (*fileDialogHook)(bool, const char*) = nullptr;  // tests: dialogs answered, not shown
  QWidget* fileDialog = nullptr;               // chooseFileTo*: the dialog waiting for its answer (ours to free)
  int closeModalsCode = -1;                    // closeModalsOn: a posted event of this code closes modal boxes
  void (*progressBoxHook)(WorkProgress&) = nullptr;  // tests: the box's part played, none shown
  bool embedded = false;                       // openEmbeddedWindow: the window lives in a host's window
  QWindow* hostWindow = nullptr;               // openEmbeddedWindow: the host's window, ours to free (not its native one)
};

Toolkit& tk();  // the selected record (selectToolkit)

// Qt delivers any window's events while any record is selected: the code that
// turns a widget's Qt event into ours selects the widget's own record for
// the while (owner: the record selected when the widget was made).
class ToolkitScope {
 public:
  explicit ToolkitScope(Toolkit* owner);
  ~ToolkitScope();
  ToolkitScope(const ToolkitScope&) = delete;
  ToolkitScope& operator=(const ToolkitScope&) = delete;

 private:
  Toolkit* previous;
};

void push(const Event& e);
void pushWidgetEvent(int n, EventType type);
// Queues a Drop event for widget that carries image; returns its dropId.
int pushDrop(int widget, const QImage& image, bool fromOwnDrag);

// Widget n when it exists and is a T; otherwise nullptr.
template <typename T>
T* widgetAs(int n) {
  auto it = tk().widgets.find(n);
  return it == tk().widgets.end() ? nullptr : dynamic_cast<T*>(it->second);
}

// Queues a FileDrop event for a local file; returns its dropId.
int pushFileDrop(const std::string& path);
// The first local file of a drop's URLs whose name ends in an accepted suffix, or empty.
std::string acceptedDroppedFile(const QMimeData* data);

// Dialogs of the selected window that show without holding the caller: the
// parent to make one with, then open it. In the program's window it is a
// child of the window, modal to it. A window in a host's window is no
// top-level one, which Qt refuses as a dialog's parent: there the dialog is
// a window of its own, tied to the host's window (transient, modal to it
// only) and gone with ours.
QWidget* dialogParent();
void openDialogOfWindow(QDialog* dialog);

// The file dialog waiting for its answer, if any, closed unanswered: no FileChosen event comes.
void closeFileDialog();

// Moves a top-level window to the middle of the primary screen's free area.
void centreOnScreen(QWidget* window);

}  // namespace gui
