// Players: the player records, the pad state and the player tables.
//
// A player is an 11,008-byte PlayerRecord (the console player structure);
// the Game holds four. `PlayersState` is the rest of this subsystem's part of
// the Game: the pad state with its four 60-byte pad records, the control and
// class tables read from the console executable, the good-wizard table and
// the tower wizard block.
//
// The pad state and its resets, the pad input and control tables
// (players/pad.hpp, players/controls.hpp), the class tables, the level table
// and `goodwiz::read_wizard_entry` are here; the per-player update and its
// parts are under players/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/state/anim_channel.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

struct Game;

// One player: the console player structure.
using PlayerRecord = FixedRecord<11008>;

// Play-state words of the player record.
namespace play_state {
inline constexpr std::int32_t kAbsent = 0;
inline constexpr std::int32_t kInPlay = 1;
inline constexpr std::int32_t kQuit = 11;
}  // namespace play_state

// One player's pad record: fifteen 32-bit words.
using PadRecord = FixedRecord<60>;

namespace pad_word {
inline constexpr std::size_t kHold = 0;              // i32: ticks left with a blanked record
inline constexpr std::size_t kCurrent = 4;           // u32
inline constexpr std::size_t kNewlyPressed = 8;      // u32
inline constexpr std::size_t kPressedOrRepeat = 12;  // u32
inline constexpr std::size_t kSpecialPause = 16;     // i32
inline constexpr std::size_t kSpecialResult = 20;    // i32
inline constexpr std::size_t kLastSpecial = 24;      // i32
inline constexpr std::size_t kMoveAngle = 28;        // f32
inline constexpr std::size_t kMoveMagnitude = 32;    // f32
inline constexpr std::size_t kAngle2 = 36;           // f32
inline constexpr std::size_t kMagnitude2 = 40;       // f32
inline constexpr std::size_t kControlMode = 44;      // i32
inline constexpr std::size_t kVibration = 48;        // i32
inline constexpr std::size_t kFaceForward = 52;      // i32
inline constexpr std::size_t kSetting14 = 56;        // i32
}  // namespace pad_word

// One button slot of a controller port's input.
struct PadSlot {
  std::uint8_t flags = 0;  // bit 0 present, bit 1 analog
  std::uint8_t value = 0;
  bool operator==(const PadSlot&) const = default;
};

// The input of one controller port for one step, filled by the client.
struct PadStatus {
  std::uint8_t connected = 0;
  std::uint8_t vectors_valid = 0;
  std::uint8_t levels_valid = 0;
  std::array<PadSlot, 22> slots{};
  bool operator==(const PadStatus&) const = default;
};

// The button words of one controller port.
struct PortWords {
  std::uint32_t raw = 0;
  std::uint32_t raw_right_levels = 0;
  float left_angle = 0.0F;
  float left_magnitude = 0.0F;
  float right_angle = 0.0F;
  float right_magnitude = 0.0F;
  std::uint32_t current = 0;
  std::uint32_t current_right_levels = 0;
  std::uint32_t previous = 0;
  std::uint32_t newly_pressed = 0;
  std::uint32_t pressed_or_repeat = 0;
  std::int32_t repeat_timer = 0;
  std::int32_t repeat_index = 0;
  std::int32_t disconnect_count = 0;
  std::int32_t both_held_count = 0;
  bool operator==(const PortWords&) const = default;
};

// The menu words of the first port of a connector (port 0 or port 4).
struct MenuWords {
  std::uint32_t current = 0;
  std::uint32_t previous = 0;
  std::uint32_t newly_pressed = 0;
  std::uint32_t pressed_or_repeat = 0;
  std::int32_t repeat_timer = 0;
  std::int32_t repeat_index = 0;
  bool operator==(const MenuWords&) const = default;
};

// The progress of one player through one special-move sequence.
struct SpecialMoveState {
  std::int32_t step = 0;
  std::int32_t counter = 0;
  bool operator==(const SpecialMoveState&) const = default;
};

inline constexpr std::size_t kPorts = 8;
inline constexpr std::size_t kSpecialMoves = 13;

