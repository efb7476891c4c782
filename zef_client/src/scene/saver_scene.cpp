/*
 * Builds and animates two small scenes from one front-end package: the saver's flying weapons, and
 * a menu arrow that is drawn into an image and shown on a quad. build_saver_scene spawns
 * everything hidden and stores the tree indices as resources. Each frame's flyer state is packed
 * by saver_block into byte records, which pose_saver_models reads back to place the weapon roots
 * relative to the follow camera and to pose their nodes. Render layers keep the weapons, the arrow
 * and the rest of the world apart.
 */
#include "zef/client/scene/saver_scene.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::GsMaterial;

// The position in this list is the index k used everywhere else: in SaverNode, in SaverModels, in
// the flyers and in the block's records. Reordering it would put a weapon on another one's flight.
constexpr std::array<std::string_view, kSaverWeapons> kSaverNames = {"SAVER_AXE", "SAVER_HAM",
                                                                     "SAVER_SWD", "SAVER_WND"};
constexpr std::string_view kArrow = "ICON_ARROW";
constexpr std::int16_t kNoSequenceFrameLength = 30;
constexpr float kQuadAlpha = 0.5019608F;  // 128 / 255
constexpr float kQuadDepth = 50.0F;
constexpr float kQuadWidth = 512.0F;
constexpr float kQuadHeight = 384.0F;
constexpr float kSaverFrameRate = 59.94F;
constexpr float kTicksPerSecond = 900.0F;

// Saver record fields.
constexpr std::size_t kTranslation = 0;
// Byte offsets shared by saver_block, which writes them, and pose_saver_models, which reads them.
// The nine rotation floats fill bytes 56 to 91, directly before the present byte at 92.
constexpr std::size_t kCounter = 52;
constexpr std::size_t kRotationRows = 56;
constexpr std::size_t kPresent = 92;

std::vector<TreeNodeRecord> tree_records(const client::LoadedPackage& package,
                                         const PackageAssets& assets,
                                         const formats::AnimTree& tree) {
  std::vector<TreeNodeRecord> records;
  for (const formats::AnimNode& node : tree.nodes) {
    push_node_records(package.anim_bytes, assets, tree, node, node.translation, records);
  }
  return records;
}

// The root's node entities and their mesh entities, all on `layer`.
void spawn_tree(engine::Commands& commands, engine::Entity root,
                const std::vector<TreeNodeRecord>& records, unsigned layer) {
  const engine::RenderLayers layers = engine::RenderLayers::layer(layer);
  for (const TreeNodeRecord& record : records) {
    // Posing finds nodes by their index, so a record without one is left out, and emitter records
    // are left out too.
    if (!record.node_index || std::holds_alternative<EmitterContent>(record.content)) continue;
    const engine::Entity node =
        commands
            .spawn(TreeNodeIdx{*record.node_index},
                   engine::Transform::from_translation(
                       {record.position[0], record.position[1], record.position[2]}),
                   engine::Visibility::kInherited, layers)
            .set_parent(root)
            .id();
    // Meshes hang below the node with an identity transform, so moving the node carries all its
    // parts along. The layer is set on every entity here, not just on the root.
    for (const MeshPart& part : record.parts) {
      commands
          .spawn(engine::Mesh3d{part.mesh}, engine::MeshMaterial3d<GsMaterial>{part.material},
                 engine::Transform{}, engine::Visibility::kInherited,
                 engine::VisibilityClass::of<engine::Mesh3d>(), layers, engine::NoFrustumCulling{})
          .set_parent(node);
    }
  }
}

// Assembles the value from little-endian bytes, so no alignment is needed: 00 00 80 3F gives 1.0.
// The caller must make sure that four bytes exist from the given offset.
float f32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
  return std::bit_cast<float>(v);
}

}  // namespace

// Only the first sequence counts, which matches pose_saver_models evaluating sequence 0; a tree
// without sequences uses 30.
std::int16_t tree_frame_length(const formats::AnimTree& tree) {
  return tree.sequences.empty() ? kNoSequenceFrameLength : tree.sequences.front().ticks_per_frame;
}

// Returns the first package that holds the ICON_ARROW tree, or null. The pointer refers into the
// caller's span and lives no longer than its elements.
const client::LoadedPackage* icon_package(std::span<const client::LoadedPackage> packages) {
  for (const client::LoadedPackage& package : packages) {
    if (package.anim && std::ranges::find(package.anim->trees, kArrow, &formats::AnimTree::name) !=
                            package.anim->trees.end()) {
      return &package;
    }
  }
  return nullptr;
}

