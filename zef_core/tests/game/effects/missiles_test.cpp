/*
 * Tests start_missile, which turns a missile row and a shot into an effect slot and node, and the
 * helpers around it: the rough square root, the ballistic aim, and the item, wall and wall-hit
 * steps of a launch. Owner 0 is an enemy and owner 2 is player row 1, which decides flags and
 * streak. The launch steps report in layers: an error text for a failure, an empty result or -1
 * for nothing met or nothing started, and otherwise the hit or the slot.
 */
#include "zef/core/game/effects/missiles.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "../enemies/movement_fixture.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;
namespace lf = effects::launch_flag;

// A row: damage flags 0x10, radius 0.5, blast 2.0, no spin, gravity 9.8,
// follow-up 12, hit sound 3, death sound 5.
MissileRow row(float spin_y = 0.0F) {
  MissileRow r{};
  r[0] = 0x10;
  r[3] = std::bit_cast<std::uint32_t>(0.5F);
  r[4] = std::bit_cast<std::uint32_t>(2.0F);
  r[6] = std::bit_cast<std::uint32_t>(spin_y);
  r[8] = std::bit_cast<std::uint32_t>(9.8F);
  r[9] = 12;
  r[10] = 3;
  r[11] = 5;
  return r;
}

// A game ready to fire. Each Launch owns its own game, so the first shot lands in slot 0.
struct Launch {
  Game game = testkit::make_game();

  Launch() {
    game.effects = effects::new_effect_state({});
    game.class_data[1].raw_hex.assign(512, 0);
    // The float is set in a record made from the bytes, which are then written back. It comes out
    // again as the first streak value of player row 1's missile.
    ByteRecord cls(game.class_data[1].raw_hex);
    cls.set_f32(380, 0.75F);
    game.class_data[1].raw_hex.assign(cls.bytes().begin(), cls.bytes().end());
  }
  // Player row 1 with colour index `colour` and class `cls`.
  Launch& player(std::uint32_t colour, std::uint32_t cls) {
    game.players[1].set_u32(4, colour);
    game.players[1].set_u32(8, cls);
    return *this;
  }
  // Speed 10, damage 4, start at (1, 2, 3). The 0x10000 is passed as flags and must come back in
  // the slot's kFlags.
  std::expected<std::int32_t, std::string> fire(std::int32_t owner, std::uint32_t launch,
                                                std::int32_t shot = 0, const MissileRow& r = row(),
                                                const Vec3& dir = {0.0F, 0.0F, 1.0F}) {
    return effects::start_missile(game, 10.0F, 4.0F, owner, {1.0F, 2.0F, 3.0F}, dir, launch, r,
                                  shot, 0x10000, effect_source::Missile{1});
  }
};

TEST(StartMissile, VolleysShortenTheLifeAndMarkTheFirstDeath) {
  struct Case {
    std::uint32_t launch;
    std::int32_t shot;
    std::int32_t death;
    float life;
  };
  // The first missile of a volley has its death sound moved up from 5, by 1 for three and by 2 for
  // five; the others of the three get 0. A volley also lives 2 s instead of 3.
  const Case cases[] = {{lf::kVolley3, 0, 6, 2.0F},
                        {lf::kVolley3, 1, 0, 2.0F},
                        {lf::kVolley3, 2, 0, 2.0F},
                        {lf::kVolley5, 0, 7, 2.0F},
                        {0, 0, 5, 3.0F},
                        {0, 1, 5, 3.0F}};
  for (const Case& c : cases) {
    Launch l;
    const std::expected<std::int32_t, std::string> s = l.fire(0, c.launch, c.shot);
    ASSERT_TRUE(s.has_value()) << s.error();
    const EffectSlot& r = l.game.effects.records[static_cast<std::size_t>(*s)];
    EXPECT_EQ(r.i32_at(ef::kDeathSound), c.death) << c.launch << " " << c.shot;
    EXPECT_EQ(r.f32_at(ef::kDuration), c.life) << c.launch << " " << c.shot;
  }
}

