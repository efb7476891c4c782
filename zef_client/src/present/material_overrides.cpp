/*
 * Gives entities with a requested look their own altered copy of a shared material and puts the
 * base back when the request ends. override_materials applies the requests, handles copies that
 * were not asked for, then clears the requests, so a look must be requested again for each run.
 * MatOverride on an entity keeps the base handle, while OverrideCopies maps the entity to its
 * copy; the two have to stay in step. Component inserts and removals are queued and take effect at
 * the end of the run.
 */
#include "zef/client/present/material_overrides.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "zef/engine/commands.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"

namespace zef::play {
namespace {

using client::render::AlphaMode;
using client::render::AlphaModeKind;
using client::render::GsMaterial;
using client::render::MaterialHandle;
using client::render::MaterialStore;
using MaterialSlot = engine::MeshMaterial3d<GsMaterial>;

// A fade at or above this counts as no fade, so a nearly finished fade does not keep a copy alive.
constexpr float kIdentityAlpha = 0.999f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

// The two amounts share one channel, so values that cancel, such as 0.5 and -0.5, count as no
// change.
float colour_add_of(const LookOverride& look) {
  return look.colour_add + look.strength;
}
bool flat_of(const LookOverride& look) {
  return look.flat || look.item_flash;
}

// Whether nothing but `zmod` (and `chrome`) may differ from no change.
bool changes_only_depth(const LookOverride& look, bool has_replacement) {
  // A fade of 0.9995 passes as unchanged while 0.99 does not. is_identity and override_alpha_mode
  // both rest on this test, so a new look field that alters the material must be added here.
  return !has_replacement && !look.overlay_texture &&
         (!look.fade || *look.fade >= kIdentityAlpha) && colour_add_of(look) == 0.0f &&
         !flat_of(look) && !look.uv_xform && !look.colour;
}

// Everything of a material the overrides decide, without the light buffer.
struct Desired {
  client::render::GsParams params{};
  std::optional<engine::ImageHandle> base_texture{};
  std::optional<engine::ImageHandle> lightmap_texture{};
  std::optional<engine::ImageHandle> overlay_texture{};
  AlphaMode alpha_mode{};
  client::render::GsMaterialKey key{};
  bool lit = false;
};

// A zero vector gives an infinite reciprocal, and one too large to square gives zero; both return
// the zero vector, as does a NaN.
engine::Vec3 normalize_or_zero(engine::Vec3 v) {
  const float reciprocal = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!std::isfinite(reciprocal) || reciprocal <= 0.0f) return engine::Vec3(0.0f);
  return v * reciprocal;
}

// Starts from the base and not from the current copy, so products and sums do not build up from
// run to run. A base alpha of 0.5 with a fade of 0.5 gives 0.25 each time.
Desired desired_fields(const GsMaterial& base, const LookOverride& look,
                       std::optional<engine::ImageHandle> replacement,
                       std::optional<engine::Vec3> camera, engine::Vec3 at) {
  const bool flat = flat_of(look);
  Desired d{
      base.params, base.base_texture, base.lightmap_texture, look.overlay_texture, AlphaMode{},
      base.key,    base.lit};
  client::render::GsParams& p = d.params;
  if (look.colour) {
    for (std::size_t i = 0; i < 3; ++i) p.tint[i] *= (*look.colour)[i];
  }
  p.tint[3] *= look.fade.value_or(1.0f);
  if (replacement) p.options[0] = 1.0f;
  if (flat) {
    p.options[1] = 0.0f;
    p.light_dir[3] = 2.0f;
  }
  // The slot follows base.lit, even when the look is flat and the copy ends up unlit. For unlit
  // materials scale[0] also carries the level's fade amount, so 0.2 there plus an added 0.1 gives
  // 0.3.
  p.scale[base.lit ? 1 : 0] += colour_add_of(look);
  // The axes depend on the view, so without a camera the chrome option stays off.
  const bool chrome = look.chrome && camera.has_value();
  p.extra[0] = look.overlay_texture ? 1.0f : 0.0f;
  p.extra[1] = chrome ? 1.0f : 0.0f;
  p.extra[2] = look.uv_xform ? 1.0f : 0.0f;
  if (look.uv_xform) p.uv_xform = *look.uv_xform;
  if (chrome) {
    const ChromeAxes axes = chrome_axes(*camera, at);
    p.chrome_u = axes.u;
    p.chrome_v = axes.v;
  }
  // The factor and the key flag are set together; a zero zmod leaves both as the base has them.
  if (look.zmod != 0) {
    p.depth[0] = client::render::zmod_depth_factor(look.zmod);
    d.key.depth_mod = true;
  }
  if (replacement) d.base_texture = replacement;
  if (flat) {
    d.lightmap_texture.reset();
    d.lit = false;
  }
  d.alpha_mode = override_alpha_mode(look, replacement.has_value(), base.alpha_mode);
  return d;
}

// The light buffer is compared with the base because Desired does not carry it; a copy must follow
// its base to a new buffer.
bool matches(const GsMaterial& m, const Desired& d, const GsMaterial& base) {
  // Bitwise, so that a NaN the look keeps is not written again every frame.
  return std::memcmp(&m.params, &d.params, sizeof(d.params)) == 0 &&
         m.base_texture == d.base_texture && m.lightmap_texture == d.lightmap_texture &&
         m.overlay_texture == d.overlay_texture && m.alpha_mode == d.alpha_mode && m.key == d.key &&
         m.lit == d.lit && m.lights == base.lights;
}

// Must cover the same fields as matches. A field compared there but not written here would make
// the copy differ on each run.
void write(GsMaterial& m, const Desired& d, const GsMaterial& base) {
  m.params = d.params;
  m.base_texture = d.base_texture;
  m.lightmap_texture = d.lightmap_texture;
  m.overlay_texture = d.overlay_texture;
  m.alpha_mode = d.alpha_mode;
  m.key = d.key;
  m.lit = d.lit;
  if (m.lights != base.lights) m.lights = base.lights;
}

// Takes the first 3D camera the query yields; nullopt when there is none.
std::optional<engine::Vec3> camera_position(engine::World& world) {
  for (auto [camera, global] :
       world.query<const engine::Camera&, const engine::GlobalTransform&>()) {
    if (camera.three_d) return global.translation();
  }
  return std::nullopt;
}

// One run's work on the entities.
struct OverrideRun {
  engine::World& world;
  MaterialStore& store;
  OverrideCopies& copies;
  engine::Commands& commands;
  std::optional<engine::Vec3> camera;
  // Copies made this run, registered after the run's restore pass.
  std::vector<std::pair<engine::Entity, MaterialHandle>> made{};

