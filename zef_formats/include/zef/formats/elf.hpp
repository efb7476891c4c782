// The console executable: a 32-bit little-endian ELF file whose symbol table
// names the game's tuning tables.
//
// elf::parse reads the file header, the loadable program headers and every
// symbol table into an ElfFile, which borrows the file's bytes (the caller
// keeps them alive as long as the ElfFile). The lookups then serve bytes by
// virtual address (read_at), the bytes of a named data object (read_symbol)
// and the symbol record of a name (find_symbol); reads return borrowed spans
// of the file and never copy. Every failure is a ParseError labelled "ELF".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

// The file-backed part of one loadable program header.
struct LoadSegment {
  std::uint32_t p_offset = 0;  // where the segment's bytes start in the file
  std::uint32_t p_vaddr = 0;   // virtual address of its first byte
  std::uint32_t p_filesz = 0;  // how many of its bytes the file holds
  bool operator==(const LoadSegment&) const = default;
};

// Symbol type of a data object (the low four bits of st_info).
inline constexpr std::uint8_t kSymbolDataObject = 1;

struct SymbolInfo {
  std::uint32_t value = 0;  // st_value: the virtual address of a data object
  std::uint32_t size = 0;   // st_size
  std::uint8_t kind = 0;    // st_info & 0x0F
  bool operator==(const SymbolInfo&) const = default;
};

// Hash of symbol names that also accepts string_view keys, so that lookups
// need no temporary string.
struct SymbolNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using SymbolMap = std::unordered_map<std::string, SymbolInfo, SymbolNameHash, std::equal_to<>>;

struct ElfFile {
  Bytes data;                         // the whole file, borrowed
  std::vector<LoadSegment> segments;  // loadable program headers, in header order
  SymbolMap symbols;                  // name -> first symbol with that name
};

namespace elf {

// Largest file accepted (64 MiB).
inline constexpr std::uint64_t kMaxFileSize = 0x400'0000;
// Program and section header policies.
inline constexpr std::uint16_t kMinProgramHeaderSize = 32;
inline constexpr std::uint16_t kMinSectionHeaderSize = 40;
inline constexpr std::uint16_t kMaxProgramHeaders = 64;
inline constexpr std::uint16_t kMaxSectionHeaders = 1'024;
// A symbol table of this many bytes or more is refused (200,000 whole entries at most).
inline constexpr std::uint64_t kSymbolTableSizeLimit = 3'200'016;

// Parses the executable; `data` must outlive the result.
ParseResult<ElfFile> parse(Bytes data);

// The bytes [address, address + size) of the loaded image, from the first
// loadable segment whose file-backed part holds the whole range.
ParseResult<Bytes> read_at(const ElfFile& file, std::uint32_t address, std::uint32_t size);

// The bytes of the named data object (a symbol of kind 1 with a non-zero size).
ParseResult<Bytes> read_symbol(const ElfFile& file, std::string_view name);

// The name's symbol record, or nothing when the name is absent.
std::optional<SymbolInfo> find_symbol(const ElfFile& file, std::string_view name);

}  // namespace elf

}  // namespace zef::formats