TEST(StartMissile, RecordAndFlagsByOwner) {
  Launch l;
  const std::expected<std::int32_t, std::string> s = l.fire(0, 0x3);
  ASSERT_EQ(s, 0);
  const EffectSlot& r = l.game.effects.records[0];
  EXPECT_EQ(r.u32_at(ef::kFlags), 0x10000U | 0x1107U | 0x20000U | 0x100'0000U);
  EXPECT_EQ(r.f32_at(ef::kVelocity + 8), 10.0F);
  EXPECT_EQ(r.f32_at(ef::kFall), 9.8F);
  EXPECT_EQ(r.f32_at(ef::kBaseRadius), 0.5F);
  EXPECT_EQ(r.i16_at(ef::kFollowUp), 12);
  EXPECT_EQ(r.i32_at(ef::kHitSound), 3);
  EXPECT_EQ(r.f32_at(ef::kDamage), 4.0F);
  EXPECT_EQ(r.u32_at(ef::kDamageFlags), 0x13U);
  EXPECT_EQ(r.f32_at(ef::kBlastRadius), 2.0F);
  EXPECT_EQ(r.u16_at(ef::kOwner), 0);
  EXPECT_EQ(l.game.effects.nodes[0].streak, 0U);  // no streak for an enemy
  EXPECT_EQ(l.game.effects.nodes[0].world_position, (Vec3{1.0F, 2.0F, 3.0F}));

  // A spinning player missile under each pvp mode: no 0x20000.
  struct Case {
    std::int32_t pvp;
    std::uint32_t base;
  };
  // The pvp mode changes just the low 16 flag bits; damage flags, owner and streak are the same in
  // the three modes.
  for (const Case c : {Case{0, 0x020E}, Case{1, 0x200F}, Case{2, 0x000F}}) {
    Launch p;
    p.game.globals.pvp_mode = c.pvp;
    const std::expected<std::int32_t, std::string> m = p.fire(2, 0x7, 0, row(1.0F));
    ASSERT_EQ(m, 0) << c.pvp;
    const EffectSlot& pr = p.game.effects.records[0];
    EXPECT_EQ(pr.u32_at(ef::kFlags), c.base | 0x10000U | 0x100'0000U | 0x4'0000U) << c.pvp;
    EXPECT_EQ(pr.u32_at(ef::kDamageFlags), 0x13U) << c.pvp;  // kind 7: bits 2 and 3 cleared
    EXPECT_EQ(pr.u16_at(ef::kOwner), 2) << c.pvp;
    EXPECT_EQ(pr.f32_at(ef::kStreak), 0.75F) << c.pvp;
    EXPECT_EQ(pr.f32_at(ef::kStreak + 4), 0.5F) << c.pvp;
  }
}

TEST(StartMissile, PlayerStreaks) {
  struct Case {
    const char* what;
    std::uint32_t colour, cls, launch;
    std::uint32_t streak_colour;
    std::uint8_t byte;
    bool wall_sweep;
    float scale;
  };
  // Colours 0 to 3 give yellow, blue, red and green, colour 4 gives white, and a straight shot is
  // white unless enlarged. The byte runs backwards: the strength capped at 255 is stored as 0.
  const Case cases[] = {
      {"straight shot: white", 1, 0, lf::kStraight, 0xFFFFFF, 95, false, 1.0F},
      {"blue class 0", 1, 0, 0, 0x0000FF, 95, true, 1.0F},
      {"red class 2", 2, 2, 0, 0xFF0000, 31, true, 1.0F},
      {"enlarged class 2 caps at 255", 3, 2, lf::kEnlarged, 0x00FF00, 0, true, 1.8F},
      {"enlarged straight: coloured", 0, 1, lf::kEnlarged | lf::kStraight, 0xFFFF00, 63, false,
       1.8F},
      {"colour 4 and class 9", 4, 9, 0, 0xFFFFFF, 95, true, 1.0F},
  };
  for (const Case& c : cases) {
    Launch l;
    l.player(c.colour, c.cls);
    const std::expected<std::int32_t, std::string> s = l.fire(2, c.launch);
    ASSERT_EQ(s, 0) << c.what;
    const EffectNode& n = l.game.effects.nodes[0];
    EXPECT_EQ(n.streak, 1U) << c.what;
    EXPECT_EQ(n.streak_colour, c.streak_colour) << c.what;
    EXPECT_EQ(n.streak_alpha, c.byte) << c.what;
    EXPECT_EQ(n.scale, c.scale) << c.what;
    EXPECT_EQ((l.game.effects.records[0].u32_at(ef::kFlags) & 0x4) != 0, c.wall_sweep) << c.what;
    const float radius = l.game.effects.records[0].f32_at(ef::kBaseRadius);
    // The radius grows with the scale: 0.5 x 1.8 = 0.9.
    EXPECT_EQ(radius, c.scale == 1.0F ? 0.5F : 0.9F) << c.what;
  }
}

TEST(StartMissile, FacesAlongItsVelocityAndRefusesATinyOne) {
  Launch l;
  const std::expected<std::int32_t, std::string> s = l.fire(0, 0, 0, row(), {1.0F, 0.0F, 0.0F});
  ASSERT_EQ(s, 0);
  const Mat3& m = l.game.effects.nodes[0].world_rotation;
  EXPECT_NEAR(m[0], 0.0F, 1e-6F);  // a quarter turn about y
  // Turning about y leaves that axis alone, so its 1 is compared exactly, unlike m[0], which is
  // the computed cosine of the turn.
  EXPECT_EQ(m[4], 1.0F);

  // At speed 10 this becomes (0.03, 0, 0.005), with squared length 0.000925, just under the limit
  // of about 0.001. The refusal comes before a slot is taken.
  Launch tiny;
  const std::expected<std::int32_t, std::string> t =
      tiny.fire(0, 0, 0, row(), {0.003F, 0.0F, 0.0005F});  // length below 0.0316 at 10
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), "StartMissile zero velocity (FatalErrorC)");
  EXPECT_EQ(tiny.game.effects.used_slots, 0U);
}

