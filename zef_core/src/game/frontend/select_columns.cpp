// The character select columns.

#include <bit>

#include "zef/core/game/frontend/select_menu.hpp"
#include "zef/core/game/frontend/select_screens.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::select {

namespace {

constexpr HudColour kPlain{0x80, 0x80, 0x80, 0x80};
constexpr float kTextDepth = 0.25F;
constexpr std::uint32_t kLabelFont = 6;
constexpr std::uint32_t kHintFont = 0;
constexpr float kLabelScale = 0.8F;
constexpr float kHintScale = 1.2F;
constexpr std::int32_t kColumnCentre = 64;
constexpr std::int32_t kListTop = 48;
constexpr std::int32_t kListStep = 26;
constexpr std::int32_t kWeaponHeight = 320;
constexpr std::int32_t kIconSize = 19;
// The two icons sit edge to edge: 10 + 19 = 29, and the second ends at 48, eight units before the
// hint label at 56.
constexpr std::int32_t kFirstIconX = 10;
constexpr std::int32_t kSecondIconX = 29;
constexpr std::int32_t kHintLabelX = 56;
constexpr std::int32_t kCompactX = 8;
constexpr std::int32_t kCompactY = 70;
constexpr float kCompactScale = 0.6F;

// Entry `index` of a name table, empty past its end.
std::string name_at(const std::vector<std::string>& names, std::size_t index) {
  return index < names.size() ? names[index] : std::string{};
}

// Horizontal shift of a player's column. Without tables, or for a player past the end of sel_xpos,
// it is 0, so callers can add it unchecked.
std::int32_t column_offset(const HudState& hud, std::size_t player) {
  if (!hud.tables || player >= hud.tables->sel_xpos.size()) return 0;
  return static_cast<std::int32_t>(hud.tables->sel_xpos[player]);
}

void icon(const HudState& hud, std::vector<HudItem>& out, std::string_view name, std::int32_t x,
          std::int32_t y) {
  out.push_back(hud::make_quad(hud, hud::find_sprite(hud, name), x, y, kIconSize, kIconSize));
}

void list_column(const HudState& hud, const MenuStyle& style, const MenuLayout& menu,
                 const StageList& stage, std::int32_t w, std::int32_t clock,
                 std::vector<HudItem>& out) {
  std::int32_t y = kListTop;
  for (const std::string& text : stage.texts) {
    // Headings pass a negated x while hint labels pass a positive one, so the sign must be kept:
    // with w = 128 this is -192. Lines fall at y 48, 74, 100 and so on.
    text_into(hud, out, kLabelScale, kLabelFont, -(kColumnCentre + w), y, text);
    y += kListStep;
  }
  // The shared menu serves as a template for its remaining settings. Working on a copy lets each
  // column have its own entries and position without disturbing the next player's.
  MenuLayout copy = menu;
  copy.entries.clear();
  for (const std::string& label : stage.entries) copy.entries.emplace_back().label = label;
  if (stage.compact) {
    copy.x = w + kCompactX;
    copy.y = kCompactY;
    // The scale field holds the bit pattern of a float, so an ordinary conversion of 0.6 to an
    // integer would store 0.
    copy.scale = std::bit_cast<std::uint32_t>(kCompactScale);
  } else {
    // The shift is subtracted because it suits a negated x like that of the headings: a menu.x of
    // -64 with w = 128 gives -192. Here y and scale stay those of the menu, unlike the compact
    // case.
    copy.x = menu.x - w;
  }
  const std::vector<HudItem> items =
      menu_list_items(hud, style, copy, MenuView{.cursor = stage.cursor, .clock = clock});
  out.insert(out.end(), items.begin(), items.end());
}

void name_column(const HudState& hud, const StageName& stage, std::int32_t w,
                 std::vector<HudItem>& out) {
  const std::int32_t centre = -(kColumnCentre + w);
  text_into(hud, out, kLabelScale, kLabelFont, centre, 64, "Enter");
  text_into(hud, out, kLabelScale, kLabelFont, centre, 90, "Your");
  text_into(hud, out, kLabelScale, kLabelFont, centre, 116, "Name");
  // The underscore trails the typed name as a cursor, so an empty name still shows "_".
  text_into(hud, out, kLabelScale, kLabelFont, centre, 146, stage.name + "_");
  struct Hint {
    std::vector<std::string_view> icons;
    std::string_view label;
  };
  const std::array<Hint, 4> hints{{
      {{"BUTTON_U", "BUTTON_D"}, "Change"},
      {{"BUTTON_L", "BUTTON_R"}, "Edit"},
      {{"BUTTON_X"}, "Accept"},
      {{"BUTTON_TRI"}, "Cancel"},
  }};
  for (std::size_t i = 0; i < hints.size(); ++i) {
    // Rows are 20 apart, putting icons at y 180, 200, 220 and 240, with each label 4 further down.
    const auto step = static_cast<std::int32_t>(20 * i);
    const std::vector<std::string_view>& icons = hints[i].icons;
    if (icons.size() == 2) {
      icon(hud, out, icons[0], w + kFirstIconX, 180 + step);
      icon(hud, out, icons[1], w + kSecondIconX, 180 + step);
    } else {
      // A lone icon takes the second slot, which keeps it next to its label.
      icon(hud, out, icons[0], w + kSecondIconX, 180 + step);
    }
    text_into(hud, out, kHintScale, kHintFont, w + kHintLabelX, 184 + step,
              std::string(hints[i].label));
  }
}

}  // namespace

