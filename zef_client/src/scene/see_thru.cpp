/*
 * Shows what is inside a chest through its walls for up to four players, with a scaled model in
 * the chest, a frame that carries CameraFace, and blended material copies on contents and chest.
 * see_thru_content decides what a player sees, and place_see_thru applies it to the world. The
 * first place_see_thru call that finds a MirrorRoot only spawns hidden views and frames; later
 * calls move them, show or hide them and swap materials. ThroughChest on an entity remembers the
 * material to put back.
 */
#include "zef/client/scene/see_thru.hpp"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/core/game/effects/seethru.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::AlphaModeKind;
using client::render::GsMaterial;
using client::render::MaterialHandle;
using MeshMaterial = engine::MeshMaterial3d<GsMaterial>;

constexpr float kContentScale = 0.65f;
constexpr std::uint32_t kFrameFacing = 0x04000000;
constexpr std::int16_t kFrameZmod = -800;

// Invalid UTF-8 sequences become U+FFFD.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one.
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    bool ok = n != 0 && i + n <= bytes.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      ok = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
    }
    if (ok) {
      out.append(bytes, i, n);
      i += n;
    } else {
      // Only one byte is skipped, so decoding resumes at the very next one. The bytes E2 82 41
      // become two U+FFFD and then A, because 41 is no continuation byte and 82 cannot lead.
      out += "\xEF\xBF\xBD";
      i += 1;
    }
  }
  return out;
}

std::array<std::array<float, 3>, 3> rows_of(const core::Mat3& m) {
  return {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}};
}

// The entities of `roots`' descendants (with the roots when `with_roots`).
void collect(engine::World& world, engine::Entity root, bool with_root,
             std::unordered_set<engine::Entity>& out) {
  if (with_root) out.insert(root);
  for (const engine::Entity e : engine::hierarchy::descendants(world, root)) out.insert(e);
}

// A see-through copy of `e`'s material, with the given sorting flag.
void swap_in_copy(engine::World& world, client::render::MaterialStore& materials, engine::Entity e,
                  bool first) {
  // An entity without a mesh material, or whose material is not in the store, is left without
  // ThroughChest, so the next call looks at it again.
  const MeshMaterial* handle = world.get<MeshMaterial>(e);
  if (handle == nullptr) return;
  const GsMaterial* base = materials.get(handle->material);
  if (base == nullptr) return;
  GsMaterial copy = *base;
  if (copy.alpha_mode.kind == AlphaModeKind::Opaque ||
      copy.alpha_mode.kind == AlphaModeKind::Mask) {
    copy.alpha_mode = {AlphaModeKind::Blend};
  }
  (first ? copy.key.sort_first : copy.key.sort_nearer) = true;
  // Read before insert replaces the component that handle points to.
  const MaterialHandle saved = handle->material;
  const MaterialHandle made = materials.add(std::move(copy));
  world.insert(e, MeshMaterial{made}, ThroughChest{saved, made});
  own_material(world, e, made);
}

}  // namespace

// Returns the chest's item index and the name of the model to show in it. Callers must compare the
// index with the instance count before using it, as place_see_thru does.
std::optional<std::pair<std::uint64_t, std::string>> see_thru_content(const core::Game& game,
                                                                      std::uint64_t player) {
  if (player >= game.seethru.size()) return std::nullopt;
  const core::SeeThruRecord& r = game.seethru[player];
  // Only the active word's low byte counts.
  if ((r.active & 0xFF) == 0) return std::nullopt;
  switch (r.view_kind) {
    case core::seethru::kViewPost:
      return std::pair{r.container, std::string("DEATH_ICON")};
    case core::seethru::kViewKeyRing:
      return std::pair{r.container, std::string("KEYRING")};
    case core::seethru::kViewModel: {
      const auto& defs = *game.items.defs;
      if (r.shown_def >= defs.size()) return std::nullopt;
      return std::pair{r.container, valid_utf8(core::items::def_name(defs[r.shown_def]))};
    }
    default:
      return std::nullopt;
  }
}

