// A parsed console executable built from the test kit's front-end tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/front_end_tables.hpp"

namespace zef::core::testing {

// An address no segment of a built executable holds.
inline constexpr std::uint32_t kUnmapped = 0x0F00'0000;

// Owns the image bytes together with the file parsed from them. The tables are read once, in the
// constructor, so later changes to them do not reach this object.
class BuiltExe {
 public:
  explicit BuiltExe(const testkit::ExecutableTables& tables)
      : bytes_(tables.executable().build().bytes) {
    auto parsed = formats::elf::parse(bytes_);
    // A constructor cannot use the ASSERT macros, which return from the function. A failed parse
    // is therefore reported and elf_ stays empty. The error text is evaluated just on failure.
    EXPECT_TRUE(parsed) << parsed.error().display();
    if (parsed) elf_ = std::move(*parsed);
  }
  BuiltExe(const BuiltExe&) = delete;
  BuiltExe& operator=(const BuiltExe&) = delete;

  // The reference is valid as long as this object lives.
  const formats::ElfFile& elf() const { return elf_; }

 private:
  // Declared before elf_, so the bytes exist before parsing starts and are destroyed after it.
  std::vector<std::uint8_t> bytes_;
  formats::ElfFile elf_;
};

// What the readers make of the builder's fields.
inline MenuEntry entry_of(const testkit::MenuEntryFields& f) {
  return {f.label, f.id, f.extra, f.value, f.colour, f.kind, f.mode};
}

// Keeps the order of the fields, and an empty span gives an empty list.
inline std::vector<MenuEntry> entries_of(std::span<const testkit::MenuEntryFields> fields) {
  std::vector<MenuEntry> out;
  for (const auto& f : fields) out.push_back(entry_of(f));
  return out;
}

// A member not copied here keeps its default, so a new layout field needs its own line.
inline MenuLayout layout_of(const testkit::MenuFields& f) {
  MenuLayout m;
  m.word_0 = f.word_0;
  m.title_scale = f.title_scale;
  m.title = f.title;
  m.x = f.x;
  m.y = f.y;
  m.width = f.width;
  m.height = f.height;
  m.entries = entries_of(f.entries);
  m.flags = f.flags;
  m.hint_y = f.hint_y;
  m.normal_rgb = f.normal_rgb;
  m.pulse_rgb = f.pulse_rgb;
  m.highlight_rgb = f.highlight_rgb;
  m.scale = f.scale;
  m.aux_text = f.aux_text;
  m.word_60 = f.word_60;
  m.x_offset = f.x_offset;
  m.backdrop = f.backdrop;
  m.box_x = f.box_x;
  m.box_y = f.box_y;
  m.box_width = f.box_width;
  m.box_height = f.box_height;
  m.icon = f.icon;
  m.icon_x = f.icon_x;
  m.icon_y = f.icon_y;
  m.icon_width = f.icon_width;
  m.icon_height = f.icon_height;
  return m;
}

}  // namespace zef::core::testing
