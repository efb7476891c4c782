/*
 * Formats the banner and the status display from the game state and writes each into the Text of
 * at most one entity. write_texts drives both: banner_text returns a new string chosen by fixed
 * priority, while status_text fills the entity's own string in place. The helpers count enemies
 * and generators and read per-class kill counts at byte offsets in the records.
 */
#include "zef/client/present/status_texts.hpp"

#include <fmt/format.h>

#include <array>
#include <iterator>

#include "zef/client/app/cameras.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

namespace pf = core::player_field;

constexpr std::size_t kClassIndex = 12;     // u32: the character's class, 0..7
// For class 2 the two counts are read at 2860 + 2 * 28 = 2916 and 2876 + 56 = 2932.
constexpr std::size_t kClassKills = 2860;   // i32 per class, 28 bytes apart
constexpr std::size_t kClassKills2 = 2876;  // i32 per class, the second count
constexpr std::size_t kClassStride = 28;
constexpr std::size_t kPositionX = 80;
constexpr std::size_t kEnemyCountWord = 200;   // u32: 1 or 6 counts the enemy
constexpr std::size_t kGeneratorCounts = 246;  // u8: non-zero while it counts
constexpr std::int32_t kGeneratorKind = 3;

constexpr std::array<std::string_view, 4> kColourNames{"YELLOW", "BLUE", "RED", "GREEN"};
constexpr std::array<std::string_view, 8> kClassNames{"WARRIOR", "VALKYRIE", "WIZARD",    "ARCHER",
                                                      "DWARF",   "KNIGHT",   "SORCERESS", "JESTER"};

constexpr std::string_view kHelpLine =
    "\nP1 move: arrows/WASD  cross Space/K  circle E/L  triangle Shift/I  square Q/J | P2 (join: U "
    "= Start) TFGH, R, Y | Esc/P/Start: menu  F1";
constexpr std::string_view kNotes =
    "\nNative, compared with reference traces: players, enemies, items, effects, world animation, "
    "camera\nApproximate: a new game's session values (measured), audio mixing, the GS's per-draw "
    "truncation in lighting\nF9: debug skip to next level";

// The i32 at `offset` of the record; 0 when it lies outside (a class index
// far out of range must not read past the record).
std::int32_t i32_or_zero(const core::PlayerRecord& record, std::uint64_t offset) {
  return offset + 4 <= record.size() ? record.i32_at(static_cast<std::size_t>(offset)) : 0;
}

std::int64_t counted_enemies(const core::Game& game) {
  std::int64_t n = 0;
  for (const core::EnemyRecord& enemy : game.enemies.records) {
    // Reading the word takes a record of at least 204 bytes; a shorter one is not counted.
    if (enemy.size() < kEnemyCountWord + 4) continue;
    const std::uint32_t word = enemy.u32_at(kEnemyCountWord);
    if (word == 1 || word == 6) ++n;
  }
  return n;
}

std::int64_t counted_generators(const core::Game& game) {
  const std::vector<core::ItemDef>& defs = *game.items.defs;
  std::int64_t n = 0;
  for (const core::ItemInstance& item : game.items.instances) {
    if (!core::items::instance_is_live(item)) continue;
    const std::uint32_t def = core::items::instance_def_index(item);
    // The size test must come first, because defs[def] is evaluated only when the index is inside
    // the table.
    if (def >= defs.size() || core::items::def_kind(defs[def]) != kGeneratorKind) continue;
    if (item.u8_at(kGeneratorCounts) != 0) ++n;
  }
  return n;
}

}  // namespace

// The first condition that holds decides: hide_extras blanks everything, the first notice beats
// the second, and an error shows only when neither notice is set. A notice that is set but empty
// still wins and gives an empty banner.
std::string banner_text(const BannerInputs& in) {
  if (in.hide_extras) return {};
  if (in.first_notice) return std::string(*in.first_notice);
  if (in.second_notice) return std::string(*in.second_notice);
  if (in.error) return "SIMULATION STOPPED\n" + std::string(*in.error);
  return {};
}

std::string_view colour_name(std::uint32_t colour) {
  return colour < kColourNames.size() ? kColourNames[colour] : "?";
}

std::string_view class_name(std::uint32_t class_index) {
  return class_index < kClassNames.size() ? kClassNames[class_index] : "SECRET";
}

void status_text(const core::Game& game, const StatusInputs& in, std::string& out) {
  const core::PlayerRecord& p = game.players[0];
  const std::uint32_t c = p.u32_at(kClassIndex);
  // Summed in 64 bits, so two large i32 counts cannot overflow. The offsets are 64-bit too: the
  // class index comes unchecked from the record, and 28 times it could wrap in 32 bits and land
  // back inside the record.
  const std::int64_t kills =
      std::int64_t{i32_or_zero(p, kClassKills + std::uint64_t{kClassStride} * c)} +
      i32_or_zero(p, kClassKills2 + std::uint64_t{kClassStride} * c);
  // Formatted every frame, even when it ends empty, into a buffer on the
  // stack; the one copy into `out` reuses its storage.
  fmt::memory_buffer text;
  auto it = std::back_inserter(text);
  // Health is rounded to a whole number and padded to five places, so 99.6 prints as 100 after two
  // spaces.
  it = fmt::format_to(it, "{} {}   level {}   exp {}   slot {}\nHEALTH {:5.0f}   GOLD {:5}",
                      colour_name(p.u32_at(pf::kColourSlot)), class_name(c), p.i32_at(pf::kLevel),
                      p.i32_at(pf::kExperience), in.save_slot, p.f32_at(pf::kHealth),
                      p.i32_at(pf::kGold));
  it = fmt::format_to(it, "   KEYS {}   POTIONS {}\n{} {}   kills {}   enemies {}   generators {}",
                      p.i32_at(pf::kKeys), p.i32_at(pf::kPotions), in.session_label, in.level_name,
                      kills, counted_enemies(game), counted_generators(game));
  it = fmt::format_to(it, "   at {:.1f} {:.1f} {:.1f}\n{}{}", p.f32_at(kPositionX),
                      p.f32_at(kPositionX + 4), p.f32_at(kPositionX + 8), in.movie_notice,
                      kHelpLine);
  // With the status hidden, the text formatted so far is dropped and out is emptied, so an earlier
  // status does not stay on screen.
  if (!in.show_status) {
    out.clear();
    return;
  }
  it = fmt::format_to(it, "\n\nNative port (SLUS-39158). player updates {}{}", in.step, kNotes);
  // Only the first entry with a non-zero count is named, in the container's own order.
  for (const auto& [key, count] : game.step_errors) {
    if (count == 0) continue;
    fmt::format_to(it, "\nunported path hit: {}", key);
    break;
  }
  out.assign(text.data(), text.size());
}

void write_texts(engine::World& world, const core::Game& game, const BannerInputs& banner,
                 const StatusInputs& status) {
  // The two filters exclude each other, so an entity with both Banner and Hud gets neither text.
  // The break leaves further matches untouched.
  for (auto [e] : world.query<engine::Entity, engine::With<Text>, engine::With<Banner>,
                              engine::Without<Hud>>()) {
    world.get_mut<Text>(e)->text = banner_text(banner);
    break;
  }
  for (auto [e] : world.query<engine::Entity, engine::With<Text>, engine::With<Hud>,
                              engine::Without<Banner>>()) {
    status_text(game, status, world.get_mut<Text>(e)->text);
    break;
  }
}

}  // namespace zef::play
