// Stand-ins for the critter move steps, death end, boss move selection and
// hit reactions until they are built: the move steps do nothing (the
// locomotion answers true), no critter is removed, a boss's selection goes on
// without choosing, a move's effect is not ended, no critter remembers an
// attacker, the segment tests hit nothing and an attack hurts no player.

#include "zef/core/game/critters.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace critter_ai {

StepError track_move_target(Game&, std::size_t, std::int16_t) {
  return std::nullopt;
}
StepError run_move_frames(Game&, std::size_t, std::int16_t, std::int16_t) {
  return std::nullopt;
}
std::expected<bool, std::string> step_move(Game&, std::size_t, std::int16_t) {
  return true;
}
StepError aim_joints(Game&, std::size_t, bool, std::int16_t) {
  return std::nullopt;
}
StepError drop_carried_item(Game&, std::size_t) {
  return std::nullopt;
}
StepError remove_dead_critter(Game&, std::size_t) {
  return std::nullopt;
}
void kill_move_effect(Game&, std::int32_t) {}
std::expected<bool, std::string> CritterGetNextMove(Game&, std::size_t) {
  return true;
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

}  // namespace zef::core
