// SPDX-License-Identifier: GPL-3.0-or-later
// WAV encoding by hand and decoding over libsndfile, which reads a file
// through its descriptor, or bytes in memory through its virtual I/O without
// a copy of them.
#include "platform/wav_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/file_store.h"

namespace {

constexpr const char* kClmId = "clm ";
constexpr int kClmIdSize = 4;
// After the frame length: eight flag digits, as other wavetable files carry
// them (all 0: no special handling asked for), and who wrote the file.
constexpr const char* kClmTail = " 00000000 wavetable (Sonaquill)";
constexpr sf_count_t kReadBlockSamples = 16384;  // 128 KB of doubles a block, however many channels
constexpr uint16_t kIeeeFloatTag = 3;           // WAVE_FORMAT_IEEE_FLOAT
constexpr const char* kCancelled = "cancelled";

// Bytes in memory as libsndfile's read-only file.
struct MemoryFile {
  std::string_view bytes;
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

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }  // read only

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
std::string openFailure(std::string_view firstBytes, const char* libraryWords) {
  if (!looksLikeWav(firstBytes)) return "This is not a WAV file.";
  return "The WAV file's sample encoding is not supported, or the file is damaged (" + libraryText(libraryWords) +
         ").";
}

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putChunk(std::string& out, const char* id, std::string_view data) {
  out.append(id, 4);
  putLittleEndian(out, static_cast<uint32_t>(data.size()), 4);
  out += data;
  if (data.size() % 2 != 0) out += '\0';  // chunks start on even bytes; the pad is not counted
}

}  // namespace

std::string clmChunkText(int frameLength) { return "<!>" + std::to_string(frameLength) + kClmTail; }

Result<std::string> encodeWavetableWav(const std::vector<float>& samples, int sampleRate, int frameLength) {
  static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "WAV floats are IEEE singles");
  constexpr uint64_t kLargestData = 0xFFFFFFFFull - 4096;  // the RIFF size field, less room for the header
  if (samples.size() * sizeof(float) > kLargestData) {
    return Failure{"The WAV file cannot be made: it would be larger than 4 GB."};
  }
  std::string fmt;
  putLittleEndian(fmt, kIeeeFloatTag, 2);
  putLittleEndian(fmt, 1, 2);  // mono
  putLittleEndian(fmt, static_cast<uint32_t>(sampleRate), 4);
  putLittleEndian(fmt, static_cast<uint32_t>(sampleRate) * 4, 4);  // bytes a second
  putLittleEndian(fmt, 4, 2);   // bytes a frame
  putLittleEndian(fmt, 32, 2);  // bits a sample
  putLittleEndian(fmt, 0, 2);   // cbSize: no extension, the form non-PCM formats need
  std::string fact;
  putLittleEndian(fact, static_cast<uint32_t>(samples.size()), 4);  // frames, which every non-PCM WAV states

  std::string body = "WAVE";
  putChunk(body, "fmt ", fmt);
  putChunk(body, "fact", fact);
  putChunk(body, kClmId, clmChunkText(frameLength));
  body.append("data", 4);
  putLittleEndian(body, static_cast<uint32_t>(samples.size() * 4), 4);
  const size_t start = body.size();
  body.resize(start + samples.size() * 4);
  for (size_t i = 0; i < samples.size(); ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &samples[i], 4);
    for (int b = 0; b < 4; ++b) body[start + 4 * i + static_cast<size_t>(b)] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  std::string file = "RIFF";
  putLittleEndian(file, static_cast<uint32_t>(body.size()), 4);
  return file + body;
}

struct WaveReader::Source {
  MemoryFile memory;       // bytes read through the virtual I/O; empty for a file
  int descriptor = -1;     // a file's, closed here (the library is told to leave it)
  SNDFILE* file = nullptr;
  ~Source() {
    if (file != nullptr) sf_close(file);
    if (descriptor >= 0) ::close(descriptor);
  }
};

WaveReader::WaveReader(std::unique_ptr<Source> source, const WaveShape& shape)
    : source_(std::move(source)), shape_(shape) {}
WaveReader::~WaveReader() = default;

namespace {

// The shape of a file libsndfile opened; refused when it is no WAV.
Result<WaveShape> shapeOf(SNDFILE* sf, const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
    SF_FORMAT_INFO kind{};
    kind.format = major;
    const bool named = sf_command(nullptr, SFC_GET_FORMAT_INFO, &kind, sizeof kind) == 0 && kind.name != nullptr;
    // "This is not a WAV file but AIFF (Apple/SGI)."
    return Failure{std::string("This is not a WAV file") + (named ? std::string(" but ") + kind.name : "") + "."};
  }
  if (info.channels < 1 || info.samplerate < 1) return Failure{"The WAV file is damaged."};
  WaveShape shape;
  shape.sampleCount = info.frames;
  shape.sampleRate = info.samplerate;
  shape.channels = info.channels;
  SF_CHUNK_INFO wanted{};
  std::memcpy(wanted.id, kClmId, kClmIdSize);
  wanted.id_size = kClmIdSize;
  SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(sf, &wanted);
  if (it != nullptr) {
    SF_CHUNK_INFO found = wanted;
    constexpr unsigned kLongestClmText = 4096;  // the number comes first; the rest is a name
    if (sf_get_chunk_size(it, &found) == SF_ERR_NO_ERROR && found.datalen <= kLongestClmText) {
      std::string text(found.datalen, '\0');
      found.data = text.data();
      if (found.datalen == 0 || sf_get_chunk_data(it, &found) == SF_ERR_NO_ERROR) {
        shape.hasClmChunk = true;
        shape.clmFrameLength = clmFrameLengthOf(text);
      }
    }
  }
  return shape;
}

