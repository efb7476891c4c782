// The in-game view's two texts: the message banner (a session notice, or
// "SIMULATION STOPPED" with the game's error) and the status read-out of
// player 1's character and the level, with the key help and, while the
// status switch is on, the accuracy notes, the step counter and the first
// unported path the game ran into. Both are rebuilt from scratch every
// frame; `write_texts` replaces the strings of the first Banner and the
// first Hud text entity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// What the banner shows, in this order of precedence.
struct BannerInputs {
  bool hide_extras = false;
  std::optional<std::string_view> first_notice;   // the session's end message
  std::optional<std::string_view> second_notice;  // the level loader's notice
  std::optional<std::string_view> error;          // the stopped game's error
};

// The empty text while extras are hidden, else the first notice, the
// second, "SIMULATION STOPPED\n" and the error, or nothing.
std::string banner_text(const BannerInputs& in);

// The session values and client texts of the status read-out.
struct StatusInputs {
  bool show_status = false;
  std::string_view session_label;
  std::string_view level_name;
  std::uint32_t save_slot = 0;
  std::string_view movie_notice;
  std::uint64_t step = 0;  // game steps run
};

// "YELLOW", "BLUE", "RED", "GREEN"; "?" from 4 on.
std::string_view colour_name(std::uint32_t colour);
// "WARRIOR" .. "JESTER"; "SECRET" from 8 on.
std::string_view class_name(std::uint32_t class_index);

// Player 1's status block, or the empty text while `show_status` is clear.
// The text is built into `out`, which keeps its storage from frame to frame.
void status_text(const core::Game& game, const StatusInputs& in, std::string& out);

// Replaces the text of the first entity with Text and Banner (not Hud) and of
// the first with Text and Hud (not Banner); both are marked changed.
void write_texts(engine::World& world, const core::Game& game, const BannerInputs& banner,
                 const StatusInputs& status);

}  // namespace zef::play
