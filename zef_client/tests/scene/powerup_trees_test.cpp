/*
 * Checks how a player's record selects the powerup and familiar models, and how the placing passes
 * apply that choice to entities. The pure functions powerup_model, powerup_fade and
 * familiar_offset are tested on hand-filled records. The passes run through Stores on small
 * worlds, where names, visibility, children, fades and clocks are read back. Records are written
 * by byte offset, so the offsets here must agree with those the tested code reads.
 */
#include "zef/client/scene/powerup_trees.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scene_fixture.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

// One timer slot of a player record. Slots are 16 bytes apart from offset 324, with the value at
// +0, the kind at +4 and the flags at +12; slot 1 therefore has its value at 340, its kind at 344
// and its flags at 352.
struct Timer {
  float value;
  std::uint32_t kind;
  std::uint32_t flags;
};

// Fills just the fields that model choice and fading are tested on; the words at 308 and 312 carry
// flag bits, and 480 holds the motion number.
core::PlayerRecord player(std::uint32_t w308, std::uint32_t w312, std::int32_t motion,
                          std::vector<Timer> timers = {}) {
  core::PlayerRecord p;
  p.set_u32(308, w308);
  p.set_u32(312, w312);
  p.set_i32(480, motion);
  for (std::size_t k = 0; k < timers.size(); ++k) {
    p.set_f32(324 + 16 * k, timers[k].value);
    p.set_u32(328 + 16 * k, timers[k].kind);
    p.set_u32(336 + 16 * k, timers[k].flags);
  }
  return p;
}

// The stores the model systems read and spawn with.
struct Stores {
  PackageMap packages;
  PackageAssetMap assets;
  PlayerCharacters characters;
  client::render::MaterialStore materials;
  MaterialVariants variants;
  PendingEmitters pending;

  void familiars(engine::World& world, const core::Game& game) {
    place_familiars(world, {game, packages, assets}, characters, {materials, variants, pending});
  }
  void trees(engine::World& world, const core::Game& game) {
    place_powerup_trees(world, {game, packages, assets}, {materials, variants, pending});
  }
};

