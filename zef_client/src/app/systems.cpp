/*
 * Connects the world's resources to the functions that do the per-frame work: a system looks up
 * what it needs, gathers it into an input struct and passes it on. Systems that draw a level start
 * from level_scene_view and do nothing when it is empty; others return early when a resource they
 * need is missing. Caches come from init_resource and are used without a null check. Systems share
 * results through the world, such as the emitters queued in PendingEmitters by several systems and
 * taken up by spawn_pending_emitters. What one system alone remembers between frames sits in its
 * Local argument.
 */
#include "zef/client/app/systems.hpp"

#include "zef/client/app/cameras.hpp"
#include "zef/client/app/front_end_input.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/present/compass.hpp"
#include "zef/client/present/critter_figures.hpp"
#include "zef/client/present/debris.hpp"
#include "zef/client/present/followers.hpp"
#include "zef/client/present/menu_icon.hpp"
#include "zef/client/present/model_trees.hpp"
#include "zef/client/present/prompt_style.hpp"
#include "zef/client/present/shadows.hpp"
#include "zef/client/present/wizard_figures.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/emitter_anchors.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/scene/hand_objects.hpp"
#include "zef/client/scene/looks.hpp"
#include "zef/client/scene/package_order.hpp"
#include "zef/client/scene/particles.hpp"
#include "zef/client/scene/player_fade.hpp"
#include "zef/client/scene/player_splash.hpp"
#include "zef/client/scene/powerup_trees.hpp"
#include "zef/client/scene/saver_scene.hpp"
#include "zef/client/scene/scene_lights.hpp"
#include "zef/client/scene/see_thru.hpp"
#include "zef/client/scene/slot_models.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/client/scene/tree_systems.hpp"
#include "zef/client/scene/weapon_streaks.hpp"
#include "zef/client/session/level_load.hpp"
#include "zef/client/session/net_session.hpp"
#include "zef/client/session/scene_setup.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/time.hpp"

#include <cstdio>
#include <iostream>

namespace zef::play {
namespace {

// What the level's scene systems read; none outside a level.
struct LevelSceneView {
  // These refer into world resources, and entry into the session's level list, so a view lasts
  // only as long as those stay in place. The systems take a new one on each call and do not keep
  // it.
  const PlayState& play;
  const LevelEntry& entry;
  const PackageStore& store;
  client::render::MaterialStore& materials;
};

// Empty when one of the four resources is missing or the level index is past the list: with 3
// levels, index 2 gives a view and index 3 gives none. An empty level list is covered by the same
// test, since index 0 is already past its end.
std::optional<LevelSceneView> level_scene_view(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  const LevelSession* session = world.get_resource<LevelSession>();
  const PackageStore* store = world.get_resource<PackageStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  if (play == nullptr || session == nullptr || store == nullptr || materials == nullptr ||
      session->level >= session->levels.size()) {
    return std::nullopt;
  }
  return LevelSceneView{*play, session->levels[session->level], *store, *materials};
}

// The scene clocks' step mode: in a network game, and under ZEF_FREEZE_AT,
// they count the game steps run, so they stand still while the game waits
// for a peer or is frozen.
std::pair<bool, std::uint64_t> network_clock(engine::World& world) {
  const NetPlay* net = world.get_resource<NetPlay>();
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr) return {false, 0};
  // A NetPlay resource alone does not switch to steps; its game must be set too. The counter is
  // passed as it stands, not as a difference, so a frame in which no game step ran hands out the
  // same number again. Outside step mode the number is 0 and the callers' frame seconds count
  // instead.
  const bool by_steps = (net != nullptr && net->game) || play->freeze_configured;
  return {by_steps, by_steps ? play->update_counter : 0};
}

}  // namespace

void spawn_cameras_system(engine::Commands commands, engine::Res<Presentation> presentation,
                          engine::Res<ClearColour> clear) {
  spawn_cameras(commands, *presentation, clear->linear);
}

void pace_frames(engine::World& world, engine::Local<FramePacing> state) {
  // Both are built on the first call and kept for later frames. no_harness takes the place of a
  // missing TestHarness, because pace_frame is given a reference and not a pointer.
  static const PacingClock clock;
  static const TestHarness no_harness;
  const auto* harness = world.get_resource<TestHarness>();
  const auto* settings = world.get_resource<client::Settings>();
  // The text is held in a local because the string_view passed below points into it; it has to
  // live until pace_frame returns.
  const std::optional<std::string> render_fps = process_env("ZEF_RENDER_FPS");
  pace_frame(*state, harness != nullptr ? *harness : no_harness,
             settings != nullptr ? settings->fps_cap : 0,
             render_fps ? std::optional<std::string_view>(*render_fps) : std::nullopt, clock);
}

