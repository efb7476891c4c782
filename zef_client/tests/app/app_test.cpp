/*
 * Checks the order in which assemble_app puts resources and systems into an engine app, and how
 * frame_driver ends a run and writes out its state. The assembly cases read back the insertion
 * log, the resources and the systems of each stage; they run no frames. The driver cases build a
 * bare app with a 30 Hz clock, a harness and the driver system, then run it headless with a fixed
 * frame length. The program's own systems are registered under a common prefix, which lets the
 * helpers tell them from the engine's.
 */
#include "zef/client/app/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "zef/client/app/harness.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/engine/time.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using namespace std::chrono_literals;

// Takes the place of the environment lookup given to assemble_app. Every variable reads as unset,
// so a lookup through it does not depend on the machine that runs the tests.
std::optional<std::string> no_env(const char*) {
  return std::nullopt;
}

// Keeps the names that begin with the ten-character prefix and cuts it off, so
// "zef_play::fit_views" becomes "fit_views". Engine names such as "propagate_transforms" are
// dropped, and the order of the rest is kept.
std::vector<std::string> program_systems(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (name.starts_with("zef_play::")) out.push_back(name.substr(10));
  }
  return out;
}

// The systems' names, stage by stage ("Startup", "First", ...) in the
// order they run.
std::vector<std::pair<std::string, std::vector<std::string>>> schedule_dump(engine::App& app) {
  std::vector<std::pair<std::string, std::vector<std::string>>> dump;
  for (std::size_t i = 0; i < engine::kStageCount; ++i) {
    const auto stage = static_cast<engine::Stage>(i);
    dump.emplace_back(std::string(engine::stage_name(stage)), app.schedule(stage).order());
  }
  return dump;
}

// Index of a name in the run order. A missing name records a failure but does not stop the test:
// the function then returns names.size(), so the message from EXPECT_NE is the one to go by.
std::size_t position(const std::vector<std::string>& names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  EXPECT_NE(found, names.end()) << name;
  return static_cast<std::size_t>(found - names.begin());
}

TEST(AssembleApp, InsertsTheResourcesInTheirOrderAroundPluginsAndStartup) {
  // The log expected without audio. "plug-ins" and "Startup systems" mark steps rather than
  // resources, so the list also fixes what is inserted before, between and after them.
  const std::vector<std::string> after_audio{
      "zef::client::Settings",
      "zef::client::controls::Bindings",
      "zef::client::enhance::SettingsPage",
      "zef::play::HudWidth",
      "zef::play::SettingsFolder",
      "zef::play::ConfigPath",
      "zef::play::FrontEnd",
      "zef::play::InLevel",
      "zef::play::Presentation",
      "zef::play::PackageAssetMap",
      "zef::play::PackageObjectTables",
      "zef::play::MaterialVariants",
      "zef::play::PendingEmitters",
      "zef::play::PlayerCharacters",
      "zef::play::NetPlay",
      "zef::play::MovieState",
      "zef::play::Particles",
      "zef::play::LookOverrides",
      "FixedClock",  // named inside the engine
      "zef::play::ClearColour",
      "plug-ins",
      "zef::play::MenuFlags",
      "zef::play::PackageBindings",
      "zef::play::PromptStyle",
      "zef::play::MenuIcon",
      "zef::play::DrawOrder",
      "Startup systems",
      "zef::play::TestHarness",
  };
  // Audio is optional. With it one more entry is expected in front, and the rest of the list must
  // stay as it is.
  for (const bool audio : {false, true}) {
    engine::App app;
    StartupData data;
    if (audio) data.audio.emplace();
    data.presentation.camera_fov = 1.25f;
    data.config_path = "/data/config.json";
    std::vector<std::string> log;
    assemble_app(app, std::move(data), no_env, &log);
    std::vector<std::string> expected = after_audio;
    if (audio) expected.insert(expected.begin(), "zef::client::audio::AudioOutput");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(app.world().has_resource<client::audio::AudioOutput>(), audio);

    engine::World& world = app.world();
    EXPECT_EQ(world.resource<HudWidth>().width, 512.0f);
    EXPECT_FALSE(world.resource<InLevel>().value);
    EXPECT_EQ(world.resource<Presentation>().camera_fov, 1.25f);
    EXPECT_EQ(world.resource<ConfigPath>().path, "/data/config.json");
    // One second over 30 is 33,333,333.3 ns; the step is held in whole nanoseconds, so the
    // fraction is gone.
    EXPECT_EQ(world.resource<engine::FixedClock>().step(), 33'333'333ns);
    EXPECT_EQ(world.resource<ClearColour>().linear,
              (std::array<float, 4>{0.035f, 0.04f, 0.05f, 1.0f}));
    EXPECT_EQ(world.resource<PromptStyle>().style, 0);
    EXPECT_EQ(world.resource<Particles>().frame, 0u);
  }
}

