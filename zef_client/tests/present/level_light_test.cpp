/*
 * Checks how a level's light is read from its raw record and then written into stored materials.
 * level_light turns a game into an optional LevelLight, and light_materials copies such a light
 * into a MaterialStore, with a LevelLightState kept between calls so that unchanged frames cost
 * nothing. The tests tell a write from a mere comparison by the store's count of modified notices,
 * so the order of calls inside a test matters.
 */
#include "zef/client/present/level_light.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zef::play {
namespace {

using client::render::GsMaterial;
using client::render::MaterialHandle;
using client::render::MaterialStore;
using client::render::Vec4;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A game with a full level record lighting along (x, y, z) with colour
// (0.5, 0.25, 1) at intensity 2, and ambient values.
core::Game lit_game(float x, float y, float z) {
  core::Game game;
  game.level_record = core::ByteRecord(268);
  // Seven consecutive floats fill bytes 240 to 267, which is why the record is exactly 268 bytes
  // long.
  game.level_record.set_f32(240, x);
  game.level_record.set_f32(244, y);
  game.level_record.set_f32(248, z);
  game.level_record.set_f32(252, 0.5f);
  game.level_record.set_f32(256, 0.25f);
  game.level_record.set_f32(260, 1.0f);
  game.level_record.set_f32(264, 2.0f);
  game.fade_out = 0.9f;
  game.fade_out_level = 0.5f;
  game.fade_level = 0.5f;
  game.fade_scale = 0.8f;
  game.stage_end_fade = 0.5f;
  return game;
}

GsMaterial material(bool lit) {
  GsMaterial m;
  m.lit = lit;
  return m;
}

TEST(LevelLight, RecordsShorterThanTheLightAreIgnored) {
  core::Game game = lit_game(1.0f, 0.0f, 0.0f);
  // One byte short: the last float, at 264, no longer fits, and the whole light is refused instead
  // of being read in part.
  game.level_record = core::ByteRecord(267);
  EXPECT_FALSE(level_light(game, false).has_value());
}

TEST(LevelLight, DirectionColourAndFlashes) {
  struct Case {
    std::string name;
    std::array<float, 3> raw;
    bool reduce;
    float fade_level;
    std::array<float, 3> direction;
    float ambient;
    float fade_add;
  };
  // (1, 2, 2) has squared length 9, so normalising divides by 3 and gives (1/3, -2/3, -2/3) after
  // the flips. A zero vector has no direction and falls back to (0, 1, 0).
  const float third = 1.0f / std::sqrt(9.0f);
  // With fade_level at 0.5, reduction takes 0.35 off both values: ambient 0.9 becomes 0.55 and
  // fade_add 0.5 becomes 0.15. With fade_level at 0 the flag changes neither.
  const Case cases[] = {
      {"axes flipped in y and z",
       {1.0f, 2.0f, 2.0f},
       false,
       0.5f,
       {third, -2.0f * third, -2.0f * third},
       0.9f,
       0.5f},
      {"zero direction", {0.0f, 0.0f, 0.0f}, false, 0.5f, {0.0f, 1.0f, 0.0f}, 0.9f, 0.5f},
      {"reduced flash", {0.0f, 0.0f, 0.0f}, true, 0.5f, {0.0f, 1.0f, 0.0f}, 0.55f, 0.15f},
      {"no flash to reduce", {0.0f, 0.0f, 0.0f}, true, 0.0f, {0.0f, 1.0f, 0.0f}, 0.9f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Game game = lit_game(c.raw[0], c.raw[1], c.raw[2]);
    game.fade_level = c.fade_level;
    const auto light = level_light(game, c.reduce);
    ASSERT_TRUE(light.has_value());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(light->direction[i], c.direction[i]);
    // Colour times intensity: (0.5, 0.25, 1) * 2. These products are exact in binary, so plain
    // equality is enough.
    EXPECT_EQ(light->colour, (std::array{1.0f, 0.5f, 2.0f}));
    EXPECT_FLOAT_EQ(light->ambient, c.ambient);
    EXPECT_FLOAT_EQ(light->fade_add, c.fade_add);
  }
}

TEST(LevelLight, WritesOnlyMaterialsThatDiffer) {
  MaterialStore store;
  const MaterialHandle lit = store.add(material(true));
  const MaterialHandle unlit = store.add(material(false));
  GsMaterial ready = material(false);
  // Equal to the fade_add of the light below, so this unlit material already has its final value
  // and must not be written.
  ready.params.scale[0] = 0.5f;
  const MaterialHandle already = store.add(ready);
  LevelLightState state;
  const LevelLight light{0.9f, {0.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 2.0f}, 0.5f};

  light_materials(store, light, state);
  EXPECT_EQ(store.modified_notices(), 2u);
  EXPECT_EQ(store.get(lit)->params.light_dir, (Vec4{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(store.get(lit)->params.light, (Vec4{1.0f, 0.5f, 2.0f, 0.9f}));
  EXPECT_EQ(store.get(lit)->params.scale[0], 0.0f);
  EXPECT_EQ(store.get(unlit)->params.scale[0], 0.5f);
  EXPECT_EQ(store.get(unlit)->params.light, Vec4{});
  EXPECT_EQ(*store.get(already), ready);

  // Same inputs and material count: nothing is compared, even a changed one.
  store.get_mut(unlit)->params.scale[0] = 0.0f;
  // Read after the manual edit, so a notice raised by get_mut itself cannot be mistaken for a
  // write by light_materials.
  const std::uint64_t before = store.modified_notices();
  light_materials(store, light, state);
  EXPECT_EQ(store.modified_notices(), before);
  EXPECT_EQ(store.get(unlit)->params.scale[0], 0.0f);

  // A new material runs the comparison again; only differing ones are written.
  const MaterialHandle fresh = store.add(material(true));
  light_materials(store, light, state);
  EXPECT_EQ(store.modified_notices(), before + 2);
  EXPECT_EQ(store.get(unlit)->params.scale[0], 0.5f);
  EXPECT_EQ(store.get(fresh)->params.light, (Vec4{1.0f, 0.5f, 2.0f, 0.9f}));
}

TEST(LevelLight, NaNInputsAreComparedEveryFrame) {
  MaterialStore store;
  store.add(material(true));
  LevelLightState state;
  // NaN never equals itself, so neither the remembered inputs nor the stored material can match,
  // and the one material is written again in each frame.
  const LevelLight light{kNaN, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.0f};
  for (std::uint64_t frame = 1; frame <= 3; ++frame) {
    light_materials(store, light, state);
    EXPECT_EQ(store.modified_notices(), frame);
  }
}

}  // namespace
}  // namespace zef::play