  // The slot is pointed at the base before the copy is removed, so the entity does not refer to a
  // freed material. This erases from copies.copies, so a caller must not be iterating that map.
  void restore(engine::Entity e, MaterialHandle base) {
    world.get_mut<MaterialSlot>(e)->material = base;
    commands.entity(e).remove<MatOverride>();
    if (const auto copy = copies.copies.find(e); copy != copies.copies.end()) {
      store.remove(copy->second);
      copies.copies.erase(copy);
    }
  }

  // A null held means the entity still shows its base, so the slot names it. Otherwise the slot
  // names the copy and the base has to come from held.
  void apply(engine::Entity e, const LookOverride& look, const MatOverride* held) {
    const MaterialSlot* slot = world.get<MaterialSlot>(e);
    const engine::GlobalTransform* global = world.get<engine::GlobalTransform>(e);
    if (slot == nullptr || global == nullptr) return;
    const MaterialHandle base_handle = held != nullptr ? held->base : slot->material;
    const GsMaterial* base = store.get(base_handle);
    if (base == nullptr) return;
    const std::optional<engine::ImageHandle> replacement = replacement_of(look, *base);
    // A request that changes nothing is treated like no request: an existing copy is given up and
    // a new one is not made.
    if (is_identity(look, replacement.has_value())) {
      if (held != nullptr) restore(e, base_handle);
      return;
    }
    if (held == nullptr) {
      // Only the alpha mode and depth key are set on the new copy here; the shared comparison and
      // write below fill in the rest.
      GsMaterial fresh = *base;
      fresh.alpha_mode = override_alpha_mode(look, replacement.has_value(), base->alpha_mode);
      if (look.zmod != 0) fresh.key.depth_mod = true;
      const MaterialHandle copy = store.add(std::move(fresh));
      base = store.get(base_handle);  // the add may have moved the values
      // slot points at this same component, so slot->material below already names the copy.
      world.get_mut<MaterialSlot>(e)->material = copy;
      // Queued, so the entity does not show MatOverride until the run ends; made keeps track of
      // the copy meanwhile.
      commands.entity(e).insert(MatOverride{base_handle});
      made.emplace_back(e, copy);
    }
    const Desired desired = desired_fields(*base, look, replacement, camera, global->translation());
    const GsMaterial* current = std::as_const(store).get(slot->material);
    // An unchanged look stops here, without asking the store for write access.
    if (current == nullptr || matches(*current, desired, *base)) return;
    write(*store.get_mut(slot->material), desired, *base);
  }
};

}  // namespace

