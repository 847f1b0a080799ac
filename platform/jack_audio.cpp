// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one JACK client. processCycle runs on JACK's process thread:
// it neither allocates, locks nor waits. The shutdown notice runs on a thread
// of JACK's. Everything else runs on the caller's thread (see jack_audio.h).
#include "platform/jack_audio.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {
constexpr const char* kOutputPortName = "out_0";
constexpr const char* kMidiPortName = "MIDI in";
constexpr int kPlaybackPortsUsed = 2;  // a mono voice, heard in the middle of a stereo pair
// A server that answers may still refuse a new client now and then while
// other clients come and go (a patchbay's listing that just closed: jackd
// then fails to tell it of the newcomer and drops the newcomer). Such a
// refusal (an answer within kQuickRefusalMs) is tried again; a server that
// does not answer at all, or answers only after its time-out, is not.
constexpr int kClientOpenTries = 3;
constexpr int kClientOpenRetryMs = 200;
constexpr int kQuickRefusalMs = 1000;
}  // namespace

struct JackAudio {
  std::string requestedName;        // asked for at every open
  std::string clientName;           // what the server named the client ("Sonaquill", or "Sonaquill-01" beside another)
  jack_client_t* client = nullptr;  // the caller's thread opens and closes it
  jack_port_t* output = nullptr;
  jack_port_t* midiInput = nullptr;
  JackRender render = nullptr;      // fixed at the open
  void* renderUser = nullptr;
  // The reader: setJackEventReader stores the function, then the user; a
  // cycle counts itself in before it loads the user, so that a reader taken
  // away is never called once setJackEventReader has seen no cycle inside.
  std::atomic<JackEventReader> reader{nullptr};
  std::atomic<void*> readerUser{nullptr};
  std::atomic<int> cyclesReading{0};
  std::atomic<bool> lost{false};    // the shutdown notice sets, a reopen clears
  void (*lostNotice)(void*) = nullptr;  // fixed before the activation
  void* lostNoticeUser = nullptr;
};

namespace {

int processCycle(jack_nframes_t frames, void* arg) {
  JackAudio& a = *static_cast<JackAudio*>(arg);
  float* out = static_cast<float*>(jack_port_get_buffer(a.output, frames));
  void* midi = jack_port_get_buffer(a.midiInput, frames);
  a.cyclesReading.fetch_add(1);
  void* user = a.readerUser.load();
  const JackEventReader reader = a.reader.load();
  const uint32_t count = jack_midi_get_event_count(midi);
  // The cycle's first frame on the server's clock; a part of it starts later by its frames.
  const double cycleClock = jack_frames_to_time(a.client, jack_last_frame_time(a.client)) * 1e-6;
  const double secondsPerFrame = 1.0 / jack_get_sample_rate(a.client);
  jack_nframes_t rendered = 0;
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, midi, i) != 0) continue;
    const jack_nframes_t at = std::min(event.time, frames);  // events come in frame order
    if (at > rendered) {
      a.render(out + rendered, at - rendered, cycleClock + rendered * secondsPerFrame, a.renderUser);
      rendered = at;
    }
    if (user != nullptr) reader(user, event.buffer, event.size);
  }
  a.cyclesReading.fetch_sub(1);
  if (rendered < frames) a.render(out + rendered, frames - rendered, cycleClock + rendered * secondsPerFrame, a.renderUser);
  return 0;
}

void serverShutDown(jack_status_t, const char*, void* arg) {
  JackAudio& a = *static_cast<JackAudio*>(arg);
  a.lost.store(true);
  if (a.lostNotice != nullptr) a.lostNotice(a.lostNoticeUser);
}

