// The HUD table reader: one pass over 40 symbols in a fixed order; the first
// failure ends it.

#include "zef/core/game/hud/tables.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/base/text.hpp"

namespace zef::core::hud {

namespace {

using formats::Bytes;
// Decodes named symbols of an ELF executable into the HUD's tables, taking multi-byte numbers as
// little-endian. One Reader serves the whole pass: its methods fetch a symbol, cut the bytes into
// fixed-size records and decode each record, sometimes following an address in it to a text
// elsewhere in the executable. All of them share one stored error, so a failed read gives an empty
// or zero value and the pass runs on without doing more work. The error is turned into the result
// only at the end, so a partly filled HudTables is not returned.
constexpr std::size_t kWord = 4;
constexpr std::size_t kTbInfoRecord = 20;
constexpr std::size_t kTbInfoName = 4;
// The three values end at 8 + 3 * 4 = 20, exactly the record size; the word at offset 0 of a
// tb_info record is not read.
constexpr std::size_t kTbInfoValues = 8;
constexpr std::size_t kShopMiscRecord = 16;
constexpr std::size_t kShopMiscName = 0;
constexpr std::size_t kShopMiscValues = 4;
constexpr std::size_t kPieceRecord = 36;
// After the name address a 36-byte record has room for (36 - 4) / 4 = 8 words, so HudPiece::words
// must not hold more than that.
constexpr std::size_t kPieceWords = 4;
constexpr std::size_t kBoxEntries = 4;

// The caller must make sure that four bytes exist from `at`. Each byte is widened before its
// shift, so a top byte of 0x80 or more does not overflow a signed int. The bytes 78 56 34 12 give
// 0x12345678.
std::uint32_t u32_at(Bytes b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

// The bytes before the first zero (all of them when there is none), as Latin-1.
std::string c_text(Bytes bytes) {
  const auto end = std::ranges::find(bytes, std::uint8_t{0});
  return latin1_to_utf8(bytes.first(static_cast<std::size_t>(end - bytes.begin())));
}

// Reads the tables in order. The first failure is kept in `error`; every
// read after it does nothing.
class Reader {
 public:
  explicit Reader(const formats::ElfFile& exe) : exe_(exe) {}

  std::optional<SetupError> error;

  Bytes symbol(std::string_view name) {
    // This test makes the first error stick: without it a later failing symbol would replace the
    // one that began the trouble.
    if (error) return {};
    formats::ParseResult<Bytes> bytes = formats::elf::read_symbol(exe_, name);
    if (!bytes) {
      error = SetupError{std::move(bytes.error())};
      return {};
    }
    return *bytes;
  }

  std::string text_at(std::uint32_t address) {
    if (error) return {};
    formats::ParseResult<std::string> text = read_c_text(exe_, address);
    if (!text) {
      error = SetupError{std::move(text.error())};
      return {};
    }
    return std::move(*text);
  }

  // The symbol's bytes cut into records of `size`; a short tail is ignored.
  template <typename Row, typename Make>
  std::vector<Row> records(std::string_view name, std::size_t size, Make make) {
    const Bytes bytes = symbol(name);
    std::vector<Row> rows;
    // `make` can fail as well, when it follows an address to a text, so the error is tested both
    // before the next record and before the push; a half-filled row is dropped. With 50 bytes and
    // a size of 20 the records start at 0 and 20, and the last 10 bytes are left. A size of 0
    // would never end the loop.
    for (std::size_t at = 0; !error && at + size <= bytes.size(); at += size) {
      Row row = make(bytes.subspan(at, size));
      if (!error) rows.push_back(std::move(row));
    }
    return rows;
  }

  std::vector<std::uint32_t> words(std::string_view name) {
    return records<std::uint32_t>(name, kWord, [](Bytes b) { return u32_at(b, 0); });
  }

  std::uint32_t first_word(std::string_view name) {
    const Bytes bytes = symbol(name);
    if (error) return 0;
    // Bytes after the first word are ignored, but a symbol shorter than a word is an error here,
    // whereas words() would give an empty list for it.
    if (bytes.size() < kWord) {
      error = SetupError{std::string(name) + ": at least 4 bytes expected"};
      return 0;
    }
    return u32_at(bytes, 0);
  }

  std::vector<std::string> inline_texts(std::string_view name, std::size_t width) {
    // The text lies in the record itself and may fill its whole width with no closing zero.
    return records<std::string>(name, width, c_text);
  }

  template <std::size_t N>
  std::vector<std::array<std::uint32_t, N>> word_rows(std::string_view name) {
    // The row length sets the record size, so 7 words give records of 28 bytes.
    return records<std::array<std::uint32_t, N>>(name, N * kWord, [](Bytes b) {
      std::array<std::uint32_t, N> row{};
      for (std::size_t i = 0; i < N; ++i) row[i] = u32_at(b, i * kWord);
      return row;
    });
  }

  std::vector<std::string> string_table(std::string_view name) {
    // Each word is the address of a text. An address of 0 is looked up like any other, unlike in
    // pieces().
    return records<std::string>(name, kWord, [this](Bytes b) { return text_at(u32_at(b, 0)); });
  }

  std::array<std::uint32_t, kBoxEntries> four_halves(std::string_view name) {
    const Bytes bytes = symbol(name);
    std::array<std::uint32_t, kBoxEntries> values{};
    if (error) return values;
    // The division drops an odd last byte, so 8 and 9 bytes both pass, while 7 or 10 are an error.
    if (bytes.size() / 2 != kBoxEntries) {
      error = SetupError{std::string(name) + ": 4 entries expected"};
      return values;
    }
    for (std::size_t i = 0; i < kBoxEntries; ++i) {
      // Zero-extended: the bytes FF FF become 65535, not -1.
      values[i] = std::uint32_t{bytes[2 * i]} | (std::uint32_t{bytes[2 * i + 1]} << 8);
    }
    return values;
  }

  // A name address and three i32 values.
  ShopMisc named_values(Bytes b, std::size_t name_at, std::size_t values_at) {
    // Serves both record layouts through the two offsets. If the name can't be read the values are
    // still filled in, and records() then drops the row because the error is set.
    ShopMisc row;
    row.name = text_at(u32_at(b, name_at));
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      row.values[i] = static_cast<std::int32_t>(u32_at(b, values_at + i * kWord));
    }
    return row;
  }

  std::vector<HudPiece> pieces(std::string_view name) {
    return records<HudPiece>(name, kPieceRecord, [this](Bytes b) {
      HudPiece piece;
      // An address of 0 means the piece has no name; the name stays empty and no error is raised.
      if (const std::uint32_t address = u32_at(b, 0); address != 0) piece.name = text_at(address);
      for (std::size_t i = 0; i < piece.words.size(); ++i) {
        piece.words[i] = u32_at(b, kPieceWords + i * kWord);
      }
      return piece;
    });
  }

 private:
  // Only a reference is kept, so the executable must outlive the Reader.
  const formats::ElfFile& exe_;
};

}  // namespace

formats::ParseResult<std::string> read_c_text(const formats::ElfFile& exe, std::uint32_t address) {
  // The length is not known beforehand, so a fixed span of kCTextBytes is requested and cut at its
  // first zero. A longer text is cut at the end of that span without an error.
  formats::ParseResult<Bytes> bytes = formats::elf::read_at(exe, address, kCTextBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return c_text(*bytes);
}

std::expected<HudTables, SetupError> read_hud_tables(const formats::ElfFile& exe) {
  Reader r(exe);
  HudTables t;
  t.tb_info = r.records<TbInfo>("tb_info", kTbInfoRecord, [&r](Bytes b) {
    ShopMisc row = r.named_values(b, kTbInfoName, kTbInfoValues);
    return TbInfo{
        .name = std::move(row.name), .x = row.values[0], .y = row.values[1], .z = row.values[2]};
  });
  t.box_lx = r.four_halves("box_lx");
  t.box_cx = r.four_halves("box_cx");
  t.player_rgb = r.words("player_rgb");
  t.player_inactive_rgb = r.words("player_inactive_rgb");
  t.player_pal = r.words("player_pal");
  t.rune_color = r.inline_texts("rune_color", 4);
  t.key_color = r.inline_texts("key_color", 4);
  t.player_desc_uc = r.inline_texts("player_desc_uc", 4);
  t.potionicon_tab = r.string_table("potionicon_tab");
  t.font_desc = r.string_table("font_desc");
  t.font_space = r.words("font_space");
  t.crystal_desc = r.inline_texts("CrystalDesc", 8);
  t.garg_item_desc = r.inline_texts("GargItemDesc", 12);
  t.max_crystals = r.words("MAX_CRYSTALS");
  t.max_garg_items = r.words("MAX_GARG_ITEMS");
  t.helptab = r.word_rows<7>("helptab");
  t.border_names = r.string_table("border_names");
  t.text_colors = r.words("text_colors");
  t.announcer_interval_tab = r.words("announcer_interval_tab");
  t.sel_xpos = r.words("sel_xpos");
  t.sel_bg_pos = r.word_rows<3>("sel_bg_pos");
  t.player_color_uc = r.string_table("player_color_uc");
  t.panel_pieces = r.pieces("Panel_Pieces");
  t.i_pieces = r.pieces("I_Pieces");
  t.quest_pieces = r.pieces("Quest_Pieces");
  t.shard_pieces = r.pieces("Shard_Pieces");
  t.cos_table = r.words("cos_table");
  t.sin_table = r.words("sin_table");
  t.swirl_mult = r.first_word("swirl_mult");
  t.swirl_rate = r.first_word("SWIRL_RATE");
  t.ifont_font = r.first_word("IFONT_FONT");
  t.shop_lx = r.words("shop_lx");
  t.shop_rx = r.words("shop_rx");
  t.shop_cx = r.words("shop_cx");
  t.shop_topy = r.first_word("shop_topy");
  t.shop_boty = r.first_word("shop_boty");
  t.shop_dim_dy = r.first_word("shop_dim_dy");
  t.pcol = r.string_table("pcol");
  t.shop_misctab = r.records<ShopMisc>("shop_misctab", kShopMiscRecord, [&r](Bytes b) {
    return r.named_values(b, kShopMiscName, kShopMiscValues);
  });
  // One test covers all the reads above, since none of them clears the error.
  if (r.error) return std::unexpected(std::move(*r.error));
  return t;
}

}  // namespace zef::core::hud
