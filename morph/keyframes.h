// The keyframe store: every stored harmonic set as 32 text elements
// "amplitude:sine:cosine;slot" in one list, grouped by slot, and the arrays the
// voice, the playback view and the render view read (morphAmp, phaseSin,
// phaseCos), rebuilt from the text after every change. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct AppState;

// One element, e.g. keyframeElement(0.3, -0.4, 2) for harmonic 1 of slot 2
// gives "0.5:0.3:-0.4;2" (the amplitude from the unrounded coefficients).
std::string keyframeElement(double sine, double cosine, int32_t slot);
int64_t keyframeSlot(std::string_view element);
double keyframeAmplitude(std::string_view element);
double keyframeSine(std::string_view element);
double keyframeCosine(std::string_view element);

// op "Add" (a = slot, store the editor's table), "Del" (a = slot), "Move"
// (a -> b), "Exch" (a <-> b); any other op changes no element. Afterwards the
// list is sorted by slot, the phases come from its first 32 elements and
// morphAmp holds one amplitude per element (both kept when the list is empty).
void editKeyframes(AppState& s, std::string_view op, int32_t a, int32_t b);

// The slot's amplitudes with the phases of the lowest stored slot into the
// editor, then the spectrum and the cycle redrawn.
void loadSlotIntoEditor(AppState& s, int32_t slot);

// Whether slot n holds a set (its elements are in the list).
bool slotStored(const AppState& s, int32_t slot);
