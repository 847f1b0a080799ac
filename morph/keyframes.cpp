// The keyframe store. GUI thread only.
//
// Example: slots 5, 2 and 7 stored in that order leave the list as slot 2's 32
// elements, then slot 5's, then slot 7's (the sort keeps each group's harmonic
// order); morphAmp then holds 96 amplitudes, slot 2's first, and the phases
// come from slot 2. "Exch" 2 and 7 marks slot 2's elements ";A" and slot 7's
// ";B" in one walk, then renumbers A to 7 and B to 2 in a second, so no element
// is renumbered twice.
#include "morph/keyframes.h"

#include <cassert>
#include <cmath>

#include "core/state.h"
#include "core/text_fields.h"
#include "editor/analysis.h"
#include "editor/canvas_geometry.h"
#include "editor/harmonic_spectrum.h"
#include "editor/resynthesis.h"
#include "morph/render_view.h"
#include "platform/gui.h"

namespace {

std::string_view beforeSlot(std::string_view element) { return element.substr(0, element.find(';')); }

std::string withSlotText(std::string_view element, std::string_view slotText) {
  std::string text(beforeSlot(element));
  text += ';';
  text += slotText;
  return text;
}

// Every element for which pick() holds is removed; the walk goes on with the
// element that followed.
template <typename Pick>
void removeElements(std::vector<std::string>& list, Pick pick) {
  std::erase_if(list, [&](const std::string& element) { return pick(element); });
}

void exchangeSlots(std::vector<std::string>& list, int32_t a, int32_t b) {
  // A marked element reads as slot 0, so it is never marked "B" as well.
  for (std::string& element : list) {
    if (keyframeSlot(element) == a) element = withSlotText(element, "A");
    if (keyframeSlot(element) == b) element = withSlotText(element, "B");
  }
  for (std::string& element : list) {
    if (textField(element, 2, ';') == "A") element = withSlotText(element, formatInteger(b));
    if (textField(element, 2, ';') == "B") element = withSlotText(element, formatInteger(a));
  }
}

void appendEditorHarmonics(AppState& s, int32_t slot) {
  for (int h = 0; h < kHarmonicCount; ++h) s.keyframes.push_back(keyframeElement(s.sineCoeff[h], s.cosineCoeff[h], slot));
}

void rebuildMorphArrays(AppState& s) {
  if (s.keyframes.empty()) return;  // the arrays keep describing the last non-empty list
  assert(s.keyframes.size() >= kHarmonicCount && "a stored slot has 32 elements");
  for (int h = 0; h < kHarmonicCount; ++h) {
    const std::string& element = s.keyframes[h];
    const double sine = keyframeSine(element), cosine = keyframeCosine(element);
    // A harmonic without a phase (both coefficients zero, of either sign) is a
    // pure cosine; atan2 would turn a "-0" cosine into half a turn.
    const double theta = (sine == 0.0 && cosine == 0.0) ? 0.0 : std::atan2(sine, cosine);
    s.phaseSin[h] = std::sin(theta);
    s.phaseCos[h] = std::cos(theta);
  }
  s.morphAmp.resize(s.keyframes.size());
  for (size_t i = 0; i < s.keyframes.size(); ++i) s.morphAmp[i] = keyframeAmplitude(s.keyframes[i]);
}

}  // namespace

std::string keyframeElement(double sine, double cosine, int32_t slot) {
  const double amplitude = std::pow(sine * sine + cosine * cosine + 0.0, 0.5);
  return formatDecimal(amplitude) + ":" + formatDecimal(sine) + ":" + formatDecimal(cosine) + ";" +
         formatInteger(slot);
}

int64_t keyframeSlot(std::string_view element) { return parseInteger(textField(element, 2, ';')); }
double keyframeAmplitude(std::string_view element) { return parseDecimal(textField(element, 1, ':')); }
double keyframeSine(std::string_view element) { return parseDecimal(textField(element, 2, ':')); }
// Field 3 is "cosine;slot": the number ends at the ";".
double keyframeCosine(std::string_view element) { return parseDecimal(textField(element, 3, ':')); }

void editKeyframes(AppState& s, std::string_view op, int32_t a, int32_t b) {
  resetRenderStep(s);
  const int64_t slotA = a;  // slots compare as 64-bit values
  if (op == "Move") {
    for (std::string& element : s.keyframes) {
      if (keyframeSlot(element) == slotA) element = withSlotText(element, formatInteger(b));
    }
  } else if (op == "Exch") {
    exchangeSlots(s.keyframes, a, b);
  } else if (op == "Del") {
    removeElements(s.keyframes, [&](const std::string& e) { return keyframeSlot(e) == slotA; });
  } else if (op == "Add") {
    removeElements(s.keyframes, [&](const std::string& e) { return keyframeSlot(e) == slotA; });
    analyzeHarmonics(s, AnalysisSource::Table);
    drawSpectrum(s);
    appendEditorHarmonics(s, a);
  }
  sortByField(s.keyframes, 2);
  rebuildMorphArrays(s);

  if (s.drawnPoints.empty() && s.keyframes.empty()) {
    gui::setWidgetEnabled(kLogCheckBox, false);
    blankCanvas(kSpectrumCanvas);
  }
}

void loadSlotIntoEditor(AppState& s, int32_t slot) {
  int k = -1;
  for (const std::string& element : s.keyframes) {
    if (keyframeSlot(element) != slot) continue;
    const double amplitude = keyframeAmplitude(element);
    k += 1;
    assert(k < kHarmonicCount && "a stored slot has 32 elements");
    s.harmonicAmp[k] = amplitude;
    s.cosineCoeff[k] = amplitude * s.phaseCos[k];
    s.sineCoeff[k] = amplitude * s.phaseSin[k];
  }
  drawSpectrum(s);
  resynthesize(s, 0);
}

bool slotStored(const AppState& s, int32_t slot) {
  for (const std::string& element : s.keyframes) {
    if (keyframeSlot(element) == slot) return true;
  }
  return false;
}
