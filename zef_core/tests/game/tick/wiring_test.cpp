// Whole ticks of the real systems: what one subsystem writes reaches the one
// that reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "../critters/critter_ai_fixture.hpp"
#include "../players/motion_fixture.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/item_records.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace pf = player_field;
using motion_test::MotionWorld;

// Written into the gate at offset 240 and expected back in flow.request.code, so the value has to
// travel from the item to the level request.
constexpr std::int16_t kDestination = 0x0203;

// The cylinder is 1 unit in radius and 5 high, and both gate and player stand at the origin, so
// the player is inside it from the first frame.
ItemDef gate_def() {
  ItemDef d = testkit::ItemDefBuilder().kind(item_kind::kExitGate).subtype(1).build();
  d.set_u16(8, 1);      // a cylinder
  d.set_f32(12, 1.0F);  // radius
  d.set_f32(16, 5.0F);  // height
  return d;
}

// One player standing still on the motion world's floor at the origin,
// driven by the real pad step, with a team gate of level `level` under it.
struct GateWorld {
  MotionWorld w;
  // Kept between frames, since frame() hands this same array to the player step every time.
  std::array<PadStatus, kPorts> input{};

  // The two tests differ in this argument alone: level 4 opens for the single player and level 1
  // does not.
  explicit GateWorld(std::uint8_t level) {
    Game& game = w.game;
    game.player_state.controls = Controls{};
    game.player_state.class_tables.ranges[3] = {motion_test::kWalk, motion_test::kWalk};
    // Each frame counts two blanks, so a wait of 6 blanks takes 3 frames and a rise of 50 takes
    // 25.
    game.globals.vb_elapsed = 2;
    game.globals.active_players = 1;
    pad::assign_pad(game.player_state.pads, 0, 0);
    // Port 0 is connected and its readings count as valid, but the levels and vectors themselves
    // stay zero. The pad step therefore sees an idle pad, not a missing one, and the player does
    // not walk off the gate.
    input[0].connected = 1;
    input[0].levels_valid = 1;
    input[0].vectors_valid = 1;

    // The definitions are held as a shared const vector, so the list is built whole and then
    // swapped in, not edited in place.
    game.items.defs = std::make_shared<const std::vector<ItemDef>>(std::vector{gate_def()});
    ItemInstance& gate = game.items.instances.emplace_back();
    record::write_vec3(gate, item_field::kPosition, {0, 0, 0});
    record::write_vec3(gate, 96, {0, 1, 0});
    gate.set_u16(item_field::kStatus, 0x4040);
    gate.set_u8(item_field::kStateNow, level);
    gate.set_i16(240, kDestination);
    // The grid spans -64 to 64 in x and z, which puts the origin, where gate and player meet, well
    // inside it.
    game.enemies.grid = *item_collision::new_grid({-64, 0, -64}, {64, 10, 64}, 0.5F, 1.0F);
  }

  // Runs one whole tick with the real player step. The lambda captures this, so it reads the
  // current pad array; the later tests that call do_frame pass a player step that does nothing.
  void frame() {
    const PlayersCallback players = [this](Game& g) { return doplayers::players_step(g, input); };
    mod::do_frame(w.game, nullptr, players);
  }
};

TEST(LevelEndWire, StandingStillOnAnOpenTeamGateEndsTheLevel) {
  GateWorld world(4);
  Game& game = world.w.game;
  int frames = 0;
  // The 200-frame cap turns a gate that never finishes into a failed assertion below instead of an
  // endless loop.
  while (game.player_state.flow.request.flag == 0 && frames < 200) {
    world.frame();
    ++frames;
  }
  // Failures inside a tick are read from step_errors, so this comes before the results are judged.
  // The message after << is evaluated only when the assertion fails, and then begin() has an entry
  // to point at.
  ASSERT_TRUE(game.step_errors.empty()) << game.step_errors.begin()->first;
  ASSERT_EQ(game.player_state.flow.request.flag, 1);
  EXPECT_EQ(game.player_state.flow.request.code, kDestination);
  EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), 5);
  // The wait (6 blanks) and the 50-blank rise.
  EXPECT_GE(frames, 3 + 25);
  // The portal state has to pass 13 here, while the closed gate below must end at 13 or less.
  EXPECT_GT(game.items.exit_portal_state, 13);
}

