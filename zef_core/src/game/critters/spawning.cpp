/*
 * Puts critters into the live table, either fresh from a spawn row or rebuilt from a stored
 * record. Both ways go through init_slot, which fills a slot from the TYPE record and the model
 * tree. A fresh root is then turned, set on the floor and given its home and zones before its
 * children are hung from it one after another. A rebuilt critter gets its stored record laid over
 * the fresh one near the end. Zone health is a share of critter health, so init_node_blocks must
 * follow init_slot. Adding a slot can move the instances, so no reference to one may be kept
 * across it.
 */
#include "zef/core/game/critters/spawning.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/healthmeter.hpp"
#include "zef/core/game/critters/linking.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/lookouts.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/formats/critter.hpp"

namespace zef::core::critters {

namespace cf = critter_field;
namespace tf = critter_type_field;

namespace {

constexpr std::size_t kHealthFactor = 172;  // of the current level record
constexpr std::uint16_t kLookoutKind = 8;
constexpr float kLookoutReach = 10.0F;
constexpr float kBasePointLimit = 999.0F;
// The highest slot index a critter may take. free_slot can return a larger one, so its callers
// compare against this before growing the table.
constexpr std::size_t kMostSlot = kMaxCritters - 1;

// The floor probe of a spawn.
constexpr float kProbeRadius = 5.0F;
constexpr float kProbeTop = 4.0F;
constexpr float kProbeBottom = -1000.0F;
constexpr std::uint8_t kProbeClass = 0;
constexpr std::uint32_t kProbeTag = 2;

// NODE selector bytes.
constexpr std::uint8_t kSelectUp = '-';
constexpr std::uint8_t kSelectDown = '+';

const CritterType& set_at(const Game& game, std::size_t set) {
  ZEF_ASSERT(set < game.critters.types.size(), "critter set " + std::to_string(set));
  return game.critters.types[set];
}

// The serial the next critter takes; the counter advances, wrapping to 1.
std::uint16_t take_serial(Game& game) {
  const std::uint16_t serial = game.critters.serial;
  const auto next = static_cast<std::uint16_t>(serial + 1);
  // After the wrap the count goes on from 1, so 0 does not come up again.
  game.critters.serial = next >= kCritterSerialWrap ? 1 : next;
  return serial;
}

// Pushes empty slots until `slot` exists.
void reach_slot(Game& game, std::size_t slot) {
  // The resize may move the instances, which makes references to them stale. Fetch them again
  // afterwards.
  if (game.critters.table.size() <= slot) game.critters.table.resize(slot + 1);
}

// Follows parent links and gives nothing if the walk leaves the tree before all steps are done.
// With parents {-1, 0, 1}, two steps from node 2 reach node 0, three steps give nothing.
std::optional<std::size_t> walk_up(const CritterInstance& c, std::size_t d, int steps) {
  std::size_t n = d;
  for (int i = 0; i < steps; ++i) {
    const std::int32_t p = c.parent_nodes[n];
    if (p < 0 || static_cast<std::size_t>(p) >= c.parent_nodes.size()) return std::nullopt;
    n = static_cast<std::size_t>(p);
  }
  return n;
}

// The tree stores parents alone, so a step down searches for the first node whose parent is the
// current one; among several children the lowest index wins. With parents {-1, 0, 0, 1}, one step
// from node 0 reaches node 1 and two steps reach node 3.
std::optional<std::size_t> walk_down(const CritterInstance& c, std::size_t d, int steps) {
  std::size_t n = d;
  for (int i = 0; i < steps; ++i) {
    const auto it =
        std::find(c.parent_nodes.begin(), c.parent_nodes.end(), static_cast<std::int32_t>(n));
    if (it == c.parent_nodes.end()) return std::nullopt;
    n = static_cast<std::size_t>(it - c.parent_nodes.begin());
  }
  return n;
}

// The resolved node of a NODE record whose model node is `d`.
std::optional<std::size_t> resolve_node(const Game& game, std::size_t slot, const ByteRecord& node,
                                        std::size_t d) {
  const CritterInstance& c = get_live_critter(game, slot);
  const std::uint8_t selector = node.u8_at(tf::kNodeSelector);
  const std::uint8_t digit = node.u8_at(tf::kNodeSelector + 1);
  if (selector == 0) return d;
  if (selector == kSelectUp || selector == kSelectDown) {
    // A sign without a digit of at least '1' counts as no step, so "-" and "-0" stay at the model
    // node, while "-2" goes up twice.
    if (digit < '1') return d;
    const int steps = digit - '0';
    return selector == kSelectUp ? walk_up(c, d, steps) : walk_down(c, d, steps);
  }
  // Neither empty nor a sign, the selector is a node name. The reading starts at the selector byte
  // because that is the name's first letter.
  const std::string name = formats::critter::read_name(node.bytes(), tf::kNodeSelector, 16);
  const std::uint16_t r =
      tree_node_index(game.critters.types, c.set_index, c.type_index, std::nullopt, name);
  // A name that gives no index within the nodes falls back to the model node. A walk that leaves
  // the tree gives nothing instead.
  return r < c.node_matrices.size() ? std::optional<std::size_t>(r) : d;
}

// The linked nodes of a critter from its TYPE words 86, 88 and 90.
std::array<std::optional<std::size_t>, 3> model_nodes(const Game& game, std::size_t slot) {
  const CritterInstance& c = get_live_critter(game, slot);
  const ByteRecord& type = type_record(game, slot);
  const std::size_t n = c.node_matrices.size();
  std::array<std::optional<std::size_t>, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::uint16_t w = type.u16_at(tf::kLinkedNodes + 2 * k);
    // kNoIndex is tested as a bit, so a word that carries it links no node, whatever its other
    // bits. The range check keeps later lookups in the node arrays valid.
    if ((w & tf::kNoIndex) == 0 && w < n) out[k] = w;
  }
  // With this flag the first link moves up to the parent: node 4 with parent 2 links node 2. A
  // node at the top of the tree stays as it is. The other two links are not moved.
  if ((type.u32_at(tf::kFlags) & tf::kLinkParentFlag) != 0 && out[0] &&
      c.parent_nodes[*out[0]] >= 0) {
    out[0] = static_cast<std::size_t>(c.parent_nodes[*out[0]]);
  }
  return out;
}

// Puts the root critter on the floor below its position.
StepError place_on_floor(Game& game, std::size_t slot) {
  const Vec3 position = record::read_vec3(live_record(game, slot), cf::kPosition);
  const collision::Outcome<SweepResult> probe =
      collision::probe_vertical(game.collision.world, kProbeRadius, kProbeTop, kProbeBottom,
                                position, kProbeClass, kProbeTag);
  if (!probe) return "unsupported collision path: " + std::string(probe.error());
  const SweepHit& hit = probe->hits[0];
  // Without a floor below, the critter keeps its own height as the base. The foot offset is added
  // in both cases: a floor at 12 and an offset of 1.5 give 13.5.
  const float base = hit.kind == SweepHit::kNoHit ? position[1] : hit.contact[1];
  const ps2fpu::Result y = ps2fpu::add(base, read_type_f32(game, slot, tf::kFootOffset));
  if (!y) return errors::numeric_domain();
  // Four bytes on is the y component; x and z stay as placed.
  live_record(game, slot).set_f32(cf::kPosition + 4, *y);
  return std::nullopt;
}

// Steps 4-20 of a child's creation in `child`, hung from `root`.
StepError make_child(Game& game, std::size_t child, std::size_t root, std::size_t set,
                     std::size_t type, std::size_t previous) {
  // init_slot must come first because it replaces the whole instance. attach_child then copies the
  // root's animation into it, and init_node_blocks needs the node matrices and the health it has
  // set.
  if (StepError e = init_slot(game, child, set, type)) return e;
  if (StepError e = attach_child(game, child, root)) return e;
  init_node_blocks(game, child);
  healthmeter::attach_meter(game, child);
  // The child links form one list that starts at the root, while the parent of each new entry is
  // the root itself. For children A and B, root leads to A and A to B, and both have the root as
  // parent.
  get_live_critter(game, previous).child = child;
  get_live_critter(game, child).parent = root;
  CritterRecord& root_record = live_record(game, root);
  root_record.set_u8(cf::kChildCount,
                     static_cast<std::uint8_t>(root_record.u8_at(cf::kChildCount) + 1));
  return std::nullopt;
}

// Follows the next-child index from TYPE to TYPE, beginning at the root's. Each round uses up a
// slot, so a list that loops ends with the no-free-slot error.
StepError spawn_children(Game& game, std::size_t root, std::size_t set) {
  std::uint16_t t = type_record(game, root).u16_at(tf::kNextChild);
  std::size_t previous = root;
  while ((t & tf::kNoIndex) == 0) {
    if (t >= set_at(game, set).types.size()) return std::string("critter child TYPE index");
    const std::size_t slot = free_slot(game.critters.table);
    if (slot > kMostSlot) return std::string("no free critter instance for a child");
    reach_slot(game, slot);
    // The child has to know its predecessor, as make_child writes the link into that one.
    if (StepError e = make_child(game, slot, root, set, t, previous)) return e;
    previous = slot;
    t = type_record(game, slot).u16_at(tf::kNextChild);
  }
  return std::nullopt;
}

// Steps 5-20 of the root's creation in `slot`.
StepError make_root(Game& game, std::size_t slot, std::size_t set, const Mat4& placement) {
  // The heading is taken from x and z of the placement's third row: (0, 0, 1) gives 0 and (1, 0,
  // 0) gives a quarter turn. Any tilt of the placement is dropped.
  const ps2fpu::Result heading = libm::atan2f(placement[8], placement[10]);
  if (!heading) return std::string("atan2f");
  {
    CritterRecord& rec = live_record(game, slot);
    rec.set_f32(cf::kTargetYaw, *heading);
    rec.set_f32(cf::kYaw, *heading);
    record::write_vec3(rec, cf::kPosition, {placement[12], placement[13], placement[14]});
  }
  // Reads kYaw, so it has to follow the writes above.
  if (StepError e = yaw_mat3(game.critters.table, slot)) return e;

  CritterInstance& c = get_live_critter(game, slot);
  // A model without sequences is allowed here and passes an empty choice on.
  const std::optional<SequenceWord> first =
      c.anim_list.empty() ? std::nullopt : std::optional<SequenceWord>(c.anim_list[0]);
  std::expected<AnimChannel, std::string> channel =
      setup::start_first_sequence(first, game.globals.atime, game.globals.anim_time_scale);
  if (!channel) return std::move(channel.error());
  c.anim = *channel;
  // The channel lives in the instance and in the record. Writing both keeps them equal, and
  // restore_record later reads it back from the record.
  setup::write_anim_state(c.record, cf::kChannel, c.anim,
                          static_cast<std::int16_t>(c.anim_list.size()),
                          static_cast<std::uint32_t>(c.node_matrices.size()));

  link_model_nodes(game, slot);
  // The floor comes before the anchor, the home position and the body points, since these are
  // taken from the place where the critter settles.
  if (StepError e = place_on_floor(game, slot)) return e;
  if (StepError e = anchor_to_floor(game, slot)) return e;
  {
    CritterRecord& rec = live_record(game, slot);
    for (std::size_t k = 0; k < 3; ++k) {
      // Rows lie 16 bytes apart although a row here has three floats.
      record::write_vec3(rec, cf::kHomeAxes + 16 * k, record_row(game, slot, k));
    }
    record::write_vec3(rec, cf::kHomePosition, record::read_vec3(rec, cf::kPosition));
  }
  if (StepError e = place_body_points(game, slot)) return e;
  get_live_critter(game, slot).base_node = 0;
  std::expected<Mat4, std::string> hit =
      store_world_matrix(game, slot, true, 0, cf::kHitMatrix, std::nullopt);
  if (!hit) return std::move(hit.error());

  const ByteRecord& type = type_record(game, slot);
  const Vec3 type_point = record::read_vec3(type, tf::kBasePoint);
  const bool anchored = (type.u32_at(tf::kFlags) & tf::kAnchorFlag) != 0;
  CritterInstance& live = get_live_critter(game, slot);
  // A TYPE point whose y is 999 or more counts as not given, and the home position takes its
  // place. A y of 50 uses the TYPE point.
  record::write_vec3(live.record, cf::kBasePoint,
                     type_point[1] < kBasePointLimit
                         ? type_point
                         : record::read_vec3(live.record, cf::kHomePosition));
  if (anchored) {
    live.anchor = CritterInstance::Anchor{1, record::read_vec3(live.record, cf::kPosition)};
  }
  init_node_blocks(game, slot);
  healthmeter::attach_meter(game, slot);
  // Must be cleared before the children are made, because make_child counts up from this value.
  live_record(game, slot).set_u8(cf::kChildCount, 0);
  // Comes last: it may grow the table, after which the references above are stale, and the
  // children copy the root's animation as set here.
  return spawn_children(game, slot, set);
}

}  // namespace