// The arrow tree is a condition for the whole scene: without it nothing is spawned and no resource
// is inserted, even if the weapon trees are there. The work is queued on commands, while images,
// meshes and blit materials are added to the stores at once.
void build_saver_scene(engine::Commands& commands, const client::LoadedPackage* front_end,
                       SaverSceneStores stores) {
  if (front_end == nullptr || !front_end->anim) return;
  const std::vector<formats::AnimTree>& trees = front_end->anim->trees;
  const auto arrow = std::ranges::find(trees, kArrow, &formats::AnimTree::name);
  if (arrow == trees.end()) return;
  const PackageAssets assets = build_package_assets(*front_end, stores.stores);

  SaverModels models;
  for (std::size_t k = 0; k < kSaverWeapons; ++k) {
    const auto tree = std::ranges::find(trees, kSaverNames[k], &formats::AnimTree::name);
    // A missing weapon gets no root and an empty entry, and the others keep their indices.
    if (tree == trees.end()) continue;
    const std::vector<TreeNodeRecord> records = tree_records(*front_end, assets, *tree);
    const engine::Entity root =
        commands
            .spawn(SaverNode{k}, engine::Transform{}, engine::Visibility::kHidden,
                   engine::RenderLayers::layer(kSaverLayer))
            .id();
    spawn_tree(commands, root, records, kSaverLayer);
    // The index refers to this package's tree list, so pose_saver_models has to be given the same
    // package.
    models.entries[k] =
        FrontTree{static_cast<std::size_t>(tree - trees.begin()), tree_frame_length(*tree)};
  }
  commands.insert_resource(std::move(models));

  const std::vector<TreeNodeRecord> arrow_records = tree_records(*front_end, assets, *arrow);
  engine::ImageAsset target;
  target.width = kIconWidth;
  target.height = kIconHeight;
  target.format = engine::gpu::Format::Rgba8Unorm;
  target.render_target = true;
  const engine::ImageHandle image = stores.stores.images.add(std::move(target));

  engine::Camera camera;
  camera.order = -1;
  // The camera renders into the image, and the blit material below samples that same image, which
  // is how the arrow reaches the quad.
  camera.target = engine::ImageTarget{{}, image};
  // Transparent, since the quad passes the image's alpha through to the HUD.
  camera.clear_colour = std::array<float, 4>{0.0F, 0.0F, 0.0F, 0.0F};
  auto projection = std::make_shared<ConsoleProjection>();
  projection->tx = 0.57735026F;
  projection->ty = 0.40414518F;
  projection->near = 0.05F;
  projection->far_distance = 100.0F;
  // Fixed to the image's own proportions, with follow_aspect off so that it stays at them.
  projection->aspect = static_cast<float>(kIconWidth) / static_cast<float>(kIconHeight);
  projection->follow_aspect = false;
  commands.spawn(camera, engine::Projection{std::move(projection)}, engine::Transform{},
                 engine::RenderLayers::layer(kIconLayer));

  const engine::Entity arrow_root =
      commands
          .spawn(MenuIconNode{}, engine::Transform{}, engine::Visibility::kHidden,
                 engine::RenderLayers::layer(kIconLayer))
          .id();
  spawn_tree(commands, arrow_root, arrow_records, kIconLayer);
  commands.insert_resource(
      MenuIconTree{static_cast<std::size_t>(arrow - trees.begin()), tree_frame_length(*arrow)});

  client::render::BlitMaterial blit;
  blit.params.rgba = {1.0F, 1.0F, 1.0F, kQuadAlpha};
  blit.params.crop = {0.0F, 1.0F, 0.0F, 1.0F};
  blit.base_texture = image;
  engine::Transform quad = engine::Transform::from_translation({0.0F, 0.0F, kQuadDepth});
  // The mesh is a unit square, so the scale alone sets its size of 512 by 384.
  quad.scale = {kQuadWidth, kQuadHeight, 1.0F};
  commands.spawn(engine::Mesh2d{stores.stores.meshes.add(engine::rectangle_mesh(1.0F, 1.0F))},
                 engine::MeshMaterial2d<client::render::BlitMaterial>{stores.blits.add(blit)}, quad,
                 engine::Visibility::kHidden, engine::VisibilityClass::of<engine::Mesh2d>(),
                 engine::RenderLayers::layer(1), MenuIconQuad{});
}

// Copies every flyer, started or not; the present byte tells pose_saver_models which records to
// use. Position, age and rotation are copied byte for byte, so the flyer's field types must keep
// matching the sizes in the record.
SaverBlock saver_block(const core::SaverState& saver) {
  SaverBlock block{.running = saver.active != 0};
  for (std::size_t k = 0; k < kSaverWeapons; ++k) {
    const core::SaverFlyer& flyer = saver.flyers[k];
    std::array<std::uint8_t, kSaverRecordSize>& r = block.records[k];
    std::memcpy(r.data() + kTranslation, flyer.position.data(), 3 * sizeof(float));
    std::memcpy(r.data() + kCounter, &flyer.age, sizeof flyer.age);
    std::memcpy(r.data() + kRotationRows, flyer.transform.data(), 9 * sizeof(float));
    r[kPresent] = flyer.started;
  }
  return block;
}