void settings_page(engine::World& world, engine::Local<SettingsPageMemory> memory) {
  run_settings_page(world, *memory, gamepad_only(), std::cerr);
}

namespace {

// The movie systems' frame: the frame time, the audio output and the attract
// trace under ZEF_DEBUG_ATTRACT.
template <typename Run>
void with_movie_frame(engine::World& world, Run&& run) {
  AttractFrame frame;
  if (const auto* time = world.get_resource<engine::Time>()) frame.seconds = time->delta_secs();
  // Declared outside the if because frame.audio points at it while run works. For the same reason
  // the frame must not be kept once run has returned. With no audio output the pointer stays null,
  // and run is called all the same.
  std::optional<MovieAudio> audio;
  if (auto* out = world.get_resource_mut<client::audio::AudioOutput>()) audio = movie_audio(*out);
  frame.audio = audio ? &*audio : nullptr;
  // Without the variable the trace is left unset, so whoever uses the frame has to test it before
  // calling it.
  if (process_env("ZEF_DEBUG_ATTRACT")) frame.trace = [](std::string_view t) { trace_line(t); };
  run(frame);
}

}  // namespace

// The flags belong to this system alone and last from frame to frame, while the AttractFrame is
// built anew for each one. game_movie splits its state the same way.
void attract_sequence(engine::World& world, engine::Local<AttractFlags> flags) {
  with_movie_frame(world, [&](const AttractFrame& frame) { run_attract(world, *flags, frame); });
}

void game_movie(engine::World& world, engine::Local<bool> showing) {
  with_movie_frame(world,
                   [&](const AttractFrame& frame) { run_game_movie(world, *showing, frame); });
}

void front_end_backdrop(engine::World& world) {
  update_front_end_backdrop(world);
}

void ui_trace(engine::World& world, engine::Local<UiTrace> trace) {
  trace_ui(world, *trace, process_env);
}

void net_session_system(engine::World& world) {
  net_session_frame(world, process_env, std::cerr);
}

void build_saver_scene(engine::World& world) {
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  auto* blits = world.get_resource_mut<engine::AssetStore<client::render::BlitMaterial>>();
  const FrontEnd* front = world.get_resource<FrontEnd>();
  if (images == nullptr || meshes == nullptr || materials == nullptr || blits == nullptr ||
      front == nullptr) {
    return;
  }
  AssetStores stores{*images, *materials, *meshes};
  // This system receives the world and no Commands argument, so it brings its own queue. What is
  // recorded through commands reaches the world only when apply runs, so apply has to stay after
  // the build call.
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  // Picks the overload that takes the commands and stores, not this system again. Many systems
  // below share a name with the function they call and are told apart by their arguments alone.
  build_saver_scene(commands, icon_package(front->front_packages), {stores, *blits});
  queue.apply(world);
}

void update_effect_trees(engine::World& world) {
  const bool zmod_off = no_zmod();
  const PackageStore* store = world.get_resource<PackageStore>();
  const PlayState* play = world.get_resource<PlayState>();
  if (store == nullptr || play == nullptr) return;
  const std::vector<EffectLook> looks = effect_looks(play->game);
  // The trees are posed from the game's own atime and not from the length of the frame, so they
  // hold still while that value does.
  update_effect_trees(world, {store->packages, world.init_resource<PackageAssetMap>()},
                      play->game.globals.atime, looks, zmod_off, world.init_resource<TexmodCache>(),
                      world.init_resource<LookOverrides>());
}

void rebuild_select_rigs(engine::World& world) {
  PlayState* play = world.get_resource_mut<PlayState>();
  // Tested before the other lookups, so outside the select state the system costs one lookup.
  if (play == nullptr || !play->select) return;
  const LevelSession* session = world.get_resource<LevelSession>();
  const FrontEnd* front = world.get_resource<FrontEnd>();
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  // The package store is only tested for here and fetched at the call below, where resource_mut
  // gives a reference and so needs the resource to exist.
  if (session == nullptr || front == nullptr || images == nullptr || meshes == nullptr ||
      materials == nullptr || !world.has_resource<PackageStore>()) {
    return;
  }
  const auto level = session_level_data(*session, *front);
  // Session and front end can both be present and still give no level data; there is then nothing
  // to build the rigs from.
  if (!level) return;
  AssetStores stores{*images, *materials, *meshes};
  // The inputs are put together from level and stores above, so those locals have to stay alive
  // until the rebuild has returned.
  RigRebuildInputs in{*level, world.init_resource<PlayerCharacters>(),
                      world.resource_mut<PackageStore>(), world.init_resource<PackageAssetMap>(),
                      stores};
  rebuild_select_rigs(world, play->game, true, play->notice, in,
                      world.init_resource<SelectRigFailures>());
}

