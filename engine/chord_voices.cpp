// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time rule: runs on the thread holding the note turn; never allocates, locks, logs, throws or waits.
//
// Worked example, 2 voices, velocity off:
//   on 60        voice 0 free: 60 on voice 0
//   on 64        voice 1 free: 64 on voice 1
//   on 67        none free, none released: voice 0 (held longest) fades 60
//                out over 1000 samples, then attacks 67
//   off 64       voice 1 releases (its gate falls)
//   on 72        voice 1, released longest ago (it still sounds its release)
//   on 72        re-strike: voice 1 again, fading its own 72 and attacking anew
// Each voice has its own envelope, so a new note on a voice is exactly the
// one voice's full release and new note: the latch flags are cleared by a
// release request, and the fade runs at the old note's pitch (fadeFrequency).
#include "engine/chord_voices.h"

#include "core/engine_state.h"

namespace {

bool gated(const VoiceAssignment& a) { return a.held || a.sustained; }

// The voice's gate falls; its release runs from the level reached.
void releaseVoice(Engine& s, int i, int32_t request) {
  VoiceInput& in = s.voiceInputs[i];
  VoiceAssignment& a = s.voiceAssignments[i];
  in.fadeFrequency.store(in.noteFrequency.load());
  in.gate.store(0);
  in.releaseRequest.fetch_or(request);
  a.held = false;
  a.sustained = false;
  a.released = ++s.noteClock;
}

}  // namespace

int chooseVoice(const Engine& s, int32_t note, int voiceCount) {
  int free = -1, released = -1, held = -1;
  for (int i = 0; i < voiceCount; ++i) {
    const VoiceAssignment& a = s.voiceAssignments[i];
    const bool sounding = gated(a) || s.voiceInputs[i].sounding.load(std::memory_order_relaxed) != 0;
    if (sounding && a.note == note) return i;
    if (!sounding) {
      if (free < 0) free = i;
    } else if (!gated(a)) {
      if (released < 0 || a.released < s.voiceAssignments[released].released) released = i;
    } else if (held < 0 || a.struck < s.voiceAssignments[held].struck) {
      held = i;
    }
  }
  return free >= 0 ? free : released >= 0 ? released : held;
}

void chordNoteOn(Engine& s, NoteSource source, int32_t note, double frequency, double level) {
  const int i = chooseVoice(s, note, s.voicesInUse);
  VoiceInput& in = s.voiceInputs[i];
  VoiceAssignment& a = s.voiceAssignments[i];
  in.level.store(level);
  if (gated(a)) {
    // Taken while its gate stays up: the release request clears the latch
    // and asks the fade to start from the level it has; the old pitch sounds
    // through the fade. The new frequency goes out after the request, so no
    // frame of the old note sounds at the new pitch.
    in.fadeFrequency.store(in.noteFrequency.load());
    in.releaseRequest.fetch_or(kReleaseRequested | kStealRequested);
    in.noteFrequency.store(frequency);
  } else {
    // Released or silent: its release already cleared the latch. The
    // frequency goes out before the gate.
    in.noteFrequency.store(frequency);
    in.gate.store(1);
  }
  in.sounding.store(1);
  a.note = note;
  a.source = static_cast<uint8_t>(source);
  a.held = true;
  a.sustained = false;
  a.struck = ++s.noteClock;
  s.latestVoice.store(i);
}

void chordNoteOff(Engine& s, NoteSource source, int32_t note) {
  for (int i = 0; i < kMaxVoices; ++i) {
    VoiceAssignment& a = s.voiceAssignments[i];
    if (!a.held || a.note != note || a.source != static_cast<uint8_t>(source)) continue;
    if (s.sustainDown) {
      a.held = false;
      a.sustained = true;
    } else {
      releaseVoice(s, i, kReleaseRequested);
    }
    return;
  }
}

void chordPedalUp(Engine& s) {
  for (int i = 0; i < kMaxVoices; ++i)
    if (s.voiceAssignments[i].sustained) releaseVoice(s, i, kReleaseRequested);
}

void chordReleaseAll(Engine& s, int32_t request) {
  for (int i = 0; i < kMaxVoices; ++i) {
    if (gated(s.voiceAssignments[i])) {
      releaseVoice(s, i, request);
    } else if ((request & kSoundOffRequested) && s.voiceInputs[i].sounding.load(std::memory_order_relaxed) != 0) {
      // Already released: its tail goes too.
      s.voiceInputs[i].releaseRequest.fetch_or(request);
    }
  }
}

void chordReleaseSource(Engine& s, NoteSource source) {
  for (int i = 0; i < kMaxVoices; ++i) {
    const VoiceAssignment& a = s.voiceAssignments[i];
    if ((a.held && a.source == static_cast<uint8_t>(source)) || a.sustained) releaseVoice(s, i, kReleaseRequested);
  }
}

bool chordGated(const Engine& s) {
  for (const VoiceAssignment& a : s.voiceAssignments)
    if (gated(a)) return true;
  return false;
}