// The pad state: eight controller ports bound to the four players, and one
// pad record per player.
struct PadState {
  std::array<PadRecord, 4> records;
  std::array<PortWords, kPorts> ports{};
  std::array<std::int32_t, 4> player_port{-1, -1, -1, -1};
  std::array<std::int32_t, kPorts> port_player{-1, -1, -1, -1, -1, -1, -1, -1};
  // Bits 0-3: players whose port was released after a disconnection, free
  // for a Start press; the game's lost-controller mask.
  std::uint32_t free_players = 0;
  std::array<MenuWords, 2> menus{};  // port 0, port 4
  std::uint32_t any_newly_pressed = 0;
  std::uint32_t any_held = 0;
  std::uint32_t any_pressed_or_repeat = 0;
  std::array<std::uint32_t, 4> special_input{};
  std::array<std::array<SpecialMoveState, kSpecialMoves>, 4> specials{};
  bool input_fresh = false;
  bool operator==(const PadState&) const = default;
};

// One entry of the pad block.
struct PadBlockEntry {
  std::int32_t word0 = 0;
  std::int32_t word1 = 0;
  std::int32_t word2 = -1;
  bool operator==(const PadBlockEntry&) const = default;
};

struct PadBlock {
  std::array<PadBlockEntry, 25> table{};
  std::array<PadBlockEntry, 4> players{};
  bool operator==(const PadBlock&) const = default;
};

// The control tables of the console executable.
inline constexpr std::size_t kSpecialMoveBytes = 200;

struct Controls {
  // 13 records of 200 bytes.
  std::vector<std::uint8_t> special_moves =
      std::vector<std::uint8_t>(kSpecialMoves * kSpecialMoveBytes);
  std::array<std::uint32_t, 80> remap{};
  std::array<std::uint32_t, 14> repeat_delays{};
  std::array<std::uint32_t, 16> direction_index{};
  std::array<float, 49> angle_table{};
  std::array<float, 49> magnitude_table{};
  bool operator==(const Controls&) const = default;
};

// The player class tables of the console executable: six (low, high) stat
// ranges and the action names.
struct PlayerClassTables {
  std::array<std::pair<float, float>, 6> ranges{};
  std::vector<std::string> action_names;
  bool operator==(const PlayerClassTables&) const = default;
};

// One record of the good wizard's table in the console executable.
struct GoodWizardEntry {
  std::uint32_t world = 0;      // word at byte 0
  std::uint32_t item_mask = 0;  // word at byte 16
  std::int32_t item_count = 0;  // word at byte 20
  bool operator==(const GoodWizardEntry&) const = default;
};

// The world object a player rides.
struct ObjectParent {
  std::uint8_t riding = 0;
  std::uint32_t object = 0;
  bool operator==(const ObjectParent&) const = default;
};

// The player a player hangs on.
struct PlayerParent {
  std::uint8_t set = 0;
  std::uint32_t row = 0;
  bool operator==(const PlayerParent&) const = default;
};

// A player's transform relative to its parent (the client draws with it).
struct Attachment {
  std::uint8_t valid = 0;  // bit 0
  Mat4 matrix = kIdentity4;
  bool operator==(const Attachment&) const = default;
};

// What holds a player: a critter node (tag bit 0) or nothing (tag 2).
struct PlayerLink {
  std::uint64_t tag = 2;
  std::uint64_t node = 0;
  std::uint64_t slot = 0;
  Vec3 offset{};
  bool operator==(const PlayerLink&) const = default;
};

// The skin effect handed to the scene builder; flags -1: no effect.
struct SkinDrawEntry {
  std::int32_t kind = 0;
  std::int32_t time = 0;
  std::int32_t value = 0;
  std::int16_t flags = -1;
  bool operator==(const SkinDrawEntry&) const = default;
};

// A critter's skin: one flag per node block and its draw entry.
struct CritterSkin {
  std::vector<std::uint8_t> node_flags;
  SkinDrawEntry state;
  bool operator==(const CritterSkin&) const = default;
};

// The skin draw entries: one per player row (the enemies' are in
// `EnemyState::skins`, the critters' in `CritterState::skins`).
struct SkinState {
  std::array<SkinDrawEntry, 4> players{};
  bool operator==(const SkinState&) const = default;
};

// One light of this tick's light list.
struct LightEntry {
  float radius = 0.0F;
  float attenuation = 0.0F;
  Vec3 position{};
  std::array<float, 3> colour{};
  bool operator==(const LightEntry&) const = default;
};

// One sequence of a player's class tree.
struct ClassTreeEntry {
  std::int32_t start = 0;
  std::uint16_t length = 0;
  bool operator==(const ClassTreeEntry&) const = default;
};

