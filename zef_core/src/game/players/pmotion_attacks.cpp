// The player's attacks: the requests of the attack-request word carried out
// in their fixed order, the melee hit on other players, the move damage
// chains and the hit sparks.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "attack_effects.hpp"
#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/effects/missile_launch.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace af = action_field;
namespace ar = attack_request;
using detail::Calc;
using detail::domain;

constexpr std::size_t kMagicTurbo = 1896;    // f32: nonzero, the power magic costs turbo
constexpr std::size_t kShotOrigin = 368;     // class record f32 x3
constexpr std::size_t kEnemyHeight = 592;    // enemy record f32
constexpr std::size_t kTargetPosition = 96;  // enemy and critter records, f32 x3
constexpr std::size_t kConeCosine = 156;     // effect record f32
constexpr std::uint32_t kMagicFlags = 42;
constexpr std::uint32_t kShotFlags = 0x101000E;
constexpr std::int32_t kGreatMagicHeader = 28;
constexpr std::int32_t kSummonHeader = 34;
constexpr std::int32_t kMagicCharge = 5;
constexpr std::int32_t kPowerCharge = 9;
// Tested in two places: power magic may spend turbo only with this bit set, and a melee swing with
// it set adds kTurboSwing to the request word.
constexpr std::uint32_t kTurboSwings = 0x400;
constexpr std::uint32_t kPowerShots = 0x80;
constexpr std::uint32_t kBigShots = 0x100;
constexpr std::uint32_t kThrowSoundL = 0x8000;
constexpr std::uint32_t kThrowSoundR = 0x4000;
constexpr std::int32_t kBigShotCharacter = 12;
constexpr std::int32_t kPvpOn = 2;
// Used from both sides: a low hit gets its extra flag only on an enemy of at most this height,
// while the streak grows only on enemies above it.
constexpr float kShortEnemy = 2.0F;
// About the cosine of 45 degrees, so another player must stand within 45 degrees of the facing
// direction to be hit.
constexpr float kFacingCone = 0.707F;
constexpr std::int32_t kStrongReaction = 2;

// One power-magic choice: the effect header, its strength and parameter.
struct PowerMagic {
  // One shared bit with the player's flags is enough to select the entry.
  std::uint32_t flags;
  std::int32_t header;
  float strength;
  std::int32_t parameter;
};
// Order matters, since the first entry that shares a bit with the player's flags wins. With 0x1000
// and 0x20 both set, header 56 starts and header 53 is not considered.
constexpr std::array<PowerMagic, 4> kPowerMagic = {{{0x3000, 56, 50.0F, 33},
                                                    {0x410, 52, 40.0F, 33},
                                                    {0x20, 53, 40.0F, 36},
                                                    {0x40, 54, 40.0F, 34}}};

// The damage-chain numbers (class record i16 offsets) of the special codes.
struct MoveChain {
  std::int32_t code;
  std::array<std::size_t, 2> offsets;  // 0 ends
};
constexpr std::array<MoveChain, 10> kMoveChains = {{{35, {12, 0}},
                                                    {37, {16, 0}},
                                                    {60, {18, 0}},
                                                    {84, {14, 0}},
                                                    {86, {22, 0}},
                                                    {87, {24, 26}},
                                                    {88, {28, 0}},
                                                    {90, {30, 0}},
                                                    {99, {20, 0}},
                                                    {123, {34, 0}}}};

// Indexed by colour slot 0 to 3, so the range must be checked before the lookup, as
// start_hit_sparks does.
constexpr std::array<std::uint32_t, 4> kSlotTints = {0xFFFF00, 0x0000FF, 0xFF0000, 0x00FF00};

// The number is kept apart from the row: it indexes class data and pads, and it goes to the
// effects plus one. The row indexes game.players. Don't swap them.
std::int32_t number_of(const PlayerRecord& p) {
  const std::int32_t n = p.i32_at(pf::kNumber);
  ZEF_ASSERT(n >= 0 && n < 4, "player number above 3");
  return n;
}

