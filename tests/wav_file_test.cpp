// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files: the wavetable export's encoding (mono 32-bit float, the "clm "
// chunk) read back exactly, the first channel of other WAVs written here byte
// by byte, and a sentence for each file that is not a readable WAV.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wav_file.h"

namespace {

// Appends the low byte first, the order RIFF uses, whatever the host's own byte order: 0x1234
// becomes 34 12 00 00.
void putU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putU16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// The inverse of putU32: it starts at the highest byte, s[at + 3], and shifts each lower one in
// below it. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over
// the rest. The four bytes must lie within s.
uint32_t getU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t getU16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

// A plain RIFF WAV, written as the format describes it: a "fmt " chunk, any
// extra chunks, then "data". frames holds interleaved 16-bit samples.
std::string pcmWav(uint16_t formatTag, uint16_t channels, uint32_t rate, const std::vector<int16_t>& frames,
                   const std::string& extraChunks = "") {
  // Built apart from the body so that its size field can be taken from the finished bytes, 16
  // here.
  std::string fmt;
  putU16(fmt, formatTag);
  putU16(fmt, channels);
  putU32(fmt, rate);
  // Bytes per second, at 2 bytes a sample: 48000 Hz stereo gives 192000. The field after it is the
  // bytes per frame, 4 for stereo.
  putU32(fmt, rate * channels * 2);
  putU16(fmt, static_cast<uint16_t>(channels * 2));
  putU16(fmt, 16);
  std::string body = "WAVEfmt ";
  putU32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt + extraChunks + "data";
  // frames.size() counts single samples, not frames, so two bytes each is right for any channel
  // count: 300 stereo frames are 600 values and 1200 bytes.
  putU32(body, static_cast<uint32_t>(frames.size() * 2));
  for (int16_t v : frames) putU16(body, static_cast<uint16_t>(v));
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8 bytes of id and size but counts "WAVE", which is why body
  // begins with that word.
  putU32(wav, static_cast<uint32_t>(body.size()));
  return wav + body;
}

// The size is written before padding and counts the data alone: "hello" states 5 but takes 14
// bytes in all, 4 of id, 4 of size, 5 of text and 1 of padding.
std::string chunk(const char* id, const std::string& data) {
  std::string c = id;
  putU32(c, static_cast<uint32_t>(data.size()));
  c += data;
  if (data.size() % 2) c += '\0';
  return c;
}

TEST(WavFile, WavetableEncodingReadsBackEverySampleAndTheClmChunk) {
  std::vector<float> samples(2 * 2048);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(0.001 * i * i)) * 0.999f;
  // The next three values are ones a lossy path would change: the sign of zero, full scale, and a
  // number below the smallest normal float, which flushing to zero would erase.
  samples[5] = -0.0f;
  samples[6] = 1.0f;
  samples[7] = 1e-40f;  // a denormal float
  const Result<std::string> bytes = encodeWavetableWav(samples, 44100, 2048);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const std::string& b = bytes.value();

  // The header as other programs read it: IEEE float (tag 3), mono, 44100 Hz, 32 bits.
  ASSERT_EQ(b.substr(0, 4), "RIFF");
  ASSERT_EQ(b.substr(8, 4), "WAVE");
  // find gives the position of the chunk's id. Its size is at +4 and its contents start at +8, so
  // the bits per sample, 14 bytes into the contents, are at +22.
  const size_t fmt = b.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  EXPECT_EQ(getU16(b, fmt + 8), 3);
  EXPECT_EQ(getU16(b, fmt + 10), 1);
  EXPECT_EQ(getU32(b, fmt + 12), 44100u);
  EXPECT_EQ(getU16(b, fmt + 22), 32);
  // The 18-byte form with cbSize 0, which readers of float WAVs expect, and
  // the frame count every non-PCM WAV states.
  EXPECT_EQ(getU32(b, fmt + 4), 18u);
  EXPECT_EQ(getU16(b, fmt + 24), 0);
  const size_t fact = b.find("fact");
  ASSERT_NE(fact, std::string::npos);
  EXPECT_EQ(getU32(b, fact + 4), 4u);
  // The count is in frames, which equals the number of samples only because the file is mono.
  EXPECT_EQ(getU32(b, fact + 8), samples.size());
  const size_t clm = b.find("clm ");
  ASSERT_NE(clm, std::string::npos);
  EXPECT_LT(clm, b.find("data"));  // before the samples, where readers look for it
  EXPECT_EQ(b.substr(clm + 8, 7), "<!>2048");
  // Its size counts the text alone; the pad byte that keeps chunks on even bytes is not counted.
  EXPECT_EQ(getU32(b, clm + 4), clmChunkText(2048).size());
  EXPECT_EQ(getU32(b, 4), b.size() - 8);
  // rfind with position 0 can match only at the start, so this tests for a prefix, including the
  // space after the number.
  EXPECT_EQ(clmChunkText(2048).rfind("<!>2048 ", 0), 0u);

