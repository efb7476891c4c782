/*
 * Builds a one-critter game, asset map and world by hand, runs sync_critter_slots over them and
 * reads back what it left on the entities: the parts under a slot, their visibility, transforms
 * and materials. The fixture owns all the state and lends it to the system for one run at a time,
 * so a test edits the critter, runs, and looks at the slot's children. Poses follow the fixture's
 * step counter, so a change of position or matrix needs a higher step before a run takes it up.
 * One test skips the world and calls critter_material_params on a small tree.
 */
#include "zef/client/present/critter_figures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../scene/scene_fixture.hpp"
#include "zef/client/present/figure_parts.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/core/game/animation/node_chain.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

namespace cf = core::critter_field;
using engine::Visibility;

// The model name is 12 characters long, so "HEAD" is cut to "HEA".
constexpr const char* kModel = "OGRE_KING_XY";
// Index of the critter in the game's table, also stored in the slot entity's CritterSlot; the two
// must agree for the slot to find its critter.
constexpr std::size_t kSlot = 1;

// A part as the tests see it: its node, frame and first mesh's object name.
struct Seen {
  std::uint64_t node = 0;
  // Empty for parts of plain nodes; set for the parts of a kind 2 node.
  std::optional<OFrame> frame;
  // Empty when the part has no mesh, "#" and a number for a numbered frame mesh, "?" when the mesh
  // is not in the package.
  std::string object;
  bool operator==(const Seen&) const = default;
};

// Used in failure messages. One of the four OFrame values is not printed, so two parts that print
// alike can still compare unequal.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << s.node << ":" << s.object;
  if (s.frame) os << "@" << s.frame->set << "/" << s.frame->param << "/" << s.frame->frame;
  return os;
}

// One critter set whose TYPE record 0 links a tree of six nodes:
//   0 BODY, 1 ARM (has a "D" object), 2 HEAD, 3 F (kind 2: row 0 one
//   object "X", row 1 four frames of "FR" from base 10), 4 HIDE (flag bit
//   0), 5 GONE (left out once the test says so).
struct CritterScene {
  scene_test::Stores stores;
  PackageAssetMap assets;
  core::Game game = testkit::make_game();
  engine::World world;
  engine::Entity slot;
  CritterTexmods texmods;
  LookOverrides looks;
  MaterialVariants variants;
  // Game step handed to the system; tests raise it by hand, as run() does not.
  std::uint64_t step = 1;

  // Fills the game and the assets from the same tree bytes, so the node numbers in the critter,
  // the animation set and the package all mean the same nodes.
  CritterScene() {
    testkit::AnimTreeFields tree = scene_test::tree_of("CRIT", {"BODY", "ARM", "HEAD"}, kModel);
    // Two sequences, for the clip numbers 0 and 1 that the frame test sets.
    tree.sequences.resize(2);
    testkit::AnimNodeFields frames{.name = "F", .kind = 2};
    // Each entry is a name with its frame count and base: {4, 10} gives four parts for frames 10
    // to 13, drawn with FR, FR1, FR2 and FR3. The names are lower case here, yet they find the
    // package's upper case objects.
    frames.entries = {{"x", {1, 0}}, {"fr", {4, 10}}};
    tree.nodes.push_back(frames);
    tree.nodes.push_back({.name = "HIDE", .extra = 1});
    tree.nodes.push_back({.name = "GONE"});
    std::vector<std::uint8_t> bytes = scene_test::anim_of({tree});
    client::LoadedPackage package = scene_test::loaded_package(
        {"OGRE_KING_XYBOD", "OGRE_KING_XYARM", "OGRE_KING_XYDAR", "OGRE_KING_XYHEA", "X", "FR",
         "FR1", "FR2", "FR3", "OGRE_KING_XYHID", "OGRE_KING_XYGON"},
        bytes);
    AssetStores view = stores.view();
    assets.packages[kModel] = build_package_assets(package, view);
    core::CritterType set;
    // Link 0 points at tree 0, the only tree in the file.
    set.tree_links = {core::CritterTreeLink{core::CritterTreeLink::kLinked, 0}};
    auto anim = std::make_shared<core::CritterAnimSet>();
    anim->file = *package.anim;
    anim->bytes = bytes;
    set.anim = anim;
    game.critters.types.push_back(std::move(set));
    game.critters.table.assign(16, std::nullopt);
    core::CritterInstance c;
    // The matrix has four floats a row, so the diagonal lies 4 * 4 + 4 = 20 bytes apart: offsets
    // 0, 20 and 40 make the three axes a unit matrix.
    for (std::size_t k = 0; k < 3; ++k) c.record.set_f32(cf::kMatrix + 20 * k, 1.0f);
    c.record.set_f32(cf::kPosition, 4.0f);
    // One matrix and one parent per tree node, six of each; a node added to the tree needs an
    // entry in both lists. ARM and HEAD hang below BODY, the rest are roots.
    c.node_matrices.assign(6, core::kIdentity4);
    c.parent_nodes = {-1, 0, 0, -1, -1, -1};
    game.critters.table[kSlot] = std::move(c);
    // Starts hidden, so a visible slot after a run shows that the system set it.
    slot = world.spawn(CritterSlot{kSlot}, engine::Transform{}, Visibility::kHidden);
  }

