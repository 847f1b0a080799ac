// The Resolution slider sets the spacing of the morph render view's cycles.
// GUI thread only. The waterfall itself arrives with the keyframe store.
#include "morph/render_view.h"

#include "app/state.h"
#include "platform/gui.h"

constexpr int kRenderStepBase = 53;  // renderStep = 53 - Resolution (3..50 -> 50..3)

void handleResolutionSlider(AppState& s) { s.renderStep = kRenderStepBase - gui::sliderPosition(kResolutionSlider); }
