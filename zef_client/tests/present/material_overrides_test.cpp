/*
 * Checks how per-entity look requests become temporary material copies. A test stores a
 * LookOverride for an entity, and override_materials compares it with the base material, points
 * the entity's slot at a modified copy and marks the entity with MatOverride. Requests are
 * consumed by each run, so a look lasts only while it is requested again every frame; otherwise
 * the slot goes back to the base and the copy is freed. OverrideCopies lives outside the world and
 * carries the copies from one frame to the next. The base material itself must stay unchanged,
 * since every result is computed from it.
 */
#include "zef/client/present/material_overrides.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zef/engine/ecs.hpp"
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

// Three distinct handles, used by base_material for the base, lightmap and overlay textures in
// that order, so a mix-up between the slots shows in a comparison.
constexpr engine::ImageHandle kTextureA{1, 0};
constexpr engine::ImageHandle kTextureB{2, 0};
constexpr engine::ImageHandle kTextureC{3, 0};

// Most fields get values of their own, so an override that touches a field it should leave alone
// fails the whole-material comparisons.
GsMaterial base_material(AlphaModeKind kind = AlphaModeKind::Opaque, bool lit = false) {
  GsMaterial m;
  m.params.tint = {0.5f, 0.6f, 0.7f, 1.0f};
  m.params.options = {0.0f, 1.0f, 0.25f, 0.5f};
  m.params.light_dir = {0.0f, 1.0f, 0.0f, 1.0f};
  m.params.scale = {0.1f, 0.2f, 0.3f, 0.4f};
  m.params.extra = {0.0f, 0.0f, 0.0f, 0.75f};
  m.params.uv_xform = {1.0f, 0.0f, 1.0f, 0.0f};
  m.params.depth = {0.0f, 2.0f, 3.0f, 4.0f};
  m.base_texture = kTextureA;
  m.lightmap_texture = kTextureB;
  m.overlay_texture = kTextureC;
  m.alpha_mode = AlphaMode{kind, 0.25f};
  m.lit = lit;
  return m;
}

// One entity with one base material, plus the calls a test makes in a frame: request, then frame,
// then a look at the result. A new request is needed before each frame that should keep the
// override.
struct Overrides {
  engine::World world;
  OverrideCopies copies;
  MaterialHandle base;
  engine::Entity entity;

  // The stores go into the world first because store() and request() look them up there. The
  // entity stands at the origin unless told otherwise.
  explicit Overrides(GsMaterial material = base_material(), engine::Vec3 at = engine::Vec3(0.0f)) {
    world.insert_resource(MaterialStore{});
    world.insert_resource(LookOverrides{});
    base = store().add(std::move(material));
    entity = world.spawn(MaterialSlot{base},
                         engine::GlobalTransform(glm::translate(engine::Mat4(1.0f), at)));
  }
  MaterialStore& store() { return world.resource_mut<MaterialStore>(); }
  void camera_at(engine::Vec3 position) {
    world.spawn(engine::Camera{},
                engine::GlobalTransform(glm::translate(engine::Mat4(1.0f), position)));
  }
  void request(const LookOverride& look) {
    world.resource_mut<LookOverrides>().entries[entity] = look;
  }
  void frame() { override_materials(world, copies); }
  MaterialHandle shown() { return world.get<MaterialSlot>(entity)->material; }
  // Gives whatever the slot points at, which is the base itself when nothing is overridden. The
  // reference must not be kept across a frame that may free the copy.
  const GsMaterial& copy() { return *store().get(shown()); }
  bool overridden() { return world.get<MatOverride>(entity) != nullptr; }
};

LookOverride faded(float alpha) {
  LookOverride look;
  look.fade = alpha;
  return look;
}

