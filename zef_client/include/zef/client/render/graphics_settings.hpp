// apply_graphics_settings: the user's graphics settings pushed into the
// renderer whenever they change (and on the first run): the texture filter
// mode, the materials' enhancement vector, the world camera's sharpening,
// ambient occlusion (with its prepasses), SMAA and bloom, every camera's
// multisample writeback and the display-to-linear pass's dither. Two runs
// after a filter mode change every GsMaterial is marked changed so the
// renderer prepares it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zef/client/render/point_lights.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::play {

// What the system keeps between runs.
struct GraphicsSettingsMemory {
  std::uint32_t sharpen = 0;
  std::uint8_t filter = 2;  // 0 original, 1 sharp, 2 never run
  float bias = 0.0f;
  bool full_colour = false;
  bool smooth_lightmaps = false;
  bool shadows = false;
  // Runs left until the material refresh (0: none due).
  std::uint8_t countdown = 0;
};

// The sharp filter's level-of-detail bias from ZEF_SHARP_BIAS: a float in
// decimal or exponent notation without surrounding spaces ("NaN" included),
// else -0.5.
float sharp_bias_from(std::optional<std::string_view> value);

// What one run does, before it touches the world.
struct GraphicsStep {
  bool refresh_materials = false;
  std::optional<std::uint8_t> filter_mode{};
  std::optional<client::render::EnhanceSettings> enhance{};
};

// Steps 1 to 5 and 10 of a run: advances the countdown and, when the
// settings are new (`settings` present), decides the filter call and the
// enhancement write and stores the values.
GraphicsStep graphics_step(GraphicsSettingsMemory& memory, const client::Settings* settings,
                           float bias);

// The world camera's bloom.
engine::Bloom settings_bloom();

void apply_graphics_settings(engine::World& world, engine::Local<GraphicsSettingsMemory> memory);

}  // namespace zef::play
