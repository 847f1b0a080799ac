// SPDX-License-Identifier: GPL-3.0-or-later
// jack_port_wait [--timeout SECONDS] [--name CLIENT] PORT [PEER]: waits until the JACK port
// PORT exists (and, with PEER, is connected to a port whose full name matches
// the extended regular expression PEER), on the server JACK_DEFAULT_SERVER
// names; it never starts a server. Exit status 0 when it came, 1 after the
// time-out (default 10 s) with what the server has on standard error, 2 on a
// usage error.
//
// End-to-end tests wait with it instead of calling jack_lsp in a loop: one
// client for the whole wait, named CLIENT (a name of the test's own: clients
// of one name on different servers get in each other's way as they open). A JACK server that sees many short-lived clients
// come and go can fail to create another client meanwhile (the program's own,
// at its start), and the program would then find no server.
#include <jack/jack.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

namespace {

void ignoreJackText(const char*) {}

bool connectedToPeer(jack_port_t* port, const std::regex& peer) {
  const char** connections = jack_port_get_connections(port);
  bool found = false;
  for (int i = 0; connections != nullptr && connections[i] != nullptr && !found; ++i)
    found = std::regex_search(connections[i], peer);
  jack_free(connections);
  return found;
}

void printPorts(jack_client_t* client) {
  const char** ports = jack_get_ports(client, nullptr, nullptr, 0);
  std::fputs("jack_port_wait: the server has", stderr);
  for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) std::fprintf(stderr, " %s", ports[i]);
  std::fputs("\n", stderr);
  jack_free(ports);
}

}  // namespace

int main(int argc, char** argv) {
  double timeoutSeconds = 10;
  const char* clientName = "jack_port_wait";
  int at = 1;
  while (at + 1 < argc && (std::strcmp(argv[at], "--timeout") == 0 || std::strcmp(argv[at], "--name") == 0)) {
    if (argv[at][2] == 't') timeoutSeconds = std::atof(argv[at + 1]);
    else clientName = argv[at + 1];
    at += 2;
  }
  if (argc - at < 1 || argc - at > 2 || timeoutSeconds <= 0) {
    std::fputs("usage: jack_port_wait [--timeout SECONDS] [--name CLIENT] PORT [PEER]\n", stderr);
    return 2;
  }
  const char* portName = argv[at];
  const bool wantPeer = argc - at == 2;
  std::regex peer;
  try {
    if (wantPeer) peer = std::regex(argv[at + 1], std::regex::extended);
  } catch (const std::regex_error&) {
    std::fputs("jack_port_wait: PEER is no extended regular expression\n", stderr);
    return 2;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  jack_set_error_function(ignoreJackText);
  jack_set_info_function(ignoreJackText);
  jack_client_t* client = nullptr;
  while (client == nullptr) {  // the server may not answer yet
    jack_status_t status{};
    client = jack_client_open(clientName, JackNoStartServer, &status);
    if (client != nullptr) break;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fputs("jack_port_wait: no JACK server answers\n", stderr);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  int code = 1;
  while (true) {
    jack_port_t* port = jack_port_by_name(client, portName);
    if (port != nullptr && (!wantPeer || connectedToPeer(port, peer))) {
      code = 0;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "jack_port_wait: %s %s\n", portName,
                   port == nullptr ? "never appeared" : "was never connected as asked");
      printPorts(client);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  jack_client_close(client);
  return code;
}
