// SPDX-License-Identifier: GPL-3.0-or-later
// The audio's comeback after its JACK server went away (see audio_upkeep.h). GUI thread.
#include "app/audio_upkeep.h"

#include <memory>
#include <string>

#include "core/state.h"
#include "editor/window_morph.h"
#include "engine/morph_unit.h"
#include "engine/note_input.h"
#include "engine/stamped_events.h"
#include "platform/audio_out.h"
#include "platform/deadline_call.h"
#include "platform/gui.h"
#include "platform/jack_audio.h"
#include "platform/midi_in.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRetryPeriod = std::chrono::milliseconds(500);  // a server back is heard within two seconds
// A server that answers opens a client in milliseconds; one that was stopped
// never answers, and the window must not wait for it.
constexpr int kReopenDeadlineMs = 1000;
// How long "Audio back" stays before the MIDI input's own word returns.
constexpr auto kBackNoticeTime = std::chrono::seconds(3);

void showAudioStatus(const char* text) {
  if (gui::statusBarExists()) gui::setStatusField(kMidiStatusField, text);
}

}  // namespace

void handleAudioLost(AppState& s) {
  AudioUpkeep& upkeep = s.audioUpkeep;
  if (upkeep.lost) return;
  upkeep.lost = true;
  upkeep.nextTry = Clock::now() + kRetryPeriod;
  upkeep.backNotice = false;
  showAudioStatus("Audio lost");
  setStampedDelivery(s, false);  // no callback takes the waiting messages any more
  // No cycle runs any more: the notes of the MIDI input are released here, as a
  // device's close releases them (a note-off can no longer arrive).
  if (s.midiInHandle != nullptr) midiInputCallback(s.midiInHandle, deviceMessage(MidiKind::DeviceClosed), static_cast<Engine*>(&s), 0);
}

int audioUpkeepWaitMs(const AppState& s) {
  const AudioUpkeep& upkeep = s.audioUpkeep;
  const bool trying = upkeep.lost && !upkeep.stuck;
  if (!trying && !upkeep.backNotice) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(upkeep.nextTry - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

void keepAudio(AppState& s) {
  AudioUpkeep& upkeep = s.audioUpkeep;
  if (upkeep.backNotice && Clock::now() >= upkeep.nextTry) {
    upkeep.backNotice = false;
    showAudioStatus(s.midiInHandle != nullptr ? "MIDI IN" : "No MIDI IN");
  }
  if (!upkeep.lost || upkeep.stuck || Clock::now() < upkeep.nextTry) return;
  upkeep.nextTry = Clock::now() + kRetryPeriod;
  JackAudio* jack = jackClientOf(s.audioStream);
  if (jack == nullptr) return;
  auto reopened = std::make_shared<bool>(false);
  if (!callWithDeadline([jack, reopened] { *reopened = reopenJackAudio(jack); }, nullptr, kReopenDeadlineMs)) {
    upkeep.stuck = true;  // left inside the library: the client is not touched again
    return;
  }
  if (!*reopened) return;  // no server yet

  // No callback runs until the activation: the rate and the unit built for it
  // are in place before the first one.
  const int rate = jackSampleRate(jack);
  if (rate != s.rate.sampleRate) {
    s.rate = engineRateFor(rate);
    publishMorph(s);
  }
  // The input's notes start afresh, before any cycle can hand a message on.
  if (s.midiInHandle != nullptr) midiInputCallback(s.midiInHandle, deviceMessage(MidiKind::DeviceOpened), static_cast<Engine*>(&s), 0);
  std::string source;
  midiInputSource(s.midiInHandle, source);
  auto active = std::make_shared<bool>(false);
  if (!callWithDeadline([jack, source, active] { *active = activateJackAudio(jack, source); }, nullptr,
                        kReopenDeadlineMs)) {
    upkeep.stuck = true;
    return;
  }
  if (!*active) return;
  setStampedDelivery(s, true);
  upkeep.lost = false;
  upkeep.backNotice = true;
  upkeep.nextTry = Clock::now() + kBackNoticeTime;
  showAudioStatus("Audio back");
}
