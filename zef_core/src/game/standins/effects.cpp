// Stand-ins for the effects and lighting module until it is built: every
// operation succeeds with empty or default results and does none of the
// module's work (no effect starts or moves, no light flashes). A new effect
// state has its 64 free slots, and taking a slot answers slot 0 without
// starting anything, so that callers can write the slot's record.

#include "zef/core/game/effects.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace effects {

EffectState new_effect_state(EffectTables tables) {
  EffectState state;
  state.records.resize(kEffectSlots);
  state.tables = std::move(tables);
  return state;
}

std::expected<std::int32_t, std::string> alloc_effect(Game& game, float, const EffectSourceRef&,
                                                      std::int16_t, std::int16_t,
                                                      std::optional<Vec3>, std::uint32_t) {
  if (game.effects.records.empty()) return std::unexpected(std::string("no effect table"));
  return 0;
}

void find_fx_headers(Game&) {}

StepError process_effects(Game&) {
  return std::nullopt;
}

}  // namespace effects

namespace lighting {

StepError find_lightning_objects(Game&) {
  return std::nullopt;
}

std::expected<PlayerLightTables, SetupError> read_player_light(const formats::ElfFile&) {
  return PlayerLightTables{};
}

StepError update_lighting(Game&) {
  return std::nullopt;
}

}  // namespace lighting

namespace effects {

StepError node_loop_effect(Game&, std::size_t, const Mat4&) {
  return std::nullopt;
}

}  // namespace effects

}  // namespace zef::core
