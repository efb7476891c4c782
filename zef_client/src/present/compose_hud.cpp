/*
 * Builds one list of 2D quads for the frame and hands it to draw_hud_quads. compose_hud puts the
 * in-level items first, then the front end's console page, selection, shop, inventory or title,
 * and last the message box. The FrontEnd and MenuIcon resources carry the clocks and the icon's
 * glide from call to call. The page clock has to be advanced before the front end is drawn,
 * because page, selection and inventory read the same whole-frame count from it.
 */
#include "zef/client/present/compose_hud.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "zef/base/fault.hpp"
#include "zef/client/app/attract.hpp"
#include "zef/client/app/front_end_input.hpp"
#include "zef/client/app/menu_cue.hpp"
#include "zef/client/app/message_box.hpp"
#include "zef/client/menu/page_text.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/frontend/select_menu.hpp"
#include "zef/core/game/frontend/select_screens.hpp"
#include "zef/core/game/frontend/shop_screen.hpp"
#include "zef/core/game/frontend/title.hpp"
#include "zef/core/game/hud/draw_list.hpp"
#include "zef/core/game/hud/menu_pages.hpp"
#include "zef/core/game/hud/notices.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/items/thermometer.hpp"
#include "zef/core/game/items/wavetimer.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;

constexpr float kConsoleWidth = 512.0f;
constexpr float kConsoleHeight = 384.0f;
constexpr float kPi = 3.1415927f;
constexpr float kInventoryCloseFrames = 14.0f;
constexpr std::size_t kInventoryRow = 3;
constexpr float kNetCloseStep = 2.0f;
// Entry ids of console menu items whose state the menu sets.
constexpr std::uint32_t kStereoItem = 25;
constexpr std::uint32_t kQuitItem = 38;
constexpr std::uint32_t kHintFont = 6;
constexpr std::int32_t kHintY = 208;
constexpr std::string_view kFirstHintTitle = "A Hint for You";

// The product is taken in 64 bits, where two 32-bit factors cannot overflow, then clamped:
// 2000000000 times 2 gives 2147483647 instead of wrapping.
std::int32_t clamp_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{a} * b, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

template <class Kind>
bool on(const client::menu::Menu& menu) {
  return std::holds_alternative<Kind>(menu.screen.kind);
}

}  // namespace

// Drops the fraction, so 2.9 gives 2. The negated test also sends NaN to 0, and the upper test
// catches what the cast could not represent, since the largest int32 becomes 2147483648 as a
// float.
std::int32_t whole_frames(float frames) {
  if (!(frames > 0.0f)) return 0;
  if (frames >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(frames);
}

// The clock restarts when the page name changes, including a change to or from no page. This
// frame's time is added after the reset, so a new page does not start at exactly 0.
void advance_page_clock(FrontEnd& front, const std::optional<std::string>& page, float seconds) {
  if (page != front.page_key) front.page_clock = 0.0f;
  front.page_key = page;
  front.page_clock += seconds * kConsoleFramesPerSecond;
}

// Covers the strips beside the 512-wide picture during a transition. At a view width of 640 the
// bars are 64 wide, at x -64 and x 512. They are black but take the transition's alpha and depth,
// so they fade along with it. A width of 512 or less, or flag bit 0, gives no bars.
std::vector<core::HudItem> side_bars(const core::HudItem& transition, float view_width,
                                     core::SpriteRef white) {
  if (!(view_width > kConsoleWidth) || (transition.flags & 1u) != 0) return {};
  const float bar = (view_width - kConsoleWidth) / 2.0f;
  core::HudItem item;
  item.flags = transition.flags;
  item.colours = transition.colours;
  for (core::HudColour& c : item.colours) c = {0, 0, 0, c[3]};
  item.depth = transition.depth;
  item.sprite = white;
  item.y = 0.0f;
  item.width = bar;
  item.height = kConsoleHeight;
  core::HudItem left = item;
  left.x = -bar;
  core::HudItem right = item;
  right.x = kConsoleWidth;
  return {left, right};
}

// Works on copies and raises their image numbers by kFrontImageBase, which tells front-end images
// from the game's own in the joined list. The first quad with ends_list stops the copy; it and
// whatever was gathered behind it are left out.
void append_front_quads(std::vector<core::HudItem>& out, std::span<const core::HudItem> quads) {
  for (core::HudItem q : quads) {
    if (q.ends_list) break;
    if (q.sprite.valid != 0)
      q.sprite.image = static_cast<std::uint16_t>(q.sprite.image + kFrontImageBase);
    if (q.mask) q.mask->image = static_cast<std::uint16_t>(q.mask->image + kFrontImageBase);
    out.push_back(q);
  }
}

// step is the state: 0 means at rest on start, 1 to n - 1 means gliding, n or more means arrived.
// With start 100, target 120, n 8 and step 4, y is 110 and the angle is a quarter turn past base.
// A target that changes during a glide is still measured from the old start.
void glide_menu_icon(MenuIcon& icon, std::string_view page, std::int32_t target,
                     std::int32_t column, std::uint64_t cursor, std::int32_t glide_length,
                     float seconds, std::array<std::int32_t, 2> passed) {
  const std::int32_t n = std::max(glide_length, 1);
  // A new page or a hidden icon begins with step at n, which takes the last branch and puts the
  // icon straight on its target without a glide.
  if (!icon.shown || icon.page != page) {
    icon.page = std::string(page);
    icon.start = 0;
    icon.step = n;
    icon.fraction = 0.0f;
    icon.seconds = 0.0f;
  }
  icon.shown = true;
  icon.seconds += seconds;
  const float frames = seconds * kConsoleFramesPerSecond + icon.fraction;
  const std::int32_t f = whole_frames(std::floor(frames));
  // The leftover part of a frame is carried over: two calls of half a frame each add 0 and then 1
  // step, so short frames do not stall the glide.
  icon.fraction = frames - std::floor(frames);
  const float base = cursor % 2 == 1 ? kPi : 0.0f;
  if (icon.step == 0) {
    icon.angle = base;
    if (target != icon.start) {
      icon.step = 1;
      icon.y = icon.start;
    } else {
      icon.y = target;
    }
  } else if (icon.step < n) {
    icon.step = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{icon.step} + f, std::numeric_limits<std::int32_t>::max()));
    // A long frame can push step past n; the cap lands y exactly on target, and the next call
    // makes target the new start.
    const std::int32_t done = std::min(icon.step, n);
    icon.y = icon.start + (target - icon.start) * done / n;
    icon.angle = base + static_cast<float>(done) * kPi / static_cast<float>(n);
  } else {
    icon.start = target;
    icon.step = 0;
    icon.y = target;
    icon.angle = base;
  }
  icon.x = column;
  icon.passed = passed;
}