// Sixty frames are 120 blanks, more than twice the 56 that the open gate's wait and rise need, so
// a gate that was merely slow would show up here. The player stays in play state 4, where the open
// gate led to 5.
TEST(LevelEndWire, AClosedGateKeepsThePlayerWaiting) {
  GateWorld world(1);
  Game& game = world.w.game;
  for (int i = 0; i < 60; ++i) world.frame();
  ASSERT_TRUE(game.step_errors.empty()) << game.step_errors.begin()->first;
  EXPECT_EQ(game.player_state.flow.request.flag, 0);
  EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), 4);
  EXPECT_LE(game.items.exit_portal_state, 13);
}

// An item package's animation set: trees with a first sequence each.
std::shared_ptr<const formats::AnimFile> item_package(
    std::vector<std::pair<std::string, formats::AnimSequence>> trees) {
  // Trees keep the order of the argument list. The tests rely on this, because an effect header
  // names its tree by position: BOSSKEY, second in its package, is tree 1.
  formats::AnimFile set;
  for (auto& [name, first] : trees) {
    formats::AnimTree& t = set.trees.emplace_back();
    t.name = name;
    t.sequences.push_back(first);
  }
  return std::make_shared<const formats::AnimFile>(std::move(set));
}

// The three arguments come back as an effect header's frames, timing and repeat: sequence(8, 2, 0)
// for WORLD_EXP gives frames 8, timing 2, repeat 0.
formats::AnimSequence sequence(std::int16_t frames, std::int16_t ticks, std::int16_t looping) {
  formats::AnimSequence s;
  s.frame_count = frames;
  s.ticks_per_frame = ticks;
  s.looping = looping;
  return s;
}

// Works in two stages: building the game must fill the fixed effect header and number the item
// packages, and removing the boss must then register and start the key from the second package.
TEST(LevelStartWire, ItemPackagesGiveTheEffectSetsAndTheBossKey) {
  testkit::SyntheticLevel level;
  SetupInput input = level.input();
  // Order matters: the first package becomes source 128 (0x80) and the second 129, and the headers
  // checked below carry those numbers.
  input.item_sets = {item_package({{"WORLD_EXP", sequence(8, 2, 0)}}),
                     item_package({{"LEGENDFX", sequence(4, 1, 0)},
                                   {"BOSSKEY", sequence(12, 2, 1)},
                                   {"BOSSKEY2", sequence(6, 3, 0)}})};
  const testkit::CritterSetBuilder boss = critter_test::beast_set(4, {critter_test::move_of(17)});
  input.critter_sources.push_back(boss.source());
  auto built = setup::build_game(std::move(input));
  ASSERT_TRUE(built.has_value()) << built.error().display();
  Game& game = *built;

  // "WORLD_EXP" of level effect set 0.
  const std::optional<EffectHeader>& world_exp = game.effects.tables.headers.at(94);
  // A header entry may be empty, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(world_exp.has_value());
  EXPECT_EQ(*world_exp, (EffectHeader{.tree = 0, .frames = 8, .timing = 2, .repeat = 0,
                                      .source = 0x80}));
  EXPECT_EQ(game.collision.world_sets,
            (std::array<std::optional<std::uint8_t>, 2>{std::uint8_t{128}, std::uint8_t{129}}));

  // The boss's end registers the key of the second item package and starts it.
  game.globals.boss_type = 40;
  game.globals.time = 10.0F;
  // The result has two layers: the outer one carries an error, the inner one may hold no slot.
  // Both are checked before the double dereference.
  auto spawned = critters::spawn_child_critter(game, 4, kIdentity4);
  ASSERT_TRUE(spawned.has_value()) << spawned.error();
  ASSERT_TRUE(spawned->has_value());
  const std::size_t slot = **spawned;
  // Dynamic headers sit from index 97 on, so the count before the removal gives the place of the
  // next one: with none taken the key lands at 97, with three at 100. The count must rise by two,
  // which matches BOSSKEY and BOSSKEY2 in the package.
  const std::uint32_t taken = game.effects.dynamic_header_count;
  // Drops the events of setup and spawning, so the last event checked at the end must come from
  // the removal.
  game.events.clear();
  ASSERT_EQ(critter_ai::remove_dead_critter(game, slot), std::nullopt);
  EXPECT_EQ(game.effects.dynamic_header_count, taken + 2);
  const std::size_t key = 97 + taken;
  ASSERT_TRUE(game.effects.tables.headers.at(key).has_value());
  EXPECT_EQ(*game.effects.tables.headers.at(key),
            (EffectHeader{.tree = 1, .frames = 12, .timing = 2, .repeat = 1, .source = 129}));
  bool started = false;
  // Registering a header does not prove that the effect runs. Any record may have been picked for
  // it, so all are searched for an active one that uses the key's header.
  for (const EffectSlot& r : game.effects.records) {
    if (r.i32_at(effect_field::kActive) != 0 &&
        r.i32_at(effect_field::kHeader) == static_cast<std::int32_t>(key)) {
      started = true;
    }
  }
  EXPECT_TRUE(started);
  // back() needs a non-empty list, hence the assertion first. The key event must be the last one
  // sent, not just present.
  ASSERT_FALSE(game.events.empty());
  EXPECT_TRUE(std::holds_alternative<event::BossKey>(game.events.back()));
}

