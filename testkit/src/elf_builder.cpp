/*
 * Assembles small 32-bit little-endian ELF files in memory. The builder calls only collect program
 * headers, data blocks, symbols and raw section headers; build() then lays them out as file
 * header, program headers, segment bytes, symbol and string tables, and section headers. build()
 * changes nothing in the builder, so it can run again after further calls. The ElfImage it returns
 * records where the parts landed, and its put methods overwrite single values there. Symbol calls
 * and table overrides act on the newest symbol table, so their order relative to symbol_table()
 * matters.
 */
#include "zef/testkit/elf_builder.hpp"

#include <algorithm>
#include <bit>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

namespace {

constexpr std::uint32_t kFileHeaderSize = 52;
constexpr std::uint16_t kProgramHeaderSize = 32;
constexpr std::uint16_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSymbolEntrySize = 16;
constexpr std::uint16_t kShnAbs = 0xFFF1;
constexpr std::uint16_t kMachineMips = 8;
constexpr std::uint16_t kTypeExec = 2;

// Rounds up to a multiple of alignment, which need not be a power of two but must not be zero: 20
// at 16 gives 35 / 16 * 16 = 32, and 32 stays 32.
std::uint32_t align_up(std::size_t v, std::size_t alignment) {
  return static_cast<std::uint32_t>((v + alignment - 1) / alignment * alignment);
}

}  // namespace

std::vector<std::uint8_t> le_words(std::span<const std::uint32_t> words) {
  ByteWriter w;
  for (std::uint32_t v : words) w.u32(v);
  return w.take();
}

std::vector<std::uint8_t> le_words(std::initializer_list<std::uint32_t> words) {
  return le_words(std::span<const std::uint32_t>(words.begin(), words.size()));
}

std::vector<std::uint8_t> le_floats(std::span<const float> values) {
  ByteWriter w;
  for (float v : values) w.f32(v);
  return w.take();
}

std::vector<std::uint8_t> le_floats(std::initializer_list<float> values) {
  return le_floats(std::span<const float>(values.begin(), values.size()));
}

// Steps by the real entry size, whatever phentsize() put in the file header. With phoff at 52,
// header 2 starts at 116.
std::uint32_t ElfImage::program_header_at(std::size_t i) const {
  return phoff + static_cast<std::uint32_t>(i) * kProgramHeaderSize;
}

std::uint32_t ElfImage::section_header_at(std::size_t i) const {
  return shoff + static_cast<std::uint32_t>(i) * kSectionHeaderSize;
}

// Entry 0 is the null symbol that build() writes, so the first symbol added to a table is entry 1.
// An unknown table throws through at(); the entry is not checked.
std::uint32_t ElfImage::symbol_entry_at(std::size_t table, std::size_t entry) const {
  return symbol_tables.at(table).offset + static_cast<std::uint32_t>(entry) * kSymbolEntrySize;
}

void ElfImage::put_u8(std::size_t offset, std::uint8_t v) {
  ZEF_ASSERT(offset < bytes.size(), "ElfImage::put_u8 outside the file");
  bytes[offset] = v;
}