  const Result<WaveSamples> wave = decodeWav(b);
  ASSERT_TRUE(wave.ok()) << wave.error();
  EXPECT_EQ(wave.value().sampleRate, 44100);
  EXPECT_EQ(wave.value().channels, 1);
  EXPECT_TRUE(wave.value().hasClmChunk);
  EXPECT_EQ(wave.value().clmFrameLength, 2048);
  ASSERT_EQ(wave.value().samples.size(), samples.size());
  // Widening a float to double is exact, so the comparison needs no tolerance.
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(wave.value().samples[i], static_cast<double>(samples[i])) << i;
  }
  // -0.0 == 0.0 holds, so the loop above can't notice a lost sign.
  EXPECT_TRUE(std::signbit(wave.value().samples[5]));
}

TEST(WavFile, ReadsTheFirstChannelOfAStereoIntegerWavAndItsClmChunk) {
  std::vector<int16_t> frames;
  for (int i = 0; i < 300; ++i) {
    // Runs from -16384 to 13516, within 16 bits. The right channel is at full scale throughout, so
    // mixing the channels or taking the wrong one would show in every sample.
    frames.push_back(static_cast<int16_t>(i * 100 - 16384));  // left: a ramp
    frames.push_back(static_cast<int16_t>(i % 2 ? 32767 : -32768));  // right: the loudest square
  }
  // hasClm and length are separate expectations: a chunk whose text has no number still counts as
  // present, with a length of 0.
  const struct {
    const char* name;
    std::string extra;
    bool hasClm;
    int64_t length;
  } cases[] = {
      {"no clm chunk", "", false, 0},
      {"clm chunk of 256", chunk("clm ", "<!>256 10000000 wavetable (somebody)"), true, 256},
      {"clm chunk without a number", chunk("clm ", "hello"), true, 0},
  };
  for (const auto& c : cases) {
    const Result<WaveSamples> wave = decodeWav(pcmWav(1, 2, 48000, frames, c.extra));
    ASSERT_TRUE(wave.ok()) << c.name << ": " << wave.error();
    const WaveSamples& w = wave.value();
    EXPECT_EQ(w.sampleRate, 48000) << c.name;
    EXPECT_EQ(w.channels, 2) << c.name;
    EXPECT_EQ(w.hasClmChunk, c.hasClm) << c.name;
    EXPECT_EQ(w.clmFrameLength, c.length) << c.name;
    ASSERT_EQ(w.samples.size(), 300u) << c.name;
    // Dividing by 32768, a power of two, is exact in a double, so equality holds: the first sample
    // is -0.5.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(w.samples[i], (i * 100 - 16384) / 32768.0) << c.name << " " << i;
  }
}

TEST(WavFile, RefusesWhatIsNoReadableWavWithASentence) {
  // Everything but the format tag is well formed, so the tag alone causes the refusal.
  std::string unknownEncoding = pcmWav(0x1234, 1, 44100, std::vector<int16_t>(100, 5));
  // The cut at 30 bytes falls inside the "fmt " contents: 12 bytes of RIFF header and 8 of chunk
  // header leave 10 of its 16.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty", "", "The file is empty."},
      {"text", "This is a text file, not a sound, but long enough for a header.", "This is not a WAV file."},
      {"an instrument", "{\"format\": \"sonaquill-instrument\", \"version\": 1}", "This is not a WAV file."},
      {"no samples", pcmWav(1, 1, 44100, {}), "The WAV file holds no samples."},
      {"unknown encoding", unknownEncoding,
       "The WAV file's sample encoding is not supported, or the file is damaged (Error in WAV/W64/RF64 file. "
       "Malformed 'fmt ' chunk)."},
      {"cut in its header", pcmWav(1, 1, 44100, std::vector<int16_t>(100, 5)).substr(0, 30),
       "The WAV file's sample encoding is not supported, or the file is damaged (Error in WAV file. No 'data' "
       "chunk marker)."},
  };
  for (const auto& c : cases) {
    const Result<WaveSamples> wave = decodeWav(c.bytes);
    ASSERT_FALSE(wave.ok()) << c.name;
    // Compares the whole sentence, including the decoder's own words in brackets, so a change in
    // that wording fails here too.
    EXPECT_EQ(wave.error(), c.message) << c.name;
  }
}

TEST(WavFile, FilesGoThroughTheFileStore) {
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/sonaquill-wav-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::vector<float> samples(4096, 0.25f);
  ASSERT_TRUE(writeWavetableFile(dir + "/table.wav", samples, 44100, 2048).ok());
  const Result<WaveSamples> back = readWavFile(dir + "/table.wav", 1 << 20);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value().samples.size(), 4096u);
  EXPECT_EQ(back.value().clmFrameLength, 2048);
  const Result<WaveSamples> folder = readWavFile(dir, 1 << 20);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "This is a folder, not a file.");
  const Result<WaveSamples> tooLarge = readWavFile(dir + "/table.wav", 1000);
  ASSERT_FALSE(tooLarge.ok());
  // 4096 floats take 16384 bytes; the other 104 are headers and chunks, so a change to what the
  // encoder writes around the samples changes this number.
  EXPECT_EQ(tooLarge.error(), "The file is 16488 bytes; at most 1000 bytes can be opened.");
  ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
