// The directional light whose shadow map the renderer draws, and the marker
// that keeps a mesh out of it.
//
// The renderer takes the first entity (in entity order) with a
// DirectionalLight whose shadows are on and a GlobalTransform: the light
// shines along its forward axis (-Z). Each 3D camera gets one cascade, the
// slice of its view between the configuration's minimum and maximum
// distances, fitted by a bounding sphere into an orthographic map of
// kShadowMapSize texels, the sphere's centre snapped to whole texels so the
// map does not shimmer as the camera moves. Every visible mesh without
// NotShadowCaster whose material takes part in the shadow pass is drawn into
// it, without culling and with depths beyond the map's range clamped. The
// light's colour and illuminance are kept for its owner; the renderer draws
// no light of its own.
#pragma once

#include <array>
#include <cstdint>

#include "zef/engine/math.hpp"

namespace zef::engine {

inline constexpr std::uint32_t kShadowMapSize = 2048;

struct DirectionalLight {
  std::array<float, 4> colour{1, 1, 1, 1};
  float illuminance = 10000.0f;
  bool shadows_enabled = false;
  // The depth bias moves the compared depth towards the light, in world
  // units; the normal bias moves the looked-up point along the surface
  // normal, in texels of the shadow map.
  float shadow_depth_bias = 0.02f;
  float shadow_normal_bias = 1.8f;
  bool affects_lightmapped_meshes = true;
};

// Only one cascade is drawn: the first, from `minimum_distance` to
// `maximum_distance`; `first_cascade_far_bound` matters only with more.
struct CascadeShadowConfig {
  std::uint32_t num_cascades = 1;
  float minimum_distance = 1.0f;
  float maximum_distance = 120.0f;
  float first_cascade_far_bound = 10.0f;
  float overlap_proportion = 0.2f;
};

struct NotShadowCaster {};

namespace render {

// The cascade of a view: the light's clip-from-world (reverse depth, y up),
// the size of one texel in world units and the view depth it covers.
struct ShadowCascade {
  Mat4 clip_from_world{1.0f};
  float texel_world = 0.0f;
  float depth_range = 0.0f;
  float far_bound = 0.0f;
};

// The stable fit of the view slice [near, far] of a perspective or
// orthographic view into a square map of `map_size` texels, along the
// light's rotation.
ShadowCascade fit_cascade(const Mat4& clip_from_view, const Mat4& world_from_view,
                          const Mat4& world_from_light, float near, float far,
                          std::uint32_t map_size);

}  // namespace render
}  // namespace zef::engine
