// Builder of synthetic console executables: 32-bit little-endian ELF files
// with loadable segments, named data objects, function symbols and symbol
// tables, plus knobs for the malformed files that the reader must refuse.
//
// Typical use:
//
//   ElfImage exe = ElfBuilder()
//                      .object_words("enemy_table", {1, 2, 3})           // next free address
//                      .object("diff_mul_tab.15", bytes, 0x0024'A000)   // at a given address
//                      .data(0x0021'F6C8, le_words({7}))                // bytes with no symbol
//                      .build();
//
// Objects and plain data are gathered into loadable data segments (blocks
// closer than kDataMergeGap share one segment, the gap filled with zeros);
// segments added with segment() stay exactly as given and come first in
// program-header order. Every symbol table has its own string table and
// starts with the null symbol.
//
// File layout: file header, program headers, segment bytes (each at a
// 16-byte aligned file offset), then per symbol table its entries and its
// strings, then the section header table (section 0 is the null section;
// each symbol table is followed by its string table). ElfImage reports where
// everything went so that a test can patch single fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::testkit {

// Symbol types (the low four bits of st_info).
inline constexpr std::uint8_t kSymNoType = 0;
inline constexpr std::uint8_t kSymObject = 1;
inline constexpr std::uint8_t kSymFunc = 2;
// Binding of the symbols the builder makes (st_info = binding << 4 | type).
inline constexpr std::uint8_t kSymGlobal = 1;

// Program header and section types.
inline constexpr std::uint32_t kPtNull = 0;
inline constexpr std::uint32_t kPtLoad = 1;
inline constexpr std::uint32_t kShtNull = 0;
inline constexpr std::uint32_t kShtSymtab = 2;
inline constexpr std::uint32_t kShtStrtab = 3;

// Data blocks closer than this share one segment.
inline constexpr std::uint32_t kDataMergeGap = 0x1000;
// Where objects without an explicit address are placed, one after another.
inline constexpr std::uint32_t kDefaultDataAddress = 0x0040'0000;

// Little-endian bytes of 32-bit words and floats, for object contents.
std::vector<std::uint8_t> le_words(std::span<const std::uint32_t> words);
std::vector<std::uint8_t> le_words(std::initializer_list<std::uint32_t> words);
std::vector<std::uint8_t> le_floats(std::span<const float> values);
std::vector<std::uint8_t> le_floats(std::initializer_list<float> values);

// A built file and where its parts went.
struct ElfImage {
  struct SymbolTable {
    std::uint32_t section_index = 0;  // the symbol table's section; its strings are at +1
    std::uint32_t offset = 0;         // file offset of entry 0
    std::uint32_t size = 0;           // sh_size as written
    std::uint32_t strtab_offset = 0;
    std::uint32_t strtab_size = 0;    // sh_size of the string table as written
  };

  std::vector<std::uint8_t> bytes;
  std::uint32_t phoff = 0;
  std::uint32_t shoff = 0;
  std::vector<std::uint32_t> segment_offsets;  // p_offset of each program header, in order
  std::vector<SymbolTable> symbol_tables;

  std::uint32_t program_header_at(std::size_t i) const;
  std::uint32_t section_header_at(std::size_t i) const;
  std::uint32_t symbol_entry_at(std::size_t table, std::size_t entry) const;

  // Overwrite single fields of the built file.
  void put_u8(std::size_t offset, std::uint8_t v);
  void put_u16(std::size_t offset, std::uint16_t v);
  void put_u32(std::size_t offset, std::uint32_t v);
};

class ElfBuilder {
 public:
  ElfBuilder();

  // A loadable segment holding `bytes` at `vaddr` (p_filesz = bytes.size()).
  ElfBuilder& segment(std::uint32_t vaddr, std::vector<std::uint8_t> bytes);
  // A program header written as given, with no bytes placed (any type).
  ElfBuilder& program_header(std::uint32_t type, std::uint32_t offset, std::uint32_t vaddr,
                             std::uint32_t filesz);