void ElfImage::put_u16(std::size_t offset, std::uint16_t v) {
  ZEF_ASSERT(offset + 2 <= bytes.size(), "ElfImage::put_u16 outside the file");
  for (std::size_t i = 0; i < 2; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Stores the low byte first, so 0x11223344 becomes 44 33 22 11. The whole value must fit inside
// the file, as this never grows it.
void ElfImage::put_u32(std::size_t offset, std::uint32_t v) {
  ZEF_ASSERT(offset + 4 <= bytes.size(), "ElfImage::put_u32 outside the file");
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ElfBuilder::ElfBuilder() {
  ident_[0] = 0x7F;
  ident_[1] = 'E';
  ident_[2] = 'L';
  ident_[3] = 'F';
  ident_[4] = 1;  // 32-bit
  ident_[5] = 1;  // little-endian
  ident_[6] = 1;  // version
  // Opens the first table, so that symbol() and the table overrides have one to act on from the
  // start.
  symbol_table();
}

// The header holds its own bytes, which makes build() place them and fill in the file offset and
// size.
ElfBuilder& ElfBuilder::segment(std::uint32_t vaddr, std::vector<std::uint8_t> bytes) {
  ProgramHeader h;
  h.vaddr = vaddr;
  h.bytes = std::move(bytes);
  program_headers_.push_back(std::move(h));
  return *this;
}

// Carries no bytes: build() writes the offset and size as given, even if they point outside the
// file.
ElfBuilder& ElfBuilder::program_header(std::uint32_t type, std::uint32_t offset,
                                       std::uint32_t vaddr, std::uint32_t filesz) {
  program_headers_.push_back(ProgramHeader{type, offset, vaddr, filesz, std::nullopt});
  return *this;
}

ElfBuilder& ElfBuilder::object(std::string_view name, std::vector<std::uint8_t> bytes,
                               std::optional<std::uint32_t> address) {
  // Only automatic placement moves next_address_. From a multiple of 16, a 20-byte object moves it
  // on by 32, while an empty one leaves it where it is. An object at an explicit address does not
  // move it, so a clash between the two appears only as a failed assertion in build().
  const std::uint32_t at = address.value_or(next_address_);
  if (!address) next_address_ = align_up(std::uint64_t{at} + bytes.size(), 16);
  // Read before the move below empties the vector.
  const auto size = static_cast<std::uint32_t>(bytes.size());
  object_addresses_.emplace_back(std::string(name), at);
  blocks_.push_back(Block{at, std::move(bytes)});
  return symbol(name, at, size, (kSymGlobal << 4) | kSymObject);
}

ElfBuilder& ElfBuilder::object_words(std::string_view name, std::span<const std::uint32_t> words,
                                     std::optional<std::uint32_t> address) {
  return object(name, le_words(words), address);
}

ElfBuilder& ElfBuilder::object_words(std::string_view name,
                                     std::initializer_list<std::uint32_t> words,
                                     std::optional<std::uint32_t> address) {
  return object(name, le_words(words), address);
}

ElfBuilder& ElfBuilder::object_floats(std::string_view name, std::initializer_list<float> values,
                                      std::optional<std::uint32_t> address) {
  return object(name, le_floats(values), address);
}

ElfBuilder& ElfBuilder::data(std::uint32_t address, std::vector<std::uint8_t> bytes) {
  blocks_.push_back(Block{address, std::move(bytes)});
  return *this;
}

ElfBuilder& ElfBuilder::function(std::string_view name, std::uint32_t address,
                                 std::uint32_t size) {
  return symbol(name, address, size, (kSymGlobal << 4) | kSymFunc);
}

ElfBuilder& ElfBuilder::symbol(std::string_view name, std::uint32_t value, std::uint32_t size,
                               std::uint8_t info) {
  tables_.back().symbols.push_back(Symbol{std::string(name), 0, value, size, info});
  return *this;
}

// Writes st_name into the entry as it stands and adds nothing to the string table, so a symbol can
// point at any offset, including one past the strings.
ElfBuilder& ElfBuilder::symbol_with_name_offset(std::uint32_t st_name, std::uint32_t value,
                                                std::uint32_t size, std::uint8_t info) {
  tables_.back().symbols.push_back(Symbol{std::nullopt, st_name, value, size, info});
  return *this;
}

// Later symbols go to this table. The order number comes from the counter that section() also
// uses, which lets build() interleave tables and raw sections as they were started.
ElfBuilder& ElfBuilder::symbol_table() {
  Table t;
  t.order = section_order_++;
  tables_.push_back(std::move(t));
  return *this;
}

// Adds a section header only; no content is written for it.
ElfBuilder& ElfBuilder::section(std::uint32_t type, std::uint32_t offset, std::uint32_t size,
                                std::uint32_t link) {
  raw_sections_.push_back(RawSection{type, offset, size, link, section_order_++});
  return *this;
}

ElfBuilder& ElfBuilder::ident(std::size_t index, std::uint8_t value) {
  ZEF_ASSERT(index < 16, "e_ident has 16 bytes");
  ident_[index] = value;
  return *this;
}

// Changes just the number stored in the file header. The program headers are still laid out at
// their real size, and the same holds for phnum, shentsize and shnum.
ElfBuilder& ElfBuilder::phentsize(std::uint16_t v) {
  phentsize_ = v;
  return *this;
}

ElfBuilder& ElfBuilder::phnum(std::uint16_t v) {
  phnum_ = v;
  return *this;
}

ElfBuilder& ElfBuilder::shentsize(std::uint16_t v) {
  shentsize_ = v;
  return *this;
}

ElfBuilder& ElfBuilder::shnum(std::uint16_t v) {
  shnum_ = v;
  return *this;
}

// Changes the size stated in the section header and in ElfImage, not the number of symbols
// written.
ElfBuilder& ElfBuilder::symtab_size(std::uint32_t sh_size) {
  tables_.back().symtab_size = sh_size;
  return *this;
}

ElfBuilder& ElfBuilder::strtab_size(std::uint32_t sh_size) {
  tables_.back().strtab_size = sh_size;
  return *this;
}

ElfBuilder& ElfBuilder::symtab_link(std::uint32_t sh_link) {
  tables_.back().link = sh_link;
  return *this;
}

// Knows only names given to object() and its variants, not those from function() or symbol(). If a
// name was added twice, the first address is returned.
std::uint32_t ElfBuilder::address_of(std::string_view name) const {
  for (const auto& [n, address] : object_addresses_) {
    if (n == name) return address;
  }
  fault("ElfBuilder::address_of: no object of that name");
}

// Gathers the data blocks into loadable segments, in address order.
std::vector<ElfBuilder::ProgramHeader> ElfBuilder::data_segments() const {
  // Sorts pointers, so the blocks' bytes are copied only once, into their segment.
  std::vector<const Block*> sorted;
  for (const Block& b : blocks_) sorted.push_back(&b);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Block* a, const Block* b) { return a->address < b->address; });
  std::vector<ProgramHeader> segments;
  std::uint64_t segment_end = 0;
  for (const Block* b : sorted) {
    // Held in 64 bits, so a block that ends exactly at 4 GiB passes the check instead of wrapping
    // to 0.
    const std::uint64_t end = std::uint64_t{b->address} + b->bytes.size();
    ZEF_ASSERT(end <= 0x1'0000'0000ULL, "ElfBuilder: data block beyond the 32-bit address space");
    // A gap of up to kDataMergeGap bytes is absorbed into the current segment; a larger one starts
    // a new segment. Overlap needs checking only in the other branch, since a block past the gap
    // lies beyond the segment's end.
    if (segments.empty() || b->address > segment_end + kDataMergeGap) {
      ProgramHeader h;
      h.vaddr = b->address;
      h.bytes.emplace();
      segments.push_back(std::move(h));
    } else {
      ZEF_ASSERT(b->address >= segment_end, "ElfBuilder: data blocks overlap");
    }
    ProgramHeader& h = segments.back();
    // Fills the gap with zeros. After 8 bytes at 0x100, a block at 0x110 first grows the segment
    // to 16 bytes. This never shrinks it, because the address is at or after segment_end.
    h.bytes->resize(b->address - h.vaddr, 0);
    h.bytes->insert(h.bytes->end(), b->bytes.begin(), b->bytes.end());
    segment_end = end;
  }
  return segments;
}

ElfImage ElfBuilder::build() const {
  // Explicit headers keep the lowest indexes, in call order; the merged data segments follow by
  // address.
  std::vector<ProgramHeader> headers = program_headers_;
  for (ProgramHeader& h : data_segments()) headers.push_back(std::move(h));

  ElfImage image;
  image.phoff = kFileHeaderSize;
  ByteWriter w;
  // Reserves the header area as zeros. Its contents depend on offsets known only once the segment
  // bytes are placed, so they are put in afterwards.
  w.zeros(kFileHeaderSize + headers.size() * kProgramHeaderSize);

  // Segment bytes.
  for (ProgramHeader& h : headers) {
    if (!h.bytes) continue;
    w.align(16);
    h.offset = static_cast<std::uint32_t>(w.size());
    h.filesz = static_cast<std::uint32_t>(h.bytes->size());
    w.bytes(*h.bytes);
  }
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const ProgramHeader& h = headers[i];
    const std::size_t at = image.program_header_at(i);
    w.put_u32(at + 0, h.type);
    w.put_u32(at + 4, h.offset);
    w.put_u32(at + 8, h.vaddr);
    w.put_u32(at + 12, h.vaddr);  // p_paddr
    w.put_u32(at + 16, h.filesz);
    w.put_u32(at + 20, h.filesz);  // p_memsz
    w.put_u32(at + 24, h.type == kPtLoad ? 6 : 0);  // p_flags: read, write
    w.put_u32(at + 28, 16);
    // Gets an entry for headers without bytes too, so its index matches the program header's.
    image.segment_offsets.push_back(h.offset);
  }

  // Sections in the order they were started: symbol tables (each followed by
  // its string table) and raw sections.
  struct SectionHeader {
    std::uint32_t type = 0, offset = 0, size = 0, link = 0, info = 0, align = 0, entsize = 0;
  };
  std::vector<SectionHeader> sections(1);  // the null section
  std::size_t next_table = 0;
  std::size_t next_raw = 0;
  while (next_table < tables_.size() || next_raw < raw_sections_.size()) {
    // Merges two lists that are each already in order. With orders 0 for a table, 1 for a raw
    // section and 2 for a table, the first table and its strings take sections 1 and 2, the raw
    // section 3, and the second pair 4 and 5.
    const bool take_table =
        next_raw == raw_sections_.size() ||
        (next_table < tables_.size() && tables_[next_table].order < raw_sections_[next_raw].order);
    if (!take_table) {
      const RawSection& s = raw_sections_[next_raw++];
      sections.push_back(SectionHeader{s.type, s.offset, s.size, s.link, 0, 0, 0});
      continue;
    }
    const Table& t = tables_[next_table++];
    ByteWriter strings;
    // Offset 0 is the empty string, so real names start at 1: after "ab" at 1 the next name lies
    // at 4.
    strings.u8(0);
    w.align(4);
    const auto symtab_offset = static_cast<std::uint32_t>(w.size());
    w.zeros(kSymbolEntrySize);  // the null symbol
    for (const Symbol& s : t.symbols) {
      std::uint32_t st_name = s.st_name;
      if (s.name) {
        st_name = static_cast<std::uint32_t>(strings.size());
        strings.text(*s.name).u8(0);
      }
      // The absolute section index means the value is a plain address, tied to no section in the
      // file.
      w.u32(st_name).u32(s.value).u32(s.size).u8(s.info).u8(0).u16(kShnAbs);
    }
    const auto symtab_written = static_cast<std::uint32_t>(w.size()) - symtab_offset;
    const auto strtab_offset = static_cast<std::uint32_t>(w.size());
    w.bytes(strings.data());

    const auto symtab_index = static_cast<std::uint32_t>(sections.size());
    ElfImage::SymbolTable placed;
    placed.section_index = symtab_index;
    placed.offset = symtab_offset;
    placed.size = t.symtab_size.value_or(symtab_written);
    placed.strtab_offset = strtab_offset;
    placed.strtab_size = t.strtab_size.value_or(static_cast<std::uint32_t>(strings.size()));
    image.symbol_tables.push_back(placed);
    // The string table is pushed right after this header, hence the default link of symtab_index +
    // 1.
    sections.push_back(SectionHeader{kShtSymtab, symtab_offset, placed.size,
                                     t.link.value_or(symtab_index + 1), 1, 4, kSymbolEntrySize});
    sections.push_back(
        SectionHeader{kShtStrtab, strtab_offset, placed.strtab_size, 0, 0, 1, 0});
  }

  w.align(4);
  image.shoff = static_cast<std::uint32_t>(w.size());
  for (const SectionHeader& s : sections) {
    // The first word, the section's name offset, is 0 throughout because the file has no section
    // name table.
    w.u32(0).u32(s.type).u32(0).u32(0).u32(s.offset).u32(s.size).u32(s.link).u32(s.info)
        .u32(s.align).u32(s.entsize);
  }

  // File header.
  for (std::size_t i = 0; i < 16; ++i) w.put_u8(i, ident_[i]);
  w.put_u16(16, kTypeExec);
  w.put_u16(18, kMachineMips);
  w.put_u32(20, 1);  // e_version
  w.put_u32(24, 0);  // e_entry
  w.put_u32(28, image.phoff);
  w.put_u32(32, image.shoff);
  w.put_u32(36, 0);  // e_flags
  w.put_u16(40, kFileHeaderSize);
  w.put_u16(42, phentsize_.value_or(kProgramHeaderSize));
  w.put_u16(44, phnum_.value_or(static_cast<std::uint16_t>(headers.size())));
  w.put_u16(46, shentsize_.value_or(kSectionHeaderSize));
  // Counts the null section too: a builder with only its first symbol table gives 3.
  w.put_u16(48, shnum_.value_or(static_cast<std::uint16_t>(sections.size())));
  w.put_u16(50, 0);  // e_shstrndx

  image.bytes = w.take();
  return image;
}

}  // namespace zef::testkit
