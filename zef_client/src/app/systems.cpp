#include "zef/client/app/systems.hpp"

#include "zef/client/app/front_end_input.hpp"
#include "zef/client/cameras.hpp"
#include "zef/client/hd_check.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/present/menu_icon.hpp"
#include "zef/client/present/prompt_style.hpp"
#include "zef/client/switches.hpp"

namespace zef::play {

void spawn_cameras_system(engine::Commands commands, engine::Res<Presentation> presentation,
                          engine::Res<ClearColour> clear) {
  spawn_cameras(commands, *presentation, clear->linear);
}

void frame_driver(engine::Res<TestHarness> harness, engine::Local<std::uint64_t> steps,
                  engine::MessageWriter<engine::AppExit> exit) {
  *steps += 1;
  if (harness->exit_after && *harness->exit_after == *steps) {
    exit.write(engine::AppExit::success());
  }
}

void net_session_system(engine::World&) {}

void front_end_input(engine::World& world) {
  static const FrontEndInputSteps steps;
  front_end_input(world, process_env, steps);
}

void choose_prompt_style(engine::World& world,
                         engine::Local<std::optional<engine::Entity>> remembered) {
  pick_prompt_style(world, *remembered, gamepad_only());
}

void pose_menu_icon(engine::World& world) {
  place_menu_icon(world, client::evaluate_tree_pose);
}

void overlay_texts(engine::World& world, engine::Local<OverlayClock> clock) {
  update_overlay(world, *clock, std::chrono::steady_clock::now());
}

// Systems of subsystems not built yet.
void build_saver_scene() {}
void start_hd_textures() {}
void swap_in_net_state() {}
void net_input() {}
void net_after_step() {}
void control_hd_generator() {}
void settings_page() {}
void apply_graphics_settings() {}
void attract_presenter() {}
void level_load() {}
void rebuild_select_rigs() {}
void add_test_players() {}
void advance_net_state() {}
void update_slot_models() {}
void update_see_thru() {}
void follow_world_nodes() {}
void apply_node_flags() {}
void apply_level_light() {}
void update_point_lights() {}
void apply_distance_fade() {}
void face_camera() {}
void update_effect_trees() {}
void pose_effect_trees() {}
void pose_item_trees() {}
void face_camera_local() {}
void spawn_pending_emitters() {}
void follow_emitter_anchors() {}
void draw_particles() {}
void animate_textures() {}
void apply_node_hide_bits() {}
void sync_critter_figures() {}
void sync_critter_shadows() {}
void sync_enemy_shadows() {}
void sync_wizard_figures() {}
void show_class_names() {}
void animate_special_textures() {}
void update_held_weapons() {}
void update_familiars() {}
void update_powerup_trees() {}
void update_it_sign() {}
void update_hand_objects() {}
void game_movie() {}
void apply_fades() {}
void update_looks() {}
void fade_players() {}
void sync_compass() {}
void update_player_splash() {}
void apply_material_overrides() {}
void update_powerup_models() {}
void update_weapon_streaks() {}
void present_frame() {}
void front_end_backdrop() {}
void draw_hud_and_menus() {}
void pose_saver_models() {}
void interpolate_transforms() {}
void update_shadow_casters() {}
void update_shadow_light() {}
void keep_draw_order() {}
void pace_frames() {}
void ui_trace() {}
void frame_log() {}
void take_screenshots() {}
void dump_scene() {}

}  // namespace zef::play
