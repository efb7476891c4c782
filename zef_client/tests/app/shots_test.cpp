/*
 * Checks what a frame plan leads to: padded file names, the text of a scene dump and requests for
 * screenshots. SceneWorld fills a world with the same image, mesh and two materials each time, and
 * its spawn() adds entities that use them. The dump tests compare text from such worlds, while the
 * screenshot tests need just the request resource and look at whether a capture is waiting. The
 * hash keys of meshes and textures are tested by themselves because they are embedded in the dump
 * lines.
 */
#include "zef/client/app/shots.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;

// The key test and SceneWorld share this mesh, so changing a vertex or an index can invalidate the
// literal hash expected below.
engine::MeshAsset triangle() {
  engine::MeshAsset mesh;
  mesh.set_positions(std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.indices = {0, 1, 2};
  return mesh;
}

// Five digits is a minimum: 42 gets three zeros in front, while 123456 keeps all six of its
// digits.
TEST(ShotFiles, NamesPadToFiveDigitsAtLeast) {
  EXPECT_EQ(frame_file_name("frame-", 42, ".png"), "frame-00042.png");
  EXPECT_EQ(frame_file_name("frame-", 123456, ".png"), "frame-123456.png");
  EXPECT_EQ(frame_file_name("scene-", 2, ".txt"), "scene-00002.txt");
  EXPECT_FALSE(plan_lists(std::nullopt, 1));
  // The list is neither sorted nor free of duplicates, so the lookup must not depend on either.
  EXPECT_TRUE(plan_lists(FramePlan{{3, 1, 3}, "d"}, 3));
  EXPECT_FALSE(plan_lists(FramePlan{{3, 1, 3}, "d"}, 2));
}

// The hashes are those of an independent SipHash-1-3 (keys 0, 0) over the
// little-endian u64 length and the bytes.
TEST(SceneKeys, MeshAndTextureKeys) {
  EXPECT_EQ(mesh_key(nullptr), "None");
  const engine::MeshAsset mesh = triangle();
  EXPECT_EQ(mesh_key(&mesh), "Some((3, 15421544954094590691))");

  engine::ImageAsset image;
  image.width = 2;
  image.height = 1;
  // Without pixel data the hash is None, and without a sampler so is the last field. Filling both
  // in and setting two mip levels turns the same key into the longer form below.
  EXPECT_EQ(texture_key(&image), "Some((2, 1, None, 1, None))") << "pixels only on the GPU";
  image.data = std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
  image.sampler = engine::ImageSampler{};
  image.sampler->anisotropy_clamp = 16;
  image.sampler->lod_max_clamp = 4.5F;
  image.mip_level_count = 2;
  EXPECT_EQ(texture_key(&image), "Some((2, 1, Some(4853658835938198983), 2, Some((16, 4.5))))");
  EXPECT_EQ(texture_key(nullptr), "None");
}

// Assets are added in the same order in each world, so two SceneWorlds differ just in the entities
// a test spawns. The handles are taken before the stores move into the world.
struct SceneWorld {
  engine::World world;
  engine::ImageHandle base;
  engine::MeshHandle mesh;
  client::render::MaterialHandle opaque;
  client::render::MaterialHandle masked;

  SceneWorld() {
    engine::ImageStore images;
    engine::ImageAsset image;
    image.width = 4;
    image.height = 4;
    base = images.add(image);
    engine::MeshStore meshes;
    mesh = meshes.add(triangle());
    client::render::MaterialStore materials;
    GsMaterial a;
    a.base_texture = base;
    opaque = materials.add(a);
    GsMaterial b;
    b.alpha_mode = {client::render::AlphaModeKind::Mask, 0.25F};
    b.params.tint = {1.0F, 0.5F, 0.25F, 1.0F};
    masked = materials.add(b);
    world.insert_resource(std::move(images));
    world.insert_resource(std::move(meshes));
    world.insert_resource(std::move(materials));
  }
  // x becomes the translation, which is the first part of a dump line to differ between these
  // entities and so decides their order.
  void spawn(client::render::MaterialHandle material, float x, bool visible) {
    world.spawn(engine::Mesh3d{mesh}, engine::MeshMaterial3d<GsMaterial>{material},
                engine::GlobalTransform(glm::translate(engine::Mat4(1.0F), {x, 0.0F, 0.0F})),
                engine::ViewVisibility{visible});
  }
};

TEST(SceneDump, SortedLinesOfTheMeshesInSomeView) {
  SceneWorld first;
  first.spawn(first.masked, 2.0F, true);
  first.spawn(first.opaque, 1.0F, true);
  first.spawn(first.opaque, 5.0F, false);  // out of every view
  SceneWorld second;
  // The same three entities in reverse order. Equal texts therefore mean that the lines are sorted
  // and do not follow the spawn order.
  second.spawn(second.opaque, 5.0F, false);
  second.spawn(second.opaque, 1.0F, true);
  second.spawn(second.masked, 2.0F, true);
  const std::string text = scene_dump_text(first.world);
  EXPECT_EQ(text, scene_dump_text(second.world)) << "independent of the entity order";

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Three entities were spawned, but the one at x = 5 is not visible and gets no line.
  ASSERT_EQ(lines.size(), 2U);
  ASSERT_TRUE(text.ends_with("\n"));
  // The matrix is printed column by column, so the translation comes last. The line for x = 1
  // sorts before the one for x = 2 although it was not spawned first.
  const std::string matrix =
      "[1.000, 0.000, 0.000, 0.000, 0.000, 1.000, 0.000, 0.000, 0.000, 0.000, 1.000, 0.000, ";
  EXPECT_TRUE(lines[0].starts_with(matrix + "1.000, 0.000, 0.000, 1.000] mesh Some((3, "))
      << lines[0];
  EXPECT_NE(lines[0].find(" base Some((4, 4, None, 1, None)) lm None ov None Opaque GsParams { "),
            std::string::npos)
      << lines[0];
  // This material has no base texture. Its cutoff of 0.25 appears inside the mode, and the tint
  // with one decimal at least, so 1 prints as 1.0.
  EXPECT_NE(lines[1].find(" base None lm None ov None Mask(0.25) GsParams { tint: [1.0, 0.5, "
                          "0.25, 1.0], options: [0.0, 0.0, 0.0, 0.0], "),
            std::string::npos)
      << lines[1];
}

TEST(SceneDump, AnEmptySceneIsOneLineFeed) {
  SceneWorld w;
  w.spawn(w.opaque, 5.0F, false);
  // The final line feed is written even with no lines before it, so the text is not empty.
  EXPECT_EQ(scene_dump_text(w.world), "\n");
}

TEST(SceneDump, MissingMaterialAndMeshAreNone) {
  // A missing material gives None for the mode and for the parameters too, hence the three in a
  // row at the end.
  const engine::GlobalTransform at;
  EXPECT_TRUE(scene_line(at, nullptr, nullptr, nullptr)
                  .ends_with("] mesh None base None lm None ov None None None"));
}

TEST(SceneDump, WritesTheListedFramesIntoTheFolder) {
  const testkit::TempDir dir;
  SceneWorld w;
  w.spawn(w.opaque, 1.0F, true);
  const FramePlan plan{{2}, dir.path()};
  // Offers frames 1 to 3 to a plan that lists just 2, so both neighbours must leave no file.
  for (std::uint64_t frame = 1; frame <= 3; ++frame) scene_dump_frame(w.world, plan, frame);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"scene-00002.txt"});
  // Binary mode keeps line ends as they are, so the comparison is byte for byte.
  std::ifstream in(dir.path() / "scene-00002.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, scene_dump_text(w.world));
}

