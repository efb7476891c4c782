// Joining the select screen from the pads, and leaving it.

#include <type_traits>
#include <variant>

#include "pselect_common.hpp"
#include "zef/core/game/players/pad.hpp"

namespace zef::core::pselect {

namespace {

// Any non-zero flag makes change_menu start its quit and load steps at progress 1, so a player who
// has just joined isn't asked the yes/no question there.
constexpr std::uint8_t kFreshSavedFlag = 0xFF;
// The port whose preferred player is not port mod 4.
constexpr std::size_t kSecondConnectorPort = 4;
constexpr std::size_t kSecondConnectorPlayer = 1;

// The player a Start press on `port` binds, or none when every player has a port.
std::optional<std::size_t> player_for_port(const PadState& pads, std::size_t port) {
  // Port 2 asks for player 2; port 4 asks for player 1, where 4 % 4 would give 0. If that player
  // has a port, the lowest player without one is taken.
  const std::size_t preferred = port == kSecondConnectorPort ? kSecondConnectorPlayer : port % 4;
  if (pads.player_port[preferred] == -1) return preferred;
  for (std::size_t p = 0; p < pads.player_port.size(); ++p) {
    if (pads.player_port[p] < 0) return p;
  }
  return std::nullopt;
}

// Binds the first free port with Start held to its player; at most one.
void bind_one_port(Game& game) {
  PadState& pads = game.player_state.pads;
  for (std::size_t port = 0; port < kPorts; ++port) {
    if (pads.port_player[port] >= 0 || (pads.ports[port].current & button::kStart) == 0) continue;
    const std::optional<std::size_t> player = player_for_port(pads, port);
    // Nobody is free, and a later port would find the same, so the search ends.
    if (!player) return;
    pad::assign_pad(pads, *player, port);
    // Player 2 adds bit value 4. join_from_pads tests this mask right after the binding, so the
    // new player can join in the same call.
    game.globals.active_players |= static_cast<std::int32_t>(1U << *player);
    return;
  }
}

StepError reset_select_words(Game& game, std::size_t player, profile::PlayerDataTable pdat,
                             const SelectOps& ops) {
  auto reset = ops.reset_player_record(detail::player_record(game, player), true,
                                       game.globals.demo_mode != 0, pdat);
  if (!reset) return describe_profile(reset.error());
  return std::nullopt;
}

}  // namespace

SelectState new_select_state() {
  return SelectState{};
}

std::expected<bool, std::string> poll_joins(Game& game, profile::PlayerDataTable pdat,
                                            const SelectOps& ops) {
  // Slot changes made by a join are thrown away with this scratch state; what lasts is what the
  // join writes into the game.
  SelectState scratch = new_select_state();
  auto joined = join_from_pads(game, scratch, pdat, ops);
  if (!joined) return std::unexpected(std::move(joined.error()));
  return *joined > 0;
}

std::expected<std::int32_t, std::string> join_from_pads(Game& game, SelectState& state,
                                                        profile::PlayerDataTable pdat,
                                                        const SelectOps& ops) {
  if (game.player_state.pads.free_players == 0) bind_one_port(game);
  std::int32_t joined = 0;
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    const bool active = ((static_cast<std::uint32_t>(game.globals.active_players) >> p) & 1U) != 0;
    if (detail::play_state(game, p) != 0 || !active) continue;
    // A failure ends the loop, but players joined earlier in it stay joined.
    if (StepError e = join_player(game, state, p, pdat, ops)) return std::unexpected(std::move(*e));
    ++joined;
  }
  return joined;
}

StepError join_player(Game& game, SelectState& state, std::size_t player,
                      profile::PlayerDataTable pdat, const SelectOps& ops) {
  // Comes first, so that a failed reset returns before the select words below are written.
  if (StepError e = reset_select_words(game, player, pdat, ops)) return e;
  PlayerRecord& rec = detail::player_record(game, player);
  rec.set_i32(player_field::kPlayState, kChoosing);
  rec.set_i32(word::kSelectState, 0);
  rec.set_u8(word::kSavedFlag, kFreshSavedFlag);
  // No save slot is held: slot_free is asked about slots from 0 up, so -1 blocks nobody.
  rec.set_i32(word::kSaveSlot, -1);
  SelectSlot& slot = state.slots[player];
  // An inactive slot makes the next Step::open build the menu afresh.
  if (slot.state != 2) slot.active = 0;
  return std::nullopt;
}

StepError leave_select(Game& game, SelectState& state, std::size_t player,
                       profile::PlayerDataTable pdat, const SelectOps& ops) {
  // With mask 0101 and player 0 leaving, 0100 remains and drop_player takes over. With mask 0001
  // nothing remains, so the record is reset and nobody_joined is raised.
  const auto others = static_cast<std::uint32_t>(game.globals.active_players) & ~(1U << player);
  if ((others & 0xFU) != 0) return ops.drop_player(game, player, pdat);
  if (StepError e = reset_select_words(game, player, pdat, ops)) return e;
  state.nobody_joined = 1;
  return std::nullopt;
}

std::string describe_profile(const SetupError& error) {
  if (std::holds_alternative<UnsupportedNumericDomain>(error.kind))
    return "profile numeric: " + error.display();
  return "profile: " + error.display();
}

// The vector owns its entries, so card_directory can keep a listing beyond the life of the span.
std::vector<CardEntry> copy_listing(std::span<const CardEntry> listing) {
  return {listing.begin(), listing.end()};
}

}  // namespace zef::core::pselect
