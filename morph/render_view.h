// SPDX-License-Identifier: GPL-3.0-or-later
// The morph render view: a waterfall of single cycles of the voice along the
// morph, on the render canvas, with its table on the clipboard. GUI thread only.
#pragma once

struct AppState;

constexpr int kRenderStepBase = 53;  // renderStep = 53 - Resolution (slider 3..50 -> 50..3)

// renderStep from the Resolution slider, as every caller sets it before a rendering.
void resetRenderStep(AppState& s);

// Draws the waterfall and puts its table on the clipboard. Needs at least one
// stored slot (the cycles are the voice's morph values).
void renderMorphView(AppState& s);

void handleResolutionSlider(AppState& s);
