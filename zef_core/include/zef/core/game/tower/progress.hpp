// The players' progress as the tower reads it: the per-class progress
// records inside the player records, team tests, open worlds and portals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/world.hpp"

namespace zef::core {

struct Game;

namespace tower {

// Offsets of the per-class progress record (two profile copies) and its words.
namespace progress {
inline constexpr std::size_t kFirstCopy = 3312;
inline constexpr std::size_t kSecondCopy = 7548;
inline constexpr std::size_t kSize = 180;
inline constexpr std::size_t kShards = 0;          // u16: bit n the shard of world n
inline constexpr std::size_t kRunes = 2;           // u16: bits 0-11 runes 1-12, bit 12 rune 13
inline constexpr std::size_t kGargCounts = 20;     // i16 x3, negative placed
inline constexpr std::size_t kCrystalCounts = 26;  // i16 x9, negative placed
inline constexpr std::size_t kWorldBytes = 6188;   // 14 bytes per class
inline constexpr std::size_t kWorlds = 14;
inline constexpr std::uint16_t kAllShardWorlds = 0x7FE;
inline constexpr std::uint16_t kAllRunes = 0x1FFF;
inline constexpr std::uint16_t kWindowShards = 0x1FE;
}  // namespace progress

// A point of the client's open-point table.
struct OpenPoint {
  std::int16_t index = 0;
  Vec3 position{};
};

bool in_game(const PlayerRecord& p);
bool is_special(const PlayerRecord& p);

// The byte offset of the player's class progress record (first or second copy).
std::size_t class_progress(const PlayerRecord& p, bool second);

// Whether the players in the game together hold every shard bit of `mask`.
bool team_has_progress(const Game& game, std::uint32_t mask);

// Whether tower world `world` is open.
bool is_unlocked(const Game& game, std::uint32_t world);

// The first live portal item with `code` (world << 8 | level).
std::optional<std::size_t> find_portal_item(const Game& game, std::int16_t code);
bool is_portal(const Game& game, std::size_t index);
std::int16_t portal_code(const Game& game, std::size_t index);

// The positions of the players in play, in player order, and their mean
// (the origin when none is in play).
std::vector<Vec3> players_in_play_positions(const Game& game);
Vec3 mean_player_position(const Game& game);

// The open point 0-12 nearest to the players' mean position; 0 when none is
// open.
std::size_t nearest_open_point(const Game& game, std::span<const OpenPoint> points,
                               std::span<const std::int32_t> worlds);

// The open tower section nearest to the players: the points are the world's
// player start locators (kind 7), each at the section its number names, and
// `world_order` gives each section's world; 0 when none is open.
std::int32_t nearest_open_section(const Game& game,
                                  std::span<const formats::WorldTransmitter> records,
                                  std::span<const std::int32_t> world_order);

}  // namespace tower

}  // namespace zef::core
