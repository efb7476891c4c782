// The frame driver's reactions to the events a game tick leaves, other than
// sound: the hints request, the status line ("picked up (kind K, amount A)",
// "YOU DIED", "LEVEL UP! now level L", "generator destroyed"), the running
// experience total, the players' event flags, the clearing of a player, and
// the scroll and named pages, message boxes from the scroll text ROM.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/client/app/message_box.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::play {

// What the reactions change besides the game.
struct ReactionTargets {
  bool& hint_request;
  std::string& status_line;
  std::optional<std::string>& error_line;
  std::uint64_t& event_total;
  std::array<std::uint8_t, 4>& player_event_flags;
  std::optional<ModalBox>& message_box;
};

// Where the pages' texts come from: the scroll text ROM (none: no pages)
// and the current level's name, which names its scroll definition.
struct PageTexts {
  const formats::TextRom* scroll = nullptr;
  std::string_view level_name;
};

// Clears player `row`: a removed player's record becomes a fresh, unjoined
// one.
using ClearPlayer = std::function<std::expected<void, std::string>(core::Game&, std::size_t row)>;

// Resets player `row`'s record to a fresh, unjoined player with both
// profiles cleared, its stats from `select_table` (the level session's
// player-data table); 2,500 gold in demo mode.
std::expected<void, std::string> clear_player(core::Game& game, std::size_t row,
                                              core::profile::PlayerDataTable select_table);

// Reacts to each event in order. A clear-player event for a player index of
// 4 or more is ignored; a failed clear sets "clear_player: <error>". A page
// whose definition or line is missing shows nothing; a shown page replaces
// the box and resets the game's input.
void react_to_events(core::Game& game, std::span<const core::GameEvent> events,
                     ReactionTargets targets, const PageTexts& pages,
                     const ClearPlayer& clear_player);

}  // namespace zef::play
