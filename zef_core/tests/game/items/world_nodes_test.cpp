/*
 * Exercises the per-frame step of world nodes, which moves doors and lifts and fades nodes in and
 * out, and the loop sounds that moving nodes make. The step reads each node's packed object word
 * and motion entry, writes new heights and states into the item state, and sends fade changes to a
 * node list or to a collector that is applied later. The sound pass compares a node's current
 * state with its previous one, so the sound tests build both by hand instead of running the step.
 */
#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

constexpr float kSpf = 0.125F;  // 4 * spf = 0.5 per frame

// Packs an object word: flags in the low 32 bits, the kind from bit 32 up, and the state put in by
// with_state.
std::uint64_t word(std::uint32_t flags, std::uint16_t kind, std::uint8_t state) {
  return object_word::with_state((std::uint64_t{kind} << 32) | flags, state);
}

// An item state with one node and its motion entry.
ItemState one_node(std::uint64_t w, WorldObjectMotion m) {
  // The arrays run in parallel and are indexed by node number, so each gets one entry. The motion
  // entry refers to its node through `.node`.
  ItemState s;
  s.object_words = {w};
  s.node_flags = {0};
  s.node_heights = {0.0F};
  s.object_motions = {m};
  return s;
}

// Steps a single node by one frame at kSpf. Occupancy has one word per node, hence the array of
// one; the result is nullopt on success.
StepError step(ItemState& s, std::uint32_t occupancy, WorldNodeLists& t, std::int32_t vb = 1,
               bool frozen = false) {
  const std::uint32_t occ[] = {occupancy};
  return item_runtime::step_world_nodes(s, occ, {kSpf, frozen, vb}, t);
}

TEST(WorldNodes, MovingNodes) {
  constexpr std::uint16_t kDoor = 20;
  constexpr std::uint16_t kToggleKept = 0x2000 | 0x0400;
  struct Case {
    const char* what;
    std::uint16_t kind;
    std::uint8_t state;
    std::uint32_t occupancy;
    float current;
    float expect_current;
    std::uint8_t expect_state;
    bool moved;  // flag bit 27
  };
  // State 0x20 moves travel_a towards `third` (2.0) and state 0x00 towards travel_b (0.0), by at
  // most 0.5 a frame. From 1.8 only 0.2 remains, so the step lands on 2.0 exactly. At 1.9995 the
  // rest is below 0.001: the door counts as arrived, keeps 1.9995 and gets no moved bit, while the
  // toggling node goes on to 2.0 and changes to state 0x10. Occupancy 2 blocks a door, occupancy 1
  // does not.
  const Case cases[] = {
      {"occupied door stays", kDoor, 0x20, 2, 0.0F, 0.0F, 0x20, false},
      {"enemy on a door does not block", kDoor, 0x20, 1, 0.0F, 0.5F, 0, true},
      {"open door moves by the limit", kDoor, 0x20, 0, 0.0F, 0.5F, 0, true},
      {"closing door", kDoor, 0x00, 0, 1.0F, 0.5F, 0, true},
      {"arrives within 0.001", kDoor, 0x20, 0, 1.9995F, 1.9995F, 0, false},
      {"short step", kDoor, 0x20, 0, 1.8F, 2.0F, 0, true},
      {"toggling node turns round", kToggleKept, 0x20, 0, 1.9995F, 2.0F, 0x10, true},
  };
  for (const Case& c : cases) {
    ItemState s = one_node(word(0, c.kind, c.state), {.node = 0,
                                                      .base_height = 1.0F,
                                                      .travel_a = c.current,
                                                      .travel_b = 0.0F,
                                                      .third = 2.0F,
                                                      .count = -1});
    WorldNodeLists t;
    ASSERT_EQ(step(s, c.occupancy, t), std::nullopt) << c.what;
    EXPECT_FLOAT_EQ(s.object_motions[0].travel_a, c.expect_current) << c.what;
    // The height starts at 0 in one_node, so this also shows that the step writes base plus travel
    // for a node that stays where it is.
    EXPECT_FLOAT_EQ(s.node_heights[0], 1.0F + c.expect_current) << c.what;
    EXPECT_EQ(object_word::state(s.object_words[0]), c.expect_state) << c.what;
    // The state on entry is saved as the previous one in every case, the blocked door included.
    // The sound pass depends on this to notice a change.
    EXPECT_EQ(object_word::previous(s.object_words[0]), c.state) << c.what;
    EXPECT_EQ((object_word::flags(s.object_words[0]) >> 27) & 1, c.moved ? 1U : 0U) << c.what;
  }
}

