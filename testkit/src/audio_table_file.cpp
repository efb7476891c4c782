/*
 * Builds the bytes of an audio table file for tests: a header of six 32-bit words, then bank
 * records, sound records and a free tail. Bank and sound calls append finished records to two
 * separate byte lists, so they may be mixed in any order, and build joins the lists.
 */
#include "zef/testkit/audio_table_file.hpp"

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

AudioTableBuilder& AudioTableBuilder::bank(std::string name, std::uint16_t first_sound,
                                           std::uint16_t sound_count, std::string second_name,
                                           std::uint32_t word32) {
  // A bank record takes 44 bytes, and the sound count goes in before the first sound, the reverse
  // of the parameter order.
  const auto record = ByteWriter()
                          .fixed(name, 16)
                          .fixed(second_name, 16)
                          .u32(word32)
                          .u16(sound_count)
                          .u16(first_sound)
                          .u32(0)
                          .take();
  banks_.insert(banks_.end(), record.begin(), record.end());
  return *this;
}

AudioTableBuilder& AudioTableBuilder::sound(std::string name, std::uint32_t handle, float length) {
  ZEF_ASSERT(name.size() <= 16, "sound names have at most 16 bytes");
  const auto record = ByteWriter().fixed(name, 16).u32(handle).f32(length).u32(0).take();
  sounds_.insert(sounds_.end(), record.begin(), record.end());
  return *this;
}

AudioTableBuilder& AudioTableBuilder::tail(std::vector<std::uint8_t> bytes) {
  tail_ = std::move(bytes);
  return *this;
}

std::vector<std::uint8_t> AudioTableBuilder::build() const {
  // Two banks put bank_end 88 bytes past kBankTableStart.
  const auto bank_end = static_cast<std::uint32_t>(kBankTableStart + banks_.size());
  ByteWriter w;
  w.u32(0x11).u32(0x22).u32(0x33).u32(0x44).u32(kBankTableStart).u32(bank_end);
  w.bytes(banks_).bytes(sounds_).bytes(tail_);
  return w.take();
}

}  // namespace zef::testkit