// The class record's word at `offset`, nothing when the record is shorter.
std::optional<std::uint32_t> class_word(const Game& game, std::int32_t number, std::size_t offset,
                                        std::size_t width) {
  const std::vector<std::uint8_t>& raw = game.class_data[static_cast<std::size_t>(number)].raw_hex;
  // A word that ends exactly at the end of the record still fits: offset 34 with width 2 needs 36
  // bytes.
  if (raw.size() < offset + width) return std::nullopt;
  std::uint32_t bits = 0;
  // The lowest byte comes first, so bytes 0x34, 0x12 give 0x1234. Nothing is sign-extended; the
  // caller casts the result to its own type.
  for (std::size_t k = 0; k < width; ++k) bits |= std::uint32_t{raw[offset + k]} << (8 * k);
  return bits;
}

// The attack steps work on a local copy of the word, so each cleared bit must be written back here
// or the request would run again on the next call.
void set_request(PlayerRecord& p, std::uint32_t word) {
  p.set_u32(af::kAttackRequest, word);
}

StepError play_sound(Game& game, std::size_t row, std::int32_t handle) {
  return sound_cues::play_player_sound(game, row, handle, 40);
}

// Clearing the cost after paying it means a second call subtracts nothing until a new cost is set:
// turbo 50 with cost 20 leaves 30, and then still 30. If the subtraction fails, neither field
// changes.
StepError spend_turbo(PlayerRecord& p) {
  const ps2fpu::Result left = ps2fpu::add(p.f32_at(pf::kTurbo), -p.f32_at(mf::kTurboCost));
  if (!left) return domain();
  p.set_f32(pf::kTurbo, *left);
  p.set_f32(mf::kTurboCost, 0.0F);
  return std::nullopt;
}

// The word is taken by reference, so the bit cleared here is also gone from the copy that
// player_attacks goes on using.
StepError great_magic(Game& game, std::size_t row, std::uint32_t& word) {
  PlayerRecord& p = game.players[row];
  const std::int32_t number = number_of(p);
  const std::expected<std::int32_t, std::string> slot =
      attack_effects::start_header(game, kGreatMagicHeader, kMagicFlags, 0.0F);
  if (!slot) return slot.error();
  // A negative slot only skips the effect setup. The request is still cleared, and the charge, the
  // shake and the sound still follow, unlike in power_magic.
  if (*slot >= 0) {
    pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*slot), number, Vec3{});
    effects::set_effect_params(game, *slot, {100.0F, 35.0F, 0.1F}, 32, number + 1);
  }
  word &= ~ar::kGreatMagic;
  set_request(p, word);
  use_power_charge(game, row, kMagicCharge, 0x10000000);
  if (game.camera.state) {
    Shake& shake = game.camera.state->shake;
    // A running shake stronger than 200 is left to finish. One at level 150 or 200, or an inactive
    // one, is replaced by a fresh 30 frames.
    if (!(shake.active != 0 && shake.level > 200)) {
      shake = Shake{
          .active = 1, .mode = 0, .level = 200, .delay = 0, .frames_left = 30, .amplitude = 0.3F};
    }
  }
  return play_sound(game, row, 80);
}

StepError power_magic(Game& game, std::size_t row, std::uint32_t& word) {
  PlayerRecord& p = game.players[row];
  const std::int32_t number = number_of(p);
  const std::uint32_t flags = p.u32_at(pf::kFlags);
  // Cleared before anything can return early, so a request that matches no entry or gets no effect
  // slot is dropped and not retried on the next call.
  word &= ~ar::kPowerMagic;
  set_request(p, word);
  const auto choice = std::ranges::find_if(
      kPowerMagic, [&](const PowerMagic& m) { return (flags & m.flags) != 0; });
  if (choice == kPowerMagic.end()) return std::nullopt;
  const std::expected<std::int32_t, std::string> slot =
      attack_effects::start_header(game, choice->header, kMagicFlags, 0.0F);
  if (!slot) return slot.error();
  // Without an effect slot the player pays nothing: the sound, the turbo and the power charge all
  // come after this return.
  if (*slot < 0) return std::nullopt;
  effects::set_effect_params(game, *slot, {choice->strength, 20.0F, 0.0F}, choice->parameter,
                             number + 1);
  // The sound is picked separately from the table because its entries cover more than one bit:
  // header 56 plays 90 for 0x1000 and 91 for 0x2000 alone. Flags of just 0x400 select header 52
  // but leave the sound at -1, so none plays.
  std::int32_t sound = -1;
  if ((flags & 0x3000U) != 0) {
    sound = (flags & 0x1000U) != 0 ? 90 : 91;
  } else if ((flags & 0x10U) != 0) {
    sound = 71;
  } else if ((flags & 0x20U) != 0) {
    sound = 72;
  } else if ((flags & 0x40U) != 0) {
    sound = 73;
  }
  if (sound >= 0) {
    if (StepError e = play_sound(game, row, sound)) return e;
  }
  if ((flags & kTurboSwings) != 0 && p.f32_at(kMagicTurbo) != 0.0F) {
    if (StepError e = spend_turbo(p)) return e;
    if (StepError e = sound_cues::play_turbo(game, row, 0, 0)) return e;
  }
  // Pinned with the player's local point as the offset, where great magic uses a zero offset.
  pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*slot), number,
                   record::read_vec3(p, pf::kLocalPoint));
  // 0.866 is about the cosine of 30 degrees. It is written straight into the effect record, which
  // is valid only because the slot was checked to be non-negative above.
  game.effects.records[static_cast<std::size_t>(*slot)].set_f32(kConeCosine, 0.866F);
  use_power_charge(game, row, kPowerCharge, 0x70);
  return std::nullopt;
}

