/*
 * Checks when doplayers::start_idle_sequence restarts a player's animation and when it leaves the
 * game alone. Both tests build a game through idle_game, keep a full copy, make one call and
 * compare. A sequence index inside the class tree, or an empty tree, must leave the game equal to
 * the copy. An index outside a filled tree must reset the animation channel and the player
 * record's mirrored words together.
 */
#include "zef/core/game/players/pose.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

// Player 0 in play with a three-sequence class tree, playing `sequence`,
// whose motion code 0 plays `idle`.
Game idle_game(std::uint16_t sequence, std::int32_t idle) {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  game.player_state.class_trees[0] = {{0, 20}, {1, 16}, {2, 12}};
  game.globals.atime = 5.0F;
  game.globals.anim_time_scale = 1.0F;
  PlayerRecord& p = game.players[0];
  // The time 7.5 and speed 0.75 differ from the restart values 0 and 1, so a restart that skipped
  // either word would show.
  p.set_u16(pf::kChannelSequence, sequence);
  p.set_f32(pf::kChannelTime, 7.5F);
  p.set_f32(pf::kChannelSpeed, 0.75F);
  p.set_i32(pf::kMotionTable, idle);
  return game;
}

TEST(StartIdleSequence, RestartsOnlyASequenceOutsideTheClassTree) {
  const struct {
    const char* name;
    std::uint16_t playing;
    std::int32_t idle;
    bool empty_tree;
    std::optional<std::int16_t> started;  // none: nothing changes
  } cases[] = {
      {"inside the tree", 2, 1, false, std::nullopt}, {"empty tree", 9, 1, true, std::nullopt},
      {"just past the tree", 3, 1, false, 1},         {"far outside", 0xFFFF, 2, false, 2},
      {"negative idle counts as 0", 5, -4, false, 0},
  };
  for (const auto& c : cases) {
    Game game = idle_game(c.playing, c.idle);
    if (c.empty_tree) game.player_state.class_trees[0].clear();
    const Game before = game;
    // An empty result means only that no error occurred; it is the same for a restart and for no
    // action, so the state has to be compared as well.
    EXPECT_EQ(doplayers::start_idle_sequence(game, 0), std::nullopt) << c.name;
    if (!c.started) {
      EXPECT_TRUE(game == before) << c.name;
      continue;
    }
    const PlayerRecord& p = game.players[0];
    const AnimChannel& ch = game.player_state.anims[0].channel;
    EXPECT_EQ(ch.sequence, *c.started) << c.name;
    EXPECT_EQ(ch.active, 1) << c.name;
    EXPECT_EQ(ch.looping, 0) << c.name;
    EXPECT_EQ(ch.frame, 0.0F) << c.name;
    EXPECT_EQ(ch.start_time, 5.0F) << c.name;
    EXPECT_EQ(ch.frame_time, 0.033333335F) << c.name;  // one tick a frame
    EXPECT_EQ(p.u16_at(pf::kChannelSequence), static_cast<std::uint16_t>(*c.started)) << c.name;
    EXPECT_EQ(p.f32_at(pf::kChannelTime), 0.0F) << c.name;
    EXPECT_EQ(p.f32_at(pf::kChannelSpeed), 1.0F) << c.name;
  }
}

TEST(StartIdleSequence, FailsWithoutChangingThePlayer) {
  const struct {
    const char* name;
    std::int32_t idle;
    float atime;
    std::string error_start;
  } cases[] = {
      {"idle past the tree", 3, 5.0F, "player idle sequence outside the class tree"},
      {"clock not finite", 1, std::numeric_limits<float>::infinity(), "numeric domain"},
  };
  for (const auto& c : cases) {
    // Sequence 7 lies outside the three-entry tree, so the call gets past the inside-the-tree exit
    // and reaches the checks that fail.
    Game game = idle_game(7, c.idle);
    game.globals.atime = c.atime;
    const Game before = game;
    const StepError error = doplayers::start_idle_sequence(game, 0);
    ASSERT_TRUE(error) << c.name;
    EXPECT_TRUE(error->starts_with(c.error_start)) << c.name << ": " << *error;
    // Equality with the copy requires an error to leave no partly written channel.
    EXPECT_TRUE(game == before) << c.name;
  }
}

}  // namespace
}  // namespace zef::core
