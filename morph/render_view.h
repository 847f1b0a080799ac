// The morph render view's Resolution slider. GUI thread only.
#pragma once

struct AppState;

void handleResolutionSlider(AppState& s);