StepError follow_up_shot(Game& game, std::size_t row, const AttackInput& in, const Vec3& facing,
                         const AttackOps& ops) {
  PlayerRecord& p = game.players[row];
  const std::int32_t number = number_of(p);
  const std::uint32_t flags = p.u32_at(pf::kFlags);
  const bool power = (flags & kPowerShots) != 0;
  const std::int32_t level = p.i32_at(pf::kLevel);
  // The scales replace each other and don't multiply. Level 98 gives 1.0 and level 99 gives 1.2;
  // the big-shot flag overrides that with 1.3, and character 12 overrides both with 1.6.
  float scale = level <= 98 ? 1.0F : 1.2F;
  if (p.i32_at(pf::kCharacter) == kBigShotCharacter) {
    scale = 1.6F;
  } else if ((flags & kBigShots) != 0) {
    scale = 1.3F;
  }
  Calc c;
  Vec3 offset{};
  // Reads three floats at offsets 368, 372 and 376 of the class record. A record too short for
  // them is an error here, not a default.
  for (std::size_t k = 0; k < 3; ++k) {
    const std::optional<std::uint32_t> word = class_word(game, number, kShotOrigin + 4 * k, 4);
    if (!word) return "player " + std::to_string(row) + " class record without its shot origin";
    offset[k] = c.mul(std::bit_cast<float>(*word), scale);
  }
  // The failure flag stays set over a run of operations, so one check after the loop covers all
  // three products. Check it before the results are used.
  if (c.failed) return domain();
  // The scaled offset is in the player's own axes, so it is turned by the player's matrix before
  // being added to the moved position.
  Vec3 origin = in.moved;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::expected<float, std::string> t = transform_component(offset, p, k);
    if (!t) return t.error();
    origin[k] = c.add(origin[k], *t);
  }
  if (c.failed) return domain();

  // A copy of the look direction, handed to the aim step and then used as the direction that the
  // returned speed is multiplied by.
  Vec3 aim = in.look;
  const std::expected<float, std::string> speed = ops.aim_player_missile(
      game, 0.03F, row, facing, aim, p.u32_at(mf::kClassMoves), in.target, in.item_target);
  if (!speed) return speed.error();
  Vec3 velocity{c.mul(*speed, aim[0]), c.mul(*speed, aim[1]), c.mul(*speed, aim[2])};
  if (c.failed) return domain();
  // A negative boss type means no boss. Only then do the shot's trail of 10 and the -0.5 term
  // apply; in a boss fight both are zero.
  const bool no_boss = game.globals.boss_type < 0;
  const float trail = no_boss ? 10.0F : 0.0F;
  if (auto up = effects::aim_ballistic(velocity, 50.0F, 0.02F, trail, no_boss ? -0.5F : 0.0F);
      !up) {
    return up.error();
  }
  // Power shots are launched under owner 4, which is outside the player numbers 0 to 3. The player
  // is still recorded through number + 1 in the effect parameters below.
  const std::int32_t owner = power ? 4 : number;
  // A power shot has a flat strength of 10. Otherwise strength rises by 0.1 a level from 2.5 at
  // level 25: level 45 gives 4.5 and level 99 gives 9.9.
  const float strength = power ? 10.0F : c.add(c.mul(static_cast<float>(level - 25), 0.1F), 2.5F);
  const Vec3 launched{c.mul(velocity[0], 35.0F), c.mul(velocity[1], 35.0F),
                      c.mul(velocity[2], 35.0F)};
  if (c.failed) return domain();
  const std::expected<std::int32_t, std::string> slot = effects::alloc_effect(
      game, 3.0F, effect_source::Missile{.player = static_cast<std::uint64_t>(owner)}, 0, 0, origin,
      kShotFlags);
  if (!slot) return slot.error();
  // Getting no effect slot is not an error: the shot is lost and the caller still clears the
  // request.
  if (*slot < 0) return std::nullopt;
  critter_hits::place_effect(game, *slot, trail, 1.0F, launched, std::nullopt);
  effects::set_effect_params(game, *slot, {strength, 0.0F, 0.0F}, power ? 17 : 0, number + 1);
  effects::set_effect_light(game.effects.records, static_cast<std::size_t>(*slot), 3.0F,
                            attack_effects::slot_colour(game, p.i32_at(pf::kColourSlot)));
  return std::nullopt;
}