  // Needs a filled table entry; it must not be called once a test has reset it.
  core::CritterInstance& critter() { return *game.critters.table[kSlot]; }

  // Makes a new system on each call, so whatever lasts between runs lives in the world or the
  // fixture. The deferred commands are applied last, which puts spawned and despawned parts in
  // effect before the test reads them.
  void run() {
    auto system = engine::make_system([this](engine::World& w) {
      sync_critter_slots(w, {game, step, {}, assets, looks, texmods, stores.materials, variants});
    });
    system->run(world);
    system->apply_deferred(world);
  }

  // Parts in child order, which the tests index by position: BODY, ARM, HEAD, the five frame
  // parts, then GONE if it is there.
  std::vector<engine::Entity> parts() {
    const auto* children = world.get<engine::Children>(slot);
    if (children == nullptr) return {};
    return {children->begin(), children->end()};
  }

  // Works backwards from the part's first mesh handle to the object name, by comparing it with the
  // first mesh of each list in the package. Named objects are tried before numbered frame meshes,
  // and the lists must not be empty.
  std::string object_of(engine::Entity part) {
    const auto* meshes = world.get<engine::Children>(part);
    if (meshes == nullptr || meshes->begin() == meshes->end()) return "";
    const engine::MeshHandle mesh = world.get<engine::Mesh3d>(*meshes->begin())->mesh;
    for (const auto& [name, list] : assets.packages[kModel].meshes) {
      if (list.front().mesh == mesh) return name;
    }
    for (const auto& [number, list] : assets.packages[kModel].frame_meshes) {
      if (list.front().mesh == mesh) return "#" + std::to_string(number);
    }
    return "?";
  }

  std::vector<Seen> seen() {
    std::vector<Seen> out;
    for (const engine::Entity part : parts()) {
      const OFrame* frame = world.get<OFrame>(part);
      out.push_back({world.get<TreeNodeIdx>(part)->index,
                     frame ? std::optional<OFrame>(*frame) : std::nullopt, object_of(part)});
    }
    return out;
  }

  // Writes the record only; the caller also raises step, since a pose is taken once per step.
  void at(std::int16_t clip, float frame) {
    critter().record.set_i16(cf::kClipSequence, clip);
    critter().record.set_f32(cf::kClipFrame, frame);
  }
};

TEST(CritterFigures, BuildsTheModelsPartsWithoutFlaggedAndLeftOutNodes) {
  CritterScene s;
  // Key 5 is the node GONE; its presence in the map leaves the node out.
  s.critter().aux_map.emplace(5, 0);
  s.run();
  EXPECT_EQ(*s.world.get<Visibility>(s.slot), Visibility::kVisible);
  // Three plain parts, one for row 0 and four for row 1 make eight. The last OFrame value is true
  // for the row with a single frame.
  const std::vector<Seen> expected = {
      {0, std::nullopt, "OGRE_KING_XYBOD"}, {1, std::nullopt, "OGRE_KING_XYARM"},
      {2, std::nullopt, "OGRE_KING_XYHEA"}, {3, OFrame{0, 0, 0, true}, "X"},
      {3, OFrame{1, 10, 0, false}, "FR"},   {3, OFrame{1, 10, 1, false}, "FR1"},
      {3, OFrame{1, 10, 2, false}, "FR2"},  {3, OFrame{1, 10, 3, false}, "FR3"},
  };
  EXPECT_EQ(s.seen(), expected);
  const CritterSlot& built = *s.world.get<CritterSlot>(s.slot);
  EXPECT_TRUE(built.built);
  EXPECT_EQ(built.alternatives, 0u);
}

