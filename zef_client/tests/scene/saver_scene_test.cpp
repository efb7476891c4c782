/*
 * Builds the saver weapons and the menu icon from a small front-end package, then poses the
 * weapons from saver records. The first tests check what build_saver_scene spawns, and that it
 * adds nothing without an arrow tree. The later ones call pose_saver_models, first with a
 * hand-written SaverBlock and then with the saver of a running game. Building queues commands, so
 * the queue must be applied before entities can be looked up.
 */
#include "zef/client/scene/saver_scene.hpp"

#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

// x is 100 at frame 250, 200 at 500 and so on up to frame 1000.
testkit::AnimTrackFields walking_track() {
  testkit::KeyTrackData track{
      .flags = 0x0070,
      .frame_count = 1001,
      .keys = {250, 500, 750, 1000},
      .initial = {0, 0, 0, 0, 0, 0},
      .float_rows = {
          {0, 0, 0, 100, 0, 0}, {0, 0, 0, 200, 0, 0}, {0, 0, 0, 300, 0, 0}, {0, 0, 0, 400, 0, 0}}};
  return testkit::AnimTrackFields::from(track);
}

client::LoadedPackage front_package() {
  testkit::AnimTreeFields arrow = tree_of("ICON_ARROW", {"TIP", "DUMMY"});
  // With no sequence to take a rate from, the arrow is expected to get 30 in MenuIconTree.
  arrow.sequences.clear();
  testkit::AnimTreeFields hammer = tree_of("SAVER_HAM", {"HEAD"});
  // These ticks end up in the hammer's FrontTree and later divide the elapsed ticks into frames.
  // The 1001 frames match the track, so the pose can reach its last key at 1000.
  hammer.sequences[0].ticks_per_frame = 10;
  hammer.sequences[0].frame_count = 1001;
  hammer.nodes[0].kind = 1;
  hammer.nodes[0].tracks = {walking_track()};
  testkit::AnimTreeFields wand = tree_of("SAVER_WND", {"SPARK"});
  // Kind 4 is a particle node, which gets no child entity; the wand's root therefore stays empty.
  wand.nodes[0].kind = 4;
  // The order here fixes the tree indices the tests expect: hammer 0, arrow 1, wand 2. SPARK has
  // no object of its own.
  return loaded_package({"TIP", "DUMMY", "HEAD"}, anim_of({hammer, arrow, wand}));
}

struct SaverWorld {
  scene_test::SceneWorld w;
  scene_test::Stores stores;
  engine::AssetStore<client::render::BlitMaterial> blits;
  client::LoadedPackage package = front_package();

  // The front package may be null. Applying the queue at once lets with() and children() see the
  // new entities as soon as this returns.
  void build(const client::LoadedPackage* front) {
    AssetStores view = stores.view();
    build_saver_scene(w.commands, front, {view, blits});
    w.apply();
  }
  // Collects the entities in query order. Tests rely on that order, taking the hammer as the first
  // SaverNode and the wand as the second.
  template <class Marker>
  std::vector<engine::Entity> with() {
    std::vector<engine::Entity> out;
    for (auto [e] : w.world.query<engine::Entity, engine::With<Marker>>()) out.push_back(e);
    return out;
  }
  std::size_t children(engine::Entity e) {
    const auto* c = w.world.get<engine::Children>(e);
    return c == nullptr ? 0 : c->size();
  }
};

