// Initial form of the state record. GUI thread, at startup, before any
// callback or thread exists (also used by tests to get a fresh record).
#include "app/state.h"

void initAppState(AppState& s) {
  s.noteFrequency.store(0.0);
  s.fadeFrequency.store(100.0);
  s.gate.store(0);
  s.releaseRequest.store(0);
  s.heldNotes = 0;
  s.heldBySource.fill(0);
  s.gateText.store("");
  s.voice = VoiceState{};
  s.playPosition.store(0);
  // The slider handlers' conversions of the sliders' start positions (1, 1000, 50, 1500).
  s.attackSeconds.store(1 / 1000.0);
  s.decaySeconds.store(1000 / 1000.0);
  s.sustainLevel.store(50 / 100.0);
  s.releaseSeconds.store(1500 / 1000.0);
  s.pastLastKey.store(1);
  s.audioStream = nullptr;
  s.monitorStopRequested.store(false);

  s.keyframes.clear();
  s.morphAmp.assign(1, 0.0);
  s.phaseSin.fill(0.0);
  s.phaseCos.fill(0.0);
  s.freeSlots.clear();  // filled with 1..8 once the slot widgets exist
  s.enabledKeyX.clear();
  s.keyOffsets.clear();
  s.keySampleOffset.assign(1, 0.0);
  for (int n = 1; n <= kSlotCount; ++n) {
    s.timelinePoints[n] = TimelinePoint{52.0 * (n - 1), 15.0, kGrey};
    s.dragOriginX[n] = 52.0 * (n - 1);
  }
  s.dragSegment = "Unpressed";
  s.renderStep = 0;
  s.renderLine.fill(0.0);
  s.dragSourceSlot = 0;
  s.droppedImage = -1;

  s.drawnPoints.clear();
  s.breakX.assign(1, 0.0);
  s.breakY.assign(1, 0.0);
  s.editorMode = 0;
  s.pickupPending = 0;
  s.sineCoeff.fill(0.0);
  s.cosineCoeff.fill(0.0);
  s.harmonicAmp.fill(0.0);
  s.dcOffset = 0.0;
  s.waveTable.fill(0.0);
  s.normalizeGain = 1.0;
  s.selectedHarmonic = 0;

  s.midiDeviceIndex = 0;
  s.midiInHandle = nullptr;
  s.comboDevice.clear();
  s.quitRequested = 0;
  s.eventGadget = 0;
  s.noteKeys = NoteKeys{};
  clearNoteHandoff(s.noteHandoff);
}
