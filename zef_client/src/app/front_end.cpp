/*
 * Builds the menu template from the player-select tables and moves the attract sequence to its
 * next step. advance_attract asks the core for an operation, translates it into front.attract_step
 * and prepares the state that step depends on, such as the demo level or the credits scroll.
 */
#include "zef/client/app/front_end.hpp"

namespace zef::play {
namespace {

constexpr int kAttractTries = 32;

// The index of the first configured level of world code >> 8, level code & 0xFF.
std::optional<std::size_t> demo_level(const std::vector<LevelEntry>& levels, std::int32_t code) {
  const std::int32_t world = code >> 8;
  const std::uint64_t level = static_cast<std::uint64_t>(code & 0xFF);
  for (std::size_t k = 0; k < levels.size(); ++k) {
    // Code 0x0D02 looks for world 13, index 2. With duplicates the first entry wins.
    if (levels[k].world == world && levels[k].index == level) return k;
  }
  return std::nullopt;
}

std::vector<core::MenuItem> menu_items(const std::vector<core::MenuEntry>& entries) {
  std::vector<core::MenuItem> items;
  for (const core::MenuEntry& e : entries) {
    items.push_back(core::MenuItem{.text = e.label,
                                   .second = e.value,
                                   .kind = static_cast<std::int32_t>(e.id),
                                   .style = e.mode,
                                   .value = 0,
                                   .enabled = 0});
  }
  return items;
}

}  // namespace

core::MenuTemplate select_menu_template(const core::PselectTables& tables) {
  core::MenuTemplate menus;
  menus.prototype.layout = tables.menu;
  menus.prototype.items = menu_items(tables.menu.entries);
  menus.style = tables.style;
  // The template's list count sets the bound, so entry_lists must hold at least that many.
  for (std::size_t i = 0; i < menus.lists.size(); ++i) {
    menus.lists[i] = menu_items(tables.entry_lists[i]);
  }
  menus.character_codes = tables.records_36;
  menus.bonus_codes = tables.records_20;
  menus.default_names = tables.names;
  return menus;
}

void advance_attract(FrontEnd& front, std::int32_t request) {
  using Kind = core::AttractOp::Kind;
  // Only a demo whose level is not configured goes round again. The caller's request counts on the
  // first try alone, later tries pass -1, and after 32 failures attract_step stays as it was.
  for (int attempt = 0; attempt < kAttractTries; ++attempt) {
    const core::AttractOp op =
        core::attract::next_step(front.attract, attempt == 0 ? request : -1, false);
    front.attract_carry = 0.0f;
    AttractStep step;
    switch (op.kind) {
      case Kind::Demo: {
        const auto level = demo_level(front.config.levels, op.value);
        if (!level) continue;
        // An index into config.levels, which front_end_input consumes on its next pass outside a
        // level.
        front.demo_request = *level;
        step.kind = attract_step::DemoStep{};
        break;
      }
      case Kind::Movie:
        step.kind = attract_step::MovieStep{op.movie};
        break;
      case Kind::Screen:
        if (op.value != 0) {
          step.kind = attract_step::Picture{};
        } else {
          step.kind = attract_step::Boot{};
        }
        break;
      case Kind::Flyby:
        front.menu.screen = client::menu::Screen{};
        front.attract_idle = kAttractIdleFrames;
        step.kind = attract_step::FlybyStep{};
        break;
      case Kind::Other:
        front.credits.scroll = 0;
        front.credits.shown_units = 0;
        step.kind = attract_step::CreditsStep{};
        break;
    }
    front.attract_step = std::move(step);
    return;
  }
}

}  // namespace zef::play
