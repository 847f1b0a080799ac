// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard, the message box, the status bar and the menu of the main
// window, with the Escape shortcut that fires a menu item. GUI thread. A
// chosen menu item or the shortcut becomes one Menu event for its item number.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QStatusBar>

#include "platform/gui_qt_toolkit.h"

namespace gui {
namespace {

// Windows message texts separate lines with a carriage return; Qt wants "\n".
QString displayText(const char* text) {
  QString s = QString::fromUtf8(text);
  // The pair goes first: "a\r\nb" becomes "a\nb". With the lone-return step first it would become
  // "a\n\nb", a blank line too many.
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

void pushMenuEvent(int item) {
  Event e;
  e.kind = EventKind::Menu;
  e.object = item;
  push(e);
}

}  // namespace

void setClipboardText(const std::string& text) {
  if (tk().app == nullptr) return;
  // Each byte becomes one character (Latin-1), and the explicit size carries a zero byte through
  // instead of ending the text there.
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

std::string clipboardText() {
  if (tk().app == nullptr) return {};
  return QGuiApplication::clipboard()->text().toStdString();
}

// The hook comes first and works even without an application. Without either, the text is dropped
// silently.
void messageBox(const char* title, const char* text) {
  Toolkit& t = tk();
  if (t.messageBoxHook != nullptr) {
    t.messageBoxHook(title, text);
    return;
  }
  if (t.app == nullptr) return;
  if (t.embedded) {  // a host's GUI thread is not held for an OK: the box shows and this returns
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(title), displayText(text), QMessageBox::Ok,
                                dialogParent());
    // On the heap, because the box outlives this call; closing it frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    openDialogOfWindow(box);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), displayText(text), QMessageBox::Ok, t.window);
  // Blocks until the box is closed, but runs a nested event loop, so timers and other Qt events
  // are still handled meanwhile.
  box.exec();
}

bool createStatusBar(const std::vector<int>& fieldWidths) {
  Toolkit& t = tk();
  if (t.window == nullptr) return false;
  t.statusBar = t.window->statusBar();
  t.statusBar->setSizeGripEnabled(false);
  // setStatusField finds a label by its position here, so the order of fieldWidths sets the
  // numbers: {60, 100} makes field 0 60 pixels wide and field 1 100.
  t.statusFields.clear();
  for (int width : fieldWidths) {
    auto* field = new QLabel(t.statusBar);
    field->setFixedWidth(width);
    field->setAlignment(Qt::AlignCenter);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    t.statusBar->addWidget(field);
    t.statusFields.push_back(field);
  }
  centreOnScreen(t.window);
  return true;
}

bool statusBarExists() { return tk().statusBar != nullptr; }

void setStatusField(int field, const char* text) {
  Toolkit& t = tk();
  // Before createStatusBar the list is empty, so this refuses every number.
  if (field < 0 || field >= static_cast<int>(t.statusFields.size())) return;
  t.statusFields[field]->setText(QString::fromUtf8(text));
}

bool createMenu(const char* title) {
  Toolkit& t = tk();
  if (t.window == nullptr) return false;
  // This menu is now where addMenuItem, addMenuSeparator and startSubmenu add, so it must exist
  // before them.
  t.menu = t.window->menuBar()->addMenu(QString::fromUtf8(title));
  centreOnScreen(t.window);
  return t.menu != nullptr;
}

void addMenuItem(int item, const char* text) {
  if (tk().menu == nullptr) return;
  QAction* action = tk().menu->addAction(QString::fromUtf8(text));
  // The signal fires long after this call, when another record may be current. The record is
  // therefore captured now and made current again around the push.
  QObject::connect(action, &QAction::triggered, [item, owner = &tk()] { ToolkitScope in(owner); pushMenuEvent(item); });
  // One map serves menus and submenus alike. A number used twice leads later calls to the newer
  // action, while the older one stays in its menu and still sends that number.
  tk().menuItems[item] = action;
}

void addMenuItemWithShortcut(int item, const char* text, const char* shortcut) {
  addMenuItem(item, text);
  auto it = tk().menuItems.find(item);
  if (it == tk().menuItems.end()) return;
  // Replaces whatever shortcuts the action had; addMenuItemShortcut adds to them.
  it->second->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
  it->second->setShortcutContext(Qt::WindowShortcut);
}

void addMenuItemShortcut(int item, const char* shortcut) {
  auto it = tk().menuItems.find(item);
  if (it == tk().menuItems.end()) return;
  QList<QKeySequence> shortcuts = it->second->shortcuts();
  shortcuts.append(QKeySequence(QString::fromUtf8(shortcut)));
  // Qt replaces the whole list here, hence the copy with the new key appended: after F2, adding F3
  // leaves both working.
  it->second->setShortcuts(shortcuts);
}

void setMenuItemText(int item, const char* text) {
  auto it = tk().menuItems.find(item);
  if (it != tk().menuItems.end()) it->second->setText(QString::fromUtf8(text));
}

void addMenuSeparator() {
  if (tk().menu != nullptr) tk().menu->addSeparator();
}

bool startSubmenu(const char* title) {
  Toolkit& t = tk();
  // Only one level deep: a second start fails until endSubmenu has put the outer menu back.
  if (t.menu == nullptr || t.menuOfSubmenu != nullptr) return false;
  t.menuOfSubmenu = t.menu;
  t.menu = t.menu->addMenu(QString::fromUtf8(title));
  return true;
}

void endSubmenu() {
  Toolkit& t = tk();
  if (t.menuOfSubmenu == nullptr) return;
  t.menu = t.menuOfSubmenu;
  t.menuOfSubmenu = nullptr;
}

void setMenuItemEnabled(int item, bool enabled) {
  auto it = tk().menuItems.find(item);
  if (it != tk().menuItems.end()) it->second->setEnabled(enabled);
}

bool menuItemEnabled(int item) {
  auto it = tk().menuItems.find(item);
  // An unknown number reads as disabled.
  return it != tk().menuItems.end() && it->second->isEnabled();
}

void setMenuItemChecked(int item, bool checked) {
  auto it = tk().menuItems.find(item);
  if (it == tk().menuItems.end()) return;
  // Must precede setChecked, which Qt ignores on an action that is not checkable. From then on a
  // click also flips the mark before the Menu event is queued.
  it->second->setCheckable(true);
  it->second->setChecked(checked);
}

bool menuItemChecked(int item) {
  auto it = tk().menuItems.find(item);
  return it != tk().menuItems.end() && it->second->isChecked();
}

void bindEscapeToMenuItem(int item) {
  Toolkit& t = tk();
  if (t.window == nullptr) return;
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), t.window);
  shortcut->setContext(Qt::WindowShortcut);
  // Pushes the event directly, not through the menu's action, so Escape sends it even while the
  // item is disabled or was never added.
  QObject::connect(shortcut, &QShortcut::activated, [item, owner = &tk()] { ToolkitScope in(owner); pushMenuEvent(item); });
}

}  // namespace gui
