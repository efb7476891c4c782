/*
 * Builds the game's engine app from its start-up data and runs it to the end. assemble_app fills
 * the world with resources, adds the plug-ins, then a few more resources, and registers the game's
 * systems through add_game_systems. Those systems meet through the resources and run stage by
 * stage, the per-frame work as one long chain whose in-level part is gated on InLevel. run_app
 * comes after assembly: it finishes the app, checks for a GPU device, picks the runner, loops, and
 * closes the net session.
 */
#include "zef/client/app/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "zef/base/fault.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/plugins.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/client/app/window.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/render/gs_render.hpp"
#include "zef/client/render/text_2d.hpp"
#include "zef/client/session/net_game.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using engine::chain;
using engine::Stage;
using engine::system;
using engine::unordered;

// Rate of the FixedClock resource: one kFixedUpdate step stands for 1/30 s, about 33.3 ms,
// whatever the display's frame rate.
inline constexpr std::uint32_t kFixedStepsPerSecond = 30;

// Inserts resources and notes their names in the log, when there is one.
class Inserter {
 public:
  // The app is held by reference and the log by plain pointer, so both must outlive the Inserter.
  Inserter(engine::App& app, std::vector<std::string>* log) : app_(app), log_(log) {}

  template <class T>
  void put(T value) {
    app_.insert_resource(std::move(value));
    // The name comes from the type, not from the value, which has been moved away by now.
    note(engine::type_name<T>());
  }
  template <class T>
  void put_main_thread(T value) {
    app_.insert_main_thread_resource(std::move(value));
    note(engine::type_name<T>());
  }
  // A T already in the world is kept as it is and gets no log entry; T needs a default
  // constructor.
  template <class T>
  void put_when_absent() {
    if (app_.world().has_resource<T>()) return;
    app_.insert_resource(T{});
    note(engine::type_name<T>());
  }
  void note(std::string_view text) {
    if (log_ != nullptr) log_->emplace_back(text);
  }

 private:
  engine::App& app_;
  std::vector<std::string>* log_;
};

// A system under its program name.
template <class F>
engine::SystemConfig named(F&& f, std::string_view name) {
  return system(std::forward<F>(f), fmt::format("zef_play::{}", name));
}
// The function's own identifier becomes the system's name: ZEF_SYSTEM(draw_texts) gives
// "zef_play::draw_texts", so renaming a function renames its system too.
#define ZEF_SYSTEM(f) named(&f, #f)

// The list order is the run order, also across the two nested chains, with present_frame last. The
// condition covers the whole group: unless InLevel holds true, none of it runs.
engine::SystemConfig in_game_group() {
  return chain(
             ZEF_SYSTEM(level_load), ZEF_SYSTEM(rebuild_select_rigs), ZEF_SYSTEM(add_test_players),
             ZEF_SYSTEM(advance_net_state), ZEF_SYSTEM(update_slot_models),
             ZEF_SYSTEM(update_see_thru), ZEF_SYSTEM(follow_world_nodes),
             ZEF_SYSTEM(apply_node_flags), ZEF_SYSTEM(apply_level_light),
             ZEF_SYSTEM(update_point_lights), ZEF_SYSTEM(apply_distance_fade),
             ZEF_SYSTEM(face_camera), ZEF_SYSTEM(update_effect_trees), ZEF_SYSTEM(pose_item_trees),
             ZEF_SYSTEM(face_camera_local), ZEF_SYSTEM(spawn_pending_emitters),
             ZEF_SYSTEM(follow_emitter_anchors), ZEF_SYSTEM(draw_particles),
             ZEF_SYSTEM(animate_textures), ZEF_SYSTEM(apply_node_hide_bits),
             ZEF_SYSTEM(sync_critter_figures),
             chain(ZEF_SYSTEM(sync_critter_shadows), ZEF_SYSTEM(sync_enemy_shadows),
                   ZEF_SYSTEM(spawn_item_debris), ZEF_SYSTEM(sync_wizard_figures)),
             chain(ZEF_SYSTEM(show_class_names), ZEF_SYSTEM(animate_special_textures),
                   ZEF_SYSTEM(update_hold_effects), ZEF_SYSTEM(update_familiars),
                   ZEF_SYSTEM(update_powerup_trees), ZEF_SYSTEM(update_it_sign),
                   ZEF_SYSTEM(update_hand_objects), ZEF_SYSTEM(game_movie), ZEF_SYSTEM(apply_fades),
                   ZEF_SYSTEM(update_looks), ZEF_SYSTEM(fade_players), ZEF_SYSTEM(sync_compass),
                   ZEF_SYSTEM(update_player_splash), ZEF_SYSTEM(apply_material_overrides),
                   ZEF_SYSTEM(update_held_weapons), ZEF_SYSTEM(update_weapon_streaks),
                   ZEF_SYSTEM(free_entity_assets)),
             ZEF_SYSTEM(present_frame))
      .run_if(engine::resource_equals(InLevel{true}));
}

}  // namespace

