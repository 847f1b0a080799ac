// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: runs on the MIDI service's or the audio thread; never allocates, locks, logs, throws, makes a system call or calls the GUI; the gate text reaches its owner through the engine's gateTextChanged.
//
// Worked example (channel 1): note-on 60, note-on 64, note-off 60, note-off 64
//   on 60   heldNotes 1, gate 1 "On", noteFrequency 261.63
//   on 64   heldNotes 2, noteFrequency 329.63 (legato: the envelope runs on)
//   off 60  heldNotes 1, the pitch stays at 329.63
//   off 64  heldNotes 0, gate 0 "Off", fadeFrequency 329.63, release request raised
//
// Two players share the one voice: the MIDI device and the computer keys.
// Each has its own count of held notes (heldBySource); heldNotes is their sum,
// and the gate follows it. A note-off ends a note of its own player only:
//   key H down       keys 1           gate 1 "On", 440 Hz
//   device closes    device 0         H sounds on
//   MIDI on 60       device 1         legato, 261.63 Hz
//   key H up         keys 0           the MIDI note sounds on
//   MIDI off 60      device 0         gate 0 "Off"
// The gate text goes to the engine's owner (gateTextChanged) only when it
// changes; the window posts it quietly, as the hook must make no system call
// (it runs on the audio server's real-time thread).
#include "engine/note_input.h"

#include <cmath>
#include <cstring>

#include "core/engine_state.h"
#include "engine/chord_voices.h"
#include "engine/note_handoff.h"

namespace {

constexpr uint8_t kPlayedChannel = 0;  // MIDI channel 1: the others are not listened to
constexpr const char* kGateOn = "On";
constexpr const char* kGateOff = "Off";

int32_t& heldBy(Engine& s, NoteSource source) { return s.heldBySource[static_cast<int>(source)]; }
void countHeldNotes(Engine& s) { s.heldNotes = s.heldBySource[0] + s.heldBySource[1]; }

// The one voice's keys: which notes each player holds down, so that a repeated
// note-on holds its key once and a note-off ends only a key that is down.
uint64_t keyBit(uint32_t note) { return uint64_t{1} << (note % 64); }
uint64_t& keyWord(Engine& s, NoteSource source, uint32_t note) {
  return s.keysHeld[static_cast<int>(source)][note / 64];
}
bool keyHeld(Engine& s, NoteSource source, uint32_t note) { return (keyWord(s, source, note) & keyBit(note)) != 0; }
void forgetKeys(Engine& s, NoteSource source) {
  s.keysHeld[static_cast<int>(source)].fill(0);
  heldBy(s, source) = 0;
}
void forgetAllKeys(Engine& s) {
  forgetKeys(s, NoteSource::Device);
  forgetKeys(s, NoteSource::Keys);
  countHeldNotes(s);
}

// The last held note is gone: the gate falls and the audio thread is asked to
// clear the envelope's latch flags. The gate falls before the request is
// raised, so the audio thread never consumes the request and then re-latches
// on a gate that is still up.
void fullRelease(Engine& s, int32_t request) {
  s.fadeFrequency.store(s.noteFrequency.load());
  s.gate.store(0);
  s.gateText.store(kGateOff);
  s.releaseRequest.fetch_or(request);
}

// The key of `note` comes up. A note-off for a key that is not down changes
// nothing while any key is down; with nothing held at all it repeats the full
// release, which changes nothing audible.
void releaseStep(Engine& s, NoteSource source, uint32_t note) {
  if (keyHeld(s, source, note)) {
    keyWord(s, source, note) &= ~keyBit(note);
    --heldBy(s, source);
  } else if (s.heldNotes > 0) {
    return;
  }
  countHeldNotes(s);
  if (s.heldNotes != 0) return;
  // The pedal holds the last note; it is released when the pedal comes up.
  if (s.sustainDown && s.gate.load() == 1) {
    s.monoSustained = true;
    return;
  }
  fullRelease(s, kReleaseRequested);
}

// The pedal comes up: what it held is released.
void pedalUp(Engine& s, bool chord) {
  if (!s.sustainDown) return;
  s.sustainDown = false;
  if (chord) {
    chordPedalUp(s);
  } else if (s.monoSustained) {
    s.monoSustained = false;
    if (s.heldNotes == 0) fullRelease(s, kReleaseRequested);
  }
}

// The voice count chosen in the Play menu takes effect at the next message:
// every note given a voice under the old count is released first, so that no
// note-off ever looks for its note among the wrong voices.
void followVoiceCount(Engine& s) {
  const int32_t chosen = s.voicesChosen.load();
  if (chosen == s.voicesInUse) return;
  if (s.voicesInUse == 1) {
    if (s.gate.load() == 1) fullRelease(s, kReleaseRequested);
  } else {
    chordReleaseAll(s, kReleaseRequested);
    s.chordGate.store(0);
    s.gateText.store(kGateOff);
  }
  forgetAllKeys(s);
  s.monoSustained = false;
  s.voicesInUse = chosen;
}

}  // namespace