  // A sized data object: `bytes` placed at `address` (default: the next free
  // 16-byte aligned address from kDefaultDataAddress) and a global OBJECT
  // symbol of that name and size in the current symbol table.
  ElfBuilder& object(std::string_view name, std::vector<std::uint8_t> bytes,
                     std::optional<std::uint32_t> address = std::nullopt);
  ElfBuilder& object_words(std::string_view name, std::span<const std::uint32_t> words,
                           std::optional<std::uint32_t> address = std::nullopt);
  ElfBuilder& object_words(std::string_view name, std::initializer_list<std::uint32_t> words,
                           std::optional<std::uint32_t> address = std::nullopt);
  ElfBuilder& object_floats(std::string_view name, std::initializer_list<float> values,
                            std::optional<std::uint32_t> address = std::nullopt);
  // Bytes placed at `address` in a data segment, with no symbol.
  ElfBuilder& data(std::uint32_t address, std::vector<std::uint8_t> bytes);

  // A global FUNC symbol (no bytes placed).
  ElfBuilder& function(std::string_view name, std::uint32_t address, std::uint32_t size);
  // Any symbol entry: st_info as given.
  ElfBuilder& symbol(std::string_view name, std::uint32_t value, std::uint32_t size,
                     std::uint8_t info);
  // A symbol entry whose st_name is written as given (no string added).
  ElfBuilder& symbol_with_name_offset(std::uint32_t st_name, std::uint32_t value,
                                      std::uint32_t size, std::uint8_t info);
  // Starts another symbol table with its own string table; later symbols go there.
  ElfBuilder& symbol_table();
  // A section of any type with no bytes placed.
  ElfBuilder& section(std::uint32_t type, std::uint32_t offset = 0, std::uint32_t size = 0,
                      std::uint32_t link = 0);

  // Knobs for malformed files (applied to the current symbol table where they name one).
  ElfBuilder& ident(std::size_t index, std::uint8_t value);  // e_ident byte: 4 class, 5 encoding
  ElfBuilder& phentsize(std::uint16_t v);
  ElfBuilder& phnum(std::uint16_t v);
  ElfBuilder& shentsize(std::uint16_t v);
  ElfBuilder& shnum(std::uint16_t v);
  ElfBuilder& symtab_size(std::uint32_t sh_size);  // sh_size of the symbol table
  ElfBuilder& strtab_size(std::uint32_t sh_size);  // sh_size of its string table
  ElfBuilder& symtab_link(std::uint32_t sh_link);  // sh_link of the symbol table

  // Address of a data object made by object().
  std::uint32_t address_of(std::string_view name) const;

  ElfImage build() const;

 private:
  struct Block {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct ProgramHeader {
    std::uint32_t type = kPtLoad;
    std::uint32_t offset = 0;  // for raw headers
    std::uint32_t vaddr = 0;
    std::uint32_t filesz = 0;  // for raw headers
    std::optional<std::vector<std::uint8_t>> bytes;  // placed by the builder when present
  };
  struct Symbol {
    std::optional<std::string> name;
    std::uint32_t st_name = 0;  // used when name is absent
    std::uint32_t value = 0;
    std::uint32_t size = 0;
    std::uint8_t info = 0;
  };
  struct Table {
    std::vector<Symbol> symbols;
    std::optional<std::uint32_t> symtab_size;
    std::optional<std::uint32_t> strtab_size;
    std::optional<std::uint32_t> link;
    std::size_t order = 0;  // position among the sections
  };
  struct RawSection {
    std::uint32_t type = 0, offset = 0, size = 0, link = 0;
    std::size_t order = 0;
  };

  std::vector<ProgramHeader> data_segments() const;

  std::vector<ProgramHeader> program_headers_;
  std::vector<Block> blocks_;
  std::vector<std::pair<std::string, std::uint32_t>> object_addresses_;
  std::vector<Table> tables_;
  std::vector<RawSection> raw_sections_;
  std::size_t section_order_ = 0;
  std::uint32_t next_address_ = kDefaultDataAddress;
  std::uint8_t ident_[16] = {};
  std::optional<std::uint16_t> phentsize_, phnum_, shentsize_, shnum_;
};

}  // namespace zef::testkit
