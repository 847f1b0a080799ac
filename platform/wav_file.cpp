// SPDX-License-Identifier: GPL-3.0-or-later
// WAV encoding and decoding in memory over libsndfile's virtual I/O: the
// library reads and writes a std::string as if it were a file.
#include "platform/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "platform/file_store.h"

namespace {

constexpr const char* kClmId = "clm ";
constexpr int kClmIdSize = 4;
// After the frame length: eight flag digits, as other wavetable files carry
// them (all 0: no special handling asked for), and who wrote the file.
constexpr const char* kClmTail = " 00000000 wavetable (Sonaquill)";
constexpr sf_count_t kReadBlockFrames = 4096;

// A growing or read-only byte buffer as libsndfile's file.
struct MemoryFile {
  std::string bytes;
  sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = f.position;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(f.bytes.size());
  const sf_count_t target = base + offset;
  if (target < 0) return -1;
  f.position = target;
  return f.position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
  if (count <= 0 || f.position >= size) return 0;
  const sf_count_t n = std::min(count, size - f.position);
  std::memcpy(destination, f.bytes.data() + f.position, static_cast<size_t>(n));
  f.position += n;
  return n;
}

sf_count_t memoryWrite(const void* source, sf_count_t count, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  if (count <= 0) return 0;
  const size_t end = static_cast<size_t>(f.position + count);
  if (f.bytes.size() < end) f.bytes.resize(end);
  std::memcpy(f.bytes.data() + f.position, source, static_cast<size_t>(count));
  f.position += count;
  return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

SF_VIRTUAL_IO memoryIo() { return SF_VIRTUAL_IO{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell}; }

// The frame length after "<!>" at the start of a clm chunk's text; 0 when
// there is no number there.
int64_t clmFrameLengthOf(const std::string& text) {
  if (text.rfind("<!>", 0) != 0) return 0;
  int64_t length = 0;
  constexpr int64_t kLargest = int64_t{1} << 40;  // no sane frame is longer; keeps the sum in range
  for (size_t i = 3; i < text.size() && text[i] >= '0' && text[i] <= '9' && length < kLargest; ++i) {
    length = length * 10 + (text[i] - '0');
  }
  return length;
}

// A RIFF (or RF64) container that says WAVE: its first twelve bytes.
bool looksLikeWav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(8, 4) != "WAVE") return false;
  const std::string_view container = bytes.substr(0, 4);
  return container == "RIFF" || container == "RIFX" || container == "RF64";
}

// The library's text without its closing full stop, to go inside a sentence.
std::string libraryText(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

// Why the library would not open bytes. It reports an encoding it does not
// know (an MP3 or an unknown format tag inside the WAV) with the same codes
// as a damaged header, so the message names both and adds the library's words.
std::string openFailure(std::string_view bytes, const char* libraryWords) {
  if (!looksLikeWav(bytes)) return "This is not a WAV file.";
  return "The WAV file's sample encoding is not supported, or the file is damaged (" + libraryText(libraryWords) +
         ").";
}

}  // namespace

std::string clmChunkText(int frameLength) { return "<!>" + std::to_string(frameLength) + kClmTail; }

Result<std::string> encodeWavetableWav(const std::vector<float>& samples, int sampleRate, int frameLength) {
  MemoryFile file;
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sf == nullptr) return Failure{std::string("The WAV file cannot be made: ") + sf_strerror(nullptr) + "."};

  std::string text = clmChunkText(frameLength);
  SF_CHUNK_INFO chunk{};
  std::memcpy(chunk.id, kClmId, kClmIdSize);
  chunk.id_size = kClmIdSize;
  chunk.datalen = static_cast<unsigned>(text.size());
  chunk.data = text.data();
  int error = sf_set_chunk(sf, &chunk);
  if (error == SF_ERR_NO_ERROR) {
    const sf_count_t count = static_cast<sf_count_t>(samples.size());
    if (sf_writef_float(sf, samples.data(), count) != count) error = sf_error(sf);
  }
  const std::string why = error != SF_ERR_NO_ERROR ? sf_error_number(error) : "";
  if (sf_close(sf) != 0 && error == SF_ERR_NO_ERROR) return Failure{"The WAV file could not be finished."};
  if (error != SF_ERR_NO_ERROR) return Failure{"The WAV file cannot be made: " + why + "."};
  return std::move(file.bytes);
}

Result<WaveSamples> decodeWav(std::string_view bytes) {
  if (bytes.empty()) return Failure{"The file is empty."};
  MemoryFile file;
  file.bytes.assign(bytes);
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (sf == nullptr) return Failure{openFailure(bytes, sf_strerror(nullptr))};
  struct Closer {
    SNDFILE* sf;
    ~Closer() { sf_close(sf); }
  } closer{sf};

  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
    SF_FORMAT_INFO kind{};
    kind.format = major;
    const bool named = sf_command(nullptr, SFC_GET_FORMAT_INFO, &kind, sizeof kind) == 0 && kind.name != nullptr;
    // "This is not a WAV file but AIFF (Apple/SGI)."
    return Failure{std::string("This is not a WAV file") + (named ? std::string(" but ") + kind.name : "") + "."};
  }
  if (info.channels < 1 || info.samplerate < 1) return Failure{"The WAV file is damaged."};

  WaveSamples wave;
  wave.sampleRate = info.samplerate;
  wave.channels = info.channels;
  // The header's frame count is not trusted: blocks are read until the data ends.
  std::vector<double> block(static_cast<size_t>(kReadBlockFrames) * static_cast<size_t>(info.channels));
  for (;;) {
    const sf_count_t n = sf_readf_double(sf, block.data(), kReadBlockFrames);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i) wave.samples.push_back(block[static_cast<size_t>(i * info.channels)]);
  }
  if (sf_error(sf) != SF_ERR_NO_ERROR && wave.samples.empty()) {
    return Failure{"The WAV file's samples cannot be read (" + libraryText(sf_strerror(sf)) + ")."};
  }
  if (wave.samples.empty()) return Failure{"The WAV file holds no samples."};

  SF_CHUNK_INFO wanted{};
  std::memcpy(wanted.id, kClmId, kClmIdSize);
  wanted.id_size = kClmIdSize;
  SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(sf, &wanted);
  if (it != nullptr) {
    SF_CHUNK_INFO found = wanted;
    if (sf_get_chunk_size(it, &found) == SF_ERR_NO_ERROR) {
      std::string text(found.datalen, '\0');
      found.data = text.data();
      if (found.datalen == 0 || sf_get_chunk_data(it, &found) == SF_ERR_NO_ERROR) {
        wave.hasClmChunk = true;
        wave.clmFrameLength = clmFrameLengthOf(text);
      }
    }
  }
  return wave;
}

Status writeWavetableFile(const std::string& path, const std::vector<float>& samples, int sampleRate,
                          int frameLength) {
  Result<std::string> bytes = encodeWavetableWav(samples, sampleRate, frameLength);
  if (!bytes.ok()) return Failure{bytes.error()};
  return writeFileSafely(path, bytes.value());
}

Result<WaveSamples> readWavFile(const std::string& path, size_t maxBytes) {
  Result<std::string> bytes = readWholeFile(path, maxBytes);
  if (!bytes.ok()) return Failure{bytes.error()};
  return decodeWav(bytes.value());
}