// The melee hit test and its hit.
StepError melee_hit(Game& game, std::size_t row, const AttackInput& in, const Vec3& facing,
                    std::uint32_t word, const AttackOps& ops) {
  PlayerRecord& p = game.players[row];
  float strength = p.f32_at(mf::kAttackStrength);
  // Target, item and aim are local copies because the attack step may choose others. Everything
  // below must use these and not the fields of the input.
  std::int32_t target = in.target;
  std::int32_t item = in.item_target;
  Vec3 aim = in.look;
  const std::expected<float, std::string> distance =
      ops.apply_player_attack(game, row, in.moved, facing, aim, target, item);
  if (!distance) return distance.error();
  // Read after the attack step, which is given the game and the row, so any change it makes to
  // this word is included.
  std::uint32_t flags = p.u32_at(mf::kClassMoves);
  Calc c;
  // One number holds both kinds of target: negative is none, values below kCritter are enemy
  // indices, and values from kCritter up are critter indices shifted by it.
  const bool enemy = target >= 0 && target < contact_target::kCritter;
  // The triple hit takes precedence over the double, and the double over the low hit. Turbo is
  // spent before the range test, so a triple hit that misses still costs it. The low hit changes
  // only the flags, not the strength.
  if ((word & ar::kTripleHits) != 0) {
    strength = c.mul(strength, 3.0F);
    if (c.failed) return domain();
    if (StepError e = spend_turbo(p)) return e;
    flags |= 0x20;
  } else if ((word & ar::kDoubleHit) != 0) {
    strength = c.add(strength, strength);
    flags |= 0x10;
  } else if ((word & ar::kLowHit) != 0 && enemy &&
             game.enemies.records.at(static_cast<std::size_t>(target)).f32_at(kEnemyHeight) <=
                 kShortEnemy) {
    flags |= 0x20;
  }
  // Both branches come to radius plus 2 on paper, but adding 1 twice can round differently from
  // adding 2 once. Merging them could change the outcome of a borderline hit.
  const float range =
      (word & ar::kHit) != 0 ? c.add(c.add(in.radius, 1.0F), 1.0F) : c.add(in.radius, 2.0F);
  const Vec3 point{c.add(in.centre[0], c.mul(range, facing[0])),
                   c.add(in.centre[1], c.mul(range, facing[1])),
                   c.add(in.centre[2], c.mul(range, facing[2]))};
  if (c.failed) return domain();
  // A target at exactly the range is a miss.
  if (!(*distance < range)) return std::nullopt;

  // With no enemy or critter, an item is tried first, and other players only when there is no item
  // and the versus mode is on. These hits skip the wall sweep and don't touch the streak.
  if (target < 0) {
    if (item >= 0) {
      return players::hit_item(game, row, strength, static_cast<std::size_t>(item), flags,
                               ops.hits);
    }
    if (game.globals.pvp_mode == kPvpOn) {
      const std::expected<bool, std::string> hit =
          hit_other_player(game, strength, row, facing, flags, ops);
      if (!hit) return hit.error();
    }
    return std::nullopt;
  }
  const bool critter = target >= contact_target::kCritter;
  const auto index = static_cast<std::size_t>(critter ? target - contact_target::kCritter : target);
  const Vec3 at = critter ? record::read_vec3(critters::live_record(game, index), kTargetPosition)
                          : record::read_vec3(game.enemies.records.at(index), kTargetPosition);
  // Sweeps from the attacker's centre to the target's position. A wall in between cancels the blow
  // without an error, and it must be checked before any damage is dealt.
  const std::expected<Blocked, std::string> wall = pcontact::sweep_blocked(game, in.centre, at, 0);
  if (!wall) return wall.error();
  if (wall->blocked) return std::nullopt;
  const std::expected<std::int32_t, std::string> result =
      critter ? ops.player_hits_critter(game, strength, 0.0F, row, index, flags, point)
              : players::hit_enemy(game, strength, 0.0F, row, index, flags, 0, 0, ops.hits);
  if (!result) return result.error();
  // A critter hit counts for the streak whatever its size, an enemy only if taller than 2. A zero
  // result adds 1 and any other adds 3, so a streak of 5 becomes 6 or 8; the time is stamped in
  // both cases.
  if (critter || game.enemies.records[index].f32_at(kEnemyHeight) > kShortEnemy) {
    p.set_i32(pf::kStreakCount, p.i32_at(pf::kStreakCount) + (*result == 0 ? 1 : 3));
    p.set_f32(pf::kStreakTime, game.globals.time);
  }
  return std::nullopt;
}

