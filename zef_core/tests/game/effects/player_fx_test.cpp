/*
 * Drives psfx::play_damage_chain and psfx::init_player_fx with records packed byte by byte, and
 * checks when a DAMG record acts, how missiles spread and how SFXX names resolve. Tests describe
 * records as Damg values; damg_bytes packs them and chain_game installs them as class 0 in a
 * prepared Game. play then steps that game from time t to u, and the outcome is read back from
 * player 0, the event list or the effect slots. The table-driven cases build a new Game each time,
 * because a step changes the one it runs on.
 */
#include "zef/core/game/effects/player_fx.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

constexpr std::size_t kDrain = 2048;

// A DAMG record: kind, start and end frame, flags, next record.
struct Damg {
  std::uint16_t kind = 1;
  std::int16_t start = 0;
  // With -1 the record has no window and acts only in the step that passes its start frame.
  std::int16_t end = -1;
  std::uint16_t flags = 0;
  std::int16_t next = -1;
  std::int16_t help = -1;
  float size = 0.0F;
  // Without a window this is the number of launches spread over turn; with one it is the length of
  // the firing cycle in frames.
  float period = 0.0F;
  float turn = 0.0F;
};

template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, T v) {
  // memcpy copies exactly sizeof v bytes at any alignment, so the type of v sets the width of the
  // field. There is no bounds check: at + sizeof v must not pass the end of bytes.
  std::memcpy(bytes.data() + at, &v, sizeof v);
}

std::vector<std::uint8_t> damg_bytes(const std::vector<Damg>& records) {
  std::vector<std::uint8_t> bytes(records.size() * psfx::kDamgSize, 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Damg& d = records[i];
    const std::size_t b = i * psfx::kDamgSize;
    put(bytes, b + 0, d.kind);
    put(bytes, b + 2, d.flags);
    put(bytes, b + 20, d.period);
    put(bytes, b + 32, d.turn);
    put(bytes, b + 44, 1.0F);  // kind 10: ground velocity factors
    put(bytes, b + 52, 1.0F);
    put(bytes, b + 56, d.size);
    // The explicit int16_t matters: a bare -1 would deduce int and write four bytes, running into
    // the next field.
    put(bytes, b + 72, std::int16_t{-1});
    put(bytes, b + 74, std::int16_t{-1});
    put(bytes, b + 76, std::int16_t{-1});
    put(bytes, b + 78, d.next);
    put(bytes, b + 80, d.start);
    put(bytes, b + 82, d.end);
    put(bytes, b + 84, d.help);
  }
  return bytes;
}

// Player 0 (slot 0, forward +z, hand at (0, 2, 0)) shooting class-0
// missiles, with DAMG records `records`.
Game chain_game(const std::vector<Damg>& records) {
  Game game = testkit::make_game();
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 2.0F);
  EffectTables t;
  t.headers.resize(kEffectHeaders);
  t.header_words.resize(kEffectHeaders);
  MissileRow row{};
  row[3] = std::bit_cast<std::uint32_t>(0.25F);
  t.player_missiles.assign(8, row);
  t.missile_tuning[0] = 1.0F;
  game.effects = effects::new_effect_state(t);
  for (auto& r : game.effects.trail_headers) r.fill(-1);
  PlayerRecord& p = game.players[0];
  // Offsets 32, 52 and 72 are 20 bytes apart, the diagonal of a matrix with rows of four floats.
  // Ones there leave the player unturned, facing +z.
  p.set_f32(32, 1.0F);
  p.set_f32(52, 1.0F);
  p.set_f32(72, 1.0F);
  record::write_vec3(p, 112, {0.0F, 2.0F, 0.0F});
  p.set_f32(300, 10.0F);
  game.class_data[0].damg = damg_bytes(records);
  return game;
}

StepError play(Game& game, float t, float u, std::int32_t head = 0) {
  return psfx::play_damage_chain(game, head, t, u, 0, 0, 0, {0, 0, 0});
}

bool acted(const Game& game) {
  // Only a record with a non-zero size shows up here, so a test that relies on this must set size
  // on the record it watches.
  return game.players[0].f32_at(kDrain) != 0.0F;
}

