/*
 * Turns game data into text and small summaries: shop rows, events, digests and hex rows of player
 * records, save slots and effect names. Event text is assembled by Record, which formats each
 * field through the value_text overloads. Both slot summaries end in the same profile reader, so a
 * profile held in memory and one loaded from a store are read alike. Nothing here changes its
 * inputs or keeps state between calls.
 */
#include "zef/client/session/client_texts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "zef/base/text.hpp"
#include "zef/client/hd/census_names.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kShopNameWidth = 20;
constexpr std::size_t kDigestDigits = 8;
constexpr std::size_t kHexRowStart = core::player_field::kWorldBits;  // 6188
constexpr std::size_t kHexRowSize = 14;
constexpr std::size_t kMaxEffectRecords = 80;
constexpr std::size_t kProfileNameSize = 8;
constexpr std::size_t kProfileFirstValue = 8;
constexpr std::size_t kProfileSecondValue = 14;
// The second value is the last field read: two bytes at offset 14 end at 16, so a shorter profile
// can't be read.
constexpr std::size_t kMinProfileSize = 16;

// Removes the prefix as often as it repeats, so "SHP_SHP_AXE" becomes "AXE". The prefix must not
// be empty: each string starts with an empty one, and the loop would never end.
std::string_view strip_prefixes(std::string_view name, std::string_view prefix) {
  while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  return name;
}

// Shortest text that reads back to the same float, always with a fraction.
std::string float_text(float value) {
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  // If the conversion fails, the text is empty instead of holding part of the buffer.
  std::string text(buffer.data(), error == std::errc{} ? end : buffer.data());
  // 3 is written as "3" and becomes "3.0", while "0.5" and "1e+20" stay as they are. Infinities
  // and NaN get no suffix.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// The value forms of the debug text.
std::string value_text(bool v) {
  return v ? "true" : "false";
}
std::string value_text(std::string_view v) {
  return debug_quoted(v);
}
std::string value_text(const std::string& v) {
  return debug_quoted(v);
}
std::string value_text(const core::Vec3& v) {
  return "[" + float_text(v[0]) + ", " + float_text(v[1]) + ", " + float_text(v[2]) + "]";
}
// A bool fits this template too, but the non-template overload is preferred, so flags print as
// true or false and not as 1 or 0. Byte-sized integers are promoted to int and print as numbers,
// not characters.
template <class T>
requires std::is_integral_v<T> std::string value_text(T v) {
  return std::to_string(v);
}
// Keep this below the other overloads. For built-in and standard types, argument-dependent lookup
// doesn't search this namespace, so the inner call sees only what is declared above.
template <class T>
std::string value_text(const std::optional<T>& v) {
  return v ? value_text(*v) : std::string("none");
}

// "Name { a: 1, b: 2 }", or the name alone without fields.
class Record {
 public:
  explicit Record(std::string_view name) : out_(name) {}
  template <class T>
  Record& field(std::string_view name, const T& value) {
    // The first field opens the brace and later ones add a comma: name "ExitHidden" with slot 3
    // gives "ExitHidden { slot: 3 }" once str closes it.
    out_ += fields_ == 0 ? " { " : ", ";
    out_ += name;
    out_ += ": ";
    out_ += value_text(value);
    ++fields_;
    return *this;
  }
  // The closing brace goes on the returned copy, not on the stored text, so more fields could
  // still be added afterwards.
  std::string str() const { return fields_ == 0 ? out_ : out_ + " }"; }

 private:
  std::string out_;
  int fields_ = 0;
};

// A template because the two sound events are separate types that share these five fields.
template <class SoundEvent>
std::string sound_text(std::string_view name, const SoundEvent& e) {
  return Record(name)
      .field("id", e.id)
      .field("position", e.position)
      .field("volume", e.volume)
      .field("priority", e.priority)
      .field("pan", e.pan)
      .str();
}

std::optional<SlotSummary> summary_of(std::span<const std::uint8_t> profile) {
  if (profile.size() < kMinProfileSize) return std::nullopt;
  const auto name = profile.first(kProfileNameSize);
  // The name ends at the first zero byte, or fills all eight bytes when there is none.
  const auto end = std::ranges::find(name, std::uint8_t{0});
  // Bytes past the first 16 are ignored, so longer profiles are accepted.
  const core::ByteRecord record(profile.first(kMinProfileSize));
  return SlotSummary{utf8_lossy(std::span(name.begin(), end)), record.i16_at(kProfileFirstValue),
                     record.i16_at(kProfileSecondValue)};
}

}  // namespace

