// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files through libsndfile: the wavetable export's file (mono 32-bit
// float with a "clm " chunk, the convention by which wavetable synthesizers
// learn the frame length) and the first channel of any WAV as doubles.
// Encoding and decoding work on bytes in memory; the files go through the
// file store (platform/file_store.h), so a WAV is saved as safely as an
// instrument. GUI thread or a helper thread.
//
// Example: 256 frames of 2048 samples at 44100 Hz with frameLength 2048 give
// a WAV whose "clm " chunk reads "<!>2048 00000000 wavetable (Sonaquill)";
// decodeWav of those bytes gives 524288 samples, hasClmChunk true and
// clmFrameLength 2048.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct WaveSamples {
  std::vector<double> samples;  // the first channel; integer encodings scaled to -1..+1
  int sampleRate = 0;           // frames per second
  int channels = 0;
  bool hasClmChunk = false;     // a "clm " chunk is there
  int64_t clmFrameLength = 0;   // the number after its "<!>", 0 when it has none
};

// The text that starts a "clm " chunk: "<!>" and the frame length.
std::string clmChunkText(int frameLength);

// A mono 32-bit float WAV of samples at sampleRate, with a "clm " chunk for
// frameLength. Fails only when the library refuses (then says so).
Result<std::string> encodeWavetableWav(const std::vector<float>& samples, int sampleRate, int frameLength);

// The first channel of a WAV (any encoding libsndfile reads: integer, float,
// A-law, ...). Refused with a sentence: not a WAV, an encoding it cannot
// read, a damaged file, no samples.
Result<WaveSamples> decodeWav(std::string_view bytes);

// encodeWavetableWav, then the safe write of the file store.
Status writeWavetableFile(const std::string& path, const std::vector<float>& samples, int sampleRate,
                          int frameLength);
// The file store's read with a size limit, then decodeWav.
Result<WaveSamples> readWavFile(const std::string& path, size_t maxBytes);
