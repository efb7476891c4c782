/*
 * Checks play_enemy_clip on an enemy in slot 2 that is already playing: which requests it refuses,
 * when it starts the new clip, and how a keyed model marks its clock. clip_game builds the running
 * state, and the tests then shift the time, the current clip or the key map before the call. A
 * started clip has to show up in three places that must agree: the animation's sequence, its
 * channel's sequence and the clip word in the enemy record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/anim_clock.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// Slot 2 plays clip 0 of three looping clips of 10, 20 and 30 frames.
Game clip_game() {
  Game game = testkit::GameBuilder().build();
  // Equal to the start clock below, so no time has passed on the clip until a test moves atime on.
  game.globals.atime = 1.0F;
  EnemyAnim anim;
  anim.words = std::vector<SequenceWord>{{10, 2, 1, 0}, {20, 2, 1, 0}, {30, 2, 1, 0}};
  anim.type = 5;
  anim.level = 1;
  const AnimStart start{.clock = 1.0F, .frame_count = 10, .ticks_per_frame = 2, .looping = 1};
  EXPECT_TRUE(setup::init_anim(anim.channel, start).has_value());
  // Slot 2 is assigned without a resize, so the built game must already have room for it. Slot 3
  // stays without an entry, which the first error case relies on.
  game.enemy_anims[2] = anim;
  // The first word of clip 0; for clip n it is 10 x (n + 1).
  game.enemies.records[2].set_i16(enemy_field::kClipWord, 10);
  return game;
}

TEST(EnemyAnimClock, RequestsAreCheckedBeforeTheClockMoves) {
  struct Case {
    const char* what;
    std::size_t slot;
    std::uint16_t clip;
    std::int16_t current;
    std::string error;
  };
  // With three clips, index 3 is the first invalid one. The last row asks for a valid clip, so its
  // error can come only from the current clip.
  const std::vector<Case> cases = {
      {"no entry", 3, 0, 0, "enemy animation clock not initialised"},
      {"past the enemy animation table", 99, 0, 0, "enemy animation clock not initialised"},
      {"clip equal to the list length", 2, 3, 0, "requested clip"},
      {"current clip past the list", 2, 1, 3, "current clip"},
  };
  for (const Case& c : cases) {
    Game game = clip_game();
    game.enemy_anims[2]->sequence = c.current;
    // Copied after the current clip is set, so the comparison shows that a refused request changes
    // nothing in the whole game.
    const Game before = game;
    const std::expected<bool, std::string> r = enemy_ai::play_enemy_clip(game, c.slot, c.clip, 2);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(game, before) << c.what;
  }
}

TEST(EnemyAnimClock, StartsAClipByItsSwitchMode) {
  struct Case {
    const char* what;
    std::uint16_t clip;
    std::int32_t mode;
    bool started;
  };
  const std::vector<Case> cases = {
      {"the running clip with mode 2", 0, 2, false},
      {"another clip with mode 2", 1, 2, true},
      {"another clip with mode 0 before the end", 2, 0, false},
  };
  for (const Case& c : cases) {
    Game game = clip_game();
    // 0.1 after the start, still short of the clip's end: mode 0 therefore refuses, while mode 2
    // switches at once.
    game.globals.atime = 1.1F;
    const std::expected<bool, std::string> r = enemy_ai::play_enemy_clip(game, 2, c.clip, c.mode);
    ASSERT_TRUE(r.has_value()) << c.what << r.error();
    EXPECT_EQ(*r, c.started) << c.what;
    // A refused request leaves clip 0 running with word 10; starting clip 1 gives word 20.
    const std::uint16_t now = c.started ? c.clip : 0;
    EXPECT_EQ(game.enemy_anims[2]->sequence, now) << c.what;
    EXPECT_EQ(game.enemies.records[2].i16_at(enemy_field::kClipWord), 10 * (now + 1)) << c.what;
    EXPECT_EQ(game.enemy_anims[2]->channel.sequence, now) << c.what;
  }
}

TEST(EnemyAnimClock, AKeyedModelMarksItsClock) {
  for (const bool keyed : {false, true}) {
    Game game = clip_game();
    // The key is the model's type and level, 5 and 1 in clip_game. The entry for type 6 is present
    // in both passes, so a map that merely is not empty must not mark the clock.
    if (keyed) game.anim_key_map.insert(KeyPair{.a = 5, .b = 1});
    game.anim_key_map.insert(KeyPair{.a = 6, .b = 1});
    ASSERT_TRUE(enemy_ai::play_enemy_clip(game, 2, 1, 2).has_value());
    const std::uint8_t state = game.enemy_anims[2]->channel.state;
    if (keyed) {
      EXPECT_EQ(state, 2);
    } else {
      EXPECT_NE(state, 2);
    }
  }
}

}  // namespace
}  // namespace zef::core
