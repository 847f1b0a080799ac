// SPDX-License-Identifier: GPL-3.0-or-later
// The Play menu's items and handler. GUI thread.
#include "app/play_menu.h"

#include <iterator>

#include "core/state.h"
#include "engine/note_handoff.h"
#include "engine/stamped_events.h"
#include "platform/gui.h"

namespace {

// The menu's groups in menu order, each item a choice of the parameter table
// (whose menu texts they show), the first at firstItem.
struct MenuGroup {
  ParameterId id;
  int firstItem;
};
constexpr MenuGroup kMenuGroups[] = {{ParameterId::Voices, kVoices1Item},
                                     {ParameterId::BendRange, kBendOffItem},
                                     {ParameterId::Velocity, kVelocityOffItem},
                                     {ParameterId::BandLimit, kBandLimitOffItem}};
static_assert(kVoices1Item + std::size(kVoiceChoices) - 1 == kVoices16Item);
static_assert(kBendOffItem + std::size(kBendRangeChoices) - 1 == kBend12Item);
static_assert(kVelocityOffItem + std::size(kVelocityChoices) - 1 == kVelocityOnItem);
static_assert(kBandLimitOffItem + std::size(kBandLimitChoices) - 1 == kBandLimitOnItem);

// The parameter and the choice an item stands for; no choice for no item of the Play menu.
struct ItemChoice {
  ParameterId id;
  const ParameterChoice* choice;
};
ItemChoice choiceOfItem(int item) {
  for (const MenuGroup& group : kMenuGroups) {
    const auto& choices = parameter(group.id).choices;
    if (item >= group.firstItem && item < group.firstItem + static_cast<int>(choices.size()))
      return {group.id, &choices[static_cast<size_t>(item - group.firstItem)]};
  }
  return {ParameterId::Voices, nullptr};
}

int32_t playValue(const PlaySettings& play, ParameterId id) {
  switch (id) {
    case ParameterId::Voices: return play.voices;
    case ParameterId::BendRange: return play.bendRange;
    case ParameterId::Velocity: return play.velocity ? 1 : 0;
    case ParameterId::BandLimit: return play.bandLimit ? 1 : 0;
    default: return 0;  // no parameter of the Play menu
  }
}

void showTicks(const PlaySettings& play) {
  for (const MenuGroup& group : kMenuGroups) {
    const auto& choices = parameter(group.id).choices;
    for (size_t i = 0; i < choices.size(); ++i)
      gui::setMenuItemChecked(group.firstItem + static_cast<int>(i), choices[i].value == playValue(play, group.id));
  }
}

}  // namespace

void buildPlayMenu() {
  // Alt+P opens it from the keyboard (the title reads "Play").
  if (!gui::createMenu("&Play")) return;
  for (const MenuGroup& group : kMenuGroups) {
    if (group.firstItem != kMenuGroups[0].firstItem) gui::addMenuSeparator();
    const auto& choices = parameter(group.id).choices;
    for (size_t i = 0; i < choices.size(); ++i)
      gui::addMenuItem(group.firstItem + static_cast<int>(i), std::string(choices[i].menuText).c_str());
  }
  showTicks(PlaySettings{});
}

std::string playMenuItemText(int item) {
  const ItemChoice chosen = choiceOfItem(item);
  return chosen.choice != nullptr ? std::string(chosen.choice->menuText) : std::string{};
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
  const ItemChoice chosen = choiceOfItem(item);
  if (chosen.choice == nullptr) return;
  const int32_t value = chosen.choice->value;
  PlaySettings play = playSettingsOf(s);
  switch (chosen.id) {
    case ParameterId::Voices: play.voices = value; break;
    case ParameterId::BendRange: play.bendRange = value; break;
    case ParameterId::Velocity: play.velocity = value != 0; break;
    case ParameterId::BandLimit: play.bandLimit = value != 0; break;
    default: return;  // no parameter of the Play menu
  }
  applyPlaySettings(s, play);
}