TEST(SaverScene, BuildsHiddenModelsTheIconCameraAndQuad) {
  SaverWorld s;
  ASSERT_TRUE(s.package.anim);
  s.build(&s.package);

  const auto& models = s.w.world.resource<SaverModels>();
  // The slot belongs to the weapon and the value inside names its tree. Slots 0 and 2 stay empty
  // because the package has no tree for them.
  EXPECT_FALSE(models.entries[0]);
  EXPECT_EQ(models.entries[1], (FrontTree{0, 10}));
  EXPECT_FALSE(models.entries[2]);
  EXPECT_EQ(models.entries[3], (FrontTree{2, 1}));
  EXPECT_EQ(s.w.world.resource<MenuIconTree>(), (MenuIconTree{1, 30}));

  const auto roots = s.with<SaverNode>();
  ASSERT_EQ(roots.size(), 2U);
  for (engine::Entity root : roots) {
    EXPECT_EQ(*s.w.world.get<engine::Visibility>(root), engine::Visibility::kHidden);
    EXPECT_EQ(*s.w.world.get<engine::RenderLayers>(root), engine::RenderLayers::layer(3));
  }
  EXPECT_EQ(s.children(roots[0]), 1U);  // the hammer's head
  EXPECT_EQ(s.children(roots[1]), 0U);  // a particle node only

  const auto arrow = s.with<MenuIconNode>();
  ASSERT_EQ(arrow.size(), 1U);
  EXPECT_EQ(s.children(arrow[0]), 2U);  // DUMMY is drawn here
  const engine::Entity tip = (*s.w.world.get<engine::Children>(arrow[0]))[0];
  EXPECT_EQ(*s.w.world.get<engine::RenderLayers>(tip), engine::RenderLayers::layer(2));
  ASSERT_EQ(s.children(tip), 1U);
  const engine::Entity mesh = (*s.w.world.get<engine::Children>(tip))[0];
  EXPECT_TRUE(s.w.world.has<engine::NoFrustumCulling>(mesh));
  EXPECT_EQ(*s.w.world.get<engine::RenderLayers>(mesh), engine::RenderLayers::layer(2));

  std::vector<const engine::Camera*> cameras;
  for (auto [c] : s.w.world.query<const engine::Camera&>()) cameras.push_back(&c);
  ASSERT_EQ(cameras.size(), 1U);
  // The quad samples the image this camera draws, so the camera has to go first; order -1 puts it
  // ahead of one with order 0.
  EXPECT_EQ(cameras[0]->order, -1);
  const auto& target = std::get<engine::ImageTarget>(cameras[0]->target);
  ASSERT_TRUE(target.asset);
  const engine::ImageAsset* image = s.stores.images.get(*target.asset);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 640U);
  EXPECT_EQ(image->height, 448U);
  EXPECT_TRUE(image->render_target);
  // Clearing to zero alpha leaves everything around the arrow transparent when the quad is drawn.
  EXPECT_EQ(cameras[0]->clear_colour, (std::array<float, 4>{0, 0, 0, 0}));

  const auto quad = s.with<MenuIconQuad>();
  ASSERT_EQ(quad.size(), 1U);
  EXPECT_EQ(*s.w.world.get<engine::Visibility>(quad[0]), engine::Visibility::kHidden);
  EXPECT_EQ(*s.w.world.get<engine::RenderLayers>(quad[0]), engine::RenderLayers::layer(1));
  // The 640 by 448 image is stretched to 512 by 384, a ratio of 4 to 3.
  EXPECT_EQ(s.w.world.get<engine::Transform>(quad[0])->scale, engine::Vec3(512, 384, 1));
  const auto* blit = s.blits.get(
      s.w.world.get<engine::MeshMaterial2d<client::render::BlitMaterial>>(quad[0])->material);
  ASSERT_NE(blit, nullptr);
  // The same image handle must be the camera's target and the quad's texture, or the icon would
  // never reach the screen.
  EXPECT_EQ(blit->base_texture, target.asset);
}

TEST(SaverScene, NothingWithoutTheArrow) {
  SaverWorld s;
  // The package does hold a saver tree, which shows that the missing arrow alone stops the whole
  // build.
  client::LoadedPackage no_arrow =
      loaded_package({"HEAD"}, anim_of({tree_of("SAVER_AXE", {"HEAD"})}));
  s.build(&no_arrow);
  s.build(nullptr);
  EXPECT_FALSE(s.w.world.has_resource<SaverModels>());
  EXPECT_FALSE(s.w.world.has_resource<MenuIconTree>());
  EXPECT_TRUE(s.with<SaverNode>().empty());
  EXPECT_EQ(icon_package(std::span(&no_arrow, 1)), nullptr);
}

// Writes a float at a byte offset of a saver record; at + 4 must not exceed kSaverRecordSize.
void put_f32(std::array<std::uint8_t, kSaverRecordSize>& r, std::size_t at, float v) {
  std::memcpy(r.data() + at, &v, 4);
}

