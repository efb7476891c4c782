// Stand-ins for the HUD's speech texts until the HUD builds them: there are
// no text tables, so every speech ends at once.

#include "zef/core/game/hud.hpp"
#include "zef/core/game/hud/speech_text.hpp"

namespace zef::core::hud {

std::optional<SpeechMessage> find_speech_message(const HudState&, std::int32_t) {
  return std::nullopt;
}

bool show_speech_line(HudState&, float, std::string_view, std::optional<std::size_t>, std::int32_t,
                      std::int32_t) {
  return true;
}

}  // namespace zef::core::hud
