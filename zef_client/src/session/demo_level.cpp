/*
 * Runs the attract mode's fly-by over a level, from loading to removal. Starting prepares the
 * session, game and camera path first and only then puts resources into the world and sets up the
 * scene; on failure, whatever was inserted is removed and the attract sequence moves on. Ending
 * stores the path position in FrontEnd, and the next start resumes from it.
 */
#include "zef/client/session/demo_level.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include "zef/client/app/resources.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/present/level_packages.hpp"
#include "zef/client/session/tear_down.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {

namespace {

using Fail = std::unexpected<std::string>;

constexpr core::profile::ControlOptions kDemoOptions{0, 2, 1, 1};

void clear_menu_flags(engine::World& world, bool in_level) {
  world.resource_mut<MenuFlags>() = MenuFlags{.paused = false, .debug_toggle = false};
  world.resource_mut<InLevel>().value = in_level;
}

void stop_audio(engine::World& world) {
  // The audio output is optional, so this does nothing when it is absent.
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    client::audio::stop_all(*audio);
  }
}

std::expected<void, std::string> start(engine::World& world, std::size_t level,
                                       const EnvLookup& env, const DemoSteps& steps) {
  // This reference points into the world's resources and is read only before the insertions
  // further down.
  const FrontEnd& front = world.resource<FrontEnd>();
  core::PlayerRecord record;
  const auto pdat = pdat_records(front.player_data);
  if (auto reset = core::profile::reset_player_record(record, true, false, pdat); !reset) {
    return Fail(reset.error().display());
  }
  auto state = load_world(front, record, kDemoOptions, level, 0);
  if (!state) return Fail(std::move(state.error()));
  auto game = start_level(state->session, level, state->starts, false, false, env, steps.level);
  if (!game) return Fail(std::move(game.error()));
  // Refers into the session, so the package names must be taken before the session is moved into
  // the world.
  const LevelEntry& entry = state->session.levels[level];
  PackageBindings bindings{.packages =
                               level_package_names(entry.items, entry.monsters, entry.critters)};
  auto exe = formats::elf::parse(front.executable);
  if (!exe) return Fail(exe.error().display());
  game->globals.vb_elapsed = 2;
  const auto resume = front.attract.flyby_resume;
  // The two indices are those saved when an earlier fly-by ended.
  auto fly = steps.init_flyby(*game, resume[0], resume[1], demo_yaw(front.executable));
  if (!fly) return Fail(std::move(fly.error()));

  // The world changes from here on, so a later failure relies on the caller's clean-up.
  world.insert_resource(std::move(state->store));
  // The fly-by shows the level alone.
  world.insert_resource(PlayerCharacters{});
  world.insert_resource(std::move(state->session));
  world.insert_resource(std::move(bindings));
  PlayState play;
  play.game = std::move(*game);
  // The indices have to be read before the next line moves the fly-by state away.
  play.flyby = std::pair{fly->near_index, fly->next_index};
  play.flyby_state = std::move(*fly);
  world.insert_resource(std::move(play));
  // The scene step receives nothing but the world, so the resources above must already be in it.
  if (auto scene = steps.setup_level_scene(world); !scene) return Fail(std::move(scene.error()));
  bind_level_packages(world, false);
  stop_audio(world);
  clear_menu_flags(world, true);
  return {};
}

}  // namespace

// Falls back to 0 when the executable can't be parsed or the symbol is missing or shorter than
// four bytes.
float demo_yaw(std::span<const std::uint8_t> executable) {
  auto exe = formats::elf::parse(executable);
  if (!exe) return 0.0F;
  auto bytes = formats::elf::read_symbol(*exe, "yaw_off");
  if (!bytes || bytes->size() < 4) return 0.0F;
  std::uint32_t word = 0;
  // Copying the bytes avoids an unaligned read. The word is then reinterpreted, not converted:
  // 0x3F800000 gives 1.0.
  std::memcpy(&word, bytes->data(), 4);
  return std::bit_cast<float>(word);
}

void start_demo(engine::World& world, std::size_t level, const EnvLookup& env,
                const DemoSteps& steps) {
  if (auto done = start(world, level, env, steps); !done) {
    // Clears up for failures on both sides of the insertions, then shows the reason as a menu
    // notice.
    despawn_scene_roots(world);
    remove_session_resources(world);
    FrontEnd& front = world.resource_mut<FrontEnd>();
    front.menu.notice = "flyby: " + done.error();
    advance_attract(front, -1);
  }
}

void end_demo(engine::World& world, bool interrupted) {
  std::optional<std::array<std::int32_t, 2>> resume;
  // The position is copied out before PlayState is removed below. Without a fly-by state, the
  // previously saved position stays.
  if (const auto* play = world.get_resource<PlayState>(); play != nullptr && play->flyby_state) {
    resume = std::array{play->flyby_state->near_index, play->flyby_state->next_index};
  }
  despawn_scene_roots(world);
  world.remove_resource<PlayState>();
  world.remove_resource<LevelSession>();
  world.remove_resource<PackageStore>();
  stop_audio(world);
  clear_menu_flags(world, false);
  FrontEnd& front = world.resource_mut<FrontEnd>();
  if (resume) front.attract.flyby_resume = *resume;
  // An interruption drops the attract progress, returns to the start page and sets the idle
  // counter anew; a fly-by that ran out hands over to the next attract step.
  if (interrupted) {
    front.attract_step.reset();
    front.attract_items.clear();
    front.menu.screen = client::menu::Screen{client::menu::page::PressStart{}};
    front.attract_idle = kAttractIdleFrames;
  } else {
    advance_attract(front, -1);
  }
}

}  // namespace zef::play