NoteEffect noteEffect(const MidiMessage& m) {
  if (m.kind == MidiKind::DeviceOpened) return NoteEffect::DeviceOpen;
  if (m.kind == MidiKind::DeviceClosed) return NoteEffect::DeviceClose;
  if (m.channel != kPlayedChannel) return NoteEffect::None;
  switch (m.kind) {
    case MidiKind::NoteOn:
      return NoteEffect::NoteOn;
    case MidiKind::NoteOff:
      return NoteEffect::NoteOff;
    case MidiKind::PitchBend:
      return NoteEffect::PitchBend;
    case MidiKind::Controller:
      switch (m.controller) {
        case kAllNotesOffController:
          return NoteEffect::AllNotesOff;
        case kAllSoundOffController:
          return NoteEffect::AllSoundOff;
        case kSustainController:
          return NoteEffect::Sustain;
        case kResetControllersController:
          return NoteEffect::ResetControllers;
        default:
          return NoteEffect::None;
      }
    default:
      return NoteEffect::None;
  }
}

double velocityFactor(uint32_t velocity, bool velocityOn) {
  if (!velocityOn) return 1.0;
  const double v = static_cast<double>(velocity) / 127.0;
  return v * v;
}

void midiInputCallback(MidiInput* /*input*/, const MidiMessage& message, void* user, uint32_t /*timestamp*/) {
  if (noteEffect(message) == NoteEffect::None) return;  // clock, sensing, aftertouch, other channels: nothing to do
  handOverDeviceMessage(*static_cast<Engine*>(user), message);
}

// Runs on the thread holding the note turn: the MIDI thread, or the GUI thread
// when a key note or a message left while it held the turn is run there.
void applyNoteMessage(Engine& s, NoteSource source, const MidiMessage& message) {
  const char* const shown = s.gateText.load();
  followVoiceCount(s);
  const bool chord = s.voicesInUse > 1;
  const NoteEffect effect = noteEffect(message);
  switch (effect) {
    case NoteEffect::NoteOn: {
      // The frequency goes out before the gate, so the audio thread never
      // sees a raised gate without its note.
      const uint32_t note = message.note;
      const double frequency = 440.0 * std::pow(2.0, (static_cast<double>(note) - 69) / 12);
      const double level = velocityFactor(message.velocity, s.velocityOn.load() != 0);
      if (chord) {
        chordNoteOn(s, source, static_cast<int32_t>(note), frequency, level);
        break;
      }
      s.noteLevel.store(level);
      s.monoSustained = false;
      // Nothing between the two stores: the audio thread may read the gate
      // and the frequency at any moment between them.
      const bool raiseGate = s.heldNotes == 0;
      s.noteFrequency.store(frequency);
      if (raiseGate) {
        s.gate.store(1);
        s.gateText.store(kGateOn);
      }
      if (!keyHeld(s, source, note)) {
        keyWord(s, source, note) |= keyBit(note);
        ++heldBy(s, source);
        countHeldNotes(s);
      }
      break;
    }
    case NoteEffect::NoteOff: {
      const uint32_t note = message.note;
      if (chord) {
        chordNoteOff(s, source, static_cast<int32_t>(note));
      } else {
        releaseStep(s, source, note);
      }
      break;
    }
    case NoteEffect::AllNotesOff:
    case NoteEffect::AllSoundOff: {
      // Every held note of both players, sustained ones too, as a host or
      // sequencer wants it on stop. The pedal stays as it is.
      const int32_t request =
          effect == NoteEffect::AllSoundOff ? kReleaseRequested | kSoundOffRequested : kReleaseRequested;
      forgetAllKeys(s);
      s.monoSustained = false;
      if (chord) {
        chordReleaseAll(s, request);
      } else {
        fullRelease(s, request);
      }
      // All Sound Off silences what still sounds from before a change of the
      // voice count too: released voices of a chord, or the one voice.
      if (effect == NoteEffect::AllSoundOff) {
        if (chord) {
          s.releaseRequest.fetch_or(request);
        } else {
          chordReleaseAll(s, request);
        }
      }
      break;
    }
    case NoteEffect::Sustain:
      if (message.value >= kPedalDownValue) {
        s.sustainDown = true;
      } else {
        pedalUp(s, chord);
      }
      break;
    case NoteEffect::PitchBend:
      s.pitchBend.store(message.bend);
      break;
    case NoteEffect::ResetControllers:
      // The controllers this program reads go back to where they rest: the
      // wheel to its centre, the pedal up (its notes are released).
      s.pitchBend.store(kBendCentre);
      pedalUp(s, chord);
      break;
    case NoteEffect::DeviceOpen:
      forgetKeys(s, NoteSource::Device);
      countHeldNotes(s);
      break;
    case NoteEffect::DeviceClose:
      // The device's notes end, and its pedal comes up; the envelope flags
      // and fadeFrequency stay, so the voice just goes into its release. A
      // key still held sounds on.
      s.sustainDown = false;
      s.monoSustained = false;
      if (chord) {
        chordReleaseSource(s, NoteSource::Device);
        break;
      }
      forgetKeys(s, NoteSource::Device);
      countHeldNotes(s);
      if (s.heldNotes == 0) {
        s.gate.store(0);
        s.gateText.store(kGateOff);
      }
      break;
    case NoteEffect::None:
      break;
  }
  if (chord) {
    const bool gated = chordGated(s);
    s.chordGate.store(gated ? 1 : 0);
    if (effect != NoteEffect::DeviceOpen) s.gateText.store(gated ? kGateOn : kGateOff);
  }
  if (std::strcmp(s.gateText.load(), shown) != 0 && s.gateTextChanged != nullptr) s.gateTextChanged(s.gateText.load());
}
