/*
 * Reads the option menu style, the controls page and single menu records out of the game's ELF
 * into plain layout structs, and computes the colours that go with them. load_layout and
 * load_controls_layout find their data by symbol name, while read_menu starts from an address and
 * follows the addresses inside the record to its entries, texts and colours. A failed read of a
 * symbol, record or entry ends the load with that error, whereas a text or colour that a menu
 * record points to falls back to none or white. The loaders share no state, so they can run in any
 * order.
 */
#include "zef/core/game/frontend/optmenu.hpp"

#include <algorithm>
#include <string_view>

#include "exe_read.hpp"
#include "menu_entries.hpp"
#include "zef/base/fault.hpp"

namespace zef::core::optmenu {

namespace {

using exe_read::Encoding;
using formats::ByteReader;
using formats::ElfFile;
using formats::ParseResult;

constexpr std::uint32_t kMenuTextLength = 48;
constexpr std::uint32_t kBlitNameLength = 32;
constexpr std::uint32_t kDescriptionLength = 16;
constexpr std::size_t kBlitRecordSize = 24;
constexpr std::size_t kLabelPosRecordSize = 12;
constexpr std::uint32_t kColourTripleSize = 12;
constexpr ColourTriple kWhite{255, 255, 255};

// Menu record offsets.
constexpr std::size_t kWord0 = 0;
constexpr std::size_t kTitleScale = 4;
constexpr std::size_t kTitle = 8;
constexpr std::size_t kX = 12;
constexpr std::size_t kY = 16;
constexpr std::size_t kWidth = 20;
constexpr std::size_t kHeight = 24;
// This word and the title, colour, aux text, backdrop and icon words hold addresses that read_menu
// follows; the other offsets hold their values in the record itself.
constexpr std::size_t kEntries = 28;
constexpr std::size_t kFlags = 32;
constexpr std::size_t kHintY = 36;
constexpr std::size_t kNormalRgb = 40;
constexpr std::size_t kPulseRgb = 44;
constexpr std::size_t kHighlightRgb = 48;
constexpr std::size_t kScale = 52;
constexpr std::size_t kAuxText = 56;
constexpr std::size_t kWord60 = 60;
constexpr std::size_t kXOffset = 64;
constexpr std::size_t kBackdrop = 68;
constexpr std::size_t kBox = 72;  // x, y, width, height
constexpr std::size_t kIcon = 88;
constexpr std::size_t kIconBox = 92;  // x, y, width, height

// Has the signature of menu_entries::TextRead, so read_menu can use it for its own texts and also
// hand it to the entry reader.
std::optional<std::string> menu_text(const ElfFile& exe, std::uint32_t address) {
  return exe_read::read_optional(exe, address, kMenuTextLength, Encoding::Latin1);
}

// Follows an address to three signed words. An address that cannot be read gives white instead of
// an error, so a menu still loads when one of its colours is missing.
ColourTriple colour_at(const ElfFile& exe, std::uint32_t address) {
  const auto bytes = formats::elf::read_at(exe, address, kColourTripleSize);
  if (!bytes) return kWhite;
  const ByteReader r(*bytes, "ELF");
  return {r.i32_at(0), r.i32_at(4), r.i32_at(8)};
}

// Takes 64 bits so that fade_colour can pass its wide sum without narrowing it first: 300 becomes
// 255 and -5 becomes 0, where a plain cast would wrap.
std::uint8_t clamp_byte(std::int64_t v) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

std::uint32_t pack_triple(const ByteReader& r, std::size_t offset) {
  return pack_rgb(r.i32_at(offset), r.i32_at(offset + 4), r.i32_at(offset + 8));
}

// The first word of a symbol.
ParseResult<std::uint32_t> word(const ElfFile& exe, std::string_view name) {
  auto bytes = exe_read::symbol(exe, name, 4);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return ByteReader(*bytes, "ELF").u32_at(0);
}

// A symbol read as one ByteReader of at least `size` bytes.
ParseResult<ByteReader> table(const ElfFile& exe, std::string_view name, std::size_t size) {
  auto bytes = exe_read::symbol(exe, name, size);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return ByteReader(*bytes, "ELF");
}

}  // namespace

// Reads every symbol before filling the style, so the first one that fails decides the error and
// no half-filled style is returned. The s.* assignments below pick words by position: a name added
// to or moved within kHead or kTail shifts the indices they use.
ParseResult<MenuStyle> load_layout(const ElfFile& exe) {
  // The symbols before and after the colour "optmenu_rgb_text", in load order.
  constexpr std::array<std::string_view, 10> kHead = {
      "OPTMENU_FADE",          "OPTMENU_FADE_HOLD",    "OPTMENU_FONT",          "OPTMENU_MARGIN_X",
      "OPTMENU_MARGIN_Y",      "OPTMENU_MARGIN_TITLE", "OPTMENU_MARGIN_PLAYER", "OPTMENU_SCROLLZ",
      "OPTMENU_FINISH_FRAMES", "optmenu_choice_twice"};
  constexpr std::array<std::string_view, 5> kTail = {"msg_scale", "optplyr_scale", "hilite_scale",
                                                     "OPTMENU_ICON_TIME", "optmenu_icon_z"};
  std::array<std::uint32_t, kHead.size()> head{};
  for (std::size_t i = 0; i < kHead.size(); ++i) {
    auto value = word(exe, kHead[i]);
    if (!value) return std::unexpected(std::move(value.error()));
    head[i] = *value;
  }
  auto rgb = table(exe, "optmenu_rgb_text", kColourTripleSize);
  if (!rgb) return std::unexpected(std::move(rgb.error()));
  std::array<std::uint32_t, kTail.size()> tail{};
  for (std::size_t i = 0; i < kTail.size(); ++i) {
    auto value = word(exe, kTail[i]);
    if (!value) return std::unexpected(std::move(value.error()));
    tail[i] = *value;
  }
  const auto i32 = [](std::uint32_t w) { return static_cast<std::int32_t>(w); };
  MenuStyle s;
  s.fade = i32(head[0]);
  s.fade_hold = i32(head[1]);
  s.font = head[2];
  s.margin_x = i32(head[3]);
  s.margin_y = i32(head[4]);
  s.margin_title = i32(head[5]);
  s.margin_player = i32(head[6]);
  s.scroll_z = head[7];
  s.finish_frames = i32(head[8]);
  // Any nonzero word counts as on.
  s.choice_twice = head[9] != 0;
  s.rgb_text = pack_triple(*rgb, 0);
  s.msg_scale = tail[0];
  s.optplyr_scale = tail[1];
  s.hilite_scale = tail[2];
  s.icon_time = i32(tail[3]);
  s.icon_z = tail[4];
  return s;
}

// Loads the controls page in one pass and stops at the first failure. Table sizes come from the
// arrays in ControlsLayout, so changing an array's length also changes how many bytes its symbol
// must provide.
ParseResult<ControlsLayout> load_controls_layout(const ElfFile& exe) {
  ControlsLayout c;
  auto blits = table(exe, "opt_ctlblit", kBlitRecordSize * c.blits.size());
  if (!blits) return std::unexpected(std::move(blits.error()));
  for (std::size_t i = 0; i < c.blits.size(); ++i) {
    // Each record is a name address followed by signed words from byte 4. Value 0 of record 2 is
    // therefore read at 2 * 24 + 4 = 52.
    const std::size_t at = kBlitRecordSize * i;
    // Unlike the texts of a menu record, a blit name is required: if it cannot be read, the whole
    // load fails.
    auto name = exe_read::read(exe, blits->u32_at(at), kBlitNameLength, Encoding::Latin1);
    if (!name) return std::unexpected(std::move(name.error()));
    c.blits[i].name = std::move(*name);
    for (std::size_t k = 0; k < c.blits[i].values.size(); ++k) {
      c.blits[i].values[k] = blits->i32_at(at + 4 + 4 * k);
    }
  }
  auto pos = table(exe, "ctl_label_pos", kLabelPosRecordSize * c.label_pos.size());
  if (!pos) return std::unexpected(std::move(pos.error()));
  for (std::size_t i = 0; i < c.label_pos.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      c.label_pos[i][k] = pos->i32_at(kLabelPosRecordSize * i + 4 * k);
    }
  }
  auto rgb = table(exe, "optmenu_rgb_ctls", kColourTripleSize);
  if (!rgb) return std::unexpected(std::move(rgb.error()));
  c.rgb = pack_triple(*rgb, 0);
  auto desc = table(exe, "opt_controls_desc", kDescriptionLength * c.descriptions.size());
  if (!desc) return std::unexpected(std::move(desc.error()));
  // The descriptions lie in the table itself as fixed 16-byte fields, not behind addresses, so
  // entry 3 is decoded from bytes 48 to 63.
  for (std::size_t i = 0; i < c.descriptions.size(); ++i) {
    c.descriptions[i] = exe_read::decode(
        desc->data().subspan(kDescriptionLength * i, kDescriptionLength), Encoding::Latin1);
  }
  auto font = word(exe, "OPTCTL_FONT");
  if (!font) return std::unexpected(std::move(font.error()));
  c.font = static_cast<std::int32_t>(*font);
  auto scale = word(exe, "OPTCTL_SCALE");
  if (!scale) return std::unexpected(std::move(scale.error()));
  c.scale = *scale;
  auto dy = word(exe, "OPTCTL_DY");
  if (!dy) return std::unexpected(std::move(dy.error()));
  c.dy = static_cast<std::int32_t>(*dy);
  return c;
}

