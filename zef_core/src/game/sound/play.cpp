// Distance gain, pan and the one-shot and looping sound events.

#include "zef/core/game/sound/play.hpp"

#include <optional>

#include "../collision/exact.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"

namespace zef::core::sound {

namespace {

// Turns sound requests into events appended to the game's event list, which is the only output
// here apart from the set of active loops. Distance to the nearest player sets the gain in
// play_at, while pan_for derives the pan from the camera for both one-shot and looping sounds. A
// sound that cannot be heard or has no audio table is dropped as a success; an error is returned
// only when the arithmetic or a helper fails. start_loop and stop_loop share active_loops, so a
// loop is started once and stopped once.
constexpr float kGainStart = zef::bits_float(0x3FB3'3333U);  // 1.4
constexpr float kGainDistance = 50.0F;
constexpr float kPanHalf = 127.5F;
constexpr std::int32_t kPanMin = -256;
constexpr std::int32_t kPanMax = 255;

bool silent(const Game& game, std::int32_t handle) {
  return handle < 0 || audio_table(game) == nullptr;
}

// Only the exact value 1 marks a request as positional; any other value leaves the event without a
// position.
std::optional<Vec3> position_of(const SoundRequest& r) {
  if (r.positional != 1) return std::nullopt;
  return Vec3{r.x, r.y, r.z};
}

}  // namespace

// The gain is 1.4 - distance / 50, held to 0..1: full volume up to about 20 units, nothing from
// about 70. At distance 45 the gain is about 0.5, so volume 200 becomes about 100.
StepError play_at(Game& game, std::int32_t handle, const Vec3& position, std::int32_t volume,
                  std::int32_t priority) {
  if (silent(game, handle)) return std::nullopt;
  std::expected<float, std::string> d = item_runtime::nearest_player_distance(game, position);
  if (!d) return std::move(d.error());
  collision::detail::Exact x;
  float g = x.add(kGainStart, -x.div(*d, kGainDistance));
  if (x.failed) return errors::numeric_domain();
  g = std::clamp(g, 0.0F, 1.0F);
  // An inaudible sound leaves before the pan is worked out, so it adds no event and cannot fail on
  // the camera.
  if (!(g > 0.0F)) return std::nullopt;
  const float v = x.mul(g, static_cast<float>(volume));
  if (x.failed) return errors::numeric_domain();
  std::expected<std::int32_t, std::string> pan = pan_for(game, request_at(position));
  if (!pan) return std::move(pan.error());
  game.events.emplace_back(event::Sound{.id = handle,
                                        .position = position,
                                        .volume = collision::detail::sat(v),
                                        .priority = priority,
                                        .pan = *pan});
  return std::nullopt;
}

// The magnitude comes from projecting the direction to the sound on the camera's right axis, and
// the sign from the side of that axis it lies on. Without a position, a camera or its pose, the
// pan is centred.
std::expected<std::int32_t, std::string> pan_for(const Game& game, const SoundRequest& request) {
  const std::optional<CameraState>& cam = game.camera.state;
  if (request.positional != 1 || !cam || !cam->pose_rows) return kCentrePan;
  const Vec3& right = (*cam->pose_rows)[0];
  collision::detail::Exact x;
  // Height is zeroed, so only the horizontal direction counts.
  Vec3 n{x.add(request.x, -cam->focus_point[0]), 0.0F, x.add(request.z, -cam->focus_point[2])};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (collision::Outcome<float> len = collision::normalize_vector(n); !len) {
    return std::unexpected("unsupported collision path: " + std::string(len.error()));
  }
  const float dot =
      x.uadd(x.uadd(x.mul(n[0], right[0]), x.mul(n[1], right[1])), x.mul(n[2], right[2]));
  // This maps a dot product of -1..1 to 0..255.
  const float p = x.uadd(x.mul(dot, kPanHalf), kPanHalf);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const std::int32_t t = collision::detail::sat(p);
  const float a = x.mul(right[0], n[2]);
  const float b = x.mul(right[2], n[0]);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  // With right = (1, 0, 0), b is 0 and a is n[2], so a sound with negative z offset gets the
  // negated pan.
  const std::int32_t pan = b > a ? -t : t;
  // The range is lopsided: anything under -255 becomes -256, while the top stops at 255.
  if (pan < -kPanMax) return kPanMin;
  return std::min(pan, kPanMax);
}

StepError play_panned(Game& game, std::int32_t handle, const SoundRequest& request,
                      std::int32_t volume, std::int32_t priority) {
  if (silent(game, handle)) return std::nullopt;
  std::expected<std::int32_t, std::string> pan = pan_for(game, request);
  if (!pan) return std::move(pan.error());
  game.events.emplace_back(event::Sound{.id = handle,
                                        .position = position_of(request),
                                        .volume = volume,
                                        .priority = priority,
                                        .pan = *pan});
  return std::nullopt;
}

void play_with_pan(Game& game, std::int32_t handle, std::int32_t pan, std::int32_t volume,
                   std::int32_t priority) {
  if (silent(game, handle)) return;
  game.events.emplace_back(event::Sound{
      .id = handle, .position = std::nullopt, .volume = volume, .priority = priority, .pan = pan});
}

void play_centered(Game& game, std::int32_t handle, std::int32_t volume, std::int32_t priority) {
  play_with_pan(game, handle, kCentrePan, volume, priority);
}

StepError start_loop(Game& game, std::int32_t handle, const SoundRequest& request,
                     std::int32_t volume, std::int32_t priority) {
  if (audio_table(game) == nullptr) return std::nullopt;
  // A non-null audio table implies that the tables exist, so this dereference needs no check of
  // its own.
  std::set<std::int32_t>& loops = game.sound.tables->active_loops;
  if (loops.contains(handle)) return std::nullopt;
  std::expected<std::int32_t, std::string> pan = pan_for(game, request);
  if (!pan) return std::move(pan.error());
  // The handle is recorded only after the pan succeeds; otherwise a failed start would block later
  // ones.
  loops.insert(handle);
  game.events.emplace_back(event::LoopSound{.id = handle,
                                            .position = position_of(request),
                                            .volume = volume,
                                            .priority = priority,
                                            .pan = *pan});
  return std::nullopt;
}

void stop_loop(Game& game, std::int32_t handle) {
  if (!game.sound.tables) return;
  // The erase count shows whether the loop was active, so stopping an idle handle sends no event.
  if (game.sound.tables->active_loops.erase(handle) != 0) {
    game.events.emplace_back(event::StopSound{.id = handle});
  }
}

}  // namespace zef::core::sound