// Places a named sprite at the position sel_bg_pos gives for the row, shifted to the player's
// column. Nothing is added when the tables are absent or the row is past their end, so callers
// need no check of their own.
void place_sprite(const HudState& hud, std::vector<HudItem>& out, std::size_t player,
                  std::size_t row, std::string_view name, std::int32_t height) {
  if (!hud.tables || row >= hud.tables->sel_bg_pos.size()) return;
  const auto& [x0, y0, z] = hud.tables->sel_bg_pos[row];
  HudItem& quad = out.emplace_back(hud::make_quad(
      hud, hud::find_sprite(hud, name), static_cast<std::int32_t>(x0) + column_offset(hud, player),
      static_cast<std::int32_t>(y0), -1, height));
  // Going through a signed integer first matters if z is stored unsigned: 0xFFFFFFFF becomes -1.0
  // rather than about 4.29 billion. The reference stays valid because nothing is appended to out
  // in between.
  quad.depth = static_cast<float>(static_cast<std::int32_t>(z));
}

void text_into(const HudState& hud, std::vector<HudItem>& out, float scale, std::uint32_t font,
               std::int32_t x, std::int32_t y, std::string text) {
  // make_text can decline a request, in which case out is left unchanged.
  if (std::optional<TextItem> request = hud::make_text(hud.fonts, scale, scale, x, y, font, kPlain,
                                                       kTextDepth, 0, std::move(text))) {
    hud::append_text_quads(hud, *request, out);
  }
}

// Builds sprite names from the upper-case name tables: class "ABC" with colour "RED" gives
// S12_WEAP_ABC, S12_ABC_RED and ABC_NAME. An index past a table's end contributes an empty part.
void choice_sprites(std::size_t player, const HudState& hud, std::vector<HudItem>& out,
                    std::size_t klass, std::size_t colour) {
  const std::string class_name = hud.tables ? name_at(hud.tables->player_desc_uc, klass) : "";
  const std::string colour_name = hud.tables ? name_at(hud.tables->player_color_uc, colour) : "";
  place_sprite(hud, out, player, row::kWeapon, "S12_WEAP_" + class_name, kWeaponHeight);
  place_sprite(hud, out, player, row::kCharacter, "S12_" + class_name + "_" + colour_name, -1);
  place_sprite(hud, out, player, row::kNamePlate, class_name + "_NAME", -1);
}

std::vector<HudItem> select_columns(const HudState& hud, const MenuStyle& style,
                                    const MenuLayout& menu,
                                    const std::array<SelectStage, 4>& stages, std::int32_t clock) {
  std::vector<HudItem> out;
  for (std::size_t p = 0; p < stages.size(); ++p) {
    // Players count from 0 in the arrays but from 1 in sprite names, so p = 0 asks for S1_plyr1.
    const std::string number = std::to_string(p + 1);
    place_sprite(hud, out, p, row::kPanel1, "S1_plyr" + number, -1);
    place_sprite(hud, out, p, row::kPanel2, "S2_plyr" + number, -1);
    place_sprite(hud, out, p, row::kBorder1, "S1_border", -1);
    place_sprite(hud, out, p, row::kBorder2, "S2_border", -1);
    const std::int32_t w = column_offset(hud, p);
    // The four panel and border sprites are added whatever the stage; only what follows depends on
    // it. A stage that matches none of these three types therefore shows just the frame.
    if (const auto* list = std::get_if<StageList>(&stages[p])) {
      list_column(hud, style, menu, *list, w, clock, out);
    } else if (const auto* choice = std::get_if<StageChoice>(&stages[p])) {
      choice_sprites(p, hud, out, choice->klass, choice->colour);
      icon(hud, out, "BUTTON_L", w + kFirstIconX, 232);
      icon(hud, out, "BUTTON_R", w + kSecondIconX, 232);
      text_into(hud, out, kHintScale, kHintFont, w + kHintLabelX, 236, "Change");
    } else if (const auto* name = std::get_if<StageName>(&stages[p])) {
      // Name entry keeps the chosen character on show, so it adds the same three sprites as the
      // choice stage before its own text and hints.
      choice_sprites(p, hud, out, name->klass, name->colour);
      name_column(hud, *name, w, out);
    }
  }
  return out;
}

}  // namespace zef::core::select
