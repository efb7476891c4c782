/*
 * Assembles in-memory game states that tests can start from. The builder's constructor fills a
 * game with in-play globals, fresh pads, enemy records and effect tables, and its chained setters
 * then write straight into that same game, so a later call overrides an earlier one on the same
 * field. Item definitions should be set before items are added. make_start_state builds a separate
 * start state and shares the in-play globals with the builder through set_in_play_globals.
 */
#include "zef/testkit/game_factory.hpp"

#include <string>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::testkit {

namespace {

// Seconds per tick at 30 ticks per second, as the console stores it.
constexpr float kSpf = zef::bits_float(0x3D08'8889U);

void set_in_play_globals(core::Globals& g) {
  g.spf = kSpf;
  g.vb_elapsed = 2;
  g.game_mode = core::game_mode::kInPlay;
  g.cur_world = 1;
  g.boss_type = -1;
  g.boss_index = -1;
  g.enemy_shrink = 1.0F;
  g.anim_time_scale = 1.0F;
}

}  // namespace

// The effect state is assigned as a whole before its experience tables are filled, since assigning
// it afterwards would discard them.
GameBuilder::GameBuilder() {
  set_in_play_globals(game_.globals);
  game_.player_state.pads = core::pad::new_pad_state();
  game_.player_state.pad_block = core::pad::new_pad_block();
  game_.enemies.records.resize(core::kEnemyRecords);
  core::enemies::size_side_tables(game_);
  game_.effects = core::effects::new_effect_state({});
  // Experience tables of every enemy type, worth nothing.
  for (auto& table : game_.effects.tables.experience) table.assign(core::kFxEnemyTypes, 0);
}

GameBuilder& GameBuilder::mode(std::uint32_t game_mode) {
  game_.globals.game_mode = game_mode;
  return *this;
}

GameBuilder& GameBuilder::world(std::int32_t cur_world, std::int32_t cur_level) {
  game_.globals.cur_world = cur_world;
  game_.globals.cur_level = cur_level;
  return *this;
}

// Writes just the play state and the translation, so the row's other fields keep what they held. A
// row past the player array stops at the assert.
GameBuilder& GameBuilder::player(std::size_t row, std::int32_t play_state,
                                 const core::Vec3& position) {
  ZEF_ASSERT(row < game_.players.size(), "player row " + std::to_string(row));
  core::PlayerRecord& p = game_.players[row];
  p.set_i32(core::player_field::kPlayState, play_state);
  core::record::write_vec3(p, core::player_field::kTranslation, position);
  return *this;
}

// Replaces the whole list, including definitions that item() added. With two definitions here,
// item(5) grows the list to six; calling this again with two would leave that item pointing past
// the end.
GameBuilder& GameBuilder::item_defs(std::vector<core::ItemDef> defs) {
  game_.items.defs = std::make_shared<const std::vector<core::ItemDef>>(std::move(defs));
  return *this;
}

GameBuilder& GameBuilder::item(std::uint32_t def, const core::Vec3& position) {
  core::ItemInstance& it = game_.items.instances.emplace_back();
  it.set_u32(core::item_field::kDefIndex, def);
  core::record::write_vec3(it, core::item_field::kPosition, position);
  // Every live item names a definition: the grid rebuild reads it.
  if (game_.items.defs->size() <= def) {
    // The shared list is const, so it is copied, grown and swapped in; anyone holding the former
    // pointer still sees the former list. With two definitions and def 5 the new size is 6, and
    // entries 2 to 5 are default ones.
    std::vector<core::ItemDef> defs = *game_.items.defs;
    defs.resize(std::size_t{def} + 1);
    game_.items.defs = std::make_shared<const std::vector<core::ItemDef>>(std::move(defs));
  }
  return *this;
}

GameBuilder& GameBuilder::world_file(std::vector<std::uint8_t> bytes) {
  game_.collision.world_anims.data =
      std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return *this;
}

// Replaces all the sound tables at once: apart from the audio table, they return to their
// defaults.
GameBuilder& GameBuilder::sound_on() {
  core::SoundTables tables;
  tables.audio_table = audio_table_presence_only();
  game_.sound.tables = std::move(tables);
  return *this;
}

GameBuilder& GameBuilder::level_record(core::ByteRecord record) {
  game_.level_record = std::move(record);
  return *this;
}

// Gives a non-null pointer to a default-constructed table, enough for code that merely checks
// whether a table is there.
std::shared_ptr<const formats::AudioTable> audio_table_presence_only() {
  return std::make_shared<const formats::AudioTable>();
}

core::StartState make_start_state() {
  core::StartState s;
  core::ClassData class0;
  class0.raw_hex.assign(512, 0);
  s.classes.emplace_back(std::move(class0));
  // Four players as text of zero digits, two digits for each byte of a player record.
  s.players.assign(4, std::string(2 * core::PlayerRecord::kSize, '0'));
  set_in_play_globals(s.globals);
  s.enemy_load.model.assign(45, 0);
  s.enemy_load.loaded.assign(45, 0);
  s.enemy_load.genfx.assign(45, 0);
  return s;
}

}  // namespace zef::testkit
