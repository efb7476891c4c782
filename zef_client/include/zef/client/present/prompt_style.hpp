// The button-prompt style: the settings' choice, or with "auto" the style of
// the pad the player uses, the last one that had a button newly pressed.
#pragma once

#include <optional>
#include <string>

#include "zef/engine/entity.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// One frame: `remembered` is the system's pad, kept between frames; `only`
// the gamepad admission text (ZEF_GAMEPAD_ONLY). Writes `PromptStyle` only
// when the style differs.
void pick_prompt_style(engine::World& world, std::optional<engine::Entity>& remembered,
                       const std::optional<std::string>& only);

}  // namespace zef::play
