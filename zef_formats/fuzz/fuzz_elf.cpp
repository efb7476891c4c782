// Fuzzes the executable reader: parse, then look up and read symbols and
// ranges by address. Every read that succeeds must lie inside the input.
#include <cstddef>
#include <cstdint>

#include "zef/formats/elf.hpp"

namespace {

// Takes the input buffer as data and size, and traps if the view starts before it or ends after
// it. The volatile sum forces each byte to be loaded, so a memory checker can notice a bad view.
void check_inside(zef::formats::Bytes read, const std::uint8_t* data, std::size_t size) {
  if (read.data() < data || read.data() + read.size() > data + size) __builtin_trap();
  volatile std::uint8_t sum = 0;
  for (std::uint8_t b : read) sum = static_cast<std::uint8_t>(sum + b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  auto file = elf::parse(Bytes(data, size));
  if (!file) {
    (void)file.error().display();
    return 0;
  }
  std::size_t looked_up = 0;
  for (const auto& [name, info] : file->symbols) {
    // Caps the lookups at 64 symbols, which bounds the time spent on an input with a large symbol
    // table.
    if (looked_up++ == 64) break;
    const auto found = elf::find_symbol(*file, name);
    // A name taken from the symbol table must be found again with identical info.
    if (!found || *found != info) __builtin_trap();
    if (auto bytes = elf::read_symbol(*file, name)) check_inside(*bytes, data, size);
    // Starts one byte into the symbol, so reads that don't begin at a symbol's address are covered
    // too; a size of 8 asks for 4 bytes.
    if (auto bytes = elf::read_at(*file, info.value + 1, info.size / 2)) {
      check_inside(*bytes, data, size);
    }
  }
  for (const LoadSegment& s : file->segments) {
    if (auto bytes = elf::read_at(*file, s.p_vaddr, s.p_filesz)) check_inside(*bytes, data, size);
    (void)elf::read_at(*file, s.p_vaddr + s.p_filesz, 1);
    (void)elf::read_at(*file, s.p_vaddr - 1, 2);
  }
  // Addresses and sizes taken from the input itself.
  for (std::size_t i = 0; i + 8 <= size && i < 512; i += 8) {
    // Little-endian: bytes 01 02 03 04 give 0x04030201. The top byte is cast first because
    // shifting it as a signed int could reach the sign bit.
    const std::uint32_t address = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) |
                                  (static_cast<std::uint32_t>(data[i + 3]) << 24);
    const std::uint32_t length = data[i + 4] | (data[i + 5] << 8);
    if (auto bytes = elf::read_at(*file, address, length)) check_inside(*bytes, data, size);
  }
  (void)elf::find_symbol(*file, "diff_mul_tab.15");
  return 0;
}
