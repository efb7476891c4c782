/*
 * Runs the update functions of triggers, gates, breakables, debris and sound emitters on small
 * hand-built games. Most tests start from kind_game, write raw words at byte offsets of item,
 * player or enemy records, call one update and read back record fields, node states, globals or
 * pushed events. A trigger update clears the touch bits at kOnBits, so tests that simulate several
 * frames write them again before each call. Updates report failure as an optional string, with
 * nullopt for success.
 */
#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

// Trigger words.
constexpr std::size_t kOutput = 222;
constexpr std::size_t kOnBits = 226;
constexpr std::size_t kNodeLink = 240;
constexpr std::size_t kFlags = 244;
constexpr std::size_t kCondition = 246;
constexpr std::size_t kNext = 248;
constexpr std::size_t kTimer = 256;
constexpr std::size_t kTransmitter = 258;

// `n` items of one definition, in play, one tick per frame.
Game kind_game(std::size_t n, std::int32_t kind, std::int32_t subtype = 0) {
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay).item_defs({ItemDefBuilder().kind(kind).subtype(subtype).build()});
  for (std::size_t i = 0; i < n; ++i) b.item(0);
  Game game = b.build();
  game.globals.vb_elapsed = 1;
  game.globals.spf = 1.0F / 30.0F;
  // -1 selects no camera transmitter. Any value from 0 up is a list index, and a trigger whose
  // index lies outside the list returns an error.
  for (ItemInstance& it : game.items.instances) it.set_i16(kTransmitter, -1);
  // The explosion header of a breaking barrel.
  game.effects.tables.headers.resize(kEffectHeaders);
  game.effects.tables.header_words.assign(kEffectHeaders, {0, 0});
  // Header 22 is the one the breakables test looks for among the started effects.
  game.effects.tables.headers[22] = EffectHeader{.frames = 10, .timing = 30};
  return game;
}

// Gives the game a collision world of `n` nodes (node 1 a child of node 0)
// and node tables to match.
void with_nodes(Game& game) {
  testkit::CollisionWorldBuilder b;
  const std::size_t root = b.node();
  b.node({.name = "CHILD", .parent = root});
  // Node 2 is given no parent, so a player standing on it must not count as standing on node 0.
  b.node();
  game.collision.world = b.world();
  // The trigger reaches these tables by node index, so their size is taken from the built world
  // and both hold one entry per node.
  const std::size_t n = game.collision.world.nodes->size();
  game.items.object_words.assign(n, 0);
  game.items.node_flags.assign(n, 0);
}

// The trigger tests read bit 0x20 of this state to see whether a trigger has acted on its linked
// node.
std::uint8_t node_state(const Game& game, std::size_t node) {
  return object_word::state(game.items.object_words[node]);
}

TEST(Triggers, ChainCycleIsAnErrorAndAFullChainIsNot) {
  for (const bool cycle : {false, true}) {
    Game game = kind_game(3, item_kind::kTrigger);
    for (std::size_t i = 0; i < 3; ++i) {
      ItemInstance& it = game.items.instances[i];
      it.set_u16(kFlags, 0x0040);
      it.set_i8(kCondition, -1);
      // kNext holds item index + 1 and 0 ends the chain. Items 0 and 1 store 2 and 3; item 2
      // stores 0 to end it, or 1 to lead back to item 0.
      it.set_i32(kNext, i < 2 ? static_cast<std::int32_t>(i + 2) : (cycle ? 1 : 0));
      // Bits set in the chained items show at the end that the walk reached them, because the
      // update is called for item 0 alone.
      it.set_u8(kOnBits, 0x70);
    }
    game.items.instances[0].set_u8(kOnBits, 0);
    const StepError e = item_runtime::update_trigger(game, 0);
    if (cycle) {
      EXPECT_EQ(e, std::optional<std::string>("trigger chain cycle"));
    } else {
      EXPECT_EQ(e, std::nullopt);
    }
    // This holds on the error path too: the cycle is reported after the bits of all three items
    // have been cleared.
    for (const ItemInstance& it : game.items.instances) EXPECT_EQ(it.u8_at(kOnBits), 0) << cycle;
  }
}

