/*
 * Checks how a player's DAMG record plays a chain of SFXX records as effects, sounds and camera
 * shakes. The helpers write both record kinds as raw bytes, put them into a game with one usable
 * effect header and play the chain for player 0. The tests then read the outcome from the effect
 * slots, their nodes, the event list or the camera. Values from the DAMG record go to the effect
 * of the first SFXX record only, while the placement carries on along the links. The last two
 * tests call the launch vector and the boss object code directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/player_fx.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;

constexpr std::int32_t kHeader = 100;  // a present effect header
// Byte offset in the player record of the float that scales a negative DAMG size.
constexpr std::size_t kSizeFactor = 280;

// One SFXX record as level start leaves it (header and sound resolved).
struct Sfxx {
  std::uint32_t flags = 0;
  // A link is an index into the same record array and -1 ends the chain, so 0 is a real link, even
  // from record 0 to itself.
  std::int16_t next = -1;
  std::int32_t header = kHeader;
  std::int32_t sound = -1;
  Vec3 position{};
};

// The DAMG record fields these tests set.
struct Damg {
  std::uint16_t kind = 1;
  std::uint16_t flags = 0;
  std::uint32_t word = 0;
  float base_radius = 0.0F;
  float yaw = 0.0F;
  Vec3 origin{};
  float size = 0.0F;
  float speed = 0.0F;
  float speed2 = 0.0F;
  // Index of the SFXX record the chain starts with; the default 0 plays the first one.
  std::int16_t head = 0;
  // Index of one more SFXX record, whose header and sound are copied into the first effect as
  // follow-up values; -1 means none.
  std::int16_t extra = -1;
  std::int16_t next = -1;
};

// The type of `v` decides how many bytes are written, so it has to match the field: a plain -1
// would write four bytes and run over the field after a 16-bit one. memcpy keeps this valid at
// unaligned offsets, but nothing checks that the field fits in the span.
template <typename T>
void put(std::span<std::uint8_t> bytes, std::size_t at, T v) {
  std::memcpy(bytes.data() + at, &v, sizeof v);
}

void put_vec(std::span<std::uint8_t> bytes, std::size_t at, const Vec3& v) {
  for (std::size_t k = 0; k < 3; ++k) put(bytes, at + 4 * k, v[k]);
}

std::vector<std::uint8_t> sfxx_bytes(const std::vector<Sfxx>& records) {
  // Zero-filled, so a field that is not written below reads as 0.
  std::vector<std::uint8_t> bytes(records.size() * psfx::kSfxxSize, 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Sfxx& r = records[i];
    const std::span<std::uint8_t> b(bytes.data() + i * psfx::kSfxxSize, psfx::kSfxxSize);
    put(b, 0, r.flags);
    put(b, 4, r.next);
    put(b, 8, r.header);
    put(b, 12, r.sound);
    put_vec(b, 52, r.position);
    put(b, 64, 1.0F);  // lifetime
  }
  return bytes;
}

psfx::DamgRecord damg_record(const Damg& d) {
  psfx::DamgRecord r{};
  put(std::span(r), 0, d.kind);
  put(std::span(r), 2, d.flags);
  put(std::span(r), 4, d.word);
  put(std::span(r), 8, d.base_radius);
  put(std::span(r), 32, d.yaw);
  put_vec(std::span(r), 44, d.origin);
  put(std::span(r), 56, d.size);
  put(std::span(r), 60, d.speed);
  put(std::span(r), 64, d.speed2);
  put(std::span(r), 72, d.head);
  put(std::span(r), 74, d.extra);
  put(std::span(r), 76, std::int16_t{-1});
  put(std::span(r), 78, d.next);
  put(std::span(r), 82, std::int16_t{-1});
  put(std::span(r), 84, std::int16_t{-1});
  return r;
}

// Player 0 at (10, 0, 0) facing +x (rows (0, 0, -1), (0, 1, 0), (1, 0, 0)),
// with SFXX records `records` and effect header 100 present.
Game chain_game(const std::vector<Sfxx>& records) {
  Game game = testkit::make_game();
  EffectTables t;
  // Sized in full so that header 101 is within the table but left at its defaults, which is what
  // the "absent header" case needs.
  t.headers.resize(kEffectHeaders);
  t.header_words.resize(kEffectHeaders);
  t.headers[kHeader] = EffectHeader{.tree = 1, .frames = 4, .timing = 2};
  game.effects = effects::new_effect_state(t);
  PlayerRecord& p = game.players[0];
  // The three rotation rows start at bytes 32, 48 and 64, and the position at 80. A local (x, y,
  // z) becomes x * row 0 + y * row 1 + z * row 2 plus the position, so (0, 0, 2) lands at (12, 0,
  // 0).
  record::write_vec3(p, 32, {0.0F, 0.0F, -1.0F});
  record::write_vec3(p, 48, {0.0F, 1.0F, 0.0F});
  record::write_vec3(p, 64, {1.0F, 0.0F, 0.0F});
  record::write_vec3(p, 80, {10.0F, 0.0F, 0.0F});
  game.class_data[0].sfxx = sfxx_bytes(records);
  return game;
}

// The live effect slots, in slot order.
std::vector<std::size_t> live(const Game& game) {
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < game.effects.records.size(); ++i) {
    // A slot counts as live while its end time is above zero. Tests that compare slots[0] with the
    // returned slot also rely on a fresh game filling its slots in ascending order.
    if (game.effects.records[i].f32_at(ef::kEndTime) > 0.0F) slots.push_back(i);
  }
  return slots;
}

// Returns the slot of the first record's effect, or -1 if that record started none, even when
// later records did. `world` is passed apart from the DAMG kind, so a test of kind 2 has to set
// both.
std::expected<std::int32_t, std::string> play(Game& game, const Damg& d, bool world = false) {
  psfx::ChainPoint none;
  return psfx::play_effect_chain(game, 0, damg_record(d), world, none);
}

TEST(PlayEffectChain, AFirstRecordThatStartsNothingLeavesTheDamgValuesUnused) {
  struct Case {
    const char* what;
    Sfxx first;
  };
  const Case cases[] = {{"flag 0x100", {.flags = 0x100, .next = 1}},
                        {"no header", {.next = 1, .header = -1}},
                        {"absent header", {.next = 1, .header = 101}}};
  for (const Case& c : cases) {
    Game game = chain_game({c.first, {}});
    const auto first = play(game, {.size = 2.0F});
    ASSERT_TRUE(first.has_value()) << c.what << ": " << first.error();
    EXPECT_EQ(*first, -1) << c.what;
    const std::vector<std::size_t> slots = live(game);
    ASSERT_EQ(slots.size(), 1U) << c.what;  // the second record's effect
    // The size of 2 belongs to the first record alone; it must not move on to the effect of the
    // second, whose damage stays 0.
    EXPECT_EQ(game.effects.records[slots[0]].f32_at(ef::kDamage), 0.0F) << c.what;
  }
}

TEST(PlayEffectChain, FlagOneTurnsTheChainToLocalPlacement) {
  struct Want {
    std::uint64_t parent_kind;
    Vec3 offset;
    Vec3 at;
  };
  struct Case {
    const char* what;
    std::uint32_t first_flags;
    bool world;
    Want first;
    Want second;
  };
  // Origin (0, 0, 1) in the player's axes, both records at (0, 0, 2).
  const Case cases[] = {
      {"world", 0, true, {2, {}, {13, 0, 0}}, {2, {}, {13, 0, 0}}},
      {"world, flag 0x1", 0x1, true, {0, {2, 0, 0}, {10, 0, -2}}, {0, {11, 0, 2}, {12, 0, -11}}},
      {"local", 0, false, {0, {0, 0, 3}, {13, 0, 0}}, {0, {0, 0, 3}, {13, 0, 0}}},
  };
  // In world placement the origin becomes the point (11, 0, 0), and the record adds (2, 0, 0) to
  // give 13. With flag 0x1 these world values are then read as local ones: the first offset (2, 0,
  // 0) turns into (0, 0, -2), giving (10, 0, -2). The second is (11, 0, 0) + (0, 0, 2) = (11, 0,
  // 2), which turns into (2, 0, -11) and gives (12, 0, -11).
  for (const Case& c : cases) {
    Game game = chain_game(
        {{.flags = c.first_flags, .next = 1, .position = {0, 0, 2}}, {.position = {0, 0, 2}}});
    const auto first =
        play(game, {.kind = c.world ? std::uint16_t{2} : std::uint16_t{1}, .origin = {0, 0, 1}},
             c.world);
    ASSERT_TRUE(first.has_value()) << c.what << ": " << first.error();
    const std::vector<std::size_t> slots = live(game);
    ASSERT_EQ(slots.size(), 2U) << c.what;
    EXPECT_EQ(*first, static_cast<std::int32_t>(slots[0])) << c.what;
    for (std::size_t i = 0; i < 2; ++i) {
      const Want& w = i == 0 ? c.first : c.second;
      const EffectNode& n = game.effects.nodes[slots[i]];
      EXPECT_EQ(n.parent_kind, w.parent_kind) << c.what << " " << i;
      EXPECT_EQ(n.world_position, w.at) << c.what << " " << i;
      // Parent kind 0 follows the player and stores a local offset. Kind 2 stands free, so its
      // offset in the table is only a filler and is not compared.
      if (w.parent_kind == 0) {
        EXPECT_EQ(n.local_offset, w.offset) << c.what << " " << i;
        EXPECT_EQ(n.world_rotation, (Mat3{0, 0, -1, 0, 1, 0, 1, 0, 0})) << c.what << " " << i;
      }
    }
  }
}

TEST(PlayEffectChain, OwnerAndFreePlacements) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    bool with_other;
    std::uint64_t parent_kind;
    std::uint64_t owner;
    Vec3 at;
    Mat3 rotation;
  };
  // Flag 0x80 drops the record's position and gives (10, 0, 0), while 0x40 keeps it and gives (12,
  // 0, 0). Flag 0x2000 measures from player 1: (0, 0, -5) + (0, 0, 2) = (0, 0, -3).
  const Mat3 p0 = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  const Mat3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Player 1 stands at (0, 0, -5) with the identity rotation; the record
  // sits at (0, 0, 2) in local placement.
  const Case cases[] = {
      {"at the player", 0x80, false, 2, 0, {10, 0, 0}, p0},
      {"free, owner's rotation", 0x40, false, 2, 0, {12, 0, 0}, p0},
      {"other player's", 0x2000, true, 0, 1, {0, 0, -3}, identity},
      {"other player's without a struck player", 0x2000, false, 0, 0, {12, 0, 0}, p0},
      {"free, the other's rotation", 0x2040, true, 2, 1, {0, 0, -3}, identity},
  };
  for (const Case& c : cases) {
    Game game = chain_game({{.flags = c.flags, .position = {0, 0, 2}}});
    PlayerRecord& other = game.players[1];
    record::write_vec3(other, 32, {1, 0, 0});
    record::write_vec3(other, 48, {0, 1, 0});
    record::write_vec3(other, 64, {0, 0, 1});
    record::write_vec3(other, 80, {0, 0, -5});
    game.effects.chain_with_other = c.with_other ? 1 : 0;
    // Set in every case, so chain_with_other alone decides whether player 1 is used; when it is 0,
    // flag 0x2000 falls back to player 0.
    game.effects.chain_other = 1;
    const auto first = play(game, {});
    ASSERT_TRUE(first.has_value() && *first >= 0) << c.what;
    const EffectNode& n = game.effects.nodes[static_cast<std::size_t>(*first)];
    EXPECT_EQ(n.parent_kind, c.parent_kind) << c.what;
    EXPECT_EQ(n.parent_player, c.owner) << c.what;
    EXPECT_EQ(n.world_position, c.at) << c.what;
    EXPECT_EQ(n.world_rotation, c.rotation) << c.what;
  }
}

TEST(PlayEffectChain, ParentingToThePreviousEffectFailsOnlyAfterOneStarted) {
  struct Case {
    const char* what;
    std::vector<Sfxx> chain;
    bool fails;
    std::size_t started;
  };
  // Flag 0x40000 asks for the previous effect as parent. It is an error only if this chain has
  // already started one and the record is attached; 0x80 places the record freely and so avoids
  // it.
  const Case cases[] = {
      {"after an effect", {{.next = 1}, {.flags = 0x40000}}, true, 1},
      {"first of the chain", {{.flags = 0x40000}}, false, 1},
      {"after one that started none", {{.flags = 0x200, .next = 1}, {.flags = 0x40000}}, false, 1},
      {"free at the player", {{.next = 1}, {.flags = 0x40080}}, false, 2},
  };
  for (const Case& c : cases) {
    Game game = chain_game(c.chain);
    const auto first = play(game, {});
    if (c.fails) {
      EXPECT_EQ(first, std::unexpected(std::string("player effect parented to another effect")))
          << c.what;
    } else {
      EXPECT_TRUE(first.has_value()) << c.what;
    }
    // Checked after a failure too: the effect started before the error stays live and is not
    // rolled back.
    EXPECT_EQ(live(game).size(), c.started) << c.what;
  }
}

TEST(PlayDamageChain, ALocalChainPassesTheConvertedPointOn) {
  // Two DAMG records of kind 1 with origin (0, 1, 0), each playing SFXX 0.
  Game game = chain_game({{}});
  std::vector<std::uint8_t> damg(2 * psfx::kDamgSize);
  for (std::size_t i = 0; i < 2; ++i) {
    const psfx::DamgRecord r =
        damg_record({.origin = {0, 1, 0}, .next = i == 0 ? std::int16_t{1} : std::int16_t{-1}});
    std::memcpy(damg.data() + i * psfx::kDamgSize, r.data(), r.size());
  }
  game.class_data[0].damg = damg;
  ASSERT_EQ(psfx::play_damage_chain(game, 0, -1.0F, 1.0F, 0, 0, 0, {12, 0, 3}), std::nullopt);
  const std::vector<std::size_t> slots = live(game);
  ASSERT_EQ(slots.size(), 2U);
  // (12, 0, 3) in the player's axes is (-3, 0, 2); the second record takes
  // that as the point and converts it once more: (-2, 0, -13).
  EXPECT_EQ(game.effects.nodes[slots[0]].local_offset, (Vec3{-3, 1, 2}));
  // The point is converted by subtracting the player's position and taking dot products with the
  // rows: (-3, 0, 2) - (10, 0, 0) = (-13, 0, 2), which gives -2, 0 and -13. The y of 1 is this
  // record's own origin; the first record's origin is not added to the point passed on, or y would
  // be 2.
  EXPECT_EQ(game.effects.nodes[slots[1]].local_offset, (Vec3{-2, 1, -13}));
}

TEST(PlayEffectChain, SizeAndTheExtraLinkOnTheFirstEffect) {
  struct Case {
    const char* what;
    float size;
    float factor;
    float damage;
    float light;
  };
  // Base radius 1.5 gives a light radius of 3.0 once the size applies.
  const Case cases[] = {{"negative, scaled", -2.0F, 1.5F, 3.0F, 3.0F},
                        {"positive", 2.0F, 1.5F, 2.0F, 3.0F},
                        {"zero", 0.0F, 1.5F, 0.0F, 0.0F}};
  for (const Case& c : cases) {
    // The second record is reached through the extra link only, since the first has no next. Its
    // header number is chosen with high bits set to show that they are cut off.
    Game game = chain_game({{}, {.header = 0x7'0055, .sound = 33}});
    game.players[0].set_f32(kSizeFactor, c.factor);
    const auto first = play(game, {.base_radius = 1.5F, .size = c.size, .extra = 1});
    ASSERT_TRUE(first.has_value() && *first >= 0) << c.what;
    const EffectSlot& e = game.effects.records[static_cast<std::size_t>(*first)];
    // A negative size is negated and multiplied by the player's factor, 2 * 1.5 = 3; a positive
    // one is used as it is, so 2 stays 2.
    EXPECT_EQ(e.f32_at(ef::kDamage), c.damage) << c.what;
    EXPECT_EQ(e.f32_at(ef::kLightRadius), c.light) << c.what;
    // A zero size leaves the motion as the start set it (base radius 1).
    EXPECT_EQ(e.f32_at(ef::kBaseRadius), c.size != 0.0F ? 1.5F : 1.0F) << c.what;
    EXPECT_EQ(e.u16_at(ef::kOwner), c.size != 0.0F ? 1 : 0) << c.what;
    // The extra link applies in every case: its header's low 16 bits.
    EXPECT_EQ(e.i16_at(ef::kFollowUp), 0x55) << c.what;
    EXPECT_EQ(e.i32_at(ef::kHitSound), 33) << c.what;
    EXPECT_EQ(e.i32_at(ef::kDeathSound), 33) << c.what;
  }
}

TEST(PlayEffectChain, CameraShakeIsNotRestartedWhileAStrongerOneRuns) {
  struct Case {
    std::int32_t active;
    std::int32_t level;
    bool restarted;
  };
  // A running shake blocks the new one only if its level is above the new level of 100: 101 stays,
  // 100 is replaced. An inactive shake never blocks, even at level 500.
  for (const Case c : {Case{0, 500, true}, Case{1, 101, false}, Case{1, 100, true}}) {
    Game game = chain_game({{.flags = 0x2}});
    // The camera state is optional and has to exist before a reference to its shake can be taken.
    game.camera.state.emplace();
    Shake& shake = game.camera.state->shake;
    shake = Shake{.active = c.active, .mode = 2, .level = c.level, .delay = 7, .frames_left = 5};
    ASSERT_TRUE(play(game, {}).has_value());
    const Shake& s = game.camera.state->shake;
    if (c.restarted) {
      // The restart sets the level, the frame count and the amplitude, while the delay of 7 from
      // before is kept.
      EXPECT_EQ(s, (Shake{.active = 1,
                          .mode = 2,
                          .level = 100,
                          .delay = 7,
                          .frames_left = 90,
                          .amplitude = 0.1F}))
          << c.active << " " << c.level;
    } else {
      EXPECT_EQ(s.level, c.level);
      EXPECT_EQ(s.frames_left, 5);
    }
  }
}

TEST(PlayEffectChain, StreakTakesTheOwnersColour) {
  for (const auto& [index, colour] :
       {std::pair{0U, 0xFFFF00U}, {2U, 0xFF0000U}, {3U, 0x00FF00U}, {7U, 0xFFFFFFU}}) {
    Game game = chain_game({{.flags = 0x20000}});
    // The word at byte 4 of the player record selects the colour.
    game.players[0].set_u32(4, index);
    const auto first = play(game, {});
    ASSERT_TRUE(first.has_value() && *first >= 0);
    const auto slot = static_cast<std::size_t>(*first);
    const EffectNode& n = game.effects.nodes[slot];
    EXPECT_EQ(n.streak, 1U);
    EXPECT_EQ(n.streak_colour, colour) << index;
    EXPECT_EQ(n.streak_alpha, 95);
    // This bit is in the effect's own flag word; 0x40000 in an SFXX record is a different flag,
    // the one that asks for a parent effect.
    EXPECT_NE(game.effects.records[slot].u32_at(ef::kFlags) & 0x40000U, 0U);
    EXPECT_EQ(game.effects.records[slot].f32_at(ef::kStreak + 4), 2.0F);
  }
}

TEST(PlayEffectChain, BadRecordNumbersAndCyclesAreErrors) {
  struct Case {
    const char* what;
    std::vector<Sfxx> chain;
    Damg damg;
    std::string error;
  };
  // The cycle record has flag 0x200 and starts no effect, so the walk must notice the loop itself
  // and cannot count on running out of slots. The other cases check that the head, next and extra
  // indexes are each compared with the number of loaded records, and that the message names the
  // bad index.
  const Case cases[] = {
      {"cycle", {{.flags = 0x200, .next = 0}}, {}, "player SFXX chain cycle"},
      {"head past the records", {{}}, {.head = 3}, "class SFXX entry 3 not loaded"},
      {"next past the records", {{.next = 2}}, {}, "class SFXX entry 2 not loaded"},
      {"extra link past the records",
       {{}},
       {.size = 1.0F, .extra = 4},
       "class SFXX entry 4 not loaded"},
  };
  for (const Case& c : cases) {
    Game game = chain_game(c.chain);
    EXPECT_EQ(play(game, c.damg), std::unexpected(c.error)) << c.what;
  }
}

TEST(PlayEffectChain, SoundAtThePlayerUnlessADataRecord) {
  struct Case {
    std::uint32_t flags;
    bool sounds;
  };
  // Flag 0x100 stops the effect but not the sound, while 0x01000000 silences the record.
  for (const Case c : {Case{0, true}, Case{0x100, true}, Case{0x0100'0000, false}}) {
    Game game = chain_game({{.flags = c.flags, .sound = 7}});
    // The sound state is borrowed from a second game built with sound on; the rest of the chain
    // game is left alone.
    game.sound = testkit::GameBuilder().sound_on().build().sound;
    ASSERT_TRUE(play(game, {}).has_value());
    std::vector<event::Sound> sounds;
    for (const GameEvent& e : game.events) {
      if (const auto* s = std::get_if<event::Sound>(&e)) sounds.push_back(*s);
    }
    if (c.sounds) {
      ASSERT_EQ(sounds.size(), 1U) << c.flags;
      EXPECT_EQ(
          sounds[0],
          (event::Sound{
              .id = 7, .position = Vec3{10, 0, 0}, .volume = 224, .priority = 1, .pan = 127}));
    } else {
      EXPECT_TRUE(sounds.empty()) << c.flags;
    }
  }
}

TEST(PlayEffectChain, FirstEffectFlagsByKindAndMode) {
  struct Case {
    std::uint16_t kind;
    std::uint16_t flags;
    std::int32_t pvp;
    std::uint32_t word;
    std::uint32_t want;
  };
  // The DAMG size is 0 in all of these, so the flags are set even where the motion is left alone.
  // For kind 5 the word passes on its 0x20000 bit but not its 0x1: 0x300 + 0x20000 = 0x20300.
  const Case cases[] = {
      {3, 0, 0, 0, 0x33A},           {3, 0x40, 0, 0, 0x33A}, {2, 0, 2, 0, 0x10F},
      {5, 0, 0, 0x2'0001, 0x2'0300}, {2, 0x40, 0, 0, 0x30A}, {8, 0, 0, 0, 0x300},
  };
  for (const Case& c : cases) {
    Game game = chain_game({{}});
    game.globals.pvp_mode = c.pvp;
    const auto first = play(game, {.kind = c.kind, .flags = c.flags, .word = c.word}, c.kind == 2);
    ASSERT_TRUE(first.has_value() && *first >= 0) << c.kind;
    EXPECT_EQ(game.effects.records[static_cast<std::size_t>(*first)].u32_at(ef::kFlags), c.want)
        << c.kind << " " << c.flags << " " << c.pvp;
  }
}

TEST(PlayEffectChain, LaunchVelocityOfTheFirstEffect) {
  struct Case {
    const char* what;
    Damg damg;
    Vec3 velocity;
  };
  // Forward (1, 0, 0), launch height 0.5; speeds 4 and 8 average to 6. A
  // size of 0 would leave the motion alone.
  const Case cases[] = {
      {"forward launch vector", {.size = 1.0F, .speed = 4.0F, .speed2 = 8.0F}, {6, 3, 0}},
      {"along the forward row",
       {.flags = 0x4, .size = 1.0F, .speed = 4.0F, .speed2 = 8.0F},
       {1, 0, 0}},
      {"no speed", {.size = 1.0F, .speed = 0.0F, .speed2 = 8.0F}, {0, 0, 0}},
      {"kind 2 turns it",
       {.kind = 2, .yaw = 1.5707964F, .size = 1.0F, .speed = 4.0F, .speed2 = 8.0F},
       {0, 3, 6}},
  };
  for (const Case& c : cases) {
    Game game = chain_game({{}});
    // Byte 2196 holds the launch height, a factor on the speed: 6 * 0.5 gives the upward 3.
    game.players[0].set_f32(2196, 0.5F);
    const auto first = play(game, c.damg, c.damg.kind == 2);
    ASSERT_TRUE(first.has_value() && *first >= 0) << c.what;
    const Vec3 v =
        record::read_vec3(game.effects.records[static_cast<std::size_t>(*first)], ef::kVelocity);
    EXPECT_NEAR(v[0], c.velocity[0], 1e-5F) << c.what;
    EXPECT_NEAR(v[1], c.velocity[1], 1e-5F) << c.what;
    // Only the size of z is compared, so the test does not fix which way the yaw turns. A quarter
    // turn moves the forward 6 from x to z and leaves the height as it was.
    EXPECT_NEAR(std::abs(v[2]), c.velocity[2], 1e-5F) << c.what;
  }
}

TEST(ForwardLaunchVector, HeightCappedWhileTheBitIsSet) {
  struct Case {
    float h;
    bool capped;
    float want;
  };
  // With the bit set, a positive height is brought into the range 0.5 to 0.707: 0.3 rises to 0.5,
  // 0.9 drops to 0.707 and 0.6 stays. Zero and negative heights pass through unchanged.
  const Case cases[] = {{0.3F, true, 0.5F}, {0.3F, false, 0.3F}, {0.9F, true, 0.707F},
                        {0.6F, true, 0.6F}, {0.0F, true, 0.0F},  {-0.2F, true, -0.2F},
                        {0.9F, false, 0.9F}};
  for (const Case& c : cases) {
    Game game = chain_game({});
    PlayerRecord& p = game.players[0];
    record::write_vec3(p, 64, {0.6F, 0.0F, 0.8F});
    p.set_f32(2196, c.h);
    // 0xF7 has every bit but 0x08 set, which shows that no other bit of this byte turns the limit
    // on.
    p.set_u8(2200, c.capped ? 0x08 : 0xF7);
    const auto v = psfx::forward_launch_vector(game, 10.0F, 0);
    ASSERT_TRUE(v.has_value());
    // The horizontal part is the forward row times the speed, 0.6 * 10 and 0.8 * 10, and is not
    // shortened to make up for the height.
    EXPECT_NEAR((*v)[0], 6.0F, 1e-5F);
    EXPECT_NEAR((*v)[1], c.want * 10.0F, 1e-5F) << c.h << " " << c.capped;
    EXPECT_NEAR((*v)[2], 8.0F, 1e-5F);
  }
}

TEST(FlagBossObject, MarksTheBossNodeOrCountsALaunch) {
  struct Case {
    std::int32_t boss;
    std::optional<std::size_t> node;  // the node marked
    std::int32_t launches;
  };
  // Types 41 and 44 each look up their own node by name, type 42 counts a launch instead, and type
  // 40 does nothing.
  const Case cases[] = {{41, 0, 0}, {44, 1, 0}, {42, std::nullopt, 1}, {40, std::nullopt, 0}};
  for (const Case& c : cases) {
    Game game = chain_game({});
    game.globals.boss_type = c.boss;
    WorldNodeLists& nodes = game.collision.nodes;
    nodes.names = {"G5BIGDIRT", "H4NSFFXL_PURPLE"};
    nodes.words_a = {0, 0};
    nodes.words_b = {1, 1};
    psfx::flag_boss_object(game);
    psfx::flag_boss_object(game);  // a second call changes no mask
    for (std::size_t i = 0; i < 2; ++i) {
      // An empty optional equals no index, so the cases without a node expect both nodes to be
      // unmarked.
      const bool marked = c.node == i;
      EXPECT_EQ(nodes.words_a[i], marked ? 1U : 0U) << c.boss << " " << i;
      EXPECT_EQ(nodes.words_b[i], marked ? 0U : 1U) << c.boss << " " << i;
    }
    // The count goes up only when a mask really changes, so two calls on the same node give 1.
    EXPECT_EQ(nodes.changes, c.node ? 1U : 0U) << c.boss;
    // Launches have no such check: each of the two calls adds one.
    EXPECT_EQ(game.items.runtime.launch[0], 2 * c.launches) << c.boss;
  }
}

}  // namespace
}  // namespace zef::core