// Follows one name through the data: the enemy slot's text GRUNT must turn the generator's item,
// known as ENEMY4, into an object called GEN_GRUNT plus a stage.
TEST(LevelStartWire, AGeneratorKeepsItsModelThroughItsStages) {
  testkit::SyntheticLevel level;
  // Enemy slot 0 is type 5 ("ENEMY4" of the executable's enemy table), named GRUNT.
  level.level_data = testkit::WdataBuilder{};
  // The first of the six slots points at enemy record 0, which is added further down; the other
  // five hold -1.
  level.level_data.level(testkit::WdataLevel{.enemy_indexes = {0, -1, -1, -1, -1, -1},
                                             .camera_index = 0,
                                             .audio_index = 0,
                                             .boss_camera_index = 0,
                                             .start_floats = {1.0F, 1.0F, 1.0F, 1.0F, 1.0F}});
  // level_data was just replaced by an empty builder, so the synthetic level's records have to be
  // put into the new one before the game is built.
  testkit::add_synthetic_level_records(level.level_data);
  // Type 5, subtype 2; the slot's name is the field at 16.
  std::vector<std::uint8_t> grunt(24, 0);
  grunt[0] = 5;
  grunt[4] = 2;
  // Copies the five letters without the closing zero. They fill bytes 16 to 20, and the zeros
  // already in bytes 21 to 23 end the text.
  for (std::size_t k = 0; k < 5; ++k) grunt[16 + k] = static_cast<std::uint8_t>("GRUNT"[k]);
  level.level_data.enemy_record(std::move(grunt));
  // 30 hit points a level, no armour; placed at level 3 (90 hit points).
  level.world
      .item_def({.name = "ENEMY4",
                 .kind = 3,
                 .radius = 1.0F,
                 .patches = {testkit::BytePatch::u8(66, 0), testkit::BytePatch::u16(68, 30)}})
      .item_instance({.def_index = 1,
                      .first_vector = {-2.0F, 0.0F, 2.0F},
                      .patches = {testkit::BytePatch::u8(48, 3)}});
  SetupInput input = level.input();
  // The generator's stage models, as the client names the level's objects.
  input.config_map = ConfigMap{};
  // Each name maps to itself, so an object name read back later can be compared with the plain
  // text.
  for (const char* name : {"GEN_GRUNT1", "GEN_GRUNT2", "GEN_GRUNT3"}) {
    input.config_map->emplace(name, name);
  }
  auto built = setup::build_game(std::move(input));
  ASSERT_TRUE(built.has_value()) << built.error().display();
  Game& game = *built;

  std::optional<std::size_t> gen;
  // The generator is searched for because the level has items of its own, so its index is not
  // assumed. Liveness is tested first, which keeps the definition of a dead slot from being looked
  // up.
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    if (items::instance_is_live(game.items.instances[i]) &&
        items::def_kind(items::instance_def(game.items, i)) == item_kind::kGenerator &&
        items::def_name(items::instance_def(game.items, i)) == "ENEMY4") {
      gen = i;
    }
  }
  ASSERT_TRUE(gen.has_value());
  // The enemy slots are also the level's tagged texts.
  EXPECT_NE(std::ranges::find(game.level_texts, std::pair<std::int32_t, std::string>{5, "GRUNT"}),
            game.level_texts.end());
  const std::string first = effects::item_object_name(game, *gen);
  // Compares the nine letters of the prefix and leaves the stage digit open.
  EXPECT_EQ(first.substr(0, 9), "GEN_GRUNT");

  // Hits that leave it standing change its stage and keep its model.
  bool model = false;
  // Fifty blows of 1.0 ask for 50 of the 90 hit points, so the generator should survive the whole
  // loop. It stops at the first blow that sends a model event.
  for (int hit = 0; hit < 50 && !model; ++hit) {
    game.events.clear();
    const auto dealt = effects::damage_item(game, 1.0F, *gen, 0, -1);
    ASSERT_TRUE(dealt.has_value()) << dealt.error();
    // A model event from a destroyed generator would prove nothing about stages, so it must still
    // be live after each blow.
    ASSERT_TRUE(items::instance_is_live(game.items.instances[*gen])) << "hit " << hit;
    for (const GameEvent& e : game.events) {
      if (std::holds_alternative<event::ItemModel>(e)) model = true;
    }
  }
  EXPECT_TRUE(model);
}