// Returns the first empty slot, or the size of the span if all are taken, which is an index that
// does not exist yet. {used, empty, used} gives 1, {used, used} gives 2.
std::size_t free_slot(std::span<const std::optional<CritterInstance>> slots) {
  // Taking slot 0 apart also covers an empty span, for which begin() + 1 below would be invalid.
  if (slots.empty() || !slots[0]) return 0;
  const auto it = std::find_if(slots.begin() + 1, slots.end(),
                               [](const std::optional<CritterInstance>& s) { return !s; });
  return static_cast<std::size_t>(it - slots.begin());
}

// An empty optional means nothing was to be spawned or no slot was free; an error means that
// building the critter failed. The first entry of the row is the one used.
std::expected<std::optional<std::size_t>, std::string> spawn_child_critter(Game& game,
                                                                           std::size_t row,
                                                                           const Mat4& placement) {
  ZEF_ASSERT(row < game.critters.spawns.size(), "critter spawn row " + std::to_string(row));
  const std::optional<CritterSpawn> entry = game.critters.spawns[row][0];
  if (!entry) return std::nullopt;
  const CritterType& set = set_at(game, entry->set_index);
  ZEF_ASSERT(entry->type_index < set.types.size(),
             "critter TYPE " + std::to_string(entry->type_index));
  if (set.tree_links[entry->type_index].tag == CritterTreeLink::kNone) return std::nullopt;

  const std::size_t slot = free_slot(game.critters.table);
  // A full table is an ordinary outcome for a root, whereas spawn_children reports it as an error.
  if (slot > kMostSlot) return std::nullopt;
  reach_slot(game, slot);
  const auto set_index = static_cast<std::size_t>(entry->set_index);
  if (StepError e = init_slot(game, slot, set_index, entry->type_index)) {
    return std::unexpected(std::move(*e));
  }
  if (StepError e = make_root(game, slot, set_index, placement))
    return std::unexpected(std::move(*e));

  if (get_kind(game, slot) == kLookoutKind) {
    const Vec3 position = record::read_vec3(live_record(game, slot), cf::kPosition);
    const auto found = lookouts::nearest_lookout(game.lookouts, kLookoutReach, position, false);
    if (!found) return std::unexpected(found.error());
    // The index is stored one higher so that 0 can mean none: lookout 3 is stored as 4.
    live_record(game, slot)
        .set_i32(cf::kLookout, *found ? static_cast<std::int32_t>(**found + 1) : 0);
  }
  return slot;
}

