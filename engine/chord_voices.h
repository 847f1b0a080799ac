// SPDX-License-Identifier: GPL-3.0-or-later
// The voices of a chord: which voice a note plays on, and the note input's
// side of starting and releasing one. Runs on the thread holding the note
// turn (engine/note_handoff); never allocates, locks, logs or waits.
#pragma once

#include <cstdint>

#include "engine/note_input.h"

struct Engine;

// The voice a new note takes among the first voiceCount: the voice that
// plays or played this same note while it still sounds (a re-strike), else a
// free (silent) voice, the lowest first, else the voice released longest ago,
// else the one held longest. Reads the assignments and the voices' sounding flags.
int chooseVoice(const Engine& s, int32_t note, int voiceCount);

// A note-on: the chosen voice starts the note with its frequency and its
// velocity factor. A voice that still holds a gate fades out over the
// 1000-sample fade before the new attack.
void chordNoteOn(Engine& s, NoteSource source, int32_t note, double frequency, double level);
// A note-off ends the held voice of this note and source; with the pedal
// down it sounds on until the pedal comes up.
void chordNoteOff(Engine& s, NoteSource source, int32_t note);
// The pedal comes up: every voice it held is released.
void chordPedalUp(Engine& s);
// Every gated voice of source (or of both with all) is released with request
// (kReleaseRequested, with kSoundOffRequested for All Sound Off, which also
// cuts the release tails of voices already released).
void chordReleaseAll(Engine& s, int32_t request);
void chordReleaseSource(Engine& s, NoteSource source);
// A voice's key is down or the pedal holds it.
bool chordGated(const Engine& s);