ParseResult<MenuLayout> read_menu(const ElfFile& exe, std::uint32_t address) {
  auto record = formats::elf::read_at(exe, address, kMenuRecordSize);
  if (!record) return std::unexpected(std::move(record.error()));
  const ByteReader r(*record, "ELF");
  MenuLayout m;
  // The entry run has no stored count: it ends at a zero label address or after kMaxMenuEntries
  // records. An unreadable record fails the menu, but an unreadable label only leaves that entry's
  // label empty.
  auto entries = menu_entries::read(exe, r.u32_at(kEntries), kMaxMenuEntries, menu_text);
  if (!entries) return std::unexpected(std::move(entries.error()));
  m.entries = std::move(*entries);
  m.word_0 = r.i32_at(kWord0);
  m.title_scale = r.u32_at(kTitleScale);
  m.title = menu_text(exe, r.u32_at(kTitle));
  m.x = r.i32_at(kX);
  m.y = r.i32_at(kY);
  m.width = r.i32_at(kWidth);
  m.height = r.i32_at(kHeight);
  m.flags = r.u32_at(kFlags);
  m.hint_y = r.i32_at(kHintY);
  m.normal_rgb = colour_at(exe, r.u32_at(kNormalRgb));
  m.pulse_rgb = colour_at(exe, r.u32_at(kPulseRgb));
  m.highlight_rgb = colour_at(exe, r.u32_at(kHighlightRgb));
  m.scale = r.u32_at(kScale);
  m.aux_text = menu_text(exe, r.u32_at(kAuxText));
  m.word_60 = r.i32_at(kWord60);
  m.x_offset = r.i32_at(kXOffset);
  m.backdrop = menu_text(exe, r.u32_at(kBackdrop));
  m.box_x = r.i32_at(kBox);
  m.box_y = r.i32_at(kBox + 4);
  m.box_width = r.i32_at(kBox + 8);
  m.box_height = r.i32_at(kBox + 12);
  m.icon = menu_text(exe, r.u32_at(kIcon));
  m.icon_x = r.i32_at(kIconBox);
  m.icon_y = r.i32_at(kIconBox + 4);
  m.icon_width = r.i32_at(kIconBox + 8);
  m.icon_height = r.i32_at(kIconBox + 12);
  return m;
}

