// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 instrument in a small host of our own on lilv: the bundle as the
// build leaves it, instances at 48000 Hz fed MIDI at chosen frames in blocks
// of odd and changing sizes. Each note starts at its own frame; two
// instances do not hear each other; a saved state restored into a fresh
// instance plays the same samples; a control port change is heard; a broken
// document changes nothing; run() never allocates.
#include "tests/lv2_test_host.h"

namespace {
inline void count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
  count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  count();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p != nullptr) count();
  __libc_free(p);
}
}

namespace {

class Lv2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(host().plugin, nullptr) << "the bundle at " SONAQUILL_LV2_BUNDLE " holds no " << kPluginUri;
    document = exampleDocument("saw-to-square.sonaquill");
    ASSERT_FALSE(document.empty());
  }
  std::string document;
  const std::vector<uint32_t> oddBlocks = {1, 37, 256, 511, 3, 1024, 97};
};

// Twenty notes at random frames, each released before the next: each starts
// one frame after its note-on (the first sample of a note is the envelope's
// zero), in whatever block and at whatever place in it the frame falls.
TEST_F(Lv2Host, EachNoteStartsAtItsOwnFrame) {
  Instance instance;
  ASSERT_TRUE(instance.ok());
  ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
  instance.control(ParameterId::Release) = 1;  // silent again well before the next note
  std::mt19937 rng(20261217);
  std::vector<Note> notes;
  for (int i = 0; i < 20; ++i) {
    const int64_t on = 4800 + i * 9600 + static_cast<int64_t>(rng() % 2400);
    notes.push_back({on, 0x90, static_cast<uint8_t>(48 + i), 100});
    notes.push_back({on + 2400, 0x80, static_cast<uint8_t>(48 + i), 0});
  }
  const std::vector<float> out = instance.play(20 * 9600 + 9600, notes, oddBlocks);
  for (size_t i = 0; i < notes.size(); i += 2) {
    ASSERT_EQ(firstSound(out, notes[i].frame - 2000), notes[i].frame + 1)
        << "note " << i / 2 << " at frame " << notes[i].frame << " (silence before it from frame " << notes[i].frame - 2000 << ")";
  }
}

// The same notes in blocks of 256 frames and in blocks of changing odd sizes
// sound the same: the chord voices give the same samples, the one voice
// differs below 1e-9 (its phasor starts a vector run at each block's edge,
// which rounds a sum of phase steps a little differently; 24-bit audio
// resolves 6e-8).
TEST_F(Lv2Host, BlockSizesDoNotShow) {
  const std::vector<Note> notes = {{100, 0x90, 60, 100}, {777, 0x90, 64, 90}, {30000, 0x80, 60, 0},
                                   {30001, 0x80, 64, 0}, {31000, 0x90, 67, 120}, {60000, 0x80, 67, 0}};
  for (float voices : {4.0f, 1.0f}) {
    SCOPED_TRACE(voices == 1.0f ? "one voice" : "four voices");
    std::vector<float> outputs[2];
    const std::vector<uint32_t> sizes[2] = {{256}, oddBlocks};
    for (int k = 0; k < 2; ++k) {
      Instance instance;
      ASSERT_TRUE(instance.ok());
      ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
      instance.control(ParameterId::Voices) = voices;
      outputs[k] = instance.play(96000, notes, sizes[k]);
    }
    EXPECT_GT(rms(outputs[0], 1000, 29000), 0.01);
    double largest = 0.0;
    for (size_t i = 0; i < outputs[0].size(); ++i)
      largest = std::max(largest, std::fabs(double{outputs[0][i]} - outputs[1][i]));
    if (voices == 1.0f) {
      EXPECT_LT(largest, 1e-9);
    } else {
      EXPECT_EQ(largest, 0.0);
    }
  }
}

