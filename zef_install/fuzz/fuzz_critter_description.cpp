// Fuzzes the DESC reader of critter archives: the chunk directory and the
// last description chunk, every read inside the archive (a 16-byte name is
// at most 48 bytes of UTF-8 with replacements).
#include <cstddef>
#include <cstdint>
#include <span>

#include "zef/install/level_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto description = zef::install::config::critter_description(std::span(data, size));
  if (description && *description && description->value().name.size() > 48) __builtin_trap();
  return 0;
}