StepError throw_missile(Game& game, std::size_t row, const AttackInput& in, const Vec3& facing,
                        std::uint32_t word, const AttackOps& ops) {
  PlayerRecord& p = game.players[row];
  // A working copy of the move flags: the bits added below go with this missile only, and the
  // player record keeps its own value.
  std::uint32_t w = p.u32_at(mf::kClassMoves);
  float spread = 0.0F;
  float count = 1.0F;
  std::int32_t mode = 0;
  if ((word & ar::kSpreadThrows) != 0) {
    spread = 0.06F;
  } else if ((word & ar::kDoubleThrow) != 0) {
    w |= 0x2000010;
    spread = 0.06F;
    count = 2.0F;
    mode = 2;
  } else if ((word & ar::kPowerThrow) != 0) {
    // When no charge is available the throw still happens, with the defaults of no spread, count 1
    // and mode 0.
    if (use_power_charge(game, row, kMagicCharge, 0x100000) != 0) {
      w |= 0x100000;
      count = game.globals.boss_type >= 0 ? 1.5F : 2.0F;
    }
  } else {
    Calc c;
    // Spread for a plain throw grows with the time since the last swing, starting 0.27 after it. A
    // swing at 10.0 and a throw at 10.32 give 0.05; from 10.37 on it stays at 0.1, and an earlier
    // throw gets 0.
    const float held = c.sub(c.sub(game.globals.time, p.f32_at(af::kSwingTime)), 0.27F);
    if (c.failed) return domain();
    spread = std::clamp(held, 0.0F, 0.1F);
    mode = 1;
  }
  Vec3 aim = in.look;
  const std::expected<float, std::string> launch =
      ops.aim_player_missile(game, spread, row, facing, aim, w, in.target, in.item_target);
  if (!launch) return launch.error();
  const auto launched = ops.launch_missile(game, *launch, count, row, aim, w, mode);
  if (!launched) return launched.error();
  const std::uint32_t flags = p.u32_at(pf::kFlags);
  // One sound at most: the 0x8000 bit is tested first, then 0x4000, and the ordinary throw sound
  // plays only if neither is set.
  if ((flags & kThrowSoundL) != 0) return play_sound(game, row, 92);
  if ((flags & kThrowSoundR) != 0) return play_sound(game, row, 93);
  return sound::play_player_throw(game, row);
}

StepError use_potion(Game& game, std::size_t row, const AttackInput& in, std::uint32_t word,
                     const AttackOps& ops) {
  PlayerRecord& p = game.players[row];
  const std::int32_t number = number_of(p);
  std::int32_t kind = 0;
  // A strong potion gives kind 2 or 3, by the low bit of byte 6 in the player's pad record.
  // Otherwise bit 0x2 of the magic state gives kind 1 with a cue, and the rest stay at kind 0.
  if ((word & ar::kStrongPotion) != 0) {
    const PadRecord& pad = game.player_state.pads.records[static_cast<std::size_t>(number)];
    kind = 2 + (pad.u8_at(6) & 1);
  } else if ((p.i16_at(af::kMagicState) & 0x2) != 0) {
    if (StepError e = sound_cues::play_cue_5(game, row)) return e;
    kind = 1;
  }
  std::int32_t potion = 0;
  const std::int32_t held = p.i32_at(pf::kPotions);
  // Potions are taken from the top of the stack: with 3 held, slot 2 is used and the count drops
  // to 2. With none held the blast still goes off, with potion 0.
  if (held >= 1) {
    ZEF_ASSERT(held <= static_cast<std::int32_t>(pf::kPotionSlotCount), "potion count above 8");
    p.set_i32(pf::kPotions, held - 1);
    potion = p.i32_at(pf::kPotionSlots + 4 * static_cast<std::size_t>(held - 1));
  }
  if (StepError e = ops.magic_blast(game, 1.0F, number, in.moved, potion, kind)) return e;
  // Replaces the whole state, so the 0x2 bit tested above is gone too. It is reached only if the
  // blast succeeds, while the potion has been used up by then either way.
  p.set_i16(af::kMagicState, 128);
  return std::nullopt;
}

}  // namespace