std::optional<std::filesystem::path> settings_folder(const std::filesystem::path& saves,
                                                     const EnvLookup& env) {
  // Presence alone counts, the values are not looked at: either variable leaves the game without a
  // settings folder.
  if (env("ZEF_BASELINE") || env("ZEF_SETTINGS")) return std::nullopt;
  return saves;
}

engine::PluginGroup engine_plugins(const client::Settings& settings, const EnvLookup& env) {
  engine::PluginGroup group = engine::default_plugins();
  engine::WindowPlugin window;
  window.primary_window = primary_window(settings, env("ZEF_WINDOW"));
  // SDL's dummy driver has no Vulkan: its windows are drawn offscreen.
  const auto driver = env("SDL_VIDEODRIVER");
  // Only the variable's side is lowered, so the literal must stay in lower case: "Dummy" matches
  // and turns Vulkan off, while an unset variable or another driver leaves it on.
  window.vulkan =
      !driver || !std::ranges::equal(*driver, std::string_view("dummy"), [](char a, char b) {
        // tolower is undefined for a negative char, hence the cast.
        return std::tolower(static_cast<unsigned char>(a)) == b;
      });
  group.set(std::move(window));
  if (env("ZEF_NO_GAMEPADS")) group.disable<engine::GamepadPlugin>();
  return group;
}

// The callback runs between the Startup registrations and all the others, which lets the caller
// add to the app at that exact point.
void add_game_systems(engine::App& app, const std::function<void()>& after_startup) {
  // Named by hand, as the macro would keep the "_system" ending in the name.
  app.add_systems(Stage::kStartup, chain(named(&spawn_cameras_system, "spawn_cameras"),
                                         ZEF_SYSTEM(build_saver_scene),
                                         ZEF_SYSTEM(start_hd_textures), ZEF_SYSTEM(spawn_overlay)));
  // Calling an empty std::function would throw, so having no callback is allowed.
  if (after_startup) after_startup();

  app.add_systems(Stage::kFirst, ZEF_SYSTEM(swap_in_net_state));
  app.add_systems(Stage::kPreUpdate, chain(ZEF_SYSTEM(net_session_system), ZEF_SYSTEM(net_input)));
  app.add_systems(Stage::kFixedUpdate, chain(ZEF_SYSTEM(frame_driver), ZEF_SYSTEM(pad_rumble)));

  app.add_systems(Stage::kUpdate, ZEF_SYSTEM(control_hd_generator));
  // One chain for the frame: settings and front end input come first, then the level, then the HUD
  // and texts, which can thus use what the level systems did in the same frame.
  app.add_systems(
      Stage::kUpdate,
      chain(ZEF_SYSTEM(settings_page), ZEF_SYSTEM(apply_display_settings),
            ZEF_SYSTEM(apply_graphics_settings), ZEF_SYSTEM(choose_prompt_style),
            ZEF_SYSTEM(front_end_input), ZEF_SYSTEM(play_front_end_sounds),
            ZEF_SYSTEM(attract_sequence), ZEF_SYSTEM(fit_views), in_game_group(),
            ZEF_SYSTEM(front_end_backdrop), ZEF_SYSTEM(compose_hud), ZEF_SYSTEM(pose_menu_icon),
            ZEF_SYSTEM(pose_saver_models), ZEF_SYSTEM(apply_screen_adjust),
            ZEF_SYSTEM(overlay_texts), ZEF_SYSTEM(draw_texts)));

  // Must come before propagation, which works out the global transforms from the local ones;
  // later, the interpolated poses would miss this frame.
  app.add_systems(Stage::kPostUpdate,
                  ZEF_SYSTEM(interpolate_transforms).before(engine::kTransformPropagation));
  app.add_systems(Stage::kPostUpdate, ZEF_SYSTEM(update_shadow_casters));
  app.add_systems(Stage::kPostUpdate, ZEF_SYSTEM(update_shadow_light));
  app.add_systems(Stage::kPostUpdate, ZEF_SYSTEM(keep_draw_order).after(engine::kCheckVisibility));

  // These five are registered one by one, so no order among them is asked for here.
  app.add_systems(Stage::kLast, ZEF_SYSTEM(pace_frames));
  app.add_systems(Stage::kLast, ZEF_SYSTEM(ui_trace));
  app.add_systems(Stage::kLast, ZEF_SYSTEM(frame_log));
  app.add_systems(Stage::kLast, ZEF_SYSTEM(take_screenshots));
  app.add_systems(Stage::kLast, ZEF_SYSTEM(dump_scene));
}

