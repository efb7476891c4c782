// The HUD's per-frame draw list: collect_items over 500 slots and 20 text
// requests of 30 glyphs, timed beside copying as many HudItems in a plain
// loop (the goal: at most three times the copy). A list menu of 20 entries
// with values and two sliders, timed beside text_quads of the same texts
// (the goal: at most twice those), and a shop list of 256 smoothly scrolling
// items beside text_quads of the texts it shows (the same goal).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/frontend/select_menu.hpp"
#include "zef/core/game/frontend/shop_screen.hpp"
#include "zef/core/game/hud/draw_list.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace {

using namespace zef::core;

constexpr std::size_t kSlots = 500;
constexpr std::size_t kTexts = 20;
constexpr std::size_t kGlyphsPerText = 30;

// Fills the HUD that every benchmark here starts from. The order matters: the sheet goes in before
// its sprite is looked up, and the fonts before the texts are pushed.
HudState busy_hud() {
  HudState hud = hud::new_hud({});
  HudImage sheet;
  sheet.frames.assign(4,
                      HudFrame{.width = 16, .height = 16, .page_width = 256, .page_height = 256});
  sheet.sprite_names = {{"ICON", 1},        {"empty_bar", 0},    {"pink_bar", 1},
                        {"marker_left", 2}, {"marker_right", 3}, {"slider", 2}};
  hud::add_image(hud, sheet);
  HudFont font;
  font.height = 16;
  font.space_width = 6;
  font.glyphs_per_frame = 128;
  font.sprite = {.valid = 1, .image = 0, .frame = 0};
  // Codes 0x21 to 0x7E, the printable ASCII characters without the space, on a 16-column grid of
  // 16-unit cells: 'A' (65) lands at u = 16, v = 64.
  for (std::uint32_t c = 0x21; c < 0x7F; ++c) {
    font.glyphs.push_back({.code = c,
                           .width = 10,
                           .u = static_cast<std::int32_t>(c % 16) * 16,
                           .v = static_cast<std::int32_t>(c / 16) * 16});
  }
  hud.fonts.assign(2, font);
  const SpriteRef icon = hud::find_sprite(hud, "ICON");
  for (std::size_t i = 0; i < kSlots; ++i) {
    // A grid of 32 columns, 16 units apart: slot 35 goes to x = 48, y = 16.
    hud::add_sprite(hud, icon, static_cast<std::int32_t>(i % 32) * 16,
                    static_cast<std::int32_t>(i / 32) * 16, -1, -1);
  }
  for (std::size_t t = 0; t < kTexts; ++t) {
    std::string text;
    for (std::size_t g = 0; g < kGlyphsPerText; ++g) {
      // Each text starts one letter after the one before. t + g is at most 48, so the characters
      // run from 'A' to 'q', and the font has a glyph for each.
      text += static_cast<char>('A' + (t + g) % 58);
    }
    hud::push_text(hud, 1.0F, 8, static_cast<std::int32_t>(t) * 18, 1, 0xFFFFFF, text);
  }
  return hud;
}