const AttackOps& default_attack_ops() {
  // Built once on the first call and kept for the whole run, so the returned reference stays valid
  // for any caller that holds on to it.
  static const AttackOps ops{
      .hits = players::default_hit_ops(),
      .apply_player_attack = effects::apply_player_attack,
      .player_hits_critter = critter_hits::player_hits_critter,
      .damage_player =
          [](Game& game, float amount, std::size_t row, std::int32_t reaction, std::uint32_t flags,
             const HitVector& push) {
            return damage::damage_player(game, amount, row, reaction, flags, push);
          },
      .damage_critter = critter_hits::damage_critter,
      .aim_player_missile = effects::aim_player_missile,
      .launch_missile = effects::launch_missile,
      .magic_blast = effects::magic_blast,
      .start_effect = effects::start_effect,
      .play_damage_chain = psfx::play_damage_chain,
  };
  return ops;
}

StepError player_attacks(Game& game, std::size_t row, const AttackInput& input) {
  return player_attacks(game, row, input, default_attack_ops());
}

StepError player_attacks(Game& game, std::size_t row, const AttackInput& in, const AttackOps& ops) {
  ZEF_ASSERT(row < 4, "player row above 3");
  PlayerRecord& p = game.players[row];
  // Read once and then carried along as a local. Each later write-back stores this copy, so a
  // change made to the field by a called step would be overwritten.
  std::uint32_t word = p.u32_at(af::kAttackRequest);
  if ((word & ar::kGreatMagic) != 0) {
    if (StepError e = great_magic(game, row, word)) return e;
  }
  if ((word & ar::kPowerMagic) != 0) {
    if (StepError e = power_magic(game, row, word)) return e;
  }
  Calc c;
  // The facing is flat: y is 0, and a heading of 0 points along +z.
  const Vec3 facing{c.sin(in.heading), 0.0F, c.cos(in.heading)};
  if (c.failed) return domain();

  // Must stay ahead of the throws. A throw sets this bit at its end, so its follow-up shot leaves
  // on the next call; placed after the throws, both would fire in the same call.
  if ((word & ar::kFollowUp) != 0) {
    if ((p.u32_at(pf::kFlags) & kPowerShots) != 0 || p.i32_at(pf::kFollowUp) != 0) {
      if (StepError e = follow_up_shot(game, row, in, facing, ops)) return e;
    }
    // Cleared even when the player has no right to a follow-up shot, so the bit left by each throw
    // doesn't linger.
    word &= ~ar::kFollowUp;
    set_request(p, word);
  }

  if ((word & ar::kMelee) != 0) {
    // A word whose only melee bit is the swing has no hit to test, so it just records the time
    // below.
    if ((word & ar::kMelee) != ar::kSwing) {
      if (StepError e = melee_hit(game, row, in, facing, word, ops)) return e;
    }
    if ((word & ar::kSwing) != 0) {
      // This time sets the spread of a later plain throw. Melee runs before the throws, so a throw
      // in the same call as the swing gets zero spread.
      p.set_f32(af::kSwingTime, game.globals.time);
      if ((p.u32_at(pf::kFlags) & kTurboSwings) != 0) word |= ar::kTurboSwing;
    }
    word &= ~ar::kMelee;
    set_request(p, word);
  }

  if ((word & ar::kThrows) != 0) {
    if (StepError e = throw_missile(game, row, in, facing, word, ops)) return e;
    word = (word & ~ar::kThrows) | ar::kFollowUp;
    set_request(p, word);
  }

  if ((word & ar::kSummon) != 0) {
    const std::expected<std::int32_t, std::string> slot =
        ops.start_effect(game, 0.0F, kSummonHeader, Vec3{}, 0);
    if (!slot) return slot.error();
    if (*slot >= 0) {
      pin_effect_entry(game.effects.nodes, static_cast<std::size_t>(*slot), number_of(p), Vec3{});
    }
    // The request ends here even if no effect slot was available.
    word &= ~ar::kSummon;
    set_request(p, word);
  }

  if ((word & ar::kPotions) != 0) {
    const std::uint32_t quest = game.globals.quest_item_state;
    // A nonzero legend state or a quest item state of 1 to 4 blocks the potion. The request is
    // cleared regardless, so it is not saved until the block ends.
    if (p.i32_at(mf::kLegendState) == 0 && !(quest >= 1 && quest <= 4)) {
      if (StepError e = use_potion(game, row, in, word, ops)) return e;
    }
    word &= ~ar::kPotions;
    set_request(p, word);
  }
  return std::nullopt;
}

