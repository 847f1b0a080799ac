// SPDX-License-Identifier: GPL-3.0-or-later
// send_jack_note: plays MIDI messages into a JACK MIDI input port; end-to-end
// tests use it as the keyboard of the program. Runs on its own main thread; the
// messages leave from the JACK process thread (tests/jack_midi_source.h).
//
//   send_jack_note [--timeout SECONDS] [--settle MS] [--client NAME] PATTERN COMMAND...
//
//   PATTERN  extended regular expression matched against the full names
//            ("client:port") of MIDI input ports, as jack_lsp does: "Sonaquill".
//   COMMAND  run in order:
//     on NOTE [VELOCITY]   note-on, channel 1 (status 0x90); velocity 100 if left out
//     off NOTE [VELOCITY]  note-off, channel 1 (status 0x80); velocity 0 if left out
//     raw HEX...           any message, one hex byte per word: raw f8 / raw c1 05
//     restrike NOTE [VEL]  note-off and note-on of NOTE in the same JACK cycle
//     sleep MS             pause of MS milliseconds of the server's frames (the
//                          port stays up): a busy machine that slows the
//                          server stretches the pause alike, so a note held
//                          for 1000 sounds for 1 s of the recording
//     wait                 only wait for the connection
//     serve                read further commands from standard input, one per
//                          line, until end of input or "quit"; prints "ok" after each
//
// The client ("send_jack_note" unless --client) has one MIDI output port, "out",
// on the server JACK_DEFAULT_SERVER names; it never starts a server. Once the
// port is up it prints "ready CLIENT:out". Before the first message it waits
// (up to --timeout seconds, default 10) until the port is connected to an input
// port matching PATTERN, connecting to such a port itself once one exists, then
// prints "connected PORT" and lets the receiver settle (--settle, default 100 ms:
// the program starts its input just after its port is connected). Each message
// is waited for until JACK has carried it to the receiver. Without real-time
// scheduling, a receiver that misses a cycle (an XRun) loses that cycle's MIDI:
// a warning on standard error says so, and a test may send again. Exit status
// 0 when everything was sent, 1 on a JACK failure or time-out, 2 on a usage
// error; the reason goes to standard error.
//
// The program opens the OUTPUT port of another client as its MIDI input, and
// lists devices only when it starts, so start send_jack_note first:
//
//   mkfifo "$dir/keys"
//   send_jack_note Sonaquill serve < "$dir/keys" > "$dir/sender.out" &
//   sender=$!
//   exec 3> "$dir/keys"                      # keep the command pipe open
//   until grep -q '^ready' "$dir/sender.out"; do sleep 0.05; done
//   sonaquill &                              # lists send_jack_note:out as device 0
//   echo "on 60 100" >&3                     # waits for the connection, then plays
//   until grep -q '^ok' "$dir/sender.out"; do sleep 0.05; done
//   ... the gate field shows "On" ...
//   echo "off 60" >&3
//   exec 3>&-; wait "$sender"                # end of input: exits 0
//
// Or in one go, started before the program: send_jack_note --timeout 20
// Sonaquill on 60 100 sleep 2000 off 60. Once the program has an input port of
// its own, a later send_jack_note connects to it directly.
#include "jack_midi_source.h"

#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kExitJack = 1;
constexpr int kExitUsage = 2;
constexpr int kDeliveryTimeoutMs = 2000;  // hundreds of cycles at any usual period

struct Options {
  double timeoutSeconds = 10.0;
  int settleMs = 100;
  std::string client = "send_jack_note";
  std::string pattern;
};

struct Sender {
  Options options;
  JackMidiSource* source = nullptr;
  bool connected = false;
};

void ignoreJackText(const char*) {}

