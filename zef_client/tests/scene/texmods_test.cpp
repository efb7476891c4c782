/*
 * Checks how a package's texture modifiers become running texture animations. texmod_entries turns
 * a modifier into a list of frame images or a scroll, looking images up by number or by name, and
 * skips what it cannot resolve. spawn_package_texmods queues an entity per package that has usable
 * entries; it exists in the world once the commands are applied. The last test runs this together
 * with despawn_scene_roots, as successive level changes would.
 */
#include "zef/client/scene/texmods.hpp"

#include <gtest/gtest.h>

#include "zef/client/session/tear_down.hpp"
#include "zef/engine/transform.hpp"

#include "scene_fixture.hpp"
#include "zef/client/textures/texfilter.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

// The handle carries the image number, so comparing handles shows which image was picked.
engine::ImageHandle image(std::uint32_t n) {
  return engine::ImageHandle{n, 1};
}

// The defaults describe a modifier that no tree owns and that names no image; 30 and 7 come out as
// period and phase. A first number of -1 asks for a lookup by name.
formats::TexmodEntry modifier(std::int32_t base, std::int32_t first, std::int16_t count,
                              std::string name = "", std::int16_t owner = -1) {
  formats::TexmodEntry m;
  m.lead = owner;
  m.second_name = std::move(name);
  m.values = {base, first, 30, 7};
  m.pair = {count, 0};
  return m;
}

std::map<std::uint16_t, engine::ImageHandle> images_numbered(std::vector<std::uint16_t> numbers) {
  std::map<std::uint16_t, engine::ImageHandle> images;
  for (std::uint16_t n : numbers) images.emplace(n, image(n));
  return images;
}

