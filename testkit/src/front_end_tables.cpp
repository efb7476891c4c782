/*
 * Encodes plain field structs as the data tables of an executable. Each add function stores its
 * tables in ExecutableTables, either under a symbol name or at a fixed address. Texts and nested
 * blocks go into one shared pool, and the tables hold their pool addresses as 32-bit words.
 * executable() copies the symbols, fixed tables and pool into an ElfBuilder, so tables added after
 * that call do not reach the builder it returned.
 */
#include "zef/testkit/front_end_tables.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;

// Zeros after every pool text: the longest read of a text is 128 bytes.
constexpr std::size_t kTextSlack = 128;
constexpr std::size_t kPoolAlignment = 16;

// The pool's zeros at its end keep a read of any of its texts in the file.
constexpr std::size_t kPoolTail = kTextSlack;

Buffer words(std::span<const std::uint32_t> values) {
  return le_words(values);
}

Buffer signed_words(std::span<const std::int32_t> values) {
  ByteWriter w;
  for (const std::int32_t v : values) w.i32(v);
  return w.take();
}

// Rows of 32-bit values, one after another.
template <typename Value, std::size_t N>
Buffer rows(std::span<const std::array<Value, N>> table) {
  ByteWriter w;
  for (const auto& row : table) {
    for (const Value v : row) w.u32(static_cast<std::uint32_t>(v));
  }
  return w.take();
}

Buffer one_word(std::uint32_t v) {
  return ByteWriter().u32(v).take();
}

// The characters lie in the table itself, in fields of width bytes, whereas string_table stores
// pool addresses.
Buffer inline_texts(std::span<const std::string> texts, std::size_t width) {
  ByteWriter w;
  for (const std::string& t : texts) w.fixed(t, width);
  return w.take();
}

Buffer string_table(std::span<const std::string> texts, ExecutableTables& tables) {
  ByteWriter w;
  for (const std::string& t : texts) w.u32(tables.text(t));
  return w.take();
}

// An absent text becomes address 0. A present but empty one still gets a pool address, so a reader
// can tell the two apart.
std::uint32_t optional_text(const std::optional<std::string>& text, ExecutableTables& tables) {
  return text ? tables.text(*text) : 0;
}

// leading_word puts a zero word before each row's name: tb_info has it, shop_misctab does not.
Buffer named_values(std::span<const HudNamedValues> rows, bool leading_word,
                    ExecutableTables& tables) {
  ByteWriter w;
  for (const HudNamedValues& row : rows) {
    if (leading_word) w.u32(0);
    w.u32(tables.text(row.name));
    for (const std::int32_t v : row.values) w.i32(v);
  }
  return w.take();
}

Buffer pieces(std::span<const HudPiece> rows, ExecutableTables& tables) {
  ByteWriter w;
  for (const HudPiece& piece : rows) {
    w.u32(optional_text(piece.name, tables));
    for (const std::uint32_t word : piece.words) w.u32(word);
  }
  return w.take();
}

// Puts the three values in the pool and returns their address, as a menu record refers to its
// colours by pointer.
std::uint32_t colour_triple(std::span<const std::int32_t, 3> rgb, ExecutableTables& tables) {
  return tables.block(signed_words(rgb));
}

// One entry takes 36 bytes: seven words of fields and an 8-byte zero gap after the colour. The
// order of the calls is the layout, so a field cannot be moved without shifting those behind it.
Buffer menu_entry(const MenuEntryFields& e, ExecutableTables& tables) {
  ByteWriter w;
  w.u32(tables.text(e.label)).u32(e.id).i32(e.extra).u32(optional_text(e.value, tables));
  w.i32(e.colour).zeros(8).i32(e.kind).i32(e.mode);
  return w.take();
}

}  // namespace

// Each call appends a new copy, so equal texts get different addresses.
std::uint32_t ExecutableTables::text(std::string_view s) {
  Buffer bytes(s.begin(), s.end());
  bytes.resize(bytes.size() + 1);  // the zero
  return block(bytes);
}

