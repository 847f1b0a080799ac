// SPDX-License-Identifier: GPL-3.0-or-later
// Envelope generator: one linear ADSR step per output frame, preceded at every
// new note by a 1000-sample fade-out of whatever still sounds. Audio thread
// only: no allocation, no locks, no system calls.
#pragma once

#include <atomic>
#include <cstdint>

struct Engine;
struct VoiceState;

// Advances the envelope by one sample; n is the current sampleCounter.
// Leaves the level in envLevel; may reset sampleCounter and phase.
void envelopeStep(Engine& s, int32_t n);

// The same step on the audio callback's local copy of the voice fields; s
// supplies the gate, the release request and the published slider values.
void envelopeStep(VoiceState& v, Engine& s, int32_t n);

// The callback computes frames in chunks of at most this many.
constexpr int kChunkFrames = 256;

// What the envelope leaves for a chunk of frames, as plain arrays (the
// callback keeps one on its stack without clearing it).
struct EnvelopeChunk {
  double level[kChunkFrames];        // envLevel after each frame's step
  int32_t counter[kChunkFrames];     // sampleCounter after the step: the frame's c
  uint8_t fading[kChunkFrames];      // noteSamples <= 1000: the fade-out's frequency sounds
  int32_t lowestCounter;             // the least of counter: below kOnsetSamples, an onset is shaped
  int phaseReset;  // the frame whose step started an attack (the phase restarts
                   // from 0 there), or -1; a chunk holds one at most: every
                   // attack start follows a latch, and a latch's release
                   // request is consumed at a chunk's first frame (below)
  double noteFrequency;  // the note and fade frequencies of every frame of the
  double fadeFrequency;  // chunk, read right after its first frame's gate
};

// Up to count (at most kChunkFrames) frames as the audio callback drives them:
// before each frame the step with n = sampleCounter, after it sampleCounter + 1.
// The same steps as envelopeStep; a stretch of frames in a steady state (a
// release, or attack, decay and sustain of a started note) takes a short loop
// that still reads the gate and the release request once per frame. The chunk
// ends before the first frame that reads another gate than its first frame
// did, so that a note-on during the chunk gives none of its frames the new
// pitch: that frame starts the next chunk. It ends too before a frame that
// consumes a release request (a note-off and a note-on between two frames,
// which leave the gate as it was): the next chunk's first frame reads the
// released note's pitch for the fade-out. Returns the frames done (at least
// 1). The phase is left to the caller, which restarts it at phaseReset.
//
// seam, tests only: called once before each frame after the first reads the
// gate, as if the audio thread were preempted between two frames.
struct FrameSeam {
  void (*beforeFrame)(void* user, int frame) = nullptr;
  void* user = nullptr;
};
int envelopeChunk(VoiceState& v, Engine& s, int count, EnvelopeChunk& chunk, const FrameSeam* seam = nullptr);

// Where a voice's envelope reads its gate, release request and frequencies:
// the one voice reads the engine record's own fields, each of the voices of a
// chord its own (core/state.h, VoiceInput). The sliders always come from s.
struct EnvelopeSource {
  std::atomic<int32_t>* gate;
  std::atomic<int32_t>* releaseRequest;
  std::atomic<double>* noteFrequency;
  std::atomic<double>* fadeFrequency;
};
EnvelopeSource envelopeSourceOf(Engine& s);
int envelopeChunk(VoiceState& v, Engine& s, const EnvelopeSource& in, int count, EnvelopeChunk& chunk,
                  const FrameSeam* seam = nullptr);
