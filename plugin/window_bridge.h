// SPDX-License-Identifier: GPL-3.0-or-later
// What the instrument's window (plugin/lv2_window.cpp) reads of its instance
// and hands it. The host gives the window the instance's handle (LV2 instance
// access) and the plugin's extension data (data access), where this record
// is found under kWindowBridgeUri. Both modules are built from one tree by
// one compiler, so a std::string crosses between them as it is.
//
// Both functions run on the host's GUI thread, beside run() and the worker:
// the instance's instrument lock keeps them apart from save, restore and the
// worker; run() is never waited for. None of them throws: a failure is
// logged and changes nothing (an instrument text that cannot be made is empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Engine;

constexpr const char* kWindowBridgeUri = "urn:sonaquill:instrument#window-bridge";

struct WindowBridge {
  // How many times a host (restore) or a file replaced the instrument since
  // instantiate: the window loads the instrument again when the count moves.
  uint64_t (*replacements)(void* instance);
  // The instance's instrument file as text, with the values its ports gave.
  void (*instrumentText)(void* instance, std::string& text);
  // The window's instrument (an instrument file's text) becomes the
  // instance's: its slots, timeline and editor, with the morph published;
  // the envelope and the Play settings stay the ports' (the window writes
  // those to the ports). A text that does not read changes nothing.
  void (*takeInstrumentText)(void* instance, const char* text, size_t size);
  // The instance's engine, for the window to follow what it plays (the play
  // position, the gates, the rate): read-only, through its atomics.
  const Engine& (*engine)(void* instance);
};
