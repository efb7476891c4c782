/*
 * Reads the wizard table from an executable image, decoding one fixed-size record at a time into
 * its world, item mask and item count.
 */
#include <cstdint>

#include "zef/core/game/players.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core::goodwiz {

std::optional<GoodWizardEntry> read_wizard_entry(const formats::ElfFile& exe, std::size_t index) {
  // Records past the 32-bit address space cannot be read.
  if (index > (UINT32_MAX - kWizardTable) / kWizardRecordSize) return std::nullopt;
  const auto address = static_cast<std::uint32_t>(kWizardTable + kWizardRecordSize * index);
  const auto bytes = formats::elf::read_at(exe, address, kWizardRecordSize);
  if (!bytes) return std::nullopt;
  const ByteRecord rec(*bytes);
  return GoodWizardEntry{.world = rec.u32_at(kWizardWorld),
                         .item_mask = rec.u32_at(kWizardItemMask),
                         .item_count = rec.i32_at(kWizardItemCount)};
}

std::vector<GoodWizardEntry> read_entries(const formats::ElfFile& exe) {
  std::vector<GoodWizardEntry> entries;
  for (std::size_t i = 0; i < kWizardRecords; ++i) {
    // Unreadable records are skipped, so a position in the result need not equal the table index.
    if (std::optional<GoodWizardEntry> e = read_wizard_entry(exe, i)) entries.push_back(*e);
  }
  return entries;
}

}  // namespace zef::core::goodwiz
