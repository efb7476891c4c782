// Material overrides: one entity's own changed copy of its material.
//
// During the update stage the scene systems file a `LookOverride` per entity
// in `LookOverrides`: a replacement, swapped or overlay texture, a UV
// transform, chrome mapping that follows the camera, a depth offset, a
// colour, an alpha factor, a brightness add and a flat, unlit flash. A look
// holds for one frame. `apply_material_overrides` then gives every entity
// with a look that changes something its own copy of its base material
// (made once, edited in place only when a field differs) and, once no look
// or only an identity look comes, puts the base back and frees the copy.
// Only that system touches `MatOverride`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// One entity's look for this frame; every field asks for no change when
// absent, false or zero.
struct LookOverride {
  // The looks of characters, enemies, critters and items: an overlay texture
  // (chrome looks and the item flash), a replacement base texture, a
  // strength added to the colour like `colour_add`, the chrome flag and the
  // item flash, which shows flat and unlit like `flat`.
  std::optional<engine::ImageHandle> overlay_texture{};
  std::optional<engine::ImageHandle> replacement_texture{};
  float strength = 0.0f;
  bool chrome = false;
  bool item_flash = false;
  // Factor of the tint's alpha (1.0 when absent).
  std::optional<float> fade{};
  // U scale, U add, V scale, V add of the base texture's coordinates.
  std::optional<std::array<float, 4>> uv_xform{};
  // Factors of the tint's red, green and blue.
  std::optional<std::array<float, 3>> colour{};
  // (texture, replacement): where the base texture is the first, the second
  // is used; `replacement_texture` takes precedence.
  std::vector<std::pair<engine::ImageHandle, engine::ImageHandle>> texture_swaps{};
  // Added to `scale` y of lit materials, x of the others.
  float colour_add = 0.0f;
  std::int16_t zmod = 0;  // depth offset
  bool flat = false;      // flat, unlit, without the lightmap
};

// The looks of this frame by entity; emptied by apply_material_overrides.
struct LookOverrides {
  std::unordered_map<engine::Entity, LookOverride> entries;
};

// On an entity that shows its own copy: its shared base material.
struct MatOverride {
  client::render::MaterialHandle base{};
};

// The copies the overrides made, by entity, so that a copy whose entity is
// gone is freed too.
struct OverrideCopies {
  std::unordered_map<engine::Entity, client::render::MaterialHandle> copies;
};

// The base texture replacement: `replacement_texture`, else the swap of the
// base's texture, else none.
std::optional<engine::ImageHandle> replacement_of(const LookOverride& look,
                                                  const client::render::GsMaterial& base);

// Whether the look changes nothing, given its replacement. `chrome` alone
// counts as no change.
bool is_identity(const LookOverride& look, bool has_replacement);

// Only `zmod` keeps the base's alpha mode; otherwise an opaque or mask base
// becomes blended.
client::render::AlphaMode override_alpha_mode(const LookOverride& look, bool has_replacement,
                                              client::render::AlphaMode base);

struct ChromeAxes {
  client::render::Vec4 u{};
  client::render::Vec4 v{};
};
// The chrome mapping's axes for a viewer at `camera` and an entity at `at`.
ChromeAxes chrome_axes(engine::Vec3 camera, engine::Vec3 at);

// The system's work: reads the first 3D camera, LookOverrides and the
// material store; writes material slots, copies and MatOverride.
void override_materials(engine::World& world, OverrideCopies& copies);

}  // namespace zef::play