// Waits until the server has run ms milliseconds of frames, counted in whole
// process cycles from now. False when the server stops running cycles (the
// wait gives up after ten times the pause and ten seconds more).
bool pauseServerTime(Sender& sender, int ms) {
  jack_client_t* client = jackMidiSourceClient(sender.source);
  const uint64_t frames = uint64_t(ms) * jack_get_sample_rate(client) / 1000;
  const uint64_t period = std::max<uint64_t>(1, jack_get_buffer_size(client));
  const uint64_t until = jackMidiSourceCycles(sender.source) + (frames + period - 1) / period;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(10 * int64_t(ms) + 10000);
  while (jackMidiSourceCycles(sender.source) < until) {
    if (std::chrono::steady_clock::now() > giveUp) {
      std::cerr << "send_jack_note: the server ran no cycles for the pause of " << ms << " ms\n";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool parseInteger(const std::string& word, int low, int high, int& out) {
  char* end = nullptr;
  long value = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// Connects the output port to every matching input port not yet connected.
// True when at least one matching input port is connected.
bool connectMatchingPorts(Sender& sender) {
  jack_client_t* client = jackMidiSourceClient(sender.source);
  jack_port_t* port = jackMidiSourcePort(sender.source);
  const char** names = jack_get_ports(client, sender.options.pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  if (names == nullptr) return false;
  bool connected = false;
  for (int i = 0; names[i] != nullptr; ++i) {
    if (!jack_port_connected_to(port, names[i])) jack_connect(client, jack_port_name(port), names[i]);
    if (jack_port_connected_to(port, names[i])) {
      if (!sender.connected) std::printf("connected %s\n", names[i]);
      connected = true;
    }
  }
  jack_free(names);
  return connected;
}

bool ensureConnection(Sender& sender) {
  if (sender.connected) return true;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(sender.options.timeoutSeconds * 1000.0));
  while (!connectMatchingPorts(sender)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "send_jack_note: no MIDI input port matching \"%s\" got connected within %g s\n",
                   sender.options.pattern.c_str(), sender.options.timeoutSeconds);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sender.connected = true;
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(sender.options.settleMs));
  return true;
}

// The messages are queued together, so they leave in one cycle.
bool sendMessages(Sender& sender, const std::vector<std::vector<uint8_t>>& messages) {
  if (!ensureConnection(sender)) return false;
  uint64_t xruns = jackMidiSourceXruns(sender.source);
  bool queued = true;
  for (const std::vector<uint8_t>& bytes : messages)
    queued = queued && jackMidiSourceQueue(sender.source, bytes.data(), static_cast<int>(bytes.size()));
  if (!queued || !jackMidiSourceWaitDelivered(sender.source, kDeliveryTimeoutMs)) {
    std::fprintf(stderr, "send_jack_note: JACK did not carry the message (is the server still running?)\n");
    return false;
  }
  // A receiver that missed that cycle lost the message; the caller may send again.
  if (jackMidiSourceXruns(sender.source) != xruns)
    std::fprintf(stderr, "send_jack_note: warning: JACK reported an XRun while sending; the message may be lost\n");
  return true;
}
bool sendMessage(Sender& sender, const std::vector<uint8_t>& bytes) { return sendMessages(sender, {bytes}); }

// Runs the commands in words[at...]; returns an exit status (0: all done).
// `serve` reads more commands from standard input.
int runCommands(Sender& sender, const std::vector<std::string>& words) {
  size_t at = 0;
  auto usage = [&](const std::string& what) {
    std::fprintf(stderr, "send_jack_note: %s\n", what.c_str());
    return kExitUsage;
  };
  while (at < words.size()) {
    const std::string& command = words[at++];
    auto hasNumber = [&] { return at < words.size() && !words[at].empty() && std::isdigit((unsigned char)words[at][0]); };
    if (command == "on" || command == "off") {
      int note = 0, velocity = command == "on" ? 100 : 0;
      if (at >= words.size() || !parseInteger(words[at++], 0, 127, note))
        return usage(command + " needs a note number 0..127");
      if (hasNumber() && !parseInteger(words[at++], 0, 127, velocity))
        return usage(command + ": velocity must be 0..127");
      uint8_t status = command == "on" ? 0x90 : 0x80;
      if (!sendMessage(sender, {status, uint8_t(note), uint8_t(velocity)})) return kExitJack;
    } else if (command == "restrike") {
      int note = 0, velocity = 100;
      if (at >= words.size() || !parseInteger(words[at++], 0, 127, note)) return usage("restrike needs a note number 0..127");
      if (hasNumber() && !parseInteger(words[at++], 1, 127, velocity)) return usage("restrike: velocity must be 1..127");
      if (!sendMessages(sender, {{0x80, uint8_t(note), 0}, {0x90, uint8_t(note), uint8_t(velocity)}})) return kExitJack;
    } else if (command == "raw") {
      std::vector<uint8_t> bytes;
      int byte = 0;
      while (at < words.size() && parseInteger("0x" + words[at], 0, 255, byte)) {
        bytes.push_back(uint8_t(byte));
        ++at;
      }
      if (bytes.empty() || bytes.size() > size_t(kJackMidiSourceMaxBytes))
        return usage("raw needs 1.." + std::to_string(kJackMidiSourceMaxBytes) + " hex bytes");
      if (!sendMessage(sender, bytes)) return kExitJack;
    } else if (command == "sleep") {
      int ms = 0;
      if (at >= words.size() || !parseInteger(words[at++], 0, 3600000, ms)) return usage("sleep needs milliseconds");
      if (!pauseServerTime(sender, ms)) return kExitJack;
    } else if (command == "wait") {
      if (!ensureConnection(sender)) return kExitJack;
    } else if (command == "serve") {
      std::string line;
      while (std::getline(std::cin, line)) {
        std::istringstream split(line);
        std::vector<std::string> lineWords;
        for (std::string word; split >> word;) lineWords.push_back(word);
        if (lineWords.empty()) continue;
        if (lineWords[0] == "quit") break;
        if (lineWords[0] == "serve") return usage("serve cannot be nested");
        int status = runCommands(sender, lineWords);
        if (status != 0) return status;
        std::printf("ok\n");
        std::fflush(stdout);
      }
    } else {
      return usage("unknown command \"" + command + "\" (on, off, restrike, raw, sleep, wait, serve)");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Sender sender;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--timeout" && hasValue) {
      sender.options.timeoutSeconds = std::atof(argv[++i]);
    } else if (arg == "--settle" && hasValue) {
      if (!parseInteger(argv[++i], 0, 60000, sender.options.settleMs)) {
        std::fprintf(stderr, "send_jack_note: --settle needs milliseconds\n");
        return kExitUsage;
      }
    } else if (arg == "--client" && hasValue) {
      sender.options.client = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "send_jack_note: unknown option %s\n", arg.c_str());
      return kExitUsage;
    } else {
      words.push_back(arg);
    }
  }
  if (words.size() < 2) {
    std::fprintf(stderr,
                 "usage: send_jack_note [--timeout SECONDS] [--settle MS] [--client NAME] PATTERN COMMAND...\n"
                 "commands: on NOTE [VEL] | off NOTE [VEL] | restrike NOTE [VEL] | raw HEX... | sleep MS | wait | serve\n");
    return kExitUsage;
  }
  sender.options.pattern = words[0];
  words.erase(words.begin());

  jack_set_error_function(ignoreJackText);  // our own message says what failed
  jack_set_info_function(ignoreJackText);
  std::string error;
  sender.source = jackMidiSourceOpen(sender.options.client.c_str(), "out", error);
  if (sender.source == nullptr) {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    std::fprintf(stderr, "send_jack_note: %s (server \"%s\")\n", error.c_str(), server ? server : "default");
    return kExitJack;
  }
  std::printf("ready %s\n", jackMidiSourcePortName(sender.source));
  std::fflush(stdout);

  int status = runCommands(sender, words);
  jackMidiSourceClose(sender.source);
  return status;
}
