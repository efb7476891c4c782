// Stand-ins for the critter behaviours, hit reactions and health meters until
// they are built: posing and turning change nothing, no critter remembers an
// attacker, the segment tests hit nothing, an attack hurts no player, and no
// critter gets a health meter (its meter word is -1). Below them, the
// stand-ins of critters/player_services.hpp.

#include "zef/core/game/critters.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace critter_ai {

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

// STAND-INS for critters/player_services.hpp until the players' damage step
// and the enemies' segment test land: the amount is left as it is, every
// player can be hit, and a segment hits when its start lies inside the
// cylinder's box (radius and half-height, no facing test).

namespace damage {

StepError apply_damage_flags(float, float&, std::uint32_t&, std::uint32_t, std::int32_t) {
  return std::nullopt;
}

bool player_can_be_hit(const Game&, std::size_t) {
  return true;
}

}  // namespace damage

namespace enemies {

std::expected<SegmentHit, std::string> segment_hit_test(const Vec3& centre, const Vec3& a,
                                                        const Vec3&, float radius,
                                                        float half_height, bool) {
  const float dx = a[0] - centre[0];
  const float dz = a[2] - centre[2];
  const float dy = a[1] - centre[1];
  const bool inside =
      dx * dx + dz * dz <= radius * radius && dy <= half_height && -dy <= half_height;
  return inside ? SegmentHit{true, a} : SegmentHit{};
}

}  // namespace enemies

}  // namespace zef::core
