// Stand-ins for the item module until it is built: every operation succeeds
// with empty or default results and does none of the module's work (no item
// is made, placed, touched or collected). The item setup still calls level
// setup's two hooks in their order, since level setup's own work runs in them.

#include "zef/core/game/items.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace items {

std::expected<WorldTables, SetupError> read_world_tables(const formats::ElfFile&) {
  return WorldTables{};
}

std::expected<ItemState, std::string> setup_items(const ItemLevelData&, CollisionWorld& world,
                                                  WorldTables tables, ItemSetupContext context,
                                                  std::int32_t seed, const ItemSetupHook& first,
                                                  const ItemSetupHook& second) {
  ItemState state;
  state.world_tables = std::move(tables);
  state.setup = std::move(context);
  state.seed = seed;
  if (StepError e = first(state, world)) return std::unexpected(std::move(*e));
  if (StepError e = second(state, world)) return std::unexpected(std::move(*e));
  return state;
}

void sync_collision(Game&, CollisionWorld&) {}
void sync_collision(const ItemState&, CollisionWorld&) {}

}  // namespace items

namespace item_runtime {

StepError do_items(Game&) {
  return std::nullopt;
}

StepError reset_item_state(Game&, std::size_t) {
  return std::nullopt;
}

std::expected<std::int32_t, std::string> view_volume_test(const ViewVolume&, float, const Vec3&) {
  return 0;  // inside
}

StepError load_item_instance(ItemState&, std::size_t, CollisionWorld&,
                             std::span<const std::uint64_t>) {
  return std::nullopt;
}

StepError process_item_wobjs(ItemState&, std::span<std::uint32_t>, const ItemFrameContext&,
                             ItemCollector&) {
  return std::nullopt;
}

void finish_item_wobjs(ItemCollector, Game&) {}

StepError setup_enemy_pickup_items(Game&) {
  return std::nullopt;
}

}  // namespace item_runtime

namespace pickups {

std::expected<std::uint32_t, std::string> touch_item(Game&, std::size_t, std::size_t) {
  return 0U;
}

StepError pick_up_item(Game&, std::size_t, std::size_t, const ClassData&) {
  return std::nullopt;
}

bool player_level_bits(const Game&, std::size_t, std::uint32_t) {
  return false;
}

}  // namespace pickups

namespace thermometer {

void setup_thermometer(Game&, const Vec3&, const Vec3&) {}
void rune_audio(Game&) {}

}  // namespace thermometer

namespace wavetimer {

StepError init_wave_timer(Game&) {
  return std::nullopt;
}
StepError do_wave_timer(Game&) {
  return std::nullopt;
}

}  // namespace wavetimer

}  // namespace zef::core