// Builds the critter aside and moves it into the table at the end, so a failure leaves the slot's
// content as it was. The slot must already exist, and the serial is spent even on failure.
StepError init_slot(Game& game, std::size_t slot, std::size_t set, std::size_t type) {
  ZEF_ASSERT(slot < game.critters.table.size(), "critter slot " + std::to_string(slot));
  const CritterType& s = set_at(game, set);
  const ByteRecord& type_rec = type_record_of(game.critters.types, set, type);

  CritterInstance c;
  c.set_index = set;
  c.type_index = type;
  CritterRecord& rec = c.record;
  rec.set_u16(cf::kSlotIndex, static_cast<std::uint16_t>(slot));
  rec.set_u16(cf::kSerial, take_serial(game));
  // In the index fields -1 stands for none. kNextMove is the exception in this block and starts at
  // 0.
  rec.set_i16(cf::kMoveIndex, -1);
  rec.set_i16(cf::kNextMove, 0);
  rec.set_i16(cf::kPattern, -1);
  rec.set_i16(cf::kPendingPattern, -1);
  rec.set_i16(cf::kPatternStep, -1);
  rec.set_i16(cf::kMoveTarget, -1);
  rec.set_i16(cf::kChosenTarget, -1);
  rec.set_i16(cf::kLinkedPlayer, -1);
  rec.set_i16(cf::kEffectSlot, -1);
  rec.set_i16(cf::kFlash, -1);
  rec.set_i32(cf::kWord2888, -1);
  for (std::size_t k = 0; k < 4; ++k) rec.set_i16(cf::kAttackerIds + 2 * k, -1);

  // A level factor of 1.5 and a base health of 80 give 120. A product that the arithmetic cannot
  // represent ends the creation; health_scale_ok tests the same product beforehand.
  const ps2fpu::Result health =
      ps2fpu::mul(mod::level_f32(game, kHealthFactor), type_rec.f32_at(tf::kBaseHealth));
  if (!health) return errors::numeric_domain();
  rec.set_f32(cf::kHealth, *health);

  // Both checks guard the dereference of tree_of below.
  if (s.tree_links[type].tag != CritterTreeLink::kLinked) return std::string("critter tree");
  if (!s.anim) return std::string("critter model");
  const formats::AnimTree& tree = *s.tree_of(type);
  for (const formats::AnimSequence& q : tree.sequences) {
    c.anim_list.push_back({q.frame_count, q.ticks_per_frame, q.looping, q.flags});
  }
  // A node starts unrotated at its own translation. Matrices and parents are pushed together, so
  // one index fits both lists, which the tree walks and linked nodes rely on.
  for (const formats::AnimNode& n : tree.nodes) {
    Mat4 m = kIdentity4;
    m[12] = n.translation[0];
    m[13] = n.translation[1];
    m[14] = n.translation[2];
    c.node_matrices.push_back(m);
    c.parent_nodes.push_back(n.parent);
  }
  c.node_list.assign(
      static_cast<std::size_t>(std::max<std::int16_t>(type_rec.i16_at(tf::kNodeCount), 0)),
      CritterInstance::NodeEntry{});
  game.critters.table[slot] = std::move(c);
  // Skins are kept by slot, so without this the new critter would take over those of the slot's
  // last occupant.
  game.critters.skins.erase(slot);
  return std::nullopt;
}

