// The shadow-casting light of the character shadows and the meshes that may
// cast into its map.
//
// update_shadow_light (PostUpdate) keeps one light with ShadowLight while
// the shadows setting is on and a level runs whose level record holds its
// light vector, pointed along that vector; otherwise it despawns it.
// update_shadow_casters (PostUpdate) keeps NotShadowCaster on exactly the
// GsMaterial meshes that must not cast: a full pass the first frame the
// setting is on, then only meshes whose material handle was added or
// changed. With ZEF_DEBUG_SHADOWS set it prints its counts each run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/asset_store.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/transform.hpp"

namespace zef::core {
class ByteRecord;
}

namespace zef::play {

struct ShadowLight {};

// The level record's offset of its light vector, and the length it needs.
inline constexpr std::size_t kLevelLightOffset = 240;
inline constexpr std::size_t kLevelLightRecordSize = 268;

// The light's transform for a level record: at the origin, its forward axis
// along the flipped light vector (straight down for a zero vector).
engine::Transform shadow_light_transform(const core::ByteRecord& level_record);

void update_shadow_light(engine::World& world);

// Whether a material lets its mesh cast: opaque or masked, not additive, not
// a lightmap or depth-only pass, and lit the console's way (class above -1).
bool material_casts(const client::render::GsMaterial& material);

// True when an ancestor of the entity (not the entity itself) is a
// character root, a critter slot or a slot of another kind than effect.
bool has_caster_ancestor(engine::World& world, engine::Entity entity);

// Queues the insert or removal of the marker the entity's decision needs.
void refresh_shadow_caster(engine::World& world, engine::Commands& commands, engine::Entity entity,
                           engine::AssetHandle<client::render::GsMaterial> material,
                           bool has_marker);

// "shadow casters: changed C, without marker U, total T (before this run's
// commands)".
std::string shadow_caster_line(std::size_t changed, std::size_t unmarked, std::size_t total);

void update_shadow_casters(engine::World& world, engine::Local<bool> full_pass_done);

}  // namespace zef::play