TEST(PlayDamageChain, FrameWindows) {
  struct Case {
    std::int16_t end;
    std::uint16_t flags;
    float t;
    float u;
    bool acts;
  };
  // Start is 3 throughout. With end 5 the window stays open through frame 5, so a step from 5.5
  // still acts and one from 6.0 does not. Flag 0x80 cancels the window: the step that reaches 3.0
  // acts, the one that begins there does not, just as with end -1.
  const Case cases[] = {
      {5, 0, 1.5F, 2.9F, false}, {5, 0, 2.5F, 3.0F, true},    {5, 0, 5.5F, 6.5F, true},
      {5, 0, 6.0F, 7.0F, false}, {5, 0x80, 2.5F, 3.0F, true}, {5, 0x80, 3.0F, 4.0F, false},
      {-1, 0, 2.9F, 3.1F, true}, {-1, 0, 3.1F, 4.0F, false},
  };
  for (const Case& c : cases) {
    Game game = chain_game({{.start = 3, .end = c.end, .flags = c.flags, .size = 1.0F}});
    ASSERT_EQ(play(game, c.t, c.u), std::nullopt);
    EXPECT_EQ(acted(game), c.acts) << c.end << " " << c.flags << " " << c.t << "-" << c.u;
  }
}

TEST(PlayDamageChain, HitOnAnotherPlayerShowsEveryHelp) {
  // Start frames 0, 1 and 2; t = -1, u = 1: the first two act, all three help.
  Game game = chain_game({{.start = 0, .next = 1, .help = 4},
                          {.start = 1, .next = 2, .help = 5},
                          {.start = 2, .help = 6, .size = 1.0F}});
  ASSERT_EQ(play(game, -1.0F, 1.0F), std::nullopt);
  std::size_t helps = 0;
  for (const GameEvent& e : game.events) helps += std::holds_alternative<event::Help>(e) ? 1 : 0;
  EXPECT_EQ(helps, 3U);
  // Only the third record has a size, so this shows that it did not act: its start frame 2 lies
  // beyond u = 1, although its help was still shown.
  EXPECT_FALSE(acted(game));
}

TEST(PlayDamageChain, CyclesAndMissingRecordsAreErrors) {
  // Record 0 leads to 1 and 1 back to 0, so a walk that stopped only at next = -1 would never end.
  Game cycle = chain_game({{.next = 1}, {.next = 0}});
  EXPECT_EQ(play(cycle, 0.0F, 1.0F), "player DAMG chain cycle");
  Game missing = chain_game({{.next = 3}});
  EXPECT_EQ(play(missing, 0.0F, 1.0F), "class DAMG entry 3 not loaded");
}

// The ground angles of the missiles started, in slot order.
std::vector<float> missile_angles(const Game& game) {
  std::vector<float> angles;
  for (const EffectSlot& r : game.effects.records) {
    const Vec3 v = record::read_vec3(r, effect_field::kVelocity);
    // Slots without horizontal velocity count as holding no missile. atan2(x, z) measures from +z,
    // the player's facing, and abs drops the side to which the spread turns.
    if (v[0] == 0.0F && v[2] == 0.0F) continue;
    angles.push_back(std::abs(std::atan2(v[0], v[2])));
  }
  return angles;
}