// Hangs a child from the root node named in the child's TYPE and gives it the root's animation.
// Both critters must be live, and the root's animation must be set already, because it is copied
// and not shared.
StepError attach_child(Game& game, std::size_t child, std::size_t root) {
  const CritterInstance& r = get_live_critter(game, root);
  const auto area = r.record.range(cf::kAnimArea, cf::kAnimAreaSize);
  const std::vector<std::uint8_t> copied(area.begin(), area.end());
  std::ranges::copy(copied,
                    live_record(game, child).range_mut(cf::kAnimArea, cf::kAnimAreaSize).begin());

  const std::string name =
      formats::critter::read_name(type_record(game, child).bytes(), tf::kAttachName, 16);
  const CritterType& root_set = set_of(game, root);
  if (root_set.tree_links[r.type_index].tag != CritterTreeLink::kLinked) {
    return std::string("critter tree");
  }
  if (!root_set.anim) return std::string("critter model");
  const formats::AnimTree& tree = *root_set.tree_of(r.type_index);
  constexpr std::size_t kCompared = 16;
  const auto it =
      std::find_if(tree.nodes.begin(), tree.nodes.end(), [&](const formats::AnimNode& n) {
        // The wanted name is read from a field of 16 bytes, so longer tree names are compared by
        // their first 16 characters.
        return std::string_view(n.name).substr(0, kCompared) == name;
      });
  if (it == tree.nodes.end()) return "critter child node " + name + " not in the root tree";
  const AnimChannel anim = r.anim;
  CritterInstance& c = get_live_critter(game, child);
  // This is an index into the root's tree, not into the child's own nodes.
  c.attach_node = static_cast<std::uint64_t>(it - tree.nodes.begin());
  c.anim = anim;
  link_model_nodes(game, child);
  return std::nullopt;
}

