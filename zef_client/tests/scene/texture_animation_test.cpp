/*
 * Tests animate_textures, which advances the TexMods entries of a world and writes the outcome
 * into images and materials. TexScene holds the world and both stores: a test adds images, spawns
 * entries that refer to their handles, runs updates and reads the component back. Updates count
 * steps either from elapsed seconds, gathered in the component's clock, or from an absolute
 * network step number compared with the one seen before. The last test uses the overload that
 * takes its inputs from world resources.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/textures/texfilter.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;

struct TexScene {
  engine::World world;
  engine::ImageStore images;
  client::render::MaterialStore materials;

  // A pixel has four bytes, all equal to value, so the first byte of data is enough to tell which
  // image was copied into a target.
  engine::ImageHandle image(std::uint8_t value, std::uint32_t size = 1) {
    engine::ImageAsset asset;
    asset.width = size;
    asset.height = size;
    asset.data = std::vector<std::uint8_t>(4 * size * size, value);
    return images.add(std::move(asset));
  }
  client::render::MaterialHandle material(engine::ImageHandle base) {
    GsMaterial m = GsMaterial::create({0, 0, 0, 1}, {}, nullptr);
    m.base_texture = base;
    return materials.add(m);
  }
  // Stamps the current filter generation, so a later update re-copies frames for that reason only
  // once a test changes the number.
  engine::Entity mods(std::vector<TexMod> entries) {
    TexMods m;
    m.entries = std::move(entries);
    m.generation = client::texfilter::settings_generation();
    return world.spawn(std::move(m));
  }
  // Zero seconds is still a full update: it writes the values for the present phase and works off
  // steps left in the clock.
  void run(float seconds) { animate_textures(world, {seconds, false, 0}, images, materials); }
  // The step is a running total, not an increment; the seconds are zero, so only the difference
  // from the previous call can move anything.
  void run_network(std::uint64_t step) {
    animate_textures(world, {0.0F, true, step}, images, materials);
  }
  TexMods& get(engine::Entity e) { return *world.get_mut<TexMods>(e); }
};

TexMod scroll(engine::ImageHandle image, std::int16_t count, std::int32_t phase,
              std::int32_t period = 0, std::uint8_t component = 0) {
  TexMod m;
  m.image = image;
  m.count = count;
  m.phase = phase;
  m.period = period;
  m.component = component;
  return m;
}

TEST(TextureAnimation, TimedStepsKeepTheBacklog) {
  const struct {
    // One update runs at most four steps, so 0.5 s gives 4. 0.1F gives 2 and not 3, because three
    // steps of 0.033333335 add up to 0.100000005, just more than the clock holds.
    float seconds;
    std::uint32_t steps;
  } cases[] = {{1.0F / 30.0F, 1}, {0.1F, 2}, {0.5F, 4}, {1.0F / 60.0F, 0}};
  for (const auto& c : cases) {
    TexScene s;
    const engine::Entity e = s.mods({scroll(s.image(1), 100, 0)});
    s.run(c.seconds);
    EXPECT_EQ(s.get(e).step_counter, c.steps) << c.seconds;
    EXPECT_LT(s.get(e).clock, c.seconds < 0.2F ? 0.033333335F : 1.0F) << c.seconds;
  }
  TexScene s;
  const engine::Entity e = s.mods({scroll(s.image(1), 100, 0)});
  s.run(0.5F);
  // Four steps take 4/30 from 0.5 and leave 0.3666667; time beyond the limit is kept, not dropped.
  EXPECT_NEAR(s.get(e).clock, 0.3666667F, 1e-6);
  s.run(0.0F);  // the backlog runs on later frames
  EXPECT_EQ(s.get(e).step_counter, 8U);
}

TEST(TextureAnimation, NetworkPlayCountsNetworkSteps) {
  TexScene s;
  // The second entry has period 3 and advances on every third step, while period 0 advances on
  // each one.
  const engine::Entity e = s.mods({scroll(s.image(1), 100, 0), scroll(s.image(2), 100, 0, 3)});
  s.run_network(40);  // only records the start
  EXPECT_EQ(s.get(e).step_counter, 0U);
  // 47 - 40 makes seven steps in one update, so the limit of four for timed steps does not hold
  // here.
  s.run_network(47);
  EXPECT_EQ(s.get(e).step_counter, 7U);
  EXPECT_EQ(s.get(e).entries[0].phase, 7);
  EXPECT_EQ(s.get(e).entries[1].phase, 2);  // steps 3 and 6
}

TEST(TextureAnimation, ScrollValues) {
  const struct {
    // The value is the fraction of phase / count with the sign of the count: 6 / 4 = 1.5 leaves
    // 0.5, and 1 / -4 gives -0.25. A count of 0 gives 0 instead of dividing.
    std::int16_t count;
    std::int32_t phase;
    std::uint8_t component;
    float value;
  } cases[] = {
      {4, 1, 0, 0.25F}, {-4, 1, 0, -0.25F}, {-4, 1, 1, -0.25F}, {4, 6, 0, 0.5F}, {0, 3, 0, 0.0F},
  };
  for (const auto& c : cases) {
    TexScene s;
    const engine::ImageHandle image = s.image(1);
    const auto user = s.material(image);
    const auto other = s.material(s.image(2));
    s.mods({scroll(image, c.count, c.phase, 0, c.component)});
    s.run(0.0F);
    const auto& options = s.materials.get(user)->params.options;
    // Component 0 lands in options[2], component 1 in options[3].
    EXPECT_EQ(options[c.component == 0 ? 2 : 3], c.value) << c.count << " " << c.phase;
    // Only materials whose base texture is the scrolled image are written.
    EXPECT_EQ(s.materials.get(other)->params.options[2], 0.0F);
  }
  // Phase 0 of a negative count is -0.0, equal to the 0.0 already there.
  TexScene s;
  const engine::ImageHandle image = s.image(1);
  const auto user = s.material(image);
  s.mods({scroll(image, -4, 0)});
  s.run(0.0F);
  EXPECT_FALSE(std::signbit(s.materials.get(user)->params.options[2]));
}

TEST(TextureAnimation, PhasesWrapAtTheCount) {
  TexScene s;
  const engine::Entity e =
      s.mods({scroll(s.image(1), 4, 0), scroll(s.image(2), 1, 0), scroll(s.image(3), -3, 0)});
  std::vector<std::int32_t> phases;
  for (int step = 1; step <= 5; ++step) {
    // The first call passes step 0 and sets the starting point, so five calls make four steps.
    s.run_network(static_cast<std::uint64_t>(step - 1));
    phases.push_back(s.get(e).entries[0].phase);
    EXPECT_EQ(s.get(e).entries[1].phase, 0);
  }
  EXPECT_EQ(phases, (std::vector<std::int32_t>{0, 1, 2, 3, 0}));
  // A negative count wraps at its magnitude: four steps over 3 run 0, 1, 2, 0, 1.
  EXPECT_EQ(s.get(e).entries[2].phase, 1);
}

TEST(TextureAnimation, FlipbookCopiesTheFrameWhole) {
  TexScene s;
  const engine::ImageHandle target = s.image(0, 2);
  // The frames differ in size from each other and from the 2x2 target, so a copy of the pixels
  // alone would show up as a wrong width.
  std::vector<engine::ImageHandle> frames = {s.image(10, 4), s.image(20, 8), s.image(30, 1)};
  TexMod book;
  book.frames = frames;
  book.target = target;
  book.count = 3;
  book.phase = 2;
  const engine::Entity e = s.mods({book});
  s.run(0.0F);  // first update without a step: frame 0 whatever the phase
  EXPECT_EQ(s.images.get(target)->width, 4U);
  EXPECT_EQ((*s.images.get(target)->data)[0], 10);

  s.run(1.0F / 30.0F);  // phase 2 -> 0
  EXPECT_EQ((*s.images.get(target)->data)[0], 10);
  s.run(1.0F / 30.0F);
  EXPECT_EQ(s.images.get(target)->width, 8U);
  EXPECT_EQ((*s.images.get(target)->data)[0], 20);

  // A filter generation change re-copies without a step.
  (*s.images.get_mut(target)->data)[0] = 99;
  s.run(0.0F);
  // The 99 written by hand survives an update with neither a step nor a new generation, which
  // shows that such an update copies nothing.
  EXPECT_EQ((*s.images.get(target)->data)[0], 99);
  s.get(e).generation += 1;
  s.run(0.0F);
  EXPECT_EQ((*s.images.get(target)->data)[0], 20);
}

// The program's system in a network game: the animations follow the game's
// steps, so a frame in which the game waits for a peer moves nothing, however
// long it lasts; out of a network game they follow the frame time.
TEST(TextureAnimation, TheSystemFollowsTheGameStepsOfANetworkGame) {
  for (const bool network : {true, false}) {
    TexScene s;
    const engine::Entity e = s.mods({scroll(s.image(1), 100, 0)});
    // The system reads its stores from the world, so the image has to be added before they are
    // moved there.
    s.world.insert_resource(std::move(s.images));
    s.world.insert_resource(std::move(s.materials));
    s.world.insert_resource(PlayState{});
    NetPlay net;
    // An engaged game is what selects counting by update_counter over the 200 ms of frame time.
    if (network) net.game.emplace();
    s.world.insert_resource(std::move(net));
    engine::Time time;
    time.advance(std::chrono::milliseconds(200));
    s.world.insert_resource(time);
    s.world.resource_mut<PlayState>().update_counter = 10;
    animate_textures(s.world);  // a network game starts counting here
    animate_textures(s.world);  // a stalled peer: no game step ran
    if (!network) {
      EXPECT_GT(s.get(e).step_counter, 0U) << "the frame time runs it";
      continue;
    }
    EXPECT_EQ(s.get(e).step_counter, 0U);
    s.world.resource_mut<PlayState>().update_counter = 13;
    animate_textures(s.world);
    EXPECT_EQ(s.get(e).step_counter, 3U);
  }
}

}  // namespace
}  // namespace zef::play