void pose_item_trees(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  // Searched like the slot models that spawned them: the level's own packages.
  const ItemPoseInputs in{view->play.game.items.anims,
                          view->entry.items,
                          view->store.packages,
                          world.init_resource<PackageAssetMap>(),
                          view->materials,
                          world.init_resource<LookOverrides>()};
  // update_slot_models puts the same ItemAttachments resource into its context, so the two systems
  // meet in it without calling each other.
  pose_item_trees(world, in, world.init_resource<ItemTreeCache>(),
                  world.init_resource<ItemAttachments>());
}

void update_slot_models(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  std::vector<std::optional<std::string>> monster_packages;
  // One entry for each critter, in the level's order and with none skipped, so position 2 in this
  // list is critter 2 of the level. Leaving out a critter would shift the ones after it onto the
  // wrong package.
  for (const CritterEntry& critter : view->entry.critters) monster_packages.push_back(critter.lib);
  const std::vector<EffectView> effects = effect_views(view->play.game);
  const std::vector<EffectTemplate> templates = effect_templates(view->play.game);
  const SlotContext ctx{view->play.game,
                        view->store,
                        world.init_resource<PlayerCharacters>(),
                        world.init_resource<PackageAssetMap>(),
                        world.init_resource<FrameSetTableMap>(),
                        world.init_resource<ItemAttachments>(),
                        view->entry.items,
                        monster_packages,
                        effects,
                        templates,
                        view->play.game.effects.tables.enemy_missile_names};
  // The models are brought up to date first and posed second, so the pose pass works on this
  // frame's set of models and not on the last one's. Emitters that come with a model are only
  // queued here, in PendingEmitters.
  update_slot_models(world, ctx,
                     {view->materials, world.init_resource<MaterialVariants>(),
                      world.init_resource<PendingEmitters>()});
  pose_slot_models(world, {view->store.packages, world.init_resource<PackageAssetMap>()},
                   view->play.game, view->store, world.init_resource<TexmodCache>(),
                   world.init_resource<LookOverrides>());
}

void animate_textures(engine::World& world) {
  const engine::Time* time = world.get_resource<engine::Time>();
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  if (time == nullptr || images == nullptr || materials == nullptr) return;
  const float seconds = std::chrono::duration<float>(time->delta()).count();
  const auto [network, step] = network_clock(world);
  // Seconds and step both go along, with the flag that says which of them counts. In step mode a
  // long frame without a game step therefore does not move the textures on.
  animate_textures(world, {seconds, network, step}, *images, *materials);
}

void draw_particles(engine::World& world) {
  const auto view = level_scene_view(world);
  const engine::Time* time = world.get_resource<engine::Time>();
  auto* particles = world.get_resource_mut<Particles>();
  const auto* images = world.get_resource<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  // Returning here also leaves the particle clock below untouched, so it is not moved on in frames
  // without a level.
  if (!view || time == nullptr || particles == nullptr || images == nullptr || meshes == nullptr) {
    return;
  }
  const float seconds = std::chrono::duration<float>(time->delta()).count();
  const auto [network, step] = network_clock(world);
  // The number of particle steps this frame is due, worked out from the seconds or, in step mode,
  // from the step counter. The clock is a world resource and not a local, so what it holds lasts
  // until the next frame.
  const std::uint32_t steps =
      particle_steps(world.init_resource<ParticleClock>(), seconds, network, step);
  const std::vector<std::string> active = active_package_set(view->entry, view->store);
  // The light cell is passed as a plain pointer that the stores do not own. update_weapon_streaks
  // passes the same cell, so particles and streaks are lit from one source.
  const ParticleStores stores{
      world.init_resource<PackageAssetMap>(),  active, *images, *meshes, view->materials,
      client::render::point_light_cell().get()};
  draw_particles(world, view->play.game, steps, particles->pool, stores);
}

