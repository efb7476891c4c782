// The sample disc's voices and help: the audio table's banks of spoken
// lines, player names and enemy sounds, the help table's rows for the
// messages a level raises, and the texts those rows show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/testkit/audio_table_file.hpp"

namespace zef::testkit {

// The handles of the spoken lines the game asks for by number: bank 1's
// lines, bank 2's announcer lines.
inline constexpr std::uint32_t kSpeechBank = 1;
inline constexpr std::uint32_t kAnnouncerBank = 2;
inline constexpr std::uint32_t kVoiceBank = 3;
inline constexpr std::uint16_t kSpeechLines = 0x40;
inline constexpr std::uint16_t kAnnouncerLines = 0x32;
inline constexpr float kLineSeconds = 0.5F;

// The help messages the sample's levels show, by number.
inline constexpr std::uint32_t kLowHealthHelp = 13;
inline constexpr std::uint32_t kTaggedHelp = 50;
inline constexpr std::uint32_t kLevelUpHelp = 34;
inline constexpr std::uint32_t kDrainHelp = 147;

// Banks 1 to 3 after the sounds before them (`first_sound` of them).
void add_voice_banks(AudioTableBuilder& b, std::uint16_t first_sound);

// The name ENMY gives an enemy type's sounds ("" for none).
const char* enemy_sound_name(std::uint32_t type);

// "helptab": a row per message number, those without a text marked by a
// negative text entry.
std::vector<std::array<std::uint32_t, 7>> sample_help_rows();

// The text definition at `entry` of the English text file that a help row
// or the help box shows: its name and lines. No entry from kHelpTextEnd on
// has one.
inline constexpr std::uint32_t kHelpTextEnd = 176;
struct HelpText {
  std::string name;
  std::vector<std::string> lines;
};
std::optional<HelpText> help_text(std::uint32_t entry);

}  // namespace zef::testkit