TEST(MaterialOverrides, IdentityLooksMakeNoCopyAndEndAnExistingOne) {
  Overrides o;
  // 0.9995 is close enough to full opacity to count as no change, so no copy is made, yet the
  // request is still consumed.
  o.request(faded(0.9995f));
  o.frame();
  EXPECT_EQ(o.shown(), o.base);
  EXPECT_FALSE(o.overridden());
  EXPECT_EQ(o.store().size(), 1u);
  EXPECT_TRUE(o.world.resource<LookOverrides>().entries.empty());

  o.request(faded(0.5f));
  o.frame();
  const MaterialHandle copy = o.shown();
  ASSERT_NE(copy, o.base);
  EXPECT_TRUE(o.overridden());
  EXPECT_EQ(o.store().size(), 2u);

  // Once a copy exists, an identity look has to undo it just as a missing request would: slot back
  // to the base, marker removed, copy freed.
  o.request(faded(0.9995f));
  o.frame();
  EXPECT_EQ(o.shown(), o.base);
  EXPECT_FALSE(o.overridden());
  EXPECT_FALSE(o.store().contains(copy));
  EXPECT_EQ(o.store().size(), 1u);
  EXPECT_EQ(*o.store().get(o.base), base_material());
}

TEST(MaterialOverrides, RequestsStoppingRestoreTheBaseAndFreeTheCopy) {
  Overrides o;
  o.request(faded(0.5f));
  o.frame();
  const MaterialHandle copy = o.shown();
  // The base alpha of 1 times the fade of 0.5.
  EXPECT_FLOAT_EQ(o.copy().params.tint[3], 0.5f);
  o.frame();  // no request this frame
  EXPECT_EQ(o.shown(), o.base);
  EXPECT_FALSE(o.overridden());
  EXPECT_FALSE(o.store().contains(copy));
  EXPECT_TRUE(o.copies.copies.empty());
}

TEST(MaterialOverrides, ACopyWhoseEntityIsGoneIsFreed) {
  Overrides o;
  o.request(faded(0.5f));
  o.frame();
  const MaterialHandle copy = o.shown();
  // With the entity gone there is no slot left to lead to the copy, so it can only be found and
  // freed through OverrideCopies.
  o.world.despawn(o.entity);
  o.frame();
  EXPECT_FALSE(o.store().contains(copy));
  EXPECT_TRUE(o.store().contains(o.base));
  EXPECT_TRUE(o.copies.copies.empty());
}

TEST(MaterialOverrides, ZmodAloneKeepsAnOpaqueBaseOpaque) {
  Overrides o;
  LookOverride look;
  look.zmod = 16;
  o.request(look);
  o.frame();
  ASSERT_TRUE(o.overridden());
  EXPECT_EQ(o.copy().alpha_mode, (AlphaMode{AlphaModeKind::Opaque, 0.25f}));
  // Each zmod step moves the factor by 2048 / 16777470, so 16 steps give 32768 / 16777470,
  // subtracted from 1. The other depth values are kept.
  EXPECT_EQ(o.copy().params.depth[0], 1.0f - 32768.0f / 16777470.0f);
  EXPECT_EQ(o.copy().params.depth[1], 2.0f);
  EXPECT_TRUE(o.copy().key.depth_mod);
}

TEST(MaterialOverrides, TwoEqualFramesWriteTheCopyOnce) {
  Overrides o;
  LookOverride look = faded(0.5f);
  look.colour = std::array{0.5f, 1.0f, 2.0f};
  o.request(look);
  o.frame();
  // Making and filling the copy raises a single notice; the equal second frame must add none,
  // which shows that the copy is compared before it is written.
  const std::uint64_t after_first = o.store().modified_notices();
  EXPECT_EQ(after_first, 1u);
  o.request(look);
  o.frame();
  EXPECT_EQ(o.store().modified_notices(), after_first);
  // Not cumulative: the same colour again gives the same tint.
  EXPECT_EQ(o.copy().params.tint, (client::render::Vec4{0.25f, 0.6f, 1.4f, 0.5f}));
  // A different request edits the same copy in place.
  const MaterialHandle copy = o.shown();
  o.request(faded(0.25f));
  o.frame();
  EXPECT_EQ(o.shown(), copy);
  EXPECT_EQ(o.store().modified_notices(), after_first + 1);
  // Computed from the base again: the colour of the earlier request is gone and only the alpha, 1
  // * 0.25, differs from the base tint.
  EXPECT_EQ(o.copy().params.tint, (client::render::Vec4{0.5f, 0.6f, 0.7f, 0.25f}));
}

