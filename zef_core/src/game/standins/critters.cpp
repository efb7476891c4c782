// Stand-ins for the critter behaviours, hit reactions and health meters until
// they are built: the critter tick, posing and turning change nothing, no
// critter remembers an attacker, the segment tests hit nothing, an attack
// hurts no player, and no critter gets a health meter (its meter word is -1).

#include "zef/core/game/critters.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace critter_ai {

StepError update_critters(Game&) {
  return std::nullopt;
}

StepError pose_critter(Game&, std::size_t) {
  return std::nullopt;
}

StepError look_at(Game&, std::size_t, std::optional<std::size_t>,
                  const std::array<std::int32_t, 2>&, const std::array<float, 2>&) {
  return std::nullopt;
}

}  // namespace critter_ai

namespace critter_hits {

bool tree_recently_hit_by(const Game&, std::size_t, std::int16_t) {
  return false;
}

std::expected<enemies::SegmentHit, std::string> sphere_segment_test(Game&, std::size_t, float,
                                                                    float, float, const Vec3&,
                                                                    const Vec3&, std::int32_t) {
  return enemies::SegmentHit{};
}

std::expected<enemies::SegmentHit, std::string> body_segment_test(Game&, std::size_t, float, float,
                                                                  float, const Vec3&, const Vec3&,
                                                                  std::int32_t) {
  return enemies::SegmentHit{};
}

StepError attack_hurts_player(Game&, std::size_t, std::size_t, const ByteRecord&, std::size_t,
                              std::int32_t, const Vec3&, std::int32_t) {
  return std::nullopt;
}

}  // namespace critter_hits

namespace healthmeter {

void add_critter(Game& game, std::size_t slot) {
  critters::live_record(game, slot).set_i16(critter_field::kHealthMeter, -1);
}

}  // namespace healthmeter

}  // namespace zef::core
