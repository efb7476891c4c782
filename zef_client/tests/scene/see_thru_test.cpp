/*
 * Checks how a player's see-through record turns into what is shown inside a chest.
 * see_thru_content maps a record to a chest index and a model name, and place_see_thru applies the
 * records to the world. It shows a view and a frame for a looking player, and swaps the chest's
 * materials for blended copies while someone looks. The swap is remembered in ThroughChest, so
 * repeated runs must not swap again, and the last player to look away triggers the restore.
 */
#include "zef/client/scene/see_thru.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;
using MeshMaterial = engine::MeshMaterial3d<GsMaterial>;

// Both chests share one matrix, a uniform scale with a translation of 3 in x, so view and frame
// sizes can be compared with the scale. Definition 0 gets a name ending in 0xFF, a byte that is
// never valid in UTF-8.
core::Game game_with_chests(float scale) {
  core::Game game;
  game.items.instances.resize(2);
  core::Mat4 m = core::kIdentity4;
  m[0] = scale;
  m[5] = scale;
  m[10] = scale;
  m[12] = 3.0f;
  for (auto& item : game.items.instances) core::items::set_instance_matrix(item, m);
  auto defs = std::make_shared<std::vector<core::ItemDef>>(1);
  const std::string name = "GEM\xFF";
  // The name field of a definition starts at byte 40.
  for (std::size_t i = 0; i < name.size(); ++i) {
    (*defs)[0].set_u8(40 + i, static_cast<std::uint8_t>(name[i]));
  }
  game.items.defs = core::ItemDefs(std::shared_ptr<const std::vector<core::ItemDef>>(defs));
  return game;
}

// A player's see-through record as the game's power-up step leaves it.
core::SeeThruRecord looking(std::int32_t active, std::uint64_t chest, std::uint64_t kind,
                            std::uint64_t definition) {
  return {.active = active,
          .container = chest,
          .view_kind = kind,
          .shown_def = definition,
          .content = static_cast<std::int32_t>(definition)};
}

TEST(SeeThru, ContentOfARecord) {
  core::Game game = game_with_chests(1.0f);
  struct Case {
    std::string name;
    core::SeeThruRecord record;
    std::uint64_t player;
    std::optional<std::pair<std::uint64_t, std::string>> content;
  };
  // View kind 0 gives the death icon, 1 the key ring, 2 the name of the shown definition, and 3
  // nothing. Chest 7 is returned although the game has two, so the index is not checked at this
  // stage. The bytes EF BF BD are the UTF-8 form of U+FFFD, the replacement character.
  const std::vector<Case> cases = {
      {"inactive", looking(0, 1, 0, 0), 0, std::nullopt},
      {"only the low byte is active", looking(0x100, 1, 0, 0), 0, std::nullopt},
      {"death icon", looking(1, 1, 0, 0), 0, std::pair{1ULL, std::string("DEATH_ICON")}},
      {"key ring", looking(1, 7, 1, 0), 0, std::pair{7ULL, std::string("KEYRING")}},
      {"definition name, invalid byte replaced", looking(1, 0, 2, 0), 0,
       std::pair{0ULL, std::string("GEM\xEF\xBF\xBD")}},
      {"definition past the table", looking(1, 0, 2, 1), 0, std::nullopt},
      {"nothing", looking(1, 0, 3, 0), 0, std::nullopt},
      {"no such player", looking(1, 0, 1, 0), 4, std::nullopt},
  };
  for (const Case& c : cases) {
    // Every record goes to player 0; the last case asks for player 4, who has none.
    game.seethru[0] = c.record;
    EXPECT_EQ(see_thru_content(game, c.player), c.content) << c.name;
  }
}

// A small world with one chest: mirror root, then the slot of item 1, then an opaque mesh, then an
// additive mesh below that one. The handles of both original materials are kept for comparing
// after a swap.
struct Scene {
  engine::World world;
  core::Game game;
  PackageMap packages;
  PackageAssetMap assets;
  client::render::MaterialStore materials;
  MaterialVariants variants;
  PendingEmitters pending;
  engine::Entity chest_mesh{};
  engine::Entity add_mesh{};
  client::render::MaterialHandle opaque{};
  client::render::MaterialHandle add{};

  explicit Scene(float scale) : game(game_with_chests(scale)) {
    const engine::Entity mirror = world.spawn(MirrorRoot{});
    // Item 1 is the chest the tests name as container 1; the slot is how place_see_thru gets from
    // that index to the meshes.
    const engine::Entity slot = world.spawn(Slot{std::nullopt, 1, SlotKind::Item});
    engine::hierarchy::set_parent(world, slot, mirror);
    opaque = materials.add(GsMaterial{});
    GsMaterial blended;
    blended.alpha_mode = {AlphaModeKind::Add};
    add = materials.add(blended);
    chest_mesh = world.spawn(MeshMaterial{opaque});
    add_mesh = world.spawn(MeshMaterial{add});
    engine::hierarchy::set_parent(world, chest_mesh, slot);
    // Nested under the chest mesh rather than the slot, so a swap or restore has to handle deeper
    // descendants too.
    engine::hierarchy::set_parent(world, add_mesh, chest_mesh);
    run();  // creates the views and frames
  }
  void run() {
    place_see_thru(world, {game, packages, assets, {}}, {materials, variants, pending});
  }
  // The handle on the mesh must still be alive in the store, since the result of the lookup is
  // dereferenced directly.
  const GsMaterial& material_of(engine::Entity e) {
    return *materials.get(world.get<MeshMaterial>(e)->material);
  }
};