// Returns the frame count from before this call's growth, so the first call after a reset gives 0.
// In a net game the clock moves by 2 when a step was taken and otherwise stands still, which ties
// the close to game steps and not to local time. With count 1 the stepped calls return 0, 2 and so
// on to 14; the ninth returns 16, passes the limit and switches the screen to Paused.
float close_inventory(FrontEnd& front, float seconds, float count,
                      std::optional<bool> net_stepped) {
  const float clock = front.inventory_close.value_or(0.0f);
  const float growth =
      net_stepped ? (*net_stepped ? kNetCloseStep : 0.0f) : seconds * kConsoleFramesPerSecond;
  front.inventory_close = clock + growth;
  const float frames = clock * count;
  if (frames > kInventoryCloseFrames) {
    front.menu.screen.kind = page::Paused{.tower = true, .at = kInventoryRow};
  }
  return frames;
}

// The name must be a key of rom_menus, or the assertion fires; without optmenu_layout an empty
// page is returned before that check. The edits go to a copy of the layout, so the stored menu
// keeps its own labels and marks.
ConsolePage console_page(const FrontEnd& front, std::string_view name, std::uint64_t cursor,
                         std::int32_t clock) {
  ConsolePage out;
  if (!front.optmenu_layout) return out;
  const core::MenuStyle& style = *front.optmenu_layout;
  const auto found = front.rom_menus.find(std::string(name));
  ZEF_ASSERT(found != front.rom_menus.end(), "console page " + std::string(name) + " vanished");
  core::MenuLayout layout = found->second;
  const client::menu::Menu& menu = front.menu;
  const auto& kind = menu.screen.kind;

  core::select::MenuView view{.cursor = static_cast<std::size_t>(cursor), .clock = clock};
  if (name == "audio_options") {
    view.sliders = {{0, menu.music}, {1, menu.sound}};
    // Mono: the arrow after the label; stereo: after the value, which is chosen.
    const std::int32_t stereo = menu.options.stereo != 0 ? 1 : 0;
    for (core::MenuEntry& entry : layout.entries) {
      if (entry.id == kStereoItem) {
        entry.kind = 1 + stereo;
        entry.mode = stereo;
      }
    }
  }
  if (name == "game_menu" && menu.quit_level_blocked) {
    for (core::MenuEntry& entry : layout.entries) {
      if (entry.id == kQuitItem) entry.mode = -1;
    }
  }
  if (const auto* choice = std::get_if<page::Choice>(&kind)) {
    // The arrow marks the option's current value.
    const std::uint64_t marked = client::menu::option_index(menu, choice->key);
    // The kind of each entry is overwritten, so a mark stored in the layout cannot show beside the
    // current one.
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
      layout.entries[i].kind = i == marked ? 1 : 0;
    }
  }
  if (const auto* p = std::get_if<page::ControlStyle>(&kind);
      p != nullptr && front.controls_layout && !layout.entries.empty()) {
    const auto& texts = front.controls_layout->descriptions;
    layout.entries.front().label = texts[p->style % texts.size()];
  }
  const auto* hint = std::get_if<page::HintText>(&kind);
  if (hint != nullptr) {
    layout.title = hint->list == 0 ? std::string(kFirstHintTitle) : menu.hint_title.value_or("");
  }

  out.quads = core::select::menu_list_items(front.hud, style, layout, view);
  if (std::holds_alternative<page::Screen>(kind)) {
    std::ranges::move(core::hud::screen_position_items(front.hud), std::back_inserter(out.quads));
  }
  if (hint != nullptr && hint->list < menu.hint_lists.size() &&
      hint->at < menu.hint_lists[hint->list].size()) {
    std::vector<std::string> lines;
    std::string_view rest = menu.hint_lists[hint->list][hint->at];
    // Empty lines are kept: two newlines in a row give an empty line between their neighbours, and
    // a newline at the end adds an empty last line.
    while (true) {
      const std::size_t end = rest.find('\n');
      lines.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    // The layout holds its scale as the bit pattern of a float, so the bits are reinterpreted;
    // converting the integer's value would give an unrelated size.
    const float scale = std::bit_cast<float>(layout.scale) * menu.hint_scale;
    std::ranges::move(
        core::hud::text_column(front.hud, scale, kHintY, kHintFont, style.rgb_text, lines, 0),
        std::back_inserter(out.quads));
  }
  out.icon =
      core::hud::menu_cursor(front.hud, style.font, layout, static_cast<std::size_t>(cursor));
  return out;
}

