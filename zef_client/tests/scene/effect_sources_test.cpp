// The scene's readers of the game's effect table: slot views, templates,
// looks, streaks and lights, on effects the core itself started.
#include <gtest/gtest.h>

#include <bit>

#include "zef/client/present/model_trees.hpp"
#include "zef/client/scene/scene_lights.hpp"
#include "zef/client/scene/slot_models.hpp"
#include "zef/client/scene/weapon_streaks.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::play {
namespace {

namespace src = core::effect_source;

// Not zero, so a start time that was never stamped from the game clock cannot pass for a correct
// one.
constexpr float kClock = 2.5F;

// A game whose effect table has header 6 and one effect started per source,
// at (1, 2, 3), in slots 0 to 4.
struct EffectGame {
  core::Game game = testkit::make_game();

  EffectGame() {
    core::EffectTables t;
    t.headers.resize(core::kEffectHeaders);
    // Only header 6 is filled in. The others keep their defaults and have to read as invalid
    // templates.
    t.headers[6] =
        core::EffectHeader{.tree = 3, .frames = 10, .timing = 30, .repeat = 1, .source = 0x80};
    game.effects = core::effects::new_effect_state(t);
    game.globals.atime = kClock;
    // The order matters: effects get slots 0 to 4 in turn, and the tests below pick nodes by those
    // numbers.
    const core::EffectSourceRef sources[] = {
        src::Missile{2},
        src::Header{6},
        src::EnemyMissile{.t = 1, .kind = 7},
        src::Familiar{.player = 1, .phoenix = true},
        src::Tree{.tree = 9, .frames = 4, .timing = 20, .repeat = 0, .source = 1},
    };
    for (const core::EffectSourceRef& s : sources) {
      const auto slot = core::effects::alloc_effect(game, 1.0F, s, 0, 0, core::Vec3{1, 2, 3}, 0);
      EXPECT_TRUE(slot.has_value());
    }
  }
  core::EffectNode& node(std::size_t slot) { return game.effects.nodes[slot]; }
};

// The visual number follows the kind of source, and the other fields carry its arguments. The
// enemy missile puts t in the variant and kind 7 in the monster type, the familiar puts the player
// in the word and the phoenix flag in the variant, and only the tree source fills the packed word.
TEST(EffectViews, WhatEachSourceDrawsAndWhere) {
  EffectGame g;
  const std::vector<EffectView> views = effect_views(g.game);
  ASSERT_EQ(views.size(), core::kEffectSlots);
  const struct {
    std::uint8_t visual;
    std::uint64_t word;
    std::uint8_t variant;
    std::int32_t monster_type;
    std::uint64_t packed;
  } wanted[] = {
      {0, 2, 0, 0, 0},
      {1, 6, 0, 0, 0},
      {2, 0, 1, 7, 0},
      {3, 1, 1, 0, 0},
      {4, 9, 0, 0, packed_tree_word(4, 20, 0, 1)},
  };
  for (std::size_t i = 0; i < std::size(wanted); ++i) {
    const EffectView& v = views[i];
    EXPECT_FALSE(v.free) << i;
    EXPECT_GT(v.end_time, 0.0F) << i;
    EXPECT_EQ(v.visual, wanted[i].visual) << i;
    EXPECT_EQ(v.word, wanted[i].word) << i;
    EXPECT_EQ(v.variant, wanted[i].variant) << i;
    EXPECT_EQ(v.monster_type, wanted[i].monster_type) << i;
    EXPECT_EQ(v.packed, wanted[i].packed) << i;
    EXPECT_EQ(v.translation, (std::array<float, 3>{1, 2, 3})) << i;
    EXPECT_EQ(v.rows, (std::array<std::array<float, 3>, 3>{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    // The start is held as the bits of the float, not as a number converted to an integer.
    EXPECT_EQ(v.start, std::bit_cast<std::uint32_t>(kClock)) << i;
  }
  EXPECT_TRUE(views[5].free) << "never handed out";

  // Changes made straight to a node must show in the next set of views: the parent flag becomes
  // bit 0 of the flags, next to the parent's slot number.
  g.node(1).parent_effect_present = 1;
  g.node(1).parent_effect = 4;
  g.node(1).scale = 2.0F;
  g.node(1).axis_scales = {1, 3, 1};
  // A killed effect's slot stays in the list and is marked free, so views keep matching slot
  // numbers.
  core::effects::kill_effect(g.game, 0, true);
  const std::vector<EffectView> later = effect_views(g.game);
  EXPECT_TRUE(later[0].free);
  EXPECT_EQ(later[1].flags, 1U);
  EXPECT_EQ(later[1].parent, 4U);
  EXPECT_EQ(later[1].scale, 2.0F);
  EXPECT_EQ(later[1].axis_scale, (std::array<float, 3>{1, 3, 1}));
}

TEST(EffectViews, HeadersAreTheTemplates) {
  EffectGame g;
  const std::vector<EffectTemplate> templates = effect_templates(g.game);
  ASSERT_EQ(templates.size(), core::kEffectHeaders);
  EXPECT_FALSE(templates[5].valid);
  EXPECT_TRUE(templates[6].valid);
  EXPECT_EQ(templates[6].tree, 3U);
  const std::uint64_t packed = templates[6].packed;
  // The shift binds tighter than the mask, so this takes bits 16 to 31 of the word; the line below
  // takes bits 48 to 55.
  EXPECT_EQ(packed >> 16 & 0xFFFF, 30U) << "the rate";
  EXPECT_EQ(packed >> 48 & 0xFF, 0x80U) << "the package selector";
  EXPECT_EQ(packed, packed_tree_word(10, 30, 1, 0x80));
}

// The fade, tint and option values each come with a present field that turns into the look's flag.
TEST(EffectLooks, FadeTintBrightnessAndDepthOffset) {
  EffectGame g;
  core::EffectNode& n = g.node(2);
  n.alpha_present = 1;
  n.alpha = 200;
  n.tint_present = 1;
  // The lowest byte comes first in the look: 0x00FF8040 becomes 0x40, 0x80, 0xFF, 0.
  n.tint = 0x00FF8040;
  n.option_present = 1;
  // More than one byte can hold, so a brightness cut to eight bits would come out as 0xFF and
  // fail.
  n.option = 0x1FF;
  // The field is unsigned and holds 0xFFC0; the look has to read it as signed to get -64 back.
  n.draw_level = static_cast<std::uint16_t>(-64);
  const std::vector<EffectLook> looks = effect_looks(g.game);
  ASSERT_EQ(looks.size(), core::kEffectSlots);
  const EffectLook& look = looks[2];
  EXPECT_FALSE(look.free);
  EXPECT_EQ(look.fade_flag, 1);
  EXPECT_EQ(look.fade, 200);
  EXPECT_EQ(look.tint_flag, 1);
  EXPECT_EQ(look.tint, (std::array<std::uint8_t, 4>{0x40, 0x80, 0xFF, 0}));
  EXPECT_EQ(look.bright_flag, 1);
  EXPECT_EQ(look.brightness, 0x1FF);
  EXPECT_EQ(look.zmod, -64);
  EXPECT_EQ(looks[0].fade_flag, 0) << "a plain start has no fade";
  EXPECT_TRUE(looks[5].free);
}

TEST(StreakSources, TheNodesStreakQuadColourAndAlpha) {
  EffectGame g;
  core::EffectNode& n = g.node(3);
  n.streak = 1;
  // Twelve floats in a row are four corners of x, y and z, in the order the quad keeps them.
  n.streak_corners = {1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0};
  n.streak_colour = 0x00FF8040;
  n.streak_alpha = 64;
  const std::vector<StreakSource> sources = streak_sources(g.game);
  // Sources stop at the slots handed out, unlike the views and looks, which cover the whole table.
  // Only slot 3 has its streak set, so five sources give one quad.
  ASSERT_EQ(sources.size(), 5U) << "the slots handed out";
  const std::vector<StreakQuad> quads = collect_streak_quads(sources);
  ASSERT_EQ(quads.size(), 1U);
  EXPECT_EQ(quads[0].corners,
            (std::array<std::array<float, 3>, 4>{{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}}));
  EXPECT_EQ(quads[0].colour, 0x00FF8040U);
  EXPECT_EQ(quads[0].alpha, 64);

  core::effects::kill_effect(g.game, 3, true);
  EXPECT_TRUE(collect_streak_quads(streak_sources(g.game)).empty());
}

// Of the five effects only slot 1 gives light, and it comes before the player's light in the
// result.
TEST(EffectLightSources, LightGivingEffectsAndThePlayersLights) {
  EffectGame g;
  core::effects::set_effect_light(g.game.effects.records, 1, 5.0F, core::Vec3{0.5F, 0.25F, 1});
  g.game.player_state.lights.push_back({3.0F, 0.5F, {7, 8, 9}, {1, 1, 1}});
  const std::vector<EffectLightSource> effects = effect_light_sources(g.game);
  const std::vector<GameLight> players = game_lights(g.game);
  ASSERT_EQ(effects.size(), 5U);
  TorchCache cache;
  const auto lights = collect_point_lights({.effects = effects, .game_lights = players}, cache);
  ASSERT_EQ(lights.size(), 2U);
  // The effect at (1, 2, 3) has x negated and y raised by one, and the 5 passed to
  // set_effect_light ends up in w. The player's light at (7, 8, 9) below has x negated too, but
  // keeps its height.
  EXPECT_EQ(lights[0].position, (std::array<float, 4>{-1, 3, 3, 5}));
  // An effect light gets 2 in the fourth colour component, where the player's light brings its own
  // 0.5.
  EXPECT_EQ(lights[0].colour, (std::array<float, 4>{0.5F, 0.25F, 1, 2}));
  EXPECT_EQ(lights[1].position, (std::array<float, 4>{-7, 8, 9, 3}));
  EXPECT_EQ(lights[1].colour, (std::array<float, 4>{1, 1, 1, 0.5F}));
}

}  // namespace
}  // namespace zef::play