std::vector<std::string> shop_page_lines(std::span<const ShopEntry> entries, std::size_t first_row,
                                         std::span<const std::uint8_t> eligible) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only the very first row of the whole list is "Done", and its entry is not printed. On a page
    // starting at row 10, each entry is shown as an item.
    if (first_row + i == 0) {
      lines.emplace_back("Done");
      continue;
    }
    // The upper-case prefix goes first, so "SHP_shp_AXE" loses both, while "shp_SHP_AXE" keeps its
    // inner one. This must come before underscores turn into spaces, or the prefixes would no
    // longer match.
    std::string name(strip_prefixes(strip_prefixes(entries[i].name, "SHP_"), "shp_"));
    std::ranges::replace(name, '_', ' ');
    // Eligibility is indexed by position on the page, not by row in the whole list. Entries past
    // the end of a shorter span are unmarked.
    const bool mark = i < eligible.size() && eligible[i] != 0;
    // The name is padded to 20 columns and the price right-aligned in 5. Neither is cut, so a
    // longer name pushes the rest of its row to the right.
    lines.push_back(
        fmt::format("{:<{}} {:>5} {}", name, kShopNameWidth, entries[i].price, mark ? '-' : ' '));
  }
  return lines;
}

std::string event_text(const core::GameEvent& event) {
  namespace e = core::event;
  // The branch is picked at compile time for each event type, so a field name that doesn't exist
  // in the event fails to build.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, e::Help>) {
          return Record("Help").field("id", v.id).field("player", v.player).str();
        } else if constexpr (std::is_same_v<T, e::DuruziAnim>) {
          return Record("DuruziAnim").field("player", v.player).str();
        } else if constexpr (std::is_same_v<T, e::HintMenu>) {
          return Record("HintMenu").field("player", v.player).str();
        } else if constexpr (std::is_same_v<T, e::ExitHidden>) {
          return Record("ExitHidden").field("slot", v.slot).str();
        } else if constexpr (std::is_same_v<T, e::ObjectHidden>) {
          return Record("ObjectHidden").field("object", v.object).str();
        } else if constexpr (std::is_same_v<T, e::ScrollMessage>) {
          return Record("ScrollMessage")
              .field("player_mask", v.player_mask)
              .field("text", v.text)
              .str();
        } else if constexpr (std::is_same_v<T, e::ScrollNamed>) {
          return Record("ScrollNamed")
              .field("player_mask", v.player_mask)
              .field("name", v.name)
              .field("line", v.line)
              .field("audio", v.audio)
              .str();
        } else if constexpr (std::is_same_v<T, e::PlayerInactivated>) {
          return Record("PlayerInactivated").field("player", v.player).str();
        } else if constexpr (std::is_same_v<T, e::GotIt>) {
          return Record("GotIt")
              .field("player", v.player)
              .field("kind", v.kind)
              .field("amount", v.amount)
              .str();
        } else if constexpr (std::is_same_v<T, e::Sound>) {
          return sound_text("Sound", v);
        } else if constexpr (std::is_same_v<T, e::PlayerModel>) {
          return Record("PlayerModel").field("player", v.player).str();
        } else if constexpr (std::is_same_v<T, e::LoopSound>) {
          return sound_text("LoopSound", v);
        } else if constexpr (std::is_same_v<T, e::BossKey>) {
          return Record("BossKey").field("position", v.position).str();
        } else if constexpr (std::is_same_v<T, e::StopSound>) {
          return Record("StopSound").field("id", v.id).str();
        } else if constexpr (std::is_same_v<T, e::Music>) {
          return Record("Music")
              .field("name", v.name)
              .field("volume", v.volume)
              .field("looping", v.looping)
              .str();
        } else if constexpr (std::is_same_v<T, e::ItemSound>) {
          return Record("ItemSound")
              .field("slot", v.slot)
              .field("id", v.id)
              .field("volume", v.volume)
              .field("position", v.position)
              .field("priority", v.priority)
              .field("pan", v.pan)
              .str();
        } else if constexpr (std::is_same_v<T, e::ItemSoundStop>) {
          return Record("ItemSoundStop").field("slot", v.slot).str();
        } else if constexpr (std::is_same_v<T, e::MusicVolume>) {
          return Record("MusicVolume").field("volume", v.volume).str();
        } else if constexpr (std::is_same_v<T, e::MusicStop>) {
          // With no fields, the result is the bare name without braces.
          return Record("MusicStop").str();
        } else if constexpr (std::is_same_v<T, e::ItemExpired>) {
          return Record("ItemExpired").field("slot", v.slot).field("mode", v.mode).str();
        } else if constexpr (std::is_same_v<T, e::PlayerDied>) {
          return Record("PlayerDied").field("player", v.player).str();
        } else if constexpr (std::is_same_v<T, e::Effect>) {
          return Record("Effect").field("header", v.header).field("position", v.position).str();
        } else if constexpr (std::is_same_v<T, e::Exp>) {
          return Record("Exp")
              .field("player", v.player)
              .field("amount", v.amount)
              .field("attack", v.attack)
              .str();
        } else if constexpr (std::is_same_v<T, e::LevelUp>) {
          return Record("LevelUp").field("player", v.player).field("level", v.level).str();
        } else if constexpr (std::is_same_v<T, e::ItemModel>) {
          return Record("ItemModel").field("slot", v.slot).field("level", v.level).str();
        } else if constexpr (std::is_same_v<T, e::GeneratorHit>) {
          return Record("GeneratorHit").field("slot", v.slot).field("destroyed", v.destroyed).str();
        } else {
          // The last branch accepts one type only, so a new kind of event stops the build here
          // until it gets a branch of its own.
          static_assert(std::is_same_v<T, e::PlayerTreeFlags>);
          return Record("PlayerTreeFlags")
              .field("player", v.player)
              .field("flags", v.flags)
              .field("set", v.set)
              .str();
        }
      },
      event);
}