// Only the four selection screens give quads; another screen or a missing layout gives an empty
// list. One of the four stages is filled, picked by pause_player modulo 4, and the other three
// stay at their default.
std::vector<core::HudItem> select_flow(const FrontEnd& front, std::int32_t clock) {
  if (!front.optmenu_layout) return {};
  const auto found = front.rom_menus.find("sel_def_menu");
  if (found == front.rom_menus.end()) return {};
  const client::menu::Menu& menu = front.menu;
  core::select::SelectStage stage;
  if (const auto* p = std::get_if<page::Select>(&menu.screen.kind)) {
    stage =
        core::select::StageList{.entries = client::menu::rom_character_rows(menu), .cursor = p->at};
  } else if (const auto* p = std::get_if<page::Class>(&menu.screen.kind)) {
    stage = core::select::StageChoice{.klass = p->at};
  } else if (const auto* p = std::get_if<page::Colour>(&menu.screen.kind)) {
    stage = core::select::StageChoice{.klass = p->klass, .colour = p->at};
  } else if (const auto* p = std::get_if<page::Name>(&menu.screen.kind)) {
    stage = core::select::StageName{.name = p->name, .klass = p->klass, .colour = p->colour};
  } else {
    return {};
  }
  std::array<core::select::SelectStage, 4> stages{};
  stages[front.pause_player % stages.size()] = std::move(stage);
  return core::select::select_columns(front.hud, *front.optmenu_layout, found->second, stages,
                                      clock);
}