TEST(SeeThru, TwoPlayersOnOneChestSwapOnceAndRestoreOnce) {
  Scene s(2.0f);
  std::size_t views = 0;
  for (auto [view] : s.world.query<const SeeThruView&>()) views += view.player < 4 ? 1 : 0;
  EXPECT_EQ(views, 4U);
  // Counted after the constructor's run, so a later difference comes from see-through copies
  // alone.
  const std::size_t before = s.materials.size();
  // Players 0 and 2 look into the same chest, which must lead to a single swap.
  s.game.seethru[0] = looking(1, 1, 1, 0);
  s.game.seethru[2] = looking(1, 1, 1, 0);
  s.run();
  ASSERT_TRUE(s.world.has<ThroughChest>(s.chest_mesh));
  // Had the second player caused another swap, the saved handle would be the first copy and the
  // original would be lost.
  EXPECT_EQ(s.world.get<ThroughChest>(s.chest_mesh)->saved, s.opaque);
  // An opaque material turns into a blended one that sorts nearer, while an additive one keeps its
  // mode.
  EXPECT_EQ(s.material_of(s.chest_mesh).alpha_mode.kind, AlphaModeKind::Blend);
  EXPECT_TRUE(s.material_of(s.chest_mesh).key.sort_nearer);
  EXPECT_EQ(s.material_of(s.add_mesh).alpha_mode.kind, AlphaModeKind::Add);
  const std::size_t copies = s.materials.size();
  // Running again with the same records must neither add copies nor overwrite the saved handle.
  s.run();
  EXPECT_EQ(s.materials.size(), copies);
  EXPECT_EQ(s.world.get<ThroughChest>(s.chest_mesh)->saved, s.opaque);

  for (auto [view, visibility, place] :
       s.world.query<const SeeThruView&, const engine::Visibility&, const engine::Transform&>()) {
    const bool looking = view.player == 0 || view.player == 2;
    EXPECT_EQ(visibility, looking ? engine::Visibility::kInherited : engine::Visibility::kHidden);
    if (looking) {
      EXPECT_EQ(view.name, "KEYRING");
      // The view is 0.65 of the chest's scale: 2 x 0.65 = 1.3.
      EXPECT_FLOAT_EQ(place.scale.y, 1.3f);
    }
  }
  for (auto [frame, visibility, place, face] :
       s.world.query<const SeeThruFrame&, const engine::Visibility&, const engine::Transform&,
                     const CameraFace&>()) {
    if (frame.player != 0) continue;
    EXPECT_EQ(visibility, engine::Visibility::kInherited);
    // The frame takes the chest's full scale, and its pivot takes the chest's x of 3.
    EXPECT_FLOAT_EQ(place.scale.x, 2.0f);
    EXPECT_FLOAT_EQ(place.scale.z, 2.0f);
    EXPECT_FLOAT_EQ(face.pivot[0], 3.0f);
  }

  // Both players have to stop looking; one remaining record would still need the swapped
  // materials.
  s.game.seethru[0].active = 0;
  s.game.seethru[2].active = 0;
  s.run();
  EXPECT_FALSE(s.world.has<ThroughChest>(s.chest_mesh));
  EXPECT_FALSE(s.world.has<ThroughChest>(s.add_mesh));
  // The original handles come back, not equal copies, so anything else that shares them still
  // matches.
  EXPECT_EQ(s.world.get<MeshMaterial>(s.chest_mesh)->material, s.opaque);
  EXPECT_EQ(s.world.get<MeshMaterial>(s.add_mesh)->material, s.add);
  EXPECT_EQ(s.materials.size(), before) << "the see-through copies are freed";
}

// The view of a chest index past the items is left as it was; its frame
// hides, and the chest is no longer shown through.
TEST(SeeThru, ChestIndexPastTheItemsLeavesTheViewUnchanged) {
  Scene s(1.0f);
  s.game.seethru[1] = looking(1, 1, 1, 0);
  s.run();
  // The game has two items, so index 9 names no chest.
  s.game.seethru[1].container = 9;
  s.run();
  for (auto [view, visibility, place] :
       s.world.query<const SeeThruView&, const engine::Visibility&, const engine::Transform&>()) {
    // Player 1's view keeps its last name, size and visibility, since there is no chest to place
    // it by.
    const bool kept = view.player == 1;
    EXPECT_EQ(visibility, kept ? engine::Visibility::kInherited : engine::Visibility::kHidden)
        << view.player;
    if (kept) {
      EXPECT_EQ(view.name, "KEYRING");
      // Chest scale 1 gives 1 x 0.65, left over from the first run.
      EXPECT_FLOAT_EQ(place.scale.y, 0.65f);
    }
  }
  for (auto [frame, visibility] : s.world.query<const SeeThruFrame&, const engine::Visibility&>()) {
    EXPECT_EQ(visibility, engine::Visibility::kHidden) << frame.player;
  }
  // Nobody looks into chest 1 any more, so its material is restored even though the view is still
  // visible.
  EXPECT_FALSE(s.world.has<ThroughChest>(s.chest_mesh));
  EXPECT_EQ(s.world.get<MeshMaterial>(s.chest_mesh)->material, s.opaque);
}

}  // namespace
}  // namespace zef::play
