// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 instrument in a small host of our own on lilv: the bundle as the
// build leaves it, instances at 48000 Hz fed MIDI at chosen frames in blocks
// of odd and changing sizes. Each note starts at its own frame; two
// instances do not hear each other; a saved state restored into a fresh
// instance plays the same samples; a control port change is heard; a broken
// document changes nothing; run() never allocates; hostile files and states
// are refused within a second and little memory, and no failure inside a
// callback leaves it.
#include "tests/lv2_test_host.h"
#include "plugin/window_bridge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <functional>
#include <future>
#include <thread>

namespace {
// Counts the allocation; false when it is the one that is to fail.
inline bool count() {
  if (!counting.load(std::memory_order_relaxed)) return true;
  return allocations.fetch_add(1, std::memory_order_relaxed) + 1 != failingAllocation.load(std::memory_order_relaxed);
}
}  // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
  return count() ? __libc_malloc(n) : nullptr;
}
void* calloc(size_t n, size_t size) {
  return count() ? __libc_calloc(n, size) : nullptr;
}
void* realloc(void* p, size_t n) {
  return count() ? __libc_realloc(p, n) : nullptr;
}
void free(void* p) {
  if (p != nullptr && counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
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
  EXPECT_NE(host().logged.find("no-such-instrument.sonaquill is not opened: The file does not exist."), std::string::npos)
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


// The process's peak resident memory since the last reset, and the reset (Linux: clear_refs 5).
long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
bool resetPeak() { return std::ofstream("/proc/self/clear_refs") << "5" ? true : false; }
long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A fresh folder under the system's temporary folder, removed with what it holds.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonaquill-lv2-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// A file that a thread keeps growing (a sparse file, no disk used) from
// 1 MB up while the worker reads it, until the worker is back.
class GrowingFile {
 public:
  explicit GrowingFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0 || ::ftruncate(fd_, off_t{1} << 20) != 0) return;
    grower_ = std::thread([this] {
      constexpr off_t kStep = 64 << 10, kMost = off_t{16} << 30;  // the step, and a bound if the reader never returns
      for (off_t size = off_t{1} << 20; !stop_.load() && size < kMost; size += kStep)
        if (::ftruncate(fd_, size) != 0) break;
    });
  }
  ~GrowingFile() {
    stop_.store(true);
    if (grower_.joinable()) grower_.join();
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread grower_;
};

// Files made to hurt, chosen as the instrument file. Each is refused with a
// sentence in the host's log, within a second (a host's worker that waits
// stops every later file, and a host that joins it at close hangs), in
// little memory; the instance then plays and takes a good file exactly as
// after a file that is not there.
TEST_F(Lv2Host, HostileInstrumentFilesAreRefusedAndTheInstanceLivesOn) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string folder = scratch.path;
  struct HostileFile {
    const char* what;
    std::function<std::string()> make;  // the path to choose, made on the disk
    std::vector<const char*> logged;    // one of these in the host's log
  };
  std::unique_ptr<GrowingFile> growing;
  const std::vector<HostileFile> cases = {
      {"a folder", [&] { return folder; }, {"This is a folder, not a file."}},
      {"a FIFO",
       [&] {
         const std::string fifo = folder + "/pipe.sonaquill";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       },
       {"This is not a plain file"}},
      {"/dev/zero", [] { return std::string("/dev/zero"); }, {"This is not a plain file"}},
      {"a sparse file of 1 GB",
       [&] {
         const std::string big = folder + "/big.sonaquill";
         std::filesystem::resize_file((std::ofstream(big), big), std::uintmax_t{1} << 30);
         return big;
       },
       {"The file is 1024.0 MB; at most 32.0 MB can be opened."}},
      {"a symbolic link loop",
       [&] {
         std::filesystem::create_symlink(folder + "/b.sonaquill", folder + "/a.sonaquill");
         std::filesystem::create_symlink(folder + "/a.sonaquill", folder + "/b.sonaquill");
         return folder + "/a.sonaquill";
       },
       {"The file is a link that leads in a circle."}},
      {"a file growing while it is read",
       [&] {
         growing = std::make_unique<GrowingFile>(folder + "/growing.sonaquill");
         return folder + "/growing.sonaquill";
       },
       // Refused as it grew, or by its size when it outgrew the limit before the worker looked.
       {"grew to more than 32.0 MB while it was read", "; at most 32.0 MB can be opened."}},
  };

  const std::vector<Note> notes = {{100, 0x90, 60, 100}, {30000, 0x80, 60, 0}};
  const std::string missing = folder + "/no-such-instrument.sonaquill";
  const std::string good = SONAQUILL_SOURCE_DIR "/examples/pluck.sonaquill";
  // The same steps with a file that is not there in place of the hostile one.
  std::vector<float> playedAfter, playedAfterGood;
  {
    Instance reference;
    ASSERT_TRUE(reference.ok());
    ASSERT_EQ(reference.restore(exampleDocument("organ.sonaquill")), LV2_STATE_SUCCESS);
    reference.chooseFile(missing);
    playedAfter = reference.play(48000, notes, {256});
    reference.chooseFile(good);
    playedAfterGood = reference.play(48000, notes, {256});
  }
  ASSERT_GT(rms(playedAfter, 1000, 29000), 0.01);
  ASSERT_NE(playedAfter, playedAfterGood);

  for (const HostileFile& c : cases) {
    SCOPED_TRACE(c.what);
    Instance instance;
    ASSERT_TRUE(instance.ok());
    ASSERT_EQ(instance.restore(exampleDocument("organ.sonaquill")), LV2_STATE_SUCCESS);
    const std::string path = c.make();
    host().logged.clear();
    ASSERT_TRUE(resetPeak());
    const long residentBefore = residentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    std::future<void> worker = std::async(std::launch::async, [&] { instance.chooseFile(path); });
    const bool back = worker.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!back && c.what == std::string("a FIFO")) {
      // A writer that comes and goes: a worker waiting on the pipe reads its end and comes back.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    std::string thrown;
    try {
      worker.get();
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    const double allSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakAbove = peakKilobytes() - residentBefore;
    EXPECT_EQ(thrown, "") << "an exception left the worker (a C host aborts)";
    growing.reset();
    EXPECT_TRUE(back) << "the worker took " << seconds << " s";
    std::cout << "[ measured ] " << c.what << ": worker back in " << allSeconds * 1000.0 << " ms, peak "
              << peakAbove / 1024.0 << " MB above the start\n";
    EXPECT_LT(peakAbove, 100 * 1024) << "kB above the start";
    bool said = false;
    for (const char* sentence : c.logged) said = said || host().logged.find(sentence) != std::string::npos;
    EXPECT_TRUE(said) << host().logged;
    EXPECT_NE(host().logged.find(path + " is not opened: "), std::string::npos) << host().logged;
    EXPECT_EQ(instance.play(48000, notes, {256}), playedAfter) << "the refused file changed the sound";
    instance.chooseFile(good);
    EXPECT_EQ(instance.play(48000, notes, {256}), playedAfterGood) << "a good file after it did not load";
  }
}

// A state larger than any instrument file (valid JSON, spaces after the
// document) is refused before it is read, and the instance is as it was.
TEST_F(Lv2Host, AStateOverTheSizeLimitIsRefused) {
  const std::vector<Note> notes = {{100, 0x90, 60, 100}, {30000, 0x80, 60, 0}};
  Instance instance;
  ASSERT_TRUE(instance.ok());
  ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
  const std::string saved = instance.save();
  std::string huge = exampleDocument("organ.sonaquill");
  huge.resize((size_t{32} << 20) + 1, ' ');
  host().logged.clear();
  const long residentBefore = residentKilobytes();
  ASSERT_TRUE(resetPeak());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(instance.restore(huge), LV2_STATE_SUCCESS);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peakAbove = peakKilobytes() - residentBefore;
  std::cout << "[ measured ] a state of 32 MB + 1 byte: restore took " << seconds * 1000.0 << " ms, peak "
            << peakAbove / 1024.0 << " MB above the start\n";
  EXPECT_NE(host().logged.find("larger than any instrument file"), std::string::npos) << host().logged;
  EXPECT_EQ(instance.save(), saved);
  huge.resize(exampleDocument("organ.sonaquill").size());
  EXPECT_EQ(instance.restore(huge), LV2_STATE_SUCCESS) << "the same document within the limit is taken";
  EXPECT_NE(instance.save(), saved);
}

// Memory running out at any allocation inside the worker, restore or the
// window's hand-over: nothing is thrown out of the callback, and the
// instance holds either the instrument it had or the one the callback
// brings, whole (its saved text and its sound are the one or the other).
// Not save: the JSON library allocates while it destroys a document, and
// an allocation that fails in a destructor ends any process (the test
// below throws from the host's store instead).
TEST_F(Lv2Host, AFailedAllocationInACallbackLeavesTheInstanceWhole) {
  const std::string organ = exampleDocument("organ.sonaquill"), pluck = exampleDocument("pluck.sonaquill");
  const std::string pluckPath = SONAQUILL_SOURCE_DIR "/examples/pluck.sonaquill";
  const std::vector<Note> notes = {{100, 0x90, 60, 100}, {20000, 0x80, 60, 0}};
  struct Outcome {
    std::string saved;
    std::vector<float> sound;
  };
  // What a fresh instance holds and plays after organ and then `change`.
  const auto outcomeOf = [&](const std::function<void(Instance&)>& change) {
    Instance reference;
    EXPECT_TRUE(reference.ok());
    EXPECT_EQ(reference.restore(organ), LV2_STATE_SUCCESS);
    change(reference);
    Outcome o{reference.save(), {}};
    o.sound = reference.play(24000, notes, {256});
    return o;
  };
  const Outcome kept = outcomeOf([](Instance&) {});

  // Each callback called as a host calls it, with what the host hands it
  // made beforehand: only the plugin's own allocations are counted and failed.
  struct Callback {
    const char* name;
    std::function<void(Instance&)> call;
  };
  static const LV2_URID documentKey = host().urids.map(kDocumentUri), stringType = host().urids.map(LV2_ATOM__String);
  static const std::string* restoring = &pluck;
  const auto bridge = [](Instance& i) { return static_cast<const WindowBridge*>(i.extensionData()(kWindowBridgeUri)); };
  const std::vector<Callback> callbacks = {
      {"work",
       [&](Instance& i) {
         const auto* worker = static_cast<const LV2_Worker_Interface*>(i.extensionData()(LV2_WORKER__interface));
         worker->work(i.handle(), nullptr, nullptr, static_cast<uint32_t>(pluckPath.size() + 1), pluckPath.c_str());
       }},
      {"restore",
       [&](Instance& i) {
         static_cast<const LV2_State_Interface*>(i.extensionData()(LV2_STATE__interface))->restore(
             i.handle(),
             [](LV2_State_Handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
               if (key != documentKey) return nullptr;
               *size = restoring->size() + 1;
               *type = stringType;
               *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
               return restoring->c_str();
             },
             nullptr, 0, nullptr);
       }},
      {"takeInstrumentText", [&](Instance& i) { bridge(i)->takeInstrumentText(i.handle(), pluck.data(), pluck.size()); }},
  };
  for (const Callback& c : callbacks) {
    SCOPED_TRACE(c.name);
    const Outcome done = outcomeOf(c.call);  // nothing failing
    ASSERT_NE(done.saved, kept.saved) << "the call changes nothing: the test would see nothing";
    int failures = 0;
    // Every allocation the callback makes fails once (in steps, for time), until it makes no more.
    for (long failing = 1;; failing += failing < 200 ? 1 : 37) {
      SCOPED_TRACE("allocation " + std::to_string(failing));
      Instance instance;
      ASSERT_TRUE(instance.ok());
      ASSERT_EQ(instance.restore(organ), LV2_STATE_SUCCESS);
      host().logged.clear();
      allocations.store(0);
      failingAllocation.store(failing);
      counting.store(true);
      bool threw = false;
      try {
        c.call(instance);
      } catch (...) {
        threw = true;
      }
      counting.store(false);
      failingAllocation.store(0);
      EXPECT_FALSE(threw) << "an exception left " << c.name;
      const bool reached = allocations.load() >= failing;
      const std::string saved = instance.save();
      const Outcome* held = saved == kept.saved ? &kept : saved == done.saved ? &done : nullptr;
      EXPECT_NE(held, nullptr) << "the instance holds neither its old instrument nor the new one:\n" << saved;
      if (held != nullptr) {
        EXPECT_EQ(instance.play(24000, notes, {256}), held->sound) << "the sound is not the saved text's";
      }
      if (!reached) {
        EXPECT_EQ(held, &done) << "the call made every allocation and still did not finish";
      }
      if (!reached) break;
      failures += 1;
      if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(failures, 0) << c.name << " allocates nothing: the test tried nothing";
  }
}
// A host whose own functions throw inside save and restore (a C++ host's
// store or retrieve running out of memory): the callback returns a failure,
// names it in the log, and the instance is as it was.
TEST_F(Lv2Host, AHostFunctionThrowingInsideSaveOrRestoreChangesNothing) {
  Instance instance;
  ASSERT_TRUE(instance.ok());
  ASSERT_EQ(instance.restore(document), LV2_STATE_SUCCESS);
  const std::string before = instance.save();
  const auto* state = static_cast<const LV2_State_Interface*>(instance.extensionData()(LV2_STATE__interface));
  host().logged.clear();
  const LV2_State_Status saved = state->save(
      instance.handle(),
      [](LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) -> LV2_State_Status {
        throw std::bad_alloc();
      },
      nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  EXPECT_NE(saved, LV2_STATE_SUCCESS);
  EXPECT_NE(host().logged.find("saving the instrument failed, nothing changed: std::bad_alloc"), std::string::npos)
      << host().logged;
  host().logged.clear();
  const LV2_State_Status restored = state->restore(
      instance.handle(),
      [](LV2_State_Handle, uint32_t, size_t*, uint32_t*, uint32_t*) -> const void* {
        throw std::runtime_error("the host's store is gone");
      },
      nullptr, 0, nullptr);
  EXPECT_NE(restored, LV2_STATE_SUCCESS);
  EXPECT_NE(host().logged.find("restoring the instrument failed, nothing changed: the host's store is gone"),
            std::string::npos)
      << host().logged;
  EXPECT_EQ(instance.save(), before);
}

}  // namespace
