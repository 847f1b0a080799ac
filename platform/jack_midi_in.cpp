// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI input over libjack. readEvents runs on JACK's process thread: it neither
// allocates, locks nor waits, and hands each event's bytes on as they are, one
// event at a time (JACK carries one message per event, so a broken event never
// reaches into the next). The rest runs on the caller's thread.
#include "platform/jack_midi_in.h"

#include <jack/jack.h>
#include <jack/midiport.h>

struct JackMidiIn {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  JackMidiReader reader = nullptr;  // fixed before the activation
  void* user = nullptr;
};

namespace {

int readEvents(jack_nframes_t frames, void* arg) {
  JackMidiIn* in = static_cast<JackMidiIn*>(arg);
  void* buffer = jack_port_get_buffer(in->port, frames);
  const uint32_t count = jack_midi_get_event_count(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) == 0) in->reader(in->user, event.buffer, event.size);
  }
  return 0;
}

}  // namespace

bool listJackMidiSources(const char* probeClientName, std::vector<std::string>& names) {
  names.clear();
  jack_status_t status;
  jack_client_t* client = jack_client_open(probeClientName, JackNoStartServer, &status);
  if (client == nullptr) return false;
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
    for (int i = 0; ports[i] != nullptr; ++i) names.emplace_back(ports[i]);
    jack_free(ports);
  }
  jack_client_close(client);
  return true;
}

JackMidiIn* openJackMidiIn(const char* clientName, const char* portName, const std::string& source,
                           JackMidiReader reader, void* user) {
  jack_status_t status;
  jack_client_t* client = jack_client_open(clientName, JackNoStartServer, &status);
  if (client == nullptr) return nullptr;
  auto* in = new JackMidiIn{client, nullptr, reader, user};
  in->port = jack_port_register(client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (in->port != nullptr && jack_set_process_callback(client, readEvents, in) == 0 && jack_activate(client) == 0 &&
      jack_connect(client, source.c_str(), jack_port_name(in->port)) == 0) {
    return in;
  }
  jack_client_close(client);  // also deactivates
  delete in;
  return nullptr;
}

void closeJackMidiIn(JackMidiIn* in) {
  if (in == nullptr) return;
  jack_client_close(in->client);
  delete in;
}