void link_model_nodes(Game& game, std::size_t slot) {
  const std::array<std::optional<std::size_t>, 3> nodes = model_nodes(game, slot);
  get_live_critter(game, slot).linked_nodes = nodes;
}

// Fills one list entry and one record block per zone. node_list got its length from the same TYPE
// count in init_slot, so m stays within it.
void init_node_blocks(Game& game, std::size_t slot) {
  // No zone struck yet, also for a critter without zones (a hit on zone 0
  // of those would find it used up).
  live_record(game, slot).set_i16(cf::kHitBlock, -1);
  const ByteRecord& type = type_record(game, slot);
  const std::int16_t n = type.i16_at(tf::kNodeCount);
  if (n < 1) return;
  const std::int16_t first = type.i16_at(tf::kFirstNode);
  const CritterType& set = set_of(game, slot);
  for (std::int32_t m = 0; m < n; ++m) {
    // Widened and signed, so that a negative first index fails the assertion rather than turning
    // into a large valid-looking one.
    const std::int64_t index = std::int64_t{first} + m;
    ZEF_ASSERT(index >= 0 && static_cast<std::uint64_t>(index) < set.nodes.size(),
               "critter NODE record " + std::to_string(index));
    const ByteRecord& node = set.nodes[static_cast<std::size_t>(index)];
    const std::uint16_t d = node.u16_at(tf::kNodeModelNode);
    // This entry stands for a zone without a usable model node.
    CritterInstance::NodeEntry entry{0, d, 0, 0};
    if ((d & tf::kNoIndex) == 0 && d < get_live_critter(game, slot).node_matrices.size()) {
      const std::optional<std::size_t> r = resolve_node(game, slot, node, d);
      // The leading 1 says that the model node exists, the third value whether the selector led to
      // a node. A walk off the tree leaves 1, d, 0, 0.
      entry = {1, d, r ? 1U : 0U, r.value_or(0)};
    }
    CritterInstance& c = get_live_critter(game, slot);
    c.node_list[static_cast<std::size_t>(m)] = entry;
    const std::size_t at = cf::kNodeBlocks + cf::kNodeBlockSize * static_cast<std::size_t>(m);
    c.record.set_i32(at + cf::kBlockFlash, -1);
    c.record.set_f32(at + cf::kBlockDamage, 0.0F);
    // A critter health of 120 and a share of 0.25 give the zone 30. The function has no way to
    // report an error, so a failed product leaves the zone at 0.
    const ps2fpu::Result health =
        ps2fpu::mul(c.record.f32_at(cf::kHealth), node.f32_at(tf::kNodeHealthShare));
    c.record.set_f32(at + cf::kBlockHealth, health ? *health : 0.0F);
  }
}

