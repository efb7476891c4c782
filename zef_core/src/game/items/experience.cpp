// The common end of every experience award: the experience, the meter, the
// level-change announcement, help, effect and health bonus, and the partner's
// share.

#include <string>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core::progress {

namespace {

using collision::detail::Exact;

constexpr std::size_t kMeterGate = 2248;  // i32: the meter fills while at most 10
constexpr std::int32_t kMeterGateMax = 10;
constexpr float kMeterPerPoint = 0.025F;
constexpr float kMeterMax = 100.0F;
constexpr float kLevelUpHealth = 100.0F;
constexpr std::size_t kLevelUpHeader = 57;  // + colour
constexpr std::uint32_t kLevelUpHelp = 34;
constexpr std::int32_t kLevelDownLine = 0x1003E;
constexpr float kLevelDownWait = 3.0F;

// A colour outside 0 to 3, an absent header or no free slot means no effect but still success; an
// error comes back just when the allocation itself reports one. On success the node is tied to the
// player's row with no offset or turn of its own.
StepError start_level_up_effect(Game& game, std::size_t row) {
  const std::int32_t colour = game.players[row].i32_at(player_field::kColourSlot);
  if (colour < 0 || colour > 3) return std::nullopt;
  const std::size_t h = kLevelUpHeader + static_cast<std::size_t>(colour);
  const auto& headers = game.effects.tables.headers;
  if (h >= headers.size() || !headers[h]) return std::nullopt;
  // Copied by value, so the header does not depend on the table while alloc_effect works on the
  // game.
  const EffectHeader header = *headers[h];
  const std::expected<std::int32_t, std::string> slot = effects::alloc_effect(
      game, 0.0F, effect_source::Header{.header = h}, static_cast<std::int16_t>(header.frames),
      static_cast<std::int16_t>(header.timing), std::nullopt, 0);
  if (!slot) return slot.error();
  if (*slot < 0) return std::nullopt;
  const auto s = static_cast<std::size_t>(*slot);
  game.effects.records.at(s).set_i32(effect_field::kHeader, static_cast<std::int32_t>(h));
  EffectNode& node = game.effects.nodes.at(s);
  if (node.kind == 2) return std::nullopt;
  node.parent_kind = 0;
  node.critter_link_kind = 2;
  node.parent_player = row;
  node.local_offset = Vec3{};
  node.local_rotation = collision::kIdentity3;
  return std::nullopt;
}

}  // namespace

// Mode 1 also fills the meter, and a mode of 0 or more passes the amount on to the partner. The
// result is 1 when this player's own level changed and 0 otherwise; the partner's result is used
// for its error alone. An error can come after the experience has already been added, so a failed
// call is not undone.
std::expected<std::int32_t, std::string> award_experience(Game& game, std::size_t player,
                                                          std::int32_t amount, std::int32_t mode) {
  ZEF_ASSERT(player < game.players.size(), "player index above 3");
  const std::expected<std::int32_t, std::string> changed = add_experience(game, player, amount);
  if (!changed) return changed;
  PlayerRecord& record = game.players[player];
  if (mode == 1) {
    Exact x;
    float meter = record.f32_at(player_field::kTurbo);
    // 200 points add 5 to the meter. With the gate above 10 nothing is added, yet the value is
    // still capped at 100 and written back.
    if (record.i32_at(kMeterGate) <= kMeterGateMax) {
      meter = x.add(meter, x.mul(static_cast<float>(amount), kMeterPerPoint));
    }
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (meter > kMeterMax) meter = kMeterMax;
    record.set_f32(player_field::kTurbo, meter);
  }
  if (*changed != 0) {
    // The sign of the amount, not the returned value, tells a level lost from a level gained.
    if (amount < 0) {
      sound::queue_player_announcement(game, kLevelDownWait, -1, player, kLevelDownLine, -1);
    } else if (amount > 0) {
      mod::new_help(game, kLevelUpHelp, player, record::read_vec3(record, player_field::kPosition));
      // An error here returns before the health bonus and the event, so neither happens without
      // the other.
      if (StepError e = start_level_up_effect(game, player)) return std::unexpected(std::move(*e));
      Exact x;
      PlayerRecord& r = game.players[player];
      // The bonus is added to the current health, with no upper limit applied at this point.
      const float health = x.add(r.f32_at(player_field::kHealth), kLevelUpHealth);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      r.set_f32(player_field::kHealth, health);
      game.events.emplace_back(
          event::LevelUp{.player = player, .level = r.i32_at(player_field::kLevel)});
    }
  }
  if (mode >= 0) {
    // The partner is stored counting from 1, so 3 means row 2, and 0 becomes -1, which the range
    // test rejects as no partner.
    const std::int32_t partner = game.players[player].i32_at(player_field::kPartner) - 1;
    if (partner >= 0 && partner <= 3) {
      // The mode of -1 matters: a negative mode fails the test above, so an award arriving here
      // with it is not shared again and two players who name each other cannot pass it back and
      // forth.
      const auto shared = award_progress(game, static_cast<std::size_t>(partner), amount, -1);
      if (!shared) return shared;
    }
  }
  return *changed != 0 ? 1 : 0;
}

}  // namespace zef::core::progress