// A player's animated rig: its tree's parent table (negative: the root) and
// the animation file that poses it.
struct PlayerRig {
  std::vector<std::int32_t> parents;
  std::shared_ptr<const formats::AnimFile> anim;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the file's bytes
  std::size_t tree = 0;
  // The weapon ribbon follows node `weapon_node` while `state` is 1.
  std::int32_t state = 0;
  std::size_t weapon_node = 0;
  bool operator==(const PlayerRig&) const = default;
};

// Where the level placed its players: the point and yaw of the last
// level-start placement, which joining players are placed around.
struct PlacementPoint {
  Vec3 position{};
  float yaw = 0.0F;
  bool operator==(const PlacementPoint&) const = default;
};

// A floor height handed from a warp jump to the motion step, once.
struct OneShotFloor {
  std::uint8_t set = 0;
  float height = 0.0F;
  bool operator==(const OneShotFloor&) const = default;
};

// The second floor the last collision move found under a player.
struct SecondFloor {
  std::uint8_t set = 0;
  std::uint64_t object = 0;
  float height = 0.0F;
  bool operator==(const SecondFloor&) const = default;
};

// A player's clip timings (one sequence word per sequence of its class
// tree) and the animation channel that plays them; the record mirrors the
// channel's sequence (byte 162) and frame (byte 172).
struct PlayerAnim {
  std::vector<SequenceWord> clips;
  AnimChannel channel;
  bool operator==(const PlayerAnim&) const = default;
};

// The legend item's effects: the glow on its holder and the finale's effect
// (effect slots, -1 none).
struct LegendEffects {
  std::int32_t glow = -1;
  std::int32_t finale = -1;
  bool operator==(const LegendEffects&) const = default;
};

// The level-exit request that the client's level flow takes: flag 1 and
// the destination code (world << 8 | level) of the first finished exit.
struct LevelExitRequest {
  std::int32_t flag = 0;
  std::int32_t code = 0;
  bool operator==(const LevelExitRequest&) const = default;
};

// The level's exits and the way to the next level: the request raised at
// the end of an exit, the front end's destination code and the game's
// progress-level word; the select screen's flag and index.
struct LevelFlow {
  LevelExitRequest request;
  std::optional<std::int32_t> front_end_destination;
  std::int32_t progress_level = 0;
  std::uint8_t select_flag = 0;
  std::int32_t select_index = -1;
  bool operator==(const LevelFlow&) const = default;
};

// The good wizard of boss levels: present 1 while on stage, its world
// matrix (row 3 the position), its yaw and the row of the player it faces,
// and the boss sequence's state (enemies/boss.hpp): the animation, the waits
// in game seconds, the fade level and the speech line with its clocks in
// vertical blanks. The level's "WIZARD" sequence words are his model's.
struct GoodWizard {
  std::int32_t present = 0;
  Mat4 matrix = kIdentity4;
  float yaw = 0.0F;
  std::int32_t target = -1;
  std::int32_t animating = 0;  // bit 0: the animation runs
  AnimChannel anim;
  std::uint16_t sequence = 0;  // the sequence requested on `anim`
  float timer = 0.0F;          // game time at which the current wait ends
  std::int32_t fade = 0;       // 255 down to 0
  std::int32_t line = -1;      // the speech's current line; -1 no speech
  std::int32_t line_clock = 0;
  std::int32_t hold = 0;  // how long the completed line has been shown
  Vec3 rise_point{};      // 10 above his stand
  std::uint8_t full_set = 0;
  std::uint8_t pending = 0;  // set at the boss's death
  bool operator==(const GoodWizard&) const = default;
};

// This subsystem's part of the Game besides the player records.
struct PlayersState {
  // Per player row.
  std::array<ObjectParent, 4> object_parents{};
  std::array<PlayerParent, 4> player_parents{};
  std::array<Attachment, 4> attachments{};
  std::array<PlayerLink, 4> links{};
  std::array<std::vector<ClassTreeEntry>, 4> class_trees;
  std::array<std::optional<PlayerRig>, 4> rigs;
  std::array<PlayerAnim, 4> anims;
  SkinState skin;
  std::vector<LightEntry> lights;  // this tick's, emptied by the fade step
  bool players_done = false;
  PlacementPoint placement;
  OneShotFloor one_shot_floor;
  SecondFloor second_floor;
  LegendEffects legend;
  std::vector<std::int32_t> hit_effects;  // EffectHeader numbers of the hit sparks
  LevelFlow flow;
  GoodWizard good_wizard;

