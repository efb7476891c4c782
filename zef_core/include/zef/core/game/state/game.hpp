// The game state: one plain value holding the whole level.
//
// Every console object, every console global, the tables read from the
// console data and the bookkeeping of the tick live in one Game, so a copy of
// a Game is a complete snapshot (network play keeps a second one). Level
// setup makes it; the client's play state owns it; the tick and every
// game-logic module borrow it mutably, one at a time, on the client's main
// thread. Copying is a deep copy of every list and record; only the read-only
// parts (the item definitions and the world file's bytes) stay shared.
//
// Each game-logic subsystem keeps its part in its own state type, declared in
// its own header; the Game composes them. The console objects inside keep
// the console layouts (record.hpp); the Game's own layout is free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/errors.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/collision/collision.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/lookouts.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/items/thermometer.hpp"
#include "zef/core/game/items/wavetimer.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/core/game/sound/sound.hpp"
#include "zef/core/game/tick/stage.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::core {

// Values of the Globals word `game_mode` that the game logic tests.
namespace game_mode {
inline constexpr std::uint32_t kPlayerSelect = 0x400B;
inline constexpr std::uint32_t kInLevel = 0x400C;  // the second in-level mode
inline constexpr std::uint32_t kMovie = 0x400E;
inline constexpr std::uint32_t kLevelMap = 0x400F;  // the transition screen with its map
inline constexpr std::uint32_t kInPlay = 0x4010;
inline constexpr std::uint32_t kShop = 0x4012;
inline constexpr std::uint32_t kTransition = 0x4014;
inline constexpr std::uint32_t kAttract = 0x8008;
}  // namespace game_mode

// Length of the current level record (the level's scaled LEVL record).
using formats::kLevelRecordSize;

// World number of the tower hub.
inline constexpr std::int32_t kTowerWorld = 13;

// Console words copied from the start state's StartExtra or set by the modules.
struct ExtraWords {
  std::int32_t stop_time = 0;  // 1 while a player in play has flag bit 3
  std::int32_t boss_is_dying = 0;
  float item_active_dist = 0.0F;
  std::int32_t mode_950 = 0;
  std::int32_t globals_954 = 0;
  std::int32_t boss_crit_inst = 0;    // boss critter slot + 1, 0 = none
  std::int32_t target_cone_mode = 0;  // the difficulty index
  std::uint32_t vb_counter = 0;       // sum of vb_elapsed: the speech queue's clock
  std::int32_t randpottype = 0;
  bool operator==(const ExtraWords&) const = default;
};

// Where the players start: the first kind-7 transmitter whose u16 at bytes
// 2-3 is 0 (its first vector, and the y of its second vector as the yaw).
struct PlayerStartLocator {
  Vec3 position{};
  float yaw = 0.0F;
  bool operator==(const PlayerStartLocator&) const = default;
};

// The client's configuration values, handed through level setup unchanged.
using ConfigMap = std::map<std::string, std::string, std::less<>>;

// One entry of the step profile: milliseconds since the tick began.
struct ProfileEntry {
  std::string_view step;  // a static step name
  float ms = 0.0F;
  bool operator==(const ProfileEntry&) const = default;
};

// A pad vibration request.
struct VibrationRequest {
  std::int32_t port = 0;
  std::int32_t on = 0;
  float strength = 0.0F;
  bool operator==(const VibrationRequest&) const = default;
};

// A player's running vibration.
struct Vibration {
  std::uint8_t active = 0;
  std::int32_t countdown = 0;
  bool operator==(const Vibration&) const = default;
};

// The tower's request for a trigger camera, filled before `trig_cam_active`
// is set: the node that may keep it running, the view rows and its timing.
struct TriggerCamRequest {
  std::uint64_t node_present = 0;
  std::uint64_t node = 0;
  Vec3 right{};
  Vec3 up{};
  Vec3 forward{};
  Vec3 eye{};
  std::int32_t start_delay = 0;  // vertical blanks
  std::int32_t hold_time = 0;    // vertical blanks
  bool operator==(const TriggerCamRequest&) const = default;
};

struct Game {
  // Console objects and their tables, by owning subsystem.
  ItemState items;
  FrontEndBlock front_end;
  HudState hud;
  CritterState critters;
  CameraBlock camera;
  Globals globals;
  ByteRecord level_record = ByteRecord(kLevelRecordSize);
  std::array<PlayerRecord, 4> players;
  PlayersState player_state;
  EnemyState enemies;
  CollisionState collision;
  std::vector<GameEvent> events;  // filled by the tick, drained by the client
  EffectState effects;
  LightingState lighting;
  SoundState sound;
  TowerState tower;
  WaveTimerState wave_timer;
  ThermometerState thermometer;
  SaverState saver;
  std::array<ClassData, 4> class_data;
  // Per player the control options: control style, rumble, auto-attack, auto-aim.
  std::array<std::array<std::int32_t, 4>, 4> controller_options{};
  std::vector<VibrationRequest> vibration_queue;
  std::vector<Vec3> milestones;   // at most 128
  std::vector<Lookout> lookouts;  // the first 20 transmitters of kind 8 or 10
  KeySet anim_key_map;
  std::array<PowerupCue, 4> powerup_cues{};
  std::array<SeeThruRecord, 4> seethru{};
  float tower_hold_deadline = 0.0F;  // `time` the tower trigger's hold ends, 0 = not armed

