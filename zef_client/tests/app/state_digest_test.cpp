/*
 * Pins down which parts of a game count towards its digest, in what byte order, and how the
 * fingerprint text is built from it. Most checks copy a base game, change one thing and compare
 * the results before and after. The collected state bytes go through SHA-256 to give the digest,
 * and the fingerprint is its hex form. When ZEF_STATE_PARTS is set, even to an empty text, a short
 * digest per part and the seed and clock follow.
 */
#include "zef/client/app/state_digest.hpp"

#include <cmath>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "harness_fixture.hpp"
#include "zef/base/sha256.hpp"
#include "zef/core/save/save.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using test::env_of;

// The item is needed because one case below writes to the first instance, and the expected size
// counts exactly one.
core::Game game_with_item() {
  testkit::GameBuilder builder;
  builder.item(0, {1.0F, 2.0F, 3.0F});
  return builder.build();
}

TEST(StateDigest, OneChangedByteOfAnyCoveredPartChangesTheDigest) {
  const core::Game base = game_with_item();
  const auto env = env_of({});
  // Several cases touch the end of a part, such as byte 11007 of a player's 11008 and byte 271 of
  // an item's 272, so a range that is one byte short would be noticed.
  const struct {
    const char* what;
    std::function<void(core::Game&)> change;
  } cases[] = {
      {"player 0", [](core::Game& g) { g.players[0].set_u8(5000, 1); }},
      {"player 3 last byte", [](core::Game& g) { g.players[3].set_u8(11007, 1); }},
      {"enemy", [](core::Game& g) { g.enemies.records.back().set_u8(0, 9); }},
      {"item", [](core::Game& g) { g.items.instances[0].set_u8(271, 9); }},
      {"effect", [](core::Game& g) { g.effects.records[63].set_u8(17, 9); }},
      {"seed", [](core::Game& g) { g.rand_seed ^= 0x100; }},
      {"clock", [](core::Game& g) { g.globals.time = -g.globals.time; }},  // -0.0: other bits
  };
  for (const auto& c : cases) {
    // A new copy per case, so that a difference comes from this one change.
    core::Game changed = base;
    c.change(changed);
    EXPECT_NE(state_digest(changed), state_digest(base)) << c.what;
    EXPECT_NE(state_fingerprint(changed, env), state_fingerprint(base, env)) << c.what;
  }
}

TEST(StateDigest, CameraHudAndPadsAreNotCovered) {
  const core::Game base = game_with_item();
  // Setting the variable adds the per-part digests to the text, so the comparison would also
  // notice a change that reached just one of them.
  const auto env = env_of({{"ZEF_STATE_PARTS", ""}});
  const struct {
    const char* what;
    std::function<void(core::Game&)> change;
  } cases[] = {
      {"camera", [](core::Game& g) { g.camera.newcam_mode = 7; }},
      {"hud", [](core::Game& g) { g.hud.items.emplace_back(); }},
      {"pad", [](core::Game& g) { g.player_state.pads.records[0].set_u32(44, 1); }},
      {"pad port", [](core::Game& g) { g.player_state.pads.player_port[0] = 3; }},
  };
  for (const auto& c : cases) {
    core::Game changed = base;
    c.change(changed);
    EXPECT_EQ(state_fingerprint(changed, env), state_fingerprint(base, env)) << c.what;
  }
}

TEST(StateDigest, DigestIsTheSha256OfTheStateBytesInTheirOrder) {
  core::Game game = game_with_item();
  // Four different bytes make the byte order visible in the tail checked below.
  game.rand_seed = 0x01020304;
  game.globals.time = 2.0F;  // 0x40000000
  const auto bytes = collect_state_bytes(game);
  // Four players of 11008 bytes, 944 per enemy, 272 for the one item, 240 per effect, then four
  // bytes each for the seed and the clock.
  const std::size_t expected =
      4 * 11008 + game.enemies.records.size() * 944 + 272 + game.effects.records.size() * 240 + 8;
  ASSERT_EQ(bytes.size(), expected);
  // Both values are little-endian: 0x01020304 gives 4, 3, 2, 1 and 0x40000000 gives 0, 0, 0, 0x40.
  EXPECT_EQ(std::vector(bytes.end() - 8, bytes.end()),
            (std::vector<std::uint8_t>{4, 3, 2, 1, 0, 0, 0, 0x40}));
  Sha256 sha;
  sha.update(bytes);
  EXPECT_EQ(state_digest(game), sha.digest());
  EXPECT_EQ(state_fingerprint(game, env_of({})), sha256_hex(bytes));

  // The same digest as the system's sha256sum of the bytes written out.
  const testkit::TempDir dir;
  const auto path = dir.write("state.bin", bytes);
  const std::string command = "sha256sum '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // One more than the 64 hex digits read, so the last char stays zero and ends the string.
  std::array<char, 65> digest{};
  ASSERT_EQ(std::fread(digest.data(), 1, 64, pipe), 64u);
  pclose(pipe);
  EXPECT_EQ(std::string(digest.data()), sha256_hex(bytes));
}

TEST(StateDigest, FingerprintPartsWithStatePartsSet) {
  core::Game game = testkit::make_game();
  // With no records this part hashes zero bytes, as the items part does, so both show the same
  // short digest.
  game.enemies.records.clear();
  game.rand_seed = 255;
  game.globals.time = 1.0F / 30.0F;
  const std::string full = state_fingerprint(game, env_of({}));
  ASSERT_EQ(full.size(), 64u);
  const std::string parts = state_fingerprint(game, env_of({{"ZEF_STATE_PARTS", ""}}));
  const std::string p0 = short_digest(game.players[0].bytes());
  std::vector<std::uint8_t> effect_bytes;
  // The effects share one digest over all their records joined in order, while each player gets
  // its own.
  for (const auto& e : game.effects.records) {
    effect_bytes.insert(effect_bytes.end(), e.bytes().begin(), e.bytes().end());
  }
  // The seed is padded to eight hex digits, so 255 becomes 000000ff.
  EXPECT_EQ(parts, full + ",p0:" + p0 + ",p1:" + short_digest(game.players[1].bytes()) +
                       ",p2:" + short_digest(game.players[2].bytes()) +
                       ",p3:" + short_digest(game.players[3].bytes()) + ",enemies:e3b0c442" +
                       ",items:e3b0c442,effects:" + short_digest(effect_bytes) +
                       ",rng:000000ff,time:0.033333335");
}

TEST(StateDigest, ClockTextsOfTheTimePart) {
  // A whole number prints without a decimal point, and NaN has a fixed spelling that does not
  // depend on the platform's formatting.
  const struct {
    float clock;
    const char* text;
  } cases[] = {{12.5F, "time:12.5"}, {3.0F, "time:3"}, {std::nanf(""), "time:NaN"}};
  for (const auto& c : cases) {
    core::Game game = testkit::make_game();
    game.globals.time = c.clock;
    EXPECT_TRUE(state_fingerprint(game, env_of({{"ZEF_STATE_PARTS", "x"}})).ends_with(c.text))
        << c.text;
  }
}

}  // namespace
}  // namespace zef::play
