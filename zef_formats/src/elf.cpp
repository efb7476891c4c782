/*
 * Parses a 32-bit little-endian ELF file into its loadable segments and a map of symbols by name,
 * then serves bytes by virtual address or symbol. parse checks the header, collects segments, then
 * sections, and fills the map from the symbol tables. read_symbol finds a name in that map and
 * passes its address and size to read_at, which translates them to a file position through the
 * segments. The bytes returned are views into the file's data, so that data must stay alive while
 * they are used.
 */
#include "zef/formats/elf.hpp"

#include <cstring>

#include <fmt/format.h>

#include "zef/base/text.hpp"

namespace zef::formats {

namespace {

constexpr std::string_view kLabel = "ELF";

// File header fields.
constexpr std::uint64_t kFileHeaderSize = 52;
constexpr std::uint64_t kClass = 4;
constexpr std::uint64_t kEncoding = 5;
constexpr std::uint64_t kPhoff = 28;
constexpr std::uint64_t kShoff = 32;
constexpr std::uint64_t kPhentsize = 42;
constexpr std::uint64_t kPhnum = 44;
constexpr std::uint64_t kShentsize = 46;
constexpr std::uint64_t kShnum = 48;
constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kLittleEndian = 1;

// Program header fields (the first 32 bytes are read).
constexpr std::uint64_t kProgramHeaderRead = 32;
// These offsets are relative to the start of one entry. The distance between entries comes from
// the file header, so entries longer than the part read here work as well.
constexpr std::uint64_t kPType = 0;
constexpr std::uint64_t kPOffset = 4;
constexpr std::uint64_t kPVaddr = 8;
constexpr std::uint64_t kPFilesz = 16;
constexpr std::uint32_t kLoadable = 1;

// Section header fields (the first 40 bytes are read).
constexpr std::uint64_t kSectionHeaderRead = 40;
constexpr std::uint64_t kShType = 4;
constexpr std::uint64_t kShOffset = 16;
constexpr std::uint64_t kShSize = 20;
constexpr std::uint64_t kShLink = 24;
constexpr std::uint32_t kSymbolTable = 2;

// Symbol entry fields.
constexpr std::uint64_t kSymbolEntrySize = 16;
constexpr std::uint64_t kStName = 0;
constexpr std::uint64_t kStValue = 4;
constexpr std::uint64_t kStSize = 8;
constexpr std::uint64_t kStInfo = 12;

// Holds the few section header fields that symbol loading needs. A section's place in the vector
// is its section number, which link refers to, so no section may be left out when the vector is
// built.
struct Section {
  std::uint32_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t link = 0;
};

std::unexpected<ParseError> fail(const ByteReader& r, std::uint64_t offset,
                                 std::string_view message) {
  return std::unexpected(r.error_at(offset, message));
}

// Indexes the first six bytes directly, so parse must have checked the header size before calling
// it. The file size limit is tested here too and gives the same error.
bool supported_ident(Bytes data) {
  return data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F' &&
         data[kClass] == kClass32 && data.size() <= elf::kMaxFileSize &&
         data[kEncoding] == kLittleEndian;
}

// Adds the entries of one symbol table to the map; the first name wins.
std::optional<ParseError> read_symbols(const ByteReader& r, const Section& symtab,
                                       const std::vector<Section>& sections, SymbolMap& symbols) {
  // For a symbol table, link is the number of the section that holds its names.
  if (symtab.link >= sections.size()) {
    return r.error_at(symtab.offset, "symbol string table missing");
  }
  const auto table = r.range(symtab.offset, symtab.size);
  if (!table) return table.error();
  const Section& strtab = sections[symtab.link];
  const auto strings_range = r.range(strtab.offset, strtab.size);
  if (!strings_range) return strings_range.error();
  // The size is capped before the map reserves room for the symbols.
  if (symtab.size >= elf::kSymbolTableSizeLimit) {
    return r.error_at(symtab.offset, "symbol count policy exceeded");
  }
  const Bytes strings = r.bytes(*strings_range);
  // Bytes after the last whole 16-byte entry are ignored: a size of 40 gives 2 symbols.
  const std::uint64_t count = table->size() / kSymbolEntrySize;
  symbols.reserve(symbols.size() + count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = table->start + i * kSymbolEntrySize;
    const std::uint32_t st_name = r.u32_at(at + kStName);
    // With the index below the table size, the remainder has at least one byte to search. The
    // terminator must also lie inside the table, or the name would run into unrelated data.
    if (st_name >= strings.size()) return r.error_at(at, "symbol name outside string table");
    const Bytes rest = strings.subspan(st_name);
    const void* zero = std::memchr(rest.data(), 0, rest.size());
    if (zero == nullptr) return r.error_at(at, "unterminated symbol name");
    const auto length =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - rest.data());
    // Symbol tables are read in section order into one map, so a duplicate in a later table loses
    // as well. The low four bits of the info byte are the symbol type and the high four its
    // binding: 0x11 is stored as kind 1.
    symbols.try_emplace(utf8_lossy(rest.first(length)),
                        SymbolInfo{r.u32_at(at + kStValue), r.u32_at(at + kStSize),
                                   static_cast<std::uint8_t>(r.u8_at(at + kStInfo) & 0x0F)});
  }
  return std::nullopt;
}

}  // namespace