std::expected<bool, std::string> hit_other_player(Game& game, float amount, std::size_t row,
                                                  const Vec3& facing, std::uint32_t flags,
                                                  const AttackOps& ops) {
  const PlayerRecord& p = game.players.at(row);
  Calc c;
  // The limit starts at the attacker's reach plus 2 and shrinks to the gap of the best player
  // found so far, so one loop both tests the range and picks the nearest.
  float best = c.add(p.f32_at(pf::kReach), 2.0F);
  if (c.failed) return std::unexpected(domain());
  std::optional<std::size_t> target;
  Vec3 toward{};
  const Vec3 from = record::read_vec3(p, pf::kTranslation);
  for (std::size_t other = 0; other < game.players.size(); ++other) {
    const PlayerRecord& o = game.players[other];
    if (other == row || o.i32_at(pf::kPlayState) != play_state::kInPlay) continue;
    const Vec3 at = record::read_vec3(o, pf::kTranslation);
    Vec3 v{c.sub(at[0], from[0]), c.sub(at[1], from[1]), c.sub(at[2], from[2])};
    if (c.failed) return std::unexpected(domain());
    // Scales v to unit length in place and returns the old length, so the dot product below is a
    // cosine. Height counts: a player 3 ahead and 4 up gives 0.6 against a flat facing and is
    // missed.
    const collision::Outcome<float> length = collision::normalize_vector(v);
    if (!length) return std::unexpected(std::string(length.error()));
    const float dot =
        c.add(c.add(c.mul(v[0], facing[0]), c.mul(v[1], facing[1])), c.mul(v[2], facing[2]));
    // The gap is measured to the edge of the other player's reach. With both reaches at 1 the
    // limit is 3: a player 3.5 away has a gap of 2.5 and is hit, one 4 away has a gap of 3 and is
    // not.
    const float gap = c.sub(*length, o.f32_at(pf::kReach));
    if (c.failed) return std::unexpected(domain());
    if (dot >= kFacingCone && gap < best) {
      target = other;
      best = gap;
      toward = v;
    }
  }
  // False means that nobody was in reach, which is not an error.
  if (!target) return false;
  return ops.damage_player(game, amount, *target, kStrongReaction, flags,
                           HitVector{.present = 1, .x = toward[0], .y = toward[1], .z = toward[2]});
}

std::expected<float, std::string> transform_component(const Vec3& offset, const PlayerRecord& p,
                                                      std::size_t k) {
  ZEF_ASSERT(k < 3, "matrix column above 2");
  Calc c;
  // Multiplies the offset as a row by column k of the matrix, whose rows are 16 bytes apart: k = 1
  // reads bytes 4, 20 and 36. Only the first three rows are used, so no translation is added.
  const float v = c.add(c.add(c.mul(offset[0], p.f32_at(pf::kMatrix + 4 * k)),
                              c.mul(offset[1], p.f32_at(pf::kMatrix + 16 + 4 * k))),
                        c.mul(offset[2], p.f32_at(pf::kMatrix + 32 + 4 * k)));
  if (c.failed) return std::unexpected(domain());
  return v;
}

