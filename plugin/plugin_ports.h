// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 instrument's ports, shared by the plugin and the generator of its
// Turtle description, so that the two cannot differ. Every parameter that the
// engine reads is a control port, described by the parameter table.
//
// Example: port 2 is "attack", 1..2000 ms starting at 1 (core/parameters.h);
// port 6 "voices" is an enumeration of 1, 2, 4, 8 and 16.
#pragma once

#include <array>
#include <cstdint>

#include "core/parameters.h"

constexpr const char* kPluginUri = "urn:sonaquill:instrument";
constexpr const char* kPluginBinary = "sonaquill.so";
// The state's one property: the whole instrument file (.sonaquill) as text.
constexpr const char* kDocumentUri = "urn:sonaquill:instrument#document";
// The parameter a host shows as a file chooser: an instrument file to play.
constexpr const char* kInstrumentFileUri = "urn:sonaquill:instrument#file";
// The instrument's own window (plugin/lv2_window.cpp), an X11 UI in its own module.
constexpr const char* kWindowUri = "urn:sonaquill:instrument#window";
constexpr const char* kWindowBinary = "sonaquill_ui.so";
// The example instruments as presets: urn:sonaquill:preset:organ for examples/organ.sonaquill.
constexpr const char* kPresetUriPrefix = "urn:sonaquill:preset:";

constexpr uint32_t kMidiInPort = 0;   // atom sequence: MIDI events, each acting at its frame, and patch:Set of the file
constexpr uint32_t kOutputPort = 1;   // mono audio
constexpr uint32_t kFirstParameterPort = 2;

// The control ports in port order (Resolution only draws the render view: no port).
constexpr std::array<ParameterId, 8> kPortParameters = {
    ParameterId::Attack, ParameterId::Decay,     ParameterId::Sustain,  ParameterId::Release,
    ParameterId::Voices, ParameterId::BendRange, ParameterId::Velocity, ParameterId::BandLimit,
};
constexpr uint32_t kPortCount = kFirstParameterPort + kPortParameters.size();