void place_see_thru(engine::World& world, const SeeThruInputs& in, SpawnStores stores) {
  // The first MirrorRoot found becomes the parent of the views and frames; without one there is
  // nothing to attach them to and the call does nothing.
  std::optional<engine::Entity> mirror;
  for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) {
    mirror = e;
    break;
  }
  if (!mirror) return;
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  bool any_view = false;
  for (auto [e] : world.query<engine::Entity, engine::With<SeeThruView>>()) {
    (void)e;
    any_view = true;
  }
  if (!any_view) {
    std::vector<MeshPart> frame_model;
    if (const auto pack = in.assets.packages.find("POWERUPS"); pack != in.assets.packages.end()) {
      if (const auto mesh = pack->second.meshes.find("SEETHRU");
          mesh != pack->second.meshes.end()) {
        frame_model = mesh->second;
      }
    }
    // One view and one frame per player, hidden until a later call finds content. If the SEETHRU
    // mesh is not loaded, the frames are spawned without pieces.
    for (std::uint64_t player = 0; player < 4; ++player) {
      commands
          .spawn(SeeThruView{std::nullopt, player}, engine::Transform{},
                 engine::Visibility::kHidden, LevelEntity{})
          .set_parent(*mirror);
      const engine::Entity frame =
          commands
              .spawn(SeeThruFrame{player}, CameraFace{kFrameFacing, {}, {}}, engine::Transform{},
                     engine::Visibility::kHidden, LevelEntity{})
              .set_parent(*mirror)
              .id();
      for (const MeshPart& part : frame_model) {
        const GsMaterial* material = stores.materials.get(part.material);
        if (material == nullptr) continue;
        // Each piece gets its own copy of the material, so the changed zmod does not reach other
        // users of the shared one.
        const MaterialHandle made =
            stores.materials.add(client::render::with_zmod(*material, kFrameZmod));
        const engine::Entity piece =
            commands.spawn(engine::Mesh3d{part.mesh}, MeshMaterial{made}, engine::Transform{})
                .set_parent(frame)
                .id();
        own_material(world, piece, made);
      }
    }
    queue.apply(world);
    return;
  }

  const auto& instances = in.game.items.instances;
  // Chests whose contents are on show in this call; used below to pick the item slots that turn
  // see-through.
  std::unordered_set<std::uint64_t> shown;
  // Views are copied out first because the loop inserts components, which must not happen while
  // the query is being walked.
  std::vector<std::pair<engine::Entity, SeeThruView>> views;
  for (auto [e, view] : world.query<engine::Entity, const SeeThruView&>())
    views.emplace_back(e, view);
  for (const auto& [e, view] : views) {
    const auto content = see_thru_content(in.game, view.player);
    if (!content) {
      engine::set_visibility(world, e, engine::Visibility::kHidden);
      continue;
    }
    // A chest index past the items leaves the view as it is.
    if (content->first >= instances.size()) continue;
    shown.insert(content->first);
    const core::ItemInstance& chest = instances[content->first];
    const core::Vec3 at = core::items::instance_position(chest);
    engine::Transform place =
        matrix_to_transform(rows_of(core::items::instance_rotation(chest)), at);
    // Applied on top of the scale in the chest's matrix: a chest at scale 2 gives contents at 1.3.
    place.scale *= kContentScale;
    world.insert(e, place);
    engine::set_visibility(world, e, engine::Visibility::kInherited);
    // The same name means the right model was already spawned, so only the placement is updated. A
    // new view has no name and therefore goes on to spawn.
    if (view.name == content->second) continue;
    std::vector<TreeNodeRecord> records;
    find_tree_records(records, in.packages, in.assets, in.level_packages, content->second, false);
    // Nodes queued on commands enter the world at the final apply, so the material swap further
    // down reaches them on the next call at the earliest.
    spawn_tree_nodes(commands, e, std::move(records), stores.materials, stores.variants,
                     stores.pending);
    world.get_mut<SeeThruView>(e)->name = content->second;
  }

  std::vector<std::pair<engine::Entity, std::uint64_t>> frames;
  for (auto [e, frame] : world.query<engine::Entity, const SeeThruFrame&>()) {
    frames.emplace_back(e, frame.player);
  }
  for (const auto& [e, player] : frames) {
    const auto content = see_thru_content(in.game, player);
    if (!content || content->first >= instances.size()) {
      engine::set_visibility(world, e, engine::Visibility::kHidden);
      continue;
    }
    const core::ItemInstance& chest = instances[content->first];
    const core::Mat3 m = core::items::instance_rotation(chest);
    // The length of the matrix's first row serves as the scale for all three axes; a row of 0, 2,
    // 0 gives 2. The chest's rotation is not copied to the frame.
    const float s = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const core::Vec3 at = core::items::instance_position(chest);
    if (CameraFace* face = world.get_mut<CameraFace>(e)) {
      face->pivot = {at[0], at[1], at[2]};
      face->offset = {};
    }
    if (engine::Transform* t = world.get_mut<engine::Transform>(e)) t->scale = engine::Vec3(s);
    engine::set_visibility(world, e, engine::Visibility::kInherited);
  }

  // Hidden views are included, so their nodes keep the see-through copies while hidden. The view
  // entity itself is left out, whereas a chest's slot entity is taken along with its descendants.
  std::unordered_set<engine::Entity> content_set;
  for (const auto& [e, view] : views) collect(world, e, false, content_set);
  std::unordered_set<engine::Entity> chest_set;
  for (auto [e, slot] : world.query<engine::Entity, const Slot&>()) {
    if (slot.kind == SlotKind::Item && shown.contains(slot.index))
      collect(world, e, true, chest_set);
  }
  const auto through = [&](engine::Entity e) { return world.has<ThroughChest>(e); };
  // Contents go before chests: an entity in both sets gets the sort_first copy here and is then
  // passed over in the chest loop, because it already has ThroughChest.
  for (const engine::Entity e : content_set) {
    if (!through(e)) swap_in_copy(world, stores.materials, e, true);
  }
  // Holds copies of ThroughChest, so saved and made can still be read after the component is
  // removed.
  std::vector<std::pair<engine::Entity, ThroughChest>> restore;
  for (auto [e, through] : world.query<engine::Entity, const ThroughChest&>()) {
    if (!content_set.contains(e) && !chest_set.contains(e)) restore.emplace_back(e, through);
  }
  for (const auto& [e, through] : restore) {
    const MeshMaterial* shown = world.get<MeshMaterial>(e);
    // A copy that another system took over as its base stays until the
    // entity goes.
    const bool unused = through.made && shown != nullptr && shown->material == *through.made;
    // The saved handle goes back before the copy is freed, so the entity no longer refers to the
    // copy by then.
    if (shown != nullptr) world.insert(e, MeshMaterial{through.saved});
    world.remove<ThroughChest>(e);
    if (unused) free_owned_material(world, stores.materials, e, *through.made);
  }
  for (const engine::Entity e : chest_set) {
    if (!through(e)) swap_in_copy(world, stores.materials, e, false);
  }
  queue.apply(world);
}

}  // namespace zef::play
