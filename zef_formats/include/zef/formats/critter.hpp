// CRITTER data: the critters' types, descriptions, nodes, moves, patterns,
// damage and sound-effect records as a chunk file.
//
// The reader only counts and bounds the records and copies them whole, one
// list per record kind; the critter code reads their fields. When a tag
// occurs more than once, the last chunk with it gives the list. A file must
// hold at least one TYPE record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

// One record copied out of the file (its size is the kind's record size).
using CritterRecord = std::vector<std::uint8_t>;

struct CritterData {
  std::vector<ChunkEntry> chunks;           // the whole directory, in order
  std::vector<CritterRecord> type_records;  // TYPE, 320 bytes each
  std::vector<CritterRecord> desc_records;  // DESC, 48
  std::vector<CritterRecord> adda_records;  // ADDA, 48
  std::vector<CritterRecord> node_records;  // NODE, 80
  std::vector<CritterRecord> move_records;  // MOVE, 144
  std::vector<CritterRecord> ptrn_records;  // PTRN, 80
  std::vector<CritterRecord> damg_records;  // DAMG, 80
  std::vector<CritterRecord> sfxx_records;  // SFXX, 80
  bool operator==(const CritterData&) const = default;
};

namespace critter {

inline constexpr std::uint64_t kSizeLimit = 0x400000;
inline constexpr std::uint32_t kChunkLimit = 64;
inline constexpr std::uint32_t kRecordCountLimit = 4096;

// Decodes a CRITTER WAD; errors carry the label "CRITTER".
ParseResult<CritterData> parse(Bytes bytes);

// The name field [offset, offset + width) of a record, up to its first zero
// byte, as lossy UTF-8. The field must lie inside the record.
std::string read_name(Bytes record, std::size_t offset, std::size_t width);

}  // namespace critter
}  // namespace zef::formats
