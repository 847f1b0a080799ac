// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI input service against a real JACK server (no ALSA sequencer here).
// Sources are tests/jack_midi_source clients in this process; the server is the
// one JACK_DEFAULT_SERVER names, and when none answers, a private one (dummy
// backend) is started for the run. The test thread plays the GUI thread.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/midi_device.h"
#include "app/startup.h"
#include "core/state.h"
#include "platform/posted_events.h"
#include "jack_midi_source.h"
#include "platform/midi_in.h"
#include "midi_bytes.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kChildMarker = "SONAQUILL_MIDI_NO_SERVER_CHILD";  // set in the no-server child
constexpr int kWaitMs = 2000;  // for anything JACK should do within a few cycles

bool inNoServerChild() { return std::getenv(kChildMarker) != nullptr; }

void ignoreJackText(const char*) {}

bool jackServerAnswers() {
  jack_status_t status;
  jack_client_t* client = jack_client_open("sonaquill-test-probe", JackNoStartServer, &status);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

// Uses the server of JACK_DEFAULT_SERVER; without one, runs a private server
// for the whole run and ends it (by its process id) afterwards.
class JackServerEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (inNoServerChild()) return;
    jack_set_error_function(ignoreJackText);  // the probe's "cannot connect" is expected
    if (jackServerAnswers()) return;
    // A fixed name: a server killed without cleaning up leaves its slot in
    // JACK's registry (eight servers) to this test's next run, not for good.
    std::string name = "sonaquill-midi-jack-test";
    pid_t pid = fork();
    if (pid == 0) {
      execlp("jackd", "jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", "44100", "-p", "256",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0) << "cannot start jackd";
    server_ = pid;
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!jackServerAnswers()) {
      ASSERT_LT(Clock::now(), deadline) << "the private JACK server did not come up";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void TearDown() override {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }

 private:
  pid_t server_ = -1;
};

const testing::Environment* const gJackServer = testing::AddGlobalTestEnvironment(new JackServerEnvironment);

// --- What the callback saw -------------------------------------------------

struct Received {
  MidiMessage message;
  std::thread::id thread;
  Clock::time_point when;
  bool overlapped = false;  // another callback was running at the same time
};

// Written by the callback from any thread; a slot is readable once `ready`.
struct Recorder {
  static constexpr int kCapacity = 8192;
  std::array<Received, kCapacity> events;
  std::array<std::atomic<bool>, kCapacity> ready{};
  std::atomic<int> count{0};
  std::atomic<int> active{0};
  int dataLingerMicroseconds = 0;  // widens the window in which a close can race a delivery
};

bool fromDevice(const MidiMessage& m) { return m.kind != MidiKind::DeviceOpened && m.kind != MidiKind::DeviceClosed; }

void recordMessage(MidiInput*, const MidiMessage& message, void* user, uint32_t) {
  Recorder& r = *static_cast<Recorder*>(user);
  bool overlapped = r.active.fetch_add(1) != 0;
  int i = r.count.fetch_add(1);
  if (i < Recorder::kCapacity) {
    r.events[i] = {message, std::this_thread::get_id(), Clock::now(), overlapped};
    r.ready[i].store(true, std::memory_order_release);
  }
  if (fromDevice(message) && r.dataLingerMicroseconds > 0) {
    auto until = Clock::now() + std::chrono::microseconds(r.dataLingerMicroseconds);
    while (Clock::now() < until) {
    }
  }
  r.active.fetch_sub(1);
}

std::vector<Received> received(Recorder& r) {
  int n = std::min(r.count.load(), Recorder::kCapacity);
  std::vector<Received> out;
  for (int i = 0; i < n; ++i) {
    while (!r.ready[i].load(std::memory_order_acquire)) std::this_thread::yield();
    out.push_back(r.events[i]);
  }
  return out;
}

std::vector<MidiMessage> receivedData(Recorder& r) {
  std::vector<MidiMessage> data;
  for (const Received& e : received(r))
    if (fromDevice(e.message)) data.push_back(e.message);
  return data;
}

// The messages that packed bytes (status | data1 << 8 | data2 << 16) read as.
std::vector<MidiMessage> messagesOf(const std::vector<uint32_t>& packed) {
  std::vector<MidiMessage> messages;
  for (uint32_t p : packed) messages.push_back(midiBytes(p));
  return messages;
}

int countKind(const std::vector<Received>& events, MidiKind kind) {
  return static_cast<int>(
      std::count_if(events.begin(), events.end(), [&](const Received& e) { return e.message.kind == kind; }));
}

template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = kWaitMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Lists the devices and returns the number of the JACK port `fullName`
// (listed under its first 31 characters), or -1.
int listedDevice(const std::string& fullName) {
  int count = midiInputCount();
  for (int device = 0; device < count; ++device) {
    char listed[32];
    if (midiInputName(device, listed) && fullName.substr(0, 31) == listed) return device;
  }
  return -1;
}

struct SourceCloser {
  void operator()(JackMidiSource* s) const { jackMidiSourceClose(s); }
};
using Source = std::unique_ptr<JackMidiSource, SourceCloser>;

Source openSource(const char* client, const char* port) {
  std::string error;
  Source source(jackMidiSourceOpen(client, port, error));
  EXPECT_NE(source, nullptr) << client << ": " << error;
  return source;
}

bool send(JackMidiSource* source, std::vector<uint8_t> bytes) {
  return jackMidiSourceQueue(source, bytes.data(), static_cast<int>(bytes.size())) &&
         jackMidiSourceWaitDelivered(source, kWaitMs);
}

// One source, "sq-keys:out", and an input the test may open on it.
class MidiJack : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(inNoServerChild());
    source = openSource("sq-keys", "out");
    ASSERT_NE(source, nullptr);
    device = listedDevice(jackMidiSourcePortName(source.get()));
    ASSERT_GE(device, 0) << "the source's port is not listed";
  }
  void TearDown() override {
    midiInputClose(input);
    source.reset();
  }
  // Opens and starts the source's device; the open message is already in.
  void openAndStart() {
    open();
    ASSERT_TRUE(midiInputStart(input));
  }
  // JACK makes a new connection part of the graph a cycle or two after the
  // connect returns; a message sent before that is lost on the way.
  void open() {
    input = midiInputOpen(device, recordMessage, recorder.get());
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(waitUntil([&] { return jack_port_connected_to(jackMidiSourcePort(source.get()), "Sonaquill:MIDI in"); }))
        << "the input is not the JACK client \"Sonaquill\" connected to the source";
    uint64_t cycle = jackMidiSourceCycles(source.get());
    ASSERT_TRUE(waitUntil([&] { return jackMidiSourceCycles(source.get()) >= cycle + 2; }));
  }

  // Sends one message and waits until JACK carried it. A client that misses
  // a cycle (an XRun) loses that cycle's MIDI, which happens without real-time
  // scheduling on a busy machine: a message due to arrive that went missing
  // while the server reported an XRun is sent again, twice at most. The caller
  // compares what arrived.
  void sendExpecting(const std::vector<uint8_t>& bytes, bool arrives) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      size_t before = receivedData(*recorder).size();
      uint64_t xruns = jackMidiSourceXruns(source.get());
      ASSERT_TRUE(send(source.get(), bytes)) << "the source did not get the message out";
      if (!arrives || receivedData(*recorder).size() > before) return;
      if (jackMidiSourceXruns(source.get()) == xruns) return;
    }
  }

  Source source;
  int device = -1;
  std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
  MidiInput* input = nullptr;
};

