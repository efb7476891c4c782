// Cameras: what the renderer draws, where to and through which projection.
//
// A camera is an entity with Camera, Projection and a Transform. Cameras are
// drawn in ascending order; each draws into the main texture of its target
// (one RGBA16F texture per window or image), inside its viewport, after
// clearing it to its clear colour (none: it draws over what earlier cameras
// left). The first camera of a target in a frame clears the whole target,
// also outside its viewport. The projection follows the viewport's size. camera::update, in
// PostUpdate between transform propagation and the visibility check, keeps
// each camera's View (its frustum) and CameraView current.
//
// Clip space is y-up with reverse depth (1 near, 0 far): the renderer draws
// through a viewport of negative height and clears depth to 0, so
// counter-clockwise triangles face the camera.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "zef/engine/app.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/gpu/resources.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/schedule.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

inline constexpr SystemSet kCameraUpdate{"camera_update"};

// A window entity; null: the primary window.
struct WindowTarget {
  Entity window{};
};
// An image of the program's own (a colour attachment that can be copied),
// or, with `asset`, an image of the image store made with `render_target`,
// which materials sample like any other.
struct ImageTarget {
  std::shared_ptr<gpu::Image> image{};
  std::optional<ImageHandle> asset{};
};
using RenderTarget = std::variant<WindowTarget, ImageTarget>;

// Pixels of the target; y grows downwards.
struct ViewportRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ViewportRect&) const = default;
};

// When a camera's picture is copied into a multisampled target first.
enum class Writeback : std::uint8_t { Automatic, Always, Off };

struct Camera {
  int order = 0;
  bool active = true;
  RenderTarget target = WindowTarget{};
  // None: the whole target.
  std::optional<ViewportRect> viewport{};
  // None: keep what the target holds.
  std::optional<std::array<float, 4>> clear_colour = std::array<float, 4>{0, 0, 0, 1};
  std::uint32_t sample_count = 1;
  Writeback writeback = Writeback::Automatic;
  // A 3D camera draws the meshes it sees; a 2D camera only 2D draws.
  bool three_d = true;
};

// A projection of the program's own.
class CustomProjection {
 public:
  virtual ~CustomProjection() = default;
  virtual Mat4 clip_from_view() const = 0;
  virtual float far() const = 0;
  // The viewport's new size in pixels.
  virtual void resize(float width, float height) = 0;
};

// An orthographic view of a fixed area of world units, centred on the
// camera and stretched over the viewport; depth from near (1) to far (0).
struct FixedOrthographic {
  float width = 512.0f;
  float height = 384.0f;
  float near = -1000.0f;
  float far = 1000.0f;
  Mat4 clip_from_view() const;
};

struct Projection {
  std::variant<FixedOrthographic, std::shared_ptr<CustomProjection>> kind = FixedOrthographic{};
  Mat4 clip_from_view() const;
  float far() const;
};

// What the renderer needs of a camera this frame; written by camera::update.
struct CameraView {
  Mat4 clip_from_view{1.0f};
  Mat4 view_from_world{1.0f};
  Mat4 clip_from_world{1.0f};
  Vec3 position{0.0f};
  // The target's size and the viewport within it.
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  ViewportRect viewport{};
};

namespace camera {

// The target's size in pixels; none while it has none (a window that is gone).
std::optional<std::array<std::uint32_t, 2>> target_size(const World& world,
                                                        const RenderTarget& target);
// The viewport clipped to the target.
ViewportRect viewport_in(const Camera& camera, std::uint32_t width, std::uint32_t height);
// Resizes projections, writes View and CameraView.
void update(World& world);

}  // namespace camera

// Runs camera::update in PostUpdate, in kCameraUpdate.
class CameraPlugin : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace zef::engine