void compose_hud(engine::World& world) {
  FrontEnd* front = world.get_resource_mut<FrontEnd>();
  // Without a FrontEnd nothing is drawn, while the other resources are optional. A missing Time
  // makes seconds 0, which halts the clocks that run on it.
  if (front == nullptr) return;
  const engine::Time* time = world.get_resource<engine::Time>();
  const float seconds = time != nullptr ? time->delta_secs() : 0.0f;
  const InLevel* in_level_flag = world.get_resource<InLevel>();
  const bool in_level = in_level_flag != nullptr && in_level_flag->value;
  const MenuFlags* flags = world.get_resource<MenuFlags>();
  const bool menu_open = flags != nullptr && flags->paused;
  const HudWidth* width = world.get_resource<HudWidth>();
  const float view_width = width != nullptr ? width->width : kConsoleWidth;
  PlayState* play = world.get_resource_mut<PlayState>();

  // The in-level HUD.
  std::vector<core::HudItem> quads;
  std::optional<core::SpriteRef> white;
  std::uint32_t frame_word = 0;
  if (play != nullptr) {
    core::Game& game = play->game;
    frame_word = game.extra.vb_counter;
    if (const core::SpriteRef ref = core::hud::find_sprite(game.hud, "AAAWHITE"); ref.valid != 0) {
      white = ref;
    }
    if (in_level) {
      quads = core::hud::collect_items(game.hud);
      if (!play->shop && !play->level_map) {
        std::ranges::move(core::hud::build_meters(game), std::back_inserter(quads));
        std::ranges::move(core::thermometer::draw_thermometer(game), std::back_inserter(quads));
        std::ranges::move(core::wavetimer::draw_sand_timer(game), std::back_inserter(quads));
      }
      if (const core::HudItem* transition = core::hud::transition_item(game.hud);
          transition && white) {
        std::ranges::move(side_bars(*transition, view_width, *white), std::back_inserter(quads));
      }
    }
  }

  // The console menu page with its clock and the menu icon.
  const auto page = current_rom_menu(*front, in_level, menu_open);
  advance_page_clock(*front, page ? std::optional(page->first) : std::nullopt, seconds);
  const std::int32_t clock = whole_frames(front->page_clock);
  MenuIcon* icon = world.get_resource_mut<MenuIcon>();
  std::vector<core::HudItem> front_quads;
  bool icon_placed = false;
  if (page) {
    ConsolePage drawn = console_page(*front, page->first, page->second, clock);
    front_quads = std::move(drawn.quads);
    if (drawn.icon && icon != nullptr) {
      // An icon comes back only when optmenu_layout is set, so the dereference holds. The pair is
      // column then row, hence second as the target and first as the column.
      glide_menu_icon(*icon, page->first, drawn.icon->second, drawn.icon->first, page->second,
                      front->optmenu_layout->icon_time, seconds, {});
      icon_placed = true;
    }
  }
  // Marking the icon hidden makes glide_menu_icon place it afresh next time instead of gliding
  // from an old spot.
  if (!icon_placed && icon != nullptr && icon->shown) {
    icon->shown = false;
    icon->page.clear();
  }
  if (!in_level) std::ranges::move(select_flow(*front, clock), std::back_inserter(front_quads));

  if (in_level) {
    if (menu_open && play != nullptr) {
      const auto& players = play->game.players;
      // The inventory's count limits and swirl speed come from the front end's tables.
      std::vector<std::int32_t> limits;
      std::int32_t swirl = 1;
      if (front->hud.tables) {
        for (const std::uint32_t m : front->hud.tables->max_crystals) {
          limits.push_back(static_cast<std::int32_t>(m));
        }
        swirl = static_cast<std::int32_t>(front->hud.tables->swirl_rate);
      }
      const std::int32_t swirl_clock = clamp_mul(clock, swirl);
      if (const auto* shop = std::get_if<page::Shop>(&front->menu.screen.kind)) {
        std::ranges::move(
            core::select::shop_items(front->hud, front->shop_table, players,
                                     front->pause_player % players.size(), shop->at, clock),
            std::back_inserter(front_quads));
      } else if (on<page::InventoryClose>(front->menu)) {
        const NetPlay* net = world.get_resource<NetPlay>();
        const std::optional<bool> stepped =
            net != nullptr && net->game ? std::optional(net->stepped) : std::nullopt;
        // This call may switch the screen to Paused, yet the closing inventory is still drawn for
        // this frame.
        const float closing = close_inventory(*front, seconds, static_cast<float>(swirl), stepped);
        std::ranges::move(core::select::continue_items(front->hud, players, limits, swirl_clock,
                                                       true, whole_frames(closing)),
                          std::back_inserter(front_quads));
      } else if (on<page::Inventory>(front->menu)) {
        // While the inventory is open its closing clock stays cleared, so a later close starts
        // from 0.
        front->inventory_close.reset();
        std::ranges::move(
            core::select::continue_items(front->hud, players, limits, swirl_clock, false, 0),
            std::back_inserter(front_quads));
      }
    }
    front->title_clock = 0.0f;
  } else if (title_step(*front)) {
    front->title_clock += seconds * kConsoleFramesPerSecond;
    const bool press_start = on<page::PressStart>(front->menu);
    std::ranges::move(
        core::hud::press_start_items(front->hud, whole_frames(front->title_clock),
                                     press_start || on<page::Title>(front->menu), press_start),
        std::back_inserter(front_quads));
  } else {
    std::ranges::copy(front->attract_items, std::back_inserter(front_quads));
  }
  // The front quads are renumbered here, before the message box is added, because the box uses the
  // game's images and must keep their numbers.
  append_front_quads(quads, front_quads);
  // The message box over everything else, in the game's sprites and fonts.
  if (play != nullptr && play->message_box) {
    const core::hud::MessageBox view = message_box_view(*play->message_box);
    std::ranges::move(core::hud::message_box_items(play->game.hud, view),
                      std::back_inserter(quads));
    // A player without a gamepad is told the key of the box's button.
    if (world.query<const engine::Gamepad&>().empty()) {
      const auto* bindings = world.get_resource<client::controls::Bindings>();
      std::ranges::move(box_key_hint_items(play->game.hud, view,
                                           bindings != nullptr
                                               ? *bindings
                                               : client::controls::default_bindings()),
                        std::back_inserter(quads));
    }
  }
  draw_hud_quads(world, quads, view_width, white, frame_word);
}

}  // namespace zef::play
