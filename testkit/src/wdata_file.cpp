/*
 * Builds level data files as tagged chunks, one chunk per record table. The builder calls turn
 * their arguments into fixed-size byte records, or take finished records, and append them to
 * per-table lists. chunks() later joins each list into one chunk with its record count, in a fixed
 * tag order that does not depend on the order of the calls.
 */
#include "zef/testkit/wdata_file.hpp"

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

namespace {

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& record) {
  out.insert(out.end(), record.begin(), record.end());
}

void add_table(ChunkFileBuilder& b, std::string_view tag,
               const std::vector<std::vector<std::uint8_t>>& records) {
  // A table without records leaves its chunk out of the file altogether, rather than adding one
  // with a count of 0.
  if (records.empty()) return;
  std::vector<std::uint8_t> data;
  for (const auto& r : records) append(data, r);
  b.chunk(tag, std::move(data), static_cast<std::uint32_t>(records.size()));
}

}  // namespace

std::vector<std::uint8_t> WdataLevel::bytes() const {
  ByteWriter w;
  w.u32(u32_at_0).u16(u16_at_4).pad_to(8).fixed(name, 4).i32(i32_at_12);
  // Each pad_to names the absolute offset of the next field: boss_type sits at 68 and the enemy
  // indexes start at 76. Six of them take 12 bytes, which puts camera_index at 88, audio_index at
  // 90 and map_index at 92.
  w.pad_to(68).i32(boss_type).pad_to(76);
  for (std::int16_t i : enemy_indexes) w.i16(i);
  w.i16(camera_index).i16(audio_index).u16(map_index).pad_to(140).i16(boss_camera_index).pad_to(204);
  for (float f : start_floats) w.f32(f);
  w.pad_to(268);
  // Runs once the record has its full 268 bytes, so a float can fill padding or replace a named
  // field written above.
  for (const auto& [offset, value] : floats) w.put_f32(offset, value);
  return w.take();
}

WdataBuilder& WdataBuilder::level(const WdataLevel& level) {
  return level_record(level.bytes());
}

WdataBuilder& WdataBuilder::level_record(std::vector<std::uint8_t> record) {
  // level() passes through here too, so this check also catches a WdataLevel whose lists are too
  // long for the layout.
  ZEF_ASSERT(record.size() == 268, "level records have 268 bytes");
  levels_.push_back(std::move(record));
  return *this;
}

WdataBuilder& WdataBuilder::enemy(std::uint32_t type, std::uint32_t subtype, std::string name) {
  enemies_.push_back(ByteWriter().u32(type).u32(subtype).fixed(name, 8).pad_to(24).take());
  return *this;
}

WdataBuilder& WdataBuilder::enemy_record(std::vector<std::uint8_t> record) {
  // Takes a record of any length, while enemy() makes 24 bytes: two words, an 8-byte name and 8
  // bytes of padding.
  enemies_.push_back(std::move(record));
  return *this;
}

WdataBuilder& WdataBuilder::sound(std::string name, std::uint32_t u32_at_16,
                                  std::uint16_t u16_at_20, std::uint16_t u16_at_22) {
  sounds_.push_back(
      ByteWriter().fixed(name, 16).u32(u32_at_16).u16(u16_at_20).u16(u16_at_22).take());
  return *this;
}

WdataBuilder& WdataBuilder::level_audio_record(std::vector<std::uint8_t> record) {
  ZEF_ASSERT(record.size() == 60, "level audio records have 60 bytes");
  audio_.push_back(std::move(record));
  return *this;
}

WdataBuilder& WdataBuilder::camera_record(std::vector<std::uint8_t> record) {
  ZEF_ASSERT(record.size() == 108, "camera records have 108 bytes");
  cameras_.push_back(std::move(record));
  return *this;
}

WdataBuilder& WdataBuilder::boss_camera_record(std::vector<std::uint8_t> record) {
  ZEF_ASSERT(record.size() == 84, "boss camera records have 84 bytes");
  boss_cameras_.push_back(std::move(record));
  return *this;
}

WdataBuilder& WdataBuilder::map(std::array<float, 18> values) {
  ByteWriter w;
  for (float f : values) w.f32(f);
  maps_.push_back(w.take());
  return *this;
}

WdataBuilder& WdataBuilder::world_name(std::string name) {
  world_name_ = std::move(name);
  return *this;
}

ChunkFileBuilder WdataBuilder::chunks() const {
  ChunkFileBuilder b;
  add_table(b, "LEVL", levels_);
  add_table(b, "ENMY", enemies_);
  add_table(b, "SNDS", sounds_);
  add_table(b, "AUDS", audio_);
  add_table(b, "CAMS", cameras_);
  add_table(b, "BCAM", boss_cameras_);
  add_table(b, "MAPS", maps_);
  // The name chunk is a zero word plus 16 name bytes, 20 in all, and appears only after
  // world_name() was called.
  if (world_name_) b.chunk("WRLD", ByteWriter().u32(0).fixed(*world_name_, 16).take(), 1);
  return b;
}

std::vector<std::uint8_t> WdataBuilder::build() const {
  return chunks().build();
}

}  // namespace zef::testkit
