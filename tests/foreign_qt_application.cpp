// SPDX-License-Identifier: GPL-3.0-or-later
// Another Qt-based plugin in the host's process, as synthv1's DSP: it makes
// the process's QApplication when it is loaded and never runs a Qt event
// loop. The window's end-to-end test preloads it into a GTK host
// (LD_PRELOAD) with QT_NO_GLIB=1, so that no GLib dispatcher lets the GTK
// loop run Qt's events by chance: only our window's idle calls can.
#include <QApplication>

namespace {

struct ForeignApplication {
  ForeignApplication() {
    static int argc = 1;
    static char name[] = "foreign_qt_plugin";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the process, as a plugin's would
  }
};

const ForeignApplication made;

}  // namespace
