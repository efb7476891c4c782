// Small but complete game states for tests, made without console data.
//
// `GameBuilder` starts from one level in play (world 1, level 0, 30 ticks per
// second) with four absent players, a fresh pad state, 25 enemy records with
// their side tables, 64 free effect slots and empty item tables; its setters
// change that state step by step. `make_start_state` gives a schema-6 start state of four zero
// player records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zef/core/game/state/game.hpp"

namespace zef::testkit {

class GameBuilder {
 public:
  GameBuilder();

  // Globals `game_mode`.
  GameBuilder& mode(std::uint32_t game_mode);
  // Globals `cur_world` and `cur_level`.
  GameBuilder& world(std::int32_t cur_world, std::int32_t cur_level = 0);
  // Player `row`'s play-state word and matrix translation (bytes 80-91).
  GameBuilder& player(std::size_t row, std::int32_t play_state, const core::Vec3& position = {});
  // The shared item definition table.
  GameBuilder& item_defs(std::vector<core::ItemDef> defs);
  // Appends a live item instance of definition `def` at `position`.
  GameBuilder& item(std::uint32_t def, const core::Vec3& position = {});
  // The level's world file bytes, shared by the world animation set.
  GameBuilder& world_file(std::vector<std::uint8_t> bytes);
  // Sound tables that hold an audio table, so that sounds are pushed as events.
  GameBuilder& sound_on();
  // The current level record.
  GameBuilder& level_record(core::ByteRecord record);

  // The game state built so far (for edits the setters do not cover).
  core::Game& game() { return game_; }
  core::Game build() const { return game_; }

 private:
  core::Game game_;
};

inline core::Game make_game() {
  return GameBuilder().build();
}

// An empty audio table: sound is on, but no handle resolves (every length
// lookup gives -1).
std::shared_ptr<const formats::AudioTable> audio_table_presence_only();

// A start state of schema 6: four zero player records in hexadecimal, one
// class record of 512 zero bytes, the Globals defaults of a level in play on
// world 1, and enemy load tables of 45 entries.
core::StartState make_start_state();

}  // namespace zef::testkit
