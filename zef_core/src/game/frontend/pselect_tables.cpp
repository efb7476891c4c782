/*
 * Loads fixed tables from an executable image into one PselectTables value. read_tables drives the
 * work: it reads two runs of records, a list of names reached through addresses, a menu style and
 * menu, then one entry list for each address in kItemTables. A failed step passes its error up and
 * ends the load, so the caller gets a complete set or an error. Text fetched through read_text32
 * is softer, since a failed read there becomes an absent string.
 */
#include "zef/core/game/frontend/pselect_tables.hpp"

#include "exe_read.hpp"
#include "menu_entries.hpp"

namespace zef::core::pselect {

namespace {

using exe_read::Encoding;
using formats::ByteReader;
using formats::ElfFile;
using formats::ParseResult;

constexpr std::uint32_t kTextLength = 32;
constexpr std::uint32_t kNameLength = 8;
constexpr std::uint32_t kRecord36Size = 36;
constexpr std::uint32_t kRecord20Size = 20;

std::string name_of(formats::Bytes bytes) {
  return exe_read::decode(bytes, Encoding::Utf8);
}

// The records of one run, each read on its own.
ParseResult<std::vector<PselectRecord>> read_records(const ElfFile& exe, std::uint32_t base,
                                                     std::uint32_t size, std::size_t name_at,
                                                     std::array<std::size_t, 3> value_at) {
  std::vector<PselectRecord> out;
  out.reserve(kRecordCount);
  for (std::uint32_t k = 0; k < kRecordCount; ++k) {
    // Records lie back to back, so with size 36 record 2 starts at base + 72. The bytes span one
    // record, hence name_at + kNameLength and each value offset + 4 must stay within size.
    auto bytes = formats::elf::read_at(exe, base + size * k, size);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const ByteReader r(*bytes, "ELF");
    PselectRecord rec;
    rec.name = name_of(bytes->subspan(name_at, kNameLength));
    for (std::size_t i = 0; i < 3; ++i) rec.values[i] = r.i32_at(value_at[i]);
    out.push_back(std::move(rec));
  }
  return out;
}

ParseResult<std::vector<std::string>> read_names(const ElfFile& exe) {
  std::vector<std::string> names;
  names.reserve(kNameCount);
  for (std::uint32_t k = 0; k < kNameCount; ++k) {
    // The table holds 4-byte addresses, so entry 3 is the word at kNames + 12, and that word says
    // where its eight name bytes are.
    auto word = formats::elf::read_at(exe, kNames + 4 * k, 4);
    if (!word) return std::unexpected(std::move(word.error()));
    auto bytes = formats::elf::read_at(exe, ByteReader(*word, "ELF").u32_at(0), kNameLength);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    names.push_back(name_of(*bytes));
  }
  return names;
}

}  // namespace

std::optional<std::string> read_text32(const ElfFile& exe, std::uint32_t address) {
  auto text = exe_read::read(exe, address, kTextLength, Encoding::Utf8);
  if (!text) return std::nullopt;
  return std::move(*text);
}

ParseResult<std::vector<MenuEntry>> read_menu_items(const ElfFile& exe, std::uint32_t address) {
  const menu_entries::TextRead text = [](const ElfFile& e, std::uint32_t at) {
    // Address 0 stands for no text and is answered without touching the image.
    return at == 0 ? std::nullopt : read_text32(e, at);
  };
  return menu_entries::read(exe, address, kMaxItems, text);
}

ParseResult<PselectTables> read_tables(const ElfFile& exe) {
  PselectTables t;
  // The name fills bytes 8 to 15 here; bytes 16 to 31 are not kept.
  auto records_36 = read_records(exe, kRecords36, kRecord36Size, 8, {0, 4, 32});
  if (!records_36) return std::unexpected(std::move(records_36.error()));
  t.records_36 = std::move(*records_36);
  auto records_20 = read_records(exe, kRecords20, kRecord20Size, 0, {8, 12, 16});
  if (!records_20) return std::unexpected(std::move(records_20.error()));
  t.records_20 = std::move(*records_20);
  auto names = read_names(exe);
  if (!names) return std::unexpected(std::move(names.error()));
  t.names = std::move(*names);
  auto style = optmenu::load_layout(exe);
  if (!style) return std::unexpected(std::move(style.error()));
  t.style = *style;
  auto menu = optmenu::read_menu(exe, kMenu);
  if (!menu) return std::unexpected(std::move(menu.error()));
  t.menu = std::move(*menu);
  for (std::size_t i = 0; i < kItemTables.size(); ++i) {
    auto items = read_menu_items(exe, kItemTables[i]);
    if (!items) return std::unexpected(std::move(items.error()));
    t.entry_lists[i] = std::move(*items);
  }
  return t;
}

}  // namespace zef::core::pselect