// Two instances in one host: one plays, the other stays silent, and the one
// that plays sounds as it does alone.
TEST_F(Lv2Host, TwoInstancesDoNotHearEachOther) {
  const std::vector<Note> notes = {{500, 0x90, 57, 100}, {40000, 0x80, 57, 0}};
  std::vector<float> alone;
  {
    Instance a;
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.restore(document), LV2_STATE_SUCCESS);
    alone = a.play(72000, notes, {4000});  // the blocks the pair gets below
  }
  Instance a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a.restore(document), LV2_STATE_SUCCESS);
  ASSERT_EQ(b.restore(exampleDocument("organ.sonaquill")), LV2_STATE_SUCCESS);
  std::vector<float> playing, quiet;
  for (int64_t at = 0; at < 72000; at += 4000) {  // interleaved, as a host runs them
    std::vector<Note> part;
    for (const Note& n : notes)
      if (n.frame >= at && n.frame < at + 4000) part.push_back({n.frame - at, n.status, n.note, n.velocity});
    const std::vector<float> x = a.play(4000, part, {4000});
    const std::vector<float> y = b.play(4000, {}, {4000});
    playing.insert(playing.end(), x.begin(), x.end());
    quiet.insert(quiet.end(), y.begin(), y.end());
  }
  EXPECT_GT(rms(alone, 1000, 39000), 0.01);
  EXPECT_EQ(playing, alone);
  EXPECT_EQ(rms(quiet, 0, 72000), 0.0);
}

// A state saved from one instance, with its ports moved away from the
// defaults, restored into a fresh instance plays the same samples.
TEST_F(Lv2Host, ASavedStatePlaysTheSameInAFreshInstance) {
  const std::vector<Note> notes = {{10, 0x90, 60, 127}, {20000, 0x90, 72, 40}, {50000, 0x80, 60, 0}, {50000, 0x80, 72, 0}};
  Instance first;
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first.restore(document), LV2_STATE_SUCCESS);
  first.control(ParameterId::Attack) = 250;
  first.control(ParameterId::Voices) = 8;
  first.control(ParameterId::Velocity) = 1;
  first.play(256, {}, {256});  // the ports reach the engine
  const std::string saved = first.save();
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(saved.find("\"attack\": 250"), std::string::npos) << saved.substr(0, 400);
  const std::vector<float> expected = first.play(72000, notes, oddBlocks);

  Instance fresh;
  ASSERT_TRUE(fresh.ok());
  ASSERT_EQ(fresh.restore(saved), LV2_STATE_SUCCESS);
  fresh.control(ParameterId::Attack) = 250;  // the host restores its port values with the state
  fresh.control(ParameterId::Voices) = 8;
  fresh.control(ParameterId::Velocity) = 1;
  fresh.play(256, {}, {256});
  EXPECT_GT(rms(expected, 1000, 49000), 0.01);
  EXPECT_EQ(fresh.play(72000, notes, oddBlocks), expected);
}

// Sustain 0 against 100 from the host: after the decay the note is silent in
// one and sounds in the other, from the next block on.
TEST_F(Lv2Host, AControlPortChangeIsHeard) {
  const std::vector<Note> notes = {{0, 0x90, 69, 100}};
  double level[2];
  for (int k = 0; k < 2; ++k) {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
    instance.control(ParameterId::Decay) = 100;
    instance.control(ParameterId::Sustain) = k == 0 ? 0 : 100;
    const std::vector<float> out = instance.play(48000, notes, {512});
    level[k] = rms(out, 24000, 48000);
  }
  EXPECT_LT(level[0], 1e-4);
  EXPECT_GT(level[1], 0.05);
}

// A document that cannot be read is refused, and the sound stays the one before it.
TEST_F(Lv2Host, ABrokenDocumentChangesNothing) {
  const std::vector<Note> notes = {{100, 0x90, 60, 100}, {30000, 0x80, 60, 0}};
  std::vector<float> before;
  {
    Instance instance;
    ASSERT_TRUE(instance.ok());
    ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
    before = instance.play(48000, notes, {256});
  }
  Instance instance;
  ASSERT_TRUE(instance.ok());
  ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
  std::string broken = document;
  broken.replace(broken.find("sonaquill-instrument"), 20, "something-else-alto");
  EXPECT_NE(instance.restore(broken), LV2_STATE_SUCCESS);
  EXPECT_NE(instance.restore("{ not json"), LV2_STATE_SUCCESS);
  EXPECT_EQ(instance.play(48000, notes, {256}), before);
}

TEST(Lv2HostCounter, SeesAnAllocation) {
  allocations.store(0);
  counting.store(true);
  auto* block = new std::vector<int>(1000);
  delete block;
  counting.store(false);
  EXPECT_GE(allocations.load(), 2);
}

