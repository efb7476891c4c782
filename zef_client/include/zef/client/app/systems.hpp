// The game program's engine systems, in the places the schedule gives them
// (schedule.hpp). Each is a plain function that can be called without the
// scheduler. Systems of subsystems that are not built yet do nothing: they
// hold their place in the schedule until their subsystem fills them in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "zef/client/app/attract.hpp"
#include "zef/client/app/frame_driver.hpp"
#include "zef/client/app/frame_log.hpp"
#include "zef/client/app/frame_pacing.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/hd_control.hpp"
#include "zef/client/app/net_frame.hpp"
#include "zef/client/app/net_input.hpp"
#include "zef/client/app/net_predict.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/settings_page.hpp"
#include "zef/client/app/shots.hpp"
#include "zef/client/app/test_players.hpp"
#include "zef/client/app/ui_trace.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/present/camera_facing.hpp"
#include "zef/client/present/compose_hud.hpp"
#include "zef/client/present/display_settings.hpp"
#include "zef/client/present/distance_fade.hpp"
#include "zef/client/present/draw_order.hpp"
#include "zef/client/present/fades.hpp"
#include "zef/client/present/front_end_sounds.hpp"
#include "zef/client/present/interpolation.hpp"
#include "zef/client/present/level_light.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/client/present/node_visibility.hpp"
#include "zef/client/present/overlay_entities.hpp"
#include "zef/client/present/overlay_texts.hpp"
#include "zef/client/present/present_frame.hpp"
#include "zef/client/present/screen_adjust.hpp"
#include "zef/client/present/special_textures.hpp"
#include "zef/client/present/view_fit.hpp"
#include "zef/client/render/graphics_settings.hpp"
#include "zef/client/render/shadow_systems.hpp"
#include "zef/client/session/start_level.hpp"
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

// swap_in_net_state: app/net_frame.hpp.
// The network session (session/net_session.hpp) over the process's
// environment and standard error.
void net_session_system(engine::World& world);
// net_input: app/net_input.hpp.

// ---- FixedUpdate ----

// frame_driver: app/frame_driver.hpp; pad_rumble: app/net_frame.hpp.

// ---- Update: the main chain ----

// control_hd_generator: app/hd_control.hpp.
// The settings overlay, the function keys and the harness's settings
// (settings_page.hpp) over the process's gamepad admission.
void settings_page(engine::World& world, engine::Local<SettingsPageMemory> memory);
// The button-prompt style over the process's gamepad admission.
void choose_prompt_style(engine::World& world,
                         engine::Local<std::optional<engine::Entity>> remembered);
// The front-end input system (front_end_input.hpp) over the process's
// environment.
void front_end_input(engine::World& world);
// The attract and title sequence (attract.hpp) on the frame time, with the
// audio output when there is one.
void attract_sequence(engine::World& world, engine::Local<AttractFlags> flags);

// ---- Update: the in-game group ----

// The level-load system (session/level_load.hpp) over the frame's time and keys.
void level_load(engine::World& world);
// A player's character rebuilt when its look changes in the character select.
void rebuild_select_rigs(engine::World& world);
// Players 2 to N of ZEF_TEST_PLAYERS join the first level (test_players.hpp).
void add_test_players(engine::World& world, engine::Local<TestPlayers> state);
// The network game's prediction (net_predict.hpp).
void advance_net_state(engine::World& world);
// The enemy, item and effect slots' models and places, and the enemy
// models posed with their frame parts and texture modifiers.
void update_slot_models(engine::World& world);
// The see-through chest views of the players' x-ray power.
void update_see_thru(engine::World& world);
// World parts on moving collision nodes placed on their nodes.
void follow_world_nodes(engine::World& world);
// The level's light and the flash's fade level into the materials.
void apply_level_light(engine::World& world, engine::Local<LevelLightState> state);
// The effects', the game's and the torches' lights, uploaded on change.
void update_point_lights(engine::World& world);
// Tint alpha of the DistanceFade objects by their depth before the game camera.
void apply_distance_fade(engine::World& world);
// Every shown EffectTree posed on the animation clock, with its frame parts,
// texture modifiers and side entry's look; ZEF_NO_ZMOD read once.
void update_effect_trees(engine::World& world);
// The item models posed on their trees, and the items' attachment matrices.
void pose_item_trees(engine::World& world);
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
// The critter shadow models, one per critter slot with a shadow.
void sync_critter_shadows(engine::World& world);
// The enemy shadow models, one per enemy shadow entry in use, with
// ZEF_NO_ENEMY_SHADOWS read once.
void sync_enemy_shadows(engine::World& world);
// The models of new item-debris records.
void spawn_item_debris(engine::World& world);
// The critters' animated models in their slots (critter_figures.hpp).
void sync_critter_figures(engine::World& world);
// The good wizard and the wizard appearances (wizard_figures.hpp).
void sync_wizard_figures(engine::World& world);
void show_class_names();
// SpecialTexmod frames as replacement textures of the looks.
void animate_special_textures(engine::World& world, engine::Local<SpecialPhase> phase);
// The hold effects on the players' weapons.
void update_hold_effects(engine::World& world);
// The players' familiars.
void update_familiars(engine::World& world);
// The power-up models on the players' rigs, animated and fading out.
void update_powerup_trees(engine::World& world);
// The "IT" signs over the players.
void update_it_sign(engine::World& world);
// The power-up attachments of hands and heads.
void update_hand_objects(engine::World& world);
// The movie the game asked for, on the movie quad.
void game_movie(engine::World& world, engine::Local<bool> showing);
// Critter, enemy and item fades as alpha factors of the looks.
void apply_fades(engine::World& world);
// Power-up and death looks, hit and item flashes into the looks.
void update_looks(engine::World& world);
// Faded players' rigs as alpha factors of the looks.
void fade_players(engine::World& world);
// The compass in front of the game camera.
void sync_compass(engine::World& world);
// The players' ground pieces: blob shadows, or floating with the splash.
void update_player_splash(engine::World& world);
// The frame's looks into per-entity material copies, after every look writer.
void apply_material_overrides(engine::World& world, engine::Local<OverrideCopies> copies);
// Weapon-trail copies and their fade; the held weapons shown or hidden.
void update_held_weapons(engine::World& world);
// The weapon streaks of the effect slots as one mesh.
void update_weapon_streaks(engine::World& world);
// Frees the frame systems' assets of the entities gone this frame.
void free_entity_assets(engine::World& world);
// The players' character roots and rig nodes, the follow camera, the banner
// and the status text (present_frame.hpp) over the process's environment.
void present_frame(engine::World& world, engine::Local<PresentMemory> memory);

// ---- Update: after the in-game group ----

// The front end's backdrop sprites and page text.
void front_end_backdrop(engine::World& world);
// The menu icon, posed by the scene's tree pose evaluation.
void pose_menu_icon(engine::World& world);
// The saver roots hidden and the world camera on its own layers while no
// saver runs (the game state holds no saver block yet).
void pose_saver_models(engine::World& world);
// The overlay texts at the steady clock's time.
void overlay_texts(engine::World& world, engine::Local<OverlayClock> clock);

// ---- PostUpdate, Last ----

// The frame-rate cap and the harness's frames file (frame_pacing.hpp) on
// the steady clock, with ZEF_RENDER_FPS read every frame.
void pace_frames(engine::World& world, engine::Local<FramePacing> state);
// The UI trace (ui_trace.hpp) into the file ZEF_UI_TRACE names.
void ui_trace(engine::World& world, engine::Local<UiTrace> trace);

}  // namespace zef::play