TEST(PlayDamageChain, SpreadLaunchesAcrossTheTurn) {
  Game game = chain_game({{.kind = 10, .start = 0, .period = 4.0F, .turn = 0.8F}});
  // The step passes start frame 0. Launches lie 0.8 / 4 = 0.2 radians apart, at 0, 0.2, 0.4 and
  // 0.6; none is made at the full turn of 0.8.
  ASSERT_EQ(play(game, -0.5F, 0.5F), std::nullopt);
  const std::vector<float> angles = missile_angles(game);
  ASSERT_EQ(angles.size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(angles[i], 0.2F * static_cast<float>(i), 1e-5F);
}

TEST(PlayDamageChain, SpreadPeriodBelowZeroOrTinyEnds) {
  Game none = chain_game({{.kind = 10, .start = 0, .period = -1.0F, .turn = 0.8F}});
  ASSERT_EQ(play(none, -0.5F, 0.5F), std::nullopt);
  EXPECT_TRUE(missile_angles(none).empty());
  // A tiny period steps past the whole turn at once: one missile.
  Game tiny = chain_game({{.kind = 10, .start = 0, .period = 1e-6F, .turn = 0.8F}});
  ASSERT_EQ(play(tiny, -0.5F, 0.5F), std::nullopt);
  EXPECT_EQ(missile_angles(tiny).size(), 1U);
  // A large one would take a thousand steps: it stops at 64 launches.
  Game large = chain_game({{.kind = 10, .start = 0, .period = 1000.0F, .turn = 0.8F}});
  EXPECT_EQ(play(large, -0.5F, 0.5F), "player DAMG spread limit");
}

TEST(PlayDamageChain, WindowedMissilesFollowThePeriod) {
  struct Case {
    float t;
    float u;
    bool fires;
  };
  // Window 0..10, period 2: fires where (u - start) mod 2 lies in [0, 1).
  for (const Case c : {Case{3.5F, 4.5F, true}, Case{4.5F, 5.5F, false}, Case{5.5F, 6.2F, true},
                       Case{4.0F, 4.0F, false}}) {
    Game game = chain_game({{.kind = 10, .start = 0, .end = 10, .period = 2.0F}});
    // At u = 4.5 the remainder is 0.5 and a missile starts; at 5.5 it is 1.5 and none does. The
    // last case has remainder 0, but t equals u, and a step of no length fires nothing.
    ASSERT_EQ(play(game, c.t, c.u), std::nullopt);
    EXPECT_EQ(missile_angles(game).size(), c.fires ? 1U : 0U) << c.u;
  }
}

TEST(InitPlayerFx, NamesResolveToHeadersAndSounds) {
  Game game = chain_game({});
  game.effects.tables.trees = {{.name = "LISTED", .tree = 9, .frames = 3}};
  game.class_data[2].sfx_trees = {{.name = "SIXTEEN_CHARS_XY", .frames = 5}};
  game.items.setup.sounds = {{"FIFTEEN_CHARS_AB", 77}};
  std::vector<std::uint8_t> bytes(4 * psfx::kSfxxSize, 0);
  const auto name = [&](std::size_t n, std::size_t at, std::string_view s) {
    std::memcpy(bytes.data() + n * psfx::kSfxxSize + at, s.data(), s.size());
  };
  name(0, 16, "SIXTEEN_CHARS_XY");  // no NUL: all 16 bytes
  name(0, 32, "FIFTEEN_CHARS_A");   // 15 characters of the level sound's name
  name(1, 16, "LISTED");
  // In the first word of a record, 0x100 suppresses the header but keeps the sound, while
  // 0x01000000 suppresses both.
  put(bytes, 2 * psfx::kSfxxSize, std::uint32_t{0x100});
  name(2, 16, "LISTED");
  name(2, 32, "FIFTEEN_CHARS_A");
  put(bytes, 3 * psfx::kSfxxSize, std::uint32_t{0x0100'0000});
  name(3, 16, "LISTED");
  name(3, 32, "FIFTEEN_CHARS_A");
  game.class_data[2].sfxx = bytes;
  psfx::init_player_fx(game, 2);
  struct Want {
    std::int32_t header;
    std::int32_t sound;
  };
  // Records 0 and 1 receive the new headers 97 and 98. -1 means none: record 1 has an empty sound
  // name, records 2 and 3 are held back by their flags.
  const Want want[] = {{97, 77}, {98, -1}, {-1, 77}, {-1, -1}};
  for (std::size_t n = 0; n < 4; ++n) {
    const auto r = psfx::sfxx_record(game, 2, n);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(static_cast<std::int32_t>(psfx::read_u32(*r, 8)), want[n].header) << n;
    EXPECT_EQ(static_cast<std::int32_t>(psfx::read_u32(*r, 12)), want[n].sound) << n;
  }
  EXPECT_EQ(game.effects.tables.headers[97]->source, 0x42);
  EXPECT_EQ(game.effects.tables.headers[98]->tree, 9U);
  EXPECT_EQ(psfx::sfxx_record(game, 2, 4).error(), "class SFXX entry 4 not loaded");
}

}  // namespace
}  // namespace zef::core
