// Sound and stream names made at level start: the lift and rotating-platform
// sound pairs, and the music stream's file name.

#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/sound/tables.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::core::sound {

namespace {

// The level record's sound variant code, and the length a record needs for it.
constexpr std::size_t kVariantCode = 68;
// A record must hold 72 bytes so that the four-byte read at offset 68 ends inside it.
constexpr std::size_t kVariantRecordSize = 72;

// A leading '*' picks the other name pattern: "*ROCK" becomes S_ROCKROTATE and S_ROCKSTOP, with no
// level suffix.
constexpr std::array<std::string_view, kLiftMaterials> kMaterials{"MET", "ROPE",  "CHAIN",
                                                                  "ICE", "STONE", "*ROCK"};

// A code point as UTF-8; U+FFFD for one that is not a scalar value.
void append_utf8(std::string& out, std::int64_t c) {
  if (c < 0 || c > 0x10'FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x1'0000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

void resolve_elevator_sounds(Game& game) {
  if (!game.sound.tables || !game.sound.tables->audio_table) return;
  SoundTables& t = *game.sound.tables;
  const ByteRecord& level = game.level_record;
  // The size test comes first, so a short record is never read and counts as having no variant.
  const bool variant = level.size() >= kVariantRecordSize && level.i32_at(kVariantCode) >= 0;
  const std::string suffix =
      std::string(1, setup::level_letter(game.globals.cur_world)) + (variant ? "B" : "");
  for (std::size_t m = 0; m < kLiftMaterials; ++m) {
    const std::string_view material = kMaterials[m];
    std::string start;
    std::string stop;
    if (material.starts_with('*')) {
      start = "S_" + std::string(material.substr(1)) + "ROTATE";
      stop = "S_" + std::string(material.substr(1)) + "STOP";
    } else {
      start = "S_ELV" + std::string(material) + suffix;
      stop = "S_ELV" + std::string(material) + "STP" + suffix;
    }
    SoundPair& pair = t.lift_sounds[m];
    pair.start = find_handle(*t.audio_table, start);
    // The stop sound is looked up only when the start sound exists, so a pair never holds a stop
    // without a start.
    pair.stop = pair.start >= 0 ? find_handle(*t.audio_table, stop) : -1;
  }
}

// With base "X", three sections, section 1 holding two variants and variant 0, the result is
// "XB_1.ADS".
std::string music_file_name(const MusicTable& music, std::int32_t section, std::int32_t variant) {
  std::string name = music.base;
  // The sum is made in 64 bits so that a large section number cannot overflow before append_utf8
  // checks it.
  if (music.sections != 1) append_utf8(name, std::int64_t{'A'} + section);
  // A section outside the variants list, or one with fewer than two variants, gets no number.
  if (section >= 0 && static_cast<std::size_t>(section) < music.variants.size() &&
      music.variants[static_cast<std::size_t>(section)] >= 2) {
    name += "_" + std::to_string(std::int64_t{variant} + 1);
  }
  return name + ".ADS";
}

}  // namespace zef::core::sound
