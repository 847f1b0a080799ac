// SPDX-License-Identifier: GPL-3.0-or-later
// jack_note_timing: measures, in frames, how long a program on the JACK server
// takes from a note-on to its first sound. End-to-end tests run it against
// the program's MIDI input and audio output.
//
//   jack_note_timing [--timeout SECONDS] MIDI_PATTERN AUDIO_PORT NOTES
//
// Once its keys port is up it prints "ready CLIENT:out" (start it before the
// program, which opens the first MIDI source it lists); once both ports are
// connected, "connected"; then it waits for a line on standard input (the
// test sets the program up meanwhile) and measures.
// Two JACK clients, so that it adds no order of its own between the program's
// clients: "note_timing_keys" with a MIDI output port (connected to the MIDI
// input ports matching MIDI_PATTERN, as send_jack_note does) and
// "note_timing_ear" with an audio input port (connected from AUDIO_PORT), which
// keeps everything it hears by frame time. Each note-on leaves at a random
// frame of its cycle (the same sequence of frames every run), at a frame
// time that the keys client notes. First sound is the first
// sample that is not 0.0 after the note-on (the program is silent to the bit
// between notes); the first sample above 1e-4 is printed beside it.
//   NOTES notes from silence: after 100 ms of silence, note-on 69; held 100 ms.
//   NOTES retriggers: note 69 held 150 ms, then its note-off and note-on 72 in
//     one cycle at one frame; the new note starts after the fade-out of the old
//     one, whose end and the attack start are two samples at 0.0 in a row.
// Output: one line per note, "silence LATENCY LOUD" or "retrigger LATENCY
// LOUD" (frames), then "period FRAMES" and "voided COUNT". A note whose sound
// is not found within 1 s, during which the server reported an XRun, or (a
// retrigger) whose old note did not sound, is void and sent again (a cycle's
// MIDI or audio can be lost without real-time scheduling), six times at most. Exit status 0 when every note was measured, 1 on a JACK
// failure or time-out, 2 on a usage error.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kExitJack = 1;
constexpr int kExitUsage = 2;
constexpr uint32_t kKeptFrames = 1 << 21;  // 47 s at 44100 Hz; a power of two
constexpr float kLoud = 1e-4f;
constexpr int kAttempts = 6;  // per note; a loaded machine without real-time scheduling loses cycles

struct Keys {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  // The main thread fills events, then raises pending; the process thread
  // writes them at frame 0 of its next cycle, notes the frame time, and lowers it.
  uint8_t events[2][3] = {};
  int eventCount = 0;
  uint32_t offset = 0;  // the frame of the cycle the events leave at (kept below the period)
  std::atomic<bool> pending{false};
  std::atomic<uint32_t> sentAt{0};
};

struct Ear {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  std::vector<float> kept = std::vector<float>(kKeptFrames, 0.0f);  // by frame time
  std::vector<uint32_t> keptAt = std::vector<uint32_t>(kKeptFrames, 1);  // the frame time each sample is of
  std::atomic<uint32_t> heardUpTo{0};  // frame time after the last kept sample
  std::atomic<uint32_t> xruns{0};      // the server's, as this client was told
  std::atomic<uint32_t> firstFrame{0};  // frame time of the first kept sample, once started
  std::atomic<bool> started{false};
};

int playKeys(jack_nframes_t frames, void* arg) {
  Keys& keys = *static_cast<Keys*>(arg);
  void* buffer = jack_port_get_buffer(keys.port, frames);
  jack_midi_clear_buffer(buffer);
  if (keys.pending.load(std::memory_order_acquire)) {
    const uint32_t offset = keys.offset < frames ? keys.offset : frames - 1;
    for (int i = 0; i < keys.eventCount; ++i) jack_midi_event_write(buffer, offset, keys.events[i], 3);
    keys.sentAt.store(jack_last_frame_time(keys.client) + offset, std::memory_order_relaxed);
    keys.pending.store(false, std::memory_order_release);
  }
  return 0;
}

int hear(jack_nframes_t frames, void* arg) {
  Ear& ear = *static_cast<Ear*>(arg);
  const float* in = static_cast<const float*>(jack_port_get_buffer(ear.port, frames));
  const uint32_t start = jack_last_frame_time(ear.client);
  for (jack_nframes_t i = 0; i < frames; ++i) {
    ear.kept[(start + i) & (kKeptFrames - 1)] = in[i];
    ear.keptAt[(start + i) & (kKeptFrames - 1)] = start + i;
  }
  if (!ear.started.load(std::memory_order_relaxed)) {
    ear.firstFrame.store(start, std::memory_order_relaxed);
    ear.started.store(true, std::memory_order_release);
  }
  ear.heardUpTo.store(start + frames, std::memory_order_release);
  return 0;
}

