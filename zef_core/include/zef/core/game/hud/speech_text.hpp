// The HUD's speech texts: the messages of its text tables by number and the
// speech display that reveals one line character by character.
//
// A message is a definition of the HUD's text resource: its lines, the
// place of its font's name in the HUD's name list (the font the line is
// drawn in) and the definition's first float, which the display takes,
// scaled by the caller, as the text's scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef::core {

struct HudState;

namespace hud {

// One message of the text tables: its lines, its speaker's place in the
// HUD's name list (none when not found) and its display duration.
struct SpeechMessage {
  std::vector<std::string> lines;
  std::optional<std::size_t> speaker;
  float duration = 0.0F;
  bool operator==(const SpeechMessage&) const = default;
};

// Message `message` of the text tables; none without tables or such a message.
std::optional<SpeechMessage> find_speech_message(const HudState& hud, std::int32_t message);

// Shows `text` centred at line `top` with the typewriter at scale `duration`
// in the speaker's font (font 0 without one), as far as the budget
// `revealed` goes; true once the whole line shows.
bool show_speech_line(HudState& hud, float duration, std::string_view text,
                      std::optional<std::size_t> speaker, std::int32_t revealed, std::int32_t top);

}  // namespace hud
}  // namespace zef::core