TEST(WorldNodes, FadesStepBySixteenAndJumpToTheirEnds) {
  constexpr std::uint16_t kFadeKept = 0x1000 | 0x0400;
  struct Case {
    std::uint8_t state;  // on bits 0: hide
    std::int32_t fade;
    bool frozen;
    std::int32_t expect;
    bool bit_in_a;  // else in B
  };
  // Showing adds 16 and hiding takes 16 away. A fade that would pass 232 jumps to the end: 216
  // gives 232, but 232 gives 255 and not 248. A frozen step goes straight to the end, 16 to 255 or
  // 200 to 0. The node's bit sits in list A only at full 255; at any lower value, 0 included, it
  // is in list B.
  const Case cases[] = {
      {0x00, 0, false, 16, false},   {0x00, 216, false, 232, false}, {0x00, 232, false, 255, true},
      {0x00, 240, false, 255, true}, {0x00, 16, true, 255, true},    {0x01, 32, false, 16, false},
      {0x01, 16, false, 0, false},   {0x01, 200, true, 0, false},
  };
  for (const Case& c : cases) {
    ItemState s = one_node(word(0, kFadeKept, c.state), {.node = 0});
    WorldNodeLists t;
    item_runtime::node_set_fade(t, 0, c.fade);
    ASSERT_EQ(step(s, 0, t, 2, c.frozen), std::nullopt);
    EXPECT_EQ(item_runtime::node_fade(t, 0), c.expect) << c.fade << " " << c.frozen;
    // The mask 2 is the bit of node 0. It must be in exactly one of the two lists, so both are
    // checked.
    EXPECT_EQ((t.words_a[0] & 2) != 0, c.bit_in_a) << c.fade;
    EXPECT_EQ((t.words_b[0] & 2) != 0, !c.bit_in_a) << c.fade;
  }

  // A finished fade only clears its moving bit.
  ItemState s = one_node(word(1U << 29, kFadeKept, 0x10), {.node = 0});
  WorldNodeLists t;
  item_runtime::node_set_fade(t, 0, 255);
  // Taken after node_set_fade, which may itself count as a change; the step that follows must add
  // none.
  const std::uint32_t changes = t.changes;
  ASSERT_EQ(step(s, 0, t), std::nullopt);
  EXPECT_EQ(object_word::state(s.object_words[0]), 0);
  EXPECT_EQ(object_word::flags(s.object_words[0]), 0U);
  EXPECT_EQ(t.changes, changes);
}

TEST(WorldNodes, RecorderGivesTheSameTablesAsTheDirectStep) {
  constexpr std::uint16_t kFadeKept = 0x1000 | 0x0400;
  ItemState direct = one_node(word(0, kFadeKept, 0x00), {.node = 0});
  // Node 0 fades in and node 1 fades out, so the recorder has to carry both directions.
  direct.object_words.push_back(word(0, kFadeKept, 0x01));
  direct.node_flags.push_back(0);
  direct.object_motions.push_back({.node = 1});
  // Copied before either step runs, so both paths start from the same words.
  ItemState recorded = direct;

  WorldNodeLists t;
  const std::uint32_t occ[] = {0, 0};
  ASSERT_EQ(item_runtime::step_world_nodes(direct, occ, {kSpf, false, 2}, t), std::nullopt);
  // The collector only records the node list changes, while the object words are updated at once
  // in both paths. That is why the words are compared before the changes are applied.
  ItemCollector collector;
  ASSERT_EQ(item_runtime::step_world_nodes(recorded, occ, {kSpf, false, 2}, collector),
            std::nullopt);
  EXPECT_EQ(recorded.object_words, direct.object_words);
  Game game;
  // Applied to a fresh game, whose node lists start out as empty as `t` did, so equal tables mean
  // that no change was lost or added.
  item_runtime::apply_node_changes(std::move(collector), game);
  EXPECT_EQ(game.collision.nodes, t);
}

