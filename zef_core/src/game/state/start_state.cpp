/*
 * Names the start-state globals in field order and checks that a list of values is long enough to
 * fill them. The position ties the parts together: has_default tests the same index that the name
 * table uses and list_length_error walks, so a field inserted in the middle shifts the numbers in
 * has_default.
 */
#include "zef/core/game/state/start_state.hpp"

#include <fmt/format.h>

namespace zef::core::globals {

const std::array<std::string_view, kFieldCount> kFieldNames = {
    "time",
    "spf",
    "itime",
    "vb_elapsed",
    "game_mode",
    "cur_world",
    "cur_level",
    "boss_type",
    "boss_index",
    "boss_active",
    "boss_is_dead",
    "good_wizard",
    "quest_item_state",
    "world_bottom",
    "aux_levels",
    "options",
    "options_4",
    "options_18",
    "num_active_players",
    "num_in_game_players",
    "trig_cam_delay",
    "tower_counter",
    "cur3d_transmitter",
    "cur_transmitter",
    "transmitter_table",
    "num_enemies",
    "check_num",
    "welcome_flag",
    "last_finished_world",
    "last_finished_level",
    "last_world_played",
    "last_level_played",
    "num_virtual_players",
    "num_visible_enemies",
    "global_958",
    "enemy_shrink",
    "secret_world",
    "max_keys_per_player",
    "max_potions_per_player",
    "trig_cam_active",
    "start_of_stage",
    "end_of_stage",
    "cam_wait",
    "paused",
    "help",
    "skip_wave",
    "quit_level",
    "demo_mode",
    "codes_enabled",
    "active_players",
    "auto_exit_flag",
    "someone_wants_to_exit",
    "firstgetidx",
    "it",
    "rune_disp_timer",
    "wave_timer",
    "wave_complete",
    "max_level_coins",
    "pvp_mode",
    "camera_90",
    "camera_98",
    "atime",
    "anim_time_scale",
};

bool has_default(std::size_t index) {
  // options_18, trig_cam_delay .. last_level_played, codes_enabled.
  return index == 17 || (index >= 20 && index <= 31) || index == 48;
}

// A short list passes only if each field it leaves out has a default; the error names the first
// one that has none. A list of 17 elements gets past index 17, which has a default, and fails at
// 18. The last field has no default, so in effect the length must be exact.
std::optional<std::string> list_length_error(std::size_t length) {
  if (length > kFieldCount) {
    return fmt::format("invalid length {}, expected fewer elements in array", length);
  }
  for (std::size_t i = length; i < kFieldCount; ++i) {
    if (!has_default(i)) {
      return fmt::format("invalid length {}, expected struct Globals with {} elements", i,
                         kFieldCount);
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::globals
