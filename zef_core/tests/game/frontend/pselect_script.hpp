// A scripted select screen: one player's new-press and repeat words (and a
// typed character) per frame drive `pselect::player_select` on a game with
// an in-memory profile store, the HUD's per-frame lists reset each frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "pselect_fixture.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::pselect_test {

struct PadFrame {
  std::uint32_t pressed = 0;  // new presses
  std::uint32_t repeat = 0;   // presses with auto-repeat
  std::uint32_t typed = kNothingTyped;
};

// The menu lists of the screen: the first menu (create, load), the change
// menu (load, save, change, quit, done) and yes/no.
inline MenuTemplate screen_menus() {
  MenuTemplate menus;
  menus.lists[0] = {{.text = "New", .kind = 1000}, {.text = "Load", .kind = 1001}};
  menus.lists[1] = {{.text = "Load", .kind = 1001},
                    {.text = "Save", .kind = 1002},
                    {.text = "Change", .kind = 1003},
                    {.text = "Quit", .kind = 1004},
                    {.text = "Done", .kind = 1005}};
  menus.lists[2] = {{.text = "Yes", .kind = 1006}, {.text = "No", .kind = 1007}};
  return menus;
}

// Player 0 alone on the screen, choosing in select state `select_state`.
struct Screen {
  Calls calls{};
  Game game = select_game();
  SelectState state = pselect::new_select_state();
  MenuTemplate menus = screen_menus();
  MemoryStore store{};
  SelectOps ops = fake_ops();
  std::size_t player = 0;

  explicit Screen(std::int32_t select_state = 0, std::size_t who = 0) : player(who) {
    g_calls = &calls;
    game.globals.active_players = static_cast<std::int32_t>(1U << who);
    game.globals.vb_elapsed = 1;
    game.players[who].set_i32(player_field::kPlayState, pselect::kChoosing);
    game.players[who].set_i32(pselect::word::kSelectState, select_state);
  }
  PlayerRecord& rec() { return game.players[player]; }
  std::int32_t word(std::size_t at) { return rec().i32_at(at); }

  // One frame with the player's pad words.
  std::expected<std::uint8_t, std::string> frame(PadFrame pad = {}) {
    g_calls = &calls;
    game.hud.texts.clear();
    game.hud.overlay.clear();
    game.events.clear();
    game.extra.vb_counter += static_cast<std::uint32_t>(game.globals.vb_elapsed);
    PadRecord& r = game.player_state.pads.records[player];
    r.set_u32(pad_word::kCurrent, pad.pressed | pad.repeat);
    r.set_u32(pad_word::kNewlyPressed, pad.pressed);
    r.set_u32(pad_word::kPressedOrRepeat, pad.repeat);
    SelectInput input{.pdat = {}, .store = store};
    input.typed[player] = pad.typed;
    return pselect::player_select(game, state, menus, input, ops);
  }
  // Frames without input; the last result.
  std::expected<std::uint8_t, std::string> idle(std::int32_t frames) {
    std::expected<std::uint8_t, std::string> out = 0;
    for (std::int32_t i = 0; i < frames && out; ++i) out = frame();
    return out;
  }
  // The frame's texts.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const TextItem& t : game.hud.texts) out.push_back(t.text);
    return out;
  }
  bool shows(const std::string& text) const {
    const std::vector<std::string> all = texts();
    return std::ranges::find(all, text) != all.end();
  }
  std::string name() {
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
      const std::uint8_t b = rec().u8_at(player_field::kWorkingProfile + i);
      if (b == 0) break;
      out.push_back(static_cast<char>(b));
    }
    return out;
  }
  void set_name(const std::string& name) {
    for (std::size_t i = 0; i < 8; ++i)
      rec().set_u8(player_field::kWorkingProfile + i,
                   i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  }
};

inline std::size_t count_of(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return static_cast<std::size_t>(std::ranges::count(ids, id));
}

// A HUD image with one frame per name, `width` x `height` each.
inline void add_frames(HudState& hud, const std::string& image,
                       const std::vector<std::string>& names, std::uint16_t width,
                       std::uint16_t height, std::uint16_t frame_flags = 0) {
  HudImage img;
  img.name = image;
  for (std::size_t i = 0; i < names.size(); ++i) {
    img.frames.push_back({.width = width, .height = height, .frame_flags = frame_flags});
    img.sprite_names.emplace_back(names[i], static_cast<std::uint16_t>(i));
  }
  hud::add_image(hud, img);
}

}  // namespace zef::core::pselect_test
