// SPDX-License-Identifier: GPL-3.0-or-later
// Startup, window layout and shutdown. GUI thread.
// Order matters: the MIDI callback may run from openMidiInput on, the audio
// callback from startAudioOutput on, the monitor from its thread start on, and
// each finds every list, array, widget and image it touches already there.
// Shutdown stops audio, MIDI and the monitor, in that order, before release.
#include "app/startup.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/edit_menu.h"
#include "app/event_loop.h"
#include "app/file_menu.h"
#include "app/play_menu.h"
#include "app/last_session.h"
#include "app/midi_device.h"
#include "app/window_caption.h"
#include "app/window_layout.h"
#include "core/state.h"
#include "editor/canvas_geometry.h"
#include "editor/playback_monitor.h"
#include "editor/resynthesis.h"
#include "app/monitor_thread.h"
#include "engine/morph_unit.h"
#include "engine/stamped_events.h"
#include "engine/voice.h"
#include "morph/timeline.h"
#include "platform/audio_out.h"
#include "platform/gui.h"
#include "platform/jack_audio.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"
#include "platform/quiet_libraries.h"

namespace {

constexpr double kSuggestedLatency = 0.075;  // seconds
// How long shutdown waits for the audio library to stop the stream and end.
// A healthy server takes a few milliseconds; a lost one never answers, and
// the rest of shutdown fits in what remains of two seconds.
constexpr int kAudioStopDeadlineMs = 1000;
// How long startup waits for the audio library to start and open the stream:
// a healthy start takes well under a second, also on a slow machine; a server
// that was stopped (SIGSTOP) never answers, and the "PortAudio" box says so.
constexpr int kAudioStartDeadlineMs = 5000;
// The program's client on a sound server, for JACK tools (patchbays, session
// managers); the MIDI input's client asks for the same name.
constexpr const char* kAudioClientName = "Sonaquill";
// The MIDI library's close at shutdown. After an audio stop that finished, the
// server answers: a close that is only slow (a loaded machine) gets 1.5 s,
// so that the program's client leaves the server cleanly. After an audio stop
// left waiting the server is lost: the close gets a device choice's time, and
// the whole shutdown stays within three seconds either way.
constexpr int kMidiShutdownCloseDeadlineMs = 1500;

// Ctrl+C in the terminal or a plain kill ends the program the way the close
// box does, so the audio device and the MIDI input are released in order.
// Posting is lock-free and its one system call is write(): safe in a handler.
// The request has a slot of its own, so a full event ring cannot lose it.
extern "C" void requestQuit(int) { postLatest(kQuitRequestCode, nullptr); }


}  // namespace

void quitOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = requestQuit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // a closed terminal or a logout: the last change is still kept
  gui::closeModalsOn(kQuitRequestCode);  // the About box open must not hold the end back
}

// Ends the process at once, with code 0: a helper thread waits inside a
// library for a server that no longer answers, and the usual end (static
// destructors, the libraries' own clean-up) could wait for it for ever.
[[noreturn]] void endWithoutTheLibraries() {
  std::fflush(nullptr);
  _exit(0);
}

void reportAudioError(AudioStatus status, bool libraryInitialised) {
  gui::messageBox("PortAudio", status.errorText);
  if (libraryInitialised) terminateAudioOutput();
}

bool buildMainWindow(AppState& s) {
  if (!gui::openMainWindow(kMainWindow, kClientWidth, kClientHeight, kProgramCaption)) return false;

  buildInstrumentControls(s);
  gui::createFrame(kMidiFrame, 570, 300, 200, 40, "MIDI Device");

  buildFileMenu(FileMenuKind::Program);
  buildEditMenu();
  buildPlayMenu();
  if (gui::createMenu("?")) gui::addMenuItem(kAboutItem, "About");

  gui::createCombo(kMidiCombo, 600, 315, 140, 20);
  if (listMidiDevices(s) > 0) {
    gui::setComboSelection(kMidiCombo, 0);
    s.midiDeviceIndex = s.comboDevice.empty() ? -1 : s.comboDevice[0];
  } else {
    s.midiDeviceIndex = -1;
  }

  gui::createStatusBar({100, 100, 30});
  gui::bindEscapeToMenuItem(kQuitItem);
  return true;
}