// Switches the follow camera between the world and the saver layer, then shows, places and poses
// the weapons in use. A null or stopped saver hides every root and takes the layers off the
// camera.
void pose_saver_models(engine::World& world, const SaverBlock* saver,
                       const client::LoadedPackage* front_end) {
  const bool on = saver != nullptr && saver->running;
  std::vector<engine::Entity> cameras;
  for (auto [e] : world.query<engine::Entity, engine::With<FollowCamera>>()) cameras.push_back(e);
  // Needs exactly one follow camera. With none or several it returns before anything is changed,
  // so the roots also keep their last visibility.
  if (cameras.size() != 1) return;
  const engine::Entity camera = cameras.front();
  const engine::RenderLayers* layers = world.get<engine::RenderLayers>(camera);
  const engine::RenderLayers saver_layers = engine::RenderLayers::layer(kSaverLayer);
  // The layers are inserted only when they differ, so a running saver does not insert them again
  // each frame. When it stops, the component is removed altogether and not set back to an earlier
  // value.
  if (on && (layers == nullptr || *layers != saver_layers)) {
    world.insert(camera, saver_layers);
  } else if (!on && layers != nullptr) {
    world.remove<engine::RenderLayers>(camera);
  }

  const engine::GlobalTransform* global = world.get<engine::GlobalTransform>(camera);
  const engine::Mat4 frame = global != nullptr ? global->matrix() : engine::Mat4(1.0F);
  const engine::Vec4 x(engine::Vec3(frame[0]), 0.0F);
  const engine::Vec4 y(engine::Vec3(frame[1]), 0.0F);
  // The record's third axis counts along the camera's negative z, so a position of (0, 0, 5) ends
  // up five units from the camera in that direction.
  const engine::Vec4 minus_z(-engine::Vec3(frame[2]), 0.0F);
  // Only the origin has w = 1. Sums of the axes keep w = 0 as directions, and adding the origin
  // makes the last column a point, as an affine matrix needs.
  const engine::Vec4 origin(engine::Vec3(frame[3]), 1.0F);

  std::vector<std::pair<engine::Entity, std::uint64_t>> roots;
  for (auto [e, node] :
       world.query<engine::Entity, const SaverNode&, engine::With<engine::Transform>,
                   engine::With<engine::Visibility>>()) {
    roots.emplace_back(e, node.index);
  }
  const SaverModels* models = world.get_resource<SaverModels>();
  for (const auto& [root, k] : roots) {
    ZEF_ASSERT(k < kSaverWeapons, "saver node index above 3");
    const bool used = on && saver->records[k][kPresent] != 0;
    engine::update_visibility(world, root,
                   used ? engine::Visibility::kInherited : engine::Visibility::kHidden);
    if (!used) continue;
    const std::span<const std::uint8_t> r(saver->records[k]);
    const auto along = [&](std::size_t at) {
      return f32_at(r, at) * x + f32_at(r, at + 4) * y + f32_at(r, at + 8) * minus_z;
    };
    // Each row of three floats in the record becomes one column of the matrix, expressed in the
    // camera's axes; this makes the weapons follow the camera's movement and turning.
    const engine::Mat4 placed(along(kRotationRows), along(kRotationRows + 12),
                              along(kRotationRows + 24), along(kTranslation) + origin);
    *world.get_mut<engine::Transform>(root) = engine::Transform::from_matrix(placed);

    // Checked after the root is placed, so a weapon without usable animation data still flies
    // along its path.
    if (models == nullptr || !models->entries[k] || front_end == nullptr || !front_end->anim) {
      continue;
    }
    const FrontTree& entry = *models->entries[k];
    std::int32_t counter = 0;
    std::memcpy(&counter, r.data() + kCounter, sizeof counter);
    // Lengths below 2 count as 1, which also keeps the division below away from zero and negative
    // values.
    const float d = entry.frame_length >= 2 ? static_cast<float>(entry.frame_length) : 1.0F;
    // Converts the counter from saver frames to ticks and then to animation frames: a counter of
    // 60 with a frame length of 30 gives 60 / 59.94 * 900 / 30, about 30.03.
    const float at = static_cast<float>(counter) / kSaverFrameRate * kTicksPerSecond / d;
    const auto pose = client::evaluate_tree_pose(*front_end->anim, entry.tree,
                                                 front_end->anim_bytes, 0, at, true);
    if (pose) place_tree_nodes(world, root, *pose);
  }
}

}  // namespace zef::play
