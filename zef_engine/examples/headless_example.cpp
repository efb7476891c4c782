// A small program on the engine, run without a window: a plug-in spins a
// two-level hierarchy in fixed steps at 30 a second while frames come at 60
// a second, a view watches it, and after the given number of frames a
// system asks the app to exit with the given code.
//
//   headless_example FRAMES EXIT_CODE
//
// It prints one line with what it saw and exits with EXIT_CODE.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include "zef/engine/app.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace {

using namespace zef::engine;

struct Settings {
  std::uint64_t frames = 0;
  std::uint8_t exit_code = 0;
};
struct Spinner {};
struct Satellite {};
struct Report {
  std::uint64_t fixed_steps = 0;
  std::uint64_t frames_seen = 0;
};
struct Paused {
  bool value = false;
  friend bool operator==(const Paused&, const Paused&) = default;
};

void spawn_scene(Commands commands) {
  Mat4 clip = glm::perspective(glm::radians(60.0F), 1.0F, 0.5F, 100.0F) *
              glm::lookAt(Vec3(0, 0, 10), Vec3(0), Vec3(0, 1, 0));
  commands.spawn(View{true, Frustum::from_clip_from_world(clip)});
  Entity spinner = commands.spawn(Spinner{}, Transform{}, Visibility::kInherited).id();
  commands
      .spawn(Satellite{}, Transform::from_translation({2, 0, 0}), Visibility::kInherited,
             Aabb{Vec3(0), Vec3(0.25F)})
      .set_parent(spinner);
}

void spin(Query<Transform&, With<Spinner>> spinners, Res<FixedClock> clock, ResMut<Report> report) {
  // A quarter turn a second.
  Quat step = glm::angleAxis(glm::half_pi<float>() * clock->step_secs(), Vec3(0, 0, 1));
  spinners.each([&](Transform& t) { t.rotation = glm::normalize(step * t.rotation); });
  ++report->fixed_steps;
}

void count_frames(ResMut<Report> report) {
  ++report->frames_seen;
}

void exit_after_frames(Res<Settings> settings, Res<Report> report, MessageWriter<AppExit> exit) {
  if (report->frames_seen != settings->frames) return;
  exit.write(settings->exit_code == 0 ? AppExit::success() : AppExit::error(settings->exit_code));
}

class SpinnerPlugin : public Plugin {
 public:
  void build(App& app) override {
    app.init_resource<Report>();
    app.insert_resource(FixedClock::from_hz(30));
    app.add_systems(Stage::kStartup, spawn_scene);
    app.add_systems(Stage::kFixedUpdate,
                    system(spin, "spin").run_if(resource_equals(Paused{false})));
    app.add_systems(Stage::kLast, chain(count_frames, exit_after_frames));
  }
};

bool parse(std::string_view text, std::uint64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t frames = 0;
  std::uint64_t code = 0;
  if (argc != 3 || !parse(argv[1], frames) || frames == 0 || !parse(argv[2], code) || code > 255) {
    std::fprintf(stderr,
                 "usage: headless_example FRAMES EXIT_CODE (FRAMES above 0, EXIT_CODE 0-255)\n");
    return 2;
  }

  App app;
  app.insert_resource(Settings{frames, static_cast<std::uint8_t>(code)});
  app.insert_resource(Paused{false});
  PluginGroup plugins = default_plugins();
  // No window: the platform's plug-ins stay out.
  plugins.disable<WindowPlugin>().disable<GamepadPlugin>();
  app.add_plugins(std::move(plugins));
  app.add_plugin(SpinnerPlugin{});
  // Frames at 60 a second; stop with 3 should the exit never come.
  app.set_runner(
      headless_runner(std::chrono::nanoseconds(16'666'667), frames + 1, AppExit::error(3)));
  AppExit exit = app.run();

  const Report& report = app.world().resource<Report>();
  Vec3 satellite(0);
  bool seen = false;
  app.world().query<const GlobalTransform&, const ViewVisibility&, With<Satellite>>().each(
      [&](const GlobalTransform& g, const ViewVisibility& v) {
        satellite = g.translation();
        seen = v.visible;
      });
  std::printf("frames %llu, fixed steps %llu, satellite at (%.3f, %.3f, %.3f), in view %s\n",
              static_cast<unsigned long long>(app.frame_count()),
              static_cast<unsigned long long>(report.fixed_steps), satellite.x, satellite.y,
              satellite.z, seen ? "yes" : "no");
  return exit.exit_code();
}