// Blocks of the first channel from where the file stands, up to count
// samples (or to the end when count is negative); how many were handed over.
Result<int64_t> readBlocks(SNDFILE* sf, int channels, int64_t count, const SampleBlockSink& take) {
  const sf_count_t blockFrames = std::max<sf_count_t>(1, kReadBlockSamples / channels);
  std::vector<double> block(static_cast<size_t>(blockFrames) * static_cast<size_t>(channels));
  std::vector<double> firstChannel(channels > 1 ? static_cast<size_t>(blockFrames) : 0);
  int64_t done = 0;
  while (count < 0 || done < count) {
    const sf_count_t wanted = count < 0 ? blockFrames : std::min<sf_count_t>(blockFrames, count - done);
    const sf_count_t n = sf_readf_double(sf, block.data(), wanted);
    if (n <= 0) break;
    const double* samples = block.data();
    if (channels > 1) {
      for (sf_count_t i = 0; i < n; ++i) firstChannel[static_cast<size_t>(i)] = block[static_cast<size_t>(i * channels)];
      samples = firstChannel.data();
    }
    done += n;
    if (!take(samples, static_cast<size_t>(n))) return Failure{kCancelled};
  }
  if (sf_error(sf) != SF_ERR_NO_ERROR && done == 0) {
    return Failure{"The WAV file's samples cannot be read (" + libraryText(sf_strerror(sf)) + ")."};
  }
  return done;
}

}  // namespace

Status WaveReader::read(int64_t start, int64_t count, const SampleBlockSink& take) {
  SNDFILE* sf = source_->file;
  if (sf_seek(sf, start, SEEK_SET) != start) {
    return Failure{"The WAV file ends before sample " + std::to_string(start) + " (it is damaged)."};
  }
  const Result<int64_t> done = readBlocks(sf, shape_.channels, count, take);
  if (!done.ok()) return Failure{done.error()};
  if (done.value() < count) {
    return Failure{"The WAV file ends after sample " + std::to_string(start + done.value()) +
                   ", before the samples its header counts (it is damaged)."};
  }
  return succeeded();
}

Result<int64_t> WaveReader::readToEnd(const SampleBlockSink& take) {
  if (sf_seek(source_->file, 0, SEEK_SET) != 0) return Failure{"The WAV file is damaged."};
  return readBlocks(source_->file, shape_.channels, -1, take);
}

namespace {

Result<std::unique_ptr<WaveReader>> readerOf(std::unique_ptr<WaveReader::Source> source, const SF_INFO& info,
                                             std::string_view firstBytes) {
  if (source->file == nullptr) return Failure{openFailure(firstBytes, sf_strerror(nullptr))};
  const Result<WaveShape> shape = shapeOf(source->file, info);
  if (!shape.ok()) return Failure{shape.error()};
  return std::make_unique<WaveReader>(std::move(source), shape.value());
}

}  // namespace

Result<std::unique_ptr<WaveReader>> openWaveBytes(std::string_view bytes) {
  if (bytes.empty()) return Failure{"The file is empty."};
  auto source = std::make_unique<WaveReader::Source>();
  source->memory.bytes = bytes;
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info{};
  source->file = sf_open_virtual(&io, SFM_READ, &info, &source->memory);
  return readerOf(std::move(source), info, bytes);
}

Result<std::unique_ptr<WaveReader>> openWaveFile(const std::string& path, size_t maxBytes) {
  const Result<int> opened = openPlainFile(path, maxBytes);
  if (!opened.ok()) return Failure{opened.error()};
  auto source = std::make_unique<WaveReader::Source>();
  source->descriptor = opened.value();
  char first[12] = {};
  const ssize_t got = ::pread(source->descriptor, first, sizeof first, 0);
  if (got == 0) return Failure{"The file is empty."};
  SF_INFO info{};
  source->file = sf_open_fd(source->descriptor, SFM_READ, &info, SF_FALSE);
  return readerOf(std::move(source), info, std::string_view(first, got > 0 ? static_cast<size_t>(got) : 0));
}

namespace {

Result<WaveSamples> allSamples(const Result<std::unique_ptr<WaveReader>>& opened) {
  if (!opened.ok()) return Failure{opened.error()};
  WaveReader& reader = *opened.value();
  const WaveShape& shape = reader.shape();
  WaveSamples wave;
  wave.sampleRate = shape.sampleRate;
  wave.channels = shape.channels;
  wave.hasClmChunk = shape.hasClmChunk;
  wave.clmFrameLength = shape.clmFrameLength;
  // The header's frame count is not trusted here: blocks are read until the data ends.
  const Result<int64_t> read = reader.readToEnd([&](const double* samples, size_t count) {
    wave.samples.insert(wave.samples.end(), samples, samples + count);
    return true;
  });
  if (!read.ok()) return Failure{read.error()};
  if (wave.samples.empty()) return Failure{"The WAV file holds no samples."};
  return wave;
}

}  // namespace

Result<WaveSamples> decodeWav(std::string_view bytes) { return allSamples(openWaveBytes(bytes)); }

Status writeWavetableFile(const std::string& path, const std::vector<float>& samples, int sampleRate,
                          int frameLength) {
  Result<std::string> bytes = encodeWavetableWav(samples, sampleRate, frameLength);
  if (!bytes.ok()) return Failure{bytes.error()};
  return writeFileSafely(path, bytes.value());
}

Result<WaveSamples> readWavFile(const std::string& path, size_t maxBytes) {
  return allSamples(openWaveFile(path, maxBytes));
}
