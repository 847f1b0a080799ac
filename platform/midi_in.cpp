// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI input service: the ALSA sequencer over RtMidi, or where it cannot
// be opened, a running JACK server over libjack (platform/jack_midi_in; RtMidi's
// own JACK input goes deaf after a system-exclusive message that lost its end,
// and its close waits for ever on a stopped server). Listing, open, start, stop
// and close run on the GUI thread, their library part on a helper thread with
// a deadline; deliverBytes runs on the service's thread (ALSA: RtMidi's input
// thread, JACK: the process thread) and neither allocates, locks nor waits.
// Every RtMidi call is fenced: no exception leaves, no library text is printed.
#include "platform/midi_in.h"
#include "platform/deadline_call.h"
#include "platform/jack_audio.h"
#include "platform/jack_midi_in.h"
#include "platform/quiet_libraries.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kClientName = "Sonaquill";          // the open input's client
constexpr const char* kProbeClientName = "Sonaquill list";  // lives only while listing
constexpr const char* kInputPortName = "MIDI in";          // JACK shows "Sonaquill:MIDI in"
constexpr unsigned kRtMidiQueueSize = 100;                 // unused: we take the callback path

// Where the devices come from: the ALSA sequencer, a JACK client of the MIDI
// input's own, or the program's JACK audio client (its "MIDI in" port).
enum class Backend { None, Alsa, Jack, JackAudio };

// What deliverMessage may do with a message.
enum DeliveryState : int {
  kHeld = 0,        // open but not started, or stopped: dropped
  kDelivering = 1,  // started: passed on
  kClosing = 2,     // close has begun: dropped
};

// The backend's errors are passed here instead of being printed or thrown
// (with an error callback set, RtMidi does neither). GUI thread during our calls.
struct ErrorFlag {
  std::atomic<bool> failed{false};
};

void noteRtMidiError(RtMidiError::Type type, const std::string&, void* userData) {
  if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
  static_cast<ErrorFlag*>(userData)->failed.store(true);
}

}  // namespace

struct MidiInput {
  MidiCallback callback = nullptr;         // fixed from the open on
  void* user = nullptr;
  ErrorFlag errors;                        // RtMidi's error callback writes
  std::atomic<int> delivery{kHeld};        // GUI writes; service thread reads before each delivery
  std::atomic<int> inFlight{0};            // service thread raises around a delivery; GUI waits for 0
  double seconds = 0.0;                    // RtMidi thread only: sum of RtMidi's delta times
  JackMidiIn* jack = nullptr;              // JACK: the open and the close (helper threads) own it
  JackAudio* jackAudio = nullptr;          // the audio client whose port the source is connected to
  std::string jackSource;                  // that source
  // ALSA: created and destroyed by the open and the close (helper threads).
  // Declared last so that it is destroyed first: its thread and error
  // callback use the fields above until then.
  std::unique_ptr<RtMidiIn> rtmidi;
};