bool shutdown(AppState& s) {
  // Abort, wait while active, terminate; window events meanwhile are taken,
  // not handled. A lost device leaves the stream to the library for good.
  const bool audioEnded = stopAudioOutput(s.audioStream, kAudioStopDeadlineMs, [] { gui::waitEventFor(1); });
  if (audioEnded) s.audioStream = nullptr;
  const bool midiEnded = closeMidiInput(s, audioEnded ? kMidiShutdownCloseDeadlineMs : kMidiChoiceCloseDeadlineMs);
  s.monitorStopRequested.store(true);
  if (s.monitorThread.joinable()) s.monitorThread.join();
  if (audioEnded) freeAllMorphUnits(s);  // no audio callback can hold a unit any more
  gui::releaseToolkit();
  return audioEnded && midiEnded;
}

int runProgram(const char* fileToOpen, const std::vector<std::string>& toolkitArguments) {
  if (!gui::initToolkit(toolkitArguments)) {
    std::fputs("sonaquill: no display to open a window on\n", stderr);
    return 0;
  }
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  initAppState(s);
  s.gateTextChanged = postGateTextQuietly;
  gui::createImage(kThumbnailImage, kCanvasWidth, kCanvasHeight);

  silenceAudioLibraryMessages();  // the probing outcome shows in the window, not the terminal
  AudioOutput* stream = nullptr;
  bool libraryInitialised = false;
  // The window's engine travels as user data, so the callback needs no global.
  Engine* engine = &s;
  const AudioStatus result = startAudioOutputLibrary(kAudioClientName, &stream, kSuggestedLatency, renderAudio, engine,
                                                     kAudioStartDeadlineMs, libraryInitialised);
  if (!result.ok()) {
    reportAudioError(result, libraryInitialised);
    gui::releaseToolkit();
    if (result.noAnswer) endWithoutTheLibraries();
    return 0;
  }
  s.audioStream = stream;
  s.rate = engineRateFor(audioSampleRate(stream));  // before any callback runs
  s.audioClock = [](void* output) { return audioClockSeconds(static_cast<AudioOutput*>(output)); };
  s.audioClockUser = stream;
  useJackClientForMidi(jackClientOf(stream));
  if (JackAudio* jack = jackClientOf(stream))
    setJackLostNotice(jack, [](void*) { postLatest(kAudioLostCode, nullptr); }, nullptr);
  s.midiDeviceIndex = 0;
  s.midiInHandle = nullptr;

  // From the window's first showing on, a kill or Ctrl+C ends the program in
  // order, also while the MIDI input is still starting (up to its deadline on
  // a busy server): the request waits in the queue for the event loop.
  s.quitRequested = false;
  quitOnTerminationSignals();
  if (!buildMainWindow(s)) {
    if (!shutdown(s)) endWithoutTheLibraries();
    return 0;
  }
  // The audio first: on a JACK server the MIDI input is the audio client's
  // own port, which takes connections once the client is active.
  // A failure leaves the program running silently, every message handed on at once.
  if (startAudioOutput(stream)) setStampedDelivery(s, true);
  startMidiInput(s);
  s.monitorThread = std::thread(playbackMonitor, std::ref(s));
  startLastSession(s);
  if (fileToOpen != nullptr) openAtStart(s, fileToOpen);  // once the window has shown its first form
  runEventLoop(s);
  finishLastSession(s);
  // A library left waiting for a server that no longer answers may still hold
  // the record (the stream's callback, a MIDI client): the process ends
  // around it.
  if (!shutdown(s)) endWithoutTheLibraries();
  return 0;
}