void update_point_lights(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  const auto* settings = world.get_resource<client::Settings>();
  if (play == nullptr || settings == nullptr) return;
  const std::vector<EffectLightSource> effects = effect_light_sources(play->game);
  const std::vector<GameLight> lights = game_lights(play->game);
  const std::vector<TorchSource> torches = torch_sources(world);
  LightInputs in{.effects = effects, .game_lights = lights, .torches = torches};
  // A game without a camera state is no reason to stop: the eye keeps its default and the lights
  // are still refreshed. The same holds for the frustum when no follow camera is found.
  if (const auto& camera = play->game.camera.state) {
    in.eye = Float3{camera->view.eye[0], camera->view.eye[1], camera->view.eye[2]};
  }
  for (auto [v] : world.query<const engine::View&, engine::With<FollowCamera>>()) {
    in.frustum = v.frustum;
    // The first follow camera found decides the frustum; without the break a later one would
    // overwrite it.
    break;
  }
  in.more_lights = settings->more_lights;
  in.torch_lights = settings->torch_lights;
  in.step = play->update_counter;
  // The variable's presence is what counts, not its value, so ZEF_NO_POINT_LIGHTS=0 disables the
  // lights as well.
  in.disabled = process_env("ZEF_NO_POINT_LIGHTS").has_value();
  // A missing GPU device does not end the system either; the refresh is called with a null device
  // instead.
  const auto* gpu = world.get_resource<engine::gpu::GpuDevice>();
  auto written = refresh_point_lights(in, world.init_resource<SceneLights>(),
                                      gpu != nullptr ? gpu->device.get() : nullptr);
  // A failure is printed and the frame goes on. As nothing is remembered about it here, the next
  // frame tries again and may print again.
  if (!written) std::fprintf(stderr, "point lights: %s\n", written.error().text.c_str());
}

void spawn_pending_emitters(engine::World& world) {
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  if (meshes == nullptr) return;
  // Slot models, item debris, hand objects, see-through objects, familiars and power-up trees are
  // given this queue. An emitter queued by one of them appears in the same frame only if this
  // system runs after it.
  spawn_pending_emitters(world, world.init_resource<PendingEmitters>(), *meshes);
}

void follow_emitter_anchors(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr) return;
  follow_emitter_anchors(world, play->game.items);
}

void update_weapon_streaks(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  if (play == nullptr || meshes == nullptr || materials == nullptr) return;
  const std::vector<StreakQuad> quads = collect_streak_quads(streak_sources(play->game));
  // Called even when there are no quads, so the drawing side also learns that the last streak has
  // ended.
  update_weapon_streaks(world, quads,
                        {world.init_resource<PackageAssetMap>(), *meshes, *materials,
                         client::render::point_light_cell().get()});
}

void free_entity_assets(engine::World& world) {
  free_gone_entity_assets(world);
}

void pose_saver_models(engine::World& world) {
  const FrontEnd* front = world.get_resource<FrontEnd>();
  const PlayState* play = world.get_resource<PlayState>();
  // The block is kept by value in this optional, which makes the pointer taken below good for the
  // length of the call.
  const std::optional<SaverBlock> saver =
      play != nullptr ? std::optional(saver_block(play->game.saver)) : std::nullopt;
  // Neither missing resource ends the system; each one becomes a null pointer, and the function is
  // told by it that there is no saver state or no icon package.
  pose_saver_models(world, saver ? &*saver : nullptr,
                    front != nullptr ? icon_package(front->front_packages) : nullptr);
}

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
  // The steady clock does not jump when the system time is changed, so intervals measured against
  // the remembered OverlayClock cannot turn negative.
  update_overlay(world, *clock, std::chrono::steady_clock::now());
}

void apply_level_light(engine::World& world, engine::Local<LevelLightState> state) {
  light_materials(world, *state);
}

void animate_special_textures(engine::World& world, engine::Local<SpecialPhase> phase) {
  file_special_textures(world, *phase);
}

void apply_material_overrides(engine::World& world, engine::Local<OverrideCopies> copies) {
  override_materials(world, *copies);
}

void level_load(engine::World& world) {
  LevelLoadInput input;
  // Each of the three sources is optional. A missing one leaves its fields at their defaults, and
  // the level load still runs.
  if (const auto* time = world.get_resource<engine::Time>()) input.delta = time->delta_secs();
  if (const auto* keys = world.get_resource<engine::KeyboardInput>()) {
    // F9 counts only in the frame it goes down, the left shift key for as long as it is held.
    // Holding shift and then pressing F9 therefore gives both in one frame, and a held F9 does not
    // ask again.
    input.f9 = keys->just_pressed(engine::KeyCode::kF9);
    input.shift = keys->pressed(engine::KeyCode::kShiftLeft);
  }
  if (auto* harness = world.get_resource_mut<TestHarness>()) {
    // The request is emptied as it is read, so one enter action causes one level change; left in
    // place, it would be asked for again in the next frame. The test action [3, 2] arrives here as
    // 0x0302, which is 770.
    input.enter = std::exchange(harness->enter, std::nullopt);
  }
  run_level_load(world, input);
}

