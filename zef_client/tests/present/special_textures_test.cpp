/*
 * Covers animated textures that step through consecutively numbered images of a package. A phase
 * advances with the play state's update counter, a lookup turns package, name and phase into an
 * image handle, and a system files the image as the replacement texture of each entity carrying a
 * SpecialTexmod. The phase lives in a state object outside the world and is shared by all those
 * entities.
 */
#include "zef/client/present/special_textures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"

namespace zef::play {
namespace {

TEST(SpecialTextures, PhaseAdvancesByWholePeriodsCrossed) {
  struct Case {
    std::string name;
    std::uint32_t period;
    std::uint32_t frames;
    std::vector<std::uint64_t> counters;
    std::vector<std::uint32_t> phases;
  };
  // The step is the difference of counter / period, taken modulo the frames. In the last case 19 -
  // 7 = 12 periods pass, and (7 + 12) % 10 = 9. In the case before it, going from 6 to 1 keeps
  // phase 3, then 1 to 2 crosses one period and gives 4.
  const Case cases[] = {
      {"period 4, 3 frames", 4, 3, {4, 8, 12}, {1, 2, 0}},
      {"inside one period", 4, 3, {1, 2, 3, 5}, {0, 0, 0, 1}},
      {"period and frames 0 count as 1", 0, 0, {1, 2, 7}, {0, 0, 0}},
      {"a counter going back keeps the phase", 2, 5, {6, 1, 2}, {3, 3, 4}},
      {"several periods at once", 1, 10, {7, 7, 19}, {7, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpecialPhase state;
    for (std::size_t i = 0; i < c.counters.size(); ++i) {
      advance_special_phase(state, c.counters[i], c.period, c.frames);
      EXPECT_EQ(state.phase, c.phases[i]) << "counter " << c.counters[i];
      // The counter is stored even when it went back, so the next step is measured from the lower
      // value.
      EXPECT_EQ(state.counter, c.counters[i]);
    }
  }
}

constexpr engine::ImageHandle kFirst{10, 0};
constexpr engine::ImageHandle kSecond{11, 0};
constexpr engine::ImageHandle kWrapped{12, 0};

PackageAssetMap weapons() {
  PackageAssetMap map;
  PackageAssets& assets = map.packages["WEAPONS"];
  assets.numbers_by_name = {{"GLOW", 40}, {"EDGE", 65535}, {"LAST", 90}};
  // The phase is added to the number found by name in 16 bits: EDGE at phase 1 is 65535 + 1, which
  // wraps to 0. GLOW at phase 2 asks for 42, which has no image.
  assets.images_by_number = {{40, kFirst}, {41, kSecond}, {65535, kSecond}, {0, kWrapped}};
  return map;
}

TEST(SpecialTextures, TextureOfAPhase) {
  const PackageAssetMap map = weapons();
  EXPECT_EQ(special_texture(map, "WEAPONS", "GLOW", 0), kFirst);
  EXPECT_EQ(special_texture(map, "WEAPONS", "GLOW", 1), kSecond);
  EXPECT_EQ(special_texture(map, "WEAPONS", "EDGE", 1), kWrapped);
  EXPECT_EQ(special_texture(map, "WEAPONS", "GLOW", 2), std::nullopt);
  EXPECT_EQ(special_texture(map, "WEAPONS", "NONE", 0), std::nullopt);
  EXPECT_EQ(special_texture(map, "POWERUPS", "GLOW", 0), std::nullopt);
}

TEST(SpecialTextures, EntitiesShareOnePhaseAndFileReplacementTextures) {
  engine::World world;
  world.insert_resource(weapons());
  world.insert_resource(LookOverrides{});
  PlayState play;
  play.update_counter = 4;
  world.insert_resource(std::move(play));
  const engine::Entity first = world.spawn(SpecialTexmod{"WEAPONS", "GLOW", 2, 4});
  // The period of 1 would give 4 % 2 = 0 and so kFirst if this entity drove the phase, which makes
  // the two outcomes easy to tell apart.
  const engine::Entity second = world.spawn(SpecialTexmod{"WEAPONS", "GLOW", 2, 1});
  const engine::Entity missing = world.spawn(SpecialTexmod{"POWERUPS", "GLOW", 2, 1});
  LookOverride kept;
  kept.fade = 0.5f;
  auto& looks = world.resource_mut<LookOverrides>().entries;
  // An entity whose texture is not found must keep the rest of its override, here the fade, while
  // the old texture of the second one must be replaced.
  looks[missing] = kept;
  looks[second].replacement_texture = kWrapped;

  SpecialPhase state;
  file_special_textures(world, state);
  // Advanced once, with the first entity's period: 4 / 4 = 1 frame.
  EXPECT_EQ(state.phase, 1u);
  const auto& filed = world.resource<LookOverrides>().entries;
  EXPECT_EQ(filed.at(first).replacement_texture, kSecond);
  EXPECT_EQ(filed.at(second).replacement_texture, kSecond);
  EXPECT_EQ(filed.at(missing).replacement_texture, std::nullopt);
  EXPECT_EQ(filed.at(missing).fade, 0.5f);
}

}  // namespace
}  // namespace zef::play