  // The level's animation trees and enemy models (setup_models.hpp).
  EnemyModels enemy_models;
  TreeWords tree_words;
  TreeEntries tree_entries;
  std::vector<std::optional<EnemyAnim>> enemy_anims;  // one per enemy record
  // The sequence words of the "WIZARD" tree, when the level has it.
  std::optional<std::vector<SequenceWord>> wizard_words;

  // Tables of the console executable read at level setup, by symbol name.
  // The optional ones are empty when the executable lacks them.
  // "crystal_sidx", "garg_sidx" and "shard_sidx", by name.
  std::map<std::string, std::vector<std::int32_t>, std::less<>> index_tables;
  std::vector<std::int32_t> world_order;    // "WorldOrder"
  std::vector<std::int32_t> world_crystal;  // "WorldCrystal"
  std::vector<float> angoff07;
  std::vector<float> angoff00;
  std::vector<float> offset_step5;
  std::vector<std::int32_t> e_actpri;       // request priority per enemy action
  std::vector<std::int32_t> combo_effects;  // "ComboEffects"
  std::vector<std::int32_t> secret_char;
  std::int32_t weaptrail_dalpha = 0;  // the table's first word

  // What level setup took from the level data and the client.
  std::vector<EnemySlotName> enemy_slot_names;  // slots 0-7 of the level's enemy list
  std::string world_name;                       // the level data's, empty without one
  // The level's tagged texts ({kind, text}: the enemy slots' types and
  // names); the world name stands in for a missing one.
  std::vector<std::pair<std::int32_t, std::string>> level_texts;
  std::uint32_t level_count = 0;  // levels of the level data
  PlayerStartLocator player_start;
  Vec3 player_start_position{};  // a second copy of the start position
  std::optional<ConfigMap> config_map;

  // Console words.
  ExtraWords extra;
  std::uint32_t rand_seed = 0;
  float stage_start_time = 0.0F;
  float prev_enemy_shrink = 1.0F;
  std::int32_t next_world_code = -1;
  std::optional<StageSave> stage_save;  // the snapshot of the last stage reached
  std::int32_t music_volume_target = 0;
  TriggerCamRequest trigger_cam;
  float banner_scale = 0.0F;    // the level title's scale
  std::int32_t banner_box = 0;  // 1: a scroll behind the level's kind text

  // Tick bookkeeping.
  std::uint32_t frame_count = 0;
  std::vector<ProfileEntry> profile;
  StepErrors step_errors;
  std::uint32_t in_play_mask = 0;
  std::int32_t exit_countdown = 0;
  std::int32_t help_clock = 0;
  std::int32_t help_count = 0;
  std::int32_t help_phase = 0;
  std::uint8_t help_armed = 0;
  std::uint8_t help_given = 0;
  float fade_scale = 0.0F;
  float stage_end_fade = 0.0F;
  float fade_level = 0.0F;
  float fade_out = 0.0F;
  float fade_out_level = 0.0F;
  float stage_end_start = 0.0F;
  std::int32_t music_track = 0;
  std::int32_t music_volume = 0;
  std::int32_t music_part = 0;
  std::int32_t music_last_part = 0;
  std::int32_t music_part_repeat = 0;
  std::int32_t music_request = 0;
  std::int32_t music_change = 0;
  std::uint8_t music_enabled = 0;
  std::uint8_t music_started = 0;
  // Until this time the music plays at this factor of its volume (a rune
  // pick-up, a ducking sound emitter).
  float music_dip_until = 0.0F;
  float music_dip_factor = 0.0F;
  std::int32_t screen_sound_on = 0;  // 1 while the map or shop screen's sound was started
  std::int32_t screen_sound = 0;     // that sound's handle, also a negative one
  std::int32_t input_hold = 0;
  // The client's audio-stream end: ends seen while the game waited for its
  // stream, and whether it waits now.
  std::uint32_t stream_end_count = 0;
  std::uint8_t stream_wait = 0;
  // The in-game menu's clock pair, set while a named menu page is open.
  float menu_clock_time = 0.0F;
  float menu_clock_flag = 0.0F;
  std::array<Vibration, 4> vibrations{};
  std::array<std::uint8_t, 4> vibration_started{};

  // Per-tick flag bytes.
  std::uint8_t activity_flag = 0;
  std::uint8_t start_enemyinfo = 0;
  std::uint8_t long_press = 0;  // latched by hud::latch_long_press, never cleared here

  // Defined out of line: the member-wise copies and comparison of this many
  // tables are large, and every file that copies a game would compile them.
  Game();
  Game(const Game&);
  Game(Game&&) noexcept;
  Game& operator=(const Game&);
  Game& operator=(Game&&) noexcept;
  ~Game();
  bool operator==(const Game&) const;
};

// The frame driver's players step: called once per tick between the tower
// update and the effects; applies the step's pad input and updates the players.
using PlayersCallback = std::function<StepError(Game&)>;

}  // namespace zef::core
