// The attract fly-by: a level shown without players while a camera flies on
// its own from transmitter to transmitter. `init_flyby` turns a freshly built
// level into the attract state; the client runs `run_flyby_frame` in place of
// the game tick until it reports the end. The path is steered anew every
// frame toward the nearest unvisited transmitters (`path_step`).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"

namespace zef::core::flyby {

inline constexpr std::string_view kNoCamera = "init_flyby without a camera";
inline constexpr std::string_view kStaleIndex =
    "flyby transmitter index outside the level's transmitters";

// The fly-by state the client keeps between frames.
struct FlyBy {
  std::array<Vec3, 3> orientation{};  // rows right, up, forward
  Vec3 eye{};                         // position as published
  Vec3 position{};                    // the point flying along the path
  float pitch = 0.0F;
  float yaw = 0.0F;
  float roll = 0.0F;
  float aim_distance = 0.0F;
  Vec3 aim_point{};
  std::int32_t start_frames = 0;  // frames run with a forced count of 1
  std::int32_t near_index = 0;
  std::int32_t next_index = 0;  // the transmitter the camera flies to
  std::int32_t view_target_index = -1;
  float motion_pitch = 0.0F;  // direction of travel
  float motion_yaw = 0.0F;
  float motion_pitch_rate = 0.0F;
  float motion_yaw_rate = 0.0F;
  float next_pitch = 0.0F;  // toward the next transmitter
  float next_yaw = 0.0F;
  float yaw_speed = 0.0F;  // view turn speeds per vertical blank
  float pitch_speed = 0.0F;
  float prev_yaw_speed = 0.0F;
  float prev_pitch_speed = 0.0F;
  float target_yaw = 0.0F;
  float target_pitch = 0.0F;
  float view_pitch = 0.0F;
  std::int32_t turn_direction = 0;  // 1 up, -1 down, 0 arrived
  std::array<float, 3> yaw_history{};
  std::int32_t unpaired_frames = 0;  // vertical blanks without a pair of transmitters
  std::int32_t elapsed = 0;          // vertical blanks without an end button held
  std::uint8_t ending = 0;
  bool operator==(const FlyBy&) const = default;
};

// The game-logic steps the frame runs; tests hand in their own.
struct FlyBySteps {
  void (*track_started)(AudioQueue&, float,
                        const formats::AudioTable*) = audio_queue::track_started;
  bool (*emit_due)(Game&) = audio_queue::emit_due;
  StepError (*world_animation)(Game&) = world_anim::world_animation;
  void (*sync_collision)(Game&, CollisionWorld&) = items::sync_collision;
  StepError (*dyn_grid)(Game&) = enemies::dyn_grid;
  StepError (*update_lighting)(Game&) = lighting::update_lighting;
  StepError (*do_items)(Game&) = item_runtime::do_items;
  StepError (*do_enemies)(Game&, const EnemyVisibilityTest*) = enemy_ai::do_enemies;
  StepError (*process_effects)(Game&) = effects::process_effects;
};

// The attract state of a freshly built level; `first` and `second` are the
// transmitter pair to start from, `target_yaw` the view's first yaw target.
std::expected<FlyBy, std::string> init_flyby(Game& game, std::int32_t first, std::int32_t second,
                                             float target_yaw);

// One attract frame; true once attract mode has ended (the speech queue is
// then empty). Step errors are recorded in the game.
bool run_flyby_frame(Game& game, FlyBy& fly, const FlyBySteps& steps = FlyBySteps{});

// The fly-by camera into the Cam record and the view; `reset` also sets the
// full-screen window and the field of view.
StepError publish_camera(Game& game, const FlyBy& fly, bool reset);

// One frame of the path with the elapsed count n.
StepError path_step(FlyBy& fly, std::span<Transmitter> transmitters, std::int32_t n);

// The nearest pair of unvisited transmitters, the view target and turn speeds.
StepError choose_transmitters(FlyBy& fly, std::span<Transmitter> transmitters, std::int32_t n);

// next_pitch and next_yaw toward the next transmitter.
StepError aim_motion_at_next(FlyBy& fly, std::span<const Transmitter> transmitters);

// `orientation` from the aim point.
StepError orient_to_aim(FlyBy& fly);

// The aim point `aim_distance` ahead along the view angles.
StepError update_aim_point(FlyBy& fly);

// The next speed toward `target` (at most `maximum`), changed by `step`.
std::expected<float, std::string> approach_rate(float target, float current, float maximum,
                                                float step);

// One step of 2 pi into (-pi, pi].
std::expected<float, std::string> wrap_angle(float angle);

// The distance of two points.
std::expected<float, std::string> distance(const Vec3& a, const Vec3& b);

// The pitch from `from` toward `to`.
std::expected<float, std::string> pitch_to(const Vec3& from, const Vec3& to);

}  // namespace zef::core::flyby