TEST(Triggers, NeedCrystalsGoesOutOncePerTenSeconds) {
  Game game = kind_game(1, item_kind::kTrigger);
  game.players[0].set_i32(player_field::kPlayState, 1);
  game.players[1].set_i32(player_field::kPlayState, 1);
  // Condition 1 goes with entry 1 of this table, which asks for one crystal. Neither player holds
  // one at first.
  game.items.world_tables.max_crystals = {0, 1};
  ItemInstance& it = game.items.instances[0];
  it.set_u16(kFlags, 0x0040);
  it.set_i8(kCondition, 1);
  std::vector<float> sent;
  // The message at 1.0 blocks 2.0 and 10.9; 11.5 is 10.5 seconds later and passes, blocks 12.0,
  // and 21.6 passes 10.1 seconds after it. A refused request must not restart the wait, or 11.5,
  // only 0.6 after 10.9, would stay silent.
  for (const float t : {1.0F, 2.0F, 10.9F, 11.5F, 12.0F, 21.6F}) {
    game.globals.time = t;
    game.items.instances[0].set_u8(kOnBits, 0x03);
    // Events pile up in the game across calls, so the list is emptied to tie each message to its
    // own time.
    game.events.clear();
    ASSERT_EQ(item_runtime::update_trigger(game, 0), std::nullopt);
    EXPECT_EQ(game.items.instances[0].u8_at(kOnBits), 0);
    for (const GameEvent& e : game.events) {
      const auto* m = std::get_if<event::ScrollNamed>(&e);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->name, "NeedCrystals");
      EXPECT_EQ(m->player_mask, 0x03U);
      EXPECT_EQ(m->line, std::optional<std::uint64_t>(1));
      sent.push_back(t);
    }
  }
  EXPECT_EQ(sent, (std::vector<float>{1.0F, 11.5F, 21.6F}));

  // Met when a player holds enough.
  game.players[1].set_i16(3312 + 26 + 2, 1);
  // The last message went out at 21.6, so the wait is long over and the silence below can only
  // come from the met condition.
  game.globals.time = 100.0F;
  game.events.clear();
  game.items.instances[0].set_u8(kOnBits, 0x03);
  ASSERT_EQ(item_runtime::update_trigger(game, 0), std::nullopt);
  EXPECT_TRUE(game.events.empty());
  EXPECT_EQ(game.items.instances[0].u8_at(kOutput), 2);
}

TEST(Triggers, ToggleSwitchFlipsOncePer120TicksWhileHeld) {
  Game game = kind_game(1, item_kind::kTrigger);
  with_nodes(game);
  ItemInstance& it = game.items.instances[0];
  it.set_u16(kFlags, 0x0004);
  // The link holds node + 1, so 1 means node 0, the node whose state is read in the loop.
  it.set_i32(kNodeLink, 1);
  std::vector<int> flips;
  std::vector<int> outputs_off;
  bool open = false;
  for (int frame = 1; frame <= 250; ++frame) {
    // The gap turns the output off for frame 60 alone and leaves the 120-tick count running. If
    // letting go reset the count, the touch at frame 61 would flip the switch again and move the
    // later flips.
    const bool touched = frame != 60;  // one frame untouched
    game.items.instances[0].set_u8(kOnBits, touched ? 0x01 : 0x00);
    ASSERT_EQ(item_runtime::update_trigger(game, 0), std::nullopt);
    const bool now = (node_state(game, 0) & 0x20) != 0;
    // Only changes are recorded: the node opens at frame 1, closes at 121 and opens again at 241.
    if (now != open) flips.push_back(frame);
    open = now;
    if (game.items.instances[0].u8_at(kOutput) == 0) outputs_off.push_back(frame);
  }
  EXPECT_EQ(flips, (std::vector<int>{1, 121, 241}));
  EXPECT_EQ(outputs_off, (std::vector<int>{60}));
}

