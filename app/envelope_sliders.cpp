// SPDX-License-Identifier: GPL-3.0-or-later
// The envelope sliders' values to the engine. GUI thread.
#include "app/envelope_sliders.h"

#include "core/state.h"
#include "platform/gui.h"

// Each handler reads its slider's present position from the widget, takes no event, and stores the
// converted value in one field, so it can run after any change of position.
void handleAttackSlider(AppState& s) {
  s.attackSeconds.store(engineValue(ParameterId::Attack, gui::sliderPosition(kAttackSlider)));
}
void handleDecaySlider(AppState& s) {
  s.decaySeconds.store(engineValue(ParameterId::Decay, gui::sliderPosition(kDecaySlider)));
}
// Sustain goes out as a level, the other three as seconds.
void handleSustainSlider(AppState& s) {
  s.sustainLevel.store(engineValue(ParameterId::Sustain, gui::sliderPosition(kSustainSlider)));
}
void handleReleaseSlider(AppState& s) {
  s.releaseSeconds.store(engineValue(ParameterId::Release, gui::sliderPosition(kReleaseSlider)));
}
