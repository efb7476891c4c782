// Level setup: the class data of the player slots, the level record and the
// words taken from it, the player checks, the player records, the player
// panels with the HUD state, the pad state with the control and class
// tables, and the player start locator.

#include <algorithm>
#include <cstring>

#include "build_game_steps.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/class_data.hpp"
#include "zef/core/game/setup/setup_routines.hpp"

namespace zef::core::setup {

namespace {

constexpr std::string_view kPlayerRecordSize = "player record size";

// The transmitter kind that places the players, and its word at bytes 2-3.
constexpr std::uint8_t kPlayerStartKind = 7;
constexpr std::uint16_t kPlayerStartNumber = 0;

// The critter kinds and enemy types whose presence the item setup is told.
constexpr std::int16_t kCritterKind3 = 3;
constexpr std::int16_t kCritterKind7 = 7;
constexpr std::int32_t kEnemyType29 = 29;
constexpr std::int32_t kEnemyType30 = 30;

}  // namespace

// Fills four slots, giving each one without data a copy of slot 0's. For example, the entries A,
// none, C become A, A, C, A. Entries past the fourth are ignored.
std::array<ClassData, 4> class_slots(std::span<const std::optional<ClassData>> classes) {
  ZEF_ASSERT(!classes.empty() && classes.front().has_value(), "class slots without class 0");
  std::array<ClassData, 4> slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const bool own = i < classes.size() && classes[i].has_value();
    slots[i] = own ? *classes[i] : *classes.front();
  }
  return slots;
}

// Decodes each player's hex text into a record and checks it for its slot. The first bad player
// ends the loop, so the caller gets either four checked records or one error text.
std::expected<std::array<PlayerRecord, 4>, std::string> player_records(
    std::span<const std::string> players) {
  ZEF_ASSERT(players.size() == 4, "player records of other than four players");
  std::array<PlayerRecord, 4> records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::expected<std::vector<std::uint8_t>, std::string> bytes = decode_hex(players[i]);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::optional<PlayerRecord> record = PlayerRecord::from_bytes(*bytes);
    if (!record) return std::unexpected(std::string(kPlayerRecordSize));
    if (std::optional<std::string> bad = players::check_start_record(*record, i)) {
      return std::unexpected(std::move(*bad));
    }
    records[i] = std::move(*record);
  }
  return records;
}

// The first matching transmitter in list order wins. Its first vector gives the position, and only
// component 1 of its second vector is kept beside it.
PlayerStartLocator player_start_locator(const formats::World& world) {
  const auto it = std::ranges::find_if(world.transmitters, [](const auto& t) {
    return t.kind == kPlayerStartKind && t.number == kPlayerStartNumber;
  });
  // A level without such a transmitter is no error; the default locator is used.
  if (it == world.transmitters.end()) return {};
  return {it->first_vector, it->second_vector[1]};
}