// Opens the client and its ports with the callbacks; false leaves no client.
bool openClient(JackAudio& a) {
  for (int attempt = 1; a.client == nullptr && attempt <= kClientOpenTries; ++attempt) {
    jack_status_t status{};
    const auto asked = std::chrono::steady_clock::now();
    a.client = jack_client_open(a.requestedName.c_str(), JackNoStartServer, &status);
    const bool quick = std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(kQuickRefusalMs);
    if (a.client != nullptr || (status & JackServerFailed) != 0 || !quick) break;
    if (attempt < kClientOpenTries) std::this_thread::sleep_for(std::chrono::milliseconds(kClientOpenRetryMs));
  }
  if (a.client == nullptr) return false;
  a.clientName = jack_get_client_name(a.client);
  a.output = jack_port_register(a.client, kOutputPortName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  a.midiInput = jack_port_register(a.client, kMidiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (a.output != nullptr && a.midiInput != nullptr && jack_set_process_callback(a.client, processCycle, &a) == 0) {
    jack_on_info_shutdown(a.client, serverShutDown, &a);
    a.lost.store(false);
    return true;
  }
  jack_client_close(a.client);
  a.client = nullptr;
  return false;
}

}  // namespace

JackAudio* openJackAudio(const char* clientName, JackRender render, void* user) {
  auto* a = new JackAudio;
  a->requestedName = clientName;
  a->render = render;
  a->renderUser = user;
  if (openClient(*a)) return a;
  delete a;
  return nullptr;
}

bool activateJackAudio(JackAudio* a, const std::string& midiSource) {
  if (a->client == nullptr || jack_activate(a->client) != 0) return false;
  if (const char** playback =
          jack_get_ports(a->client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
    for (int i = 0; i < kPlaybackPortsUsed && playback[i] != nullptr; ++i)
      jack_connect(a->client, jack_port_name(a->output), playback[i]);
    jack_free(playback);
  }
  if (!midiSource.empty()) connectJackMidiSource(a, midiSource);
  return true;
}

int jackSampleRate(const JackAudio* a) { return static_cast<int>(jack_get_sample_rate(a->client)); }

double jackClockSeconds(const JackAudio*) { return jack_get_time() * 1e-6; }

std::string jackMidiInputName(const JackAudio* a) { return a->clientName + ":" + kMidiPortName; }

void setJackEventReader(JackAudio* a, JackEventReader reader, void* user) {
  if (reader != nullptr) a->reader.store(reader);
  a->readerUser.store(user);
  // A cycle that loaded the old user is still inside: it ends soon (it never waits).
  while (a->cyclesReading.load() != 0) std::this_thread::yield();
}

bool listJackAudioMidiSources(JackAudio* a, std::vector<std::string>& names) {
  names.clear();
  if (a->client == nullptr || a->lost.load()) return false;
  if (const char** ports = jack_get_ports(a->client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
    const std::string own = a->clientName + ":";
    for (int i = 0; ports[i] != nullptr; ++i)
      if (std::string(ports[i]).rfind(own, 0) != 0) names.emplace_back(ports[i]);
    jack_free(ports);
  }
  return true;
}

bool connectJackMidiSource(JackAudio* a, const std::string& source) {
  if (a->client == nullptr || a->lost.load()) return false;
  const int result = jack_connect(a->client, source.c_str(), jack_port_name(a->midiInput));
  return result == 0 || result == EEXIST;
}

void disconnectJackMidiSource(JackAudio* a, const std::string& source) {
  if (a->client == nullptr || a->lost.load()) return;
  jack_disconnect(a->client, source.c_str(), jack_port_name(a->midiInput));
}

bool jackAudioLost(const JackAudio* a) { return a->lost.load(); }

void setJackLostNotice(JackAudio* a, void (*notice)(void*), void* user) {
  a->lostNotice = notice;
  a->lostNoticeUser = user;
}

bool reopenJackAudio(JackAudio* a) {
  if (a->client != nullptr) {
    jack_client_close(a->client);  // the dead client's own resources
    a->client = nullptr;
  }
  return openClient(*a);
}

void closeJackAudio(JackAudio* a) {
  if (a == nullptr) return;
  if (a->client != nullptr) jack_client_close(a->client);  // also deactivates
  delete a;
}
