/*
 * Checks the fading of players in two stages. First player_fade reads a factor from a raw player
 * record, or none if the player is drawn normally; then fade_players applies that factor to the
 * entities of the character's rig through LookOverrides. The second stage finds the record by the
 * player number in CharacterRoot, so both PlayState and LookOverrides have to be in the world
 * before it runs.
 */
#include "zef/client/scene/player_fade.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"

namespace zef::play {
namespace {

struct TimedSlot {
  float value;
  std::int32_t kind;
  std::uint32_t flags;
};

// Writes straight to the record's byte offsets. Timed slots are 16 bytes apart from 324 on, with
// the value at +0, the kind at +4 and the flags at +12, so slot 1 has its value at 340 and its
// flags at 352.
core::PlayerRecord player(std::int32_t motion, std::uint8_t flags, std::vector<TimedSlot> slots) {
  core::PlayerRecord p;
  p.set_i32(480, motion);
  p.set_u8(312, flags);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    p.set_f32(324 + 16 * k, slots[k].value);
    p.set_i32(328 + 16 * k, slots[k].kind);
    p.set_u32(336 + 16 * k, slots[k].flags);
  }
  return p;
}

TEST(PlayerFade, FactorFromMotionAndTimedEffects) {
  struct Case {
    std::string name;
    core::PlayerRecord record;
    std::optional<float> factor;
  };
  // A timed slot counts when the record's flags hold 4, the slot's flags hold 4 and its kind is 9;
  // motion 146 gives 0.625 without any of that. The expected fractions are exact in binary, so
  // they can be compared for equality.
  const std::vector<Case> cases = {
      {"motion 146", player(146, 0, {{2.8f, 9, 4}}), 0.625f},
      {"slots not in use", player(0, 0, {{5.0f, 9, 4}}), std::nullopt},
      {"pulse at 5.0", player(0, 4, {{5.0f, 9, 4}}), 47.0f / 128.0f},
      {"blink on at 2.9", player(0, 4, {{2.9f, 9, 4}}), 52.0f / 128.0f},
      {"blink off at 2.8", player(0, 4, {{2.8f, 9, 4}}), std::nullopt},
      {"inactive slot", player(0, 4, {{5.0f, 9, 0}}), std::nullopt},
      {"other kind", player(0, 4, {{5.0f, 8, 4}}), std::nullopt},
      {"a negative value replaces a larger one", player(0, 4, {{5.0f, 9, 4}, {-0.25f, 9, 4}}),
       55.0f / 128.0f},
      {"the largest value wins", player(0, 4, {{0.5f, 9, 4}, {5.0f, 9, 4}, {4.0f, 9, 4}}),
       47.0f / 128.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player_fade(c.record), c.factor) << c.name;
  }
}

TEST(PlayerFade, RigIsFadedButNotWhatHangsRightUnderTheRoot) {
  engine::World world;
  world.insert_resource(LookOverrides{});
  PlayState play;
  play.game.players[1] = player(146, 0, {});
  world.insert_resource(std::move(play));
  const engine::Entity root = world.spawn(CharacterRoot{1});
  const engine::Entity body = world.spawn();
  const engine::Entity hand = world.spawn(HandObject{});
  const engine::Entity weapon = world.spawn(HeldWeapon{1});
  const engine::Entity blade = world.spawn();
  const engine::Entity sign = world.spawn(ItSign{1, true});
  const engine::Entity other_root = world.spawn(CharacterRoot{0});
  const engine::Entity other_body = world.spawn();
  engine::hierarchy::set_parent(world, body, root);
  engine::hierarchy::set_parent(world, hand, body);
  engine::hierarchy::set_parent(world, weapon, root);
  engine::hierarchy::set_parent(world, blade, weapon);
  engine::hierarchy::set_parent(world, sign, root);
  engine::hierarchy::set_parent(world, other_body, other_root);
  // An existing fade is multiplied, not overwritten: 0.5 * 0.625 = 0.3125. The hand has no entry
  // yet and gets the plain factor.
  world.resource_mut<LookOverrides>().entries[body].fade = 0.5f;

  fade_players(world);
  const auto& looks = world.resource<LookOverrides>().entries;
  EXPECT_EQ(looks.at(body).fade, 0.5f * 0.625f);
  EXPECT_EQ(looks.at(hand).fade, 0.625f);
  // A held weapon is skipped together with its child, and so is the sign, although both belong to
  // the fading player. The other root's player has a default record and thus no factor. Skipped
  // entities must not even gain an entry.
  for (const engine::Entity e : {root, weapon, blade, sign, other_root, other_body}) {
    EXPECT_FALSE(looks.contains(e));
  }
}

}  // namespace
}  // namespace zef::play
