// Stand-ins for the item runtime's tick, the pickups, the wave timer and the
// thermometer until they are built: every operation succeeds with empty or
// default results and does none of the module's work (no item moves, is
// touched or collected).

#include "zef/core/game/items.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/players/heal.hpp"

namespace zef::core {

namespace item_runtime {

StepError do_items(Game&) {
  return std::nullopt;
}

std::expected<std::int32_t, std::string> view_volume_test(const ViewVolume&, float, const Vec3&) {
  return 0;  // inside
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

std::expected<std::int32_t, std::string> add_health(Game&, float, std::size_t) {
  return 0;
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
