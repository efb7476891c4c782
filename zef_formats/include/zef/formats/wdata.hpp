// WDATA level data: one 268-byte record per level and the tables the levels
// point into (enemies, sounds, per-level audio, cameras, boss cameras, maps)
// plus the world's name.
//
// The file is a chunk file. For each table tag only the first directory entry
// counts; its offset places the table (table rule, header size 8) and its
// count gives the number of fixed-size records. wdata::parse checks that every
// enemy and camera index a level holds points inside its table, so later code
// may index with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

inline constexpr std::size_t kLevelRecordSize = 268;
inline constexpr std::size_t kEnemyRecordSize = 24;
inline constexpr std::size_t kSoundRecordSize = 24;
inline constexpr std::size_t kLevelAudioRecordSize = 60;
inline constexpr std::size_t kCameraRecordSize = 108;
inline constexpr std::size_t kBossCameraRecordSize = 84;
inline constexpr std::size_t kMapFloats = 18;

// One LEVL record: the decoded fields and the whole record.
struct LevelEntry {
  std::uint32_t index = 0;  // position in the LEVL table
  std::uint32_t u32_at_0 = 0;
  std::uint16_t u16_at_4 = 0;
  std::string name;                             // short name, 4-byte field at 8
  std::uint32_t boss_type = 0;                  // at 68
  std::array<std::int16_t, 6> enemy_indexes{};  // at 76; negative = none
  std::int16_t camera_index = 0;                // at 88; a negative value is stored as 0
  std::int16_t boss_camera_index = 0;           // at 140; negative = none
  std::array<float, 5> f32_at_204{};            // at 204 ... 220
  std::array<std::uint8_t, kLevelRecordSize> raw{};
  bool operator==(const LevelEntry&) const = default;
};

struct EnemyEntry {
  std::uint32_t index = 0;  // position in the ENMY table
  std::uint32_t u32_at_0 = 0;
  std::uint32_t u32_at_4 = 0;
  std::string name;  // 8-byte field at 8
  std::array<std::uint8_t, kEnemyRecordSize> raw{};
  bool operator==(const EnemyEntry&) const = default;
};

struct SoundEntry {
  std::string name;  // 16-byte field at 0
  std::uint32_t u32_at_16 = 0;
  std::uint16_t u16_at_20 = 0;
  std::uint16_t u16_at_22 = 0;
  std::array<std::uint8_t, kSoundRecordSize> raw{};
  bool operator==(const SoundEntry&) const = default;
};

struct LevelAudio {
  std::string name;               // 16-byte field at 0
  std::uint16_t sound_index = 0;  // index into SNDS, unchecked here
  std::uint16_t u16_at_18 = 0;
  std::uint32_t u32_at_20 = 0;
  std::string second_name;  // 16-byte field at 24
  std::uint16_t u16_at_40 = 0;
  std::uint16_t u16_at_42 = 0;
  std::array<std::int16_t, 8> values{};  // at 44 ... 58
  std::array<std::uint8_t, kLevelAudioRecordSize> raw{};
  bool operator==(const LevelAudio&) const = default;
};

struct CameraEntry {
  float f32_at_8 = 0.0F;
  std::array<float, 3> vec_at_12{};
  std::array<float, 3> vec_at_24{};
  std::uint8_t u8_at_36 = 0;
  float f32_at_44 = 0.0F;
  float f32_at_48 = 0.0F;
  std::uint16_t u16_at_52 = 0;
  std::array<std::uint8_t, kCameraRecordSize> raw{};
  bool operator==(const CameraEntry&) const = default;
};

using BossCameraRecord = std::array<std::uint8_t, kBossCameraRecordSize>;
using MapRecord = std::array<float, kMapFloats>;

struct WorldData {
  std::vector<ChunkEntry> chunks;  // the whole directory, in order
  std::vector<LevelEntry> levels;
  std::vector<EnemyEntry> enemies;
  std::vector<SoundEntry> sounds;
  std::vector<LevelAudio> level_audio;
  std::vector<CameraEntry> cameras;
  std::vector<BossCameraRecord> boss_cameras;
  std::vector<MapRecord> maps;
  std::optional<std::string> world_name;
  bool operator==(const WorldData&) const = default;
};

namespace wdata {

inline constexpr std::uint64_t kSizeLimit = 0x400000;
inline constexpr std::uint32_t kChunkLimit = 64;

// Decodes a WDATA file; errors carry the label "WDATA".
ParseResult<WorldData> parse(Bytes bytes);

// The level's AUDS index (the i16 at byte 90 of its record, values below 1
// as 0), or nothing when the level number is outside the LEVL table.
std::optional<std::uint16_t> level_audio_index(const WorldData& data, std::int64_t level);

// The level's AUDS entry, or nullptr when the level or its index is out of range.
const LevelAudio* level_audio(const WorldData& data, std::int64_t level);

}  // namespace wdata
}  // namespace zef::formats
