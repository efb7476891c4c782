/*
 * Collects objects, bitmaps and their definitions, then serialises them into one file image.
 * build() works in two passes: it first assigns an offset to every table, extra descriptor and
 * container, then writes the bytes in that same order. The offsets are also returned, so callers
 * can find a field in the image. A change to a record's size or to the order must be made in both
 * passes, and the closing assertion catches a difference in total size.
 */
#include "zef/testkit/objects_file.hpp"

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

ObjectsFileBuilder& ObjectsFileBuilder::object(ObjectSpec spec) {
  for (const ObjectPartSpec& p : spec.parts) {
    ZEF_ASSERT(p.container.size() >= 16 && p.container.size() % 16 == 0,
               "containers are whole 16-byte units");
  }
  objects_.push_back(std::move(spec));
  return *this;
}

ObjectsFileBuilder& ObjectsFileBuilder::bitmap(ObjectBitmapSpec spec) {
  bitmaps_.push_back(spec);
  return *this;
}

ObjectsFileBuilder& ObjectsFileBuilder::definition(std::string name, std::int16_t object_index,
                                                   std::uint16_t word_22) {
  definitions_.push_back(Definition{std::move(name), object_index, word_22});
  return *this;
}

ObjectsFileBuilder& ObjectsFileBuilder::bitmap_definition(std::string name,
                                                          std::int16_t bitmap_index,
                                                          std::uint32_t bytes_32) {
  bitmap_definitions_.push_back(Definition{std::move(name), bitmap_index, bytes_32});
  return *this;
}

BuiltObjectsFile ObjectsFileBuilder::build() const {
  BuiltObjectsFile out;
  // The header takes 160 bytes: 64 of filler, twelve 32-bit words, and 48 more of filler.
  std::uint32_t pos = 160;
  // Reserves count records of the given size and returns where they start.
  const auto place = [&pos](std::size_t count, std::uint32_t size) {
    const std::uint32_t at = pos;
    pos += static_cast<std::uint32_t>(count) * size;
    return at;
  };
  out.object_table = place(objects_.size(), 64);
  out.bitmap_table = place(bitmaps_.size(), 64);
  out.definition_table = place(definitions_.size(), 24);
  out.bitmap_definition_table = place(bitmap_definitions_.size(), 36);
  out.descriptor_start = pos;
  std::vector<std::uint32_t> more(objects_.size(), 0);
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const std::size_t parts = objects_[i].parts.size();
    // An object's first descriptor lies inside its own record, so only the others need room here:
    // three parts reserve 16 bytes. With fewer than two parts the offset stays 0.
    if (parts >= 2) more[i] = place(parts - 1, 8);
  }
  out.descriptor_end = pos;
  // Containers start on a 16-byte boundary, so 1000 moves up to 1008; align(16) below writes the
  // matching gap.
  pos = (pos + 15) & ~15U;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    std::vector<std::uint32_t> descriptors, containers;
    for (std::size_t k = 0; k < objects_[i].parts.size(); ++k) {
      descriptors.push_back(k == 0 ? out.object_offset(i) + 16
                                   : more[i] + 8 * static_cast<std::uint32_t>(k - 1));
      containers.push_back(pos);
      pos += static_cast<std::uint32_t>(objects_[i].parts[k].container.size());
    }
    out.descriptors.push_back(std::move(descriptors));
    out.containers.push_back(std::move(containers));
  }
  const std::uint32_t file_size = pos;

  ByteWriter w;
  // Each filler byte holds the low byte of its own offset, here and after the header words.
  for (int i = 0; i < 64; ++i) w.u8(static_cast<std::uint8_t>(i));
  w.u32(kObjectsFileVersion)
      .u32(static_cast<std::uint32_t>(objects_.size()))
      .u32(static_cast<std::uint32_t>(bitmaps_.size()))
      .u32(static_cast<std::uint32_t>(definitions_.size()))
      .u32(static_cast<std::uint32_t>(bitmap_definitions_.size()))
      .u32(out.object_table)
      .u32(out.bitmap_table)
      .u32(out.definition_table)
      .u32(out.bitmap_definition_table)
      .u32(out.descriptor_start)
      .u32(out.descriptor_end)
      .u32(file_size);
  for (int i = 112; i < 160; ++i) w.u8(static_cast<std::uint8_t>(i));

  const auto descriptor = [&w](const ObjectPartSpec& p) {
    // The container's size is stored in 16-byte units, so 48 bytes are written as 3; object() has
    // checked that it divides evenly.
    w.u16(static_cast<std::uint16_t>(p.container.size() / 16))
        .u16(p.bitmap_a)
        .u16(p.bitmap_b)
        .u16(p.word_6);
  };
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const ObjectSpec& o = objects_[i];
    w.u32(0).f32(o.scalar).u32(o.word_8).u32(static_cast<std::uint32_t>(o.parts.size()));
    if (o.parts.empty()) {
      // An object without parts keeps the 8 bytes of its descriptor as zeros, which holds the
      // record at 64 bytes.
      w.zeros(8);
    } else {
      descriptor(o.parts[0]);
    }
    // Only the first container's offset is stored; the object's others follow it without gaps, so
    // their places come from the descriptor sizes.
    w.u32(more[i]).u32(o.parts.empty() ? 0 : out.containers[i][0]).u32(o.word_32).u32(o.word_36);
    w.zeros(24);
  }
  for (const ObjectBitmapSpec& b : bitmaps_) {
    w.u8(b.format).zeros(7).u16(b.word_8).zeros(2).u32(b.data_offset).zeros(6);
    w.u16(b.size_a).u16(b.size_b).zeros(6).u64(b.word_32).zeros(24);
  }
  for (const Definition& d : definitions_) {
    // The extra value entered through definition() as 16 bits, so narrowing it loses nothing.
    w.fixed(d.name, 16).zeros(4).i16(d.index).u16(static_cast<std::uint16_t>(d.extra));
  }
  for (const Definition& d : bitmap_definitions_) w.fixed(d.name, 30).i16(d.index).u32(d.extra);
  for (const ObjectSpec& o : objects_) {
    // Starts at 1 because part 0's descriptor is already in the object record.
    for (std::size_t k = 1; k < o.parts.size(); ++k) descriptor(o.parts[k]);
  }
  w.align(16);
  for (const ObjectSpec& o : objects_) {
    for (const ObjectPartSpec& p : o.parts) w.bytes(p.container);
  }
  ZEF_ASSERT(w.size() == file_size, "OBJECTS layout and writer disagree");
  out.bytes = w.take();
  return out;
}

}  // namespace zef::testkit
