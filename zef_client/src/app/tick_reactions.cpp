#include "zef/client/app/tick_reactions.hpp"

#include <fmt/format.h>

namespace zef::play {

namespace {

namespace ev = core::event;

constexpr std::uint64_t kPlayers = 4;
// PlayerTreeFlags: bit 1 of its flags asks for the player's event flags.
constexpr std::uint32_t kEventFlagsBit = 0x2;

}  // namespace

void react_to_events(core::Game& game, std::span<const core::GameEvent> events,
                     ReactionTargets targets, const ClearPlayer& clear_player) {
  for (const core::GameEvent& event : events) {
    if (std::holds_alternative<ev::HintMenu>(event)) {
      targets.hint_request = true;
    } else if (const auto* e = std::get_if<ev::PlayerInactivated>(&event)) {
      if (e->player >= kPlayers) continue;
      if (auto done = clear_player(game, static_cast<std::size_t>(e->player)); !done) {
        targets.error_line = "clear_player: " + done.error();
      }
    } else if (const auto* e = std::get_if<ev::GotIt>(&event)) {
      targets.status_line = fmt::format("picked up (kind {}, amount {})", e->kind, e->amount);
    } else if (std::holds_alternative<ev::PlayerDied>(event)) {
      targets.status_line = "YOU DIED";
    } else if (const auto* e = std::get_if<ev::Exp>(&event)) {
      targets.event_total += static_cast<std::uint64_t>(static_cast<std::int64_t>(e->amount));
    } else if (const auto* e = std::get_if<ev::LevelUp>(&event)) {
      targets.status_line = fmt::format("LEVEL UP! now level {}", e->level);
    } else if (const auto* e = std::get_if<ev::GeneratorHit>(&event)) {
      if (e->destroyed) targets.status_line = "generator destroyed";
    } else if (const auto* e = std::get_if<ev::PlayerTreeFlags>(&event)) {
      if ((e->flags & kEventFlagsBit) != 0 && e->player < kPlayers) {
        targets.player_event_flags[e->player] = e->set ? 1 : 0;
      }
    }
  }
}

}  // namespace zef::play