TEST(Texmods, FrameLists) {
  // Number 12 is left out to make a gap, and 0xFFFF is the highest number an image can have.
  const auto images = images_numbered({1, 10, 11, 13, 0xFFFF});
  const std::map<std::string, std::uint16_t> names = {{"TEN", 10}};
  // A missing frame is left out and the rest stay, but a list with no frame at all drops the
  // modifier. Counting nine numbers from -7 passes through 0 to 1 and finds image 1. On the way,
  // -1 must not be cut to 16 bits, or it would match image 0xFFFF. From 0xFFFE, the third number
  // is 0x10000, which no image can have.
  const struct {
    const char* what;
    formats::TexmodEntry m;
    std::optional<std::vector<std::uint32_t>> frames;  // none: skipped
  } cases[] = {
      {"count 0", modifier(1, 10, 0), std::vector<std::uint32_t>{10}},
      {"count 1", modifier(1, 10, 1), std::vector<std::uint32_t>{10}},
      {"count -1", modifier(1, 10, -1), std::vector<std::uint32_t>{10}},
      {"count -3", modifier(1, 10, -3), std::vector<std::uint32_t>{10, 11}},
      {"12 missing", modifier(1, 10, 4), std::vector<std::uint32_t>{10, 11, 13}},
      {"by name", modifier(1, -1, 2, "TEN"), std::vector<std::uint32_t>{10, 11}},
      {"unknown name", modifier(1, -1, 2, "NONE"), std::nullopt},
      {"ignored -4", modifier(1, -4, 1), std::nullopt},
      {"ignored -6", modifier(1, -6, 1), std::nullopt},
      {"wraps past 2^32", modifier(1, -7, 9), std::vector<std::uint32_t>{1}},
      {"past 0xFFFF", modifier(1, 0xFFFE, 3), std::vector<std::uint32_t>{0xFFFF}},
      {"no frame", modifier(1, 20, 2), std::nullopt},
      {"base missing", modifier(2, 10, 1), std::nullopt},
      {"base out of range", modifier(0x10000, 10, 1), std::nullopt},
      {"owned by a tree", modifier(1, 10, 1, "", 0), std::nullopt},
  };
  for (const auto& c : cases) {
    // One modifier at a time, so entry 0 can belong to no other case.
    const formats::TexmodEntry list[] = {c.m};
    const auto entries = texmod_entries(list, {names, images}, {});
    if (!c.frames) {
      EXPECT_TRUE(entries.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(entries.size(), 1u) << c.what;
    std::vector<engine::ImageHandle> expected;
    for (std::uint32_t n : *c.frames) expected.push_back(image(n));
    EXPECT_EQ(entries[0].frames, expected) << c.what;
    EXPECT_EQ(entries[0].target, image(1)) << c.what;
    EXPECT_EQ(entries[0].period, 30);
    EXPECT_EQ(entries[0].phase, 7);
    // The count is passed on as written, so -3 stays -3 and 4 stays 4 although three frames were
    // found.
    EXPECT_EQ(entries[0].count, c.m.pair[0]);
  }
}

TEST(Texmods, Scrolls) {
  const auto images = images_numbered({5});
  const std::map<std::string, std::uint16_t> names;
  // First numbers -2 and -3 ask for a scroll of the base image along component 0 or 1, so no frame
  // list is made.
  const formats::TexmodEntry list[] = {modifier(5, -2, 0), modifier(5, -3, 0)};
  const auto entries = texmod_entries(list, {names, images}, {});
  ASSERT_EQ(entries.size(), 2u);
  for (std::uint8_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(entries[i].frames);
    EXPECT_EQ(entries[i].image, image(5));
    EXPECT_EQ(entries[i].component, i);
  }
}

TEST(Texmods, NamedFramesFromAnotherPackage) {
  // The package has its own images 40 and 41, which must not be taken once the name is found
  // elsewhere.
  const auto own_images = images_numbered({1, 40, 41});
  const std::map<std::string, std::uint16_t> own_names = {{"OTHER", 99}};
  PackageAssets skipped;  // earlier, without the name
  PackageAssets other;
  other.numbers_by_name = {{"FLAME", 40}};
  other.images_by_number = {{40, image(400)}, {41, image(410)}};
  const PackageAssets* others[] = {&skipped, &other};
  const formats::TexmodEntry list[] = {modifier(1, -1, 2, "FLAME")};
  const auto entries = texmod_entries(list, {own_names, own_images}, others);
  ASSERT_EQ(entries.size(), 1u);
  // Both the number and the images come from the package that knows the name, while the target is
  // still the modifier's own base image.
  EXPECT_EQ(entries[0].frames, (std::vector{image(400), image(410)}));
  EXPECT_EQ(entries[0].target, image(1));
}

TEST(Texmods, SpawnsOneEntityPerPackageWithEntries) {
  scene_test::SceneWorld scene;
  PackageAssetMap assets;
  assets.packages["A"].images_by_number = images_numbered({1, 2});
  assets.packages["A"].texmods = {modifier(1, 2, 1), modifier(1, -2, 0)};
  assets.packages["B"].images_by_number = images_numbered({1});
  assets.packages["B"].texmods = {modifier(1, -5, 1)};  // all ignored
  assets.packages["C"].texmods = {modifier(1, 2, 1)};   // not in the list
  // A name without loaded assets is passed over.
  const std::vector<std::string> names = {"A", "B", "missing"};
  spawn_package_texmods(scene.commands, assets, names);
  scene.apply();
  std::vector<std::size_t> sizes;
  for (auto [mods] : scene.world.query<const TexMods&, engine::With<LevelEntity>>()) {
    sizes.push_back(mods.entries.size());
    EXPECT_EQ(mods.generation, client::texfilter::settings_generation());
  }
  // Package A gives one entity with two entries. B has nothing usable and gets no entity, not an
  // empty one.
  EXPECT_EQ(sizes, std::vector<std::size_t>{2});
  spawn_package_texmods(scene.commands, assets, {});
  // The earlier commands were already applied, so anything in the queue would come from the call
  // with no names.
  EXPECT_TRUE(scene.queue.empty());
}

// The animations have no parent: a level change's removal still takes them,
// so two changes leave the one set of the level in play.
TEST(Texmods, ALevelChangeLeavesOnlyTheNewLevelsAnimations) {
  scene_test::SceneWorld scene;
  PackageAssetMap assets;
  assets.packages["A"].images_by_number = images_numbered({1, 2});
  assets.packages["A"].texmods = {modifier(1, 2, 1)};
  const std::vector<std::string> names = {"A"};
  // Carries no level marker, so the removal has to leave it alone.
  const engine::Entity kept = scene.world.spawn(engine::Transform{});
  for (int change = 0; change < 3; ++change) {
    // The old animations go before the new ones are applied; in the other order the removal would
    // take the new set as well.
    despawn_scene_roots(scene.world);
    spawn_package_texmods(scene.commands, assets, names);
    scene.apply();
  }
  const auto animations = [&scene] {
    std::size_t count = 0;
    for (auto [mods] : scene.world.query<const TexMods&>()) count += mods.entries.size();
    return count;
  };
  // Three rounds each add one entry, so a removal that missed them would leave three.
  EXPECT_EQ(animations(), 1u);
  EXPECT_TRUE(scene.world.contains(kept)) << "an entity of no level stays";
  despawn_scene_roots(scene.world);
  EXPECT_EQ(animations(), 0u) << "none goes back to the menu";
}

}  // namespace
}  // namespace zef::play