namespace detail {

// The assertion in class_slots holds here because build_game has already refused a start state
// without class data for player 0.
StepResult class_data(LevelBuild& b) {
  b.class_data = class_slots(b.in.start.classes);
  return {};
}

// Chooses the level's enemy list and builds its scaled record. It runs before context_words, which
// copies the enemy types, and it fills the context's start words itself.
StepResult level_record(LevelBuild& b) {
  const StartState& s = b.in.start;
  // Every world but the tower is passed to the list lookup as 0.
  const std::int32_t world = s.globals.cur_world == kTowerWorld ? kTowerWorld : 0;
  std::expected<LevelEnemyList, std::string> list =
      level::enemy_list(b.level_data.enemies, b.entry, world, s.extra.mode_950);
  if (!list) return fail(std::move(list.error()));
  b.enemy_list = *list;
  std::expected<ByteRecord, std::string> record =
      level::scaled_level_record(b.entry, b.exec, s.extra.target_cone_mode);
  if (!record) return fail(std::move(record.error()));
  b.level_record = std::move(*record);
  // Read from the stored record, so this has to follow the move above.
  b.context.start_words = level::start_words(b.level_record);
  return {};
}

// Gathers the words later steps read from the context. The enemy types come from the list that
// level_record chose, so running this earlier would copy an empty list.
StepResult context_words(LevelBuild& b) {
  const Globals& g = b.in.start.globals;
  LevelContext& c = b.context;
  c.types = b.enemy_list.types;
  c.type_by_subtype = b.enemy_list.type_by_subtype;
  c.boss_type = static_cast<std::int32_t>(b.entry.boss_type);
  c.game_mode = g.game_mode;
  c.cur_world = g.cur_world;
  c.num_virtual_players = g.num_virtual_players;
  c.global_958 = g.global_958;
  c.mode_970 = b.in.start.extra.mode_970;
  c.vb_counter = b.in.start.extra.vb_counter;
  c.enemy29 = has_enemy_type(b.in.enemy_models, kEnemyType29) ? 1 : 0;
  c.enemy30 = has_enemy_type(b.in.enemy_models, kEnemyType30) ? 1 : 0;
  c.critter3 = has_critter_kind(b.in.critter_sources, kCritterKind3) ? 1 : 0;
  c.critter7 = has_critter_kind(b.in.critter_sources, kCritterKind7) ? 1 : 0;
  return {};
}

// Both checks read the start state's player texts, not decoded records, since b.players is filled
// only by a later step. A failed check stops the setup; a false answer is just stored as 0.
StepResult player_checks(LevelBuild& b) {
  const StartState& s = b.in.start;
  std::expected<bool, SetupError> crystals = crystal_check(s.players, b.exec, s.globals.demo_mode);
  if (!crystals) return std::unexpected(std::move(crystals.error()));
  b.context.crystals = *crystals ? 1 : 0;
  std::expected<bool, std::string> quest = quest_flag_check(s.players);
  if (!quest) return fail(std::move(quest.error()));
  b.context.quest_flag = *quest ? 1 : 0;
  return {};
}

// Sets the fresh party word, which can be 1 only in the tower world. It decodes the players into
// temporary records of its own because the player records step runs later in the list.
StepResult tower_save_check(LevelBuild& b) {
  const StartState& s = b.in.start;
  if (s.globals.cur_world != kTowerWorld) {
    b.context.fresh_party = 0;
    return {};
  }
  // Only records too short for the test are refused here; the player
  // records step refuses every other length.
  std::array<PlayerRecord, 4> records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::expected<std::vector<std::uint8_t>, std::string> bytes = decode_hex(s.players[i]);
    if (!bytes) return fail(std::move(bytes.error()));
    // The copy below reads exactly kSize bytes, so a shorter text would make it read past the end
    // of the decoded data.
    if (bytes->size() < PlayerRecord::kSize) return fail(std::string(kPlayerRecordSize));
    std::memcpy(records[i].range_mut(0, PlayerRecord::kSize).data(), bytes->data(),
                PlayerRecord::kSize);
  }
  // All four records must be filled by now, since the test takes them together with the tower
  // counter.
  b.context.fresh_party = save::party_is_fresh(s.globals.tower_counter, records) ? 1 : 0;
  return {};
}

StepResult player_records(LevelBuild& b) {
  std::expected<std::array<PlayerRecord, 4>, std::string> records =
      setup::player_records(b.in.start.players);
  if (!records) return fail(std::move(records.error()));
  b.players = std::move(*records);
  return {};
}

// Prepares the HUD and, unlike the other steps here, succeeds even when its tables cannot be read.
StepResult player_panels(LevelBuild& b) {
  std::expected<HudTables, SetupError> tables = b.steps.read_hud_tables(b.exec);
  if (tables) {
    b.hud = b.steps.new_hud(std::move(*tables));
  } else {
    // Not fatal: the level runs with the default HUD and the text is reported.
    b.deferred_warning = "player panel tables: " + tables.error().display();
    b.hud = default_hud_state();
  }
  return {};
}

// Both table reads are required: either failure ends the setup. The control reader already returns
// a SetupError, which is passed on as it is, while the class reader returns plain text that fail
// wraps.
StepResult pads_and_classes(LevelBuild& b) {
  b.pads = pad::new_pad_state();
  std::expected<Controls, SetupError> controls = b.steps.load_pad_tables(b.exec);
  if (!controls) return std::unexpected(std::move(controls.error()));
  b.controls = std::move(*controls);
  std::expected<PlayerClassTables, std::string> classes = b.steps.load_class_tables(b.exec);
  if (!classes) return fail(std::move(classes.error()));
  b.class_tables = std::move(*classes);
  return {};
}

// Cannot fail; assembly copies the locator into the Game and its position into a separate field.
StepResult player_start(LevelBuild& b) {
  b.locator = player_start_locator(b.world);
  return {};
}

}  // namespace detail
}  // namespace zef::core::setup