// The box's record sets just its definition and position. The two fields checked at the end are
// therefore filled in while the game is built, with the model tree at hand.
TEST(LevelStartWire, AContainerWithAContentsNodeKeepsItsContents) {
  testkit::SyntheticLevel level;
  level.world.item_def({.name = "BOX", .kind = 2, .radius = 1.0F})
      .item_instance({.def_index = 1, .first_vector = {-2.0F, 0.0F, 2.0F}});
  SetupInput input = level.input();
  // The level's item package brings the box's model, with its NULL1 node.
  formats::AnimTree box;
  box.name = "BOX";
  box.sequences.push_back(sequence(4, 1, 1));
  // Two nodes give the count of 2 expected below; NULL1 hangs under ROOT, which is node 0.
  box.nodes.resize(2);
  box.nodes[0].name = "ROOT";
  box.nodes[1].name = "NULL1";
  box.nodes[1].parent = 0;
  // Fills tree_words and tree_entries inside input, so it has to run before input is moved into
  // build_game.
  setup::collect_tree_words(input.tree_words, input.tree_entries, std::vector{box});
  auto built = setup::build_game(std::move(input));
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const Game& game = *built;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    if (items::instance_is_live(game.items.instances[i]) &&
        items::def_name(items::instance_def(game.items, i)) == "BOX") {
      found = i;
    }
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(game.items.instances[*found].i32_at(248), 1);
  EXPECT_EQ(game.items.instances[*found].i32_at(item_field::kNameValue), 2);  // its node count
}

