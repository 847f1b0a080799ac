// SPDX-License-Identifier: GPL-3.0-or-later
// The Play menu's items and handler. GUI thread.
#include "app/play_menu.h"

#include <iterator>

#include "core/state.h"
#include "engine/note_handoff.h"
#include "engine/stamped_events.h"
#include "platform/gui.h"

namespace {

constexpr const char* kVoiceTexts[] = {"1 Voice", "2 Voices", "4 Voices", "8 Voices", "16 Voices"};
constexpr const char* kBendTexts[] = {"Pitch Bend Off", "Pitch Bend \u00b12", "Pitch Bend \u00b112"};
constexpr int kVoiceItemCount = static_cast<int>(std::size(kVoiceChoices));
constexpr int kBendItemCount = static_cast<int>(std::size(kBendRangeChoices));
static_assert(kVoices1Item + kVoiceItemCount - 1 == kVoices16Item);
static_assert(kBendOffItem + kBendItemCount - 1 == kBend12Item);

void showTicks(const PlaySettings& play) {
  for (int i = 0; i < kVoiceItemCount; ++i) gui::setMenuItemChecked(kVoices1Item + i, kVoiceChoices[i] == play.voices);
  for (int i = 0; i < kBendItemCount; ++i)
    gui::setMenuItemChecked(kBendOffItem + i, kBendRangeChoices[i] == play.bendRange);
  gui::setMenuItemChecked(kVelocityOffItem, !play.velocity);
  gui::setMenuItemChecked(kVelocityOnItem, play.velocity);
  gui::setMenuItemChecked(kBandLimitOffItem, !play.bandLimit);
  gui::setMenuItemChecked(kBandLimitOnItem, play.bandLimit);
}

}  // namespace

void buildPlayMenu() {
  // Alt+P opens it from the keyboard (the title reads "Play").
  if (!gui::createMenu("&Play")) return;
  for (int item = kVoices1Item; item <= kVoices16Item; ++item) gui::addMenuItem(item, playMenuItemText(item).c_str());
  gui::addMenuSeparator();
  for (int item = kBendOffItem; item <= kBend12Item; ++item) gui::addMenuItem(item, playMenuItemText(item).c_str());
  gui::addMenuSeparator();
  for (int item : {kVelocityOffItem, kVelocityOnItem}) gui::addMenuItem(item, playMenuItemText(item).c_str());
  gui::addMenuSeparator();
  for (int item : {kBandLimitOffItem, kBandLimitOnItem}) gui::addMenuItem(item, playMenuItemText(item).c_str());
  showTicks(PlaySettings{});
}

std::string playMenuItemText(int item) {
  if (item >= kVoices1Item && item <= kVoices16Item) return kVoiceTexts[item - kVoices1Item];
  if (item >= kBendOffItem && item <= kBend12Item) return kBendTexts[item - kBendOffItem];
  switch (item) {
    case kVelocityOffItem: return "Velocity Off";
    case kVelocityOnItem: return "Velocity On";
    case kBandLimitOffItem: return "Band Limit Off";
    case kBandLimitOnItem: return "Band Limit On";
    default: return {};
  }
}

PlaySettings playSettingsOf(const AppState& s) {
  PlaySettings play;
  play.voices = s.voicesChosen.load();
  play.bendRange = s.bendRange.load();
  play.velocity = s.velocityOn.load() != 0;
  play.bandLimit = s.bandLimitOn.load() != 0;
  return play;
}

void applyPlaySettings(AppState& s, const PlaySettings& play) {
  const bool newCount = play.voices != s.voicesChosen.load();
  s.voicesChosen.store(play.voices);
  s.bendRange.store(play.bendRange);
  s.velocityOn.store(play.velocity ? 1 : 0);
  s.bandLimitOn.store(play.bandLimit ? 1 : 0);
  // The note input takes the new count at its next message: this one, so
  // that the notes of the old count end now rather than at the next key.
  if (newCount) sendKeyMessage(s, controllerMessage(kAllNotesOffController, 0));
  showTicks(play);
}

void handlePlayMenuItem(AppState& s, int item) {
  PlaySettings play = playSettingsOf(s);
  if (item >= kVoices1Item && item <= kVoices16Item) play.voices = kVoiceChoices[item - kVoices1Item];
  if (item >= kBendOffItem && item <= kBend12Item) play.bendRange = kBendRangeChoices[item - kBendOffItem];
  if (item == kVelocityOffItem || item == kVelocityOnItem) play.velocity = item == kVelocityOnItem;
  if (item == kBandLimitOffItem || item == kBandLimitOnItem) play.bandLimit = item == kBandLimitOnItem;
  applyPlaySettings(s, play);
}