// The host's file chooser: a file's slots, timeline and editor replace the
// instrument's (the ports keep the envelope); a file that cannot be read is
// named in the host's log with the reason, and the sound stays.
TEST_F(Lv2Host, TheInstrumentFileParameter) {
  const std::vector<Note> notes = {{100, 0x90, 60, 100}, {30000, 0x80, 60, 0}};
  std::vector<float> pluck, organ;
  {
    Instance reference;
    ASSERT_TRUE(reference.ok());
    ASSERT_EQ(reference.restore(document), LV2_STATE_SUCCESS);
    ASSERT_EQ(reference.restore(exampleDocument("pluck.sonaquill")), LV2_STATE_SUCCESS);
    reference.skipFrame();
    pluck = reference.play(48000, notes, {256});
  }
  {
    Instance reference;
    ASSERT_TRUE(reference.ok());
    ASSERT_EQ(reference.restore(exampleDocument("organ.sonaquill")), LV2_STATE_SUCCESS);
    reference.skipFrame();
    reference.skipFrame();
    organ = reference.play(48000, notes, {256});
  }
  ASSERT_NE(pluck, organ);

  Instance instance;
  ASSERT_TRUE(instance.ok());
  ASSERT_EQ(instance.restore(exampleDocument("organ.sonaquill")), LV2_STATE_SUCCESS);
  host().logged.clear();
  instance.chooseFile(SONAQUILL_SOURCE_DIR "/examples/no-such-instrument.sonaquill");
  EXPECT_NE(host().logged.find("no-such-instrument.sonaquill is not opened: the file cannot be read"), std::string::npos)
      << host().logged;
  const std::string notAnInstrument = SONAQUILL_SOURCE_DIR "/README.md";
  host().logged.clear();
  instance.chooseFile(notAnInstrument);
  EXPECT_NE(host().logged.find("README.md is not opened: "), std::string::npos) << host().logged;
  EXPECT_EQ(instance.play(48000, notes, {256}), organ) << "a file that did not open changed the sound";

  Instance again;
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(again.restore(document), LV2_STATE_SUCCESS);
  again.chooseFile(SONAQUILL_SOURCE_DIR "/examples/pluck.sonaquill");
  EXPECT_EQ(again.play(48000, notes, {256}), pluck);
  EXPECT_NE(again.save().find(exampleDocument("pluck.sonaquill").substr(0, 200)), std::string::npos)
      << "the saved state is the chosen file's instrument";
}

// Every example is a preset of the bundle: applied as a host applies it (port
// values and state), the instance holds the example exactly, envelope and
// Play settings included.
TEST_F(Lv2Host, TheExamplesArePresets) {
  int presets = 0;
  for (const char* name : {"bell", "organ", "pluck", "saw-to-square", "soft-pad"}) {
    SCOPED_TRACE(name);
    Instance instance;
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.applyPreset(std::string(kPresetUriPrefix) + name));
    instance.play(256, {}, {256});  // the port values reach the engine
    const std::string saved = instance.save(), example = exampleDocument((std::string(name) + ".sonaquill").c_str());
    const size_t envelope = example.find("\"envelope\"");
    EXPECT_TRUE(saved == example) << "the instance holds, from the envelope on:\n"
                                  << saved.substr(saved.find("\"envelope\""), 120) << "\nthe example:\n"
                                  << example.substr(envelope, 120);
    presets += 1;
  }
  EXPECT_EQ(presets, 5);
}

// run() with chords, the voice count changing, pitch bend and the pedal:
// no allocation and no free.
TEST_F(Lv2Host, RunNeverAllocates) {
  Instance instance;
  ASSERT_TRUE(instance.ok());
  ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
  instance.control(ParameterId::BandLimit) = 1;
  instance.play(1024, {}, {256});
  std::vector<Note> notes;
  for (int i = 0; i < 200; ++i) {
    notes.push_back({i * 300, 0x90, static_cast<uint8_t>(40 + i % 60), 100});
    notes.push_back({i * 300 + 150, 0xE0, static_cast<uint8_t>(i % 128), 0x60});
    notes.push_back({i * 300 + 200, 0xB0, 64, static_cast<uint8_t>(i % 2 ? 127 : 0)});
    notes.push_back({i * 300 + 250, 0x80, static_cast<uint8_t>(40 + (i + 7) % 60), 0});
  }
  long inRun = 0;
  for (float voices : {16.0f, 1.0f, 4.0f}) {
    instance.control(ParameterId::Voices) = voices;
    instance.play(60000, notes, oddBlocks, &inRun);
  }
  EXPECT_EQ(inRun, 0);
}

}  // namespace