// --- Listing ------------------------------------------------------------------

TEST_F(MidiJack, ListsOtherClientsPortsWithTheirNames) {
  Source longName = openSource("sonaquill-test-source-with-a-long-client-name", "out");
  ASSERT_NE(longName, nullptr);
  std::string full = jackMidiSourcePortName(longName.get());
  ASSERT_GT(full.size(), 31u);
  int count = midiInputCount();
  bool cut = false;
  for (int d = 0; d < count; ++d) {
    char name[32];
    cut = cut || (midiInputName(d, name) && full.substr(0, 31) == name);
  }
  EXPECT_TRUE(cut) << "a long name is listed cut to 31 characters";
  EXPECT_GE(listedDevice("sq-keys:out"), 0);
  EXPECT_EQ(midiInputCount(), count) << "listing twice changes nothing";

  char name[32] = "unchanged";
  EXPECT_FALSE(midiInputName(-1, name));
  EXPECT_FALSE(midiInputName(count, name));
}

// The layer lists ports in the server's order; the program's device order
// (app/midi_device) puts a "Midi Through" port last.
TEST(MidiJackListing, MidiThroughGoesLastInTheDeviceOrder) {
  ASSERT_FALSE(inNoServerChild());
  // Registered first, so the server lists it before the real source.
  Source through = openSource("Midi Through", "Midi Through Port-0");
  Source keys = openSource("sq-keys-after-through", "out");
  ASSERT_TRUE(through && keys);
  int throughDevice = listedDevice("Midi Through:Midi Through Port-0");
  int keysDevice = listedDevice("sq-keys-after-through:out");
  ASSERT_GE(throughDevice, 0);
  ASSERT_GE(keysDevice, 0);
  EXPECT_LT(throughDevice, keysDevice) << "the layer itself reorders the ports";

  std::vector<std::string> portNames(midiInputCount());
  for (int d = 0; d < static_cast<int>(portNames.size()); ++d) ASSERT_TRUE(midiInputPortName(d, portNames[d]));
  EXPECT_EQ(portNames[throughDevice], "Midi Through:Midi Through Port-0");
  EXPECT_EQ(portNames[keysDevice], "sq-keys-after-through:out");
  std::string unchanged = "unchanged";
  EXPECT_FALSE(midiInputPortName(-1, unchanged));
  EXPECT_FALSE(midiInputPortName(static_cast<int>(portNames.size()), unchanged));
  EXPECT_EQ(unchanged, "unchanged");

  std::vector<int> order = midiDeviceOrder(portNames);
  ASSERT_EQ(order.size(), portNames.size());
  EXPECT_EQ(order.back(), throughDevice);
  auto keysAt = std::find(order.begin(), order.end(), keysDevice);
  EXPECT_LT(keysAt - order.begin(), static_cast<long>(order.size()) - 1);
  char first[32];
  ASSERT_TRUE(midiInputName(order[0], first));
  EXPECT_EQ(std::strstr(first, "Midi Through"), nullptr) << "the first device offered is " << first;
}

