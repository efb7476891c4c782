/*
 * Checks the Game value as a whole: the state the test factory starts from, what a copy shares
 * with its source, and the numbers and texts given to events and setup errors. Copies matter most
 * here: mutable state must be separate, while read-only data stays shared through pointers.
 */
#include "zef/core/game/state/game.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

TEST(Game, FactoryGivesALevelInPlay) {
  // Players the builder is not told about keep play state 0, as player 1 shows, and the pad ports
  // start at -1.
  const Game game = testkit::GameBuilder().player(2, play_state::kInPlay, {1, 2, 3}).build();
  EXPECT_EQ(game.globals.game_mode, game_mode::kInPlay);
  EXPECT_EQ(game.level_record.size(), kLevelRecordSize);
  for (const PlayerRecord& p : game.players) EXPECT_EQ(p.size(), PlayerRecord::kSize);
  EXPECT_EQ(game.players[2].i32_at(player_field::kPlayState), 1);
  EXPECT_EQ(record::read_vec3(game.players[2], player_field::kTranslation), (Vec3{1, 2, 3}));
  EXPECT_EQ(game.players[1].i32_at(player_field::kPlayState), 0);
  EXPECT_EQ(game.effects.records.size(), kEffectSlots);
  EXPECT_EQ(game.enemies.records.size(), kEnemyRecords);
  EXPECT_EQ(game.player_state.pads.player_port, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
}

// The source gets an event, a step error and a profile entry before the copy, so that the copy has
// something to change. Each change then touches a different part of the state, and the source is
// checked for its old values. A part that became shared by mistake would show the clone's value
// there.
TEST(Game, CloneIsIndependentButSharesReadOnlyParts) {
  testkit::GameBuilder builder;
  builder.item_defs(std::vector<ItemDef>(3))
      .item(2, {5, 0, 5})
      .world_file({1, 2, 3, 4})
      .player(0, play_state::kInPlay);
  Game original = builder.build();
  original.events.emplace_back(event::MusicVolume{.volume = 40});
  setup::record_step_error(original.step_errors, "camera", "boom");
  original.profile.push_back({"end", 1.5F});

  Game clone = original;
  EXPECT_EQ(clone, original);
  // Compares addresses, not contents, because equal contents would also pass for a deep copy.
  EXPECT_EQ(clone.items.defs.get(), original.items.defs.get());
  EXPECT_EQ(clone.collision.world_anims.data.get(), original.collision.world_anims.data.get());

  clone.players[0].set_i32(player_field::kPlayState, play_state::kQuit);
  clone.items.instances[0].set_u16(item_field::kStatus, item_field::kFree);
  clone.globals.transmitter_table.push_back(Transmitter{.id = 4});
  clone.level_record.set_u8(0, 8);
  clone.events.clear();
  setup::record_step_error(clone.step_errors, "camera", "boom");
  clone.profile.clear();
  clone.player_state.pads.records[1].set_i32(pad_word::kHold, 9);
  clone.effects.records[5].set_i32(effect_field::kHeader, 12);

  EXPECT_EQ(original.players[0].i32_at(player_field::kPlayState), play_state::kInPlay);
  EXPECT_EQ(original.items.instances[0].u16_at(item_field::kStatus), 0U);
  EXPECT_TRUE(original.globals.transmitter_table.empty());
  EXPECT_EQ(original.level_record.u8_at(0), 0U);
  ASSERT_EQ(original.events.size(), 1U);
  EXPECT_EQ(event::tag(original.events[0]), 17U);
  // Step errors are counted per "step: message" text, so the same error again raises the clone to
  // 2 while the source stays at 1.
  EXPECT_EQ(original.step_errors.at("camera: boom"), 1U);
  EXPECT_EQ(clone.step_errors.at("camera: boom"), 2U);
  EXPECT_EQ(original.profile.size(), 1U);
  EXPECT_EQ(original.player_state.pads.records[1].i32_at(pad_word::kHold), 0);
  EXPECT_EQ(original.effects.records[5].i32_at(effect_field::kHeader), 0);
  EXPECT_NE(clone, original);

  // The shared parts are still the same objects after the clone changed.
  EXPECT_EQ(clone.items.defs.get(), original.items.defs.get());
  EXPECT_EQ(original.items.defs->size(), 3U);
}

// A tag is the position of the event's type in the GameEvent variant, so inserting or moving an
// alternative changes the tags behind it. The cases pin positions from 0 to 26 to make that
// visible.
TEST(Game, EventTagsFollowTheVariantOrder) {
  struct Case {
    GameEvent event;
    std::uint8_t tag;
  };
  const Case cases[] = {
      {event::Help{}, 0},       {event::GotIt{}, 8},    {event::Sound{}, 9},
      {event::StopSound{}, 13}, {event::Music{}, 14},   {event::MusicVolume{}, 17},
      {event::MusicStop{}, 18}, {event::LevelUp{}, 23}, {event::PlayerTreeFlags{}, 26},
  };
  for (const Case& c : cases) EXPECT_EQ(event::tag(c.event), c.tag);
}

TEST(SetupError, DisplaysTextsAndTypedErrors) {
  EXPECT_EQ(SetupError{std::string("level index")}.display(), "level index");
  EXPECT_EQ(SetupError{UnsupportedItem{"definition size"}}.display(),
            "unsupported item path: definition size");
  // An absent entry index must print as None and the byte offset in hexadecimal, here 0x0.
  const formats::ParseError parse{
      .entry_index = std::nullopt, .byte_offset = 0, .reason = "ELF: missing symbol remap"};
  EXPECT_EQ(SetupError{parse}.display(), "data at 0x0, entry None: ELF: missing symbol remap");
}

}  // namespace
}  // namespace zef::core
