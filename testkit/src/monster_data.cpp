/*
 * Builds two kinds of monster test data: a type table of fixed length, and a chunk archive with a
 * blank TYPE record and, when a name is given, a DESC record.
 */
#include "zef/testkit/monster_data.hpp"

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"

namespace zef::testkit {

namespace {

constexpr std::size_t kTypeRecordSize = 320;
constexpr std::size_t kDescRecordSize = 48;

}  // namespace

std::vector<std::uint8_t> monster_type_table(std::span<const MonsterTypeRow> rows) {
  ZEF_ASSERT(rows.size() <= kMonsterTypeTableRows, "the monster type table has 44 rows");
  ByteWriter w;
  for (std::size_t i = 0; i < kMonsterTypeTableRows; ++i) {
    if (i < rows.size()) {
      w.i32(rows[i].code).fixed(rows[i].name, 16).fixed(rows[i].prefix, 16);
    } else {
      // Unused rows carry the code -1 and 32 zeros in place of the two 16-byte names, so each row
      // stays 36 bytes long.
      w.i32(-1).zeros(32);
    }
  }
  return w.take();
}

std::vector<std::uint8_t> critter_archive(const std::optional<std::string>& description_name,
                                          std::uint16_t kind) {
  ChunkFileBuilder b;
  b.chunk("TYPE", std::vector<std::uint8_t>(kTypeRecordSize), 1);
  if (description_name) {
    ByteWriter desc;
    // The kind sits at offset 32 of the 48-byte record.
    desc.fixed(*description_name, 16).pad_to(32).u16(kind).pad_to(kDescRecordSize);
    b.chunk("DESC", desc.take(), 1);
  }
  return b.build();
}

}  // namespace zef::testkit