TEST(SaverScene, PosesFromTheSaverRecordsAndSwitchesTheCameraLayer) {
  SaverWorld s;
  s.build(&s.package);
  const engine::Entity camera = s.w.world.spawn(
      engine::Transform{}, engine::GlobalTransform(engine::Mat4(1.0F)), FollowCamera{});
  SaverBlock saver;
  saver.running = true;
  auto& hammer = saver.records[1];
  // A non-zero byte at 92 marks the weapon as present.
  hammer[92] = 1;
  const std::int32_t counter = 599;
  std::memcpy(hammer.data() + 52, &counter, 4);
  // The offsets come to 56, 72 and 88, the diagonal of a 3 by 3 matrix with rows of 12 bytes. That
  // makes the rotation the identity and ends right before the presence byte at 92.
  for (std::size_t row = 0; row < 3; ++row) put_f32(hammer, 56 + 12 * row + 4 * row, 1.0F);
  put_f32(hammer, 0, 1.0F);
  put_f32(hammer, 8, 2.0F);
  // Record 3 is a full copy apart from its presence byte, so nothing else can explain why the wand
  // stays hidden.
  saver.records[3] = hammer;
  saver.records[3][92] = 0;  // not present

  pose_saver_models(s.w.world, &saver, &s.package);
  // While the saver runs, the follow camera sees layer 3 alone, the one the weapons are on.
  EXPECT_EQ(*s.w.world.get<engine::RenderLayers>(camera), engine::RenderLayers::layer(3));
  const auto roots = s.with<SaverNode>();
  const engine::Entity ham = roots[0];
  EXPECT_EQ(*s.w.world.get<engine::Visibility>(ham), engine::Visibility::kInherited);
  EXPECT_EQ(*s.w.world.get<engine::Visibility>(roots[1]), engine::Visibility::kHidden);
  // The record's z axis is the camera's -z.
  EXPECT_EQ(s.w.world.get<engine::Transform>(ham)->translation, engine::Vec3(1, 0, -2));

  // 599 counts at 59.94 per second are about 9.99 seconds; at 900 ticks per second and 10 ticks
  // per frame that is about frame 899.4, inside the track.
  const float frame = (599.0F / 59.94F) * 900.0F / 10.0F;
  const auto want =
      client::evaluate_tree_pose(*s.package.anim, 0, s.package.anim_bytes, 0, frame, true);
  const auto start =
      client::evaluate_tree_pose(*s.package.anim, 0, s.package.anim_bytes, 0, 0.0F, true);
  ASSERT_TRUE(want && start);
  // If both poses were equal, the check on the head below would pass even with the counter
  // ignored.
  ASSERT_NE((*want)[0], (*start)[0]);
  const engine::Entity head = (*s.w.world.get<engine::Children>(ham))[0];
  EXPECT_EQ(s.w.world.get<engine::Transform>(head)->translation, engine::Vec3((*want)[0][3]));

  saver.running = false;
  pose_saver_models(s.w.world, &saver, &s.package);
  // The layer component is removed, not set to another layer, which returns the camera to the
  // state it was spawned in.
  EXPECT_FALSE(s.w.world.has<engine::RenderLayers>(camera));
  for (engine::Entity root : roots) {
    EXPECT_EQ(*s.w.world.get<engine::Visibility>(root), engine::Visibility::kHidden);
  }
}

// The program's system poses the weapons from the game's own saver: once
// the idle time starts it and its frames have let the flyers appear, each
// weapon whose tree the front end has shows at its flyer's place.
TEST(SaverScene, TheGamesSaverFramePosesItsWeapons) {
  SaverWorld s;
  s.build(&s.package);
  s.w.world.spawn(engine::Transform{}, engine::GlobalTransform(engine::Mat4(1.0F)), FollowCamera{});
  FrontEnd front;
  front.front_packages.push_back(s.package);
  s.w.world.insert_resource(std::move(front));
  PlayState play;
  play.game = testkit::GameBuilder().mode(core::game_mode::kInPlay).player(0, 1).build();
  core::Game& game = play.game;
  game.player_state.controls = core::Controls{};
  // One count short of the limit, so the next timer update is the one that starts the saver.
  game.saver.idle = core::saver::kSaverIdleCounts - 1;
  ASSERT_EQ(core::saver::update_timers(game, 2), true);
  // Pads without any input keep the saver from ending, and each of the 60 frames must report it as
  // still running.
  const std::array<core::PadStatus, core::kPorts> pads{};
  for (int frame = 0; frame < 60; ++frame) {
    const auto running = core::saver::run_saver_frame(game, 2, pads);
    ASSERT_TRUE(running.has_value()) << frame << ": " << running.error();
    ASSERT_TRUE(*running) << frame;
  }
  // Until its flyer has started a weapon isn't shown, so the visibility check below depends on
  // this.
  ASSERT_EQ(game.saver.flyers[1].started, 1);
  // The play state is moved into the world here, so the reference game must not be used
  // afterwards; the flyer's position is read from the resource instead.
  s.w.world.insert_resource(std::move(play));

  // This overload takes only the world and finds the saver and the front package in its PlayState
  // and FrontEnd resources.
  pose_saver_models(s.w.world);
  const engine::Entity hammer = s.with<SaverNode>()[0];
  ASSERT_EQ(s.w.world.get<SaverNode>(hammer)->index, 1U);
  EXPECT_EQ(*s.w.world.get<engine::Visibility>(hammer), engine::Visibility::kInherited);
  const core::Vec3& at = s.w.world.resource<PlayState>().game.saver.flyers[1].position;
  EXPECT_EQ(s.w.world.get<engine::Transform>(hammer)->translation,
            engine::Vec3(at[0], at[1], -at[2]));
}

}  // namespace
}  // namespace zef::play
