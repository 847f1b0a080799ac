// SPDX-License-Identifier: GPL-3.0-or-later
// find_window TITLE: prints the id of every viewable window whose title is
// exactly TITLE, one a line, and exits 0 when there is one (1 when none).
// The title is the UTF-8 one (_NET_WM_NAME) that Qt sets; the legacy
// WM_NAME is read only for a window without it. The legacy name holds text
// in the encoding of the program's locale (raw bytes of an en dash under
// the C locale), so a match on it would depend on the locale the program
// and the test run in. End-to-end tests wait for their windows with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

namespace {

// The window's title bytes, or nothing when it has none.
bool windowTitle(Display* display, Window window, Atom utf8Name, Atom utf8String, std::string& title) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, utf8Name, 0, 4096, False, utf8String, &type, &format, &count, &after,
                         &data) == Success && data != nullptr && type == utf8String && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return true;
  }
  if (data != nullptr) XFree(data);
  XTextProperty legacy{};
  if (XGetWMName(display, window, &legacy) == 0 || legacy.value == nullptr) return false;
  title.assign(reinterpret_cast<const char*>(legacy.value), legacy.nitems);
  XFree(legacy.value);
  return true;
}

// Depth first from window, as xdotool searches: prints each match.
int printMatches(Display* display, Window window, const std::string& wanted, Atom utf8Name, Atom utf8String) {
  int found = 0;
  XWindowAttributes attributes{};
  std::string title;
  if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
      windowTitle(display, window, utf8Name, utf8String, title) && title == wanted) {
    std::printf("%lu\n", static_cast<unsigned long>(window));
    ++found;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int childCount = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &childCount) != 0) {
    for (unsigned int i = 0; i < childCount; ++i) found += printMatches(display, children[i], wanted, utf8Name, utf8String);
    if (children != nullptr) XFree(children);
  }
  return found;
}

// A window that goes away while it is read is no failure of the search.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: find_window TITLE\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("find_window: no X display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignoreXErrors);
  const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
  const int found = printMatches(display, DefaultRootWindow(display), argv[1], utf8Name, utf8String);
  XCloseDisplay(display);
  return found > 0 ? 0 : 1;
}
