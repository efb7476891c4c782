// Helpers of the save store tests: saved characters and store folders.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "zef/core/save/save.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::core::save_test {

using Buffer = std::vector<std::uint8_t>;

// A 4,212-byte saved character: name at 0, class at 8, the 16-bit value at
// 14, and a marker spread over the rest so that characters differ.
inline Buffer character(std::string_view name, std::uint16_t class_id = 3,
                        std::uint16_t value14 = 0x0102, std::uint8_t marker = 1) {
  Buffer b(save::kRegionSize, 0);
  for (std::size_t i = 0; i < name.size() && i < 8; ++i) b[i] = static_cast<std::uint8_t>(name[i]);
  b[8] = static_cast<std::uint8_t>(class_id);
  b[9] = static_cast<std::uint8_t>(class_id >> 8);
  b[14] = static_cast<std::uint8_t>(value14);
  b[15] = static_cast<std::uint8_t>(value14 >> 8);
  for (std::size_t i = 16; i < b.size(); i += 97) b[i] = marker;
  return b;
}

// The region of the envelope in a file, or the error of reading or checking it.
inline save::Result<Buffer> region_in(const std::filesystem::path& path) {
  auto envelope = save::read_envelope(path);
  if (!envelope) return std::unexpected(envelope.error());
  return save::check_region(*envelope);
}

inline std::string no_such_file() {
  return std::generic_category().message(ENOENT);
}

// A store on a fresh temporary folder.
struct StoreFolder {
  testkit::TempDir dir{"zef-save"};
  SaveStore store = *SaveStore::open(dir.path());

  std::filesystem::path operator/(std::string_view name) const { return dir / name; }
  // The envelope text of a save of `slot`, as the store writes it.
  static std::string envelope_text(std::uint32_t slot, const Buffer& region,
                                   std::string_view source = "new", std::uint64_t sequence = 0) {
    SaveEnvelope e = *save::make_envelope(slot, source, region);
    e.sequence = sequence;
    return save::envelope_json(e);
  }
  void put(std::string_view name, std::string_view text) const { dir.write_text(name, text); }
};

}  // namespace zef::core::save_test