std::uint32_t ExecutableTables::block(std::span<const std::uint8_t> bytes) {
  // Pads with zeros to the next multiple of 16 before the block starts. With 20 bytes in the pool,
  // the new block begins at offset 32. Addresses come from offsets, so they stay valid when the
  // vector reallocates. An empty block shares its address with the block added next.
  pool_.resize((pool_.size() + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment);
  const auto address = kExecutablePoolAddress + static_cast<std::uint32_t>(pool_.size());
  pool_.insert(pool_.end(), bytes.begin(), bytes.end());
  return address;
}

std::map<std::uint32_t, std::vector<std::uint8_t>> ExecutableTables::blocks() const {
  std::map<std::uint32_t, std::vector<std::uint8_t>> all = addressed;
  if (!pool_.empty()) {
    // The tail goes on a copy, so the pool itself can keep growing afterwards and repeated calls
    // do not pile up zeros.
    Buffer pool = pool_;
    pool.resize(pool.size() + kPoolTail);
    ZEF_ASSERT(!all.contains(kExecutablePoolAddress), "the pool's address is taken");
    all.emplace(kExecutablePoolAddress, std::move(pool));
  }
  return all;
}

ElfBuilder ExecutableTables::executable() const {
  const auto all = blocks();
  // The map is sorted by address, so comparing each block with its neighbour finds any overlap. A
  // block may end exactly where the next begins. The test against end() comes first because next()
  // must not be taken on an empty map.
  for (auto it = all.begin(); it != all.end() && std::next(it) != all.end(); ++it) {
    const std::uint64_t end = std::uint64_t{it->first} + it->second.size();
    ZEF_ASSERT(end <= std::next(it)->first,
               "fixed-address tables overlap at " + std::to_string(std::next(it)->first));
  }
  ElfBuilder exe;
  // Symbol tables get their addresses from the builder, while the blocks below keep their own. A
  // clash between the two groups is not seen here but by the overlap assertion in build().
  for (const auto& [name, bytes] : symbols) exe.object(name, bytes);
  for (const auto& [address, bytes] : all) exe.data(address, bytes);
  return exe;
}

// Adding the tables a second time replaces the entries in t.symbols, but the texts of the first
// call stay in the pool. The symbol names are the lookup keys in the finished file and must match
// what a reader asks for.
void add_hud_tables(const HudTableFields& f, ExecutableTables& t) {
  auto& s = t.symbols;
  s["tb_info"] = named_values(f.tb_info, true, t);
  s["box_lx"] =
      ByteWriter().u16(f.box_lx[0]).u16(f.box_lx[1]).u16(f.box_lx[2]).u16(f.box_lx[3]).take();
  s["box_cx"] =
      ByteWriter().u16(f.box_cx[0]).u16(f.box_cx[1]).u16(f.box_cx[2]).u16(f.box_cx[3]).take();
  s["player_rgb"] = words(f.player_rgb);
  s["player_inactive_rgb"] = words(f.player_inactive_rgb);
  s["player_pal"] = words(f.player_pal);
  s["rune_color"] = inline_texts(f.rune_color, 4);
  s["key_color"] = inline_texts(f.key_color, 4);
  s["player_desc_uc"] = inline_texts(f.player_desc_uc, 4);
  s["potionicon_tab"] = string_table(f.potionicon_tab, t);
  s["font_desc"] = string_table(f.font_desc, t);
  s["font_space"] = words(f.font_space);
  s["CrystalDesc"] = inline_texts(f.crystal_desc, 8);
  s["GargItemDesc"] = inline_texts(f.garg_item_desc, 12);
  s["MAX_CRYSTALS"] = words(f.max_crystals);
  s["MAX_GARG_ITEMS"] = words(f.max_garg_items);
  s["helptab"] = rows(std::span(f.helptab));
  s["border_names"] = string_table(f.border_names, t);
  s["text_colors"] = words(f.text_colors);
  s["announcer_interval_tab"] = words(f.announcer_interval_tab);
  s["sel_xpos"] = words(f.sel_xpos);
  s["sel_bg_pos"] = rows(std::span(f.sel_bg_pos));
  s["player_color_uc"] = string_table(f.player_color_uc, t);
  s["Panel_Pieces"] = pieces(f.panel_pieces, t);
  s["I_Pieces"] = pieces(f.i_pieces, t);
  s["Quest_Pieces"] = pieces(f.quest_pieces, t);
  s["Shard_Pieces"] = pieces(f.shard_pieces, t);
  s["cos_table"] = words(f.cos_table);
  s["sin_table"] = words(f.sin_table);
  s["swirl_mult"] = one_word(f.swirl_mult);
  s["SWIRL_RATE"] = one_word(f.swirl_rate);
  s["IFONT_FONT"] = one_word(f.ifont_font);
  s["shop_lx"] = signed_words(f.shop_lx);
  s["shop_rx"] = signed_words(f.shop_rx);
  s["shop_cx"] = signed_words(f.shop_cx);
  // The cast keeps the bit pattern, so a negative position such as -1 is stored as 0xFFFFFFFF.
  s["shop_topy"] = one_word(static_cast<std::uint32_t>(f.shop_topy));
  s["shop_boty"] = one_word(static_cast<std::uint32_t>(f.shop_boty));
  s["shop_dim_dy"] = one_word(static_cast<std::uint32_t>(f.shop_dim_dy));
  s["pcol"] = string_table(f.pcol, t);
  s["shop_misctab"] = named_values(f.shop_misctab, false, t);
}

void add_menu_style(const MenuStyleFields& f, ExecutableTables& t) {
  auto& s = t.symbols;
  // Lets signed settings share one_word; the values already held as unsigned words are passed to
  // it directly.
  const auto word = [](std::int32_t v) { return one_word(static_cast<std::uint32_t>(v)); };
  s["OPTMENU_FADE"] = word(f.fade);
  s["OPTMENU_FADE_HOLD"] = word(f.fade_hold);
  s["OPTMENU_FONT"] = one_word(f.font);
  s["OPTMENU_MARGIN_X"] = word(f.margin_x);
  s["OPTMENU_MARGIN_Y"] = word(f.margin_y);
  s["OPTMENU_MARGIN_TITLE"] = word(f.margin_title);
  s["OPTMENU_MARGIN_PLAYER"] = word(f.margin_player);
  s["OPTMENU_SCROLLZ"] = word(f.scroll_z);
  s["OPTMENU_FINISH_FRAMES"] = word(f.finish_frames);
  s["optmenu_choice_twice"] = one_word(f.choice_twice);
  s["optmenu_rgb_text"] = signed_words(f.rgb_text);
  s["msg_scale"] = one_word(f.msg_scale);
  s["optplyr_scale"] = one_word(f.optplyr_scale);
  s["hilite_scale"] = one_word(f.hilite_scale);
  s["OPTMENU_ICON_TIME"] = word(f.icon_time);
  s["optmenu_icon_z"] = one_word(f.icon_z);
}

void add_controls_layout(const ControlsLayoutFields& f, ExecutableTables& t) {
  auto& s = t.symbols;
  // Each row is a text address, the row's values and a closing zero word.
  ByteWriter blits;
  for (const ControlBlit& b : f.blits)
    blits.u32(t.text(b.name)).bytes(signed_words(b.values)).u32(0);
  s["opt_ctlblit"] = blits.take();
  s["ctl_label_pos"] = rows(std::span<const std::array<std::int32_t, 3>>(f.label_pos));
  s["optmenu_rgb_ctls"] = signed_words(f.rgb);
  ByteWriter desc;
  for (const std::string& d : f.descriptions) desc.fixed(d, 16);
  s["opt_controls_desc"] = desc.take();
  s["OPTCTL_FONT"] = one_word(static_cast<std::uint32_t>(f.font));
  s["OPTCTL_SCALE"] = one_word(f.scale);
  s["OPTCTL_DY"] = one_word(static_cast<std::uint32_t>(f.dy));
}

// With terminated set, an all-zero entry marks the end of the list. Real entries cannot be
// mistaken for it, since their label address is never 0.
std::vector<std::uint8_t> menu_entries(std::span<const MenuEntryFields> entries,
                                       ExecutableTables& tables, bool terminated) {
  ByteWriter w;
  for (const MenuEntryFields& e : entries) w.bytes(menu_entry(e, tables));
  if (terminated) w.zeros(kMenuEntrySize);
  return w.take();
}

std::vector<std::uint8_t> menu_record(const MenuFields& m, ExecutableTables& t) {
  // The entries go into the pool first, because the record stores their address.
  const std::uint32_t entries = t.block(menu_entries(m.entries, t));
  ByteWriter w;
  w.i32(m.word_0).u32(m.title_scale).u32(optional_text(m.title, t));
  // The fields written here form 27 words, 108 bytes, before the padding to kMenuRecordSize. As a
  // check on the layout, word_60 does land at byte 60, after fifteen words.
  w.i32(m.x).i32(m.y).i32(m.width).i32(m.height).u32(entries).u32(m.flags).i32(m.hint_y);
  w.u32(colour_triple(m.normal_rgb, t))
      .u32(colour_triple(m.pulse_rgb, t))
      .u32(colour_triple(m.highlight_rgb, t));
  w.u32(m.scale).u32(optional_text(m.aux_text, t)).i32(m.word_60).i32(m.x_offset);
  w.u32(optional_text(m.backdrop, t)).i32(m.box_x).i32(m.box_y).i32(m.box_width).i32(m.box_height);
  w.u32(optional_text(m.icon, t)).i32(m.icon_x).i32(m.icon_y).i32(m.icon_width).i32(m.icon_height);
  w.pad_to(kMenuRecordSize);
  return w.take();
}

// Default contents for the player-select tables. The numbers in the two record lists run from 1 to
// 12 without repeats, so a field read from the wrong place shows up as a wrong value.
PselectFields::PselectFields() {
  records_36 = {{1, 2, "WARRIOR", 3}, {4, 5, "VALK", 6}};
  records_20 = {{"RED", 7, 8, 9}, {"BLUE", 10, 11, 12}};
  names = {"WAR", "VAL", "WIZ", "ARC", "DWF", "KNI", "SOR", "JES",
           "MIN", "FAL", "JAC", "TIG", "OGR", "UNI", "MED", "HYE"};
  menu.title = "Select";
  menu.entries = {{"Play", 1, 0, std::nullopt, 0, 0, 0}, {"Back", 2, 0, std::nullopt, 0, 0, 0}};
  // The select screen's answers: new and load; load, save, change, quit and
  // done; yes and no.
  entry_lists = {
      {{{"New", 1000, 0, std::nullopt, 0, 1, 4}, {"Load", 1001, 0, "Slot", 0, 1, 4}},
       {{"Load", 1001, 0, std::nullopt, 0, 2, 4},
        {"Save", 1002, 0, std::nullopt, 0, 2, 4},
        {"Change", 1003, 0, std::nullopt, 0xFF0000, 2, 4},
        {"Quit", 1004, 0, std::nullopt, 0, 2, 4},
        {"Done", 1005, 0, std::nullopt, 0, 2, 4}},
       {{"Yes", 1006, 0, std::nullopt, 0, 3, 4}, {"No", 1007, 0, std::nullopt, 0, 3, 4}}}};
}

void add_pselect_tables(const PselectFields& f, ExecutableTables& t) {
  // Only upper limits are checked: shorter lists are filled up below to the full table size.
  ZEF_ASSERT(f.records_36.size() <= kPselectRecordCount &&
                 f.records_20.size() <= kPselectRecordCount && f.names.size() <= kPselectNameCount,
             "player-select tables too long");
  ByteWriter r36;
  for (const PselectRecord36& r : f.records_36) {
    // 4 + 4 + 8 + 16 + 4 bytes make the 36 of one record; the third number comes after the gap.
    r36.i32(r.first).i32(r.second).fixed(r.name, 8).zeros(16).i32(r.third);
  }
  // Unused records become zeros, so the table has the same size however few were given.
  r36.pad_to(kPselectRecordCount * 36);
  t.addressed[kPselectRecords36] = r36.take();
  ByteWriter r20;
  for (const PselectRecord20& r : f.records_20)
    r20.fixed(r.name, 8).i32(r.first).i32(r.second).i32(r.third);
  r20.pad_to(kPselectRecordCount * 20);
  t.addressed[kPselectRecords20] = r20.take();
  ByteWriter names;
  for (std::size_t k = 0; k < kPselectNameCount; ++k) {
    // A missing name points at an empty text rather than being address 0, so all the pointers can
    // be followed.
    names.u32(t.text(k < f.names.size() ? f.names[k] : std::string()));
  }
  t.addressed[kPselectNames] = names.take();
  t.addressed[kPselectMenu] = menu_record(f.menu, t);
  constexpr std::size_t kMaxItems = 16;
  for (std::size_t i = 0; i < kPselectItemTables.size(); ++i) {
    ZEF_ASSERT(f.entry_lists[i].size() <= kMaxItems, "an item table holds at most 16 records");
    // A list of 16 fills its table and gets no closing entry; a shorter one ends with a zero
    // entry.
    t.addressed[kPselectItemTables[i]] =
        menu_entries(f.entry_lists[i], t, f.entry_lists[i].size() < kMaxItems);
  }
}

void add_attract_tables(const AttractFields& f, ExecutableTables& t) {
  auto& s = t.symbols;
  ByteWriter script;
  for (const auto& [op, arg] : f.script) script.i32(op).i32(arg);
  s["attract_tab"] = script.take();
  ByteWriter movies;
  for (const auto& names : f.movies) {
    // A movie without a name keeps its place as a zero word, so the positions of the others do not
    // shift.
    for (const auto& name : names) movies.u32(optional_text(name, t));
  }
  s["attract_movies"] = movies.take();
  ByteWriter worlds;
  // One world takes 44 bytes: the id at 0, the letter at 15 and the first demo level at 40, with
  // zeros between.
  for (const AttractWorldFields& w : f.worlds) {
    worlds.i32(w.id)
        .zeros(11)
        .u8(static_cast<std::uint8_t>(w.letter))
        .zeros(24)
        .i32(w.first_demo_level);
  }
  s["worlddatas"] = worlds.take();
  s["transmitter1"] = one_word(static_cast<std::uint32_t>(f.transmitter1));
  s["transmitter2"] = one_word(static_cast<std::uint32_t>(f.transmitter2));
  constexpr std::array<const char*, 3> kCreditSymbols = {"credit_text", "credit_text2",
                                                         "credit_text3"};
  for (std::size_t i = 0; i < kCreditSymbols.size(); ++i) {
    s[kCreditSymbols[i]] = string_table(f.credits[i], t);
  }
  // Stored by address, not by symbol name, unlike the other tables of this function.
  t.addressed[kDefaultDemoAddress] = one_word(static_cast<std::uint32_t>(f.default_demo));
}

}  // namespace zef::testkit
