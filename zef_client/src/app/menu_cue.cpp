/*
 * Works out which ROM menu is showing and reacts when the player leaves one. A caller takes a
 * snapshot with current_menu_query, lets the menu change, then hands the snapshot to
 * cue_menu_change, which queries again and compares. The results go into FrontEnd as a cue, a
 * banner and a notice.
 */
#include "zef/client/app/menu_cue.hpp"

#include <variant>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/client/app/attract.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/menu/page_text.hpp"

namespace zef::play {
namespace {

constexpr std::int32_t kLineHeight = 16;

}  // namespace

// Inside a level a menu counts only while paused, outside one only during the title step. A page
// name without an entry in rom_menus gives nothing.
std::optional<std::pair<std::string, std::uint64_t>> current_rom_menu(const FrontEnd& front,
                                                                      bool in_level, bool paused) {
  if (in_level && !paused) return std::nullopt;
  if (!in_level && !title_step(front)) return std::nullopt;
  auto page = menu_page_name(front.menu.screen);
  if (!page || !front.rom_menus.contains(page->first)) return std::nullopt;
  return page;
}

std::optional<MenuQuery> current_menu_query(engine::World& world) {
  const FrontEnd& front = world.resource<FrontEnd>();
  const bool in_level = world.resource<InLevel>().value;
  const bool paused = world.resource<MenuFlags>().paused;
  auto menu = current_rom_menu(front, in_level, paused);
  if (!menu) return std::nullopt;
  const client::menu::RomDepth depth = client::menu::rom_depth(front.menu.screen);
  return MenuQuery{.name = std::move(menu->first),
                   .cursor = menu->second,
                   .depth = depth.in_chain ? std::optional(depth.depth) : std::nullopt};
}

// The title takes a row like an entry does: three entries and a title make 4 x 16 = 64 high.
std::array<std::int32_t, 4> menu_text_box(const core::MenuStyle& style,
                                          const core::MenuLayout& menu) {
  const auto rows = static_cast<std::int32_t>(menu.entries.size()) + (menu.title ? 1 : 0);
  return {menu.x + style.margin_x, menu.y + style.margin_y, menu.width, rows * kLineHeight};
}

// Menus are compared by name alone, so a moved cursor is no change. An empty second query counts
// as leaving.
void cue_menu_change(engine::World& world, const std::optional<MenuQuery>& snapshot) {
  if (!snapshot) return;
  const std::optional<MenuQuery> now = current_menu_query(world);
  if (now && now->name == snapshot->name) return;
  FrontEnd& front = world.resource_mut<FrontEnd>();
  const auto found = front.rom_menus.find(snapshot->name);
  if (found == front.rom_menus.end()) return;
  const core::MenuLayout left = found->second;

  // Going from depth 1 to 2 is deeper and stays silent. If either side has no depth, the move does
  // not count as deeper.
  const bool deeper = now && snapshot->depth && now->depth && *snapshot->depth < *now->depth;
  bool own_text = false;
  if (now) {
    const auto current = front.rom_menus.find(now->name);
    own_text = current != front.rom_menus.end() && current->second.aux_text.has_value();
  }
  std::optional<std::array<std::int32_t, 4>> box;
  if (front.optmenu_layout) box = menu_text_box(*front.optmenu_layout, left);
  if (!deeper && !own_text && left.aux_text && box) {
    front.cues.push_back(kLeaveCue);
    // A banner already showing is kept, though the cue above is still queued.
    if (!front.banner) {
      front.banner = *left.aux_text;
      front.banner_box = *box;
      front.banner_age = 0.0f;
    }
  }
  // Independent of the banner: this notice is added even when the move went deeper.
  if ((left.flags & kKeepClosedFlag) != 0) {
    front.notices.push_back(Notice{.content = snapshot->name,
                                   .cursor = snapshot->cursor,
                                   .stamp = saturating_cast<std::int32_t>(front.page_clock),
                                   .age = 1.0f});
  }
}

}  // namespace zef::play
