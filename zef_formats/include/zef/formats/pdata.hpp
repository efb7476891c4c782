// PDATA player data: the class data of one player class as a chunk file.
//
// A PDATA chunk's length is not stored: a chunk runs from its offset to the
// next boundary of the file (the next larger chunk offset, the directory or
// the file's end). Every file must hold a PDAT chunk of at least 0x180 bytes;
// its first 0x180 bytes are the class's PDAT block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

inline constexpr std::size_t kPdatBlockSize = 0x180;

// One directory entry with a copy of its bytes.
struct PlayerChunk {
  std::string tag;
  std::vector<std::uint8_t> data;
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  std::uint32_t extra = 0;
  bool operator==(const PlayerChunk&) const = default;
};

struct PlayerData {
  std::vector<PlayerChunk> chunks;                  // in directory order
  std::array<std::uint8_t, kPdatBlockSize> pdat{};  // from the first PDAT chunk
  bool operator==(const PlayerData&) const = default;
};

namespace pdata {

inline constexpr std::uint64_t kSizeLimit = 0x100000;
inline constexpr std::uint32_t kChunkLimit = 16;

// Decodes a PDATA file; errors carry the label "PDATA".
ParseResult<PlayerData> parse(Bytes bytes);

// The first chunk whose tag reads `tag` ("SFXX", "DAMG", "PDAT"), or nullptr.
const PlayerChunk* find_chunk(const PlayerData& data, std::string_view tag);

}  // namespace pdata
}  // namespace zef::formats