TEST(Triggers, PlayerOnAChildNodeStandsOnTheTrigger) {
  struct Case {
    std::int32_t standing;  // node + 1
    std::uint8_t output;
  };
  // The values stand for node 0 itself, its child node 1, the unrelated node 2, and no node at
  // all.
  const Case cases[] = {{1, 2}, {2, 2}, {3, 0}, {0, 0}};
  for (const Case& c : cases) {
    Game game = kind_game(1, item_kind::kTrigger);
    with_nodes(game);
    game.players[0].set_i32(player_field::kPlayState, 1);
    game.players[0].set_i32(player_field::kFloorObject, c.standing);
    ItemInstance& it = game.items.instances[0];
    it.set_u16(kFlags, 0x0100 | 0x0002);
    it.set_i32(kNodeLink, 1);
    // The touch bit is set in all four cases, so the two with output 0 show that with these flags
    // a touch alone does not fire the trigger.
    it.set_u8(kOnBits, 0x01);
    ASSERT_EQ(item_runtime::update_trigger(game, 0), std::nullopt);
    EXPECT_EQ(game.items.instances[0].u8_at(kOutput), c.output) << c.standing;
    EXPECT_EQ((node_state(game, 0) & 0x20) != 0, c.output == 2) << c.standing;
  }
}

TEST(Triggers, TransmitterIndexMustBeInsideTheList) {
  struct Case {
    std::int16_t index;
    bool error;
    std::int32_t cam_active;
  };
  // For a list of two, 1 is the last valid index and 2 the first invalid one. The global stores
  // index + 1, so index 1 gives 2, and it stays 0 when the index is refused.
  const Case cases[] = {{-1, false, 0}, {1, false, 2}, {2, true, 0}};
  for (const Case& c : cases) {
    Game game = kind_game(1, item_kind::kTrigger);
    // The camera state is optional and has to be created before its transmitter list can be sized.
    game.camera.state.emplace();
    game.camera.state->transmitters.resize(2);
    ItemInstance& it = game.items.instances[0];
    it.set_i16(kTransmitter, c.index);
    it.set_u8(kOnBits, 0x01);
    const StepError e = item_runtime::update_trigger(game, 0);
    EXPECT_EQ(e.has_value(), c.error) << c.index;
    if (e) {
      EXPECT_EQ(*e, "trigger camera transmitter index");
    }
    EXPECT_EQ(game.globals.trig_cam_active, c.cam_active) << c.index;
  }
}

TEST(Gates, TeamGateWithOnePlayerMissingStaysBelowItsLevel) {
  Game game = kind_game(1, item_kind::kExitGate);
  game.players[0].set_i32(player_field::kPlayState, 1);
  game.players[1].set_i32(player_field::kPlayState, 1);
  game.items.instances[0].set_u8(item_field::kStateNow, 2);
  // The maximum over all frames is kept because a single frame above the level would be missed by
  // looking at the last value alone.
  std::int32_t highest = 0;
  for (int frame = 0; frame < 100; ++frame) {
    // One bit per player: with players 0 and 1 in play the gate needs 0x3, and 0x1 leaves player 1
    // missing. The bits are written again before each update.
    game.items.instances[0].set_i16(244, 0x1);  // only player 0 stands on it
    ASSERT_EQ(item_runtime::update_gate(game, 0), std::nullopt);
    highest = std::max(highest, game.items.exit_portal_state);
  }
  EXPECT_EQ(highest, 2);

  // Everybody on it: level + 10.
  game.items.instances[0].set_i16(244, 0x3);
  ASSERT_EQ(item_runtime::update_gate(game, 0), std::nullopt);
  EXPECT_EQ(game.items.exit_portal_state, 12);
}