TEST(CritterFigures, ABrokenNodeRebuildsThePartsWithItsDObject) {
  CritterScene s;
  s.run();
  const std::vector<engine::Entity> before = s.parts();
  // The eight parts of the test above plus GONE, which is not left out yet.
  ASSERT_EQ(before.size(), 9u);
  // A new left-out node alone keeps the parts.
  s.critter().aux_map.emplace(5, 0);
  // Two runs, so that a rebuild started by either one would show as new entities.
  s.run();
  s.run();
  EXPECT_EQ(s.parts(), before);

  s.critter().aux_list.push_back(1);  // ARM broke
  s.critter().aux_list.push_back(0);  // BODY too, but it has no "D" object
  s.run();
  const std::vector<Seen> now = s.seen();
  ASSERT_EQ(now.size(), 8u);  // GONE is left out now
  EXPECT_EQ(now[0].object, "OGRE_KING_XYBOD");
  // Model name plus "DARM", cut to 15 characters, gives the "DAR" ending.
  EXPECT_EQ(now[1].object, "OGRE_KING_XYDAR");
  // Counts the entries of aux_list, so BODY is included although its object did not change.
  EXPECT_EQ(s.world.get<CritterSlot>(s.slot)->alternatives, 2u);
  // A rebuild replaces the entities instead of reusing them, so handles to old parts go stale.
  for (const engine::Entity old : before) EXPECT_FALSE(s.world.contains(old));
}

TEST(CritterFigures, FramePartsShowAtTheirRowAndFrame) {
  struct Case {
    std::int16_t clip;
    float time;
    std::vector<bool> shown;  // X, then FR + 0..3
  };
  // The time is rounded and the base taken off: 10.6 becomes 11, less 10 is part 1; 13.2 gives
  // part 3. 13.5 becomes 14, past the last frame, and -3 lies before the base, so nothing shows.
  // Clip 0 plays row 0, whose single frame shows at whatever time.
  const std::vector<Case> cases = {
      {1, 10.0f, {false, true, false, false, false}},
      {1, 10.6f, {false, false, true, false, false}},  // rounds to 11
      {1, 12.4f, {false, false, false, true, false}},
      {1, 13.2f, {false, false, false, false, true}},
      {1, 13.5f, {false, false, false, false, false}},
      {1, -3.0f, {false, false, false, false, false}},
      {0, 12.0f, {true, false, false, false, false}},  // one frame: its whole row
      {0, 0.0f, {true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    CritterScene s;
    s.run();
    s.at(c.clip, c.time);
    s.step += 1;
    s.run();
    const std::vector<engine::Entity> parts = s.parts();
    ASSERT_EQ(parts.size(), 9u);
    for (std::size_t k = 0; k < 5; ++k) {
      // The frame parts start at index 3, after BODY, ARM and HEAD.
      EXPECT_EQ(*s.world.get<Visibility>(parts[3 + k]) != Visibility::kHidden, c.shown[k])
          << "clip " << c.clip << " time " << c.time << " part " << k;
    }
    // A plain part is left to follow its slot's visibility.
    EXPECT_EQ(*s.world.get<Visibility>(parts[0]), Visibility::kInherited);
  }
}

TEST(CritterFigures, PosedOncePerGameStep) {
  CritterScene s;
  s.run();
  // The first run spawns the parts; the pose is read after the second, once they exist as
  // entities.
  s.run();
  const engine::Entity arm = s.parts()[1];
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->translation, engine::Vec3(4.0f, 0.0f, 0.0f));
  // The change tick tells a skipped write from one that stored the same value again.
  const auto tick = s.world.get_ref<engine::Transform>(arm)->last_changed();

  s.critter().record.set_f32(cf::kPosition, 9.0f);
  s.run();  // a second frame of the same step
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->translation, engine::Vec3(4.0f, 0.0f, 0.0f));
  EXPECT_EQ(s.world.get_ref<engine::Transform>(arm)->last_changed(), tick);

  s.step += 1;
  s.run();
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->translation, engine::Vec3(9.0f, 0.0f, 0.0f));
}

TEST(CritterFigures, ScaleOnTheAxesAndNonFiniteMatricesKeepTheTransform) {
  CritterScene s;
  // Elements 12 to 14 hold the translation, so 13 is the height.
  s.critter().node_matrices[1][13] = 2.0f;  // ARM 2 above BODY
  s.critter().scales = {0.5f, 0.5f};
  s.run();
  s.run();
  const engine::Entity arm = s.parts()[1];
  // The scale shrinks the offset below the root, 2 * 0.5 = 1, but not the critter's own position,
  // which stays at 4.
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->translation, engine::Vec3(4.0f, 1.0f, 0.0f));
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->scale, engine::Vec3(0.5f));

  // The step is raised as well, so the run does try to pose; the infinite result is dropped and
  // the last good transform stays.
  s.critter().node_matrices[1][13] = std::numeric_limits<float>::infinity();
  s.step += 1;
  s.run();
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->translation, engine::Vec3(4.0f, 1.0f, 0.0f));
}

