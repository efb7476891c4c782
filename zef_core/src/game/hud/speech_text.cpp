// The speech texts: messages of the HUD's text tables, revealed line by line.

#include "zef/core/game/hud/speech_text.hpp"

#include <bit>
#include <cstring>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core::hud {

// Looks up a message by number and feeds its text to the typewriter. A missing text table or a
// number outside the definitions gives no message. The duration is read from the first four extra
// bytes as a float in host byte order, and the speaker stays empty unless the font's name is
// found.
std::optional<SpeechMessage> find_speech_message(const HudState& hud, std::int32_t message) {
  if (!hud.text || message < 0) return std::nullopt;
  const formats::TextRom& rom = *hud.text;
  if (static_cast<std::size_t>(message) >= rom.definitions.size()) return std::nullopt;
  const formats::TextDef& def = rom.definitions[static_cast<std::size_t>(message)];
  std::array<std::uint8_t, 4> raw{};
  std::memcpy(raw.data(), def.extra_bytes.data(), raw.size());
  SpeechMessage m{
      .lines = def.lines, .speaker = std::nullopt, .duration = std::bit_cast<float>(raw)};
  if (const auto [found, at] = record::index_of_name(hud, rom.fonts, def.font_index); found) {
    m.speaker = at;
  }
  return m;
}

bool show_speech_line(HudState& hud, float duration, std::string_view text,
                      std::optional<std::size_t> speaker, std::int32_t revealed, std::int32_t top) {
  // The speaker index serves as the font number, with font 0 when there is none. Note the mapping
  // in the call: duration arrives as the typewriter's scale and revealed as its budget, and the
  // result is true once the whole text is out.
  const auto font = static_cast<std::uint32_t>(speaker.value_or(0));
  return typewriter_text(hud, duration, text, font, revealed, top);
}

}  // namespace zef::core::hud
