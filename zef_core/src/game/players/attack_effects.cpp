/*
 * Starts effects from the level's header table and resolves player colours, both through the
 * effect tables held in Game.
 */
#include "attack_effects.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::pmotion::attack_effects {

std::expected<std::int32_t, std::string> start_header(Game& game, std::int32_t header,
                                                      std::uint32_t flags, float duration,
                                                      const std::optional<Vec3>& position) {
  const auto& headers = game.effects.tables.headers;
  // The sign is tested before the cast, which would turn a negative header into a huge index. An
  // empty table entry counts as absent, and the -1 is a normal result, not an error.
  if (header < 0 || static_cast<std::size_t>(header) >= headers.size() ||
      !headers[static_cast<std::size_t>(header)]) {
    return -1;
  }
  const EffectHeader& h = *headers[static_cast<std::size_t>(header)];
  const std::expected<std::int32_t, std::string> slot = effects::alloc_effect(
      game, duration, effect_source::Header{.header = static_cast<std::uint64_t>(header)},
      static_cast<std::int16_t>(h.frames), static_cast<std::int16_t>(h.timing), position, flags);
  if (!slot) return slot;
  // alloc_effect can succeed with a negative slot; there is then no record to write to.
  if (*slot >= 0) {
    game.effects.records.at(static_cast<std::size_t>(*slot)).set_i32(effect_field::kHeader, header);
  }
  return slot;
}

Vec3 slot_colour(const Game& game, std::int32_t slot) {
  ZEF_ASSERT(slot >= 0 && slot < 4, "colour slot above 3");
  const EffectTables& tables = game.effects.tables;
  // The lookup has two steps: the slot selects a colour index, and that index selects one of seven
  // light colours.
  const std::int32_t index = tables.player_colours[static_cast<std::size_t>(slot)];
  ZEF_ASSERT(index >= 0 && index < 7, "colour index above 6");
  return tables.light_colours[static_cast<std::size_t>(index)];
}

}  // namespace zef::core::pmotion::attack_effects