TEST(MissileMaths, ApproxSqrtPieces) {
  const float high = 0.5F * std::bit_cast<float>(0x3F15'F6FDU) + std::bit_cast<float>(0x3F35'0481U);
  struct Case {
    float x, want;
  };
  // The root is built from pieces and is not exact: 0 for negative and very small values, a line
  // through zero at 0.1, another formula at 1. The expected values follow the pieces, not the true
  // root.
  for (const Case c : {Case{1.0F, high}, Case{0.0001F, 0.0F}, Case{-4.0F, 0.0F},
                       Case{0.1F, 0.1F * std::bit_cast<float>(0x4035'0481U)}}) {
    const std::expected<float, std::string> r = effects::approx_sqrt(c.x);
    ASSERT_TRUE(r.has_value()) << c.x;
    EXPECT_NEAR(*r, c.want, 1e-6F) << c.x;
  }
  EXPECT_FALSE(effects::approx_sqrt(std::numeric_limits<float>::infinity()).has_value());
}

TEST(MissileMaths, BallisticAimReachesTheTarget) {
  Vec3 offset = {3.0F, 1.0F, 4.0F};  // 5 units away, 1 up
  // The horizontal distance of 5 takes 0.5 s at speed 10. x and z are divided by 5, the height is
  // multiplied by 10 / 5 = 2, and 4.9 x 0.5 makes up for the fall in that time.
  const std::expected<float, std::string> v =
      effects::aim_ballistic(offset, 10.0F, 0.1F, 9.8F, 0.0F);
  ASSERT_TRUE(v.has_value());
  EXPECT_NEAR(offset[0], 0.6F, 1e-6F);
  EXPECT_NEAR(offset[2], 0.8F, 1e-6F);
  // ((1 x 2) + 4.9 x 0.5) x 0.1
  EXPECT_NEAR(*v, 0.445F, 1e-5F);
  EXPECT_EQ(offset[1], *v);
  Vec3 above = {0.0F, 2.0F, 0.0F};  // no horizontal distance: m = 1
  ASSERT_TRUE(effects::aim_ballistic(above, 10.0F, 0.1F, 9.8F, 0.0F).has_value());
  EXPECT_NEAR(above[1], 2.0F, 1e-6F);
  EXPECT_EQ(effects::vec3_sub({1.0F, 2.0F, 3.0F}, {1.0F, 1.0F, 1.0F}), (Vec3{0.0F, 1.0F, 2.0F}));
  // The y parts are left out: 1 x 3 + 2 x 4 = 11.
  EXPECT_EQ(effects::dot_xz({1.0F, 9.0F, 2.0F}, {3.0F, 9.0F, 4.0F}), 11.0F);
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// The grid lists the items row by row from low z: the item just short of the
// end point (edge distance 0.2) comes before the one the end point lies in
// (0), and a kind-6 item listed before both is never tested.
TEST(MissileLaunchTests, ItemTestFirstOrNearestHit) {
  Game game = testkit::GameBuilder().build();
  game.effects = effects::new_effect_state({});
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 12.0F);
  const Vec3 from = {0.0F, 1.0F, -6.0F};
  const Vec3 to = {0.0F, 1.0F, 6.0F};
  const std::size_t at_end = movement_fixture::add_cylinder_item(game, 2, {0.0F, 0.0F, 6.0F});
  // 1.2 short of the end point; less the item's own radius that leaves 0.2, within the missile's
  // 0.5.
  const std::size_t short_of_end = movement_fixture::add_cylinder_item(game, 2, {0.0F, 0.0F, 4.8F});
  const std::size_t untested = movement_fixture::add_cylinder_item(game, 6, {0.0F, 0.0F, 4.5F});
  ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
  const auto listed = item_collision::items_in_radius(game.enemies.grid, game, 0.5F, to);
  ASSERT_EQ(*listed, (std::vector<std::uint64_t>{untested, short_of_end, at_end}));

  struct Case {
    bool nearest;
    std::size_t item;
  };
  // Without nearest the first item in reach is taken, at 0.2; with it the search goes on to the
  // smaller distance, 0.
  for (const Case c : {Case{false, short_of_end}, Case{true, at_end}}) {
    const auto hit = effects::missile_item_test(game, 0.5F, from, to, c.nearest, -1);
    ASSERT_TRUE(hit.has_value()) << hit.error();
    ASSERT_TRUE(hit->has_value()) << c.nearest;
    EXPECT_EQ((*hit)->item, c.item) << c.nearest;
  }
  // Past every item: no hit.
  const auto none = effects::missile_item_test(game, 0.5F, from, {0.0F, 1.0F, -6.0F}, true, -1);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// A wall across z = 4 facing -z, 6 units tall.
Game walled_game() {
  testkit::CollisionWorldBuilder b;
  b.wall(b.node(), {8, 0, 4}, {-8, 0, 4}, 6.0F);
  Game game = testkit::make_game();
  game.collision.world = b.world();
  EffectTables t;
  t.headers.resize(kEffectHeaders);
  t.headers[5] = EffectHeader{.tree = 5, .frames = 10, .timing = 30};
  // Indexed by damage kind: entry 0 is a real header, entry 1 names header 0, which is absent, and
  // entry 2 is negative once read as signed.
  t.wall_hits = {5, 0, static_cast<std::uint32_t>(-3)};
  game.effects = effects::new_effect_state(t);
  return game;
}

TEST(MissileLaunchTests, WallTestGivesTheContact) {
  Game game = walled_game();
  const auto hit = effects::missile_wall_test(game, 0.25F, {0, 2, 2}, {0, 2, 6});
  ASSERT_TRUE(hit.has_value()) << hit.error();
  ASSERT_TRUE(hit->has_value());
  // The contact lies on the wall itself, not pulled back by the radius of 0.25.
  EXPECT_EQ((**hit)[2], 4.0F);
  const auto clear = effects::missile_wall_test(game, 0.25F, {0, 2, 0}, {0, 2, 3});
  ASSERT_TRUE(clear.has_value());
  EXPECT_FALSE(clear->has_value());
}

TEST(MissileLaunchTests, WallHitEffectByDamageKind) {
  struct Case {
    std::uint32_t launch_flags;
    bool started;
  };
  // The kind is the low part of the launch flags, so the high bit in the first row still gives
  // kind 0.
  const Case cases[] = {
      {0x0010'0000, true},  // kind 0: header 5
      {1, false},           // header 0 does not exist
      {2, false},           // a negative header counts as 0
      {9, false},           // beyond the table: header 1, absent here
  };
  for (const Case& c : cases) {
    Game game = walled_game();
    const auto slot = effects::start_wall_hit_effect(game, {1, 2, 3}, c.launch_flags);
    ASSERT_TRUE(slot.has_value()) << slot.error();
    if (!c.started) {
      EXPECT_EQ(*slot, -1) << c.launch_flags;
      // -1 is no valid index, so the slot checks below must be skipped.
      continue;
    }
    ASSERT_GE(*slot, 0);
    const EffectSlot& r = game.effects.records[static_cast<std::size_t>(*slot)];
    EXPECT_EQ(r.i32_at(ef::kHeader), 5);
    EXPECT_EQ(r.u32_at(ef::kFlags), 0U);
    EXPECT_EQ(game.effects.nodes[static_cast<std::size_t>(*slot)].world_position, (Vec3{1, 2, 3}));
    // Header 5 has 10 frames at timing 30, and 10 x 30 = 300.
    EXPECT_NEAR(r.f32_at(ef::kDuration), 300 * effects::kHeaderDuration, 1e-6F);
  }
}

}  // namespace
}  // namespace zef::core