// Puts red in bits 16-23, green in 8-15 and blue in 0-7, each clamped first so that no component
// spills into its neighbour. For example, 255, 128, 0 gives 0xFF8000 and so does 300, 128, -1.
std::uint32_t pack_rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return std::uint32_t{clamp_byte(r)} << 16 | std::uint32_t{clamp_byte(g)} << 8 | clamp_byte(b);
}

// Moves from the highlight colour at g = 0 towards the pulse colour as g nears n. The components
// array chooses which colour component goes to each output byte, so {2, 1, 0} returns them in
// reverse order.
std::array<std::uint8_t, 3> fade_colour(const MenuLayout& menu, std::int32_t g, std::int32_t n,
                                        std::array<std::size_t, 3> components) {
  std::array<std::uint8_t, 3> out{};
  // Keeps the divisor at 1 or more, so an n of zero or below cannot divide by zero.
  const std::int64_t steps = std::max(n, 1);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::size_t k = components[i];
    ZEF_ASSERT(k < 3, "fade_colour component " + std::to_string(k) + " is not 0, 1 or 2");
    const std::int64_t a = menu.highlight_rgb[k];
    const std::int64_t b = menu.pulse_rgb[k];
    // Adding n - 1 before dividing rounds a rising step up. From 100 to 200 with g = 1 and n = 3
    // the step is (100 + 2) / 3 = 34, giving 134; at g = 3 it is 302 / 3 = 100, which lands on
    // 200.
    out[i] = clamp_byte(a + ((b - a) * g + n - 1) / steps);
  }
  return out;
}

}  // namespace zef::core::optmenu
