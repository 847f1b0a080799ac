// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files: the wavetable export's file (mono 32-bit float with a "clm "
// chunk, the convention by which wavetable synthesizers learn the frame
// length), written here byte by byte; and the first channel of any WAV as
// doubles, read through libsndfile. The export is encoded in memory and saved
// through the file store (platform/file_store.h), as safely as an instrument;
// a WAV is read a stretch at a time, so a long file never sits in memory as
// samples. GUI thread or a helper thread.
//
// Example: 256 frames of 2048 samples at 44100 Hz with frameLength 2048 give
// a WAV whose "clm " chunk reads "<!>2048 00000000 wavetable (Sonaquill)";
// decodeWav of those bytes gives 524288 samples, hasClmChunk true and
// clmFrameLength 2048.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

// What a WAV's header and chunks say, before any sample is read.
struct WaveShape {
  int64_t sampleCount = 0;     // frames in the file (of the first channel, samples)
  int sampleRate = 0;          // frames per second
  int channels = 0;
  bool hasClmChunk = false;    // a "clm " chunk is there
  int64_t clmFrameLength = 0;  // the number after its "<!>", 0 when it has none
};

struct WaveSamples {
  std::vector<double> samples;  // the first channel; integer encodings scaled to -1..+1
  int sampleRate = 0;           // frames per second
  int channels = 0;
  bool hasClmChunk = false;     // a "clm " chunk is there
  int64_t clmFrameLength = 0;   // the number after its "<!>", 0 when it has none
};

// A block of consecutive samples of the first channel; false from it stops
// the reading (the person cancelled).
using SampleBlockSink = std::function<bool(const double* samples, size_t count)>;

// A WAV open for reading (a file, or bytes that outlive it).
class WaveReader {
 public:
  struct Source;  // libsndfile's handle and what it reads from
  WaveReader(std::unique_ptr<Source> source, const WaveShape& shape);
  ~WaveReader();
  const WaveShape& shape() const { return shape_; }
  // Samples start .. start + count - 1 handed to take in blocks. Fails when
  // they cannot be read or the data ends before them; "cancelled" when take
  // stopped it.
  Status read(int64_t start, int64_t count, const SampleBlockSink& take);
  // Every sample from the first to where the data ends, whatever the header
  // counts; how many there were.
  Result<int64_t> readToEnd(const SampleBlockSink& take);

 private:
  std::unique_ptr<Source> source_;
  WaveShape shape_;
};
// Refused with a sentence as decodeWav refuses.
Result<std::unique_ptr<WaveReader>> openWaveFile(const std::string& path, size_t maxBytes);
Result<std::unique_ptr<WaveReader>> openWaveBytes(std::string_view bytes);

// The text that starts a "clm " chunk: "<!>" and the frame length.
std::string clmChunkText(int frameLength);

// A mono 32-bit float WAV of samples at sampleRate, with a "clm " chunk for
// frameLength: "fmt " in its 18-byte form (cbSize 0), "fact", "clm " and
// "data", as float WAV writers lay them out. Fails when the samples would not
// fit a RIFF file's 4 GB.
Result<std::string> encodeWavetableWav(const std::vector<float>& samples, int sampleRate, int frameLength);

// The first channel of a WAV (any encoding libsndfile reads: integer, float,
// A-law, ...), read to where the data ends. Refused with a sentence: not a
// WAV, an encoding it cannot read, a damaged file, no samples.
Result<WaveSamples> decodeWav(std::string_view bytes);

// encodeWavetableWav, then the safe write of the file store.
Status writeWavetableFile(const std::string& path, const std::vector<float>& samples, int sampleRate,
                          int frameLength);
// openWaveFile, then every sample as decodeWav reads them.
Result<WaveSamples> readWavFile(const std::string& path, size_t maxBytes);
