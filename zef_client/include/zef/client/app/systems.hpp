// The game program's engine systems, in the places the schedule gives them
// (schedule.hpp). Each is a plain function that can be called without the
// scheduler. Systems of subsystems that are not built yet do nothing: they
// hold their place in the schedule until their subsystem fills them in.
#pragma once

#include <cstdint>

#include "zef/client/app/harness.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/config.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/resources.hpp"
#include "zef/engine/system_params.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// ---- Startup ----

// The world camera (clearing to the clear colour), the after-world and HUD
// cameras and the HUD's base entities.
void spawn_cameras_system(engine::Commands commands, engine::Res<Presentation> presentation,
                          engine::Res<ClearColour> clear);
// The saver weapons, the menu arrow with its icon camera and quad, from the
// front-end package that holds "ICON_ARROW".
void build_saver_scene(engine::World& world);
void start_hd_textures();

// ---- First, PreUpdate ----

void swap_in_net_state();
void net_session_system(engine::World& world);
void net_input();

// ---- FixedUpdate ----

// Counts the fixed steps and asks the loop to end with success after the
// harness's exit_after of them.
void frame_driver(engine::Res<TestHarness> harness, engine::Local<std::uint64_t> steps,
                  engine::MessageWriter<engine::AppExit> exit);
void net_after_step();

// ---- Update: the main chain ----

void control_hd_generator();
void settings_page();
void apply_display_settings();
void apply_graphics_settings();
void choose_prompt_style();
// The front-end input system (front_end_input.hpp) over the process's
// environment.
void front_end_input(engine::World& world);
void play_menu_sounds();
void attract_presenter();
void fit_views();

// ---- Update: the in-game group ----

void level_load();
// A player's character rebuilt when its look changes in the character select.
void rebuild_select_rigs(engine::World& world);
void add_test_players();
void advance_net_state();
// The enemy, item and effect slots' models and places.
void update_slot_models(engine::World& world);
void update_see_thru();
void follow_world_nodes();
void apply_node_flags();
void apply_level_light();
// The effects', the game's and the torches' lights, uploaded on change.
void update_point_lights(engine::World& world);
void apply_distance_fade();
void face_camera();
void update_effect_trees();
// Every EffectTree posed on the animation clock.
void pose_effect_trees(engine::World& world);
// The item models posed on their trees, and the items' attachment matrices.
void pose_item_trees(engine::World& world);
void face_camera_local();
// Emitters for the anchors that model spawns left waiting.
void spawn_pending_emitters(engine::World& world);
// Anchored emitters placed on their anchors, quiet while hidden or held back.
void follow_emitter_anchors(engine::World& world);
// The emitters advanced on 1/30 s steps of the frame time (the play state
// holds no network step counter yet) and drawn as camera-facing quads.
void draw_particles(engine::World& world);
// Texture scrolls and flipbooks, on the frame time (the play state holds no
// network step counter yet).
void animate_textures(engine::World& world);
void apply_node_hide_bits();
void sync_critter_figures();
void sync_critter_shadows();
void sync_enemy_shadows();
void sync_wizard_figures();
void show_class_names();
void animate_special_textures();
void update_held_weapons();
void update_familiars();
void update_powerup_trees();
void update_it_sign();
void update_hand_objects();
void game_movie();
void apply_fades();
void update_looks();
void fade_players();
void sync_compass();
void update_player_splash();
void apply_material_overrides();
void update_powerup_models();
// The weapon streaks of the effect slots as one mesh.
void update_weapon_streaks(engine::World& world);
void present_frame();

// ---- Update: after the in-game group ----

void front_end_backdrop();
void draw_hud_and_menus();
void pose_menu_icon();
// The saver roots hidden and the world camera on its own layers while no
// saver runs (the game state holds no saver block yet).
void pose_saver_models(engine::World& world);
void apply_screen_adjust();
void net_waiting_page();

// ---- PostUpdate, Last ----

void interpolate_transforms();
void update_shadow_casters();
void update_shadow_light();
void keep_draw_order();
void pace_frames();
void ui_trace();
void frame_log();
void take_screenshots();
void dump_scene();

}  // namespace zef::play
