/*
 * Applies a list of game events to the client: message boxes, status and error lines, the
 * experience total and per-player flags. react_to_events takes the events in order, so a later one
 * overwrites a line or box set by an earlier one. For the two page events it looks up the text
 * definition, picks the lines and hands them to show_page. Event kinds without a branch are
 * ignored.
 */
#include "zef/client/app/tick_reactions.hpp"

#include <fmt/format.h>

#include "zef/core/game/tick/tick.hpp"

namespace zef::play {

namespace {

namespace ev = core::event;

constexpr std::uint64_t kPlayers = 4;
// PlayerTreeFlags: bit 1 of its flags asks for the player's event flags.
constexpr std::uint32_t kEventFlagsBit = 0x2;

// The texts of a scroll page: line `line` of the level's scroll definition.
std::vector<std::string> scroll_texts(const formats::TextDef& def, std::int32_t line) {
  // With 3 lines, 0 to 2 are valid. Anything else gives an empty list, which show_page takes as
  // nothing to show.
  if (line < 0 || static_cast<std::size_t>(line) >= def.lines.size()) return {};
  return {def.lines[static_cast<std::size_t>(line)]};
}

// The texts of a named page: its one line, or all lines without one.
std::vector<std::string> named_texts(const formats::TextDef& def,
                                     std::optional<std::uint64_t> line) {
  if (!line) return def.lines;
  if (*line >= def.lines.size()) return {};
  return {def.lines[*line]};
}

void show_page(core::Game& game, const formats::TextRom& rom, const formats::TextDef& def,
               std::vector<std::string> texts, std::int32_t value, std::optional<ModalBox>& box) {
  // Checked first, so a page without text neither resets the input nor replaces a box that is
  // already open.
  if (texts.empty()) return;
  core::mod::reset_input(game);
  box = build_message_box(game, rom.fonts, def, std::move(texts), value);
}

}  // namespace

// A row out of range makes at() throw, while a failed reset comes back as text in the error.
std::expected<void, std::string> clear_player(core::Game& game, std::size_t row,
                                              core::profile::PlayerDataTable select_table) {
  auto reset = core::profile::reset_player_record(game.players.at(row), true,
                                                  game.globals.demo_mode != 0, select_table);
  if (!reset) return std::unexpected(reset.error().display());
  return {};
}

// The clear_player parameter hides the function of the same name above, so the call in the loop
// runs whatever the caller passed in.
void react_to_events(core::Game& game, std::span<const core::GameEvent> events,
                     ReactionTargets targets, const PageTexts& pages,
                     const ClearPlayer& clear_player) {
  for (const core::GameEvent& event : events) {
    if (const auto* e = std::get_if<ev::ScrollMessage>(&event)) {
      if (pages.scroll == nullptr) continue;
      const std::string name = fmt::format("SCROLLS{}", pages.level_name);
      if (const auto* def = formats::textrom::find_def(*pages.scroll, name)) {
        show_page(game, *pages.scroll, *def, scroll_texts(*def, e->text),
                  static_cast<std::int32_t>(e->player_mask), targets.message_box);
      }
    } else if (const auto* e = std::get_if<ev::ScrollNamed>(&event)) {
      if (pages.scroll == nullptr) continue;
      if (const auto* def = formats::textrom::find_def(*pages.scroll, e->name)) {
        show_page(game, *pages.scroll, *def, named_texts(*def, e->line),
                  static_cast<std::int32_t>(e->player_mask), targets.message_box);
      }
    } else if (std::holds_alternative<ev::HintMenu>(event)) {
      // Only raised here and not lowered, so the owner of the targets has to clear it.
      targets.hint_request = true;
    } else if (const auto* e = std::get_if<ev::PlayerInactivated>(&event)) {
      if (e->player >= kPlayers) continue;
      // A failure is noted in the error line, and the remaining events are still handled.
      if (auto done = clear_player(game, static_cast<std::size_t>(e->player)); !done) {
        targets.error_line = "clear_player: " + done.error();
      }
    } else if (const auto* e = std::get_if<ev::GotIt>(&event)) {
      targets.status_line = fmt::format("picked up (kind {}, amount {})", e->kind, e->amount);
    } else if (std::holds_alternative<ev::PlayerDied>(event)) {
      targets.status_line = "YOU DIED";
    } else if (const auto* e = std::get_if<ev::Exp>(&event)) {
      // Widened as signed before the unsigned add, so a negative amount subtracts: 100 with -5
      // wraps round to 95.
      targets.event_total += static_cast<std::uint64_t>(static_cast<std::int64_t>(e->amount));
    } else if (const auto* e = std::get_if<ev::LevelUp>(&event)) {
      targets.status_line = fmt::format("LEVEL UP! now level {}", e->level);
    } else if (const auto* e = std::get_if<ev::GeneratorHit>(&event)) {
      if (e->destroyed) targets.status_line = "generator destroyed";
    } else if (const auto* e = std::get_if<ev::PlayerTreeFlags>(&event)) {
      // Flags of 3 pass this test and flags of 1 do not. The player number is checked here because
      // it indexes the array below.
      if ((e->flags & kEventFlagsBit) != 0 && e->player < kPlayers) {
        targets.player_event_flags[e->player] = e->set ? 1 : 0;
      }
    }
  }
}

}  // namespace zef::play