TEST(AssembleApp, ScheduleRunsEverySystemInItsStageAndOrder) {
  engine::App app;
  assemble_app(app, StartupData{}, no_env);
  // One row for each stage. The engine's systems are filtered out before the comparison, so this
  // table changes only when a program system is added, removed, renamed or moved.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
      {"Startup", {"spawn_cameras", "build_saver_scene", "start_hd_textures", "spawn_overlay"}},
      {"First", {"swap_in_net_state"}},
      {"PreUpdate", {"net_session_system", "net_input"}},
      {"FixedUpdate", {"frame_driver", "pad_rumble"}},
      {"Update",
       {"control_hd_generator", "settings_page", "apply_display_settings",
        "apply_graphics_settings", "choose_prompt_style", "front_end_input",
        "play_front_end_sounds", "attract_sequence", "fit_views",
        // the in-game group
        "level_load", "rebuild_select_rigs", "add_test_players", "advance_net_state",
        "update_slot_models", "update_see_thru", "follow_world_nodes", "apply_node_flags",
        "apply_level_light", "update_point_lights", "apply_distance_fade", "face_camera",
        "update_effect_trees", "pose_item_trees", "face_camera_local",
        "spawn_pending_emitters", "follow_emitter_anchors", "draw_particles", "animate_textures",
        "apply_node_hide_bits", "sync_critter_figures", "sync_critter_shadows",
        "sync_enemy_shadows", "spawn_item_debris", "sync_wizard_figures", "show_class_names",
        "animate_special_textures",
        "update_hold_effects", "update_familiars", "update_powerup_trees", "update_it_sign",
        "update_hand_objects", "game_movie", "apply_fades", "update_looks", "fade_players",
        "sync_compass", "update_player_splash", "apply_material_overrides", "update_held_weapons",
        "update_weapon_streaks", "free_entity_assets", "present_frame",
        // after it
        "front_end_backdrop", "compose_hud", "pose_menu_icon", "pose_saver_models",
        "apply_screen_adjust", "overlay_texts", "draw_texts"}},
      {"PostUpdate",
       {"interpolate_transforms", "update_shadow_casters", "update_shadow_light",
        "keep_draw_order"}},
      {"Last", {"pace_frames", "ui_trace", "frame_log", "take_screenshots", "dump_scene"}},
  };
  const auto dump = schedule_dump(app);
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(dump.size(), expected.size());
  for (std::size_t i = 0; i < dump.size(); ++i) {
    EXPECT_EQ(dump[i].first, expected[i].first);
    EXPECT_EQ(program_systems(dump[i].second), expected[i].second) << expected[i].first;
  }
  // PostUpdate around the engine's transform propagation and visibility check.
  const std::vector<std::string>& post = dump[5].second;
  // The table above cannot show this order, since the engine's names were filtered out of it. The
  // unfiltered list is searched instead, so the program's systems need their full prefixed names
  // here.
  EXPECT_LT(position(post, "zef_play::interpolate_transforms"),
            position(post, "propagate_transforms"));
  EXPECT_GT(position(post, "zef_play::keep_draw_order"), position(post, "check_visibility"));
}

TEST(AssembleApp, TheParticlePoolStartsFromSeedOne) {
  engine::App app;
  assemble_app(app, StartupData{}, no_env);
  // A copy, so the draw below advances this pool and not the resource in the world.
  core::ParticlePool pool = app.world().resource<Particles>().pool;
  // 1 · 1103515245 + 12345, its low 15 bits.
  EXPECT_EQ(core::psys::next_random(pool), 32422);
}

TEST(FrameDriver, EndsTheLoopWithSuccessAfterExitAfterFixedSteps) {
  // A limit of 0 behaves like no limit at all: both runs are still going after 20 frames. Limits
  // of 1 and 3 stop on exactly that frame.
  const struct {
    std::optional<std::uint64_t> exit_after;
    std::optional<std::uint64_t> frames;  // none: still running after 20
  } cases[] = {{3u, 3u}, {1u, 1u}, {0u, std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    engine::App app;
    app.insert_resource(engine::FixedClock::from_hz(30));
    TestHarness harness;
    harness.exit_after = c.exit_after;
    app.insert_resource(std::move(harness));
    app.add_systems(engine::Stage::kFixedUpdate, engine::system(&frame_driver, "frame_driver"));
    // One fixed step per frame.
    const auto exit = engine::run_headless(app, 20, 33'333'333ns);
    if (c.frames) {
      ASSERT_TRUE(exit.has_value());
      EXPECT_TRUE(exit->is_success());
      // The frame whose step reaches the limit is counted too, so a limit of 3 ends with a frame
      // count of 3.
      EXPECT_EQ(app.frame_count(), *c.frames);
    } else {
      EXPECT_FALSE(exit.has_value());
    }
  }
}

TEST(FrameDriver, InALevelCountsThePlayStateTicksAndWritesTheirFingerprints) {
  const testkit::TempDir dir;
  engine::App app;
  app.insert_resource(engine::FixedClock::from_hz(30));
  TestHarness harness;
  harness.exit_after = 3;
  harness.state_out = dir / "run.txt";
  app.insert_resource(std::move(harness));
  PlayState play;
  // The case above runs the driver without a PlayState. Here one is present and holds a game, so
  // each fixed step also advances update_counter and yields a fingerprint.
  play.game = testkit::make_game();
  app.insert_resource(std::move(play));
  app.add_systems(engine::Stage::kFixedUpdate, engine::system(&frame_driver, "frame_driver"));
  const auto exit = engine::run_headless(app, 20, 33'333'333ns);
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(app.frame_count(), 3u);
  EXPECT_EQ(app.world().resource<PlayState>().update_counter, 3u);
  const auto text = testkit::read_file(dir / "run.txt");
  // Newlines stand between the fingerprints and not after the last one. Three of 64 characters
  // with two newlines make 194 characters in all.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.size(), 3u * 64u + 2u);
}

}  // namespace
}  // namespace zef::play