int countXrun(void* arg) {
  static_cast<Ear*>(arg)->xruns.fetch_add(1);
  return 0;
}

float heardAt(const Ear& ear, uint32_t frame) { return ear.kept[frame & (kKeptFrames - 1)]; }
// Whether the ear had its cycle for that frame: a client that misses a cycle
// (common without real-time scheduling) heard nothing there.
bool heard(const Ear& ear, uint32_t frame) { return ear.keptAt[frame & (kKeptFrames - 1)] == frame; }

void ignoreJackText(const char*) {}

jack_client_t* openClient(const char* name) {
  jack_status_t status;
  jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
  if (client == nullptr) std::fprintf(stderr, "jack_note_timing: cannot open client %s (status 0x%x)\n", name, status);
  return client;
}

bool waitFor(double seconds, auto condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool connectKeys(Keys& keys, const std::string& pattern) {
  const char** names = jack_get_ports(keys.client, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  if (names == nullptr) return false;
  bool connected = false;
  for (int i = 0; names[i] != nullptr; ++i) {
    if (!jack_port_connected_to(keys.port, names[i])) jack_connect(keys.client, jack_port_name(keys.port), names[i]);
    connected = connected || jack_port_connected_to(keys.port, names[i]);
  }
  jack_free(names);
  return connected;
}

// Sends the events at frame `offset` of the next cycle; returns their frame time.
bool send(Keys& keys, std::initializer_list<std::array<uint8_t, 3>> events, uint32_t& at, uint32_t offset = 0) {
  keys.eventCount = 0;
  keys.offset = offset;
  for (const auto& e : events) std::memcpy(keys.events[keys.eventCount++], e.data(), 3);
  keys.pending.store(true, std::memory_order_release);
  if (!waitFor(2.0, [&] { return !keys.pending.load(std::memory_order_acquire); })) return false;
  at = keys.sentAt.load(std::memory_order_relaxed);
  return true;
}

// Whether the last `frames` frames heard hold a sample that is not 0.0.
bool soundsNow(const Ear& ear, uint32_t frames) {
  const uint32_t end = ear.heardUpTo.load(std::memory_order_acquire);
  for (uint32_t f = end - frames; f != end; ++f)
    if (heard(ear, f) && heardAt(ear, f) != 0.0f) return true;
  return false;
}

// Waits until the last `frames` frames heard were all 0.0.
bool waitForSilence(const Ear& ear, uint32_t frames, double seconds) {
  return waitFor(seconds, [&] {
    if (!ear.started.load(std::memory_order_acquire)) return false;
    const uint32_t end = ear.heardUpTo.load(std::memory_order_acquire);
    if (end - ear.firstFrame.load(std::memory_order_relaxed) < frames) return false;
    for (uint32_t f = end - frames; f != end; ++f)
      if (heardAt(ear, f) != 0.0f) return false;
    return true;
  });
}

// From frame `from` on, within `within` frames: the first sample not 0.0 (or,
// when afterZeroPair, the first one after two samples at 0.0 in a row), and
// the first above kLoud from there. -1 when none yet, or when the ear missed
// a cycle up to there (the measurement is then void).
void firstSound(const Ear& ear, uint32_t from, uint32_t within, bool afterZeroPair, int64_t& sound, int64_t& loud) {
  sound = loud = -1;
  const uint32_t end = ear.heardUpTo.load(std::memory_order_acquire);
  for (uint32_t f = from; f != end && f - from < within; ++f)
    if (!heard(ear, f)) return;
  uint32_t f = from;
  if (afterZeroPair) {
    while (f + 1 != end && f - from < within && !(heardAt(ear, f) == 0.0f && heardAt(ear, f + 1) == 0.0f)) ++f;
    if (f + 1 == end || f - from >= within) return;
    f += 2;
  }
  while (f != end && f - from < within && heardAt(ear, f) == 0.0f) ++f;
  if (f == end || f - from >= within) return;
  sound = static_cast<int64_t>(f - from);
  while (f != end && f - from < within && std::fabs(heardAt(ear, f)) <= kLoud) ++f;
  if (f != end && f - from < within) loud = static_cast<int64_t>(f - from);
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 10.0;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else {
      words.push_back(arg);
    }
  }
  const int notes = words.size() == 3 ? std::atoi(words[2].c_str()) : 0;
  if (words.size() != 3 || notes < 1 || notes > 1000) {
    std::fprintf(stderr, "usage: jack_note_timing [--timeout SECONDS] MIDI_PATTERN AUDIO_PORT NOTES\n");
    return kExitUsage;
  }
  jack_set_error_function(ignoreJackText);
  jack_set_info_function(ignoreJackText);

  Keys keys;
  auto ear = std::make_unique<Ear>();
  keys.client = openClient("note_timing_keys");
  ear->client = openClient("note_timing_ear");
  if (keys.client == nullptr || ear->client == nullptr) return kExitJack;
  keys.port = jack_port_register(keys.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  ear->port = jack_port_register(ear->client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  if (keys.port == nullptr || ear->port == nullptr || jack_set_process_callback(keys.client, playKeys, &keys) != 0 ||
      jack_set_process_callback(ear->client, hear, ear.get()) != 0 ||
      jack_set_xrun_callback(ear->client, countXrun, ear.get()) != 0 || jack_activate(keys.client) != 0 ||
      jack_activate(ear->client) != 0) {
    std::fprintf(stderr, "jack_note_timing: cannot set up the clients\n");
    return kExitJack;
  }
  std::printf("ready %s\n", jack_port_name(keys.port));
  std::fflush(stdout);

  const std::string pattern = words[0], audio = words[1];
  const bool connected = waitFor(timeout, [&] {
    if (!jack_port_connected_to(ear->port, audio.c_str())) jack_connect(ear->client, audio.c_str(), jack_port_name(ear->port));
    return connectKeys(keys, pattern) && jack_port_connected_to(ear->port, audio.c_str());
  });
  if (!connected) {
    std::fprintf(stderr, "jack_note_timing: no MIDI input matching \"%s\" and audio port %s got connected\n",
                 pattern.c_str(), audio.c_str());
    return kExitJack;
  }
  std::printf("connected\n");
  std::fflush(stdout);
  std::string go;
  std::getline(std::cin, go);

  const uint32_t rate = jack_get_sample_rate(ear->client);
  const uint32_t period = jack_get_buffer_size(ear->client);
  uint32_t seed = 12345;  // a fixed sequence of random frames: the same notes every run
  const auto randomFrame = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % period;
  };
  const std::array<uint8_t, 3> on69{0x90, 69, 100}, off69{0x80, 69, 0}, on72{0x90, 72, 100}, off72{0x80, 72, 0};
  const std::array<uint8_t, 3> allNotesOff{0xB0, 123, 0};
  int failures = 0, voided = 0;
  for (int retrigger = 0; retrigger <= 1; ++retrigger) {
    for (int n = 0; n < notes; ++n) {
      bool measured = false;
      for (int attempt = 0; attempt < kAttempts && !measured; ++attempt) {
        if (!waitForSilence(*ear, rate / 10, 3.0)) {
          // A note-off lost with a cycle leaves a note held: All Notes Off ends it.
          uint32_t ignored = 0;
          if (!send(keys, {allNotesOff}, ignored)) return kExitJack;
          if (!waitForSilence(*ear, rate / 10, 3.0)) {
            std::fprintf(stderr, "jack_note_timing: the program does not fall silent\n");
            return kExitJack;
          }
        }
        uint32_t at = 0;
        const uint32_t xruns = ear->xruns.load();
        bool sounding = true;
        if (retrigger) {
          if (!send(keys, {on69}, at)) return kExitJack;
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          sounding = soundsNow(*ear, rate / 100);  // a lost note-on leaves nothing to retrigger
          if (!send(keys, {off69, on72}, at, randomFrame())) return kExitJack;
        } else if (!send(keys, {on69}, at, randomFrame())) {
          return kExitJack;
        }
        int64_t sound = -1, loud = -1;
        waitFor(1.0, [&] {
          firstSound(*ear, at, rate, retrigger != 0, sound, loud);
          return loud >= 0;
        });
        if (ear->xruns.load() != xruns || !sounding) {  // a cycle may have been lost on the way: again
          sound = -1;
          ++voided;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        uint32_t ignored = 0;
        if (!send(keys, {retrigger ? off72 : off69}, ignored)) return kExitJack;
        if (sound >= 0) {
          std::printf("%s %lld %lld\n", retrigger ? "retrigger" : "silence", static_cast<long long>(sound),
                      static_cast<long long>(loud));
          std::fflush(stdout);
          measured = true;
        }
      }
      if (!measured) ++failures;
    }
  }
  std::printf("period %u\nvoided %d\n", jack_get_buffer_size(ear->client), voided);
  jack_client_close(keys.client);
  jack_client_close(ear->client);
  if (failures > 0) std::fprintf(stderr, "jack_note_timing: %d notes never measured (%d attempts void)\n", failures, voided);
  return failures > 0 ? kExitJack : 0;
}
