/*
 * Prints a text dump of the running game on F2 and flips a debug flag on F1. serve_debug_keys
 * finds the resources and hands them to debug_state_lines, which only reads them and returns
 * finished lines: the player, the critters, optionally every live item, the overall state, the
 * screen flow, the session and last the items near the player. The small helpers above give absent
 * values and nested options one fixed spelling, so that lines can be compared between runs.
 */
#include "zef/client/app/debug_keys.hpp"

#include <cmath>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zef/base/float_text.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/engine/platform/keyboard.hpp"

namespace zef::play {

namespace {

// Byte offsets into the raw player record. The position is three consecutive floats, at 80, 84 and
// 88.
constexpr std::size_t kPosition = 80;      // player record: matrix translation
constexpr std::size_t kClass = 12;         // player record: i32
constexpr std::size_t kClassWords = 3338;  // player record: nine u16 per class
constexpr std::size_t kClassStride = 180;
constexpr std::size_t kClassProgressWords = 9;
constexpr float kNearItem = 6.0F;

std::string vec(const core::Vec3& v) {
  return fmt::format("[{}, {}, {}]", debug_float(v[0]), debug_float(v[1]), debug_float(v[2]));
}

template <typename T>
std::string opt(const std::optional<T>& value) {
  // The inner value is formatted plainly, so a type passed here needs an fmt formatter of its own.
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

core::Vec3 player_position(const core::PlayerRecord& record) {
  return {record.f32_at(kPosition), record.f32_at(kPosition + 4), record.f32_at(kPosition + 8)};
}

std::string content_text(const core::ItemState& items, const core::ItemInstance& item,
                         const core::ItemDef& def) {
  const std::int32_t kind = core::items::def_kind(def);
  // Only containers and debris have their word at 240 read as the index of another definition; for
  // other kinds the answer is None whatever the word holds.
  if (kind != core::item_kind::kContainer && kind != core::item_kind::kDebris) return "None";
  const std::uint16_t index = item.u16_at(240);
  // The index comes straight out of the item's bytes, so it is checked against the definition
  // table before use.
  if (index >= items.defs->size()) return "None";
  const core::ItemDef& content = (*items.defs)[index];
  return fmt::format("Some(({:?}, {}, {}))", core::items::def_name(content),
                     core::items::def_kind(content), core::items::def_subtype(content));
}

std::string floats(std::span<const float> values) {
  std::vector<std::string> texts;
  for (float v : values) texts.push_back(debug_float(v));
  return fmt::format("[{}]", fmt::join(texts, ", "));
}

// An entry of a per-instance table: None beyond the table.
std::string node_entry(const std::vector<std::optional<std::uint64_t>>& table, std::size_t index) {
  // Three answers are possible: None past the table's end, Some(None) for an entry that is there
  // but empty, and Some(Some(7)) for an entry holding 7. This keeps a short table apart from an
  // unset entry.
  if (index >= table.size()) return "None";
  return fmt::format("Some({})", opt(table[index]));
}

std::string name_entry(const std::vector<std::optional<std::string>>& table, std::size_t index) {
  if (index >= table.size()) return "None";
  return table[index] ? fmt::format("Some({:?})", *table[index]) : std::string("Some(None)");
}

}  // namespace

// Changes nothing in the game, so a dump can be taken between any two steps. The session may be
// null, which merely leaves out its line; the play state is required, and player 0 is the one
// whose position and class are shown.
std::vector<std::string> debug_state_lines(const PlayState& play, const LevelSession* session,
                                           bool paused, bool all_items) {
  const core::Game& game = play.game;
  const core::Globals& g = game.globals;
  const core::PlayerRecord& p1 = game.players[0];
  const core::Vec3 here = player_position(p1);
  std::vector<std::string> lines;

  const std::int32_t klass = p1.i32_at(kClass);
  std::vector<std::uint16_t> crystals;
  // The class is used as an index into the record, so a negative one is refused before the cast to
  // an unsigned type, and the end of its nine 16-bit words must lie inside the record. Class 2
  // needs 3338 + 360 + 18 = 3716 bytes. If the test fails the list is printed empty.
  if (klass >= 0 &&
      kClassWords + kClassStride * static_cast<std::size_t>(klass) + 2 * kClassProgressWords <=
          p1.size()) {
    crystals = progress_words(game, static_cast<std::size_t>(klass), 0, kClassProgressWords);
  }
  lines.push_back(
      fmt::format("DEBUG F2 player {} crystals {} max {} time {} garg_mtime {} door_mtime {}",
                  vec(here), crystals, game.world_crystal, debug_float(g.time),
                  floats(game.tower.need_garg_time), floats(game.tower.need_crystal_time)));

  for (std::size_t slot = 0; slot < game.critters.table.size(); ++slot) {
    const auto& critter = game.critters.table[slot];
    // Empty slots are skipped, but the printed number remains the slot's index in the table, so
    // the same critter can be followed from one dump to the next.
    if (!critter) continue;
    lines.push_back(fmt::format("DEBUG F2 critter {} type ({}, {}) clip {} frame {} clips {}", slot,
                                critter->set_index, critter->type_index, critter->anim_word,
                                debug_float(critter->anim.frame), critter->anim_list.size()));
  }

  const auto& items = game.items;
  // Null when the instance names a definition beyond the table. Both item loops below skip such
  // instances, since names, kinds and subtypes all come from the definition.
  const auto item_def = [&](const core::ItemInstance& item) -> const core::ItemDef* {
    const std::uint32_t d = core::items::instance_def_index(item);
    return d < items.defs->size() ? &(*items.defs)[d] : nullptr;
  };
  // The long listing has no distance test and prints more fields than the nearby listing at the
  // end, so an item near the player can appear in both.
  if (all_items) {
    for (std::size_t i = 0; i < items.instances.size(); ++i) {
      const core::ItemInstance& item = items.instances[i];
      const core::ItemDef* def = item_def(item);
      if (!core::items::instance_is_live(item) || def == nullptr) continue;
      lines.push_back(fmt::format(
          "DEBUG F2 all {} {:?} kind {} sub {} pos {} item_pos {} d8 {:#06x} e0 {} e1 {} geo {} "
          "geo_name {} f0 {} f2 {} content {}",
          i, core::items::def_name(*def), core::items::def_kind(*def),
          core::items::def_subtype(*def), vec(core::items::instance_position(item)),
          vec(core::items::instance_vec3(item, 96)), item.u16_at(216), item.u8_at(224),
          item.u8_at(225), node_entry(items.anim_nodes, i), name_entry(items.object_names, i),
          item.u16_at(240), item.u16_at(242), content_text(items, item, *def)));
    }
  }

  const std::vector<std::int32_t> states = player_play_states(game, 0, game.players.size());
  const std::vector<std::uint32_t> continues = player_word_10964(game, 0, game.players.size());
  std::vector<std::string> errors;
  for (const auto& [key, count] : game.step_errors)
    errors.push_back(fmt::format("({:?}, {})", key, count));
  const auto& flow = game.player_state.flow;
  // The request's code counts only while its flag is set; otherwise the line says None instead of
  // showing a leftover number.
  const std::optional<std::int32_t> exit_code =
      flow.request.flag != 0 ? std::optional(flow.request.code) : std::nullopt;
  lines.push_back(fmt::format(
      "DEBUG F2 state world {:#x} level {} welcome {} new_player {} game_mode {:#x} "
      "active_players {:#x} mask {:#x} states {} continue {} level_done {} exit_ready {} "
      "updates {} error {} unsupported [{}]",
      g.cur_world, g.cur_level, g.welcome_flag, g.num_in_game_players, g.game_mode,
      g.active_players, game.in_play_mask, states, continues, opt(exit_code),
      game.player_state.players_done, play.update_counter,
      play.error_line ? fmt::format("Some({:?})", *play.error_line) : std::string("None"),
      fmt::join(errors, ", ")));

  const core::QueueStatus queue = core::audio_queue::status(game);
  const auto select_text =
      play.select ? fmt::format("Some({})", play.select->type) : std::string("None");
  const bool movie = play.movie.first != MovieKind::kNone;
  lines.push_back(fmt::format(
      "DEBUG F2 flow shop {} select {} map {} movie {} over {} shop_done {} select_next {} que "
      "({}, {}, {}) box {} help {} paused {}",
      opt(play.shop), select_text, play.level_map.has_value(), movie,
      play.exit_transition.has_value(), opt(play.shop), opt(play.level_after_select),
      fmt::join(queue.row_end, ", "), queue.clock, queue.lines, play.message_box.has_value(),
      g.help, g.paused));

  // The notice, the end message and the pending load belong to the session, so they get a line of
  // their own that is present only when a session exists.
  if (session != nullptr) {
    const auto notice =
        session->notice ? fmt::format("Some({:?})", session->notice->second) : std::string("None");
    const auto finished = session->end_message ? fmt::format("Some({:?})", *session->end_message)
                                               : std::string("None");
    lines.push_back(fmt::format("DEBUG F2 session banner {} finished {} next {} ui_paused {}",
                                notice, finished, opt(session->pending_load), paused));
  }

  for (std::size_t i = 0; i < items.instances.size(); ++i) {
    const core::ItemInstance& item = items.instances[i];
    const core::ItemDef* def = item_def(item);
    if (!core::items::instance_is_live(item) || def == nullptr) continue;
    const core::Vec3 at = core::items::instance_position(item);
    const float dx = at[0] - here[0];
    const float dy = at[1] - here[1];
    const float dz = at[2] - here[2];
    // A straight-line distance in all three axes, so an item on a floor above or below counts as
    // far when its height alone puts it out of range.
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const std::string name = core::items::def_name(*def);
    // Items from 6 units on are dropped unless their name starts with GEM; those are listed at any
    // distance. The negated comparison also drops a distance that is NaN.
    if (!(d < kNearItem) && !name.starts_with("GEM")) continue;
    lines.push_back(fmt::format(
        "DEBUG F2 item {} {:?} kind {} sub {} d {:.2f} pos {} d8 {:#06x} dc {} de {} e2 {:#04x} "
        "f4 {:#06x} f6 {:#04x}",
        i, name, core::items::def_kind(*def), core::items::def_subtype(*def), d, vec(at),
        item.u16_at(216), item.u8_at(220), item.i8_at(222), item.u8_at(226), item.u16_at(244),
        item.u8_at(246)));
  }
  return lines;
}

void serve_debug_keys(engine::World& world, std::FILE* out) {
  const auto* keys = world.get_resource<engine::KeyboardInput>();
  const auto* play = world.get_resource<PlayState>();
  // Without a game, or without a keyboard, neither key does anything; the menu flags are fetched
  // only after this test, so they need not exist before then.
  if (keys == nullptr || play == nullptr) return;
  auto& flags = world.resource_mut<MenuFlags>();
  if (keys->just_pressed(engine::KeyCode::kF2)) {
    // Left Shift must be down in the step in which F2 goes down to get the listing of all items;
    // pressing it afterwards has no effect.
    const auto lines = debug_state_lines(*play, world.get_resource<LevelSession>(), flags.paused,
                                         keys->pressed(engine::KeyCode::kShiftLeft));
    for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
    // Flushed at once so that the dump can be read while the game runs on, and is not lost in the
    // buffer if the process ends abruptly.
    std::fflush(out);
  }
  // Tested apart from F2, so both keys pressed in one step are both served.
  if (keys->just_pressed(engine::KeyCode::kF1)) flags.debug_toggle = !flags.debug_toggle;
}

}  // namespace zef::play