// The scale goes onto the base matrix's axes before the node chain, which
// composes console-exact: the part sits where the chain over the scaled
// placement puts it, to the bit.
TEST(CritterFigures, TheScaleEntersTheNodeChainOnItsBase) {
  CritterScene s;
  // Factors such as 3 and 0.1 make the products round, so scaling at another point in the chain
  // could end in different bits.
  for (std::size_t k = 0; k < 3; ++k) s.critter().record.set_f32(cf::kMatrix + 20 * k, 3.0f);
  s.critter().node_matrices[1][12] = 0.7f;
  s.critter().node_matrices[1][13] = 1.3f;
  s.critter().scales = {0.1f, 0.1f};
  s.run();
  s.run();
  core::Mat4 base = core::critters::root_matrix(s.game.critters.table, kSlot);
  // Scales elements 0 to 11 except 3, 7 and 11: the three axes, without the fourth column and
  // without the position in the last row.
  for (std::size_t k = 0; k < 12; ++k) {
    if (k % 4 != 3) base[k] = *core::ps2fpu::mul(base[k], 0.1f);
  }
  const auto expected = core::animation::node_chain_matrix(
      s.critter().parent_nodes, s.critter().node_matrices, base, 1, std::nullopt);
  ASSERT_TRUE(expected);
  const engine::Entity arm = s.parts()[1];
  // An exact comparison on purpose; a tolerance would hide a difference in rounding.
  EXPECT_EQ(s.world.get<engine::Transform>(arm)->translation,
            engine::Vec3((*expected)[12], (*expected)[13], (*expected)[14]));
}

TEST(CritterFigures, HiddenOrGoneCrittersKeepTheirParts) {
  CritterScene s;
  s.run();
  const std::vector<engine::Entity> before = s.parts();
  s.critter().hidden = 1;
  s.run();
  EXPECT_EQ(*s.world.get<Visibility>(s.slot), Visibility::kHidden);
  EXPECT_EQ(s.parts(), before);
  s.critter().hidden = 0;
  s.run();
  EXPECT_EQ(*s.world.get<Visibility>(s.slot), Visibility::kVisible);
  EXPECT_EQ(s.parts(), before);

  // With the table entry empty the slot is only hidden; its parts stay under it, as for a hidden
  // critter.
  s.game.critters.table[kSlot].reset();
  s.run();
  EXPECT_EQ(*s.world.get<Visibility>(s.slot), Visibility::kHidden);
  EXPECT_EQ(s.parts(), before);
}

TEST(CritterFigures, AChainMemberIsDrawnByItsHeadsFigure) {
  CritterScene s;
  // A full copy, so the parent index is the one thing that can keep the member from getting parts
  // of its own.
  core::CritterInstance member = s.critter();
  member.parent = kSlot;
  s.game.critters.table[2] = member;
  const engine::Entity member_slot =
      s.world.spawn(CritterSlot{2}, engine::Transform{}, Visibility::kHidden);
  s.run();
  EXPECT_EQ(s.parts().size(), 9u);
  EXPECT_EQ(*s.world.get<Visibility>(member_slot), Visibility::kHidden);
  EXPECT_EQ(s.world.get<engine::Children>(member_slot), nullptr);
}

TEST(CritterFigures, AMissingPackageIsNotRetriedUntilTheModelChanges) {
  CritterScene s;
  PackageAssets kept = std::move(s.assets.packages[kModel]);
  s.assets.packages.clear();
  s.run();
  EXPECT_TRUE(s.parts().empty());
  // A missing package leaves the slot visible with no parts under it.
  EXPECT_EQ(*s.world.get<Visibility>(s.slot), Visibility::kVisible);
  s.assets.packages[kModel] = std::move(kept);
  // The package is back, but nothing about the critter changed, so the failed build stands.
  s.run();
  EXPECT_TRUE(s.parts().empty());
  // A longer aux_list counts as a change of model and sets off a new build. HEAD has no "D"
  // object, so the usual nine parts come out.
  s.critter().aux_list.push_back(2);
  s.run();
  EXPECT_EQ(s.parts().size(), 9u);
}