StepError yaw_mat3(std::span<std::optional<CritterInstance>> slots, std::size_t slot) {
  CritterRecord& rec = get_live_slot(slots, slot).record;
  // Starting from identity makes the yaw absolute; repeated calls with the same yaw do not add up.
  Mat3 m = collision::kIdentity3;
  const collision::Outcome<void> turned = collision::rotate_about_y(m, rec.f32_at(cf::kYaw));
  if (!turned) return "\tYawMat3: " + std::string(turned.error());
  for (std::size_t r = 0; r < 3; ++r) {
    // Spreads nine packed floats over rows of 16 bytes: m[5], row 1 and column 2, lands 16 + 8 =
    // 24 bytes into the matrix.
    record::write_vec3(rec, cf::kMatrix + 16 * r, {m[3 * r], m[3 * r + 1], m[3 * r + 2]});
  }
  return std::nullopt;
}

// Derives the raised point and the centre from position and rotation, so both must be final before
// the call. They are written after the last check, so a failure changes neither.
StepError place_body_points(Game& game, std::size_t slot) {
  const Vec3 position = record::read_vec3(live_record(game, slot), cf::kPosition);
  const ps2fpu::Result raised =
      ps2fpu::add(position[1], read_type_f32(game, slot, tf::kRaisedHeight));
  if (!raised) return errors::numeric_domain();
  const Vec3 offset = record::read_vec3(type_record(game, slot), tf::kCentreOffset);
  // The centre offset is given in the critter's own axes and turns with it. The raised height is
  // added straight up: position (10, 0, 5) with height 2 gives (10, 2, 5).
  const std::expected<Vec3, std::string> turned = rotate_offset(
      offset, record_row(game, slot, 0), record_row(game, slot, 1), record_row(game, slot, 2));
  if (!turned) return turned.error();
  Vec3 centre{};
  for (std::size_t i = 0; i < 3; ++i) {
    const ps2fpu::Result v = ps2fpu::add(position[i], (*turned)[i]);
    if (!v) return errors::numeric_domain();
    centre[i] = *v;
  }
  CritterRecord& rec = live_record(game, slot);
  record::write_vec3(rec, cf::kRaisedPoint, {position[0], *raised, position[2]});
  record::write_vec3(rec, cf::kCentre, centre);
  return std::nullopt;
}

