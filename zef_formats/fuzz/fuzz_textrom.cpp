// Fuzzes the TEXTROM reader and its lookups.
#include <cstddef>
#include <cstdint>

#include "zef/formats/textrom.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  auto rom = textrom::parse(Bytes(data, size));
  if (!rom) return 0;
  // Looks up names the file itself supplied. The results are dropped, so this exercises the
  // lookups without checking which record they return.
  for (const TextList& list : rom->lists) (void)textrom::find_list(*rom, list.name);
  for (const TextDef& def : rom->definitions) (void)textrom::find_def(*rom, def.name);
  return 0;
}
