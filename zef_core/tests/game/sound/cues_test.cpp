/*
 * Checks which sound events each cue pushes: its id, position, volume, priority and pan. Two large
 * tables list one call per row with the exact events expected, and run_cases plays each row on a
 * fresh game from the fixture. The same rows run a second time with the audio table removed, when
 * only stop events may remain. The last tests keep one game over several calls, because the
 * rotator loop, the tally loop and the throttled sound depend on what was played before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cue_fixture.hpp"

namespace zef::core {
namespace {

using namespace sound_test;
using T = SoundTables;

// With this bit set in the player's flags, the voice cues stop reading their tables and play set
// ids: 98 for death, 96 for severe and 95 for turbo. The turbo cue changes its priority as well,
// from 19 to 16.
constexpr std::uint32_t kFixedVoice = 0x400;

// Volumes at the sound point, 45 units from player 0: the gain is one half.
constexpr std::int32_t k127At45 = 63;
// 224 halves exactly, while 127 would give 63.5 and is cut down to 63.
constexpr std::int32_t k224At45 = 112;
constexpr std::int32_t k180At45 = 90;
constexpr std::int32_t k100At45 = 50;

// The volume passed here is the one expected in the event, with the loss over distance already
// taken off. Cues that expect a full 127, 180 or 224 at this point, such as the potion, tile and
// world special cues, do not fade with distance.
event::Sound at_point(std::int32_t id, std::int32_t volume, std::int32_t priority) {
  return one_shot(id, kPoint, volume, priority, kBehind);
}
// Used for sounds made at the player. Damage, death and throw are expected at the origin,
// play_player_sound at the second point and play_cue_5 at the third, so mixing up the position
// fields fails a case. These points are so near the player that the volume stays full.
event::Sound at(const Vec3& where, std::int32_t id, std::int32_t volume, std::int32_t priority) {
  return one_shot(id, where, volume, priority, kBehind);
}
// Has no position, so neither volume nor pan depends on the listener. The default pan of 127 fits
// sounds that belong to nobody, while cues played for a player pass that player's pan: 10, 20 or
// 30.
event::Sound fixed(std::int32_t id, std::int32_t volume, std::int32_t priority,
                   std::int32_t pan = 127) {
  return one_shot(id, std::nullopt, volume, priority, pan);
}
// Moves the game to another world for cues that choose by world. Leaf and contact sounds show the
// range: world -3 is raised to entry 0, world 13 uses entry 13, and world 14 plays nothing. Some
// places have sounds of their own, so the rock cue leaves its table in world 9 level 4 and world 6
// level 1, but world 6 level 0 still reads entry 6.
std::function<void(Game&)> world(std::int32_t w, std::int32_t level = 0) {
  return [=](Game& g) {
    g.globals.cur_world = w;
    g.globals.cur_level = level;
  };
}
// Replaces the whole word instead of adding bits, so nothing else in that word is set. At offset
// 304 a value of 2 gives throw sound 70 and 4 gives 67, while 0x80002 gives 66: the high bit wins
// over the 2 beside it. At offset 308 the bit 0x10000 silences the severe cue.
std::function<void(Game&)> flags(std::size_t offset, std::uint32_t value) {
  return [=](Game& g) { g.players[0].set_u32(offset, value); };
}
// Entry 17 is the one play_tile reads for tile 3 in world 2, as the table holds 7 entries per
// world: 2 * 7 + 3. Tile 7 would run into the next world's row and plays nothing. Boss type 34
// swaps the handle 0x260027 for 0x2E0009, and -1, meaning no boss, leaves it alone. Two handles
// are played at 180 instead of 127.
std::function<void(Game&)> tile17(std::int32_t handle, std::int32_t boss_type) {
  return [=](Game& g) {
    g.sound.tables->tile[17] = handle;
    g.globals.boss_type = boss_type;
  };
}
// Acts on player 1, who is not in play in the fixture, and the beat is still expected with that
// player's pan of 20.
std::function<void(Game&)> health(float h) {
  return [=](Game& g) { g.players[1].set_f32(pf::kHealth, h); };
}

// The game cues with the world, level, player and enemy of the fixture.
std::vector<CueCase> game_cue_cases() {
  using namespace sound;
  // Several handles come from a row and a column. Door 3 in world 2 reads 2 * 4 + 3 = 11, and a
  // negative number falls back to the start of the row, 8. Potion 2 with a last argument of 1
  // reads 1 * 5 + 2 = 7. Effects 8 and 11 reach potion entries 1 and 4, which is the effect number
  // less 7.
  const auto e = entry_at;
  // Enemy cues show the row in the id's last digits. For deaths, 1 picks the near sound and both 0
  // and 2 the far one: rows 0 and 2 for enemy 0, rows 1 and 3 for enemy 1, whose words at 536 and
  // 538 are larger. Near hurt sounds move from row 4 to row 7, or to row 6 once the word at 536
  // drops to 1. Enemies without a column stay silent. A generator's death is silent when the boss
  // type is 0, so 0 already counts as a boss.
  return {
      {"door",
       [](Game& g) { return play_door(g, kPoint, 3); },
       {at_point(e(&T::door, 11), k127At45, 64)}},
      {"door n<0",
       [](Game& g) { return play_door(g, kPoint, -2); },
       {at_point(e(&T::door, 8), k127At45, 64)}},
      {"effect 1",
       [](Game& g) { return play_effect_kind(g, 1, kPoint); },
       {at_point(0x30000B, k224At45, 14)}},
      {"effect 2",
       [](Game& g) { return play_effect_kind(g, 2, kPoint); },
       {at_point(57, k224At45, 54)}},
      {"effect 3",
       [](Game& g) { return play_effect_kind(g, 3, kPoint); },
       {at_point(0x30000D, k224At45, 14)}},
      {"effect 4",
       [](Game& g) { return play_effect_kind(g, 4, kPoint); },
       {at_point(56, k224At45, 50)}},
      {"effect 5",
       [](Game& g) { return play_effect_kind(g, 5, kPoint); },
       {at_point(9, k100At45, 50)}},
      {"effect 6",
       [](Game& g) { return play_effect_kind(g, 6, kPoint); },
       {at_point(63, k127At45, 40)}},
      {"effect 7",
       [](Game& g) { return play_effect_kind(g, 7, kPoint); },
       {at_point(64, k127At45, 40)}},
      {"effect 8",
       [](Game& g) { return play_effect_kind(g, 8, kPoint); },
       {at_point(e(&T::potion, 1), k127At45, 15)}},
      {"effect 11",
       [](Game& g) { return play_effect_kind(g, 11, kPoint); },
       {at_point(e(&T::potion, 4), k127At45, 15)}},
      {"effect 12",
       [](Game& g) { return play_effect_kind(g, 12, kPoint); },
       {at_point(0x310011, k127At45, 14)}},
      {"effect 20",
       [](Game& g) { return play_effect_kind(g, 20, kPoint); },
       {at_point(20, k224At45, 126)}},
      {"effect -4", [](Game& g) { return play_effect_kind(g, -4, kPoint); }, {}},
      {"purchase", quiet([](Game& g) { play_purchase(g, 1); }), {fixed(38, 127, 66, 20)}},
      {"potion",
       [](Game& g) { return play_potion(g, 2, kPoint, 1); },
       {at_point(e(&T::potion, 7), 127, 15)}},
      {"leaf",
       [](Game& g) { return play_leaf(g, kPoint); },
       {at_point(e(&T::leaf, 2), k224At45, 18)}},
      {"leaf world -3",
       [](Game& g) { return play_leaf(g, kPoint); },
       {at_point(e(&T::leaf, 0), k224At45, 18)},
       world(-3)},
      {"leaf world 13",
       [](Game& g) { return play_leaf(g, kPoint); },
       {at_point(e(&T::leaf, 13), k224At45, 18)},
       world(13)},
      {"leaf world 14", [](Game& g) { return play_leaf(g, kPoint); }, {}, world(14)},
      {"rock",
       [](Game& g) { return play_rock(g, kPoint); },
       {at_point(e(&T::rock, 2), k224At45, 18)}},
      {"rock 9-4",
       [](Game& g) { return play_rock(g, kPoint); },
       {at_point(0x32000D, k224At45, 18)},
       world(9, 4)},
      {"rock 6-1",
       [](Game& g) { return play_rock(g, kPoint); },
       {at_point(0x390000, k224At45, 18)},
       world(6, 1)},
      {"rock 6-0",
       [](Game& g) { return play_rock(g, kPoint); },
       {at_point(e(&T::rock, 6), k224At45, 18)},
       world(6, 0)},
      {"attack", [](Game& g) { return play_enemy_attack(g, 0); }, {at_point(0x700A, k180At45, 75)}},
      {"attack 538",
       [](Game& g) { return play_enemy_attack(g, 1); },
       {at_point(0x700B, k180At45, 75)}},
      {"attack no column", [](Game& g) { return play_enemy_attack(g, 2); }, {}},
      {"attack type 50", [](Game& g) { return play_enemy_attack(g, 3); }, {}},
      {"death close",
       [](Game& g) { return play_enemy_death(g, 0, 1); },
       {at_point(0x7000, k224At45, 25)}},
      {"death far",
       [](Game& g) { return play_enemy_death(g, 0, 2); },
       {at_point(0x7002, k224At45, 85)}},
      {"death close 538",
       [](Game& g) { return play_enemy_death(g, 1, 1); },
       {at_point(0x7001, k224At45, 25)}},
      {"death far 538",
       [](Game& g) { return play_enemy_death(g, 1, 0); },
       {at_point(0x7003, k224At45, 85)}},
      {"hurt close",
       [](Game& g) { return play_enemy_hurt(g, 0, 1); },
       {at_point(0x7004, k224At45, 35)}},
      {"hurt far",
       [](Game& g) { return play_enemy_hurt(g, 0, 0); },
       {at_point(0x7005, k224At45, 95)}},
      {"hurt close 536",
       [](Game& g) { return play_enemy_hurt(g, 1, 1); },
       {at_point(0x7007, k224At45, 35)}},
      {"hurt far 536",
       [](Game& g) { return play_enemy_hurt(g, 1, 0); },
       {at_point(0x7009, k224At45, 95)}},
      {"hurt close 538 only",
       [](Game& g) { return play_enemy_hurt(g, 1, 1); },
       {at_point(0x7006, k224At45, 35)},
       [](Game& g) { g.enemies.records[1].set_i16(536, 1); }},
      {"special golem",
       [](Game& g) { return play_enemy_special(g, 2); },
       {at_point(0x7100, k127At45, 28)}},
      {"special other", [](Game& g) { return play_enemy_special(g, 0); }, {}},
      {"world special",
       [](Game& g) { return play_world_special(g, kPoint); },
       {at_point(0x7101, 224, 13)}},
      {"damage",
       [](Game& g) { return play_player_damage(g, 0, 1); },
       {at(kOrigin, e(&T::dmg, 4), 127, 74)}},
      {"damage kind<0",
       [](Game& g) { return play_player_damage(g, 0, -3); },
       {at(kOrigin, e(&T::dmg, 0), 127, 74)}},
      {"damage not in play", [](Game& g) { return play_player_damage(g, 1, 1); }, {}},
      {"table 1",
       [](Game& g) { return play_table_sound(g, 1, kPoint); },
       {at_point(9, k100At45, 50)}},
      {"table 0",
       [](Game& g) { return play_table_sound(g, 0, kPoint); },
       {at_point(7, k224At45, 126)}},
      {"table -1", [](Game& g) { return play_table_sound(g, -1, kPoint); }, {}},
      {"table 2", [](Game& g) { return play_table_sound(g, 2, kPoint); }, {}},
      {"tile",
       [](Game& g) { return play_tile(g, kPoint, 3); },
       {at_point(e(&T::tile, 17), 127, 50)}},
      {"tile 7", [](Game& g) { return play_tile(g, kPoint, 7); }, {}},
      {"tile boss 34",
       [](Game& g) { return play_tile(g, kPoint, 3); },
       {at_point(0x2E0009, 127, 50)},
       tile17(0x260027, 34)},
      {"tile no boss",
       [](Game& g) { return play_tile(g, kPoint, 3); },
       {at_point(0x260027, 127, 50)},
       tile17(0x260027, -1)},
      {"tile loud",
       [](Game& g) { return play_tile(g, kPoint, 3); },
       {at_point(0x28002E, 180, 50)},
       tile17(0x28002E, -1)},
      {"tile loud 2",
       [](Game& g) { return play_tile(g, kPoint, 3); },
       {at_point(0x250002, 180, 50)},
       tile17(0x250002, -1)},
      {"tally sound",
       quiet([](Game& g) { play_tally_sound(g, 1, 100); }),
       {fixed(38, 127, 66, 20)}},
      {"tally 12 50",
       quiet([](Game& g) { play_tally_sound(g, 1, 50); }),
       {fixed(0x3B0003, 127, 66, 20)},
       world(12)},
      {"tally 12 100",
       quiet([](Game& g) { play_tally_sound(g, 1, 100); }),
       {fixed(0x3B0004, 127, 66, 20)},
       world(12)},
      {"tally 12 other",
       quiet([](Game& g) { play_tally_sound(g, 2, 7); }),
       {fixed(0x3B0008, 127, 66, 30)},
       world(12)},
      {"death",
       [](Game& g) { return play_player_death(g, 0); },
       {at(kOrigin, 1, 127, 8), at(kOrigin, e(&T::dievox, 1), 224, 7)}},
      {"death fixed voice",
       [](Game& g) { return play_player_death(g, 0); },
       {at(kOrigin, 1, 127, 8), at(kOrigin, 98, 224, 7)},
       flags(pf::kFlags, kFixedVoice)},
      {"death not in play", [](Game& g) { return play_player_death(g, 1); }, {}},
      {"barrel",
       [](Game& g) { return play_barrel(g, kPoint); },
       {at_point(e(&T::barrel, 2), k224At45, 85)}},
      {"poison barrel",
       [](Game& g) { return play_poison_barrel(g, kPoint); },
       {at_point(e(&T::poison_barrel, 2), k224At45, 85)}},
      {"barrel explode",
       [](Game& g) { return play_barrel_explode(g, kPoint); },
       {at_point(e(&T::barrel_explode, 2), k224At45, 85)}},
      {"chest empty",
       [](Game& g) { return play_chest_sound(g, kPoint, 0); },
       {at_point(46, k127At45, 24)}},
      {"chest",
       [](Game& g) { return play_chest_sound(g, kPoint, 2); },
       {at_point(9, k100At45, 50)}},
      {"chest no music",
       [](Game& g) { return play_chest_sound(g, kPoint, 2); },
       {},
       [](Game& g) { g.sound.tables->level_music.reset(); }},
      {"throw",
       [](Game& g) { return play_player_throw(g, 0); },
       {at(kOrigin, e(&T::throws, 1), 127, 42)}},
      {"throw kind 2",
       [](Game& g) { return play_player_throw(g, 0); },
       {at(kOrigin, 70, 127, 40)},
       flags(304, 2)},
      {"throw kind 4",
       [](Game& g) { return play_player_throw(g, 0); },
       {at(kOrigin, 67, 127, 40)},
       flags(304, 4)},
      {"throw special",
       [](Game& g) { return play_player_throw(g, 0); },
       {at(kOrigin, 66, 127, 40)},
       flags(304, 0x80002)},
      {"generator die",
       [](Game& g) { return play_generator_die(g, kPoint, 0); },
       {at_point(e(&T::gen_die, 2), k127At45, 81)}},
      {"generator die 10",
       [](Game& g) { return play_generator_die(g, kPoint, 24); },
       {at_point(0x2C0025, k127At45, 81)},
       world(10)},
      {"generator die boss",
       [](Game& g) { return play_generator_die(g, kPoint, 0); },
       {},
       [](Game& g) { g.globals.boss_type = 0; }},
      {"generator hit",
       [](Game& g) { return play_generator_hit(g, kPoint, 0); },
       {at_point(e(&T::gen_hit, 2), k180At45, 91)}},
      {"generator hit 10",
       [](Game& g) { return play_generator_hit(g, kPoint, 24); },
       {at_point(0x2C0024, k180At45, 91)},
       world(10)},
      {"pickup", quiet([](Game& g) { play_pickup(g, 0, 9, 0); }), {fixed(39, 127, 66, 10)}},
      {"pickup 9 0x1",
       quiet([](Game& g) { play_pickup(g, 0, 9, 0x101); }),
       {fixed(88, 127, 66, 10)}},
      {"pickup 9 0x100",
       quiet([](Game& g) { play_pickup(g, 0, 9, 0x300); }),
       {fixed(86, 180, 66, 10)}},
      {"pickup 9 0x200",
       quiet([](Game& g) { play_pickup(g, 0, 9, 0x600); }),
       {fixed(84, 180, 66, 10)}},
      {"pickup 9 0x400",
       quiet([](Game& g) { play_pickup(g, 0, 9, 0x400); }),
       {fixed(94, 127, 66, 10)}},
      {"pickup 6",
       quiet([](Game& g) { play_pickup(g, 0, 6, 0x200000); }),
       {fixed(41, 127, 66, 10)}},
      {"pickup 6 plain",
       quiet([](Game& g) { play_pickup(g, 0, 6, 0x1); }),
       {fixed(39, 127, 66, 10)}},
      {"pickup 15", quiet([](Game& g) { play_pickup(g, 0, 15, 0); }), {fixed(38, 127, 66, 10)}},
      {"severe",
       [](Game& g) { return play_player_severe(g, 0); },
       {at(kOrigin, e(&T::severe, 1), 224, 62)}},
      {"severe fixed voice",
       [](Game& g) { return play_player_severe(g, 0); },
       {at(kOrigin, 96, 224, 62)},
       flags(pf::kFlags, kFixedVoice)},
      {"severe blocked", [](Game& g) { return play_player_severe(g, 0); }, {}, flags(308, 0x10000)},
      {"rotator",
       [](Game& g) { return play_rotator(g, 0, kPoint); },
       {looping(e(&T::rotator_loop, 2), kPoint, 224, 114, kBehind)}},
  };
}

// The cue functions of the modules and screens.
std::vector<CueCase> cue_function_cases() {
  using namespace sound_cues;
  // Footstep arguments 1 and 2 read entry 1 * 5 + 2 = 7. Contact kinds 0, 1 and 2 choose between
  // three tables, each read by world.
  const auto e = entry_at;
  // Built once and copied into the legend cases. Legend 0 plays id 100 in any of the tested
  // worlds, even world 0, where legend 3 is silent. Legends 1 to 4 read the tables legend0 to
  // legend3 at entry 1 in world 2, and 5 is out of range. An empty request plays the same handle
  // without a position and with the fixed pan.
  const SoundRequest point = sound::request_at(kPoint);
  // The health beat gets louder in steps of 25 as health falls: 127 at 100, 152 at 25, 177 at 10.5
  // and 202 at 10 or 5. The limit at 10 belongs to the louder step. Legend 3 is the one row with
  // two events, since it stops the sound of legend 2 before starting its own. The throttled row
  // moves the clock to 5 so that enough time has passed for the sound to play.
  return {
      {"footstep",
       [](Game& g) { return play_footstep(g, 0, 1, 2); },
       {at(kOrigin, e(&T::walk, 7), 127, 125)}},
      {"shop refused", quiet(play_shop_refused), {fixed(10, 127, 48)}},
      {"cue 58", [](Game& g) { return play_cue_58(g, kPoint); }, {at_point(58, 180, 20)}},
      {"menu move", quiet(play_menu_move), {fixed(13, 127, 3)}},
      {"tower 1", quiet([](Game& g) { play_tower_cue(g, 1); }), {fixed(0xE00A3, 255, 10)}},
      {"tower 2", quiet([](Game& g) { play_tower_cue(g, 2); }), {fixed(22, 255, 10)}},
      {"tower 10", quiet([](Game& g) { play_tower_cue(g, 10); }), {fixed(0xE00AA, 255, 10)}},
      {"tower 14", quiet([](Game& g) { play_tower_cue(g, 14); }), {fixed(0xE00AB, 255, 10)}},
      {"tower 21", quiet([](Game& g) { play_tower_cue(g, 21); }), {fixed(0xE00A9, 255, 10)}},
      {"tower 3", quiet([](Game& g) { play_tower_cue(g, 3); }), {}},
      {"loop 102",
       [](Game& g) { return start_loop_102(g, kPoint); },
       {looping(102, kPoint, 127, 111, kBehind)}},
      {"cue 19", quiet(play_cue_19), {fixed(19, 224, 3)}},
      {"contact 0",
       [](Game& g) { return play_world_contact(g, 0, kPoint); },
       {at_point(e(&T::transport, 2), k127At45, 68)}},
      {"contact 1",
       [](Game& g) { return play_world_contact(g, 1, kPoint); },
       {at_point(e(&T::world_explosion, 2), k127At45, 101)}},
      {"contact 2",
       [](Game& g) { return play_world_contact(g, 2, kPoint); },
       {at_point(e(&T::world_hit, 2), k127At45, 100)}},
      {"contact world -3",
       [](Game& g) { return play_world_contact(g, 0, kPoint); },
       {at_point(e(&T::transport, 0), k127At45, 68)},
       world(-3)},
      {"contact world 14", [](Game& g) { return play_world_contact(g, 0, kPoint); }, {}, world(14)},
      {"cue 101", [](Game& g) { return play_cue_101(g, kPoint); }, {at_point(101, 127, 22)}},
      {"beat 5",
       quiet([](Game& g) { play_health_beat(g, 1); }),
       {fixed(0, 202, 9, 20)},
       health(5.0F)},
      {"beat 10",
       quiet([](Game& g) { play_health_beat(g, 1); }),
       {fixed(0, 202, 9, 20)},
       health(10.0F)},
      {"beat 10.5",
       quiet([](Game& g) { play_health_beat(g, 1); }),
       {fixed(0, 177, 9, 20)},
       health(10.5F)},
      {"beat 25",
       quiet([](Game& g) { play_health_beat(g, 1); }),
       {fixed(0, 152, 9, 20)},
       health(25.0F)},
      {"beat 100",
       quiet([](Game& g) { play_health_beat(g, 1); }),
       {fixed(0, 127, 9, 20)},
       health(100.0F)},
      {"player sound",
       [](Game& g) { return play_player_sound(g, 0, 77, 5); },
       {at(kSecond, 77, 224, 5)}},
      {"legend 0",
       [point](Game& g) { return play_legend_sound(g, 0, point); },
       {at_point(100, 224, 10)}},
      {"legend 1",
       [point](Game& g) { return play_legend_sound(g, 1, point); },
       {at_point(e(&T::legend0, 1), 224, 10)}},
      {"legend 2",
       [point](Game& g) { return play_legend_sound(g, 2, point); },
       {at_point(e(&T::legend1, 1), 224, 10)}},
      {"legend 3",
       [point](Game& g) { return play_legend_sound(g, 3, point); },
       {event::StopSound{.id = e(&T::legend1, 1)}, at_point(e(&T::legend2, 1), 224, 10)}},
      {"legend 4",
       [point](Game& g) { return play_legend_sound(g, 4, point); },
       {at_point(e(&T::legend3, 1), 224, 10)}},
      {"legend 5", [point](Game& g) { return play_legend_sound(g, 5, point); }, {}},
      {"legend world 0", [point](Game& g) { return play_legend_sound(g, 3, point); }, {}, world(0)},
      {"legend 0 world 0",
       [point](Game& g) { return play_legend_sound(g, 0, point); },
       {at_point(100, 224, 10)},
       world(0)},
      {"legend no position",
       [](Game& g) { return play_legend_sound(g, 1, SoundRequest{}); },
       {fixed(e(&T::legend0, 1), 224, 10)}},
      {"turbo 0",
       [](Game& g) { return play_turbo(g, 0, 0, 1); },
       {at(kOrigin, e(&T::turbo_a, 5), 224, 19)}},
      {"turbo 1",
       [](Game& g) { return play_turbo(g, 0, 1, 1); },
       {at(kOrigin, e(&T::turbo_b, 1), 224, 17)}},
      {"turbo 2",
       [](Game& g) { return play_turbo(g, 0, 2, 1); },
       {at(kOrigin, e(&T::turbo_c, 1), 224, 16)}},
      {"turbo fixed voice",
       [](Game& g) { return play_turbo(g, 0, 0, 1); },
       {at(kOrigin, 95, 224, 16)},
       flags(pf::kFlags, kFixedVoice)},
      {"turbo 3", [](Game& g) { return play_turbo(g, 0, 3, 1); }, {}},
      {"cue 17", quiet(play_cue_17), {fixed(17, 127, 3)}},
      {"cue 5", [](Game& g) { return play_cue_5(g, 0); }, {at(kThird, 5, 127, 19)}},
      {"throttled",
       [](Game& g) { return play_throttled_65(g, kPoint); },
       {at_point(65, k127At45, 40)},
       [](Game& g) { g.globals.time = 5.0F; }},
      {"tally loop",
       quiet([](Game& g) { set_tally_loop(g, true, 3); }),
       {looping(e(&T::tally, 3), std::nullopt, 224, 123, 127)}},
  };
}

// Pickups of kind 9 test their bits from the lowest up: 0x101 plays 88, 0x300 plays 86, 0x600
// plays 84, and 0x400 alone plays 94. With no bit set the plain sound 39 is used. The tally rows
// for world 12 pick the sound by amount, with separate ids for 50, 100 and anything else, while
// world 2 plays 38.
TEST(SoundCues, GameCuesPushTheirEvents) {
  run_cases(game_cue_cases());
}

TEST(SoundCues, CueFunctionsPushTheirEvents) {
  run_cases(cue_function_cases());
}

// Calls must still succeed here, since run_cases also checks the returned error. A missing audio
// table is therefore a quiet state for a cue and not a failure.
TEST(SoundCues, EveryCueIsSilentWithoutAnAudioTableButTheForcedStop) {
  std::vector<CueCase> cases = game_cue_cases();
  const std::vector<CueCase> more = cue_function_cases();
  cases.insert(cases.end(), more.begin(), more.end());
  for (CueCase& c : cases) {
    // A copy is needed because c.setup is replaced on the next line. A wrapper that went through
    // c.setup itself would end up calling itself without end.
    const auto setup = c.setup;
    c.setup = [setup](Game& g) {
      setup(g);
      // Cleared after the case's own setup, so that no case can bring the table back. The other
      // sound tables stay, and with them the handles that a stop event needs.
      g.sound.tables->audio_table = nullptr;
    };
    // Expected events are cut down to the stops. Legend 3 is the row this matters for: its
    // StopSound is still pushed, while the sound that would follow it is not.
    std::erase_if(c.events,
                  [](const GameEvent& e) { return !std::holds_alternative<event::StopSound>(e); });
  }
  run_cases(cases);
}

TEST(SoundCues, TheRotatorLoopsThenStops) {
  struct Step {
    std::int32_t state;
    std::int32_t start_of_stage;
    std::vector<GameEvent> events;
  };
  // Both handles are for world 2, the world of the fixture.
  const std::int32_t loop = entry_at(&T::rotator_loop, 2);
  const std::int32_t stop = entry_at(&T::rotator_stop, 2);
  const event::LoopSound started = looping(loop, kPoint, 224, 114, kBehind);
  // State 0 starts the loop once, and repeating it adds nothing. State 2 ends it, first with the
  // stop event and then with the stop sound; a second call finds no loop and plays just the stop
  // sound. State 1 keeps or starts the loop during a stage start and otherwise ends it without a
  // stop sound, as -1 does. The order of the rows matters, since each one begins from the state
  // the last one left.
  const std::vector<Step> steps = {
      {0, 0, {started}},
      {0, 0, {}},
      {2, 1, {}},  // a stage start keeps it going
      {2, 0, {event::StopSound{.id = loop}, one_shot(stop, kPoint, 224, 0, kBehind)}},
      {2, 0, {one_shot(stop, kPoint, 224, 0, kBehind)}},  // no longer looping
      {1, 1, {started}},
      {1, 0, {event::StopSound{.id = loop}}},
      {0, 0, {started}},
      {-1, 0, {event::StopSound{.id = loop}}},
  };
  // One game serves all the steps, because whether the loop is running is remembered in it.
  Game game = cue_game();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Emptied before each step, so the comparison sees the events of that step alone.
    game.events.clear();
    game.globals.start_of_stage = steps[i].start_of_stage;
    EXPECT_EQ(sound::play_rotator(game, steps[i].state, kPoint), std::nullopt);
    EXPECT_EQ(game.events, steps[i].events) << "step " << i;
  }
}

TEST(SoundCues, TheTallyLoopStartsOnceAndStopsOnce) {
  Game game = cue_game();
  const std::int32_t h = entry_at(&T::tally, 4);
  // Two calls to start and two to stop must give one event of each kind, so a caller may repeat
  // its request every frame without stacking loops.
  for (const bool on : {true, true, false, false}) sound_cues::set_tally_loop(game, on, 4);
  // The table has 14 entries, so 13 is the last valid index. Both 14 and -1 are ignored without an
  // event or a read outside the table.
  sound_cues::set_tally_loop(game, true, 14);  // past the table
  sound_cues::set_tally_loop(game, true, -1);
  const std::vector<GameEvent> expected{looping(h, std::nullopt, 224, 123, 127),
                                        event::StopSound{.id = h}};
  EXPECT_EQ(game.events, expected);
}

TEST(SoundCues, TheThrottledSoundPlaysOncePerSecond) {
  Game game = cue_game();
  std::vector<float> played;
  // The wait counts from the last time the sound played. After 1.0 the calls at 1.5 and 1.99 are
  // dropped, and 2.0 plays because exactly one second is enough. After that 2.5 is too early and
  // 3.25 plays.
  for (const float t : {1.0F, 1.5F, 1.99F, 2.0F, 2.5F, 3.25F}) {
    game.globals.time = t;
    game.events.clear();
    EXPECT_EQ(sound_cues::play_throttled_65(game, kPoint), std::nullopt);
    // Silence is no error here: a dropped call returns nullopt just as a played one does, so the
    // events are what tells them apart.
    if (!game.events.empty()) played.push_back(t);
  }
  EXPECT_EQ(played, (std::vector<float>{1.0F, 2.0F, 3.25F}));
  // The time stored is that of the call itself, 3.25, and not the 3.0 at which the sound first
  // became due.
  EXPECT_EQ(game.sound.tables->last_throttled_time, 3.25F);

  // A failing distance leaves the time where it was.
  game.globals.time = 10.0F;
  // At time 10 the wait is long over, so the call gets as far as the distance, and an infinite
  // position makes that fail. The time is stored only once the sound could be placed, so a failed
  // call does not hold back the next one.
  EXPECT_TRUE(sound_cues::play_throttled_65(game, {std::numeric_limits<float>::infinity(), 0, 0})
                  .has_value());
  EXPECT_EQ(game.sound.tables->last_throttled_time, 3.25F);
}

}  // namespace
}  // namespace zef::core
