// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop and its dispatch. GUI thread: one event at a time, each
// handler running to completion before the next event is taken; events that
// arrive meanwhile (mouse input, monitor ticks, gate texts) wait in order.
#include "app/event_loop.h"

#include <algorithm>
#include <string>

#include "app/audio_upkeep.h"
#include "app/edit_menu.h"
#include "app/envelope_sliders.h"
#include "app/examples_menu.h"
#include "app/file_menu.h"
#include "app/play_menu.h"
#include "app/key_notes.h"
#include "app/last_session.h"
#include "app/midi_device.h"
#include "app/undo_steps.h"
#include "core/program_version.h"
#include "core/state.h"
#include "editor/harmonic_spectrum.h"
#include "editor/playback_monitor.h"
#include "editor/waveform_canvas.h"
#include "morph/render_view.h"
#include "morph/slot_bar.h"
#include "morph/timeline.h"
#include "platform/gui.h"

namespace {

bool isSlotWidget(int n) { return n >= 1 && n <= kSlotCount; }

bool isSlider(int n) {
  return n == kAttackSlider || n == kDecaySlider || n == kSustainSlider || n == kReleaseSlider ||
         n == kResolutionSlider;
}

bool isEditMenuItem(const gui::Event& e) {
  return e.kind == gui::EventKind::Menu && (e.object == kUndoItem || e.object == kRedoItem);
}

void dispatchWidgetEvent(AppState& s, const gui::Event& e) {
  int n = e.object;
  if (isSlotWidget(n)) {
    handleSlotEvent(s, n, e);
    return;
  }
  // A slider's press and release only bound its step (app/undo_steps.h); its value comes with a change.
  if (isSlider(n) && e.type != gui::EventType::Changed) return;
  switch (n) {
    case kWaveCanvas: handleWaveCanvasEvent(s, e); break;
    case kClearButton: handleClearButton(s); break;
    case kRenderButton: handleRenderButton(s); break;
    case kLogCheckBox: handleLogToggle(s); break;
    case kSpectrumCanvas: handleSpectrumCanvasEvent(s, e); break;
    case kMidiCombo: selectMidiDevice(s); break;
    case kAttackSlider: handleAttackSlider(s); break;
    case kDecaySlider: handleDecaySlider(s); break;
    case kSustainSlider: handleSustainSlider(s); break;
    case kReleaseSlider: handleReleaseSlider(s); break;
    case kResolutionSlider: handleResolutionSlider(s); break;
    case kTimelineCanvas: handleTimelineEvent(s, e); break;
    default: break;  // render canvas, frames, labels: nothing to do
  }
}

}  // namespace

void dispatchEvent(AppState& s, const gui::Event& e) {
  s.lastEventObject = e.object;
  // Undo and Redo are no steps of their own; every other event may take one.
  const bool editItem = isEditMenuItem(e);
  if (!editItem) beginEventStep(s, e);
  // A double-click clears a slot, then goes on through the table like any event.
  if (e.kind == gui::EventKind::Widget && e.type == gui::EventType::LeftDoubleClick && isSlotWidget(e.object))
    handleSlotDoubleClick(s, e.object);

  switch (e.kind) {
    case gui::EventKind::Drop:
      if (isSlotWidget(e.object) || e.object == kSpectrumCanvas || e.object == kWaveCanvas) handleSlotDrop(s, e);
      markSessionChanged(s);
      break;
    case gui::EventKind::Custom:
      if (e.customCode == kMonitorTickCode) {
        handleMonitorTick(s);
      } else if (e.customCode == kGateTextCode && gui::statusBarExists()) {
        gui::setStatusField(kGateField, e.text);
      } else if (e.customCode == kQuitRequestCode) {
        s.quitRequested = true;
      } else if (e.customCode == kAudioLostCode) {
        handleAudioLost(s);
      } else if (e.customCode == kOpenAtStartCode) {
        handleOpenAtStart(s);
        markSessionChanged(s);
      }
      break;
    case gui::EventKind::Menu:
      if (e.object == kAboutItem) showAbout();
      if (e.object == kQuitItem) s.quitRequested = true;
      if (editItem) handleEditMenuItem(s, e.object);
      if (e.object >= kNewItem && e.object <= kImportItem) handleFileMenuItem(s, e.object);
      if (e.object >= kFirstExampleItem && e.object <= kLastExampleItem) handleExamplesMenuItem(s, e.object);
      if (e.object >= kVoices1Item && e.object <= kBandLimitOnItem) handlePlayMenuItem(s, e.object);
      markSessionChanged(s);
      break;
    case gui::EventKind::FileDrop:
      handleFileDrop(s, e);
      markSessionChanged(s);
      break;
    case gui::EventKind::FileChosen:
      handleChosenFile(s, e);
      markSessionChanged(s);
      break;
    case gui::EventKind::Widget:
      dispatchWidgetEvent(s, e);
      markSessionChanged(s);
      break;
    case gui::EventKind::Close:
      s.quitRequested = true;
      break;
    case gui::EventKind::Key:
      handleNoteKey(s, e);
      break;
    case gui::EventKind::FocusLost:
      releaseNoteKeys(s);  // a key let go elsewhere never reports its release here
      break;
    case gui::EventKind::None:
      break;
  }
  if (!editItem) endEventStep(s, e);
  if (e.kind == gui::EventKind::Widget || e.kind == gui::EventKind::Drop || e.kind == gui::EventKind::Menu ||
      e.kind == gui::EventKind::FileDrop || e.kind == gui::EventKind::FileChosen || e.kind == gui::EventKind::Custom)
    updateFileMenu(s);
  if (e.kind != gui::EventKind::Key && e.kind != gui::EventKind::None) showEditState(s);
}

void runEventLoop(AppState& s) {
  while (!s.quitRequested) {
    // Asleep until the next event, or until the last session is due to be kept
    // or the audio to try coming back.
    const int sessionDue = lastSessionWaitMs(s), audioDue = audioUpkeepWaitMs(s);
    const int due = sessionDue < 0 ? audioDue : audioDue < 0 ? sessionDue : std::min(sessionDue, audioDue);
    const gui::Event e = due < 0 ? gui::waitEvent() : gui::waitEventFor(due);
    if (e.kind != gui::EventKind::None) dispatchEvent(s, e);
    keepLastSession(s);
    keepAudio(s);
  }
}

// The version comes from the build, as the Debian package's does, so the two never disagree.
void showAbout() {
  const std::string text =
      std::string("Sonaquill v") + kProgramVersion + "\rWaveform Harmonics Morphing\rSound Synthesizer";
  gui::messageBox("About", text.c_str());
}