// Stores the critter's matrix relative to what it stands on: the ground object if it is attached
// to one, otherwise no object at all.
StepError anchor_to_floor(Game& game, std::size_t slot) {
  Mat4 matrix{};
  for (std::size_t k = 0; k < 16; ++k)
    matrix[k] = live_record(game, slot).f32_at(cf::kMatrix + 4 * k);
  const CritterInstance& c = get_live_critter(game, slot);
  // The error is a placeholder; both branches overwrite it or return.
  std::expected<Mat4, std::string> placed = std::unexpected(std::string());
  if (c.ground_attached == 1) {
    const collision::Outcome<Mat4> local = collision::to_object_local(
        game.collision.world, matrix, static_cast<std::size_t>(c.ground_object));
    if (!local) return std::string(local.error());
    placed = *local;
  } else {
    placed = doplayers::relative_transform(matrix, std::nullopt);
    if (!placed) return placed.error();
  }
  CritterInstance& live = get_live_critter(game, slot);
  live.chain_mode = 1;
  live.placement = *placed;
  return std::nullopt;
}

// Tells whether init_slot can compute the health for this TYPE. A set or type out of range gives
// false instead of an assertion, and the set is tested first because the type test indexes with
// it.
bool health_scale_ok(const Game& game, std::size_t set, std::size_t type) {
  if (set >= game.critters.types.size() || type >= game.critters.types[set].types.size()) {
    return false;
  }
  return ps2fpu::mul(mod::level_f32(game, kHealthFactor),
                     game.critters.types[set].types[type].f32_at(tf::kBaseHealth))
      .has_value();
}

