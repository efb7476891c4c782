// Fuzzes the CRITTER reader and the record name reader.
#include <cstddef>
#include <cstdint>

#include "zef/formats/critter.hpp"

// A rejected input is a normal result. A trap means the reader accepted data that breaks its own
// promises.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const auto critters = critter::parse(Bytes(data, size));
  if (!critters) return 0;
  if (critters->type_records.empty()) __builtin_trap();
  for (const CritterRecord& r : critters->type_records) {
    // Checked before read_name takes a range from the record's start.
    if (r.size() != 320) __builtin_trap();
    (void)critter::read_name(r, 0, 16);
  }
  return 0;
}
