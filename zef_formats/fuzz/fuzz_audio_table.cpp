// Fuzzes the audio table reader and name lookups over its own names.
#include <cstddef>
#include <cstdint>

#include "zef/formats/audio_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const auto table = audio::parse_table(Bytes(data, size));
  if (!table) return 0;
  if (table->handles.size() != table->sounds.size()) __builtin_trap();
  for (const AudioTableSound& s : table->sounds) (void)audio::find_sound(*table, s.name);
  for (const AudioBank& b : table->banks) (void)audio::find_sound(*table, b.name);
  return 0;
}