namespace {

struct DeviceEntry {
  std::string backendName;  // as RtMidi lists it; the open looks the port up by it
  unsigned backendPort = 0; // RtMidi's port number at the listing
  char name[32] = {};       // combo text
};

// GUI thread only. Device d of the program is devices[d].
struct DeviceList {
  Backend backend = Backend::None;  // where the list came from
  std::vector<DeviceEntry> devices;
};
DeviceList gDeviceList;
// The program's JACK audio client, when the audio runs on one: its MIDI input
// port serves as the MIDI input, read in the audio callback. GUI thread.
JackAudio* gJackAudio = nullptr;

// RtMidi reports a failing constructor on std::cerr before an error callback
// can be set (a missing ALSA sequencer). Only a listing or an open runs this,
// one at a time, and nothing else in the program writes to cerr.
struct MutedCerr {
  std::streambuf* saved = std::cerr.rdbuf(nullptr);
  ~MutedCerr() { std::cerr.rdbuf(saved); }  // rdbuf(buf) also clears the stream state
};

bool apiCompiled(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool alsaSequencerOpens() {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
  snd_seq_close(seq);
  return true;
}

std::unique_ptr<RtMidiIn> makeRtMidiIn(RtMidi::Api api, const char* clientName, ErrorFlag* errors) {
  try {
    std::unique_ptr<RtMidiIn> in;
    {
      MutedCerr muted;
      in = std::make_unique<RtMidiIn>(api, clientName, kRtMidiQueueSize);
    }
    in->setErrorCallback(noteRtMidiError, errors);
    return in;
  } catch (const RtMidiError&) {
    return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The port number under which `in` lists the device now: the listed number if
// the name there still matches, else wherever the name went; -1 if it is gone.
int currentPortNumber(RtMidiIn& in, const ErrorFlag& errors, const DeviceEntry& device) {
  unsigned count = in.getPortCount();
  if (errors.failed.load()) return -1;
  if (device.backendPort < count && in.getPortName(device.backendPort) == device.backendName)
    return static_cast<int>(device.backendPort);
  for (unsigned port = 0; port < count; ++port)
    if (in.getPortName(port) == device.backendName) return static_cast<int>(port);
  return -1;
}

// One message or event from the service's thread: passed on when it is one
// whole short message and the input is started. The in-flight count goes up
// before the state is read, and close stores the state before it reads the
// count (both sequentially consistent): either this delivery sees kClosing, or
// close sees it in flight and waits for it.
void deliverBytes(MidiInput* input, const uint8_t* bytes, size_t size, uint32_t milliseconds) {
  MidiMessage message;
  if (!readMidiMessage(bytes, size, message)) return;
  input->inFlight.fetch_add(1);
  if (input->delivery.load() == kDelivering) input->callback(input, message, input->user, milliseconds);
  input->inFlight.fetch_sub(1);
}

// RtMidi's callback (ALSA). RtMidi hands over its own vector; it is only read here.
void deliverMessage(double deltaSeconds, std::vector<unsigned char>* message, void* userData) {
  MidiInput* input = static_cast<MidiInput*>(userData);
  input->seconds += deltaSeconds;
  deliverBytes(input, message->data(), message->size(), static_cast<uint32_t>(input->seconds * 1000.0));
}

// The JACK reader: one event of the cycle.
void deliverJackEvent(void* user, const uint8_t* bytes, size_t size) {
  deliverBytes(static_cast<MidiInput*>(user), bytes, size, 0);
}
// The audio client's reader: one event, between the frames it belongs between.
void deliverJackEventAtItsFrame(void* user, const uint8_t* bytes, size_t size) {
  deliverBytes(static_cast<MidiInput*>(user), bytes, size, kMidiAtItsFrame);
}

// GUI thread, after `delivery` left kDelivering: a delivery that saw
// kDelivering ends soon (the callback never waits), so this spins briefly.
void waitForDeliveries(MidiInput* input) {
  while (input->inFlight.load() != 0) std::this_thread::yield();
}

// The devices as the available backend lists them. The default RtMidiIn
// constructor throws when the ALSA sequencer is missing, even with JACK up, so
// the ALSA backend is asked for by name; JACK is listed without RtMidi, with
// JackNoStartServer: listing never starts a server. Helper thread.
// A JACK server's MIDI sources as devices, in the server's order.
DeviceList jackDevices(Backend backend, const std::vector<std::string>& ports) {
  DeviceList list;
  list.backend = backend;
  for (unsigned port = 0; port < ports.size(); ++port) {
    DeviceEntry device;
    device.backendName = ports[port];
    device.backendPort = port;
    midiPortDisplayName(device.backendName.c_str(), false, device.name);
    list.devices.push_back(device);
  }
  return list;
}

DeviceList listDevices(JackAudio* jackAudio) {
  std::vector<std::string> ports;
  if (jackAudio != nullptr)
    return listJackAudioMidiSources(jackAudio, ports) ? jackDevices(Backend::JackAudio, ports) : DeviceList{};
  DeviceList list;
  if (apiCompiled(RtMidi::LINUX_ALSA) && alsaSequencerOpens()) {
    list.backend = Backend::Alsa;
    ErrorFlag errors;
    std::unique_ptr<RtMidiIn> probe = makeRtMidiIn(RtMidi::LINUX_ALSA, kProbeClientName, &errors);
    if (probe == nullptr) return list;
    try {
      unsigned count = probe->getPortCount();
      for (unsigned port = 0; port < count && !errors.failed.load(); ++port) {
        DeviceEntry device;
        device.backendName = probe->getPortName(port);
        device.backendPort = port;
        if (device.backendName.empty() || errors.failed.load()) continue;  // unreadable: not listed
        midiPortDisplayName(device.backendName.c_str(), true, device.name);
        list.devices.push_back(device);
      }
    } catch (const RtMidiError&) {
    } catch (const std::exception&) {
    }
  } else if (listJackMidiSources(kProbeClientName, ports)) {
    return jackDevices(Backend::Jack, ports);
  }
  return list;
}

// The library's part of an open, on a helper thread: false when it failed.
bool openBackend(MidiInput& input, Backend backend, const DeviceEntry& entry, JackAudio* jackAudio) {
  if (backend == Backend::JackAudio) {
    if (jackAudio == nullptr) return false;
    input.jackAudio = jackAudio;
    input.jackSource = entry.backendName;
    setJackEventReader(jackAudio, deliverJackEventAtItsFrame, &input);
    return connectJackMidiSource(jackAudio, entry.backendName);
  }
  if (backend == Backend::Jack) {
    input.jack = openJackMidiIn(kClientName, kInputPortName, entry.backendName, deliverJackEvent, &input);
    return input.jack != nullptr;
  }
  input.rtmidi = makeRtMidiIn(RtMidi::LINUX_ALSA, kClientName, &input.errors);
  if (input.rtmidi == nullptr) return false;
  try {
    RtMidiIn& in = *input.rtmidi;
    in.ignoreTypes(true, false, false);  // drop system exclusive; keep timing clock and active sensing
    in.setCallback(deliverMessage, &input);
    int port = currentPortNumber(in, input.errors, entry);
    if (port < 0) return false;  // the port went away since the listing
    in.openPort(static_cast<unsigned>(port), kInputPortName);
    return !input.errors.failed.load() && in.isPortOpen();
  } catch (const RtMidiError&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// Closes the port and the client (ALSA: joins RtMidi's input thread); after it
// neither library calls anything of ours. RtMidi's destructor does not throw.
void closeBackend(MidiInput& input) {
  if (input.jackAudio != nullptr) {
    setJackEventReader(input.jackAudio, nullptr, nullptr);  // no cycle calls the reader after this
    disconnectJackMidiSource(input.jackAudio, input.jackSource);
    input.jackAudio = nullptr;
  }
  input.rtmidi.reset();
  closeJackMidiIn(input.jack);
  input.jack = nullptr;
}

}  // namespace

void midiPortDisplayName(const char* backendName, bool alsaName, char name[32]) {
  std::string text = backendName;
  if (alsaName) {
    // RtMidi appends the sequencer address: "Client:Port 24:0".
    size_t space = text.find_last_of(' ');
    if (space != std::string::npos) {
      std::string address = text.substr(space + 1);
      size_t colon = address.find(':');
      bool isAddress = colon != std::string::npos && colon > 0 && colon + 1 < address.size() &&
                       address.find_first_not_of("0123456789:") == std::string::npos &&
                       address.find(':', colon + 1) == std::string::npos;
      if (isAddress) text.erase(space);
    }
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string client = text.substr(0, colon);
      std::string port = text.substr(colon + 1);
      if (!client.empty() && port.compare(0, client.size(), client) == 0) text = port;
    }
  }
  size_t length = std::min<size_t>(text.size(), 31);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;  // do not split a UTF-8 character
  std::memcpy(name, text.data(), length);
  name[length] = '\0';
}

int midiInputCount(int deadlineMs) {
  silenceAudioLibraryMessages();  // ALSA and JACK print their failures themselves
  auto listed = std::make_shared<DeviceList>();
  JackAudio* jackAudio = gJackAudio;
  const bool finished =
      callWithDeadline([listed, jackAudio] { *listed = listDevices(jackAudio); }, nullptr, deadlineMs);
  gDeviceList = finished ? *listed : DeviceList{};
  return static_cast<int>(gDeviceList.devices.size());
}

bool midiInputName(int device, char name[32]) {
  if (device < 0 || device >= static_cast<int>(gDeviceList.devices.size())) return false;
  std::memcpy(name, gDeviceList.devices[device].name, 32);
  return true;
}

bool midiInputPortName(int device, std::string& name) {
  if (device < 0 || device >= static_cast<int>(gDeviceList.devices.size())) return false;
  name = gDeviceList.devices[device].backendName;
  return true;
}

MidiInput* midiInputOpen(int device, MidiCallback callback, void* user, int deadlineMs) {
  assert(callback != nullptr && "midiInputOpen needs a callback");
  if (device < 0 || device >= static_cast<int>(gDeviceList.devices.size())) return nullptr;
  const DeviceEntry entry = gDeviceList.devices[device];
  const Backend backend = gDeviceList.backend;
  JackAudio* jackAudio = gJackAudio;

  auto* input = new MidiInput;
  input->callback = callback;
  input->user = user;
  auto opened = std::make_shared<std::atomic<bool>>(false);
  const bool finished = callWithDeadline(
      [input, entry, backend, opened, jackAudio] { opened->store(openBackend(*input, backend, entry, jackAudio)); },
      [input, opened] {  // an open that came too late: nobody will start or close it
        if (opened->load()) closeBackend(*input);
        delete input;
      },
      deadlineMs);
  if (!finished) return nullptr;
  if (!opened->load()) {
    closeBackend(*input);
    delete input;
    return nullptr;
  }
  input->callback(input, deviceMessage(MidiKind::DeviceOpened), input->user, 0);
  return input;
}

bool midiInputStart(MidiInput* input) {
  if (input == nullptr) return false;
  input->delivery.store(kDelivering);
  return true;
}

void midiInputStop(MidiInput* input) {
  if (input == nullptr) return;
  input->delivery.store(kHeld);
  waitForDeliveries(input);
}

bool midiInputClose(MidiInput* input, int deadlineMs) {
  if (input == nullptr) return true;
  input->delivery.store(kClosing);
  waitForDeliveries(input);
  // From here the library may still call deliverBytes, which drops all: the
  // close message is the last, whether or not the library's close returns.
  input->callback(input, deviceMessage(MidiKind::DeviceClosed), input->user, 0);
  return callWithDeadline(
      [input] {
        closeBackend(*input);
        delete input;
      },
      nullptr, deadlineMs);
}

void useJackClientForMidi(JackAudio* jackAudio) { gJackAudio = jackAudio; }

bool midiInputSource(const MidiInput* input, std::string& source) {
  if (input == nullptr || input->jackAudio == nullptr) return false;
  source = input->jackSource;
  return true;
}
