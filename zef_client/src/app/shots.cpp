/*
 * Writes chosen frames to disk, as PNG screenshots and as text dumps of the visible scene.
 * take_screenshots and dump_scene each number their own frames and check the number against a
 * FramePlan. A dump has one line per visible mesh, with its transform, its material and its mesh
 * and textures reduced to sizes and hashes, and the lines are sorted so that two dumps can be
 * compared as text.
 */
#include "zef/client/app/shots.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "zef/base/float_text.hpp"
#include "zef/base/siphash.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;

// Appends the values' raw memory, so the bytes follow the machine's byte order. An absent list
// adds nothing, just like an empty one.
template <class T>
void append_bytes(std::vector<std::uint8_t>& out, const std::optional<std::vector<T>>& values) {
  if (!values) return;
  const auto bytes = std::as_bytes(std::span(*values));
  for (const std::byte b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

std::string some(const std::string& value) {
  return "Some(" + value + ")";
}

std::string vec4(const std::array<float, 4>& v) {
  return fmt::format("[{}, {}, {}, {}]", debug_float(v[0]), debug_float(v[1]), debug_float(v[2]),
                     debug_float(v[3]));
}

std::string alpha_mode(const client::render::AlphaMode& mode) {
  switch (mode.kind) {
    case AlphaModeKind::Opaque:
      return "Opaque";
    case AlphaModeKind::Mask:
      return "Mask(" + debug_float(mode.cutoff) + ")";
    case AlphaModeKind::Blend:
      return "Blend";
    case AlphaModeKind::Premultiplied:
      return "Premultiplied";
    case AlphaModeKind::AlphaToCoverage:
      return "AlphaToCoverage";
    case AlphaModeKind::Add:
      return "Add";
    case AlphaModeKind::Multiply:
      return "Multiply";
  }
  // Reached only by a value outside the listed kinds, which then prints as Opaque.
  return "Opaque";
}

std::string params(const client::render::GsParams& p) {
  return fmt::format(
      "GsParams {{ tint: {}, options: {}, light_dir: {}, light: {}, scale: {}, extra: {}, "
      "uv_xform: {}, chrome_u: {}, chrome_v: {}, depth: {} }}",
      vec4(p.tint), vec4(p.options), vec4(p.light_dir), vec4(p.light), vec4(p.scale), vec4(p.extra),
      vec4(p.uv_xform), vec4(p.chrome_u), vec4(p.chrome_v), vec4(p.depth));
}

std::string matrix(const engine::GlobalTransform& transform) {
  std::string out = "[";
  const engine::Mat4& m = transform.matrix();
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // The sum is zero for the first entry alone, which therefore has no separator before it. The
      // inner index runs over r, so the four values of m[0] come first.
      if (c + r > 0) out += ", ";
      out += fixed_float(m[c][r], 3);
    }
  }
  return out + "]";
}

// A material without this texture and a world without an image store both print as None.
std::string image_key(const std::optional<engine::ImageHandle>& handle,
                      const engine::ImageStore* images) {
  if (!handle || images == nullptr) return "None";
  return texture_key(images->get(*handle));
}

}  // namespace

// Zero padding makes the names sort in frame order: prefix "frame-", frame 42 and ".png" give
// "frame-00042.png". Five digits are a minimum, so frame 123456 keeps all six.
std::string frame_file_name(std::string_view prefix, std::uint64_t frame,
                            std::string_view extension) {
  return fmt::format("{}{:05}{}", prefix, frame, extension);
}

// Without a plan no frame is listed, so a true result also tells the caller that the plan may be
// dereferenced.
bool plan_lists(const std::optional<FramePlan>& plan, std::uint64_t frame) {
  return plan && std::ranges::find(plan->frames, frame) != plan->frames.end();
}

std::string mesh_key(const engine::MeshAsset* mesh) {
  if (mesh == nullptr) return "None";
  std::vector<std::uint8_t> data;
  // The hash runs over all attributes joined in this order. Changing the order, or leaving one
  // out, changes the key of a mesh whose content is the same, and old dumps no longer match.
  append_bytes(data, mesh->positions());
  append_bytes(data, mesh->normals);
  append_bytes(data, mesh->uv0);
  append_bytes(data, mesh->uv1);
  append_bytes(data, mesh->colours);
  append_bytes(data, std::optional(mesh->indices));
  // Positions are optional, so a mesh without them reports 0 vertices.
  const std::size_t vertices = mesh->positions() ? mesh->positions()->size() : 0;
  return some(fmt::format("({}, {})", vertices, siphash13_with_length(data)));
}