namespace elf {

ParseResult<ElfFile> parse(Bytes data) {
  const ByteReader r(data, kLabel);
  if (data.size() < kFileHeaderSize) return fail(r, 0, "range exceeds input");
  if (!supported_ident(data)) return fail(r, 0, "not a supported little-endian ELF32 file");

  const std::uint64_t phoff = r.u32_at(kPhoff);
  const std::uint64_t shoff = r.u32_at(kShoff);
  const std::uint16_t phentsize = r.u16_at(kPhentsize);
  const std::uint16_t phnum = r.u16_at(kPhnum);
  const std::uint16_t shentsize = r.u16_at(kShentsize);
  const std::uint16_t shnum = r.u16_at(kShnum);
  // These limits hold even for a table with no entries, so a file with zero sections still needs a
  // large enough section entry size.
  if (phentsize < kMinProgramHeaderSize || shentsize < kMinSectionHeaderSize ||
      phnum > kMaxProgramHeaders || shnum > kMaxSectionHeaders) {
    return fail(r, kPhentsize, "ELF header table sizes outside policy");
  }

  ElfFile file{data, {}, {}};
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t at = phoff + i * phentsize;
    if (auto placed = r.range(at, kProgramHeaderRead); !placed) {
      return std::unexpected(placed.error());
    }
    if (r.u32_at(at + kPType) != kLoadable) continue;
    const LoadSegment segment{r.u32_at(at + kPOffset), r.u32_at(at + kPVaddr),
                              r.u32_at(at + kPFilesz)};
    // The sum is taken in 64 bits; in 32 bits a large offset plus size could wrap and appear to
    // fit.
    if (std::uint64_t{segment.p_offset} + segment.p_filesz > r.size()) {
      return fail(r, segment.p_offset, "range exceeds input");
    }
    file.segments.push_back(segment);
  }

  // All sections are gathered before any symbols are read, because a symbol table may link to a
  // string section that comes after it.
  std::vector<Section> sections;
  sections.reserve(shnum);
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t at = shoff + i * shentsize;
    if (auto placed = r.range(at, kSectionHeaderRead); !placed) {
      return std::unexpected(placed.error());
    }
    sections.push_back(Section{r.u32_at(at + kShType), r.u32_at(at + kShOffset),
                               r.u32_at(at + kShSize), r.u32_at(at + kShLink)});
  }

  for (const Section& section : sections) {
    if (section.type != kSymbolTable) continue;
    if (auto error = read_symbols(r, section, sections, file.symbols)) {
      return std::unexpected(std::move(*error));
    }
  }
  return file;
}

// The whole request must fall in the file-backed part of a single segment; it is not pieced
// together from neighbours, and memory past p_filesz has no bytes here. With p_vaddr 0x100000,
// p_offset 0x1000 and p_filesz 0x200, four bytes at 0x100010 come from position 0x1010. If
// segments overlap, the first match is used.
ParseResult<Bytes> read_at(const ElfFile& file, std::uint32_t address, std::uint32_t size) {
  const ByteReader r(file.data, kLabel);
  const std::uint64_t start = address;
  const std::uint64_t end = start + size;
  for (const LoadSegment& s : file.segments) {
    if (s.p_vaddr > start || end > std::uint64_t{s.p_vaddr} + s.p_filesz) continue;
    const std::uint64_t position = start - s.p_vaddr + s.p_offset;
    // Segments accepted by parse already satisfy this; the check covers an ElfFile filled in some
    // other way.
    const auto placed = r.range(position, size);
    if (!placed) return fail(r, position, "range exceeds input");
    return r.bytes(*placed);
  }
  return fail(r, 0, fmt::format("address {} is not file-backed", hex(address)));
}

// Only data objects with a nonzero size are served, since the symbol's own size decides how many
// bytes to read.
ParseResult<Bytes> read_symbol(const ElfFile& file, std::string_view name) {
  const ByteReader r(file.data, kLabel);
  const auto found = file.symbols.find(name);
  if (found == file.symbols.end()) return fail(r, 0, fmt::format("missing symbol {}", name));
  const SymbolInfo& symbol = found->second;
  if (symbol.size == 0 || symbol.kind != kSymbolDataObject) {
    return fail(r, 0, fmt::format("{} is not a sized data object", name));
  }
  return read_at(file, symbol.value, symbol.size);
}

// Unlike read_symbol, this accepts any kind and size, and a missing name is an empty result, not
// an error.
std::optional<SymbolInfo> find_symbol(const ElfFile& file, std::string_view name) {
  const auto found = file.symbols.find(name);
  if (found == file.symbols.end()) return std::nullopt;
  return found->second;
}

}  // namespace elf

}  // namespace zef::formats
