#include "zef/testkit/sample_player_effects.hpp"

#include <array>
#include <string>
#include <utility>

#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/effects/player_fx.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_writer.hpp"

// The builders' field structs are filled by designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {
namespace {

// The class record's heads, bytes 12-35 (i16 each): the chains of codes 35,
// 84, 37, 60, 99, 86, 87 (two), 88, 90, the partner hit and 123.
constexpr std::size_t kHeadCount = 12;
constexpr std::size_t kTurboHead = (22 - kMoveChainHeads) / 2;
constexpr std::size_t kFullTurboHead = (24 - kMoveChainHeads) / 2;
constexpr std::size_t kFullTurboSecondHead = (26 - kMoveChainHeads) / 2;

// SFXX flags.
constexpr std::uint32_t kUnplaced = 0x1;
constexpr std::uint32_t kShake = 0x2;
constexpr std::uint32_t kSpin = 0x8;
constexpr std::uint32_t kFloor = 0x10;
constexpr std::uint32_t kBossObject = 0x20;
constexpr std::uint32_t kOwnerRotation = 0x40;
constexpr std::uint32_t kAtPlayer = 0x80;
constexpr std::uint32_t kNoTree = 0x100;
constexpr std::uint32_t kStreak = 0x2'0000;
constexpr std::uint32_t kDataRecord = 0x0100'0000;

// DAMG kinds and flags; the magic damage flag of an effect word.
constexpr std::uint32_t kMagicDamage = 0x200;
constexpr std::uint16_t kWorldChain = 2;
constexpr std::uint16_t kFixedBlast = 3;
constexpr std::uint16_t kGrowingBlast = 4;
constexpr std::uint16_t kMissiles = 10;
constexpr std::uint16_t kAlongForward = 0x0004;
constexpr std::uint16_t kPitched = 0x0008;
constexpr std::uint16_t kFlashWeak = 0x0010;
constexpr std::uint16_t kFlashMiddle = 0x0020;
constexpr std::uint16_t kMasked = 0x0040;
constexpr std::uint16_t kSingleFrame = 0x0080;
constexpr std::uint16_t kTurnGrows = 0x0100;
constexpr std::uint16_t kSequenceFlag = 0x0800;
constexpr std::uint16_t kFlashStrong = 0x2000;

// The effect trees of the POWERUPS set, and their frames' timing.
constexpr std::int16_t kFrameTiming = 30;
constexpr const char* kRing = "TURBO_RING";
constexpr const char* kBurst = "TURBO_BURST";
constexpr const char* kMagicArea = "MAGIC_AREA";
constexpr const char* kMagicShield = "MAGIC_SHIELD";
constexpr const char* kMagicBolt = "MAGIC_BOLT";
constexpr const char* kGreatMagic = "GREAT_MAGIC";
constexpr const char* kMagicAura = "MAGIC_AURA";
constexpr const char* kPowerMagic = "POWER_MAGIC";

struct Sfxx {
  std::uint32_t flags = 0;
  std::int16_t next = -1;
  const char* tree = "";
  const char* sound = "";
  std::array<std::int16_t, 2> words = {0x1FF, 0};
  std::array<float, 3> at = {0.0F, 0.0F, 0.0F};
  float lifetime = 0.0F;
};

struct Damg {
  std::uint16_t kind = 0;
  std::uint16_t flags = 0;
  std::uint32_t effect_word = 0;
  float base_radius = 0.0F;
  float blast_radius = 0.0F;
  float period = 0.0F;  // the blast delay; kind 10: the missile period
  float hold = 0.0F;
  float sequence_delay = 0.0F;
  float yaw = 0.0F;  // kind 10: the turn
  float cone = -2.0F;
  float pitch = 0.0F;
  std::array<float, 3> origin = {0.0F, 0.0F, 0.0F};  // kind 10: the velocity factors
  float size = 0.0F;
  float speed = 0.0F;
  float speed2 = 0.0F;
  float fall = 0.0F;
  std::int16_t head = -1;
  std::int16_t extra = -1;
  std::int16_t sequence = -1;
  std::int16_t next = -1;
  std::int16_t start = 0;
  std::int16_t end = -1;
  std::int16_t help = -1;
};

void write(ByteWriter& w, const Sfxx& s) {
  const std::size_t at = w.size();
  w.u32(s.flags).i16(s.next).zeros(2).i32(-1).i32(-1).fixed(s.tree, 16).fixed(s.sound, 16);
  w.i16(s.words[0]).i16(s.words[1]);
  for (const float v : s.at) w.f32(v);
  w.f32(s.lifetime).pad_to(at + core::psfx::kSfxxSize);
}

void write(ByteWriter& w, const Damg& d) {
  const std::size_t at = w.size();
  w.u16(d.kind).u16(d.flags).u32(d.effect_word).f32(d.base_radius).f32(d.blast_radius).zeros(4);
  w.f32(d.period).f32(d.hold).f32(d.sequence_delay).f32(d.yaw).f32(d.cone).f32(d.pitch);
  for (const float v : d.origin) w.f32(v);
  w.f32(d.size).f32(d.speed).f32(d.speed2).f32(d.fall);
  w.i16(d.head).i16(d.extra).i16(d.sequence).i16(d.next).i16(d.start).i16(d.end).i16(d.help);
  w.pad_to(at + core::psfx::kDamgSize);
}

// SFXX numbers.
enum : std::int16_t {
  kRingHead,      // the turbo blast's chain
  kOwnerBurst,    // the owner's rotation
  kExtraLink,     // the turbo blast's extra link
  kSequenceLink,  // its follow-up
  kSpinHead,      // the full turbo throw's chain
  kFloorHead,     // the full turbo blast's chain
  kPlayerBurst,   // at the player
  kLocalRing,     // placed relative to the player
  kSoundOnly,     // a sound, no effect
  kData,          // a data record: nothing resolved
};

// DAMG numbers.
enum : std::int16_t {
  kTurboBlast,
  kTurboMissile,
  kTurboSpread,
  kFullTurboThrow,
  kFullTurboVolley,
  kFullTurboBlast,
};

}  // namespace