TEST(WorldNodes, TwoMovingNodesKeepOneMoverLoop) {
  testkit::CollisionWorldBuilder b;
  b.node();
  b.node();
  b.node();
  Game game = testkit::GameBuilder().sound_on().player(0, play_state::kInPlay).build();
  game.collision.world = b.world();
  // The item arrays are sized from the built world, since the pass looks nodes up in both.
  const std::size_t n = game.collision.world.nodes->size();
  game.items.object_words.assign(n, 0);
  game.items.node_flags.assign(n, 0);
  game.items.node_heights.assign(n, 0.0F);
  game.items.node_offsets.assign(n, Vec3{});
  game.globals.spf = kSpf;
  game.globals.vb_elapsed = 1;
  game.globals.boss_type = -1;
  SoundTables& tables = *game.sound.tables;
  // Two sound sets with different ids, so the expected 40 shows which node's set the single loop
  // came from.
  tables.lift_sounds[0] = {.start = 40, .stop = 41};
  tables.lift_sounds[1] = {.start = 50, .stop = 51};
  for (std::uint32_t k = 0; k < 2; ++k) {
    game.items.object_words[k] = word(0, 0, 0x30);  // moving, open
    game.items.object_motions.push_back(
        {.node = k, .travel_a = 0.0F, .travel_b = 0.0F, .third = 2.0F, .count = std::int32_t(k)});
  }
  ASSERT_EQ(item_runtime::world_node_sounds(game), std::nullopt);
  std::vector<std::int32_t> loops;
  for (const GameEvent& e : game.events) {
    if (const auto* l = std::get_if<event::LoopSound>(&e)) loops.push_back(l->id);
  }
  // Two nodes are moving but one loop is started, and the sound tables remember it so that a later
  // pass can stop it.
  EXPECT_EQ(loops, (std::vector<std::int32_t>{40}));
  EXPECT_EQ(game.sound.tables->lift_loop_on, 1);
  EXPECT_EQ(game.sound.tables->lift_loop, 40);

  // Once neither node moves, the loop stops and its stop sound plays.
  game.events.clear();
  for (std::uint32_t k = 0; k < 2; ++k) {
    // Previous state 0x30 with current state 0x20 is what the step would leave behind for a node
    // that has just stopped moving.
    game.items.object_words[k] =
        object_word::with_state(object_word::with_previous(game.items.object_words[k], 0x30), 0x20);
  }
  ASSERT_EQ(item_runtime::world_node_sounds(game), std::nullopt);
  bool stopped = false;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::StopSound>(&e)) stopped |= s->id == 40;
  }
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(game.sound.tables->active_loops.contains(40));
}

TEST(WorldNodes, AShownMessageBoxSilencesTheMoverSounds) {
  // The run with no box is the control: it proves that this setup does start loop 40, so the empty
  // list in the second run is due to the box.
  for (const std::uint8_t box : {std::uint8_t{0}, std::uint8_t{1}}) {
    testkit::CollisionWorldBuilder b;
    b.node();
    Game game = testkit::GameBuilder().sound_on().player(0, play_state::kInPlay).build();
    game.collision.world = b.world();
    const std::size_t n = game.collision.world.nodes->size();
    game.items.object_words.assign(n, 0);
    game.items.node_flags.assign(n, 0);
    game.items.node_heights.assign(n, 0.0F);
    game.items.node_offsets.assign(n, Vec3{});
    game.globals.spf = kSpf;
    game.globals.vb_elapsed = 1;
    game.globals.boss_type = -1;
    game.hud.message_box.active = box;
    game.sound.tables->lift_sounds[0] = {.start = 40, .stop = 41};
    game.items.object_words[0] = word(0, 0, 0x30);  // moving, open
    game.items.object_motions.push_back(
        {.node = 0, .travel_a = 0.0F, .travel_b = 0.0F, .third = 2.0F, .count = 0});
    ASSERT_EQ(item_runtime::world_node_sounds(game), std::nullopt);
    std::vector<std::int32_t> loops;
    for (const GameEvent& e : game.events) {
      if (const auto* l = std::get_if<event::LoopSound>(&e)) loops.push_back(l->id);
    }
    EXPECT_EQ(loops, box == 0 ? std::vector<std::int32_t>{40} : std::vector<std::int32_t>{})
        << int{box};
  }
}

}  // namespace
}  // namespace zef::core
