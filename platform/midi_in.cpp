// The MIDI input service over RtMidi: the ALSA sequencer, or where it cannot
// be opened, a running JACK server. Listing, open, start, stop and close run on
// the GUI thread; deliverMessage runs on RtMidi's thread (ALSA: its input
// thread, JACK: the process thread) and neither allocates, locks nor waits.
// Every RtMidi call is fenced: no exception leaves, no library text is printed.
#include "platform/midi_in.h"
#include "platform/quiet_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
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
  std::atomic<int> delivery{kHeld};        // GUI writes; RtMidi thread reads before each delivery
  std::atomic<int> inFlight{0};            // RtMidi thread raises around a delivery; GUI waits for 0
  double seconds = 0.0;                    // RtMidi thread only: sum of RtMidi's delta times
  // GUI thread creates and destroys it. Declared last so that it is destroyed
  // first: its thread and error callback use the fields above until then.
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
  RtMidi::Api api = RtMidi::UNSPECIFIED;  // the backend the list came from; UNSPECIFIED: none
  std::vector<DeviceEntry> devices;
};
DeviceList gDeviceList;

// RtMidi reports a failing constructor on std::cerr before an error callback
// can be set (a missing ALSA sequencer, a JACK server that just went away).
// Only the GUI thread runs this, and nothing else in the program writes to cerr.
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

// JackNoStartServer: probing never starts a server (RtMidi's JACK client
// passes the same option, so it does not start one either).
bool jackServerRuns() {
  jack_status_t status;
  jack_client_t* client = jack_client_open(kProbeClientName, JackNoStartServer, &status);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

// The default RtMidiIn constructor throws when the ALSA sequencer is missing,
// even with JACK up, so each backend is asked for by name.
RtMidi::Api availableApi() {
  if (apiCompiled(RtMidi::LINUX_ALSA) && alsaSequencerOpens()) return RtMidi::LINUX_ALSA;
  if (apiCompiled(RtMidi::UNIX_JACK) && jackServerRuns()) return RtMidi::UNIX_JACK;
  return RtMidi::UNSPECIFIED;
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

// RtMidi's callback. RtMidi hands over its own vector; it is only read here.
// The in-flight count goes up before the state is read, and close stores the
// state before it reads the count (both sequentially consistent): either this
// delivery sees kClosing, or close sees it in flight and waits for it.
void deliverMessage(double deltaSeconds, std::vector<unsigned char>* message, void* userData) {
  MidiInput* input = static_cast<MidiInput*>(userData);
  input->seconds += deltaSeconds;
  size_t size = message->size();
  if (size < 1 || size > 3) return;
  const unsigned char* bytes = message->data();
  if ((bytes[0] & 0x80) == 0 || bytes[0] == 0xF0 || bytes[0] == 0xF7) return;  // not a short message
  uint32_t packed = bytes[0];
  if (size > 1) packed |= uint32_t(bytes[1]) << 8;
  if (size > 2) packed |= uint32_t(bytes[2]) << 16;
  uint32_t milliseconds = static_cast<uint32_t>(input->seconds * 1000.0);

  input->inFlight.fetch_add(1);
  if (input->delivery.load() == kDelivering)
    input->callback(input, kMidiDataMessage, input->user, packed, milliseconds);
  input->inFlight.fetch_sub(1);
}

// GUI thread, after `delivery` left kDelivering: a delivery that saw
// kDelivering ends soon (the callback never waits), so this spins briefly.
void waitForDeliveries(MidiInput* input) {
  while (input->inFlight.load() != 0) std::this_thread::yield();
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

int midiInputCount() {
  silenceAudioLibraryMessages();  // ALSA and JACK print their failures themselves
  gDeviceList.devices.clear();
  gDeviceList.api = availableApi();
  if (gDeviceList.api == RtMidi::UNSPECIFIED) return 0;

  ErrorFlag errors;
  std::unique_ptr<RtMidiIn> probe = makeRtMidiIn(gDeviceList.api, kProbeClientName, &errors);
  if (probe == nullptr) return 0;
  try {
    unsigned count = probe->getPortCount();
    for (unsigned port = 0; port < count && !errors.failed.load(); ++port) {
      DeviceEntry device;
      device.backendName = probe->getPortName(port);
      device.backendPort = port;
      if (device.backendName.empty() || errors.failed.load()) continue;  // unreadable: not listed
      midiPortDisplayName(device.backendName.c_str(), gDeviceList.api == RtMidi::LINUX_ALSA, device.name);
      gDeviceList.devices.push_back(device);
    }
  } catch (const RtMidiError&) {
  } catch (const std::exception&) {
  }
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

MidiInput* midiInputOpen(int device, MidiCallback callback, void* user) {
  assert(callback != nullptr && "midiInputOpen needs a callback");
  if (device < 0 || device >= static_cast<int>(gDeviceList.devices.size())) return nullptr;
  const DeviceEntry& entry = gDeviceList.devices[device];

  auto input = std::make_unique<MidiInput>();
  input->callback = callback;
  input->user = user;
  input->rtmidi = makeRtMidiIn(gDeviceList.api, kClientName, &input->errors);
  if (input->rtmidi == nullptr) return nullptr;
  try {
    RtMidiIn& in = *input->rtmidi;
    in.ignoreTypes(true, false, false);  // drop system exclusive; keep timing clock and active sensing
    in.setCallback(deliverMessage, input.get());
    int port = currentPortNumber(in, input->errors, entry);
    if (port < 0) return nullptr;  // the port went away since the listing
    in.openPort(static_cast<unsigned>(port), kInputPortName);
    if (input->errors.failed.load() || !in.isPortOpen()) return nullptr;
  } catch (const RtMidiError&) {
    return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  MidiInput* opened = input.release();
  opened->callback(opened, kMidiOpenMessage, opened->user, 0, 0);
  return opened;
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

void midiInputClose(MidiInput* input) {
  if (input == nullptr) return;
  input->delivery.store(kClosing);
  waitForDeliveries(input);
  // Closes the port (ALSA: joins the input thread) and the backend client;
  // RtMidi's destructor does not throw, and calls nothing of ours after it.
  input->rtmidi.reset();
  input->callback(input, kMidiCloseMessage, input->user, 0, 0);
  delete input;
}
