/*
 * Runs the modal message box from creation to closing and words the save recovery notices.
 * build_message_box fills a ModalBox, run_input_ticks advances it in fixed input ticks whatever
 * the frame rate, and message_box_view turns its counters into what the HUD draws. The box lives
 * in PlayState::message_box; input turns its pages, and turning past the last one starts a closing
 * phase that ends with the box dropped. The key hint is built separately from the current
 * bindings.
 */
#include "zef/client/app/message_box.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zef/client/session/start_level.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::play {

namespace {

constexpr double kInputTicksPerSecond = 59.94;

// The whole ticks in the accumulator: NaN counts as none, a huge value
// saturates.
std::int32_t whole_ticks(double carry) {
  if (std::isnan(carry) || carry < 1.0) return 0;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return carry >= kMax ? std::numeric_limits<std::int32_t>::max()
                       : static_cast<std::int32_t>(std::floor(carry));
}

// Adds in 64 bits and clamps, so the counters stop at the int32 limits instead of overflowing.
std::int32_t add_ticks(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

constexpr std::int32_t kRingTicks = 40;  // the ring's last frame

// The key line under the prompt: the prompt's font and scale, in the box's ink.
constexpr float kHintScale = 0.5F;
constexpr std::uint32_t kHintFont = 6;
constexpr std::int32_t kHintCentreX = 256;
constexpr std::int32_t kHintBelow = 14;
constexpr core::HudColour kHintInk{0x0C, 0x07, 0x02, 0x80};
constexpr float kHintDepth = 0.25F;

// Reads four bytes at offset at as a float in the machine's byte order. Zero, negative, infinite
// and NaN values become 1, so scale and spacing stay positive.
float placement_float(const std::array<std::uint8_t, 8>& placement, std::size_t at) {
  std::array<std::uint8_t, 4> raw{};
  std::copy_n(placement.begin() + static_cast<std::ptrdiff_t>(at), raw.size(), raw.begin());
  const float value = std::bit_cast<float>(raw);
  return std::isfinite(value) && value > 0.0F ? value : 1.0F;
}

}  // namespace

// The ring plays forward while the box opens and backward while it closes: ticks_shown 10 gives
// time 10, closing_ticks 10 gives 40 - 10 = 30. An open box past 40 ticks has no ring.
core::hud::MessageBox message_box_view(const ModalBox& box) {
  core::hud::MessageBox view{.pages = box.lines,
                             .font = static_cast<std::uint32_t>(box.font),
                             .page = static_cast<std::size_t>(box.page),
                             .scale = placement_float(box.placement, 0),
                             .spacing = placement_float(box.placement, 4),
                             .pulse = box.ticks_shown};
  if (box.closing != 0) {
    view.ring = true;
    view.ring_time = std::max(kRingTicks - box.closing_ticks, 0);
  } else if (box.ticks_shown < kRingTicks) {
    view.ring = true;
    view.ring_time = std::max(box.ticks_shown, 0);
  }
  return view;
}

std::string box_key_hint(const client::controls::Bindings& bindings) {
  std::vector<std::string> names;
  for (const engine::KeyCode key : client::controls::action_keys(bindings, "triangle")) {
    std::string_view name = engine::keyboard::key_name(key);
    for (const std::string_view prefix : {"Key", "Digit"}) {
      // Strips the prefix only when a single character follows, so "KeyE" becomes "E" and "Digit5"
      // becomes "5", while longer names stay whole.
      if (name.size() == prefix.size() + 1 && name.starts_with(prefix)) {
        name.remove_prefix(prefix.size());
      }
    }
    names.emplace_back(name);
  }
  if (names.empty()) return {};
  return fmt::format("(key {})", fmt::join(names, " or "));
}

std::vector<core::HudItem> box_key_hint_items(const core::HudState& hud,
                                              const core::hud::MessageBox& view,
                                              const client::controls::Bindings& bindings) {
  std::vector<core::HudItem> out;
  const std::optional<std::int32_t> y = core::hud::message_box_prompt_y(hud, view);
  const std::string hint = box_key_hint(bindings);
  // Without a prompt position or a bound key there is nothing to draw, and the list stays empty.
  if (!y || hint.empty()) return out;
  if (std::optional<core::TextItem> text =
          core::hud::make_text(hud.fonts, kHintScale, kHintScale, -kHintCentreX, *y + kHintBelow,
                               kHintFont, kHintInk, kHintDepth, 0, hint)) {
    core::hud::append_text_quads(hud, *text, out);
  }
  return out;
}

ModalBox build_message_box(const core::Game& game, std::span<const std::string> font_names,
                           const formats::TextDef& def, std::vector<std::string> texts,
                           std::int32_t value) {
  ModalBox box;
  box.lines = std::move(texts);
  // def.font_index counts in font_names, while the box needs the position in the HUD's own table,
  // so the font is matched by name. A font at 2 in the first list and 5 in the second gives 5.
  // Without a match box.font keeps its default.
  const std::string wanted = def.font_index < font_names.size() ? font_names[def.font_index] : "";
  if (game.hud.tables) {
    const std::vector<std::string>& set = game.hud.tables->font_desc;
    const auto it = std::ranges::find(set, wanted);
    if (it != set.end()) box.font = static_cast<std::uint64_t>(it - set.begin());
  }
  box.placement = def.extra_bytes;
  box.value = value;
  return box;
}

// Call this every frame, with or without a box: the carry is drained before the box is looked at,
// so no backlog of ticks hits a box that opens later.
void run_input_ticks(PlayState& play, std::span<const core::PadStatus, core::kPorts> pads,
                     float seconds) {
  // The fraction left over carries to the next frame: 1/30 s adds 1.998 ticks, of which 1 runs now
  // and 0.998 stays.
  play.input_tick_carry += static_cast<double>(seconds) * kInputTicksPerSecond;
  // NaN would survive every later addition and stop the ticks for good.
  if (std::isnan(play.input_tick_carry)) play.input_tick_carry = 0.0;
  const std::int32_t n = whole_ticks(play.input_tick_carry);
  if (n < 1) return;
  play.input_tick_carry -= n;
  if (!play.message_box) return;
  // The box is taken out of play here, so each path that keeps it open must move it back.
  ModalBox box = *std::exchange(play.message_box, std::nullopt);
  core::Game& game = play.game;
  bool keep = true;
  if (box.closing != 0) {
    box.ticks_shown = add_ticks(box.ticks_shown, n);
    box.closing_ticks = add_ticks(box.closing_ticks, n);
    keep = box.closing_ticks < kBoxClosingTicks;
  } else {
    if (const auto error = core::mod::process_pads(game, pads)) {
      play.error_line = "controls: " + *error;
    }
    box.ticks_shown = add_ticks(box.ticks_shown, n);
    // The frame that uses up the delay still returns without reading the button: a delay of 5 at 2
    // ticks a frame goes 3, 1, -1, and the fourth frame is the first to accept a press.
    if (box.input_delay > 0) {
      box.input_delay = add_ticks(box.input_delay, -n);
      play.message_box = std::move(box);
      return;
    }
    if (!core::mod::players_hold_button27(game, static_cast<std::uint32_t>(box.value))) {
      play.message_box = std::move(box);
      return;
    }
    // The new delay keeps a button that is still held from turning the next page at once.
    box.page += 1;
    box.input_delay = kBoxInputDelay;
    // While closing, page equals the number of lines, one past the last, and message_box_view
    // passes it on as it is.
    if (box.page >= box.lines.size()) {
      box.closing = 1;
      box.closing_ticks = 0;
      core::sound_cues::play_cue_19(game);
    }
  }
  // Reached after a page turn and on closing ticks; the waiting paths above return before it.
  core::mod::release_pads(game);
  if (keep) {
    play.message_box = std::move(box);
  } else {
    core::mod::clear_player_latches(game);
  }
}

// The file's extension tells the source: ".tmp" is an interrupted save, anything else the backup
// copy.
std::string save_recovered_notice(const core::RecoveryNotice& notice) {
  const char* source =
      notice.path.extension() == ".tmp" ? "an interrupted save" : "its backup copy";
  return fmt::format(
      "NOTICE (native)\nThe saved character in\nslot {} was damaged.\nIt was restored from\n{}.",
      notice.slot, source);
}

std::string save_recovered_status(std::span<const core::RecoveryNotice> notices) {
  std::vector<std::string> entries;
  for (const core::RecoveryNotice& n : notices) {
    entries.push_back(fmt::format("slot {} from {} ({})", n.slot, n.path.string(), n.main_error));
  }
  return fmt::format("save recovered: {}", fmt::join(entries, "; "));
}

}  // namespace zef::play
