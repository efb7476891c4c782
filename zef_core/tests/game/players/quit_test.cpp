/*
 * Covers the ways a player leaves play: quitting a level, being removed, finishing the death
 * sequence and being dropped with a reset. Most tests start from level_with_keys and look at the
 * player record together with what surrounds it, such as dropped items, pads, notices and events.
 * Finishing a death has two outcomes: in an ordinary level the player quits, but in the tower the
 * player plays on from the copy made at level start. The remaining tests pin health resets and
 * what is already changed when a restore or reset fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/quit.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
using testkit::ItemDefBuilder;

constexpr std::size_t kInLevel = 128;
constexpr std::size_t kKeyCount = 244;

// A level in play with player 0 in it, holding `keys` keys, and the item
// definitions named in `names` (kind 1).
Game level_with_keys(std::int32_t keys, const std::vector<std::string>& names) {
  // The definitions must be in the builder before build, since quit_level looks up the key items
  // by name among them. The boss type of -1 set afterwards marks a level where keys may be left
  // behind.
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay).player(0, play_state::kInPlay, {3.0F, 4.0F, 5.0F});
  std::vector<ItemDef> defs;
  for (const std::string& n : names) defs.push_back(ItemDefBuilder().kind(1).name(n).build());
  b.item_defs(std::move(defs));
  Game game = b.build();
  game.globals.boss_type = -1;
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kKeys, keys);
  p.set_i32(kInLevel, 1);
  return game;
}

// The live items: their definition names and key counts.
std::vector<std::pair<std::string, std::int32_t>> dropped(const Game& game) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (const ItemInstance& it : game.items.instances) {
    if (!items::instance_is_live(it)) continue;
    out.emplace_back(items::def_name((*game.items.defs)[items::instance_def_index(it)]),
                     it.i32_at(kKeyCount));
  }
  return out;
}

TEST(QuitLevel, KeysLeftBehind) {
  using Items = std::vector<std::pair<std::string, std::int32_t>>;
  struct Case {
    const char* what;
    std::int32_t keys;
    std::int32_t boss_type;
    std::vector<std::string> defs;
    Items items;
  };
  // ROCK comes first so that a lookup wrongly falling back to definition 0 would give the wrong
  // name.
  const std::vector<std::string> both = {"ROCK", "KEYRING", "KEY"};
  const Case cases[] = {
      {"one key", 1, -1, both, {{"KEY", 1}}},
      {"three keys", 3, -1, both, {{"KEYRING", 3}}},
      {"a boss level keeps none", 3, 2, both, {}},
      {"no KEYRING definition", 3, -1, {"ROCK", "KEY"}, {}},
      {"no keys", 0, -1, both, {}},
  };
  for (const Case& c : cases) {
    Game game = level_with_keys(c.keys, c.defs);
    game.globals.boss_type = c.boss_type;
    // A missing definition is not an error: with three keys and no KEYRING nothing is dropped,
    // even though KEY exists, and the player's key count still goes to 0.
    ASSERT_EQ(players::quit_level(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(dropped(game), c.items) << c.what;
    EXPECT_EQ(game.players[0].i32_at(pf::kKeys), 0) << c.what;
  }
}

TEST(QuitLevel, TickStepQuitsEveryPlayerInTheLevel) {
  Game game = level_with_keys(0, {});
  PlayerRecord& p = game.players[0];
  // Health, flags, inventory and quest item all start nonzero, so the zeros expected after the
  // frame prove that quitting cleared them.
  p.set_f32(pf::kHealth, 300.0F);
  p.set_u32(pf::kFlags, 0x18);
  p.set_u32(pf::kInventory + 20, 7);
  p.set_i32(pf::kQuestItem, 2);
  // Player 1 has no in-level word set. The row must still end as quit, yet the clean-up tied to
  // being in the level, such as dismissing notices, must pass it by.
  game.players[1].set_i32(pf::kPlayState, 8);  // dying, not in the level any more
  game.globals.quit_level = 1;
  game.seethru[0] = SeeThruRecord{.active = 1, .container = 4, .view_kind = seethru::kViewModel};
  game.hud.notices.push_back(
      PickupNotice{.plate = std::nullopt, .icon = std::nullopt, .player = 0, .state = 2});
  game.hud.notices.push_back(
      PickupNotice{.plate = std::nullopt, .icon = std::nullopt, .player = 1, .state = 2});

  // The request is raised through globals.quit_level and handled inside the frame; the callback
  // does nothing but report success.
  mod::do_frame(game, nullptr, [](Game&) -> StepError { return std::nullopt; });

  // Two players quit in this frame, but the stop for sound 102 may appear only once.
  EXPECT_EQ(
      std::count(game.events.begin(), game.events.end(), GameEvent{event::StopSound{.id = 102}}),
      1);
  for (std::size_t row : {0U, 1U}) {
    const PlayerRecord& q = game.players[row];
    EXPECT_EQ(q.i32_at(pf::kPlayState), play_state::kQuit) << row;
    EXPECT_EQ(q.i32_at(pf::kLeftLevel), 1) << row;
    EXPECT_EQ(q.f32_at(pf::kHealth), 0.0F) << row;
  }
  EXPECT_EQ(p.i32_at(kInLevel), 0);
  EXPECT_EQ(p.u32_at(pf::kFlags), 0U);
  EXPECT_EQ(p.u32_at(pf::kInventory + 20), 0U);
  EXPECT_EQ(p.i32_at(pf::kQuestItem), 0);
  EXPECT_EQ(game.seethru[0].active, 0);
  EXPECT_EQ(game.seethru[0].view_kind, seethru::kViewNone);
  EXPECT_EQ(game.hud.notices[0].state, 0);  // player 0's notice dismissed
  EXPECT_EQ(game.hud.notices[1].state, 2);  // player 1 was not in the level
  // An absent player is not turned into one that has quit.
  EXPECT_EQ(game.players[2].i32_at(pf::kPlayState), play_state::kAbsent);
}

TEST(RemovePlayer, ReleasesThePortAndPushesOneEvent) {
  Game game = level_with_keys(2, {"KEY", "KEYRING"});
  pad::assign_pad(game.player_state.pads, 0, 3);
  game.players[0].set_i32(pf::kJoined, 1);
  game.players[0].set_i32(pf::kLeftLevel, 1);
  // Taken after the pad is assigned, so the later comparison shows that removal frees the port
  // tables but leaves free_players as the assignment left it.
  const std::uint32_t free_before = game.player_state.pads.free_players;

  players::remove_player(game, 0);

  const PlayerRecord& p = game.players[0];
  EXPECT_EQ(p.i32_at(pf::kPlayState), play_state::kAbsent);
  EXPECT_EQ(p.i32_at(pf::kJoined), 0);
  EXPECT_EQ(p.i32_at(pf::kLeftLevel), 0);
  EXPECT_EQ(p.i32_at(pf::kKeys), 0);
  EXPECT_EQ(p.i16_at(pf::kPanelDelay), 180);
  // Unlike quit_level, removal throws the two keys away, although both key definitions are
  // available.
  EXPECT_TRUE(dropped(game).empty());  // keys are not dropped
  EXPECT_EQ(game.player_state.pads.player_port[0], -1);
  EXPECT_EQ(game.player_state.pads.port_player[3], -1);
  EXPECT_EQ(game.player_state.pads.free_players, free_before);
  // Comparing the whole list also rules out any further event, such as a sound.
  EXPECT_EQ(game.events, std::vector<GameEvent>{event::PlayerInactivated{.player = 0}});
}

TEST(FinishDying, WorldBitsAThenB) {
  Game game = level_with_keys(0, {});
  game.globals.cur_world = 3;
  game.globals.cur_level = 4;
  // The progress word is one more than the current level when the two agree: 5 goes with level 4.
  // The last part of the test uses level 1, which does not match it.
  game.player_state.flow.progress_level = 5;
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kCharacter, 2);
  constexpr std::size_t kBitsA = 7564 + 180 * 2;
  constexpr std::size_t kBitsB = 7566 + 180 * 2;
  // The bit already present must survive: 0x1 combined with the new 0x8 gives the expected 0x9.
  p.set_u16(kBitsA, 0x1);

  // The first death sets 0x8 in word A and leaves B at 0. The second finds the bit in A already
  // and sets it in B, so b lists what B holds after each pass.
  for (std::uint16_t b : {std::uint16_t{0x0}, std::uint16_t{0x8}}) {
    // finish_dying leaves the state at quit, so each pass has to put the player back into dying.
    p.set_i32(pf::kPlayState, 8);
    ASSERT_EQ(players::finish_dying(game, 0), std::nullopt);
    EXPECT_EQ(p.u16_at(kBitsA), 0x9);
    EXPECT_EQ(p.u16_at(kBitsB), b);
    EXPECT_EQ(p.i32_at(pf::kPlayState), play_state::kQuit);
    EXPECT_EQ(p.i32_at(pf::kLeftLevel), 1);
  }
  // Another level than the progress word names: no bits.
  game.globals.cur_level = 1;
  p.set_u16(kBitsA, 0);
  p.set_u16(kBitsB, 0);
  ASSERT_EQ(players::finish_dying(game, 0), std::nullopt);
  EXPECT_EQ(p.u16_at(kBitsA), 0);
  EXPECT_EQ(p.u16_at(kBitsB), 0);
}

// Byte offsets of a profile copy's class block and progress record of class 1.
constexpr std::size_t kBlock1 = 16 + 24;
constexpr std::size_t kProgress1 = 848 + 180;

// Player 0 of class 1 dying in the tower, its level-start copy holding
// 3,360 experience (level 4), 800.0 health, 1 key and 75 gold of class 1.
Game dying_in_the_tower() {
  Game game = level_with_keys(2, {"KEY", "KEYRING"});
  game.globals.cur_world = kTowerWorld;
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kPlayState, 8);
  p.set_i32(pf::kCharacter, 1);
  // The live record deliberately disagrees with the level-start copy in experience, health, gold
  // and keys, so a restored value cannot be mistaken for one that was kept.
  p.set_i32(pf::kExperience, 9000);
  p.set_f32(pf::kHealth, 0.0F);
  p.set_i32(pf::kGold, 4000);
  p.set_u16(pf::kSnapshotProfile + 8, 1);
  p.set_i32(pf::kSnapshotProfile + kBlock1, 3360);
  p.set_f32(pf::kSnapshotProfile + kBlock1 + 4, 800.0F);
  p.set_i16(pf::kSnapshotProfile + kProgress1 + 2, 1);
  p.set_i32(pf::kSnapshotProfile + kProgress1 + 48, 75);
  // The restore needs this record to be present; zero bytes are enough for it to succeed.
  game.class_data[0].raw_hex.assign(128, 0);
  return game;
}

TEST(FinishDying, InTheTowerThePlayerPlaysOnFromTheLevelStart) {
  Game game = dying_in_the_tower();
  ASSERT_EQ(players::finish_dying(game, 0), std::nullopt);
  const PlayerRecord& p = game.players[0];
  EXPECT_EQ(p.i32_at(pf::kPlayState), play_state::kInPlay);
  EXPECT_EQ(p.i32_at(pf::kExperience), 3360);
  // The level is derived from the restored experience: 3360 is exactly the threshold of level 4.
  EXPECT_EQ(p.i32_at(pf::kLevel), 4);
  EXPECT_EQ(p.f32_at(pf::kHealth), 800.0F);
  EXPECT_EQ(p.i32_at(pf::kKeys), 1);
  EXPECT_EQ(p.i32_at(pf::kGold), 75);
  // The working profile must match the level-start copy across all 4212 bytes, not only in the
  // fields checked above.
  EXPECT_TRUE(
      std::ranges::equal(p.range(pf::kWorkingProfile, 4212), p.range(pf::kSnapshotProfile, 4212)));
}

TEST(FinishDying, InTheTowerTheSpecialCharacterOnlyHeals) {
  Game game = dying_in_the_tower();
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kCharacter, 2);
  p.set_i32(pf::kVariant, pf::kSpecialVariant);
  p.set_i32(pf::kLevel, 42);
  ASSERT_EQ(players::finish_dying(game, 0), std::nullopt);
  // 500 plus 100 for each of the 41 levels above 1 gives 4600. Experience and gold keep their live
  // values because nothing is restored from the copy for this character.
  EXPECT_EQ(p.f32_at(pf::kHealth), 4600.0F);
  EXPECT_EQ(p.i32_at(pf::kExperience), 9000);
  EXPECT_EQ(p.i32_at(pf::kGold), 4000);
}

TEST(FinishDying, InTheTowerWithoutClassDataTheRestoreFails) {
  Game game = dying_in_the_tower();
  game.class_data[0].raw_hex.clear();
  EXPECT_EQ(players::finish_dying(game, 0), "no PDAT for class 1");
  // The player is put back in play before the restore runs, and the failure does not undo that.
  EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), play_state::kInPlay);
}

TEST(ResetHealth, SpecialCharacterAndBaseHealth) {
  struct Case {
    std::int32_t character;
    std::int32_t variant;
    std::int32_t level;
    std::int32_t state;
    float health;
    // A state of 8 becomes 1, while the other states tried, 1 and 11, stay as they are.
    std::int32_t state_after;
  };
  // The level formula needs both character 2 and the special variant; with only one of them,
  // health comes from the character's own base. At level 99 the formula would give 10300, which is
  // held at 9999.
  const Case cases[] = {
      {2, pf::kSpecialVariant, 42, 8, 4600.0F, 1},
      {2, pf::kSpecialVariant, 99, 1, 9999.0F, 1},
      {2, pf::kSpecialVariant, 1, 11, 500.0F, 11},
      {2, 0, 42, 8, 750.0F, 1},  // not the special one: base health of slot 2
      {5, pf::kSpecialVariant, 42, 1, 1250.0F, 1},
  };
  for (const Case& c : cases) {
    PlayerRecord p;
    p.set_i32(pf::kCharacter, c.character);
    p.set_i32(pf::kVariant, c.variant);
    p.set_i32(pf::kLevel, c.level);
    p.set_i32(pf::kPlayState, c.state);
    // Base health sits in the same 24-byte character blocks, so slots 2 and 5 get different values
    // to show which one was read.
    p.set_f32(2480 + 24 * 2, 750.0F);
    p.set_f32(2480 + 24 * 5, 1250.0F);
    players::reset_health(p);
    EXPECT_EQ(p.f32_at(pf::kHealth), c.health) << c.character << " " << c.level;
    EXPECT_EQ(p.i32_at(pf::kPlayState), c.state_after) << c.character << " " << c.level;
  }
}

TEST(DropPlayer, LeavesTheGameAsAFreshPlayer) {
  const std::vector<ByteRecord> pdat(16, ByteRecord(128));
  // The two runs differ only in demo mode, which decides the gold after the reset: 2500 in a demo,
  // otherwise 0.
  for (const std::int32_t demo : {0, 1}) {
    Game game = testkit::make_game();
    game.globals.active_players = 0xF;
    game.globals.demo_mode = demo;
    pad::assign_pad(game.player_state.pads, 2, 5);
    PlayerRecord& p = game.players[2];
    p.set_i32(pf::kPlayState, play_state::kInPlay);
    p.set_i32(pf::kJoined2, 1);
    p.set_i32(pf::kLevel, 30);
    p.set_i32(pf::kGold, 900);
    p.set_u8(pf::kWorkingProfile, 'A');
    p.set_u8(pf::kSnapshotProfile, 'A');
    ASSERT_EQ(pad::drop_player(game, 2, pdat), std::nullopt);
    // Only bit 2, the dropped player's own, is cleared: 0xF becomes 0xB.
    EXPECT_EQ(game.globals.active_players, 0xB);
    EXPECT_EQ(p.i32_at(pf::kPlayState), play_state::kAbsent);
    EXPECT_EQ(p.i32_at(pf::kJoined2), 0);
    EXPECT_EQ(game.player_state.pads.player_port[2], -1);
    EXPECT_EQ(p.i32_at(pf::kLevel), 1);
    EXPECT_EQ(p.f32_at(pf::kHealth), 500.0F);
    EXPECT_EQ(p.i32_at(pf::kGold), demo != 0 ? 2500 : 0) << demo;
    // Both profile copies began with the letter A, so a zero first byte shows that the reset
    // reached each of them.
    EXPECT_EQ(p.u8_at(pf::kWorkingProfile), 0);
    EXPECT_EQ(p.u8_at(pf::kSnapshotProfile), 0);
    // This is the sixth word of a pattern that repeats every four entries, and 5 modulo 4 is 1.
    EXPECT_EQ(p.i32_at(10908 + 4 * 5), 1);  // select words 0, 1, 2, 3, 0, 1, ...
  }
}

TEST(DropPlayer, WithoutTheResetClassItsResetFails) {
  Game game = testkit::make_game();
  game.globals.active_players = 0xF;
  // An empty class list makes the reset fail, but the player's active bit is already gone by then:
  // 0xF without bit 1 is 0xD. A caller that gets this error must not assume the game is unchanged.
  EXPECT_EQ(pad::drop_player(game, 1, {}), "no PDAT for class 6");
  EXPECT_EQ(game.globals.active_players, 0xD);
}

}  // namespace
}  // namespace zef::core
