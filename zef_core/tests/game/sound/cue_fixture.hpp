// The game of the cue tests: player 0 in play at the origin (character 1,
// colour 1, class 2), a sound point 45 units away where the distance gain
// halves, and a listener ahead of both so that positional pans are -127
// while fixed pans stay 127. Every table entry is distinct.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sound_fixture.hpp"
#include "zef/core/game/sound/sound.hpp"

namespace zef::core::sound_test {

namespace pf = player_field;

// Player 0 has three points that differ in y, so the position in an event shows which of them a
// cue read.
inline constexpr Vec3 kOrigin{0, 0, 0};
inline constexpr Vec3 kPoint{0, 0, 45};
inline constexpr Vec3 kSecond{0, 1, 0};  // player 0's second point
inline constexpr Vec3 kThird{0, 2, 0};   // and third
inline constexpr std::int32_t kBehind = -127;

// The tables the cues read, with their sizes.
struct SizedTable {
  // A pointer to member names the table without a game, so one list can fill the tables of any
  // SoundTables object.
  HandleTable SoundTables::*field;
  std::size_t entries;
};

inline const std::vector<SizedTable>& all_tables() {
  // The order matters, as the place in this list sets the values cue_game writes. Tables of 14
  // entries that go by world hold one entry for each of the worlds 0 to 13.
  static const std::vector<SizedTable> tables = {{&SoundTables::throws, 8},
                                                 {&SoundTables::pain, 32},
                                                 {&SoundTables::severe, 8},
                                                 {&SoundTables::eat, 32},
                                                 {&SoundTables::eatsfx, 8},
                                                 {&SoundTables::poison, 8},
                                                 {&SoundTables::stolen, 8},
                                                 {&SoundTables::dievox, 8},
                                                 {&SoundTables::dmg, 20},
                                                 {&SoundTables::potion, 10},
                                                 {&SoundTables::tile, 98},
                                                 {&SoundTables::barrel, 14},
                                                 {&SoundTables::poison_barrel, 14},
                                                 {&SoundTables::rotator_loop, 14},
                                                 {&SoundTables::rotator_stop, 14},
                                                 {&SoundTables::barrel_explode, 14},
                                                 {&SoundTables::rock, 14},
                                                 {&SoundTables::leaf, 14},
                                                 {&SoundTables::door, 56},
                                                 {&SoundTables::gen_die, 14},
                                                 {&SoundTables::gen_hit, 14},
                                                 {&SoundTables::turbo_a, 32},
                                                 {&SoundTables::turbo_b, 8},
                                                 {&SoundTables::turbo_c, 8},
                                                 {&SoundTables::walk, 10},
                                                 {&SoundTables::tally, 14},
                                                 {&SoundTables::runes, 11},
                                                 {&SoundTables::transport, 14},
                                                 {&SoundTables::world_explosion, 14},
                                                 {&SoundTables::world_hit, 14},
                                                 {&SoundTables::lvl_snd, 144},
                                                 {&SoundTables::gwiz, 88},
                                                 {&SoundTables::legend0, 12},
                                                 {&SoundTables::legend1, 12},
                                                 {&SoundTables::legend2, 12},
                                                 {&SoundTables::legend3, 12}};
  return tables;
}

inline Game cue_game() {
  Game game = testkit::GameBuilder().world(2).player(0, 1, kOrigin).build();
  PlayerRecord& p = game.players[0];
  // The character, colour slot and class are not zero, so a cue that ignored one of them in a
  // table index would tend to land on another entry.
  p.set_i32(pf::kColourSlot, 1);
  p.set_i32(8, 1);   // character number
  p.set_i32(12, 2);  // class
  record::write_vec3(p, pf::kPosition, kSecond);
  record::write_vec3(p, pf::kCentre, kThird);
  p.set_f32(pf::kHealth, 200.0F);
  listen_at(game, {0, 0, 100}, {1, 0, 0});

  SoundTables t;
  t.audio_table = make_audio({{{"A", 1.0F}}, {{"B", 1.0F}, {"C", 1.0F}}});
  const auto& tables = all_tables();
  for (std::size_t k = 0; k < tables.size(); ++k) {
    HandleTable& table = t.*tables[k].field;
    table.resize(tables[k].entries);
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Each listed table gets its own block of 0x1000 values, far more than the longest, with 144
      // entries, needs. The door table is nineteenth, so its entry 11 holds 0x13000 + 11 =
      // 0x1300B.
      table[i] = static_cast<std::int32_t>(0x1000 * (k + 1) + i);
    }
  }
  // One pan per player: the cues without a position expect 10 for player 0, 20 for player 1 and 30
  // for player 2.
  t.player_pan = {10, 20, 30, 40, 50};
  t.level_music = MusicTable{.base = "M", .sections = 1, .variants = {1}, .sound_index = 1};
  // Zeros in the first row stand for defaults: it plays at volume 224 with priority 126. The
  // second row sets 100 and 50 itself, and it is also what a filled chest plays, through the sound
  // index of the level music.
  t.level_sounds = {{7, 0, 0}, {9, 100, 50}};
  // Type 3 is given column 2 and the other types keep -1, which silences their attack cue. This is
  // why the golem, type 29, has no attack sound.
  t.enemy_column.fill(-1);
  t.enemy_column[3] = 2;
  for (auto& row : t.enemy_rows) row.fill(-1);
  // The low digits of the handle are the row number, so an expected id such as 0x700A says
  // directly that row 10 was read.
  for (std::size_t r = 0; r < kEnemyRows; ++r)
    t.enemy_rows[r][2] = static_cast<std::int32_t>(0x7000 + r);
  t.golem_stomp = 0x7100;
  t.golem_born = 0x7101;
  t.player_names.fill(-1);
  t.player_names_short.fill(-1);
  // The flat index counts blocks of 68 made of rows of 17, so the filled places are 19 and 87. The
  // short table has a handle at 87 only and -1 elsewhere.
  t.player_names[0 * 68 + 1 * 17 + 2] = 0x10006;
  t.player_names[1 * 68 + 1 * 17 + 2] = 0x10007;
  t.player_names_short[1 * 68 + 1 * 17 + 2] = 0x10008;
  // The tables are moved, so t must not be used after this point.
  game.sound.tables = std::move(t);

