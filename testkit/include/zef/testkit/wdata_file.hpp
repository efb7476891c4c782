// Writer of WDATA level data files for tests: level records with their
// indexes, enemy, sound, audio, camera, boss-camera and map records, and the
// world name. Tables are written in the order LEVL, ENMY, SNDS, AUDS, CAMS,
// BCAM, MAPS, WRLD, each only when it has a record (WRLD when named).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/testkit/chunk_file.hpp"

namespace zef::testkit {

// The fields of a 268-byte level record that the tests set.
struct WdataLevel {
  std::string name = "L01";
  std::uint32_t u32_at_0 = 0;
  std::uint16_t u16_at_4 = 0;
  std::int32_t i32_at_12 = 0;  // after the 4-byte name at 8
  std::int32_t boss_type = -1;
  std::array<std::int16_t, 6> enemy_indexes{-1, -1, -1, -1, -1, -1};
  std::int16_t camera_index = 0;
  std::int16_t audio_index = 0;
  std::uint16_t map_index = 0;  // at 92; top bit set: no map
  std::int16_t boss_camera_index = -1;
  std::array<float, 5> start_floats{};  // at 204 ... 220
  // Further floats at byte offsets of the record, written last.
  std::vector<std::pair<std::size_t, float>> floats;

  std::vector<std::uint8_t> bytes() const;
};

class WdataBuilder {
 public:
  WdataBuilder& level(const WdataLevel& level);
  WdataBuilder& level_record(std::vector<std::uint8_t> record);  // 268 bytes
  // An ENMY record: type at 0, subtype at 4, 8-byte name at 8.
  WdataBuilder& enemy(std::uint32_t type, std::uint32_t subtype, std::string name = "");
  WdataBuilder& enemy_record(std::vector<std::uint8_t> record);  // 24 bytes
  // A SNDS record: 16-byte name, u32 at 16, u16 at 20 and 22.
  WdataBuilder& sound(std::string name, std::uint32_t u32_at_16 = 0, std::uint16_t u16_at_20 = 0,
                      std::uint16_t u16_at_22 = 0);
  WdataBuilder& level_audio_record(std::vector<std::uint8_t> record);  // 60 bytes
  WdataBuilder& camera_record(std::vector<std::uint8_t> record);       // 108 bytes
  WdataBuilder& boss_camera_record(std::vector<std::uint8_t> record);  // 84 bytes
  WdataBuilder& map(std::array<float, 18> values);
  WdataBuilder& world_name(std::string name);

  std::vector<std::uint8_t> build() const;
  // The chunk builder behind build(), for adding broken entries.
  ChunkFileBuilder chunks() const;

 private:
  std::vector<std::vector<std::uint8_t>> levels_, enemies_, sounds_, audio_, cameras_,
      boss_cameras_, maps_;
  std::optional<std::string> world_name_;
};

}  // namespace zef::testkit
