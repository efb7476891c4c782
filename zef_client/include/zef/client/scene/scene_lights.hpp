// Scene point lights: the effects' lights, then the game's light list, then
// flickering lights at particle torches, nearest to the camera first, capped
// at 8 (or 32 with more lights) and uploaded to the shared light buffer only
// when the list changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zef/client/render/point_lights.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr float kTorchClusterDistance = 2.5F;

// One effect slot as the lights read it: the console effect record and the
// position of its side entry.
struct EffectLightSource {
  bool free = true;  // side entry word 0 is 2
  std::span<const std::uint8_t> record;
  Float3 position{};  // game coordinates
};

// One entry of the game's light list, game coordinates.
struct GameLight {
  float radius = 0.0F;
  float attenuation = 0.0F;
  Float3 position{};
  Float3 colour{};
};

// A particle emitter that lights the scene, game coordinates.
struct TorchSource {
  Float3 position{};
  Float3 colour{};
};

struct TorchCluster {
  Float3 position{};  // world
  Float3 colour{};
  float phase = 0.0F;
};

// Rebuilt only when the number of sources changes.
struct TorchCache {
  std::size_t sources = 0;
  std::vector<TorchCluster> clusters;
};

struct LightInputs {
  std::span<const EffectLightSource> effects{};
  std::span<const GameLight> game_lights{};
  std::span<const TorchSource> torches{};
  std::optional<Float3> eye{};  // game coordinates; none without a camera
  std::optional<engine::Frustum> frustum{};
  bool more_lights = true;
  bool torch_lights = true;
  std::uint64_t step = 0;  // game steps so far
  bool disabled = false;   // ZEF_NO_POINT_LIGHTS
};

// The effect slots handed out so far as light sources, in slot order.
std::vector<EffectLightSource> effect_light_sources(const core::Game& game);

// The lights the players added this tick.
std::vector<GameLight> game_lights(const core::Game& game);

// Each source joins the first cluster whose first member lies nearer than
// 2.5, else opens one.
std::vector<TorchCluster> cluster_torches(std::span<const TorchSource> sources);

std::vector<client::render::PointLight> collect_point_lights(const LightInputs& in,
                                                             TorchCache& cache);

// Whether `next` differs from `last` (a NaN always does).
bool lights_changed(std::span<const client::render::PointLight> last,
                    std::span<const client::render::PointLight> next);

// The lit particle emitters in query order.
std::vector<TorchSource> torch_sources(engine::World& world);

// The system's state between frames.
struct SceneLights {
  TorchCache cache;
  std::vector<client::render::PointLight> uploaded;
};

// Collects the list and uploads it through `device` when it changed; no
// device: remembered only.
engine::gpu::GpuResult<void> refresh_point_lights(const LightInputs& in, SceneLights& state,
                                                  engine::gpu::Device* device);

}  // namespace zef::play