StepError play_move_chains(Game& game, std::size_t row) {
  ZEF_ASSERT(row < 4, "player row above 3");
  PlayerRecord& p = game.players[row];
  if (p.i32_at(mf::kLegendState) >= 2) return std::nullopt;
  const std::int32_t code = p.i32_at(pf::kMotion);
  const auto chain =
      std::ranges::find_if(kMoveChains, [&](const MoveChain& m) { return m.code == code; });
  if (chain == kMoveChains.end()) return std::nullopt;
  const std::int32_t number = number_of(p);
  // The partner is stored as row plus one, with 0 for none, so subtract one before using it as an
  // index.
  const std::int32_t partner = p.i32_at(pf::kPartner);
  ZEF_ASSERT(partner >= 0 && partner <= 4, "partner word above 4");
  const float before = p.f32_at(mf::kPreviousAnimTime);
  const float now = p.f32_at(pf::kChannelTime);
  const std::int32_t kind = p.i32_at(pf::kClassKind);
  Vec3 at = record::read_vec3(p, pf::kPosition);
  // For these two kinds the effects start at the previous position plus the local point, not at
  // the current position.
  if (kind == 4 || kind == 7) {
    const std::expected<Vec3, std::string> sum = add_vec3(
        record::read_vec3(p, pf::kPreviousPosition), record::read_vec3(p, pf::kLocalPoint));
    if (!sum) return sum.error();
    at = *sum;
  }
  const AttackOps& ops = default_attack_ops();
  // Fires only on the step where the channel time crosses zero: from -0.1 to 0.0 starts the
  // sparks, and the next step, beginning at 0.0, does not repeat them.
  if (partner != 0 && code == 88 && before < 0.0F && now >= 0.0F) {
    const std::int32_t partner_colour =
        game.players[static_cast<std::size_t>(partner - 1)].i32_at(pf::kColourSlot);
    const std::expected<std::int32_t, std::string> sparks =
        start_hit_sparks(game, at, p.i32_at(pf::kColourSlot), partner_colour, ops);
    if (!sparks) return sparks.error();
  }
  for (std::size_t offset : chain->offsets) {
    if (offset == 0) break;
    const std::optional<std::uint32_t> word = class_word(game, number, offset, 2);
    // A missing word becomes 0xFFFF, which reads as -1, so a short class record is treated like a
    // negative chain number and skipped. The second offset is still tried.
    const auto n = static_cast<std::int16_t>(word.value_or(0xFFFF));
    if (n < 0) continue;
    // The times before and now are both passed, so the chain sees the span covered by this step.
    // Without a partner the player's own row fills the partner argument.
    if (StepError e =
            ops.play_damage_chain(game, n, before, now, row, partner != 0 ? 1 : 0,
                                  partner != 0 ? static_cast<std::size_t>(partner - 1) : row, at)) {
      return e;
    }
  }
  return std::nullopt;
}

std::expected<std::int32_t, std::string> start_hit_sparks(Game& game, const Vec3& position,
                                                          std::int32_t spark, std::int32_t colour,
                                                          const AttackOps& ops) {
  // A copy, so the entries read below stay the same even if starting an effect changes the game's
  // list.
  const std::vector<std::int32_t> list = game.player_state.hit_effects;
  std::int32_t last = -1;
  constexpr std::size_t kColourSpark = 4;
  // The list needs at least five entries for the coloured spark, and the colour must be 0 to 3
  // because it indexes the tint table. Otherwise this spark is skipped without an error.
  if (list.size() > kColourSpark && colour >= 0 && colour <= 3) {
    const std::expected<std::int32_t, std::string> slot =
        ops.start_effect(game, 0.0F, list[kColourSpark], position, 0);
    if (!slot) return slot;
    if (*slot >= 0) {
      effects::tint_side_entry(game, *slot, kSlotTints[static_cast<std::size_t>(colour)]);
      effects::set_effect_light(game.effects.records, static_cast<std::size_t>(*slot), 10.0F,
                                attack_effects::slot_colour(game, colour));
      effects::mark_side_entry(game, *slot, 1, 0x1FF);
      last = *slot;
    }
  }
  // Started second and untinted, so its slot is the one returned when both sparks start. If
  // neither starts, the result is -1.
  if (spark >= 0 && static_cast<std::size_t>(spark) < list.size()) {
    const std::expected<std::int32_t, std::string> slot =
        ops.start_effect(game, 0.0F, list[static_cast<std::size_t>(spark)], position, 0);
    if (!slot) return slot;
    if (*slot >= 0) {
      effects::mark_side_entry(game, *slot, 1, 0x1FF);
      last = *slot;
    }
  }
  return last;
}

}  // namespace zef::core::pmotion
