/*
 * Turns the running game's level record and fade values into one light and writes it into the
 * stored materials. The world overload of light_materials fetches the resources, level_light
 * computes the value, and the store overload passes it on to the materials that differ.
 * LevelLightState remembers the last light and the store size between calls, so a call with
 * nothing new ends without a scan.
 */
#include "zef/client/present/level_light.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;
using client::render::MaterialHandle;
using client::render::Vec4;

// End of the last field, 264 + 4, so one size check covers the reads in level_light.
constexpr std::size_t kLightRecordEnd = 268;
constexpr std::size_t kLightDirection = 240;  // f32 x, y, z
constexpr std::size_t kLightColour = 252;     // f32 r, g, b
constexpr std::size_t kLightIntensity = 264;  // f32
constexpr float kReducedFlash = 0.3f;

// Compares exactly, so even a tiny step of a fade counts as a new light.
bool same(const LevelLight& a, const LevelLight& b) {
  return a.ambient == b.ambient && a.direction == b.direction && a.colour == b.colour &&
         a.fade_add == b.fade_add;
}

}  // namespace

// A record too short to hold the light gives nullopt, and the caller then leaves the materials as
// they are.
std::optional<LevelLight> level_light(const core::Game& game, bool reduce_flashes) {
  const core::ByteRecord& level = game.level_record;
  if (level.size() < kLightRecordEnd) return std::nullopt;
  LevelLight light;
  light.ambient = game.fade_out;
  light.fade_add = game.fade_out_level;
  // Both values are rebuilt from the reduced level. With fade_level 1.0 and fade_scale *
  // stage_end_fade at 0.5, fade_add becomes 0.3 and ambient 0.8.
  if (reduce_flashes && game.fade_level > 0.0f) {
    light.fade_add = kReducedFlash * game.fade_level;
    light.ambient = std::clamp(game.fade_scale * game.stage_end_fade + light.fade_add, 0.0f, 1.0f);
  }
  const float x = level.f32_at(kLightDirection);
  const float y = level.f32_at(kLightDirection + 4);
  const float z = level.f32_at(kLightDirection + 8);
  const float s = (x * x + y * y) + z * z;
  // A zero vector has no direction and would divide by zero below, so it gets a fixed one.
  if (s > 0.0f) {
    const float h = 1.0f / std::sqrt(s);
    // Normalises and flips y and z: a stored (0, -2, 0) has s = 4 and h = 0.5 and becomes (0, 1,
    // 0).
    light.direction = {x * h, -y * h, -z * h};
  } else {
    light.direction = {0.0f, 1.0f, 0.0f};
  }
  const float intensity = level.f32_at(kLightIntensity);
  for (std::size_t i = 0; i < 3; ++i) {
    light.colour[i] = level.f32_at(kLightColour + 4 * i) * intensity;
  }
  return light;
}

void light_materials(client::render::MaterialStore& store, const LevelLight& light,
                     LevelLightState& state) {
  // The size is compared too, because a material added since the last pass has not received the
  // light even when the light itself is unchanged.
  if (state.set && same(state.kept, light) && state.materials == store.size()) return;
  state = {true, light, store.size()};
  const Vec4 direction{light.direction[0], light.direction[1], light.direction[2], 1.0f};
  const Vec4 colour{light.colour[0], light.colour[1], light.colour[2], light.ambient};
  std::vector<MaterialHandle> differing;
  // Handles are collected first, so the store is not modified while it is being walked, and
  // materials that already match are not fetched for writing.
  store.for_each([&](MaterialHandle handle, const GsMaterial& m) {
    const bool differs = m.lit ? (m.params.light_dir != direction || m.params.light != colour)
                               : m.params.scale[0] != light.fade_add;
    if (differs) differing.push_back(handle);
  });
  for (const MaterialHandle handle : differing) {
    GsMaterial& m = *store.get_mut(handle);
    if (m.lit) {
      m.params.light_dir = direction;
      m.params.light = colour;
    } else {
      m.params.scale[0] = light.fade_add;
    }
  }
}

void light_materials(engine::World& world, LevelLightState& state) {
  const PlayState* play = world.get_resource<PlayState>();
  const auto* settings = world.get_resource<client::Settings>();
  auto* store = world.get_resource_mut<client::render::MaterialStore>();
  if (play == nullptr || settings == nullptr || store == nullptr) return;
  if (const auto light = level_light(play->game, settings->reduce_flashes)) {
    light_materials(*store, *light, state);
  }
}

}  // namespace zef::play
