/*
 * Tests the lightning nodes of certain levels, the light flash, and the player light read from an
 * ELF file. Finding the lightning nodes hides them and sets a due time; an update at that time
 * shows the node and starts a flash, and the next one hides it again. Visibility goes through two
 * mask words per node, words_a to hide and words_b to show, with a counter that grows when a mask
 * really changes. A flash is held until its end and then decays frame by frame.
 */
#include <gtest/gtest.h>

#include <bit>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// A level coded `code` whose nodes are `names`.
Game lit_level(const std::array<std::uint8_t, 4>& code, std::vector<std::string> names) {
  Game game = testkit::make_game();
  // The level code lies in bytes 8 to 11 of the level record.
  for (std::size_t i = 0; i < 4; ++i) game.level_record.set_u8(8 + i, code[i]);
  WorldNodeLists& n = game.collision.nodes;
  // Both mask lists run parallel to the names, and are sized before the move below gives the names
  // away.
  n.words_a.assign(names.size(), 0);
  n.words_b.assign(names.size(), 0);
  n.names = std::move(names);
  return game;
}

TEST(Lightning, F2NodesHideAndFlashFiveToFifteenSecondsApart) {
  Game game = lit_level({'F', '2', 0, 0}, {"F2XPNC_LNING2", "ROOT", "F2XPNC_LNING1"});
  game.globals.time = 1.0F;
  // Nine old entries, to show that the search sets the list anew with four.
  game.lighting.lightning.resize(9);
  ASSERT_EQ(lighting::find_lightning_objects(game), std::nullopt);
  const std::vector<LightningEntry>& l = game.lighting.lightning;
  ASSERT_EQ(l.size(), 4U);
  // Entry i stands for the node whose name ends in i + 1, whatever the node order: LNING1 is node
  // 2, LNING2 node 0.
  EXPECT_EQ(l[0].node, 2U);
  EXPECT_EQ(l[1].node, 0U);
  EXPECT_EQ(l[2].found, 0U);
  for (const LightningEntry& e : l) {
    EXPECT_EQ(e.phase, 1);
    // Time is 1, so a wait of 5 to 15 s falls due between 6 and 16.
    EXPECT_GE(e.next, 6.0F);
    EXPECT_LE(e.next, 16.0F);
  }
  const WorldNodeLists& n = game.collision.nodes;
  EXPECT_EQ(n.words_a, (std::vector<std::uint32_t>{2, 0, 2}));
  EXPECT_EQ(n.changes, 2U);

  // Run the entry of node 2 through a flash and back.
  LightningEntry& e = game.lighting.lightning[0];
  const float first = e.next;
  game.globals.time = first;
  ASSERT_EQ(lighting::update_lighting(game), std::nullopt);
  EXPECT_EQ(e.phase, 0);
  EXPECT_EQ(n.words_a[2], 0U);
  EXPECT_EQ(n.words_b[2], 2U);  // shown
  EXPECT_EQ(game.lighting.flash_intensity, 0.5F);
  EXPECT_GT(e.next, first);
  EXPECT_LT(e.next, first + 0.21F);  // shown for 0.2 s
  game.globals.time = e.next;
  ASSERT_EQ(lighting::update_lighting(game), std::nullopt);
  EXPECT_EQ(e.phase, 1);
  EXPECT_EQ(n.words_a[2], 2U);  // hidden again
  EXPECT_GE(e.next, game.globals.time + 5.0F);
  EXPECT_LE(e.next, game.globals.time + 15.0F);
}

TEST(Lightning, LevelCodes) {
  struct Case {
    std::array<std::uint8_t, 4> code;
    const char* node;
    bool lightning;
  };
  // A level code that runs out in zeros matches a longer one, so F alone counts as F2; F2X does
  // not match F2, nor A6 A5.
  const Case cases[] = {
      {{'F', 0, 0, 0}, "F2XPNC_LNING1", true},
      {{'F', '2', 'X', 0}, "F2XPNC_LNING1", false},
      {{'A', '5', 0, 0}, "A5XPXLNC_LNING3", true},
      {{'A', '6', 0, 0}, "A5XPXLNC_LNING3", false},
  };
  for (const Case& c : cases) {
    Game game = lit_level(c.code, {c.node});
    ASSERT_EQ(lighting::find_lightning_objects(game), std::nullopt);
    EXPECT_EQ(game.lighting.lightning.size(), c.lightning ? 4U : 0U) << c.node;
    EXPECT_EQ(game.collision.nodes.words_a[0], c.lightning ? 2U : 0U) << c.node;
  }
  Game game = lit_level({'F', '2', 0, 0}, {});
  EXPECT_TRUE(lighting::level_code_is(game, {'F', '2', 'Z', 'Q'}));
  EXPECT_FALSE(lighting::level_code_is(game, {'F', '3', 0, 0}));
  // The code ends at byte 11, so a record of 11 bytes is one too short and matches nothing, not
  // even zeros.
  game.level_record = ByteRecord(11);
  EXPECT_FALSE(lighting::level_code_is(game, {0, 0, 0, 0}));
}