std::string texture_key(const engine::ImageAsset* image) {
  if (image == nullptr) return "None";
  // An image without pixel data still prints its size and mip count, with None in place of the
  // hash.
  const std::string hash =
      image->data ? some(std::to_string(siphash13_with_length(*image->data))) : "None";
  const std::string sampler = image->sampler
                                  ? some(fmt::format("({}, {})", image->sampler->anisotropy_clamp,
                                                     debug_float(image->sampler->lod_max_clamp)))
                                  : "None";
  return some(fmt::format("({}, {}, {}, {}, {})", image->width, image->height, hash,
                          image->mip_level_count, sampler));
}

std::string scene_line(const engine::GlobalTransform& transform, const engine::MeshAsset* mesh,
                       const GsMaterial* material, const engine::ImageStore* images) {
  std::string out = matrix(transform) + " mesh " + mesh_key(mesh);
  // Without a material the labels stay and the five values are None: three textures, the alpha
  // mode and the parameters. The line keeps the same layout either way.
  if (material == nullptr) return out + " base None lm None ov None None None";
  return out + " base " + image_key(material->base_texture, images) + " lm " +
         image_key(material->lightmap_texture, images) + " ov " +
         image_key(material->overlay_texture, images) + " " + alpha_mode(material->alpha_mode) +
         " " + params(material->params);
}

std::string scene_dump_text(engine::World& world) {
  const auto* meshes = world.get_resource<engine::MeshStore>();
  const auto* materials = world.get_resource<client::render::MaterialStore>();
  const auto* images = world.get_resource<engine::ImageStore>();
  std::vector<std::string> lines;
  for (auto [mesh, material, transform, visibility] :
       world.query<const engine::Mesh3d&, const engine::MeshMaterial3d<GsMaterial>&,
                   const engine::GlobalTransform&, const engine::ViewVisibility&>()) {
    if (!visibility.visible) continue;
    // A missing store is treated like a missing asset: the line is still written, with None in
    // that place.
    lines.push_back(scene_line(transform, meshes ? meshes->get(mesh.mesh) : nullptr,
                               materials ? materials->get(material.material) : nullptr, images));
  }
  // Sorting makes the text independent of the order in which the query visits entities. Equal
  // lines are all kept, so two identical objects give two lines.
  std::ranges::stable_sort(lines);
  // The lines joined with line feeds and one final line feed: an empty
  // scene is one line feed.
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text + '\n';
}

void screenshot_frame(engine::World& world, const std::optional<FramePlan>& plan,
                      std::uint64_t frame) {
  const auto* play = world.get_resource<PlayState>();
  // With plan->boxes set, a frame with a message box up is captured even if the plan does not list
  // it.
  const bool box = plan && plan->boxes && play != nullptr && play->message_box;
  if (!box && !plan_lists(plan, frame)) return;
  auto* screenshots = world.get_resource_mut<engine::Screenshots>();
  if (screenshots == nullptr) return;
  // The plan can be dereferenced here, because both ways past the check above need one to be
  // present.
  screenshots->capture_primary_window(
      engine::screenshot::save_to_disk(plan->dir / frame_file_name("frame-", frame, ".png")));
}

void scene_dump_frame(engine::World& world, const std::optional<FramePlan>& plan,
                      std::uint64_t frame) {
  if (!plan_lists(plan, frame)) return;
  replace_file(plan->dir / frame_file_name("scene-", frame, ".txt"), scene_dump_text(world));
}

// The count goes up before it is used, so the first call is frame 1 and a plan that lists frame 0
// gets no picture for it. It also advances in frames that are not captured.
void take_screenshots(engine::World& world, engine::Local<std::uint64_t> frame) {
  screenshot_frame(world, shot_plan(), ++*frame);
}

// This count is separate from the one in take_screenshots, so the two files of one frame share a
// number only if both systems have run equally often.
void dump_scene(engine::World& world, engine::Local<std::uint64_t> frame) {
  scene_dump_frame(world, scene_dump_plan(), ++*frame);
}

}  // namespace zef::play
