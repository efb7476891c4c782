// A fighting critter with a five-node model and its clips, players placed in
// front of it, and waypoints, for the behaviour tests.
#pragma once

#include "critter_fixture.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::critter_test {

// Clips of the beast's model.
enum Clip : std::int16_t { kIdleClip, kWakeClip, kBiteClip, kClawClip, kDieClip };

inline testkit::AnimTreeFields beast_tree() {
  return {.name = "CRABBEAST",
          .caption = "",
          .sequences = {{.name = "IDLE", .frame_count = 10, .looping = 1},
                        {.name = "WAKE", .frame_count = 8},
                        {.name = "BITE", .frame_count = 32},
                        {.name = "CLAW", .frame_count = 20},
                        {.name = "DIE", .frame_count = 12}},
          .nodes = {{.name = "ROOT", .translation = {0, 1, 0}},
                    {.name = "BODY", .translation = {0, 1, 0}, .parent = 0},
                    {.name = "HEAD", .translation = {0, 1, 1}, .parent = 1},
                    {.name = "CLAWL", .translation = {-1, 0, 0}, .parent = 1},
                    {.name = "CLAWR", .translation = {1, 0, 0}, .parent = 1}},
          .delta_tables = {}};
}

// A request that takes any player in front or to the side.
inline constexpr std::array<float, 8> kWideRequest{0, 0, 0, -2.0F, 0, 0, 0, 0};

// The beast (DESC kind `kind`) with the given moves and patterns.
inline testkit::CritterSetBuilder beast_set(
    std::uint16_t kind, const std::vector<testkit::CritterMoveFields>& moves,
    const std::vector<testkit::CritterPtrnFields>& patterns = {}, std::uint32_t flags = 0) {
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = kind, .patches = {}});
  set.type({.name = "BEAST",
            .flags = flags,
            .move_count = static_cast<std::int16_t>(moves.size()),
            .ptrn_count = static_cast<std::int16_t>(patterns.size()),
            .sight = kWideRequest});
  for (const auto& m : moves) set.move(m);
  for (const auto& p : patterns) set.pattern(p);
  return set;
}

// A move of logic code `code` playing `clip`, switched to at once.
inline testkit::CritterMoveFields move_of(std::int32_t code, std::int16_t clip = kIdleClip) {
  return {
      .kind = static_cast<std::uint32_t>(code), .clip = clip, .mode = 90, .request = kWideRequest};
}

inline void place_player(Game& game, std::size_t p, const Vec3& at) {
  game.players[p].set_i32(player_field::kPlayState, 1);
  record::write_vec3(game.players[p], player_field::kCentre, at);
}

// The beast spawned in slot 0 at the origin facing +z, at game time 10.
inline Game beast_game(const testkit::CritterSetBuilder& set, std::uint16_t kind) {
  Game game = linked_game(set);
  game.globals.time = 10.0F;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.anim_time_scale = 1.0F;
  game.globals.vb_elapsed = 2;
  auto slot = critters::spawn_child_critter(game, kind, kIdentity4);
  EXPECT_TRUE(slot && *slot == 0U) << (slot ? "" : slot.error());
  return game;
}

inline CritterRecord& beast(Game& game) {
  return critters::live_record(game, 0);
}

// The beast's only target entry: `player` straight ahead at `distance`.
inline void give_target(Game& game, std::int32_t player, float distance) {
  CritterRecord& r = beast(game);
  r.set_i16(critter_field::kTargetCount, 1);
  r.set_i32(critter_field::kTargets, player);
  r.set_f32(critter_field::kTargets + critter_field::kEntryDistance, distance);
  r.set_f32(critter_field::kTargets + critter_field::kEntryWeight, 1.0F);
  r.set_f32(critter_field::kTargets + critter_field::kEntryDirZ, 1.0F);
}

// Lookouts used as waypoints: each links to `links[k]` (negative: none).
inline void set_waypoints(Game& game, const std::vector<Vec3>& points,
                          const std::vector<std::int16_t>& links) {
  game.lookouts.clear();
  for (std::size_t k = 0; k < points.size(); ++k) {
    game.lookouts.push_back({.position = points[k], .angles = {}, .link = links[k], .column = 0});
  }
}

}  // namespace zef::core::critter_test