TEST(Screenshots, AskForACaptureOnTheListedFramesOnly) {
  engine::World world;
  world.insert_resource(engine::Screenshots{});
  const FramePlan plan{{1, 3}, "shots"};
  const auto waiting = [&] {
    return world.resource<engine::Screenshots>().wanted(engine::Entity{}, true);
  };
  // The unlisted frame goes first. After a listed one a request would already be waiting, and the
  // check for none could not work.
  screenshot_frame(world, plan, 2);
  EXPECT_FALSE(waiting());
  screenshot_frame(world, plan, 3);
  EXPECT_TRUE(waiting());
  engine::World without;  // no plan, no screenshot resource: nothing
  screenshot_frame(without, std::nullopt, 1);
  screenshot_frame(without, plan, 1);
}

// With the boxes flag, a frame that shows a message box is shot too.
TEST(Screenshots, TheBoxesFlagAlsoShootsEachFrameABoxShows) {
  const struct {
    bool flag, box;
    bool shot;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    engine::World world;
    world.insert_resource(engine::Screenshots{});
    world.insert_resource(PlayState{});
    if (c.box) world.resource_mut<PlayState>().message_box = ModalBox{.lines = {"a"}};
    // Frame 2 is not in the plan's list, so a capture can come just from the flag and the box
    // together; either one alone is not enough.
    screenshot_frame(world, FramePlan{{1}, "shots", c.flag}, 2);
    EXPECT_EQ(world.resource<engine::Screenshots>().wanted(engine::Entity{}, true), c.shot)
        << c.flag << c.box;
  }
}

}  // namespace
}  // namespace zef::play
