// SPDX-License-Identifier: GPL-3.0-or-later
// The letter-key filter of the main window: letters play notes, so a focused
// list must not select by type-ahead, and a held key must read as held. GUI
// thread. Every other key keeps its meaning (Escape's shortcut, a slider's
// arrows, Page, Home, End).
#include "platform/gui_qt_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <array>

#include "platform/gui_qt_toolkit.h"

namespace gui {
namespace {

// Watches the application's key events: a letter meant for the main window,
// one of its widgets or a list it popped up becomes one Key event and goes no
// further. The window system's own pass (to a QWindow) goes on unchanged, and
// so does every other key; shortcuts (Escape) fire before any key event. The
// main window's deactivation becomes one FocusLost event.
//
// X11 reports each auto-repeat of a held key as a release and a press with
// the same time stamp. Qt flags the pair only when the press has already
// reached its queue as it takes the release; on a busy machine it often has
// not, and the pair would pass as a real release and a new press. So a
// release waits up to kRepeatPairMs for its press:
//   release H t=5000, press H t=5000   -> one press flagged as auto-repeat
//   release H t=5000, press H t=5180   -> release, then press (played again)
//   release H t=5000, nothing in 40 ms -> release
constexpr int kRepeatPairMs = 40;  // far above the pair's gap; a note-off 40 ms late is not heard in a release

// A release that never reaches the window (a host's keyboard grab took it,
// as Ardour's does for its plugin windows) would hold the key's note for
// ever. A held key repeats at the system's pace, which its repeats show: a
// key that was repeating and whose repeats stop for a few of its gaps is up.
//   press H t=1000, repeat t=1660, repeat t=1700, nothing after
//     -> the gap is 40 ms; at 1700 + max(3 x 40, 150) the window sees H released
// A key that never repeated (let go before the system's delay) ends with the
// window's loss of the keyboard (FocusLost) instead.
constexpr int kMissedRepeats = 3;         // gaps without a repeat before the key counts as up
constexpr int kLeastRepeatWaitMs = 150;   // a busy host's pause between two of its turns is not a release
constexpr int kRepeatWatchMs = 20;        // how often the repeating keys are looked at
constexpr int kLetterCount = 26;

class LetterKeys : public QObject {
 public:
  LetterKeys(QWidget* window, int windowNumber) : QObject(window), mainWindow(window), number(windowNumber) {
    releaseTimer.setSingleShot(true);
    QObject::connect(&releaseTimer, &QTimer::timeout, [this] { flushRelease(); });
    repeatWatch.setInterval(kRepeatWatchMs);
    QObject::connect(&repeatWatch, &QTimer::timeout, [this] { releaseKeysThatStoppedRepeating(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    ToolkitScope in(owner);
    if (event->type() == QEvent::WindowDeactivate && watched == mainWindow) {
      flushRelease();
      Event e;
      e.kind = EventKind::FocusLost;
      e.object = number;
      push(e);
      return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (widget == nullptr || key->key() < Qt::Key_A || key->key() > Qt::Key_Z) return false;
    // A letter pressed with Ctrl or Alt is a shortcut, never a note (a release
    // still counts: the key may have started a note before the modifier came).
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->type() == QEvent::KeyPress && (key->modifiers() & chord)) return false;
    QWidget* top = widget->window();
    if (top->windowType() == Qt::Popup && top->parentWidget() != nullptr) top = top->parentWidget()->window();
    if (top != mainWindow) return false;  // a message box keeps its keys
    Event e;
    e.kind = EventKind::Key;
    e.object = number;
    e.type = event->type() == QEvent::KeyPress ? EventType::KeyDown : EventType::KeyUp;
    e.key = 'A' + (key->key() - Qt::Key_A);
    e.autoRepeat = key->isAutoRepeat();
    if (e.type == EventType::KeyUp && !e.autoRepeat) {
      flushRelease();
      pendingRelease = e;
      pendingTime = key->timestamp();
      releaseTimer.start(kRepeatPairMs);
      return true;
    }
    if (e.type == EventType::KeyDown && pendingRelease.key == e.key && pendingTime == key->timestamp()) {
      pendingRelease = Event{};  // the two halves of one auto-repeat
      releaseTimer.stop();
      e.autoRepeat = true;
    }
    flushRelease();
    if (e.type == EventType::KeyDown) notePress(e, key->timestamp());
    push(e);
    return true;
  }

 private:
  void flushRelease() {
    ToolkitScope in(owner);
    releaseTimer.stop();
    if (pendingRelease.kind == EventKind::Key) {
      repeats[pendingRelease.key - 'A'].gapMs = 0;  // released: no longer repeating
      push(pendingRelease);
    }
    pendingRelease = Event{};
  }

  // A press or a repeat of a key (e.key), at the system's time stamp.
  void notePress(const Event& e, unsigned long timestamp) {
    Repeat& r = repeats[e.key - 'A'];
    if (e.autoRepeat) {
      r.gapMs = std::max<unsigned long>(1, timestamp - r.lastPress);
      r.sinceLast.start();
      if (!repeatWatch.isActive()) repeatWatch.start();
    } else {
      r.gapMs = 0;
    }
    r.lastPress = timestamp;
  }

  void releaseKeysThatStoppedRepeating() {
    ToolkitScope in(owner);
    bool anyRepeating = false;
    for (int i = 0; i < kLetterCount; ++i) {
      Repeat& r = repeats[i];
      if (r.gapMs == 0) continue;
      const qint64 wait = std::max<qint64>(kLeastRepeatWaitMs, kMissedRepeats * static_cast<qint64>(r.gapMs));
      if (r.sinceLast.elapsed() < wait) {
        anyRepeating = true;
        continue;
      }
      if (pendingRelease.key == 'A' + i) continue;  // its release came: it is on its way
      r.gapMs = 0;
      Event e;
      e.kind = EventKind::Key;
      e.object = number;
      e.type = EventType::KeyUp;
      e.key = 'A' + i;
      push(e);
    }
    if (!anyRepeating) repeatWatch.stop();
  }

  struct Repeat {
    unsigned long lastPress = 0;  // the system's time stamp of the key's last press or repeat
    unsigned long gapMs = 0;      // between its last two repeats; 0: not repeating
    QElapsedTimer sinceLast;      // since its last repeat reached the window
  };

  QWidget* mainWindow;
  int number;                 // the window's number, the object of every event made here
  Toolkit* owner = &tk();     // the window's record: its queue takes the events
  QTimer releaseTimer;
  Event pendingRelease;       // kind None when no release waits
  unsigned long pendingTime = 0;
  QTimer repeatWatch;         // runs while a key repeats
  std::array<Repeat, kLetterCount> repeats{};
};

}  // namespace

void watchLetterKeys(QWidget* window, int windowNumber) {
  QApplication::instance()->installEventFilter(new LetterKeys(window, windowNumber));  // goes with the window
}

}  // namespace gui
