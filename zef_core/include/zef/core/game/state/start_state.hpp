// The start state: the typed record from which level setup builds a Game.
//
// The client reads it from its start-state document (schema version 6) and
// hands it to level setup. `Globals` is the console's global variables, one
// named field each; the Game keeps its own copy and every module reads and
// writes them by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

// A fixed camera placement of the console's Transmitters table.
struct Transmitter {
  std::uint8_t flag = 0;
  std::uint8_t radius = 0;
  std::uint16_t word_02 = 0;
  Vec3 pos{};
  float pitch = 0.0F;
  float yaw = 0.0F;
  float roll = 0.0F;
  std::uint32_t locator = 0;
  std::int16_t id = 0;
  bool operator==(const Transmitter&) const = default;
};

// The console's global variables, in the start state's field order.
struct Globals {
  float time = 0.0F;
  float spf = 0.0F;
  std::int32_t itime = 0;
  std::int32_t vb_elapsed = 0;
  std::uint32_t game_mode = 0;
  std::int32_t cur_world = 0;
  std::int32_t cur_level = 0;
  std::int32_t boss_type = 0;
  std::int32_t boss_index = 0;
  std::int32_t boss_active = 0;
  std::int32_t boss_is_dead = 0;
  std::int32_t good_wizard = 0;
  std::uint32_t quest_item_state = 0;
  float world_bottom = 0.0F;
  std::uint32_t aux_levels = 0;
  std::int32_t options = 0;
  std::uint32_t options_4 = 0;
  std::uint32_t options_18 = 0;
  std::int32_t num_active_players = 0;
  std::int32_t num_in_game_players = 0;
  std::int32_t trig_cam_delay = 0;
  std::int32_t tower_counter = 0;
  std::int32_t cur3d_transmitter = -1;
  std::int32_t cur_transmitter = -1;
  std::vector<Transmitter> transmitter_table;
  std::int32_t num_enemies = 0;
  std::uint8_t check_num = 0;
  std::int32_t welcome_flag = 0;
  std::int32_t last_finished_world = 0;
  std::int32_t last_finished_level = 0;
  std::int32_t last_world_played = 13;
  std::int32_t last_level_played = 0;
  std::int32_t num_virtual_players = 0;
  std::int32_t num_visible_enemies = 0;
  std::int32_t global_958 = 0;
  float enemy_shrink = 0.0F;
  std::int32_t secret_world = 0;
  std::int32_t max_keys_per_player = 0;
  std::int32_t max_potions_per_player = 0;
  std::int32_t trig_cam_active = 0;
  std::int32_t start_of_stage = 0;
  std::int32_t end_of_stage = 0;
  std::int32_t cam_wait = 0;
  std::int32_t paused = 0;
  std::int32_t help = 0;
  std::int32_t skip_wave = 0;
  std::int32_t quit_level = 0;
  std::int32_t demo_mode = 0;
  std::int32_t codes_enabled = 0;
  std::int32_t active_players = 0;
  std::int32_t auto_exit_flag = 0;
  std::int32_t someone_wants_to_exit = 0;
  std::int32_t firstgetidx = 0;
  std::int32_t it = 0;
  std::int32_t rune_disp_timer = 0;
  float wave_timer = 0.0F;
  std::int32_t wave_complete = 0;
  std::int32_t max_level_coins = 0;
  std::int32_t pvp_mode = 0;
  float camera_90 = 0.0F;
  float camera_98 = 0.0F;
  float atime = 0.0F;
  float anim_time_scale = 0.0F;

  bool operator==(const Globals&) const = default;
};

namespace globals {

inline constexpr std::size_t kFieldCount = 63;

// The field names in record order.
extern const std::array<std::string_view, kFieldCount> kFieldNames;

}  // namespace globals

// Further console words of the start state.
struct StartExtra {
  float item_active_dist = 0.0F;
  std::int32_t mode_950 = 0;
  std::int32_t globals_954 = 0;
  std::int32_t start_enemyinfo = 0;
  std::uint32_t random_item_num = 0;
  std::uint32_t vb_counter = 0;
  std::int32_t mode_970 = 0;
  std::int32_t stop_time = 0;
  std::int32_t boss_is_dying = 0;
  float max_enemy_radius = 0.0F;
  float max_item_radius = 0.0F;
  std::int32_t boss_crit_inst = 0;
  std::int32_t target_cone_mode = 0;
  std::int32_t randpottype = 0;
  bool operator==(const StartExtra&) const = default;
};

// The camera's rest pose.
struct StartCamera {
  std::array<std::array<float, 3>, 3> basis{};
  float distance = 0.0F;
  std::array<float, 6> planes{};
  std::int32_t newcam_mode = 0;
  bool operator==(const StartCamera&) const = default;
};

// The enemy load tables (45 entries each in the built-in document).
struct EnemyLoad {
  std::vector<std::int32_t> model;
  std::vector<std::int32_t> loaded;
  std::vector<std::int32_t> genfx;
  bool operator==(const EnemyLoad&) const = default;
};

// One effect tree of a class's own animation set.
struct SfxTree {
  std::string name;
  std::int16_t frames = 0;
  std::int16_t timing = 0;
  std::uint16_t repeat = 0;
  bool operator==(const SfxTree&) const = default;
};

// The per-class record of a player slot.
struct ClassData {
  std::vector<std::uint8_t> raw_hex;  // the class record's bytes
  float powerup_time_58 = 0.0F;
  Vec3 missile_origin_5c{};
  Vec3 missile_origin_158{};
  std::vector<std::uint8_t> sfxx;
  std::vector<std::uint8_t> damg;
  std::vector<SfxTree> sfx_trees;
  bool operator==(const ClassData&) const = default;
};

// The start state of one level.
struct StartState {
  static constexpr std::uint32_t kSchemaVersion = 6;

  std::uint32_t schema_version = kSchemaVersion;
  std::vector<std::optional<ClassData>> classes;
  std::vector<std::string> players;  // player records in hexadecimal
  Globals globals;
  StartExtra extra;
  StartCamera camera;
  EnemyLoad enemy_load;
  bool operator==(const StartState&) const = default;
};

}  // namespace zef::core