#undef ZEF_SYSTEM

// Takes the start-up data by value and empties it member by member, so a member must be read
// before its own put.
void assemble_app(engine::App& app, StartupData data, const EnvLookup& env,
                  std::vector<std::string>* inserted) {
  Inserter insert(app, inserted);
  // Resources 1 to 23.
  if (data.audio) insert.put_main_thread(std::move(*data.audio));
  // A copy, because the next line moves the settings into the world while the key bindings and the
  // plug-ins still need them.
  const client::Settings settings = data.settings;
  insert.put(std::move(data.settings));
  insert.put(client::controls::bindings_from_settings(settings.keys));
  insert.put(client::enhance::SettingsPage{});
  insert.put(HudWidth{});
  insert.put(SettingsFolder{std::move(data.settings_folder)});
  insert.put(ConfigPath{std::move(data.config_path)});
  insert.put(std::move(data.front_end));
  insert.put(InLevel{});
  insert.put(data.presentation);
  insert.put(PackageAssetMap{});
  insert.put(PackageObjectTables{});
  insert.put(MaterialVariants{});
  insert.put(PendingEmitters{});
  insert.put(PlayerCharacters{});
  insert.put(NetPlay{});
  insert.put(MovieState{});
  insert.put(Particles{});
  insert.put(LookOverrides{});
  insert.put(engine::FixedClock::from_hz(kFixedStepsPerSecond));
  insert.put(ClearColour{});

  // The plug-ins.
  insert.note("plug-ins");
  app.add_plugins(engine_plugins(settings, env));
  app.add_plugin(engine::RenderPlugin{});
  app.add_plugin(client::render::FxaaPlugin{});
  app.add_plugin(client::render::ContrastAdaptiveSharpeningPlugin{});
  app.add_plugin(client::render::SmaaPlugin{});
  app.add_plugin(client::render::BloomPlugin{});
  app.add_plugin(client::writeback::MsaaWritebackPlugin{});
  app.add_plugin(client::render::GsMaterialPlugin{});
  app.add_plugin(DeviceLostReport{});

  // Resources 24 to 28.
  insert.put(MenuFlags{});
  // Added after the plug-ins, so PackageBindings that are in the world by then survive.
  insert.put_when_absent<PackageBindings>();
  insert.put(PromptStyle{});
  insert.put(MenuIcon{});
  insert.put(DrawOrder{});

  // The systems; the harness once the Startup systems are in.
  add_game_systems(app, [&] {
    // Passed as the callback, so this note and the harness land before the systems of the later
    // stages are registered.
    insert.note("Startup systems");
    insert.put(read_harness_env(env));
  });
}

RunResult run_app(engine::App& app) {
  // Warnings go to standard error as before; the renderer's reason for
  // having no device is kept for the fault below.
  auto no_device = std::make_shared<std::string>();
  // The sink stays in the world after this function returns, so it shares ownership of the string
  // instead of referring to a local.
  app.world().set_warning_sink([no_device](std::string_view message) {
    // A string_view need not end in a null, so its length is passed along.
    std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(message.size()), message.data());
    constexpr std::string_view kNoDevice = "renderer: no GPU device: ";
    // "renderer: no GPU device: no driver" leaves "no driver"; a later message with this prefix
    // replaces the earlier one.
    if (message.starts_with(kNoDevice)) *no_device = message.substr(kNoDevice.size());
  });
  app.finish();
  // An app put together without the RenderPlugin may run with no device.
  if (app.has_plugin<engine::RenderPlugin>() &&
      !app.world().has_resource<engine::gpu::GpuDevice>()) {
    zef::fault(no_device->empty() ? "Unable to find a GPU" : *no_device);
  }
  if (const auto* harness = app.world().get_resource<TestHarness>();
      harness != nullptr && scripted_run(*harness)) {
    // Scripted harness runs use the fixed-step runner; it has to be set before run.
    app.set_runner(engine::fixed_step_runner());
  }
  const engine::AppExit exit = app.run();
  // Done before the exit code is looked at, so the net session is ended after a failed loop as
  // well.
  end_net_session_at_exit(app.world());
  if (exit.is_success()) return {};
  return std::unexpected(fmt::format("the engine loop ended with exit code {}", exit.exit_code()));
}

}  // namespace zef::play