// --- Open, data, stop, close ------------------------------------------------

TEST_F(MidiJack, DeliversShortMessagesReadOnTheServiceThread) {
  openAndStart();

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool arrives;
    uint32_t packed;
  };
  const Case cases[] = {
      {"note-on", {0x90, 60, 100}, true, 0x643C90},
      {"note-on, velocity 0", {0x90, 60, 0}, true, 0x003C90},
      {"note-off", {0x80, 60, 64}, true, 0x403C80},
      {"note-on, channel 16", {0x9F, 127, 1}, true, 0x017F9F},
      {"program change", {0xC1, 5}, true, 0x05C1},
      {"timing clock", {0xF8}, true, 0xF8},
      {"active sensing", {0xFE}, true, 0xFE},
      {"system exclusive", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false, 0},
      {"four bytes", {0x90, 60, 100, 0}, false, 0},
      {"control change after them", {0xB0, 123, 0}, true, 0x007BB0},
  };
  std::vector<MidiMessage> expected;
  for (const Case& c : cases) {
    sendExpecting(c.bytes, c.arrives);
    if (c.arrives) expected.push_back(midiBytes(c.packed));
    EXPECT_EQ(receivedData(*recorder), expected) << "after the " << c.what;
  }

  std::vector<Received> events = received(*recorder);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].message.kind, MidiKind::DeviceOpened);
  EXPECT_EQ(events[0].thread, std::this_thread::get_id()) << "the open message comes from the open";
  EXPECT_EQ(countKind(events, MidiKind::DeviceOpened), 1);
  for (size_t i = 1; i < events.size(); ++i) {
    EXPECT_TRUE(fromDevice(events[i].message));
    EXPECT_NE(events[i].thread, std::this_thread::get_id()) << "data message " << i << " on the GUI thread";
    EXPECT_EQ(events[i].thread, events[1].thread);
  }
}

