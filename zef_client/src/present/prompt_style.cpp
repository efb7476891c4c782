/*
 * Chooses which button prompt style the game shows, from the setting or, in automatic mode, from
 * the pad in use. The admitted pads are sorted, the one with a fresh button press is remembered
 * across calls, and its vendor and name decide the style.
 */
#include "zef/client/present/prompt_style.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/settings/glyphs.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

constexpr std::uint8_t kPlayStationStyle = 0;
constexpr std::uint8_t kXboxStyle = 1;

struct Pad {
  engine::Entity entity;
  const engine::Gamepad* gamepad;
};

std::uint8_t pad_style(const engine::Gamepad& pad) {
  // A pad without a name is judged by its vendor id and an empty name.
  const std::string_view name = pad.name ? std::string_view(*pad.name) : std::string_view();
  return client::glyphs::prompt_style_for_pad(pad.vendor_id, name) ? kXboxStyle : kPlayStationStyle;
}

}  // namespace

void pick_prompt_style(engine::World& world, std::optional<engine::Entity>& remembered,
                       const std::optional<std::string>& only) {
  std::vector<Pad> pads;
  for (auto [entity, gamepad] : world.query<engine::Entity, const engine::Gamepad&>()) {
    if (gamepad_admitted(only, gamepad.name)) pads.push_back({entity, &gamepad});
  }
  // A fixed order makes the choice independent of query order: if two pads are pressed in one
  // frame, the lower entity wins.
  std::ranges::sort(pads, {}, &Pad::entity);
  for (const Pad& pad : pads) {
    if (!pad.gamepad->buttons.none_just_pressed()) {
      remembered = pad.entity;
      break;
    }
  }
  // Used until a press is remembered, or while the remembered pad is absent or not admitted. The
  // memory itself is kept.
  const Pad* chosen = pads.empty() ? nullptr : &pads.front();
  if (remembered) {
    const auto it = std::ranges::find(pads, *remembered, &Pad::entity);
    if (it != pads.end()) chosen = &*it;
  }

  std::uint8_t style = kPlayStationStyle;
  switch (world.resource<client::Settings>().button_prompts) {
    case client::Prompts::kPlayStation:
      break;
    case client::Prompts::kXbox:
      style = kXboxStyle;
      break;
    case client::Prompts::kAuto:
      // With no pad connected the PlayStation style stays.
      if (chosen != nullptr) style = pad_style(*chosen->gamepad);
      break;
  }
  if (world.resource<PromptStyle>().style != style) world.resource_mut<PromptStyle>().style = style;
}

}  // namespace zef::play