std::vector<std::uint8_t> move_chain_heads() {
  std::array<std::int16_t, kHeadCount> heads{};
  heads.fill(-1);
  heads[kTurboHead] = kTurboBlast;
  heads[kFullTurboHead] = kFullTurboThrow;
  heads[kFullTurboSecondHead] = kFullTurboBlast;
  ByteWriter w;
  for (const std::int16_t h : heads) w.i16(h);
  return w.take();
}

std::vector<std::uint8_t> player_sfxx_records() {
  const std::array<Sfxx, 10> records = {{
      {.flags = kShake | kStreak | kBossObject,
       .next = kOwnerBurst,
       .tree = kRing,
       .sound = "S_CHEST",
       .at = {0.0F, 0.5F, 0.0F},
       .lifetime = 1.0F},
      {.flags = kOwnerRotation, .next = kPlayerBurst, .tree = kBurst, .at = {0.5F, 1.0F, 0.0F}},
      {.flags = kFloor, .tree = kBurst, .sound = "S_DOOR"},
      {.tree = kRing},
      {.flags = kSpin | kStreak, .tree = kBurst, .at = {0.0F, 1.0F, 1.0F}, .lifetime = 1.5F},
      {.flags = kFloor, .next = kSoundOnly, .tree = kRing, .lifetime = 1.0F},
      {.flags = kAtPlayer, .next = kLocalRing, .tree = kBurst, .lifetime = 0.5F},
      {.flags = kUnplaced, .next = kData, .tree = kRing, .at = {0.0F, 1.0F, 0.5F}},
      {.flags = kNoTree, .sound = "S_CHEST"},
      {.flags = kDataRecord, .tree = kRing, .sound = "S_CHEST"},
  }};
  ByteWriter w;
  for (const Sfxx& s : records) write(w, s);
  return w.take();
}