// JACK carries one message per event. Whatever an event holds, a broken or
// cut-off one is dropped alone and the next whole message arrives: a
// system-exclusive message without its end (a device unplugged mid-dump, a
// bridge that splits a long dump) does not swallow what follows, and a note
// message cut short is no message at all (not a note-off).
TEST_F(MidiJack, AfterAnyEventTheNextWholeMessageArrives) {
  openAndStart();
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> events;
    std::vector<uint32_t> arrives;
  };
  const Case cases[] = {
      {"a system-exclusive message without its end", {{0xF0, 0x7E, 0x7F, 0x06}, {0x90, 60, 100}}, {0x643C90}},
      {"a dump split over three events", {{0xF0, 0x43, 0x10}, {0x01, 0x02, 0x03}, {0x04, 0xF7}, {0x80, 60, 0}},
       {0x003C80}},
      {"a dump's last part alone", {{0x11, 0x22, 0xF7}, {0x90, 62, 90}}, {0x5A3E90}},
      {"a note-on cut to two bytes", {{0x90, 64}, {0x90, 64, 80}}, {0x504090}},
      {"a status byte alone", {{0x90}, {0x80, 64, 0}}, {0x004080}},
      {"data bytes without a status", {{0x3C, 0x64}, {0xB0, 123, 0}}, {0x007BB0}},
      {"a data byte above 127", {{0x90, 60, 0xE4}, {0x90, 61, 1}}, {0x013D90}},
      {"a program change cut short, a pitch bend with one byte", {{0xC0}, {0xE0, 0x10}, {0xF8}}, {0xF8}},
      {"a clock inside a cut dump", {{0xF0, 0x01, 0xF8, 0x02}, {0x90, 65, 100}}, {0x644190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int attempt = 0; attempt < 3; ++attempt) {
      const size_t before = receivedData(*recorder).size();
      const uint64_t xruns = jackMidiSourceXruns(source.get());
      for (const std::vector<uint8_t>& event : c.events)
        ASSERT_TRUE(jackMidiSourceQueue(source.get(), event.data(), static_cast<int>(event.size())));
      ASSERT_TRUE(jackMidiSourceWaitDelivered(source.get(), kWaitMs));
      std::vector<MidiMessage> got = receivedData(*recorder);
      got.erase(got.begin(), got.begin() + static_cast<long>(before));
      if (got.empty() && jackMidiSourceXruns(source.get()) != xruns) continue;  // lost to an XRun: again
      EXPECT_EQ(got, messagesOf(c.arrives));
      break;
    }
  }
}

TEST_F(MidiJack, NoteOnArrivesWithinAFewCycles) {
  openAndStart();
  std::vector<double> latencies;
  for (int note = 40; note < 60; ++note) {
    int before = recorder->count.load();
    uint64_t xruns = jackMidiSourceXruns(source.get());
    auto sent = Clock::now();
    ASSERT_TRUE(jackMidiSourceQueue(source.get(), std::array<uint8_t, 3>{0x90, uint8_t(note), 100}.data(), 3));
    if (!waitUntil([&] { return recorder->count.load() > before; }, 500)) {
      ASSERT_NE(jackMidiSourceXruns(source.get()), xruns) << "note " << note << " did not arrive";
      continue;  // lost to an XRun (see sendExpecting)
    }
    std::vector<Received> events = received(*recorder);
    EXPECT_EQ(events.back().message, midiBytes(0x640090u | uint32_t(note) << 8));
    latencies.push_back(std::chrono::duration<double, std::milli>(events.back().when - sent).count());
  }
  ASSERT_GE(latencies.size(), 10u) << "most notes were lost to XRuns";
  std::sort(latencies.begin(), latencies.end());
  std::printf("note-on latency over %zu notes: min %.2f ms, median %.2f ms, max %.2f ms (JACK period %u frames at %u Hz)\n",
              latencies.size(), latencies.front(), latencies[latencies.size() / 2], latencies.back(),
              jack_get_buffer_size(jackMidiSourceClient(source.get())),
              jack_get_sample_rate(jackMidiSourceClient(source.get())));
  // A message waits at most one period for the source's cycle and is delivered
  // in the same cycle; 100 ms only fails for a service that polls or queues.
  EXPECT_LT(latencies[latencies.size() / 2], 100.0);
}