TEST(PowerupTrees, FirstMatchingRowWins) {
  struct Case {
    std::string name;
    core::PlayerRecord record;
    std::optional<PowerupModel> model;
  };
  // Most records set bits for two rows, so the order of the rows decides the result. The shield
  // needs both bit 0x200000 in the first word and motion 22: with motion 21 the same bits fall
  // through to PHOENIX, and with no other bit set there is no model.
  const std::vector<Case> cases = {
      {"POJO before PHOENIX", player(0, 0x400 | 0x80, 0),
       PowerupModel{"POJO", "POWERUPS", PowerupKind::Node}},
      {"shield in motion 22", player(0x200000, 0x80, 22),
       PowerupModel{"FW_SHLD_ACTIVE", "WEAPONS", PowerupKind::Node}},
      {"shield in another motion falls through", player(0x200000, 0x80, 21),
       PowerupModel{"PHOENIX", "POWERUPS", PowerupKind::Node}},
      {"breathe F before wings", player(0, 0x10 | 0x1, 0),
       PowerupModel{"HEAD_BREATHEF", "POWERUPS", PowerupKind::Head}},
      {"breathe A", player(0, 0x20 | 0x40, 0),
       PowerupModel{"HEAD_BREATHEA", "POWERUPS", PowerupKind::Head}},
      {"wings", player(0, 0x1, 0), PowerupModel{"WINGS", "POWERUPS", PowerupKind::Wings}},
      {"nothing", player(0x200000, 0, 0), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(powerup_model(c.record), c.model) << c.name;
}

TEST(PowerupTrees, ExpiryFade) {
  struct Case {
    std::string name;
    std::vector<Timer> timers;
    std::optional<float> alpha;
  };
  // A timer counts only if its flag suits its kind: here 0x1, 0x10 and 0x400 match for kind 9,
  // while 0x2 does not. The largest matching value is picked first and gives an alpha only when it
  // lies above 0 and below 1. So 0.5 beside 3.0 yields none, because filtering before taking the
  // largest would wrongly return 0.5.
  const std::vector<Case> cases = {
      {"half gone", {{0.5f, 9, 0x1}}, 0.5f},
      {"kind 6 with its flag", {{0.25f, 6, 0x200000}}, 32.0f / 128.0f},
      {"largest matching value", {{0.25f, 9, 0x400}, {0.75f, 9, 0x10}}, 96.0f / 128.0f},
      {"zero is ignored", {{0.0f, 9, 0x1}}, std::nullopt},
      {"no matching flag", {{0.5f, 9, 0x2}}, std::nullopt},
      {"not running out", {{1.0f, 9, 0x1}}, std::nullopt},
      {"a larger one holds the fade off", {{0.5f, 9, 0x1}, {3.0f, 6, 0x200000}}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(powerup_fade(player(0, 0, 0, c.timers)), c.alpha) << c.name;
  }
}

TEST(PowerupTrees, EntitiesOfOtherKindsShowNothingAndFadesCompound) {
  engine::World world;
  world.insert_resource(LookOverrides{});
  core::Game game;
  // Both the breathe and the wings bits are set, and the breathe row wins. The head entity
  // therefore takes the model, while the wings entity, being of another kind, must drop the one it
  // has.
  game.players[1] = player(0, 0x10 | 0x1, 0, {{0.5f, 9, 0x1}});
  Stores stores;
  const engine::Entity head =
      world.spawn(PowerupTree{1, std::nullopt, PowerupKind::Head}, engine::Visibility::kHidden);
  const engine::Entity wings = world.spawn(PowerupTree{1, std::string("WINGS"), PowerupKind::Wings},
                                           engine::Visibility::kInherited);
  const engine::Entity old_part = world.spawn();
  engine::hierarchy::set_parent(world, old_part, wings);
  stores.trees(world, game);
  EXPECT_EQ(world.get<PowerupTree>(head)->name, "HEAD_BREATHEF");
  EXPECT_EQ(*world.get<engine::Visibility>(head), engine::Visibility::kInherited);
  EXPECT_EQ(world.get<PowerupTree>(wings)->name, std::nullopt);
  EXPECT_EQ(*world.get<engine::Visibility>(wings), engine::Visibility::kHidden);
  // Losing its model also removes the wings' child, so parts of a former model don't linger in the
  // world.
  EXPECT_FALSE(world.contains(old_part));

  // A head model with a part: its fade 0.5 compounds with an earlier 0.5.
  const engine::Entity part = world.spawn();
  // By now the head already carries the name HEAD_BREATHEF, so the second pass has no model change
  // to make and only the fade is at stake.
  engine::hierarchy::set_parent(world, part, head);
  // Stands in for a fade set earlier in the frame. The pass multiplies into the entry instead of
  // replacing it, so 0.5 from here times 0.5 from the timer gives 0.25.
  world.resource_mut<LookOverrides>().entries[part].fade = 0.5f;
  stores.trees(world, game);
  EXPECT_EQ(world.resource<LookOverrides>().entries.at(part).fade, 0.25f);
}

TEST(Familiars, ModelByLevelAndVisibility) {
  struct Case {
    std::int32_t level;
    std::uint32_t mode;
    std::uint8_t byte312;
    std::optional<std::string> name;
    engine::Visibility visibility;
  };
  // The levels sit on both sides of the limits: below 30 there is no familiar, from 30 to 79 it is
  // FAMILIAR1, and from 80 FAMILIAR2. Hiding takes both mode 0x4010 and bit 0x80 of the byte at
  // 312; the rows with only one of them stay visible. A hidden familiar still gets its name.
  const std::vector<Case> cases = {
      {29, 0, 0, std::nullopt, engine::Visibility::kHidden},
      {30, 0, 0, "FAMILIAR1", engine::Visibility::kInherited},
      {79, 0x4010, 0x7F, "FAMILIAR1", engine::Visibility::kInherited},
      {80, 0x4010, 0x80, "FAMILIAR2", engine::Visibility::kHidden},
      {99, 0x4000, 0x80, "FAMILIAR2", engine::Visibility::kInherited},
  };
  for (const Case& c : cases) {
    engine::World world;
    core::Game game;
    game.players[2].set_i32(10944, c.level);
    game.players[2].set_u8(312, c.byte312);
    game.globals.game_mode = c.mode;
    const engine::Entity familiar =
        world.spawn(Familiar{std::nullopt, 2}, engine::Transform{}, engine::Visibility::kHidden);
    Stores().familiars(world, game);
    // Without a character model the name is still kept, so the search is not repeated.
    EXPECT_EQ(world.get<Familiar>(familiar)->name, c.name) << c.level;
    EXPECT_EQ(*world.get<engine::Visibility>(familiar), c.visibility) << c.level;
  }
}

// A package of trees of four looping sequences, one per name.
PackageMap clock_package(std::string_view package, const std::vector<std::string>& trees) {
  testkit::AnimBuilder anim;
  for (const std::string& tree : trees) {
    // The order matters, because the cue test expects sequences by index: 0 IDLE, 1 ACT, 2 JUMP, 3
    // RUN.
    anim.tree({.name = tree,
               .sequences = {{.name = "IDLE", .frame_count = 8, .looping = 1},
                             {.name = "ACT", .frame_count = 8, .looping = 1},
                             {.name = "JUMP", .frame_count = 8, .looping = 1},
                             {.name = "RUN", .frame_count = 8, .looping = 1}},
               .nodes = {{.name = "ROOT", .kind = 1}}});
  }
  PackageMap packages;
  packages.emplace(std::string(package), scene_test::loaded_package({}, anim.build()));
  return packages;
}

// The sequence a model's clock plays after one frame of a player's cue.
TEST(PowerupTrees, ThePlayersCuePicksTheSequence) {
  struct Case {
    std::string name;
    bool familiar;
    core::PowerupCue cue;
    std::uint64_t sequence;
  };
  // A count is new when it differs from the zero the clock starts with. For POJO a new second word
  // beats the category, so count_b 4 with category 3 plays sequence 2 and not 3.
  const std::vector<Case> cases = {
      {"familiar idle", true, {.count_a = 0}, 0},
      {"familiar action on a new first word", true, {.count_a = 1}, 1},
      {"familiar ignores the second word", true, {.count_b = 1}, 0},
      {"POJO plays the cue's category", false, {.motion_category = 3, .strong = 1}, 3},
      {"POJO jumps on a new second word", false, {.count_b = 4, .motion_category = 3}, 2},
  };
  for (const Case& c : cases) {
    engine::World world;
    world.insert_resource(LookOverrides{});
    core::Game game = testkit::make_game();
    // Bit 0x400 selects POJO and level 40 selects FAMILIAR1, the names the entities are spawned
    // with. The pass then advances the existing clock and has no model to swap.
    game.players[1].set_u32(312, 0x400);
    game.players[1].set_i32(10944, 40);
    game.powerup_cues[1] = c.cue;
    const std::string model = c.familiar ? "FAMILIAR1" : "POJO";
    const std::string package = c.familiar ? "PLAYERS/wiz/SFXBLU" : "POWERUPS";
    Stores stores;
    stores.packages = clock_package(package, {model});
    auto bundle = tree_clock_bundle(stores.packages, package, model, 0, 0, 0.0f);
    ASSERT_TRUE(bundle) << c.name;
    const engine::Entity e =
        c.familiar ? world.spawn(Familiar{model, 1}, engine::Transform{},
                                 engine::Visibility::kInherited, bundle->first, bundle->second)
                   : world.spawn(PowerupTree{1, model, PowerupKind::Node},
                                 engine::Visibility::kInherited, bundle->first, bundle->second);
    if (c.familiar) {
      stores.familiars(world, game);
    } else {
      stores.trees(world, game);
    }
    ASSERT_TRUE(world.get<EffectTree>(e)->pose) << c.name;
    EXPECT_EQ(world.get<EffectTree>(e)->pose->first, c.sequence) << c.name;
    // The clock remembers the first word it has seen, so that the same count on a later frame
    // doesn't start the action again.
    EXPECT_EQ(world.get<TreeClock>(e)->trigger, static_cast<std::uint32_t>(c.cue.count_a))
        << c.name;
  }
}

// The familiar floats at the offset at bytes 356-367 of its player's class
// record, as far as the record holds it.
TEST(Familiars, OffsetFromTheClassRecord) {
  struct Case {
    std::size_t record_size;
    std::int32_t level;
    std::array<float, 3> offset;
  };
  // An axis is read only if all four of its bytes fit, otherwise it is 0. A size of 362 covers x
  // at 356-359 but cuts y at 360-363, and 359 cuts even x. Level 99 scales the offset by 1.2, so
  // 1.5 becomes 1.8, while level 98 leaves it alone.
  const std::vector<Case> cases = {
      {368, 98, {1.5f, 2.0f, -4.0f}}, {368, 99, {1.8f, 2.4f, -4.8f}}, {362, 50, {1.5f, 0.0f, 0.0f}},
      {364, 50, {1.5f, 2.0f, 0.0f}},  {359, 50, {0.0f, 0.0f, 0.0f}},  {0, 99, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    core::Game game;
    game.players[3].set_i32(10944, c.level);
    std::vector<std::uint8_t> record(400, 0);
    for (const auto& [at, value] : {std::pair{356, 1.5f}, {360, 2.0f}, {364, -4.0f}}) {
      std::memcpy(record.data() + at, &value, 4);
    }
    record.resize(c.record_size);
    game.class_data[3].raw_hex = record;
    const std::array<float, 3> offset = familiar_offset(game, 3);
    // The scaled values go through float rounding, so they are compared with a tolerance.
    for (std::size_t axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(offset[axis], c.offset[axis]) << c.record_size << " " << c.level;
    }

    engine::World world;
    const engine::Entity familiar =
        world.spawn(Familiar{std::nullopt, 3}, engine::Transform{}, engine::Visibility::kHidden);
    Stores().familiars(world, game);
    EXPECT_EQ(world.get<engine::Transform>(familiar)->translation,
              engine::Vec3(offset[0], offset[1], offset[2]));
  }
}

}  // namespace
}  // namespace zef::play