std::vector<std::uint8_t> player_damg_records() {
  const std::array<Damg, 6> records = {{
      // The turbo move: a fixed magic blast in front of the player (it
      // strikes pickups too), turned and tilted, with a flash, a hold, an extra and a sequence
      // link; then a
      // missile and a spread of two.
      {.kind = kFixedBlast,
       .flags = kFlashWeak | kSingleFrame | kSequenceFlag,
       .effect_word = kMagicDamage,
       .base_radius = 1.0F,
       .blast_radius = 5.0F,
       .hold = 0.5F,
       .sequence_delay = 0.2F,
       .yaw = 0.5F,
       .pitch = 0.25F,
       .origin = {0.0F, 1.0F, 1.5F},
       .size = 30.0F,
       .head = kRingHead,
       .extra = kExtraLink,
       .sequence = kSequenceLink,
       .next = kTurboMissile,
       .start = 4},
      {.kind = kMissiles, .yaw = 0.2F, .next = kTurboSpread, .start = 4},
      {.kind = kMissiles, .period = 0.5F, .yaw = 0.6F, .start = 6},
      // The full turbo move: a world-placed spinning throw, pitched, sized
      // by the player, then a window of missiles whose turn grows.
      {.kind = kWorldChain,
       .flags = kPitched | kFlashMiddle | kSingleFrame,
       .base_radius = 0.8F,
       .yaw = 0.3F,
       .pitch = 0.2F,
       .origin = {0.0F, 1.0F, 1.0F},
       .size = -1.0F,
       .speed = 6.0F,
       .speed2 = 10.0F,
       .fall = 2.0F,
       .head = kSpinHead,
       .next = kFullTurboVolley,
       .start = 3},
      {.kind = kMissiles,
       .flags = kTurnGrows,
       .period = 2.0F,
       .yaw = 0.8F,
       .origin = {8.0F, 3.0F, 8.0F},
       .fall = 0.5F,
       .start = 5,
       .end = 9},
      // Its second chain: a growing blast in a cone ahead, sent along the
      // player's facing and settled on the floor.
      {.kind = kGrowingBlast,
       .flags = kFlashStrong | kMasked | kSingleFrame | kAlongForward,
       .base_radius = 1.0F,
       .blast_radius = 6.0F,
       .period = 0.1F,
       .cone = 0.3F,
       .origin = {0.0F, 0.5F, 2.0F},
       .size = 25.0F,
       .speed = 5.0F,
       .head = kFloorHead,
       .start = 4},
  }};
  ByteWriter w;
  for (const Damg& d : records) write(w, d);
  return w.take();
}

std::vector<std::uint8_t> powerups_anim() {
  AnimBuilder b;
  b.tree({.name = "POWERUPS", .nodes = {{.name = "root"}}});
  // Frames of 1/30 second: the timing counts units of 1/900 second.
  const std::array<std::pair<const char*, std::int16_t>, 9> trees = {{{"GLOW", 8},
                                                                      {kRing, 15},
                                                                      {kBurst, 12},
                                                                      {kMagicArea, 30},
                                                                      {kMagicShield, 45},
                                                                      {kMagicBolt, 20},
                                                                      {kGreatMagic, 30},
                                                                      {kMagicAura, 20},
                                                                      {kPowerMagic, 24}}};
  for (const auto& [name, frames] : trees) {
    b.tree({.name = name,
            .sequences = {{.name = "PLAY", .frame_count = frames, .ticks_per_frame = kFrameTiming}},
            .nodes = {{.name = "root"}}});
  }
  return b.build();
}

std::vector<std::uint8_t> sample_effect_info() {
  std::array<std::string, core::effects::kEffectInfoRecords> names{};
  names[0] = "spark";
  names[1] = "GLOW";
  for (std::size_t k = 10; k < 15; ++k) names[k] = kMagicArea;
  for (std::size_t k = 15; k < 20; ++k) names[k] = kMagicShield;
  for (std::size_t k = 20; k < 25; ++k) names[k] = kMagicBolt;
  // The poison barrel's blast.
  names[25] = kMagicArea;
  names[28] = kGreatMagic;
  names[51] = kMagicAura;
  for (std::size_t k = 52; k <= 56; ++k) names[k] = kPowerMagic;
  ByteWriter w;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::uint32_t alpha = k == 1 ? 128 : 0;
    const std::uint32_t level = k == 1 ? 100 : names[k].empty() ? 0 : 0x1FF;
    w.fixed(names[k], 32).u32(level).u32(alpha);
  }
  return w.take();
}

std::vector<std::uint8_t> with_potion_buttons(std::vector<std::uint8_t> remap) {
  constexpr std::uint32_t kSelect = 0x0008'0000U;
  constexpr std::uint32_t kR2 = 0x0080'0000U;
  constexpr std::size_t kModes = 4;
  const auto put = [&remap](std::size_t word, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k)
      remap.at(4 * word + k) = static_cast<std::uint8_t>(v >> (8 * k));
  };
  for (std::size_t mode = 0; mode < kModes; ++mode) {
    put(8 * 7 + 2 * mode, kR2);
    put(8 * 8 + 2 * mode, kSelect);
  }
  return remap;
}

}  // namespace zef::testkit
