/*
 * Checks the path from raw light sources to the point lights for rendering. collect_point_lights
 * takes effect records, game lights and torches, drops unusable ones, mirrors x into world space
 * and caps the list. Torches pass through cluster_torches, whose result stays in a TorchCache
 * between calls, so a test that reuses a cache sees earlier clusters. lights_changed and
 * refresh_point_lights then decide whether the list remembered in SceneLights is replaced.
 */
#include "zef/client/scene/scene_lights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zef::play {
namespace {

using client::render::PointLight;

// Lights sit on the x axis so that a test can recognise each one by its x; the 0.5 comes out as
// the fourth colour component.
GameLight game_light(float x, float radius = 1.0F) {
  return {radius, 0.5F, {x, 0, 0}, {1, 1, 1}};
}

// World x of each light, in order.
std::vector<float> xs(const std::vector<PointLight>& lights) {
  std::vector<float> out;
  for (const PointLight& l : lights) out.push_back(l.position[0]);
  return out;
}

// Builds a 240-byte effect record that is zero except for the colour at byte 0, the radius at 16
// and the end time at 104.
std::vector<std::uint8_t> effect_record(float radius, float end_time, Float3 colour) {
  std::vector<std::uint8_t> r(240);
  std::memcpy(r.data(), colour.data(), 12);
  std::memcpy(r.data() + 16, &radius, 4);
  std::memcpy(r.data() + 104, &end_time, 4);
  return r;
}

TEST(SceneLights, TheNearestEightWhateverTheView) {
  std::vector<GameLight> game;
  // Farthest first, so a nearest-first result cannot come from the input order.
  for (int i = 12; i > 0; --i) game.push_back(game_light(static_cast<float>(i)));
  engine::Frustum nothing;
  nothing.planes.fill({0, 0, 0, -1e9F});  // sees nothing
  TorchCache cache;
  const auto lights = collect_point_lights(
      {.game_lights = game, .eye = Float3{0, 0, 0}, .frustum = nothing, .more_lights = false},
      cache);
  // Game x 1 to 12 turns into world x -1 to -12, and the eight nearest to the eye remain. The
  // frustum rejects everything, yet has no say while more_lights is false.
  EXPECT_EQ(xs(lights), (std::vector<float>{-1, -2, -3, -4, -5, -6, -7, -8}));
  EXPECT_EQ(lights[0].colour, (std::array<float, 4>{1, 1, 1, 0.5F}));
}

TEST(SceneLights, CollectionOrderWithoutACamera) {
  const auto a = effect_record(3.0F, 1.0F, {0.5F, 0.25F, 0});
  const auto ended = effect_record(3.0F, 0.0F, {1, 1, 1});
  const auto no_radius = effect_record(0.0F, 1.0F, {1, 1, 1});
  // One of the four survives: the others have end time 0, radius 0, or the leading flag set.
  std::vector<EffectLightSource> effects = {{false, a, {40, 2, 3}},
                                            {false, ended, {41, 0, 0}},
                                            {false, no_radius, {42, 0, 0}},
                                            {true, a, {43, 0, 0}}};
  std::vector<GameLight> game;
  for (int i = 0; i < 40; ++i) game.push_back(game_light(static_cast<float>(i)));
  // A radius of zero or NaN removes a light, which is why x 1 and 2 are absent below.
  game[1].radius = 0.0F;
  game[2].radius = NAN;
  TorchCache cache;
  const auto eight =
      collect_point_lights({.effects = effects, .game_lights = game, .more_lights = false}, cache);
  // Without an eye nothing is sorted: the effect comes first, then game lights in index order
  // until eight are reached. Game x 0 is negated to -0, which compares equal to 0.
  EXPECT_EQ(xs(eight), (std::vector<float>{-40, -0, -3, -4, -5, -6, -7, -8}));
  EXPECT_EQ(eight[0].position, (std::array<float, 4>{-40, 3, 3, 3}));  // y + 1
  EXPECT_EQ(eight[0].colour, (std::array<float, 4>{0.5F, 0.25F, 0, 2}));
  const auto more = collect_point_lights({.effects = effects, .game_lights = game}, cache);
  // 39 lights are usable, one effect and 38 game lights, so 32 is the cap being reached.
  EXPECT_EQ(more.size(), 32U);
}

TEST(SceneLights, FrustumDropsTouchingSpheresWithMoreLights) {
  engine::Frustum f;
  // Zero normals with a huge positive offset let everything through, leaving plane 0 to decide.
  f.planes.fill({0, 0, 0, 1e9F});
  f.planes[0] = {1, 0, 0, 0};  // keeps world x > 0
  // Game x 3 is world x -3: with radius 3 the sum is exactly 0 (dropped),
  // with 3.5 it is 0.5 (kept).
  const std::vector<GameLight> game = {game_light(3, 3), game_light(3, 3.5F), game_light(-1)};
  TorchCache cache;
  EXPECT_EQ(xs(collect_point_lights({.game_lights = game, .frustum = f}, cache)),
            (std::vector<float>{-3, 1}));
  // With more_lights false the frustum is not applied, so the touching sphere returns as well.
  EXPECT_EQ(
      xs(collect_point_lights({.game_lights = game, .frustum = f, .more_lights = false}, cache))
          .size(),
      3U);
}

TEST(SceneLights, TorchClusters) {
  struct Case {
    float apart;
    std::size_t clusters;
  };
  // The joining distance is exclusive: 2.49 apart merges, exactly 2.5 does not.
  for (const Case c : {Case{2.49F, 1}, Case{2.5F, 2}}) {
    const std::vector<TorchSource> torches = {{{0, 0, 0}, {1, 0, 0}}, {{c.apart, 0, 0}, {0, 1, 0}}};
    const auto clusters = cluster_torches(torches);
    ASSERT_EQ(clusters.size(), c.clusters) << c.apart;
    if (c.clusters == 1) {
      // A merged cluster takes the mean of its torches, here x 1.245 mirrored to -1.245 and half
      // of each colour, and is raised by 1 in y.
      EXPECT_EQ(clusters[0].position, (Float3{-c.apart / 2, 1, 0}));
      EXPECT_EQ(clusters[0].colour, (Float3{0.5F, 0.5F, 0}));
    }
  }
}

TEST(SceneLights, TorchesFlickerAfterTheOtherLights) {
  const std::vector<TorchSource> torches = {{{1, 0, 0}, {1, 0.5F, 0}}};
  const std::vector<GameLight> game = {game_light(5)};
  TorchCache cache;
  for (std::uint64_t step : {0U, 15U, 300U}) {
    const auto lights = collect_point_lights(
        {.game_lights = game, .torches = torches, .eye = Float3{0, 0, 0}, .step = step}, cache);
    // The torch is nearer to the eye than the game light, 1 against 5, but still comes second.
    ASSERT_EQ(lights.size(), 2U);
    EXPECT_EQ(lights[1].position, (std::array<float, 4>{-1, 1, 0, 16}));
    const float k = lights[1].colour[0];
    EXPECT_GE(k, 0.8F);
    EXPECT_LE(k, 1.0F);
    // One flicker factor scales all colour channels, so the hue holds while the brightness varies
    // between 0.8 and 1.
    EXPECT_FLOAT_EQ(lights[1].colour[1], k * 0.5F);
    EXPECT_EQ(lights[1].colour[3], 0.3F);
  }
  // The cache follows the count only: a moved torch keeps its cluster.
  const std::vector<TorchSource> moved = {{{9, 0, 0}, {1, 0.5F, 0}}};
  const auto lights = collect_point_lights({.torches = moved}, cache);
  EXPECT_EQ(lights[0].position[0], -1.0F);
  // The cache still holds a cluster here; the switch must win over it.
  const auto off = collect_point_lights({.torches = moved, .torch_lights = false}, cache);
  EXPECT_TRUE(off.empty());
}

TEST(SceneLights, DisabledEmptiesTheList) {
  const std::vector<GameLight> game = {game_light(5)};
  TorchCache cache;
  EXPECT_TRUE(collect_point_lights({.game_lights = game, .disabled = true}, cache).empty());
}

TEST(SceneLights, ChangeDetection) {
  const PointLight a{{1, 2, 3, 4}, {1, 1, 1, 2}};
  PointLight nan = a;
  // NaN compares unequal to itself, so a list holding one counts as changed even against its own
  // copy.
  nan.colour[1] = NAN;
  PointLight b = a;
  b.position[2] = 3.5F;
  struct Case {
    std::vector<PointLight> last, next;
    bool changed;
  };
  const Case cases[] = {{{}, {}, false},     {{a}, {a}, false},    {{a}, {b}, true},
                        {{a}, {a, a}, true}, {{nan}, {nan}, true}, {{a}, {}, true}};
  for (const Case& c : cases) EXPECT_EQ(lights_changed(c.last, c.next), c.changed);
}

TEST(SceneLights, RefreshRemembersOnlyChanges) {
  SceneLights state;
  const std::vector<GameLight> game = {game_light(5)};
  ASSERT_TRUE(refresh_point_lights({.game_lights = game}, state, nullptr));
  ASSERT_EQ(state.uploaded.size(), 1U);
  // An empty list must replace the remembered one too, or the last light would stay in
  // state.uploaded.
  ASSERT_TRUE(refresh_point_lights({.game_lights = game, .disabled = true}, state, nullptr));
  EXPECT_TRUE(state.uploaded.empty());
}

TEST(SceneLightsDeathTest, ShortEffectRecordsAreFaults) {
  // 100 bytes end before the end time at byte 104, so reading on would leave the record. The call
  // must end the process with the size in its message.
  const std::vector<std::uint8_t> short_record(100);
  const std::vector<EffectLightSource> effects = {{false, short_record, {}}};
  TorchCache cache;
  EXPECT_DEATH(collect_point_lights({.effects = effects}, cache), "effect record of 100 bytes");
}

}  // namespace
}  // namespace zef::play