TEST(MaterialOverrides, ChromeFollowsTheFirstThreeDCamera) {
  struct Case {
    std::string name;
    engine::Vec3 camera;
    client::render::Vec4 u;
    client::render::Vec4 v;
  };
  // For the camera at (10, 5, 3), u is the horizontal axis (3, 0, -10) / sqrt(109) and v is the
  // axis at right angles to both u and the line to the camera. The last values are angles:
  // -atan2(10, 3) / (2 pi) = -0.20361, and the elevation 0.44663 / pi = 0.14217. Straight above,
  // the horizontal part is zero, so the axes vanish without a division by zero and the elevation
  // gives 0.5.
  const Case cases[] = {
      {"oblique",
       {10.0f, 5.0f, 3.0f},
       {0.28735f, 0.0f, -0.95783f, -0.20361f},
       {-0.41372f, 0.90191f, -0.12412f, 0.14217f}},
      {"straight above", {0.0f, 7.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Overrides o;
    engine::Camera flat_camera;
    // Spawned first, so a search that ignored three_d would pick this camera at the origin and
    // miss the expected values.
    flat_camera.three_d = false;
    o.world.spawn(std::move(flat_camera), engine::GlobalTransform());
    o.camera_at(c.camera);
    o.camera_at(engine::Vec3(-50.0f));  // a later 3D camera does not count
    LookOverride look = faded(0.5f);
    look.chrome = true;
    o.request(look);
    o.frame();
    const GsMaterial& m = o.copy();
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(m.params.chrome_u[i], c.u[i], 1e-5) << i;
      EXPECT_NEAR(m.params.chrome_v[i], c.v[i], 1e-5) << i;
    }
    EXPECT_EQ(m.params.extra[1], 1.0f);
  }
}

TEST(MaterialOverrides, ChromeAloneOrWithoutACameraChangesNothing) {
  Overrides o;
  LookOverride look;
  look.chrome = true;
  o.request(look);
  o.frame();
  EXPECT_FALSE(o.overridden());

  // The fade is enough to create a copy, but with no camera the chrome part is left out: its
  // switch in extra[1] stays 0 and the base axes remain.
  look.fade = 0.5f;
  o.request(look);
  o.frame();
  ASSERT_TRUE(o.overridden());
  EXPECT_EQ(o.copy().params.extra[1], 0.0f);
  EXPECT_EQ(o.copy().params.chrome_u, base_material().params.chrome_u);
}

TEST(MaterialOverrides, DesiredMaterialTable) {
  using V = client::render::Vec4;
  struct Case {
    std::string name;
    LookOverride look;
    GsMaterial base;
    // States only the differences from the base. The test compares whole materials, so each field
    // not named here is required to be unchanged.
    std::function<void(GsMaterial&)> expect;  // applied to the base
  };
  const auto with = [](auto f) {
    LookOverride look;
    f(look);
    return look;
  };
  const std::vector<Case> cases = {
      {"replacement texture beats the swaps", with([](LookOverride& l) {
         l.replacement_texture = kTextureC;
         // This swap matches the base texture and would give B, so a result of C shows that the
         // replacement wins.
         l.texture_swaps = {{kTextureA, kTextureB}};
       }),
       base_material(),
       [](GsMaterial& m) {
         m.base_texture = kTextureC;
         m.params.options[0] = 1.0f;
         m.overlay_texture.reset();
         m.alpha_mode.kind = AlphaModeKind::Blend;
       }},
      {"matching swap", with([](LookOverride& l) {
         // The first pair names the overlay texture, not the base texture, and must be passed
         // over; the second one matches.
         l.texture_swaps = {{kTextureC, kTextureC}, {kTextureA, kTextureB}};
       }),
       base_material(AlphaModeKind::Mask),
       [](GsMaterial& m) {
         m.base_texture = kTextureB;
         m.params.options[0] = 1.0f;
         m.overlay_texture.reset();
         m.alpha_mode.kind = AlphaModeKind::Blend;
       }},
      {"flat unlit flash of a lit material with a colour add", with([](LookOverride& l) {
         l.flat = true;
         l.colour_add = 0.5f;
         l.overlay_texture = kTextureA;
       }),
       base_material(AlphaModeKind::Add, true),
       [](GsMaterial& m) {
         // The flash turns off options[1] and the lightmap and sets light_dir[3] to 2. The overlay
         // comes from the request, and Add blending is kept where Opaque and Mask would become
         // Blend.
         m.params.options[1] = 0.0f;
         m.params.light_dir[3] = 2.0f;
         // Written as a sum so that it rounds just as the code under test does, since the
         // comparison is exact.
         m.params.scale[1] = 0.2f + 0.5f;
         m.params.extra[0] = 1.0f;
         m.lightmap_texture.reset();
         m.overlay_texture = kTextureA;
         m.lit = false;
       }},
      {"item flash and strength on an unlit material", with([](LookOverride& l) {
         l.item_flash = true;
         l.strength = 0.25f;
       }),
       base_material(),
       [](GsMaterial& m) {
         m.params.options[1] = 0.0f;
         m.params.light_dir[3] = 2.0f;
         // On an unlit material, the strength is added to the base's scale[0]: 0.1 + 0.25.
         m.params.scale[0] = 0.1f + 0.25f;
         m.lightmap_texture.reset();
         m.overlay_texture.reset();
         m.alpha_mode.kind = AlphaModeKind::Blend;
       }},
      {"uv transform and colour with zmod", with([](LookOverride& l) {
         l.uv_xform = std::array{2.0f, 0.5f, 3.0f, 0.25f};
         l.colour = std::array{2.0f, 0.5f, 0.0f};
         l.zmod = -8;
       }),
       base_material(AlphaModeKind::Premultiplied),
       [](GsMaterial& m) {
         m.params.uv_xform = V{2.0f, 0.5f, 3.0f, 0.25f};
         m.params.extra[2] = 1.0f;
         // The base tint times the colour: 0.5 * 2, 0.6 * 0.5 and 0.7 * 0, with alpha untouched.
         m.params.tint = V{1.0f, 0.3f, 0.0f, 1.0f};
         // A negative zmod raises the factor: -8 steps of 2048 add 16384 / 16777470.
         m.params.depth[0] = 1.0f + 16384.0f / 16777470.0f;
         m.key.depth_mod = true;
         m.overlay_texture.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GsMaterial expected = c.base;
    c.expect(expected);
    Overrides o(c.base);
    o.request(c.look);
    o.frame();
    const GsMaterial got = o.copy();
    EXPECT_EQ(got.params, expected.params);
    EXPECT_EQ(got, expected);
  }
}

TEST(MaterialOverrides, SwapsWithoutTheBaseTextureChangeNothing) {
  for (const bool empty : {false, true}) {
    Overrides o;
    LookOverride look;
    // Texture B is the base's lightmap, so a swap keyed on it must not count as a match; only the
    // base texture is looked up.
    if (!empty) look.texture_swaps = {{kTextureB, kTextureC}};
    o.request(look);
    o.frame();
    EXPECT_FALSE(o.overridden());
    EXPECT_EQ(o.store().size(), 1u);
  }
}

TEST(MaterialOverrides, EntitiesWithoutSlotOrLoadedBaseAreSkipped) {
  Overrides o;
  const engine::Entity bare = o.world.spawn(engine::GlobalTransform());
  o.world.resource_mut<LookOverrides>().entries[bare] = faded(0.5f);
  // The entity still has its slot, but the handle now leads nowhere, so there is nothing to copy
  // from. The bare entity fails earlier because it has no slot.
  o.store().remove(o.base);
  o.request(faded(0.5f));
  o.frame();
  EXPECT_EQ(o.store().size(), 0u);
  EXPECT_FALSE(o.overridden());
  EXPECT_TRUE(o.world.resource<LookOverrides>().entries.empty());
}

}  // namespace
}  // namespace zef::play