  // Enemies at the sound point: 0 of type 3 with small words, 1 of type 3
  // with large ones, 2 a golem, 3 of a type outside the column table.
  const std::array<std::array<std::int32_t, 3>, 4> enemies{
      {{3, 0, 0}, {3, 3, 2}, {29, 0, 0}, {50, 0, 0}}};
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    EnemyRecord& e = game.enemies.records[i];
    e.set_i32(0, enemies[i][0]);
    e.set_i16(536, static_cast<std::int16_t>(enemies[i][1]));
    e.set_i16(538, static_cast<std::int16_t>(enemies[i][2]));
    record::write_vec3(e, 64, kPoint);
  }
  return game;
}

// The fixture's entry `index` of a table.
inline std::int32_t entry_at(HandleTable SoundTables::*table, std::size_t index) {
  // Built once, on first use, and kept const, so a test that changes its own game cannot shift the
  // expected handles. The checked access throws on an index past the table.
  static const Game game = cue_game();
  return ((*game.sound.tables).*table).at(index);
}

// One cue call and the events it must push, from the fixture.
struct CueCase {
  std::string name;
  std::function<StepError(Game&)> call;
  std::vector<GameEvent> events;
  // Runs on the fresh game before the call, and does nothing unless a case supplies its own.
  std::function<void(Game&)> setup = [](Game&) {};
};

// A cue that returns nothing.
inline std::function<StepError(Game&)> quiet(std::function<void(Game&)> f) {
  // The function is captured by value, so the wrapper stays valid after this call returns.
  return [f](Game& g) -> StepError {
    f(g);
    return std::nullopt;
  };
}

inline void run_cases(const std::vector<CueCase>& cases) {
  for (const CueCase& c : cases) {
    // A new game for each case keeps loops and times remembered by one cue from affecting the
    // next. The event list is compared whole, order included, so an empty list demands silence.
    Game game = cue_game();
    c.setup(game);
    EXPECT_EQ(c.call(game), std::nullopt) << c.name;
    EXPECT_EQ(game.events, c.events) << c.name;
  }
}

}  // namespace zef::core::sound_test