// A breakable box whose world record names a potion's definition: the level
// start keeps that definition as its contents, and the blow that takes its
// last hit point drops the potion in its place; an unbreakable one stays shut.
TEST(LevelStartWire, ABreakableContainerDropsTheContentsItsRecordNames) {
  // The status goes into the definition at offset 70 and is the one difference between the two
  // runs.
  const struct {
    std::uint16_t status;
    bool opens;
  } cases[] = {{0x0200, true}, {0x0000, false}};
  for (const auto& c : cases) {
    // The trace prints the status in decimal, so a failure in the breakable case reads 512.
    SCOPED_TRACE(c.status);
    testkit::SyntheticLevel level;  // its chest is definition 0
    // With the chest at 0, BOX becomes definition 1 and POTION definition 2. The instance names
    // both: def_index 1 for itself and the 2 at offset 48 for its contents. Adding a definition
    // before these would shift both numbers.
    level.world
        .item_def({.name = "BOX",
                   .kind = 2,
                   .radius = 1.0F,
                   .patches = {testkit::BytePatch::u16(68, 1),
                               testkit::BytePatch::u16(70, c.status)}})
        .item_def({.name = "POTION", .kind = 1, .subtype = 4, .radius = 0.5F})
        .item_instance({.def_index = 1,
                        .first_vector = {-2.0F, 0.0F, 2.0F},
                        .patches = {testkit::BytePatch::i16(48, 2)}});
    auto built = setup::build_game(level.input());
    ASSERT_TRUE(built.has_value()) << built.error().display();
    Game& game = *built;
    // Captures the game by reference, so each call searches the items as they are at that moment.
    // It returns every match, which lets the test count potions as well as find one.
    const auto live_named = [&game](std::string_view name) {
      std::vector<std::size_t> found;
      for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
        if (items::instance_is_live(game.items.instances[i]) &&
            items::def_name(items::instance_def(game.items, i)) == name) {
          found.push_back(i);
        }
      }
      return found;
    };
    const std::vector<std::size_t> box = live_named("BOX");
    ASSERT_EQ(box.size(), 1U);
    // No potion may exist beforehand, otherwise the one found after the blow would not prove a
    // drop.
    ASSERT_TRUE(live_named("POTION").empty());

    // The blow of 1.144 is more than the single hit point. Hitting the unbreakable box must also
    // succeed as a call; it just leaves no potion.
    const auto dealt = effects::damage_item(game, 1.144F, box[0], 0, 0);
    ASSERT_TRUE(dealt.has_value()) << dealt.error();
    const std::vector<std::size_t> potion = live_named("POTION");
    if (!c.opens) {
      EXPECT_TRUE(potion.empty());
      continue;
    }
    ASSERT_EQ(potion.size(), 1U);
    const Vec3 at = record::read_vec3(game.items.instances[potion[0]], item_field::kPosition);
    // The potion must stand at the box's own x and z. Its height is not checked.
    EXPECT_EQ(at[0], -2.0F);
    EXPECT_EQ(at[2], 2.0F);
    // A second blow finds it used and drops nothing more.
    ASSERT_TRUE(effects::damage_item(game, 1.144F, box[0], 0, 0).has_value());
    EXPECT_EQ(live_named("POTION").size(), 1U);
  }
}

// The level defines GARGFOREST but places none, so a live one can come only from the enemy's
// removal. Its name is GARG followed by the world name FOREST.
TEST(LevelStartWire, TheWorldNameNamesTheGargItemOfALeavingEnemy) {
  testkit::SyntheticLevel level;  // world "FOREST", no named enemy slot of type 32
  level.world.item_def({.name = "GARGFOREST", .kind = 1, .subtype = 16, .radius = 1.0F});
  auto built = setup::build_game(level.input());
  ASSERT_TRUE(built.has_value()) << built.error().display();
  Game& game = *built;
  const auto garg_items = [&game] {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
      if (items::instance_is_live(game.items.instances[i]) &&
          items::def_name(items::instance_def(game.items, i)) == "GARGFOREST") {
        found.push_back(i);
      }
    }
    return found;
  };
  ASSERT_TRUE(garg_items().empty());

  // The record is filled by hand instead of spawning an enemy, so every field that the removal
  // depends on has to be set here.
  EnemyRecord& enemy = game.enemies.records.at(4);
  enemy.set_i32(enemy_field::kType, 32);
  enemy.set_i32(enemy_field::kState, enemy_state::kDying);
  // The links and the effect slot are set to -1 for none, because 0 is itself a slot number.
  enemy.set_i32(enemy_field::kGenPrev, -1);
  enemy.set_i32(enemy_field::kGenNext, -1);
  enemy.set_i32(enemy_field::kEffectSlot, -1);
  // The x of 3 and z of 4 are what the dropped item must show at the end.
  record::write_vec3(enemy, enemy_field::kPos, {3, 0, 4});
  ASSERT_EQ(enemies::remove_enemy(game, 4), std::nullopt);

  const std::vector<std::size_t> made = garg_items();
  ASSERT_EQ(made.size(), 1U);
  const Vec3 at = record::read_vec3(game.items.instances[made[0]], item_field::kPosition);
  EXPECT_EQ(at[0], 3.0F);
  EXPECT_EQ(at[2], 4.0F);
}