TEST_F(MidiJack, DataFlowsOnlyBetweenStartAndStop) {
  open();
  struct Step {
    const char* action;  // "start", "stop" or "" (just send)
    uint8_t note;
    bool arrives;
  };
  const Step steps[] = {
      {"", 61, false},  // opened, not started
      {"start", 62, true},
      {"stop", 63, false},
      {"", 64, false},
      {"start", 65, true},
      {"start", 66, true},  // a second start changes nothing
  };
  std::vector<MidiMessage> expected;
  for (const Step& step : steps) {
    if (std::strcmp(step.action, "start") == 0) {
      ASSERT_TRUE(midiInputStart(input));
    }
    if (std::strcmp(step.action, "stop") == 0) midiInputStop(input);
    sendExpecting({0x90, step.note, 100}, step.arrives);
    if (step.arrives) expected.push_back(midiBytes(0x640090u | uint32_t(step.note) << 8));
    // send() waits until the receiver had its cycle: what arrives is in by now.
    EXPECT_EQ(receivedData(*recorder), expected) << "after note " << int(step.note);
  }
  EXPECT_FALSE(midiInputStart(nullptr));
  midiInputStop(nullptr);
  midiInputClose(nullptr);
}

// Messages pour in while the input is closed again and again, each time while
// a data delivery is running. Deliveries linger, so a close that does not wait
// for the one in flight shows as a close message overlapping it, or as a data
// message after the close.
TEST_F(MidiJack, CloseMessageIsTheLastEvenUnderTraffic) {
  struct Feeder {
    std::atomic<bool> feeding{true};
    std::thread thread;
    ~Feeder() {
      feeding.store(false);
      thread.join();
    }
  } feeder;
  feeder.thread = std::thread([&] {
    uint8_t note = 0;
    while (feeder.feeding.load()) {
      uint8_t bytes[3] = {0x90, uint8_t(note++ & 0x7F), 100};
      jackMidiSourceQueue(source.get(), bytes, 3);  // a full ring just drops this one
      std::this_thread::sleep_for(std::chrono::microseconds(700));  // a few per cycle, busy a third of it
    }
  });
  for (int round = 0; round < 20; ++round) {
    auto r = std::make_unique<Recorder>();
    r->dataLingerMicroseconds = 300;
    MidiInput* in = midiInputOpen(device, recordMessage, r.get());
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(midiInputStart(in));
    ASSERT_TRUE(waitUntil([&] { return r->count.load() >= 2 + round % 5; })) << "no traffic in round " << round;
    auto busy = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (r->active.load() == 0 && Clock::now() < busy) {
    }
    ASSERT_GT(r->active.load(), 0) << "no delivery in flight to race, round " << round;
    midiInputClose(in);
    int atClose = r->count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));  // a few more cycles of traffic

    std::vector<Received> events = received(*r);
    ASSERT_EQ(r->count.load(), atClose) << "a message arrived after the close, round " << round;
    ASSERT_EQ(events.front().message.kind, MidiKind::DeviceOpened);
    ASSERT_EQ(countKind(events, MidiKind::DeviceOpened), 1);
    ASSERT_EQ(countKind(events, MidiKind::DeviceClosed), 1);
    const Received& last = events.back();
    ASSERT_EQ(last.message.kind, MidiKind::DeviceClosed) << "round " << round;
    ASSERT_FALSE(last.overlapped) << "the close message ran beside a data delivery, round " << round;
    EXPECT_EQ(last.thread, std::this_thread::get_id());
  }
}