void advance_net_state(engine::World& world) {
  run_net_prediction(world);
}

void follow_world_nodes(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr) return;
  follow_world_nodes(world, play->game.collision.world);
}

void sync_enemy_shadows(engine::World& world) {
  const bool switched_off = no_enemy_shadows();
  const auto view = level_scene_view(world);
  const auto* settings = world.get_resource<client::Settings>();
  if (!view || settings == nullptr) return;
  // Shadows being off is passed on and does not end the system early, so the function still runs
  // and can act on shadows that were there before the change.
  const EnemyShadowInputs in{view->play.game, view->store, world.init_resource<PackageAssetMap>(),
                             settings->shadows, switched_off};
  sync_enemy_shadows(world, in, view->materials, world.init_resource<MaterialVariants>(),
                     world.init_resource<LookOverrides>());
}

void spawn_item_debris(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  // Worked out on every call from the level entry and the store, so a change in either counts from
  // the next frame without a cache to reset.
  const std::vector<std::string> active = active_package_set(view->entry, view->store);
  spawn_item_debris(
      world,
      {view->play.game.effects.named_item_effects, active, world.init_resource<PackageAssetMap>()},
      view->materials, world.init_resource<MaterialVariants>(),
      world.init_resource<PendingEmitters>());
}

void sync_critter_shadows(engine::World& world) {
  const auto view = level_scene_view(world);
  const auto* settings = world.get_resource<client::Settings>();
  if (!view || settings == nullptr) return;
  std::vector<std::optional<std::string>> level_packages;
  // No critter is left out, so a place in this list is the critter's place in the level entry, as
  // in update_slot_models and sync_critter_figures.
  for (const CritterEntry& critter : view->entry.critters) level_packages.push_back(critter.lib);
  const std::vector<CritterShadowView> critters = critter_shadow_views(view->play.game);
  sync_critter_shadows(
      world, {critters, level_packages, world.init_resource<PackageAssetMap>(), settings->shadows},
      view->materials, world.init_resource<MaterialVariants>());
}

void sync_compass(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  const LevelSession* session = world.get_resource<LevelSession>();
  const Presentation* presentation = world.get_resource<Presentation>();
  if (play == nullptr || session == nullptr || presentation == nullptr) return;
  // The pause menu over the level hides the compass.
  const MenuFlags* flags = world.get_resource<MenuFlags>();
  // Missing menu flags count as not paused. An open shop and an open level map go into the
  // decision too, each judged by whether its state exists.
  const bool shown = compass_shown(session->options, flags != nullptr && flags->paused,
                                   play->shop_state.has_value(), play->level_map.has_value());
  // Called with shown set to false as well, not skipped, so that a compass from an earlier frame
  // can be dealt with.
  sync_compass(
      world, {play->game, shown, presentation->camera_fov, world.init_resource<PackageAssetMap>()},
      world.init_resource<LookOverrides>());
}

void add_test_players(engine::World& world, engine::Local<TestPlayers> state) {
  join_test_players(world, *state, process_env);
}

// Places kept in the schedule for its order, with no work of their own: the
// HD textures' start-up half runs in the front-end load, before the first
// frame.
void start_hd_textures() {}
void show_class_names() {}
namespace {

// The hand-object systems' inputs over the level in play; none outside one.
template <typename Run>
void with_hold_inputs(engine::World& world, Run&& run) {
  const auto view = level_scene_view(world);
  if (!view) return;
  const std::vector<std::string> active = active_package_set(view->entry, view->store);
  const HoldInputs in{view->play.game,
                      view->store.packages,
                      world.init_resource<PackageAssetMap>(),
                      world.init_resource<PlayerCharacters>(),
                      active,
                      view->play.player_event_flags};
  run(in, SpawnStores{view->materials, world.init_resource<MaterialVariants>(),
                      world.init_resource<PendingEmitters>()});
}

}  // namespace

void update_hold_effects(engine::World& world) {
  with_hold_inputs(world, [&](const HoldInputs& in, SpawnStores stores) {
    place_hold_effects(world, in, stores);
  });
}