TEST(MusicDipWire, ADuckingEmitterLowersTheMusic) {
  ByteRecord level(268);
  level.set_f32(152, 1.0F);  // emitter volume scale
  Game game = testkit::GameBuilder()
                  .mode(0x4010)
                  .player(0, 1)
                  .sound_on()
                  .level_record(level)
                  .item_defs({testkit::ItemDefBuilder().kind(13).build()})
                  .item(0, {0, 0, 0})
                  .build();
  // Two blanks and 1/30 of a second describe the same frame at 60 blanks a second, so the two
  // clocks have to be changed together.
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.time = 5.0F;
  ItemInstance& emitter = game.items.instances[0];
  emitter.set_u16(item_field::kStatus, 0x4040);
  emitter.set_f32(240, 10.0F);  // radius
  emitter.set_i32(244, 5);      // sound handle
  emitter.set_i16(256, 1);      // ducks the music
  game.music_enabled = 1;
  game.music_started = 1;
  // Volume and target start equal, so without the dip there would be nothing to move toward and
  // the volume would stay at 100.
  game.music_volume = 100;
  game.music_volume_target = 100;
  // The player step does nothing, which leaves the emitter as the cause of any change in the
  // music.
  mod::do_frame(game, nullptr, [](Game&) -> StepError { return std::nullopt; });
  ASSERT_TRUE(game.step_errors.empty()) << game.step_errors.begin()->first;
  // The dip must end later than the present time of 5.0, so it is still in force after this frame.
  EXPECT_GT(game.music_dip_until, game.globals.time);
  EXPECT_LT(game.music_dip_factor, 1.0F);
  EXPECT_EQ(game.music_volume, 92);  // eight down toward the dipped target
}

TEST(NodeStateWire, AFadingWallsFadeReachesTheSceneState) {
  Game game = testkit::GameBuilder().mode(0x4010).build();
  testkit::CollisionWorldBuilder world;
  world.node();
  game.collision.world = world.world();
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  // One fading node (kind 0x1000) whose state byte says hidden.
  game.items.object_words = {object_word::with_state(std::uint64_t{0x1000} << 32, 0)};
  // The node lists of the items and of the collision state run in parallel. Each gets one entry
  // here, and index 0 means the same node in all of them.
  game.items.node_flags = {0};
  game.items.node_heights = {0.0F};
  game.items.object_motions = {{.node = 0}};
  game.collision.nodes.names = {"WALL"};
  game.collision.nodes.words_a = {0};
  game.collision.nodes.words_b = {0};
  // Starts at {0, 0}. Two frames of two blanks at 8 per blank make 2 * 2 * 8 = 32, the second byte
  // expected below.
  game.collision.nodes.pairs = {{0, 0}};
  mod::do_frame(game, nullptr, [](Game&) -> StepError { return std::nullopt; });
  mod::do_frame(game, nullptr, [](Game&) -> StepError { return std::nullopt; });
  ASSERT_TRUE(game.step_errors.empty()) << game.step_errors.begin()->first;
  // Two frames of 8 per blank: fading out, and not yet hidden.
  EXPECT_EQ(game.collision.nodes.pairs[0], (std::array<std::uint8_t, 2>{1, 32}));
  EXPECT_NE(game.collision.nodes.words_b[0] & 2U, 0U);
  // The change counter must have grown by at least one for each of the two frames.
  EXPECT_GE(game.collision.nodes.changes, 2U);
}

}  // namespace
}  // namespace zef::core
