// SPDX-License-Identifier: GPL-3.0-or-later
// Files in the window: the file dialogs, the progress box of a long import,
// the caption, and files dropped from a file manager. GUI thread.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMainWindow>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include "platform/gui_probe.h"
#include "platform/gui_qt_toolkit.h"

namespace gui {
namespace {

// Watches the main window's client area for drops of files; the widgets that
// take image drops handle a file drop themselves (gui_qt_widget_classes.h).
class FileDrops : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    ToolkitScope in(owner);
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (acceptedDroppedFile(drag->mimeData()).empty()) return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::string path = acceptedDroppedFile(drop->mimeData());
        if (path.empty()) return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        pushFileDrop(path);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  Toolkit* owner = &tk();  // the window's record, whose suffixes and queue these are
};

// Queues a FileChosen event of request for a local file.
void pushChosenFile(int request, const std::string& path) {
  Toolkit& t = tk();
  const int id = t.nextDropId++;
  t.eventFiles[id] = path;
  Event e;
  e.kind = EventKind::FileChosen;
  e.object = request;
  e.dropId = id;
  push(e);
}

// The dialog shows and this returns: its answer comes as an event when the
// person gives it. A dialog run to its end in a host's window would hold the
// host's GUI thread (its idle call) until it closed.
void openDialog(int request, bool save, const char* title, const char* filter, const char* defaultSuffix) {
  Toolkit& t = tk();
  if (t.fileDialogHook != nullptr) {
    const std::string path = t.fileDialogHook(save, title);
    if (!path.empty()) pushChosenFile(request, path);
    return;
  }
  if (t.app == nullptr) return;
  if (t.fileDialog != nullptr) {  // one question at a time: the open one comes to the front
    t.fileDialog->raise();
    t.fileDialog->activateWindow();
    return;
  }
  auto* dialog = new QFileDialog(dialogParent(), QString::fromUtf8(title), QString(), QString::fromUtf8(filter));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (defaultSuffix != nullptr) dialog->setDefaultSuffix(QString::fromUtf8(defaultSuffix));
  QObject::connect(dialog, &QDialog::finished, [dialog, request, owner = &t](int result) {
    ToolkitScope in(owner);
    owner->fileDialog = nullptr;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result == QDialog::Accepted && !files.isEmpty()) pushChosenFile(request, files.front().toStdString());
  });
  t.fileDialog = dialog;
  openDialogOfWindow(dialog);
}

std::string takeEventFile(const Event& e) {
  auto it = tk().eventFiles.find(e.dropId);
  if (it == tk().eventFiles.end()) return {};
  std::string path = std::move(it->second);
  tk().eventFiles.erase(it);
  return path;
}

}  // namespace

std::string acceptedDroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    for (const std::string& suffix : tk().fileDropSuffixes) {
      if (path.endsWith(QString::fromStdString(suffix), Qt::CaseInsensitive)) return path.toStdString();
    }
  }
  return {};
}

int pushFileDrop(const std::string& path) {
  Toolkit& t = tk();
  const int id = t.nextDropId++;
  t.eventFiles[id] = path;
  Event e;
  e.kind = EventKind::FileDrop;
  e.object = t.windowNumber;
  e.dropId = id;
  push(e);
  return id;
}

void chooseFileToOpen(int request, const char* title, const char* filter) {
  openDialog(request, false, title, filter, nullptr);
}

void chooseFileToSave(int request, const char* title, const char* filter, const char* defaultSuffix) {
  openDialog(request, true, title, filter, defaultSuffix);
}

std::string chosenFilePath(const Event& answer) { return takeEventFile(answer); }

void closeFileDialog() {
  Toolkit& t = tk();
  if (t.fileDialog == nullptr) return;
  QObject::disconnect(t.fileDialog, nullptr, nullptr, nullptr);  // closed unanswered: no event
  delete t.fileDialog;
  t.fileDialog = nullptr;
}

void setWindowCaption(const char* text) {
  if (tk().window != nullptr) tk().window->setWindowTitle(QString::fromUtf8(text));
}

void acceptFileDrops(const std::vector<std::string>& suffixes) {
  Toolkit& t = tk();
  t.fileDropSuffixes = suffixes;
  if (t.client == nullptr) return;
  t.client->setAcceptDrops(true);
  t.client->installEventFilter(new FileDrops(t.client));
}

std::string droppedFilePath(const Event& dropEvent) { return takeEventFile(dropEvent); }

void waitWithProgress(const char* title, const char* text, WorkProgress& work) {
  constexpr int kShowAfterMs = 400;  // a short import passes without a box flashing up
  constexpr int kPollMs = 20;        // the bar's steps; the worker's end is seen within this
  Toolkit& t = tk();
  if (t.progressBoxHook != nullptr) t.progressBoxHook(work);
  if (t.progressBoxHook != nullptr || t.app == nullptr) {
    while (!work.finished.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  QProgressDialog box(QString::fromUtf8(text), QStringLiteral("Cancel"), 0, 1000, t.window);
  box.setWindowTitle(QString::fromUtf8(title));
  box.setWindowModality(Qt::WindowModal);
  box.setMinimumDuration(kShowAfterMs);
  box.setAutoClose(false);
  box.setAutoReset(false);
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (work.finished.load(std::memory_order_acquire)) {
      loop.quit();
    } else if (!work.cancelRequested.load()) {
      box.setValue(work.permille.load());
    }
  });
  QObject::connect(&box, &QProgressDialog::canceled, [&] { work.cancelRequested.store(true); });
  poll.start();
  box.setValue(0);
  if (!work.finished.load(std::memory_order_acquire)) loop.exec();
}

void setProgressBoxHook(void (*hook)(WorkProgress& work)) { tk().progressBoxHook = hook; }

void setFileDialogHook(std::string (*hook)(bool save, const char* title)) { tk().fileDialogHook = hook; }
void injectFileDrop(const std::string& path) { pushFileDrop(path); }

}  // namespace gui