void update_it_sign(engine::World& world) {
  with_hold_inputs(
      world, [&](const HoldInputs& in, SpawnStores stores) { place_it_signs(world, in, stores); });
}

void update_hand_objects(engine::World& world) {
  with_hold_inputs(world, [&](const HoldInputs& in, SpawnStores stores) {
    place_hand_objects(world, in, stores);
  });
}

void update_held_weapons(engine::World& world) {
  with_hold_inputs(world, [&](const HoldInputs& in, SpawnStores stores) {
    // Only the materials are handed on: trails and weapons get neither the material variants nor
    // the emitter queue that the other three systems pass along.
    place_trails_and_weapons(world, in, stores.materials);
  });
}

void update_see_thru(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  // Besides the packages this passes the level's own item entry, which the familiars and the
  // power-up trees below do without.
  place_see_thru(world,
                 {view->play.game, view->store.packages, world.init_resource<PackageAssetMap>(),
                  view->entry.items},
                 {view->materials, world.init_resource<MaterialVariants>(),
                  world.init_resource<PendingEmitters>()});
}

void update_familiars(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  place_familiars(world,
                  {view->play.game, view->store.packages, world.init_resource<PackageAssetMap>()},
                  world.init_resource<PlayerCharacters>(),
                  {view->materials, world.init_resource<MaterialVariants>(),
                   world.init_resource<PendingEmitters>()});
}

void update_powerup_trees(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  place_powerup_trees(
      world, {view->play.game, view->store.packages, world.init_resource<PackageAssetMap>()},
      {view->materials, world.init_resource<MaterialVariants>(),
       world.init_resource<PendingEmitters>()});
}

void update_looks(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  file_looks(world, view->play.game, {world.init_resource<PackageAssetMap>(), view->entry.items});
}
void sync_wizard_figures(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  // Gathers the package names of items, monsters and critters, where the critter systems use the
  // critters' own packages alone.
  const std::vector<std::string> level_packages =
      level_package_names(view->entry.items, view->entry.monsters, view->entry.critters);
  place_wizard_figures(world, {wizard_sources(view->play.game), level_packages,
                               view->store.packages, world.init_resource<PackageAssetMap>(),
                               view->materials, world.init_resource<MaterialVariants>()});
}

void sync_critter_figures(engine::World& world) {
  const auto view = level_scene_view(world);
  if (!view) return;
  std::vector<std::optional<std::string>> set_packages;
  for (const CritterEntry& critter : view->entry.critters) set_packages.push_back(critter.lib);
  sync_critter_slots(world,
                     {view->play.game, view->play.update_counter, set_packages,
                      world.init_resource<PackageAssetMap>(), world.init_resource<LookOverrides>(),
                      world.init_resource<CritterTexmods>(), view->materials,
                      world.init_resource<MaterialVariants>()});
}

void present_frame(engine::World& world, engine::Local<PresentMemory> memory) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr) return;
  const core::Game& game = play->game;
  const auto* characters = world.get_resource<PlayerCharacters>();
  // Before the characters exist the frame is presented with an empty set of rig poses and not
  // skipped. Only a missing PlayState stops this system.
  const RigPoses attachments = characters != nullptr ? rig_poses(game, *characters) : RigPoses{};
  const LevelSession* session = world.get_resource<LevelSession>();
  const MenuFlags* flags = world.get_resource<MenuFlags>();
  BannerInputs banner;
  StatusInputs status;
  // The one MenuFlags resource feeds both structs, and without it both switches are off.
  banner.hide_extras = flags != nullptr && flags->paused;
  status.show_status = flags != nullptr && flags->debug_toggle;
  if (session != nullptr) {
    if (session->end_message) banner.first_notice = *session->end_message;
    // The notice is a pair, and only its second half is put on the banner.
    if (session->notice) banner.second_notice = session->notice->second;
    status.session_label = session->title;
    // The level index can be past the list here, the case in which level_scene_view gives nothing.
    // The level name then keeps its default, while the title, the slot and the rest of the frame
    // are still shown.
    if (session->level < session->levels.size()) {
      status.level_name = session->levels[session->level].name;
    }
    status.save_slot = session->slot;
  }
  if (play->error_line) banner.error = *play->error_line;
  status.movie_notice = play->notice;
  status.step = play->update_counter;
  present_game_frame(world, *memory, {game, attachments, banner, status, debug_camera()});
}

}  // namespace zef::play