// A TYPE record whose parameter list is `params` of NODE records (start
// node, parameter).
void give_params(core::CritterType& set,
                 const std::vector<std::pair<std::int16_t, std::uint16_t>>& params,
                 std::int16_t first = 0) {
  core::ByteRecord type(320);
  // The TYPE record holds the number of parameter records at 280 and the index of the first at
  // 282.
  type.set_i16(280, static_cast<std::int16_t>(params.size()));
  type.set_i16(282, first);
  set.types = {type};
  // Blank records fill the places before the first index, so a reader that ignored it would pick
  // up the wrong ones.
  set.nodes.assign(static_cast<std::size_t>(first), core::ByteRecord(80));
  for (const auto& [start, param] : params) {
    core::ByteRecord node(80);
    node.set_i16(20, start);
    node.set_u16(22, param);
    set.nodes.push_back(node);
  }
}

TEST(CritterMaterialParams, EachRecordMarksItsStartNodesSubtreeLaterOnesWin) {
  // Nodes 0 (root) with children 1 and 2, 3 below 1, and 4 another root.
  formats::AnimTree tree;
  const std::int32_t parents[] = {-1, 0, 0, 1, -1};
  for (std::uint32_t i = 0; i < 5; ++i) {
    formats::AnimNode n;
    n.index = i;
    n.parent = parents[i];
    tree.nodes.push_back(n);
  }
  using Params = std::map<std::uint64_t, std::uint16_t>;
  // With {0, 7} then {1, 9}, nodes 0 to 3 get 7, then 1 and its child 3 are overwritten with 9. In
  // the reverse order the root's 7 covers both again. Node 4 is a separate root and stays out.
  const struct {
    std::vector<std::pair<std::int16_t, std::uint16_t>> records;
    std::int16_t first;
    Params wanted;
  } cases[] = {
      {{{0, 7}}, 0, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}},
      {{{0, 7}, {1, 9}}, 0, {{0, 7}, {1, 9}, {2, 7}, {3, 9}}},
      {{{1, 9}, {0, 7}}, 2, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}},
      {{{-1, 7}, {8, 5}, {4, 3}}, 0, {{4, 3}}},  // none, not in the tree, a root
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    core::CritterType set;
    give_params(set, c.records, c.first);
    core::CritterInstance critter;
    EXPECT_EQ(critter_material_params(CritterModel{set, tree, 0}, critter), c.wanted)
        << c.records.size() << " records from " << c.first;
  }
  core::CritterType set;
  give_params(set, {{0, 7}});
  set.types[0].set_i16(282, -1);
  EXPECT_TRUE(critter_material_params(CritterModel{set, tree, 0}, {}).empty()) << "no first";
  set.types[0].set_i16(282, 0);
  // The count says three but the list holds one record; that one still marks nodes 0 to 3, hence
  // four entries.
  set.types[0].set_i16(280, 3);
  EXPECT_EQ(critter_material_params(CritterModel{set, tree, 0}, {}).size(), 4U)
      << "records past the list are skipped";
}

TEST(CritterFigures, PartsTakeTheirNodesMaterialParameter) {
  CritterScene s;
  // ARM is below BODY in the critter's parent_nodes, yet it keeps its own material further down,
  // so the parameter does not spread along that list.
  give_params(s.game.critters.types[0], {{0, 0xFFE0}});  // BODY
  s.run();
  const std::vector<engine::Entity> parts = s.parts();
  ASSERT_EQ(parts.size(), 9u);
  auto material_of = [&](engine::Entity part) {
    const engine::Entity mesh = *s.world.get<engine::Children>(part)->begin();
    return s.world.get<engine::MeshMaterial3d<client::render::GsMaterial>>(mesh)->material;
  };
  const auto& body = s.assets.packages[kModel].meshes.at("OGRE_KING_XYBOD").front();
  const auto& arm = s.assets.packages[kModel].meshes.at("OGRE_KING_XYARM").front();
  EXPECT_EQ(material_of(parts[1]), arm.material) << "no parameter: the mesh's own";
  // The parameter goes into a separate material, as the package's own is shared. Read as signed 16
  // bits, 0xFFE0 is 65504 - 65536 = -32.
  const client::render::MaterialHandle copy = material_of(parts[0]);
  ASSERT_NE(copy, body.material);
  EXPECT_EQ(*s.stores.materials.get(copy),
            client::render::with_zmod(*s.stores.materials.get(body.material),
                                      static_cast<std::int16_t>(0xFFE0)));
}

}  // namespace
}  // namespace zef::play