// Startup clears the gate before the MIDI input is live: the first message of
// the new input (its open message, which runs the note input on this thread
// before any data can arrive) already finds the gate cleared. Cleared after
// the open, a note-on arriving at once would lose its gate and stay silent.
TEST_F(MidiJack, StartupClearsTheGateBeforeTheInputOpens) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  s.gate.store(1);  // up, as nothing but startup's clearing may leave it
  s.midiDeviceIndex = device;
  struct Seen {
    AppState* s;
    int gate = -1;
  } seen{&s};
  s.noteHandoff.turnReleaseSeamUser = &seen;
  s.noteHandoff.turnReleaseSeam = [](void* user) {
    Seen& seen = *static_cast<Seen*>(user);
    if (seen.gate < 0) seen.gate = seen.s->gate.load();
  };
  startMidiInput(s);
  s.noteHandoff.turnReleaseSeam = nullptr;
  ASSERT_NE(s.midiInHandle, nullptr);
  EXPECT_EQ(seen.gate, 0) << "the input's first message found the gate still up";
  EXPECT_EQ(s.gate.load(), 0);
  closeMidiInput(s);
  PostedEvent e;
  while (takePostedEvent(e)) {
  }
}

TEST_F(MidiJack, OpenFailsWithoutADevice) {
  int count = midiInputCount();
  for (int bad : {-1, count, count + 7}) {
    EXPECT_EQ(midiInputOpen(bad, recordMessage, recorder.get()), nullptr) << "device " << bad;
  }
  // Listed, then gone before the open.
  device = listedDevice("sq-keys:out");
  ASSERT_GE(device, 0);
  source.reset();
  EXPECT_EQ(midiInputOpen(device, recordMessage, recorder.get()), nullptr) << "the port vanished since the listing";
  EXPECT_EQ(recorder->count.load(), 0) << "a failed open delivers nothing";
}

// --- No server ----------------------------------------------------------------

// Redirects this process's standard output and error into a file.
class CapturedOutput {
 public:
  CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    file_ = std::tmpfile();
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    dup2(fileno(file_), 1);
    dup2(fileno(file_), 2);
  }
  std::string finish() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    std::fclose(file_);
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int savedOut_ = -1, savedErr_ = -1;
};

// Runs in a child process (below) where JACK_DEFAULT_SERVER names no server
// and HOME holds a .jackdrc that would record any attempt to start one.
TEST(MidiNoServer, DISABLED_ChildLooksForDevices) {
  if (!inNoServerChild()) GTEST_SKIP() << "runs only as the child of ListsNothingQuietly";
  Recorder recorder;
  CapturedOutput capture;
  int count = midiInputCount();
  char name[32];
  bool named = midiInputName(0, name);
  MidiInput* first = midiInputOpen(0, recordMessage, &recorder);
  MidiInput* none = midiInputOpen(-1, recordMessage, &recorder);
  int countAgain = midiInputCount();
  std::string printed = capture.finish();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(countAgain, 0);
  EXPECT_FALSE(named);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(recorder.count.load(), 0);
  EXPECT_EQ(printed, "") << "the layer printed something";
}

TEST(MidiNoServer, ListsNothingQuietly) {
  ASSERT_FALSE(inNoServerChild());
  char dirTemplate[] = "/tmp/sonaquill-midi-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;
  std::string marker = dir + "/server-start-attempted";
  std::string fakeServer = dir + "/fake-jackd";
  std::ofstream(fakeServer) << "#!/bin/sh\necho \"$@\" > " << marker << "\nexit 1\n";
  chmod(fakeServer.c_str(), 0755);
  std::ofstream(dir + "/.jackdrc") << fakeServer << " -d dummy\n";
  std::string output = dir + "/child-output";

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("JACK_DEFAULT_SERVER=", 0) == 0 || entry.rfind("HOME=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("JACK_DEFAULT_SERVER=sonaquill-no-server");  // never started
  env.push_back("HOME=" + dir);
  env.push_back(std::string(kChildMarker) + "=1");
  std::vector<std::string> args = {"midi_jack_tests", "--gtest_filter=MidiNoServer.DISABLED_ChildLooksForDevices",
                                   "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  int status = 0;
  bool ended = waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  EXPECT_TRUE(ended) << "looking for devices without a server hung";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a JACK server start was attempted";
  std::remove(marker.c_str());
  std::remove(output.c_str());
  std::remove(fakeServer.c_str());
  std::remove((dir + "/.jackdrc").c_str());
  rmdir(dir.c_str());
}

}  // namespace