TEST(Gates, ExitGateRecordsTheRestartForTheLowestPlayer) {
  Game game = kind_game(2, item_kind::kExitGate, 50);
  game.globals.cur_world = 3;
  game.globals.cur_level = 2;
  record::write_vec3(game.players[2], player_field::kTranslation, {1, 2, 3});
  // The notices start with non-default values so that the check below can see the gate reset them.
  game.hud.notices.resize(2, PickupNotice{.player = 3, .state = 2, .value = 9});
  ItemInstance& it = game.items.instances[0];
  // Bits 2 and 3 stand for players 2 and 3. The lower one is player 2, whose position was written
  // above and must end up in the record.
  it.set_i16(244, 0b1100);
  it.set_u8(240, 4);
  ASSERT_EQ(item_runtime::update_gate(game, 0), std::nullopt);
  EXPECT_EQ(game.globals.skip_wave, 7);
  EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus) & 1, 1);
  ASSERT_TRUE(game.stage_save.has_value());
  EXPECT_EQ(game.stage_save->world_code, 3 * 256 + 2);
  EXPECT_EQ(game.stage_save->player_position, (Vec3{1, 2, 3}));
  // The record covers both items of the game, not just the gate that was touched.
  EXPECT_EQ(game.stage_save->item_states.size(), 2U);
  for (const PickupNotice& n : game.hud.notices) EXPECT_EQ(n, PickupNotice{});

  // Used once: a second touch keeps the record.
  game.stage_save->world_code = 0;
  ASSERT_EQ(item_runtime::update_gate(game, 0), std::nullopt);
  EXPECT_EQ(game.stage_save->world_code, 0);
}

TEST(Gates, DisplayFlagReachesTheAnimationChannel) {
  struct Case {
    std::int32_t kind;
    std::uint8_t counter;
    bool animated;
    std::int16_t display;
  };
  // For an exit gate, counters 0, 1 and 3 give display 1 while 2 and 4 give 0. A trigger gives 0,
  // and an item without an animation entry still gets its display field written.
  const Case cases[] = {{item_kind::kExitGate, 0, true, 1}, {item_kind::kExitGate, 1, true, 1},
                        {item_kind::kExitGate, 2, true, 0}, {item_kind::kExitGate, 3, true, 1},
                        {item_kind::kExitGate, 4, true, 0}, {item_kind::kExitGate, 2, false, 0},
                        {item_kind::kTrigger, 0, true, 0}};
  for (const Case& c : cases) {
    Game game = kind_game(1, c.kind);
    // This reference is read again after the update, so the test relies on the update not growing
    // the instance list.
    ItemInstance& it = game.items.instances[0];
    it.set_u8(item_field::kStateTarget, c.counter);  // nobody on the gate: it stays
    // 7 is neither of the expected values, here and in the channel below, so a field the update
    // leaves unwritten makes the test fail.
    it.set_i16(item_field::kDisplay, 7);
    game.items.anims.resize(1);
    if (c.animated) {
      ItemAnimEntry entry;
      entry.sequences = SharedConst(std::vector<SequenceWord>{{.frame_count = 4}});
      entry.channel.looping = 7;
      game.items.anims[0] = entry;
    }
    const StepError e = c.kind == item_kind::kTrigger ? item_runtime::update_trigger(game, 0)
                                                      : item_runtime::update_gate(game, 0);
    ASSERT_EQ(e, std::nullopt);
    EXPECT_EQ(it.i16_at(item_field::kDisplay), c.display) << c.kind << " " << int{c.counter};
    if (c.animated) {
      EXPECT_EQ(game.items.anims[0]->channel.looping, c.display) << c.kind << " " << int{c.counter};
    }
  }
}

