/*
 * Checks what the floor under a player does to him: riding and being held, the slope value, and
 * damage from harmful surfaces. floor_game builds six objects whose indices match the constants,
 * and their attribute words steer nearly all the outcomes. The track_floor tests set the player's
 * earlier state first, because the result depends on the previous floor as well as the new one.
 * The hazard tests record damage and sound through replaced operations, and one runs the default
 * damage. Time starts at 100 so that the one-second pause between injuries can be followed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace cf = contact_field;

// Collision objects of the floor tests, by index: their attribute words.
constexpr std::size_t kGround = 0;
constexpr std::size_t kPlatform = 1;   // moving
constexpr std::size_t kExclusive = 2;  // moving, riders keep others off
constexpr std::size_t kHolder = 3;
constexpr std::size_t kSlide = 4;
constexpr std::size_t kChild = 5;  // a child of kExclusive

// Each object gets its own unit square of floor at height 0, side by side along x. The nodes must
// be created in index order, since the constants and the attribute words below both rely on it.
Game floor_game() {
  testkit::CollisionWorldBuilder b;
  for (std::size_t i = 0; i < 6; ++i) {
    testkit::CollisionNodeSpec spec;
    spec.name = "N" + std::to_string(i);
    // The parent has the lower index, so it already exists when the child is added.
    if (i == kChild) spec.parent = kExclusive;
    const std::size_t n = b.node(spec);
    b.floor(n, static_cast<float>(i), 0, static_cast<float>(i) + 1, 1, 0.0F);
  }
  Game game = testkit::make_game();
  game.collision.world = b.world();
  // One word per object, in index order. Both moving objects carry 0x1000 and only the exclusive
  // one adds 0x4000. The words are replaced after the world is assigned, as that assignment would
  // overwrite them.
  game.collision.world.node_flags = {0x2, 0x1002, 0x5002, 0x2400'0002, 0x8, 0x2};
  for (std::size_t row = 0; row < 2; ++row) game.players[row].set_i32(pf::kPlayState, 1);
  game.players[0].set_f32(pf::kForward + 8, 1.0F);  // facing +z
  game.globals.time = 100.0F;
  return game;
}

// Builds a floor hit on the given object, level unless a normal is passed. A default FloorRecord
// stands for no floor at all.
FloorRecord on(std::size_t object, Vec3 normal = {0, 1, 0}) {
  return {.kind = 0, .object = object, .normal = normal};
}

TEST(TrackFloor, RidingRefusalsAndHolding) {
  struct Case {
    const char* what;
    // Holds the object's index plus one, with 0 for no floor, so kPlatform is stored as 2.
    std::int32_t old_floor;  // 2204
    std::int32_t other_floor;
    FloorRecord floor;
    std::int32_t answer;
    Vec3 d;
    ObjectParent parent;
    std::int32_t floor_after;
    bool changed;
  };
  const FloorRecord none{};
  // A refusal answers 1 and clears x and z of the move but keeps the height, {1, 2, 3} becoming
  // {0, 2, 0}; the floor word still changes to the refused platform, and no parent is set. Being
  // held answers 0, clears the whole move and leaves both the parent and the floor word as they
  // were, whether the probe finds another floor or nothing.
  const std::vector<Case> cases = {
      {"standing still", kGround + 1, 0, on(kGround), 0, {1, 2, 3}, {}, kGround + 1, false},
      {"onto a platform",
       kGround + 1,
       0,
       on(kPlatform),
       0,
       {1, 2, 3},
       {1, kPlatform},
       kPlatform + 1,
       true},
      {"off a platform", kPlatform + 1, 0, none, 0, {1, 2, 3}, {}, 0, true},
      {"refused while another rides an exclusive object",
       kGround + 1,
       kExclusive + 1,
       on(kPlatform),
       1,
       {0, 2, 0},
       {},
       kPlatform + 1,
       true},
      {"the exclusive object itself",
       kGround + 1,
       kExclusive + 1,
       on(kExclusive),
       0,
       {1, 2, 3},
       {1, kExclusive},
       kExclusive + 1,
       true},
      {"held when the probe finds nothing",
       kHolder + 1,
       0,
       none,
       0,
       {0, 0, 0},
       {1, 7},
       kHolder + 1,
       false},
      {"held off another floor",
       kHolder + 1,
       0,
       on(kGround),
       0,
       {0, 0, 0},
       {1, 7},
       kHolder + 1,
       false},
  };
  for (const Case& c : cases) {
    Game game = floor_game();
    PlayerRecord& p = game.players[0];
    p.set_i32(pf::kFloorObject, c.old_floor);
    game.players[1].set_i32(pf::kFloorObject, c.other_floor);
    // Object 7 is not one of the six in this world, so finding it afterwards shows that the old
    // parent was kept and not set anew.
    if (c.old_floor == kHolder + 1) game.player_state.object_parents[0] = {1, 7};
    Vec3 d{1, 2, 3};
    const auto r = pcontact::track_floor(game, 0, c.floor, d);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.answer) << c.what;
    EXPECT_EQ(d, c.d) << c.what;
    EXPECT_EQ(game.player_state.object_parents[0], c.parent) << c.what;
    EXPECT_EQ(p.i32_at(pf::kFloorObject), c.floor_after) << c.what;
    // The flag follows a change of the floor word, so it is also expected when the player leaves a
    // floor for none and when a ride is refused.
    EXPECT_EQ((p.u16_at(pf::kMotionBits) & cf::kFloorChanged) != 0, c.changed) << c.what;
  }
}

TEST(TrackFloor, SlopeValue) {
  struct Case {
    const char* what;
    FloorRecord floor;
    std::uint32_t previous_word;
    Vec3 d;
    float slope;
  };
  // On a slide the value is the height part of the move over its length: {3, -4, 0} gives -4 / 5 =
  // -0.8. Two of the slide cases instead expect the old value, and both start with 0x8 in the
  // previous word; the same small move with a previous word of 0 is calculated afresh. On the
  // tilted floor 0.48 is 0.6 x 0.8, from the normal, as the move has no part along the tilt.
  const std::vector<Case> cases = {
      {"level floor", on(kGround), 0, {1, 0, 0}, 0.0F},
      {"no floor", FloorRecord{}, 0, {1, 0, 0}, 0.0F},
      {"tilted floor", on(kGround, {0, 0.8F, -0.6F}), 0, {1, 0, 0}, 0.48F},
      {"sliding down", on(kSlide), 0, {3, -4, 0}, -0.8F},
      {"purely vertical, still sliding", on(kSlide), 0x8, {0.02F, 0.005F, 0}, 7.0F},
      {"purely vertical onto a slide", on(kSlide), 0, {0.02F, 0.005F, 0}, 0.005F / 0.0206155F},
      {"standing on a slide", on(kSlide), 0x8, {0, -1, 0}, 7.0F},
  };
  for (const Case& c : cases) {
    Game game = floor_game();
    PlayerRecord& p = game.players[0];
    // A value that none of the calculations gives, so a 7 afterwards means that the slope was left
    // alone.
    p.set_f32(cf::kSlope, 7.0F);
    p.set_u32(pf::kFloorAttributes, c.previous_word);
    Vec3 d = c.d;
    ASSERT_TRUE(pcontact::track_floor(game, 0, c.floor, d).has_value()) << c.what;
    EXPECT_NEAR(p.f32_at(cf::kSlope), c.slope, 1e-5F) << c.what;
    EXPECT_EQ(p.u32_at(pf::kFloorAttributes), c.floor.kind == FloorRecord::kNoFloor
                                                  ? 0U
                                                  : game.collision.world.node_flags[c.floor.object])
        << c.what;
  }
}

// One recorded injury. The comparison operator lets a whole list be checked at once, so an extra
// or missing injury fails too.
struct Hurt {
  float amount;
  std::uint32_t flags;
  bool vector;
  bool sound;
  bool operator==(const Hurt&) const = default;
};

// The hooks write to the caller's list by reference, so the list must outlive the returned
// operations.
ContactOps hazard_ops(std::vector<Hurt>& hurts) {
  ContactOps ops = pcontact::default_contact_ops();
  ops.damage_player = [&hurts](Game&, float amount, std::size_t, std::int32_t reaction,
                               std::uint32_t flags,
                               const HitVector& v) -> std::expected<bool, std::string> {
    EXPECT_EQ(reaction, 1);
    hurts.push_back({amount, flags, v.present != 0, false});
    return false;
  };
  ops.play_world_contact = [&hurts](Game&, std::int32_t kind, const Vec3&) -> StepError {
    EXPECT_EQ(kind, 2);
    // Marks the injury recorded last, so the damage call has to come before the sound; with an
    // empty list back() would be undefined.
    hurts.back().sound = true;
    return {};
  };
  return ops;
}

TEST(HazardDamage, ClassesAndOncePerSecond) {
  struct Case {
    const char* what;
    std::uint32_t word;
    std::size_t object;
    std::int32_t request;
    std::vector<Hurt> hurts;
  };
  // The class sits above the low 16 bits, so 0x60000 is class 6. Adding 0x2000000 turns lava
  // harmless, and adding 0x8000000 as well makes it hurt again.
  const std::vector<Case> cases = {
      {"lava", 0x30000, kGround, 1, {{15, 0x20, true, true}}},
      {"class 2", 0x20000, kGround, 1, {{10, 0x10, true, false}}},
      {"class 1", 0x10000, kGround, 1, {{5, 0, false, false}}},
      {"class 6", 0x60000, kGround, 1, {{5, 0, false, false}}},
      {"harmless", 0x2030000, kGround, 1, {}},
      {"harmless bit with 0x8000000", 0xA030000, kGround, 1, {{15, 0x20, true, true}}},
      {"on a parent", 0x30000, kChild, 1, {{15, 0x20, true, true}}},
      {"request above 30", 0x30000, kGround, 31, {}},
  };
  for (const Case& c : cases) {
    Game game = floor_game();
    // For the child the word goes on its parent, so damage shows that the parent's attributes are
    // consulted.
    const std::size_t marked = c.object == kChild ? kExclusive : c.object;
    game.collision.world.node_flags[marked] |= c.word;
    game.players[0].set_i32(pf::kRequestCode, c.request);
    std::vector<Hurt> hurts;
    EXPECT_EQ(pcontact::hazard_damage(game, 0, c.object, 1, 1, 0, 0, hazard_ops(hurts)),
              std::nullopt)
        << c.what;
    EXPECT_EQ(hurts, c.hurts) << c.what;
  }

  // Lava touched twice within a second hurts once.
  Game game = floor_game();
  game.collision.world.node_flags[kGround] |= 0x30000;
  std::vector<Hurt> hurts;
  const ContactOps ops = hazard_ops(hurts);
  ASSERT_EQ(pcontact::hazard_damage(game, 0, kGround, 1, 1, 0, 0, ops), std::nullopt);
  game.globals.time = 100.5F;
  ASSERT_EQ(pcontact::hazard_damage(game, 0, kGround, 1, 1, 0, 0, ops), std::nullopt);
  EXPECT_EQ(hurts.size(), 1U);
  // Exactly one second after the first injury is already enough for the second, so the limit is
  // inclusive.
  game.globals.time = 101.0F;
  ASSERT_EQ(pcontact::hazard_damage(game, 0, kGround, 1, 1, 0, 0, ops), std::nullopt);
  EXPECT_EQ(hurts.size(), 2U);
}

TEST(HazardDamage, LavaHurtsThroughTheRealDamage) {
  Game game = floor_game();
  game.globals.boss_type = -1;
  game.level_record.set_f32(164, 1.0F);
  game.players[0].set_f32(pf::kHealth, 100.0F);
  game.collision.world.node_flags[kGround] |= 0x30000;
  // No operations are passed, so the default damage runs: 100 - 15 leaves 85. The direction (3, 4)
  // has length 5 and is stored as (0.6, 0.8).
  ASSERT_EQ(pcontact::hazard_damage(game, 0, kGround, 3, 4, 0, 0), std::nullopt);
  EXPECT_EQ(game.players[0].f32_at(pf::kHealth), 85.0F);
  const Vec3 push = record::read_vec3(game.players[0], cf::kHitVector);
  EXPECT_NEAR(push[0], 0.6F, 1e-6F);
  EXPECT_NEAR(push[2], 0.8F, 1e-6F);
  // Stores when the surface may hurt again, 100 + 1, not when it last did.
  EXPECT_EQ(game.players[0].f32_at(cf::kHazardTime), 101.0F);
}

}  // namespace
}  // namespace zef::core