  PadState pads;
  std::optional<Controls> controls;
  PlayerClassTables class_tables;
  PadBlock pad_block;
  std::vector<GoodWizardEntry> gwiz_table;
  bool operator==(const PlayersState&) const = default;
};

namespace pad {

// A new pad state: words and counters 0, both maps unbound, pad records initialised.
PadState new_pad_state();

// Pad record words 0-11 = 0, word 12 = 2, words 13 and 14 = 1 in all four
// records; special-move states and the menus' repeat state cleared.
void init_pad_records(PadState& pads);

// Words 0-10 of the four pad records = 0; the menu words' previous values,
// timers and indices = 0.
void clear_pads(PadState& pads);

// Each pad record gets word 0 = hold and words 1-10 = 0, and the pad events
// are cleared. A negative hold first clears the ports' current, right-stick
// level, newly-pressed and pressed-or-repeat words and is used negated.
void reset_pads(PadState& pads, std::int32_t hold);

// A table of 25 entries {0, 0, -1} and four per-player entries of the same form.
PadBlock new_pad_block();

// Reads the control tables from the console executable.
std::expected<Controls, SetupError> load_pad_tables(const formats::ElfFile& exe);

// Turns the step's input of the eight ports into the ports' button words.
StepError read_input(PadState& pads, std::span<const PadStatus, kPorts> input);

// Fills the four pad records from the ports after the input is read.
StepError update_pads(PadState& pads, const Controls& controls, bool clear, std::int32_t increment);

}  // namespace pad

namespace player_class {

// The six stat ranges and the action names, read from the console executable.
std::expected<PlayerClassTables, std::string> load_class_tables(const formats::ElfFile& exe);

// A stat scaled into range `index` (0..5); `failed` when a step is not finite.
struct ScaledStat {
  bool failed = false;
  float value = 0.0F;
  bool operator==(const ScaledStat&) const = default;
};
ScaledStat scale_stat(const PlayerClassTables& tables, std::size_t index, float stat);

inline constexpr std::int32_t kMaxLevel = 99;

// The model tags: class tag by character index (the sixteen playable
// classes, then the summoned one), colour tag by colour index.
inline constexpr std::array<std::string_view, 17> kClassTags = {
    "war", "val", "wiz", "arc", "dwf", "kni", "sor", "jes", "min",
    "fal", "jac", "tig", "ogr", "uni", "med", "hye", "sum"};
inline constexpr std::size_t kPlayableClasses = 16;
inline constexpr std::array<std::string_view, 4> kColourTags = {"YEL", "BLU", "RED", "GRE"};

// A character's level 1-99 from its experience.
std::int32_t level_from_exp(std::int32_t experience);

// The experience needed to be at `level` (1..99).
std::int32_t level_threshold(std::int32_t level);

}  // namespace player_class

namespace goodwiz {

// Console address of the good wizard's table: 13 records of 36 bytes.
inline constexpr std::uint32_t kWizardTable = 0x24A460;
inline constexpr std::uint32_t kWizardRecordSize = 36;
inline constexpr std::size_t kWizardRecords = 13;

// Byte offsets within a record.
inline constexpr std::size_t kWizardWorld = 0;
inline constexpr std::size_t kWizardItemMask = 16;
inline constexpr std::size_t kWizardItemCount = 20;

// Record `index` of the good wizard's table, or nothing when it cannot be read.
std::optional<GoodWizardEntry> read_wizard_entry(const formats::ElfFile& exe, std::size_t index);

// The records of the good wizard's table that can be read, in order.
std::vector<GoodWizardEntry> read_entries(const formats::ElfFile& exe);

// Turns the good wizard toward a player in play: `advance` moves on to the
// next such player, `unlimited` turns all the way at once instead of at
// most a quarter turn a second. Nothing without the wizard.
StepError calc_good_wiz_attn(Game& game, bool unlimited, bool advance);

// The position of the next coin of the coin sequence, if any.
std::optional<Vec3> next_coin_pos(const Game& game);

// Kills the critter of `slot` outright: the damage's answer, -1 for an
// empty slot or one past the table.
std::expected<std::int32_t, std::string> kill_critter(Game& game, std::size_t slot);

}  // namespace goodwiz

namespace players {

// One player's share of the tick's "quit_level" step.
StepError quit_level(Game& game, std::size_t player);

}  // namespace players

}  // namespace zef::core