TEST(Breakables, BreakRemovesTheItemAndReleasesTheEnemiesTargetingIt) {
  struct Case {
    std::int32_t subtype;
    std::int32_t link;
    bool removed;
    bool help;
  };
  // Subtype 1 is removed when its child link is 0 but stays with link 5. Subtypes 43 and 47 stay
  // even without a link, and 44 is the one that also sends the help message and explodes.
  const Case cases[] = {{1, 0, true, false},
                        {1, 5, false, false},
                        {43, 0, false, false},
                        {47, 0, false, false},
                        {44, 0, true, true}};
  for (const Case& c : cases) {
    Game game = kind_game(2, item_kind::kContainer, c.subtype);
    ItemInstance& it = game.items.instances[1];
    it.set_u8(item_field::kStateNow, 2);
    it.set_i32(item_field::kChildLink, c.link);
    // Enemy 3 targets item 3 (its own index), enemy 5 the broken item 1.
    game.enemies.records[3].set_i32(852, 3);
    game.enemies.records[5].set_i32(852, 1);
    game.enemies.records[5].set_i32(848, 7);
    game.level_record.set_f32(220, 2.0F);  // the blast factor
    ASSERT_EQ(item_runtime::update_breakable(game, 1), std::nullopt);
    EXPECT_EQ(game.items.instances[1].u16_at(item_field::kStatus) == item_field::kFree, c.removed)
        << c.subtype;
    EXPECT_EQ(game.enemies.records[3].i32_at(852), 3) << c.subtype;
    // The enemy is released in all five cases, including those where the broken item itself stays
    // in its slot.
    EXPECT_EQ(game.enemies.records[5].i32_at(852), -1) << c.subtype;
    EXPECT_EQ(game.enemies.records[5].i32_at(848), 0) << c.subtype;
    EXPECT_EQ(game.enemies.records[5].f32_at(856), 100000.0F) << c.subtype;
    bool help = false;
    for (const GameEvent& e : game.events) {
      if (const auto* h = std::get_if<event::Help>(&e)) help |= h->id == 137;
    }
    EXPECT_EQ(help, c.help) << c.subtype;
    // The explosive barrel starts its explosion (header 22) with the level's
    // blast factor x 50; the others start nothing.
    const EffectSlot* blast = nullptr;
    // Only the first used_slots records are in use, so the search stops there.
    for (std::size_t s = 0; s < game.effects.used_slots; ++s) {
      const EffectSlot& r = game.effects.records[s];
      if (r.i32_at(effect_field::kHeader) == 22) blast = &r;
    }
    ASSERT_EQ(blast != nullptr, c.help) << c.subtype;
    if (blast != nullptr) {
      EXPECT_EQ(blast->f32_at(effect_field::kDamage), 2.0F * 50.0F);
    }
  }
}

TEST(Debris, FadeValuesAndLaunchFromTheOrigin) {
  struct Case {
    std::int16_t timer;
    std::uint8_t fade;
  };
  // Timers 0 and 16 both give the full 255, while at 103 the value is down to 10.
  for (const Case c : {Case{16, 255}, Case{103, 10}, Case{0, 255}}) {
    Game game = kind_game(1, item_kind::kDebris, 44);
    game.items.instances[0].set_u8(item_field::kStateNow, 1);
    game.items.instances[0].set_i16(item_field::kTimer, c.timer);
    ASSERT_EQ(item_runtime::update_debris(game, 0), std::nullopt);
    EXPECT_EQ(game.items.fade_map.at(0), c.fade) << c.timer;
  }

  Game game = kind_game(1, item_kind::kDebris, 51);
  record::write_vec3(game.items.instances[0], item_field::kPosition, {0, 5, 0});
  // These offsets are 20 bytes apart, one row of four floats plus one column, so they form the
  // diagonal of a matrix that starts at 16. Its fourth row, at 64, holds the position, which is
  // why 68 is read as the height below.
  for (const std::size_t diagonal : {16U, 36U, 56U})
    game.items.instances[0].set_f32(diagonal, 1.0F);
  game.items.runtime.launch = {3, 0};
  // The floor of the world is put far below the start height of 5, so falling out of the world
  // plays no part here.
  game.globals.world_bottom = -1000.0F;
  ASSERT_EQ(item_runtime::update_debris(game, 0), std::nullopt);
  const ItemInstance& it = game.items.instances[0];
  EXPECT_EQ(it.u16_at(item_field::kStatus) & 1, 1);
  // The item lies at x = 0 and z = 0, so the launch gives it no sideways speed; only the middle
  // component, at 252, is set, somewhere from 48 to 150.
  EXPECT_EQ(it.f32_at(248), 0.0F);
  EXPECT_EQ(it.f32_at(256), 0.0F);
  EXPECT_GE(it.f32_at(252), 48.0F);
  EXPECT_LE(it.f32_at(252), 150.0F);
  EXPECT_EQ(it.f32_at(64), 0.0F);
  EXPECT_GT(it.f32_at(68), 5.0F) << "the first flight step rises";
}

