// Screenshots and scene dumps at chosen displayed frames: each system counts
// the frames it runs (the first is 1) and acts on the frames of its plan
// (ZEF_SHOT_FRAMES or ZEF_SCENE_DUMP, in ZEF_SHOT_DIR). A screenshot is a
// capture of the primary window saved as "frame-NNNNN.png" when it arrives; a
// scene dump is "scene-NNNNN.txt", one sorted line per GsMaterial mesh in
// some view this frame: world matrix, mesh and texture content keys, alpha
// mode and parameter block, so that equal scenes give equal files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/system_params.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// "<prefix><frame, at least five digits><extension>": frame-00042.png.
std::string frame_file_name(std::string_view prefix, std::uint64_t frame,
                            std::string_view extension);

// Whether the plan lists `frame`.
bool plan_lists(const std::optional<FramePlan>& plan, std::uint64_t frame);

// "None", or "Some((vertex count, SipHash-1-3 of the attribute then index bytes))".
std::string mesh_key(const engine::MeshAsset* mesh);
// "None", or "Some((width, height, hash or None, levels, sampler pair or None))".
std::string texture_key(const engine::ImageAsset* image);

// One scene line: matrix, " mesh ", " base ", " lm ", " ov ", alpha mode,
// parameter block; a missing material gives None for all of its parts.
std::string scene_line(const engine::GlobalTransform& transform, const engine::MeshAsset* mesh,
                       const client::render::GsMaterial* material,
                       const engine::ImageStore* images);

// The dump of the world as it is now: its lines sorted, each ended by "\n".
std::string scene_dump_text(engine::World& world);

// One frame of each system, with the plan given.
void screenshot_frame(engine::World& world, const std::optional<FramePlan>& plan,
                      std::uint64_t frame);
void scene_dump_frame(engine::World& world, const std::optional<FramePlan>& plan,
                      std::uint64_t frame);

// The systems (Last, after the frame log), over the process's switches.
void take_screenshots(engine::World& world, engine::Local<std::uint64_t> frame);
void dump_scene(engine::World& world, engine::Local<std::uint64_t> frame);

}  // namespace zef::play