TEST(Lightning, AMaskAlreadySetIsNotChangedAgain) {
  Game game = lit_level({'F', '2', 0, 0}, {"F2XPNC_LNING1"});
  game.collision.nodes.words_a[0] = 2;
  ASSERT_EQ(lighting::find_lightning_objects(game), std::nullopt);
  EXPECT_EQ(game.collision.nodes.changes, 0U);
  game.collision.nodes.words_b[0] = 2;  // shown by another part meanwhile
  game.globals.time = 100.0F;
  // Phase 0 stands for shown; the clock is past the due time, so the update hides the node.
  // Clearing words_b alone counts as a change.
  game.lighting.lightning[0].phase = 0;
  ASSERT_EQ(lighting::update_lighting(game), std::nullopt);
  EXPECT_EQ(game.collision.nodes.words_a[0], 2U);
  EXPECT_EQ(game.collision.nodes.words_b[0], 0U);
  EXPECT_EQ(game.collision.nodes.changes, 1U);
}

TEST(LightFlash, TheLongerFlashWinsInEitherOrder) {
  // The end is the time plus the length plus a small fixed margin; the two bounds below pin it to
  // the longer flash.
  const float end_long = (10.0F + 0.1F) + std::bit_cast<float>(0x3D08'8889U);
  struct Case {
    float d1, i1, d2, i2;
  };
  for (const Case& c : {Case{0.1F, 0.5F, 0.033333F, -0.8F}, Case{0.033333F, -0.8F, 0.1F, 0.5F}}) {
    Game game = testkit::make_game();
    game.globals.time = 10.0F;
    ASSERT_EQ(lighting::request_flash(game, c.d1, c.i1), std::nullopt);
    ASSERT_EQ(lighting::request_flash(game, c.d2, c.i2), std::nullopt);
    EXPECT_EQ(game.lighting.flash_intensity, 0.5F);
    // Truncating additions: at most the nearest float, never above it.
    EXPECT_LE(game.lighting.flash_end, end_long);
    EXPECT_GT(game.lighting.flash_end, 10.13F);
  }
  Game game = testkit::make_game();
  game.globals.time = std::numeric_limits<float>::infinity();
  EXPECT_NE(lighting::request_flash(game, 0.1F, 0.5F), std::nullopt);
}

TEST(LightFlash, DecaysThroughTheFrame) {
  Game game = testkit::make_game();
  game.globals.time = 2.0F;
  ASSERT_EQ(lighting::request_flash(game, 0.1F, 0.5F), std::nullopt);
  const PlayersCallback players = [](Game&) -> StepError { return std::nullopt; };
  mod::do_frame(game, nullptr, players);
  EXPECT_EQ(game.lighting.flash_intensity, 0.5F);  // held until its end
  EXPECT_GT(game.fade_level, 0.0F);
  game.globals.time = 3.0F;
  mod::do_frame(game, nullptr, players);
  EXPECT_EQ(game.lighting.flash_intensity, 0.3F);  // x 0.6 per frame once past its end
  // 0.3 x 0.6 ten times over is still about 0.0018, so reaching exactly 0 needs a cut-off for
  // small values.
  for (int i = 0; i < 10; ++i) mod::do_frame(game, nullptr, players);
  EXPECT_EQ(game.lighting.flash_intensity, 0.0F);
}

TEST(PlayerLight, TablesFromTheExecutable) {
  // An empty dy leaves the symbol out of the file altogether.
  const auto exe_with = [](std::vector<std::uint8_t> dy) {
    testkit::ElfBuilder b;
    b.object_floats("player_light_color",
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});  // 14 floats
    b.object_floats("player_lightattn", {0.5F});
    b.object_floats("player_lightrad", {12.0F, 99.0F});
    if (!dy.empty()) b.object("player_lightdy", std::move(dy));
    return b.build().bytes;
  };
  const std::vector<std::uint8_t> bytes = exe_with(testkit::le_floats({2.0F}));
  const formats::ElfFile exe = *formats::elf::parse(bytes);
  const std::expected<PlayerLightTables, SetupError> t = lighting::read_player_light(exe);
  ASSERT_TRUE(t.has_value());
  // Groups of four floats with the fourth skipped: 4, 8 and 12 are dropped, and 13 and 14 don't
  // fill a group.
  EXPECT_EQ(t->colours, (std::vector<Vec3>{{1, 2, 3}, {5, 6, 7}, {9, 10, 11}}));
  EXPECT_EQ(t->attenuation, 0.5F);
  EXPECT_EQ(t->radius, 12.0F);
  EXPECT_EQ(t->height_offset, 2.0F);

  // Three bytes hold no whole float, which counts as empty.
  const std::vector<std::uint8_t> short_bytes = exe_with({1, 2, 3});
  const formats::ElfFile short_exe = *formats::elf::parse(short_bytes);
  const std::expected<PlayerLightTables, SetupError> e = lighting::read_player_light(short_exe);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind, SetupError::Kind(std::string("player_lightdy: empty")));
  const std::vector<std::uint8_t> missing_bytes = exe_with({});
  const formats::ElfFile missing = *formats::elf::parse(missing_bytes);
  EXPECT_FALSE(lighting::read_player_light(missing).has_value());
}

}  // namespace
}  // namespace zef::core