TEST(Emitters, RadiusTwoPlaysAtFullGainAtAnyDistance) {
  struct Case {
    float radius;
    std::optional<std::int32_t> volume;
  };
  // The player stands 100 away. Radius 3 does not reach that far and stays silent, while 200 does;
  // 1 and 2 play although they are smaller still, so the distance cannot count for them.
  const Case cases[] = {{2.0F, 224}, {1.0F, 224}, {3.0F, std::nullopt}, {200.0F, 224}};
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder()
                    .sound_on()
                    .player(0, play_state::kInPlay, {0, 0, 100})
                    .item_defs({ItemDefBuilder().kind(item_kind::kEmitter).build()})
                    .item(0)
                    .build();
    game.globals.game_mode = game_mode::kInPlay;
    game.level_record.set_f32(152, 1.0F);
    ItemInstance& it = game.items.instances[0];
    it.set_f32(240, c.radius);
    it.set_i32(244, 7);
    std::array<std::int32_t, 2> zone{-1, 0};
    ASSERT_EQ(item_runtime::update_sound_emitter(game, 0, zone), std::nullopt);
    // An empty optional means that no sound event was pushed, which a volume of 0 could not
    // express.
    std::optional<std::int32_t> volume;
    for (const GameEvent& e : game.events) {
      if (const auto* s = std::get_if<event::ItemSound>(&e)) volume = s->volume;
    }
    EXPECT_EQ(volume, c.volume) << c.radius;
    EXPECT_EQ(game.items.instances[0].i16_at(254) != 0, c.volume.has_value()) << c.radius;
  }
}

TEST(Emitters, QuietenedWhileAHubMessageOrATriggerCameraRuns) {
  struct Case {
    const char* what;
    std::int32_t world;
    float message_timer;
    std::int32_t trig_cam;
    std::int32_t volume;
  };
  // The message timer matters only in kTowerWorld: the same 0.5 elsewhere leaves the volume at
  // 224. A running trigger camera lowers it to 16 outside that world too.
  const Case cases[] = {
      {"plain", 2, 0.0F, 0, 224},
      {"a hub message runs", kTowerWorld, 0.5F, 0, 16},
      {"the hub between messages", kTowerWorld, 0.0F, 0, 224},
      {"a message timer outside the hub", 2, 0.5F, 0, 224},
      {"a trigger camera", 2, 0.0F, 1, 16},
  };
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder()
                    .sound_on()
                    .player(0, play_state::kInPlay, {0, 0, 1})
                    .item_defs({ItemDefBuilder().kind(item_kind::kEmitter).build()})
                    .item(0)
                    .build();
    game.globals.game_mode = game_mode::kInPlay;
    game.globals.cur_world = c.world;
    game.globals.trig_cam_active = c.trig_cam;
    game.tower.message_timer = c.message_timer;
    game.level_record.set_f32(152, 1.0F);
    ItemInstance& it = game.items.instances[0];
    // The player is 1 away, well inside radius 10, so distance silences none of the cases and the
    // volume depends on the message and the camera alone.
    it.set_f32(240, 10.0F);
    it.set_i32(244, 7);
    std::array<std::int32_t, 2> zone{-1, 0};
    ASSERT_EQ(item_runtime::update_sound_emitter(game, 0, zone), std::nullopt) << c.what;
    std::optional<std::int32_t> volume;
    for (const GameEvent& e : game.events) {
      if (const auto* s = std::get_if<event::ItemSound>(&e)) volume = s->volume;
    }
    EXPECT_EQ(volume, c.volume) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