void BM_CollectItems(benchmark::State& state) {
  const HudState hud = busy_hud();
  std::size_t collected = 0;
  for (auto _ : state) {
    std::vector<HudItem> list = hud::collect_items(hud);
    collected = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(collected);
}
BENCHMARK(BM_CollectItems);

// The same number of HudItems copied one by one into a fresh list.
void BM_CopyItems(benchmark::State& state) {
  const HudState hud = busy_hud();
  std::vector<HudItem> source;
  for (const auto& slot : hud.items) source.push_back(*slot);
  // Pads the slots' items with copies of the first up to 1100, one for each slot and each glyph,
  // so that the copy handles as many items as the list it is measured against.
  source.resize(kSlots + kTexts * kGlyphsPerText, source.front());
  for (auto _ : state) {
    // Allocated in the loop because collect_items also returns a new list each time; both timings
    // therefore include the allocation and its release.
    std::vector<HudItem> list;
    list.reserve(source.size());
    for (const HudItem& item : source) list.push_back(item);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(source.size());
}
BENCHMARK(BM_CopyItems);

constexpr std::size_t kMenuEntries = 20;

// 20 entries of 12 glyphs, every other one with a 6-glyph value.
MenuLayout busy_menu() {
  MenuLayout menu;
  menu.x = 120;
  menu.y = -1;
  // The field holds a float's bit pattern in an integer: 0.75F becomes 0x3F400000, where a plain
  // assignment would convert it to 0. The bit_casts in busy_style and shop_goods do the same.
  menu.scale = std::bit_cast<std::uint32_t>(0.75F);
  menu.normal_rgb = {0x80, 0x80, 0x80};
  menu.pulse_rgb = {0xFF, 0xC0, 0x40};
  menu.highlight_rgb = {0x40, 0x40, 0x40};
  for (std::size_t i = 0; i < kMenuEntries; ++i) {
    MenuEntry& entry = menu.entries.emplace_back();
    // Entry 4 reads "Option EEEEE" with the value "Val104"; entry 5 has no value.
    entry.label = "Option " + std::string(5, static_cast<char>('A' + i));
    if (i % 2 == 0) entry.value = "Val" + std::to_string(100 + i);
  }
  return menu;
}

MenuStyle busy_style() {
  MenuStyle style;
  // Index 1 exists because busy_hud installs two fonts.
  style.font = 1;
  style.fade = 20;
  style.fade_hold = 10;
  style.hilite_scale = std::bit_cast<std::uint32_t>(0.25F);
  style.scroll_z = std::bit_cast<std::uint32_t>(2.0F);
  return style;
}

void BM_MenuListItems(benchmark::State& state) {
  const HudState hud = busy_hud();
  const MenuStyle style = busy_style();
  const MenuLayout menu = busy_menu();
  // The clock is fixed, so each iteration builds the list from the same input.
  const select::MenuView view{.sliders = {{3, 100}, {7, 200}}, .cursor = 4, .clock = 17};
  std::size_t quads = 0;
  for (auto _ : state) {
    std::vector<HudItem> list = select::menu_list_items(hud, style, menu, view);
    quads = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(quads);
}
BENCHMARK(BM_MenuListItems);

// The same labels and values as plain text requests.
void BM_MenuTextQuads(benchmark::State& state) {
  const HudState hud = busy_hud();
  std::vector<TextItem> requests;
  // The loop keeps the temporary menu alive, as it names a member of it directly; the pointers
  // below stay valid while their entry is visited.
  for (const MenuEntry& entry : busy_menu().entries) {
    // A null pointer marks a missing value. The 20 labels and 10 values make 30 requests.
    for (const std::string* text : {&entry.label, entry.value ? &*entry.value : nullptr}) {
      if (text == nullptr) continue;
      // The scale and x repeat those of busy_menu. The size is read before the push, so request n
      // is placed at y = 10 * n.
      requests.push_back(*hud::make_text(hud.fonts, 0.75F, 0.75F, 120,
                                         static_cast<std::int32_t>(requests.size()) * 10, 1, {},
                                         0.25F, 0, *text));
    }
  }
  std::size_t quads = 0;
  for (auto _ : state) {
    std::vector<HudItem> list;
    for (const TextItem& request : requests) hud::append_text_quads(hud, request, list);
    quads = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(quads);
}
BENCHMARK(BM_MenuTextQuads);

constexpr std::size_t kShopItems = 256;
// Halfway down the list, so there are items on both sides of the selected one.
constexpr std::size_t kShopSelected = 128;

HudState shop_hud() {
  HudState hud = busy_hud();
  hud.fonts.assign(7, hud.fonts[1]);
  HudTables& t = *hud.tables;
  // Left edge, right edge and centre of four columns 128 units wide: the second spans 128 to 256
  // around 192.
  t.shop_lx = {0, 128, 256, 384};
  t.shop_rx = {128, 256, 384, 512};
  t.shop_cx = {64, 192, 320, 448};
  t.shop_topy = 60;
  t.shop_boty = 300;
  t.shop_dim_dy = 20;
  return hud;
}

std::vector<ShopItem> shop_goods() {
  std::vector<ShopItem> goods(kShopItems);
  for (std::size_t i = 0; i < goods.size(); ++i) {
    goods[i].first_text = "ICON";
    // BM_ShopTextQuads spells out these two lines and the price, 100 + i, again; change them
    // together or the two benchmarks no longer draw the same texts.
    goods[i].second_text = "Potion " + std::to_string(i) + "\nHeals a lot";
    goods[i].words = {std::bit_cast<std::uint32_t>(1.0F), 0, static_cast<std::uint32_t>(100 + i),
                      0};
  }
  return goods;
}

// Every item 20 units short of its place, as while scrolling.
select::ShopScroll moving_scroll(const HudState& hud) {
  const std::vector<ShopItem> goods = shop_goods();
  select::ShopScroll scroll;
  // Called only for what it writes into `scroll`: the positions start out empty and are filled
  // with the items' places. The returned list is dropped.
  select::shop_list_items(hud, goods, 0, kShopSelected, 0, &scroll, -1, 4);
  for (std::int32_t& y : scroll.positions) y -= 20;
  return scroll;
}

void BM_ShopListItems(benchmark::State& state) {
  const HudState hud = shop_hud();
  const std::vector<ShopItem> goods = shop_goods();
  const select::ShopScroll start = moving_scroll(hud);
  std::size_t quads = 0;
  for (auto _ : state) {
    // A fresh copy each time, because the call gets a pointer to the scroll and may advance it. At
    // 8 units a step, a shared one would cover its 20 units in three iterations and then time a
    // list at rest.
    select::ShopScroll scroll = start;
    select::ShopList list = select::shop_list_items(hud, goods, 0, kShopSelected, 7, &scroll, 1, 4);
    quads = list.items.size();
    benchmark::DoNotOptimize(list.items.data());
  }
  state.counters["items"] = static_cast<double>(quads);
}
BENCHMARK(BM_ShopListItems);

// The prices and descriptions of the items the list shows, as plain requests.
void BM_ShopTextQuads(benchmark::State& state) {
  const HudState hud = shop_hud();
  const std::vector<ShopItem> goods = shop_goods();
  const select::ShopScroll scroll = moving_scroll(hud);
  std::vector<TextItem> requests;
  for (std::size_t i = 0; i < goods.size(); ++i) {
    const std::int32_t y = scroll.positions[i] + 8;  // one step of the scroll
    // Keeps the items from 20 units (shop_dim_dy) above shop_topy to 20 below shop_boty: 60 - 20 =
    // 40 and 300 + 20 = 320, both included.
    if (y < 40 || y > 320) continue;
    const auto text = [&](std::string t, std::int32_t at, float scale) {
      requests.push_back(*hud::make_text(hud.fonts, scale, scale, -64, at, 6, {}, 0.25F, 0, t));
    };
    text(std::to_string(100 + i), y + 12, 0.5F);
    text("Potion " + std::to_string(i), y + 32, 0.5F);
    text("Heals a lot", y + 40, 0.5F);
  }
  std::size_t quads = 0;
  for (auto _ : state) {
    // Starts empty without a reserve, so the list's growth is part of the time.
    std::vector<HudItem> list;
    for (const TextItem& request : requests) hud::append_text_quads(hud, request, list);
    quads = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["items"] = static_cast<double>(quads);
}
BENCHMARK(BM_ShopTextQuads);

}  // namespace
