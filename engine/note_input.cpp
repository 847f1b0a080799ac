// Real-time rule: runs on the MIDI service's thread; never allocates, locks, logs, throws or calls the GUI except postLatest.
//
// Worked example (channel 1): note-on 60, note-on 64, note-off 60, note-off 64
//   on 60   heldNotes 1, gate 1 "On", noteFrequency 261.63
//   on 64   heldNotes 2, noteFrequency 329.63 (legato: the envelope runs on)
//   off 60  heldNotes 1, the pitch stays at 329.63
//   off 64  heldNotes 0, gate 0 "Off", fadeFrequency 329.63, release request raised
// Every data message, whatever its status, re-posts the gate text to the GUI
// thread, into its latest-value slot: after a GUI stall the field shows the
// text in force, however many messages came meanwhile.
#include "engine/note_input.h"

#include <cmath>

#include "core/state.h"
#include "engine/note_handoff.h"
#include "platform/midi_in.h"
#include "platform/posted_events.h"

namespace {

constexpr uint32_t kNoteOn = 0x90;   // channel 1 only
constexpr uint32_t kNoteOff = 0x80;  // channel 1 only
constexpr uint32_t kDataByteMask = 0x7F;  // MIDI data bytes carry 7 bits
constexpr const char* kGateOn = "On";
constexpr const char* kGateOff = "Off";

// One held note fewer; at the last one the gate falls and the audio thread is
// asked to clear the envelope's latch flags. The gate falls before the request
// is raised, so the audio thread never consumes the request and then re-latches
// on a gate that is still up.
void releaseStep(AppState& s) {
  if (s.heldNotes > 0) --s.heldNotes;
  if (s.heldNotes == 0) {
    s.fadeFrequency.store(s.noteFrequency.load());
    s.gate.store(0);
    s.gateText.store(kGateOff);
    s.releaseRequest.store(1);
  }
}

}  // namespace

void midiInputCallback(MidiInput* /*input*/, uint32_t kind, void* user, uint32_t data, uint32_t /*timestamp*/) {
  handOverDeviceMessage(*static_cast<AppState*>(user), kind, data);
}

// Runs on the thread holding the note turn: the MIDI thread, or the GUI thread
// when a key note or a message left while it held the turn is run there.
void applyNoteMessage(AppState& s, uint32_t kind, uint32_t data) {
  if (kind == kMidiCloseMessage) {
    // The envelope flags and fadeFrequency stay: the voice just goes into its release.
    s.heldNotes = 0;
    s.gate.store(0);
    s.gateText.store(kGateOff);
    return;
  }
  if (kind != kMidiDataMessage) return;

  // Data bytes are 7-bit: a malformed stream's note 200 would otherwise give
  // a phase step above one cycle per sample.
  const uint32_t status = data & 0xFF;
  const uint32_t note = (data >> 8) & kDataByteMask;
  const uint32_t velocity = (data >> 16) & kDataByteMask;
  if (status == kNoteOn && velocity != 0) {
    // The frequency goes out before the gate, so the audio thread never sees a
    // raised gate without its note.
    s.noteFrequency.store(440.0 * std::pow(2.0, (static_cast<double>(note) - 69) / 12));
    if (s.heldNotes == 0) {
      s.gate.store(1);
      s.gateText.store(kGateOn);
    }
    ++s.heldNotes;
  } else if (status == kNoteOn || status == kNoteOff) {
    releaseStep(s);
  }
  postLatest(kGateTextCode, s.gateText.load());
}
