/*
 * Supplies sound-bank and help-text sample data that has to agree across several tables.
 * add_voice_banks() lays three banks end to end in an audio table, taking the third bank's names
 * from voice_sounds(). sample_help_rows() builds the message table, whose rows point to a text
 * entry and line that help_text() serves and to a spoken line by its packed sound handle. Changing
 * an entry number, a line's position or the order of the voice names therefore affects the other
 * side as well.
 */
#include "zef/testkit/sample_sound_level.hpp"

#include <string_view>

#include "zef/testkit/sample_enemy_level.hpp"

namespace zef::testkit {

namespace {

constexpr std::array<std::string_view, 4> kColours{"YEL", "BLU", "RED", "GRE"};
// The order matters twice: it sets the line order of the CHARACTERS text and, with kColours, each
// player voice's index in its bank. That index is (colour * 17 + class) * 4, plus 2 for variant 2
// and 1 for the "S" name, so "S_BLUWIZ2S" is (17 + 2) * 4 + 3 = 79.
constexpr std::array<std::string_view, 17> kClasses{"WAR", "VAL", "WIZ", "ARC", "DWF", "KNI",
                                                    "SOR", "JES", "MIN", "FAL", "JAC", "TIG",
                                                    "OGR", "UNI", "MED", "HYE", "SUM"};
constexpr std::uint32_t kGruntType = 1;

// The help texts' entries in the English text file; the messages' own
// come after the saving text (169), clear of the good wizard's (147-163).
constexpr std::uint32_t kCharacterNames = 3;
constexpr std::uint32_t kTeamLine = 4;
constexpr std::uint32_t kTopTitle = 21;
constexpr std::uint32_t kLevelLines = 24;
constexpr std::uint32_t kLowHealthText = 170;
constexpr std::uint32_t kTaggedText = 171;
constexpr std::uint32_t kLevelUpText = 172;
constexpr std::uint32_t kGhostText = 173;
constexpr std::uint32_t kDrainText = 174;
constexpr std::uint32_t kGuardText = 175;
// Ties the last entry here to the shared end bound, which is exclusive (176), so adding a text
// after kGuardText without moving the bound stops the build.
static_assert(kGuardText + 1 == kHelpTextEnd);

// This and kWholeEntry share a value but belong to different columns: kNoText goes in a row's text
// column, kWholeEntry in its line column.
constexpr std::uint32_t kNoText = 0xFFFF'FFFFU;
constexpr std::uint32_t kWholeEntry = 0xFFFF'FFFFU;
constexpr std::size_t kMessages = 256;

// The bank sits in the high 16 bits, so bank 3, index 5 gives 0x30005. An index above 0xFFFF would
// spill into the bank bits.
std::uint32_t handle(std::uint32_t bank, std::uint32_t index) {
  return bank << 16 | index;
}

// An enemy's sound names: its death and hurt cries near and far; a type of
// two looks has a second set and two hurt cries.
std::vector<std::string> enemy_sounds(std::string_view name, bool two_looks) {
  // The name GR with two looks yields S_GR1DIECLOSE, S_GR1HITCLOSE, S_GR2DIECLOSE, S_GR2HIT1CLOSE
  // and S_GR2HIT2CLOSE, then the same five ending in FAR.
  const std::string one = "S_" + std::string(name) + "1";
  const std::string two = "S_" + std::string(name) + "2";
  std::vector<std::string> out;
  for (const char* range : {"CLOSE", "FAR"}) {
    out.push_back(one + "DIE" + range);
    out.push_back(one + "HIT" + range);
    if (two_looks) {
      out.push_back(two + "DIE" + range);
      out.push_back(two + "HIT1" + range);
      out.push_back(two + "HIT2" + range);
    }
  }
  return out;
}

// Bank 3: every player name in both lengths, then the enemies' sounds.
std::vector<std::string> voice_sounds() {
  std::vector<std::string> out;
  // Four colours, 17 classes, two variants and two lengths make 272 names, so the enemies' sounds
  // start at index 272.
  for (const std::string_view colour : kColours) {
    for (const std::string_view cls : kClasses) {
      for (const char* variant : {"1", "2"}) {
        const std::string stem = "S_" + std::string(colour) + std::string(cls) + variant;
        out.push_back(stem);
        out.push_back(stem + "S");
      }
    }
  }
  for (const std::uint32_t type : {kGruntType, static_cast<std::uint32_t>(kBomberType),
                                   static_cast<std::uint32_t>(kCreeperType)}) {
    // The creeper alone has one look and adds four names, where a type of two looks adds ten.
    for (std::string& s : enemy_sounds(enemy_sound_name(type), type != kCreeperType)) {
      out.push_back(std::move(s));
    }
  }
  return out;
}

struct HelpRow {
  std::uint32_t message;
  std::int32_t priority, audience;
  std::uint32_t text, line;
  // Packed the way handle() does it: 0x1002C is bank 1, index 0x2C (44).
  std::uint32_t speech;
};

// Rows: no pause; the audience (0 everybody, 1 once for anybody, 2 once per
// player); the line shown (all of them for kWholeEntry); the spoken line.
constexpr std::array<HelpRow, 7> kHelpRows{{
    {kLowHealthHelp, 5, 1, kLowHealthText, kWholeEntry, 0x1002C},
    {kTaggedHelp, 4, 2, kTaggedText, 0, 0x20011},
    {kLevelUpHelp, 6, 0, kLevelUpText, 0, 0x1003D},
    {129, 3, 0, kGhostText, 1, 0x20012},
    {131, 3, 0, kGhostText, 0, 0x20012},
    {kDrainHelp, 3, 1, kDrainText, 0, 0x2000F},
    {125, 3, 2, kGuardText, 0, 0x10020},
}};

}  // namespace

void add_voice_banks(AudioTableBuilder& b, std::uint16_t first_sound) {
  const std::vector<std::string> voices = voice_sounds();
  // Running first sound number: each bank starts where the previous one's count ends.
  auto at = first_sound;
  b.bank("SPEECH", at, kSpeechLines);
  at = static_cast<std::uint16_t>(at + kSpeechLines);
  b.bank("ANNOUNCE", at, kAnnouncerLines);
  at = static_cast<std::uint16_t>(at + kAnnouncerLines);
  b.bank("VOICES", at, static_cast<std::uint16_t>(voices.size()));
  const auto numbered = [](const char* stem, std::uint32_t i) {
    const char* digits = "0123456789ABCDEF";
    return std::string(stem) + digits[(i >> 4) & 0xF] + digits[i & 0xF];
  };
  // Sounds are added in the same order as the banks above, because sound() is passed no number of
  // its own. Swapping these loops would put them out of step with the ranges given to bank().
  for (std::uint32_t i = 0; i < kSpeechLines; ++i) {
    b.sound(numbered("S_LINE_", i), handle(kSpeechBank, i), kLineSeconds);
  }
  for (std::uint32_t i = 0; i < kAnnouncerLines; ++i) {
    b.sound(numbered("S_ANNOUNCE_", i), handle(kAnnouncerBank, i), kLineSeconds);
  }
  // A voice's index is its position in voice_sounds(), so inserting a name there shifts the
  // handles of those after it.
  for (std::uint32_t i = 0; i < voices.size(); ++i) {
    b.sound(voices[i], handle(kVoiceBank, i), kLineSeconds);
  }
}

// voice_sounds() builds its names from these stems, so a new enemy type needs a stem here and a
// place in that function's list.
const char* enemy_sound_name(std::uint32_t type) {
  if (type == kGruntType) return "GR";
  if (type == static_cast<std::uint32_t>(kBomberType)) return "BM";
  if (type == static_cast<std::uint32_t>(kCreeperType)) return "CR";
  return "";
}

std::vector<std::array<std::uint32_t, 7>> sample_help_rows() {
  // Messages without a row of their own keep kNoText in the text column.
  std::vector<std::array<std::uint32_t, 7>> rows(kMessages, {0, 0, 0, 0, kNoText, 0, 0});
  // Message 0 (a ghost struck) names a text line the file lacks.
  rows[0] = {1, 2, 3, 4, 5, 6, 7};
  for (const HelpRow& r : kHelpRows) {
    // The index is unchecked, so message numbers in kHelpRows must stay below kMessages; a
    // repeated number would replace the earlier row.
    rows[r.message] = {0,
                       0,
                       static_cast<std::uint32_t>(r.priority),
                       static_cast<std::uint32_t>(r.audience),
                       r.text,
                       r.line,
                       r.speech};
  }
  return rows;
}

// Entries without a case give nullopt, including entry 5, which message 0 names.
std::optional<HelpText> help_text(std::uint32_t entry) {
  switch (entry) {
    case kCharacterNames: {
      HelpText t{"CHARACTERS", {}};
      for (const std::string_view cls : kClasses) t.lines.emplace_back(cls);
      return t;
    }
    case kTeamLine:
      return HelpText{"TEAM", {"The team"}};
    case kTopTitle:
      return HelpText{"TOP_TITLE", {"Champion"}};
    case kLevelLines:
      return HelpText{"LEVEL_LINES", {"%s %s", "has risen", "to level %d, %s"}};
    case kLowHealthText:
      return HelpText{"HELP_LOW_HEALTH", {"Your health is low", "Find food"}};
    case kTaggedText:
      return HelpText{"HELP_TAGGED", {"%s %s", "is it"}};
    case kLevelUpText:
      return HelpText{"HELP_LEVEL_UP", {"Level %d!", "%% stronger"}};
    case kGhostText:
      return HelpText{"HELP_GHOST", {"The ghost is gone", "The ghost is freed"}};
    case kDrainText:
      return HelpText{"HELP_DRAIN", {"Ghosts drain your health"}};
    case kGuardText:
      return HelpText{"HELP_GUARD", {"Guard with your shield"}};
    default:
      return std::nullopt;
  }
}

}  // namespace zef::testkit