namespace {

// Steps 2-5 of a restore: the slot, a fresh critter without a serial, and
// the stored record with its channel.
StepError seed_common(Game& game, std::size_t slot, std::size_t set, std::size_t type) {
  reach_slot(game, slot);
  // init_slot draws a serial, but the stored record brings its own. Putting the counter back, also
  // on failure, means a restore uses up no number: a counter of 12 is still 12 afterwards.
  const std::uint16_t serial = game.critters.serial;
  StepError e = init_slot(game, slot, set, type);
  game.critters.serial = serial;
  return e;
}

void restore_record(Game& game, std::size_t slot, std::span<const std::uint8_t> stored) {
  CritterInstance& c = get_live_critter(game, slot);
  // Replaces the whole record. The dereference needs exactly CritterRecord::kSize bytes, which
  // both seed functions check before they get here.
  c.record = *CritterRecord::from_bytes(stored);
  // The channel set up before belongs to the fresh critter, so it is read again from the restored
  // bytes.
  c.anim = setup::read_anim_state(c.record, cf::kChannel);
}

bool set_and_type_exist(const Game& game, std::size_t set, std::size_t type) {
  return set < game.critters.types.size() && type < game.critters.types[set].types.size();
}

}  // namespace

// Rebuilds a root without the floor probe, the first sequence or the children; its place and state
// come from the seed.
StepError seed_critter(Game& game, const SeedRoot& seed) {
  constexpr std::uint64_t kMostAnchorMode = 3;
  // Checked before the table is touched, so a bad seed changes nothing.
  if (seed.record.size() != CritterRecord::kSize || seed.slot > kMostSlot ||
      !set_and_type_exist(game, seed.set, seed.type)) {
    return std::string("critter seed record");
  }
  if (StepError e = seed_common(game, seed.slot, seed.set, seed.type)) return e;
  link_model_nodes(game, seed.slot);
  init_node_blocks(game, seed.slot);
  // Must follow init_node_blocks, which resets health, damage and flash of the zones. In the other
  // order the stored values would be lost.
  restore_record(game, seed.slot, seed.record);
  const bool anchored = (read_type_u32(game, seed.slot, tf::kFlags) & tf::kAnchorFlag) != 0;
  CritterInstance& c = get_live_critter(game, seed.slot);
  c.base_node = seed.base_node;
  if (anchored) {
    c.anchor =
        CritterInstance::Anchor{seed.anchor_mode < kMostAnchorMode ? seed.anchor_mode + 1 : 2,
                                record::read_vec3(c.record, cf::kPosition)};
  }
  c.chain_mode = seed.chain_mode;
  c.placement = seed.placement;
  c.ground_attached = seed.ground_attached;
  c.ground_object = seed.ground_object;
  return std::nullopt;
}

// The root and the previous entry of the child list must be live already, so children are seeded
// after their root and in list order.
StepError seed_child_critter(Game& game, const SeedChild& seed) {
  if (seed.record.size() != CritterRecord::kSize || seed.slot > kMostSlot ||
      !set_and_type_exist(game, seed.set, seed.type)) {
    return std::string("critter child seed");
  }
  if (StepError e = seed_common(game, seed.slot, seed.set, seed.type)) return e;
  if (StepError e = attach_child(game, seed.slot, seed.root)) return e;
  init_node_blocks(game, seed.slot);
  // Overwrites the animation that attach_child copied from the root, while the attach node and the
  // linked nodes it set remain, as they lie outside the record.
  restore_record(game, seed.slot, seed.record);
  CritterInstance& c = get_live_critter(game, seed.slot);
  c.base_node = seed.base_node;
  c.parent = seed.root;
  // Joins the child to the list as make_child does, but leaves the root's child count alone, since
  // that is a field of the root's own stored record.
  get_live_critter(game, seed.previous).child = seed.slot;
  return std::nullopt;
}

}  // namespace zef::core::critters