std::vector<std::string> state_part_digests(std::span<const core::PlayerRecord, 4> players) {
  std::vector<std::string> parts;
  parts.reserve(players.size());
  for (std::size_t i = 0; i < players.size(); ++i) {
    // Only the first 8 characters of each digest are kept, which is enough to spot which player's
    // record differs between two states.
    parts.push_back(
        fmt::format("p{}:{}", i, core::save::sha256(players[i].bytes()).substr(0, kDigestDigits)));
  }
  return parts;
}

std::vector<std::string> record_hex_rows(std::span<const std::uint8_t> record, std::size_t first,
                                         std::size_t last) {
  std::vector<std::string> rows;
  const core::ByteRecord bytes(record);
  // The end row is exclusive, so first equal to or above last gives no rows.
  for (std::size_t r = first; r < last; ++r) {
    // Row r begins at 6188 + 14 * r: row 2 covers bytes 6216 to 6229.
    rows.push_back(
        core::save::hex_encode(bytes.range(kHexRowStart + kHexRowSize * r, kHexRowSize)));
  }
  return rows;
}

std::optional<SlotSummary> slot_summary(
    std::span<const std::optional<std::vector<std::uint8_t>>, 8> profiles, std::size_t n) {
  // An index past the eight profiles and an empty entry give the same result as a profile that is
  // too short.
  if (n >= profiles.size() || !profiles[n]) return std::nullopt;
  return summary_of(*profiles[n]);
}

std::optional<SlotSummary> slot_summary(const core::SaveStore& store, std::uint32_t n) {
  // The store counts slots from 1 while callers count from 0, so n = 0 loads slot 1.
  if (const auto loaded = core::save::load_slot(store, n + 1)) {
    if (const auto region = core::save::check_region(loaded->envelope)) return summary_of(*region);
  }
  // Reached when loading or the region check failed. A free slot is reported as no summary;
  // anything else is occupied but unreadable and is returned as damaged, so the two cases stay
  // distinct for the caller.
  if (core::save::slot_is_free(store, n + 1)) return std::nullopt;
  return SlotSummary{.name = {}, .first = 0, .second = 0, .damaged = true};
}

std::vector<std::string> read_effect_info(const formats::ElfFile& exe) {
  std::vector<std::string> names;
  const auto table = formats::elf::read_symbol(exe, "EffectInfo");
  if (!table) return names;
  // The division drops an incomplete record at the end, and the cap limits the result to 80
  // records however large the table is.
  const std::size_t records =
      std::min(table->size() / client::hd::census::kEffectInfoSize, kMaxEffectRecords);
  for (std::size_t i = 0; i < records; ++i) {
    const auto record = table->subspan(i * client::hd::census::kEffectInfoSize,
                                       client::hd::census::kEffectInfoSize);
    // Records without a name are left out, so a position in the result is not necessarily the
    // record's number in the table.
    if (auto name = client::hd::census::effect_name(record)) names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace zef::play