// A direct replacement wins over the swap list. Swaps are keyed by the base's texture, so a base
// without one cannot match, and the first matching pair is used.
std::optional<engine::ImageHandle> replacement_of(const LookOverride& look,
                                                  const GsMaterial& base) {
  if (look.replacement_texture) return look.replacement_texture;
  if (!base.base_texture) return std::nullopt;
  for (const auto& [texture, replacement] : look.texture_swaps) {
    if (texture == *base.base_texture) return replacement;
  }
  return std::nullopt;
}

// Chrome is not tested, so a look that asks for chrome alone counts as identity and gets no copy.
bool is_identity(const LookOverride& look, bool has_replacement) {
  return look.zmod == 0 && changes_only_depth(look, has_replacement);
}

// A pure depth change keeps the base's mode. Otherwise opaque and masked materials become blended,
// keeping their cutoff, and modes that are neither stay as they are. Looks that change nothing are
// expected to be filtered out by is_identity first.
AlphaMode override_alpha_mode(const LookOverride& look, bool has_replacement, AlphaMode base) {
  if (look.zmod != 0 && changes_only_depth(look, has_replacement)) return base;
  if (base.kind == AlphaModeKind::Opaque || base.kind == AlphaModeKind::Mask) {
    return AlphaMode{AlphaModeKind::Blend, base.cutoff};
  }
  return base;
}

// u is horizontal and v is perpendicular to both u and the view line; the fourth components are
// heading and pitch as fractions from -0.5 to 0.5. With the camera at (0, 0, 5) and the object at
// the origin, u is (1, 0, 0), v is (0, 1, 0) and both fractions are 0. With the camera straight
// above, h is 0, both axes become zero and the pitch fraction is 0.5.
ChromeAxes chrome_axes(engine::Vec3 camera, engine::Vec3 at) {
  const engine::Vec3 d = camera - at;
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  const engine::Vec3 u = normalize_or_zero(engine::Vec3(d.z, 0.0f, -d.x));
  const engine::Vec3 v = normalize_or_zero(glm::cross(d, u));
  return {{u.x, u.y, u.z, std::atan2(-d.x, d.z) / kTwoPi},
          {v.x, v.y, v.z, std::atan(d.y / h) / kPi}};
}

void override_materials(engine::World& world, OverrideCopies& copies) {
  auto* looks = world.get_resource_mut<LookOverrides>();
  auto* store = world.get_resource_mut<MaterialStore>();
  if (looks == nullptr || store == nullptr) return;
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  OverrideRun run{world, *store, copies, commands, camera_position(world)};

  // The requested entities; the copies registered so far belong to the
  // entities that carried MatOverride when the run began.
  std::size_t held_requested = 0;
  for (const auto& [e, look] : looks->entries) {
    const MatOverride* held = world.get<MatOverride>(e);
    if (held != nullptr) ++held_requested;
    run.apply(e, look, held);
  }
  // Copies without a request this frame go back to their base; those whose
  // entity is gone are freed.
  if (held_requested < copies.copies.size()) {
    // A snapshot, because both the erase below and a restore inside apply remove entries from the
    // map.
    const std::vector<std::pair<engine::Entity, MaterialHandle>> registered(copies.copies.begin(),
                                                                            copies.copies.end());
    const LookOverride none{};
    for (const auto& [e, copy] : registered) {
      // Null covers an entity that is gone as well as one that has lost its MatOverride; in either
      // case no base handle is left to return to, so the copy is just freed.
      const MatOverride* held = world.contains(e) ? world.get<MatOverride>(e) : nullptr;
      if (held == nullptr) {
        store->remove(copy);
        copies.copies.erase(e);
      } else if (!looks->entries.contains(e)) {
        run.apply(e, none, held);
      }
    }
  }
  // Must follow the pass above. The MatOverride of these entities is still queued, so that pass
  // would take their new copies for orphans and free them.
  for (const auto& [e, copy] : run.made) copies.copies[e] = copy;
  looks->entries.clear();
  // From here on MatOverride matches the registered copies, which the next run relies on.
  queue.apply(world);
}

}  // namespace zef::play
