#include <algorithm>
#include <cmath>

#include "zef/engine/render/lights.hpp"

namespace zef::engine::render {

ShadowCascade fit_cascade(const Mat4& clip_from_view, const Mat4& world_from_view,
                          const Mat4& world_from_light, float near, float far,
                          std::uint32_t map_size) {
  // The slice's half extents at a view depth.
  const bool perspective = clip_from_view[2][3] != 0.0f;
  auto half_extent2 = [&](float depth) {
    const float x = (perspective ? depth : 1.0f) / clip_from_view[0][0];
    const float y = (perspective ? depth : 1.0f) / clip_from_view[1][1];
    return x * x + y * y;
  };
  const float an = half_extent2(near);
  const float af = half_extent2(far);
  // The centre on the view axis equally far from the near and far corners:
  // a sphere whose size depends on the projection alone, so it keeps its
  // size as the camera moves.
  float z = (far * far - near * near + af - an) / (2.0f * (far - near));
  z = std::clamp(z, near, far);
  const float radius =
      std::max(std::sqrt((far - z) * (far - z) + af), std::sqrt((z - near) * (z - near) + an));
  const Vec3 centre_world = Vec3(world_from_view * Vec4(0.0f, 0.0f, -z, 1.0f));

  // The light's frame: rotation only.
  Mat4 rotation(1.0f);
  for (int c = 0; c < 3; ++c) rotation[c] = Vec4(glm::normalize(Vec3(world_from_light[c])), 0.0f);
  const Mat4 light_from_world = glm::transpose(rotation);
  Vec3 c = Vec3(light_from_world * Vec4(centre_world, 1.0f));
  // Whole texels only: the map moves in steps of one texel.
  const float texel = 2.0f * radius / static_cast<float>(map_size);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  // Reverse depth: the side towards the light (larger z) is 1.
  const float z_near = c.z + radius;
  const float z_far = c.z - radius;
  Mat4 ortho(1.0f);
  ortho[0][0] = 1.0f / radius;
  ortho[1][1] = 1.0f / radius;
  ortho[2][2] = 1.0f / (z_near - z_far);
  ortho[3][0] = -c.x / radius;
  ortho[3][1] = -c.y / radius;
  ortho[3][2] = -z_far / (z_near - z_far);
  return {ortho * light_from_world, texel, z_near - z_far, far};
}

}  // namespace zef::engine::render
