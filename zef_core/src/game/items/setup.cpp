/*
 * Builds a level's item state and fills it with the placed items. setup_items copies definitions
 * and world tables, runs the first hook, places every item, runs the second hook, drops the items
 * to the floor and finally links pairs and triggers. Links are slot numbers, so that step needs
 * all slots filled. A placement that fails is kept as an error in place_results and the rest go
 * on, while a failing hook or floor step ends the whole setup.
 */
#include "zef/core/game/items/setup.hpp"

#include <cstring>

#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/core/game/items/placement.hpp"
#include "zef/core/game/items/records.hpp"

namespace zef::core::items {

namespace {

// World object record fields.
constexpr std::size_t kObjectFlags = 16;   // u32
constexpr std::size_t kObjectValue = 20;   // i32
constexpr std::size_t kObjectWord40 = 40;  // u32
// The last word read starts at 40 and is 4 bytes long, so a record needs 44 bytes.
constexpr std::size_t kObjectRecordNeed = 44;
constexpr std::uint32_t kKeepAll = 0x800;
constexpr std::uint32_t kWord40Flag = 0x8000'0000U;
constexpr std::uint32_t kClearing = 0x100;
constexpr std::uint32_t kClearedKeep = 0x3A;
constexpr std::uint32_t kClearedOther = 0x83A;

constexpr std::int32_t kGold = 1;
// Must equal the counter step in records.cpp, because setup_items divides by it to count the
// picks.
constexpr std::size_t kPickStep = 439;

// Trigger fields.
constexpr std::size_t kTriggerFlags = 244;   // i16
constexpr std::size_t kTriggerId = 246;      // u8
constexpr std::size_t kTriggerTarget = 247;  // u8
constexpr std::size_t kLinkNext = 248;       // i32, next slot + 1
constexpr std::uint16_t kSecondSet = 0x40;
constexpr std::uint16_t kLinkedTo = 0x200;
// Paired items.
constexpr std::size_t kPairKey = 240;
constexpr std::size_t kPairWanted = 244;

// Copies the bytes because the record need not be aligned for a 32-bit read. The size is not
// checked here; new_item_state does that before calling object_word.
std::uint32_t u32_of(std::span<const std::uint8_t> r, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, r.data() + at, sizeof v);
  return v;
}

bool live_of_kind(const ItemState& state, std::size_t slot, std::int32_t kind) {
  return instance_is_live(state.instances[slot]) && def_kind(instance_def(state, slot)) == kind;
}

}  // namespace

// The value goes into the upper 32 bits and the flags into the lower. Flags 0x93A with value 5
// keep 0x900 after clearing, giving 0x500000900.
std::uint64_t object_word(std::span<const std::uint8_t> record) {
  const std::uint32_t f = u32_of(record, kObjectFlags);
  std::uint32_t flags;
  if ((f & kKeepAll) != 0) {
    flags = (f & kClearing) != 0 ? f & ~kClearedKeep : f;
  } else {
    // The top bit is added only for records without kKeepAll, and only when the word at 40 is
    // exactly 1.
    const std::uint32_t g = u32_of(record, kObjectWord40) == 1 ? f | kWord40Flag : f;
    flags = (f & kClearing) != 0 ? g & ~kClearedOther : g;
  }
  return static_cast<std::uint64_t>(u32_of(record, kObjectValue)) << 32 | flags;
}

// One definition or object record of the wrong size rejects the whole level. `tables` and
// `context` are moved into the state.
std::expected<ItemState, std::string> new_item_state(const ItemLevelData& level,
                                                     const CollisionWorld& world,
                                                     WorldTables tables, ItemSetupContext context) {
  ItemState state;
  std::vector<ItemDef> defs;
  defs.reserve(level.definitions.size());
  for (const std::vector<std::uint8_t>& bytes : level.definitions) {
    std::optional<ItemDef> def = ItemDef::from_bytes(bytes);
    if (!def) return std::unexpected(std::string("definition size"));
    defs.push_back(std::move(*def));
  }
  state.defs = ItemDefs(std::move(defs));

  // Words and links are pushed together, so an object has the same index in all three tables.
  // Negative links become empty.
  for (const WorldObjectEntry& o : level.objects) {
    if (o.record.size() < kObjectRecordNeed)
      return std::unexpected(std::string("world object size"));
    state.object_words.push_back(object_word(o.record));
    state.object_link_a.push_back(o.link_a >= 0 ? std::optional(o.link_a) : std::nullopt);
    state.object_link_b.push_back(o.link_b >= 0 ? std::optional(o.link_b) : std::nullopt);
  }
  // These tables share the node's index too; node_heights starts as a copy of the vertical
  // coordinate.
  for (const CollisionNode& n : *world.nodes) {
    state.node_parents.push_back(n.parent);
    state.node_offsets.push_back(n.position);
    state.node_heights.push_back(n.position[1]);
    state.node_flags.push_back(n.flag_byte);
  }
  state.max_items = level.placements.size() + kSlotsBeyondPlacements;
  state.world_tables = std::move(tables);
  state.setup = std::move(context);
  return state;
}

// The three angles are applied one after another to the same matrix, in planes (1,2), (0,2) and
// (0,1). Rotations do not commute, so another order would turn the item differently.
std::expected<Mat3, std::string> placement_rotation(const Vec3& angles) {
  Mat3 m = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  constexpr std::array<std::array<std::size_t, 2>, 3> kPlanes = {{{1, 2}, {0, 2}, {0, 1}}};
  for (std::size_t i = 0; i < kPlanes.size(); ++i) {
    std::expected<void, std::string> r =
        enemy_ai::rotate_matrix_axes(m, angles[i], kPlanes[i][0], kPlanes[i][1]);
    if (!r) return std::unexpected(std::move(r.error()));
  }
  return m;
}

std::expected<std::size_t, std::string> place_world_item(ItemState& state,
                                                         const ItemPlacement& placement,
                                                         std::size_t cap) {
  std::expected<std::size_t, std::string> slot = alloc_instance(state, cap);
  if (!slot) return slot;
  // A failed placement leaves no item behind: its slot is free again.
  const auto failed = [&](std::string text) -> std::expected<std::size_t, std::string> {
    // init_instance stores the record last: the slot is still as allocated.
    state.instances[*slot].set_u16(item_field::kStatus, item_field::kFree);
    if (*slot < state.animate_flags.size()) state.animate_flags[*slot] = 0;
    return std::unexpected(std::move(text));
  };
  // Has to precede the cast below, which would turn -1 into 4294967295.
  if (placement.definition < 0) return failed("negative instance definition (FatalErrorC)");
  std::expected<Mat3, std::string> rotation = placement_rotation(placement.angles);
  if (!rotation) return failed(std::move(rotation.error()));
  if (StepError e = init_instance(state, *slot, std::span<const std::uint8_t>(placement.record),
                                  static_cast<std::uint32_t>(placement.definition), *rotation,
                                  placement.position)) {
    return failed(std::move(*e));
  }
  return slot;
}

std::expected<ItemState, std::string> setup_items(const ItemLevelData& level, CollisionWorld& world,
                                                  WorldTables tables, ItemSetupContext context,
                                                  std::int32_t seed, const ItemSetupHook& first,
                                                  const ItemSetupHook& second) {
  std::expected<ItemState, std::string> built =
      new_item_state(level, world, std::move(tables), std::move(context));
  if (!built) return built;
  ItemState& state = *built;
  state.seed = seed;
  // Read before the first hook, so picks made by the hooks count as well.
  const std::uint32_t counter_start = state.setup.random_counter;
  if (StepError e = first(state, world)) return std::unexpected(std::move(*e));

  const std::size_t cap = level.placements.size() + kSlotsBeyondPlacements;
  for (const ItemPlacement& p : level.placements) {
    std::expected<std::size_t, std::string> slot = place_world_item(state, p, cap);
    // Gold is counted only if its player requirement fits the current number of players.
    if (slot && instance_is_live(state.instances[*slot])) {
      const ItemDef& def = instance_def(state, *slot);
      const ItemInstance& it = state.instances[*slot];
      if (def_kind(def) == item_kind::kPickup && def_subtype(def) == kGold &&
          player_count_present(state.setup, it.i8_at(item_field::kPlayerNeed))) {
        ++state.coin_count;
      }
    }
    // One entry per placement, in the level's order. The result is moved from here, so it must not
    // be read afterwards.
    state.place_results.push_back(std::move(slot));
  }
  if (StepError e = second(state, world)) return std::unexpected(std::move(*e));

  // Runs over all slots, including any that the hooks have added. A slot is skipped only if it is
  // free and its definition index is 0.
  for (std::size_t i = 0; i < state.instances.size(); ++i) {
    const ItemInstance& it = state.instances[i];
    if (instance_def_index(it) == 0 && !instance_is_live(it)) continue;
    std::expected<PlaceResult, std::string> placed = add_item_collision(state, i, world);
    if (!placed) return std::unexpected(std::move(placed.error()));
    // Comes after the floor step, which may have changed the item's height.
    if (StepError e = update_collision_center(state.instances[i])) {
      return std::unexpected(std::move(*e));
    }
  }
  link_pairs(state);
  link_triggers(state);
  // If the counter went up by 1317, that is 3 picks. The unsigned subtraction stays right even if
  // the counter wraps.
  state.random_picks = (state.setup.random_counter - counter_start) / kPickStep;
  return built;
}

// Each paired item points to the lowest other slot whose key equals the value it wants. Links go
// one way, and several items may point to the same one. Returns the slots that found no partner.
std::vector<std::size_t> link_pairs(ItemState& state) {
  std::vector<std::size_t> unlinked;
  const std::size_t n = state.instances.size();
  for (std::size_t j = 0; j < n; ++j) {
    if (!live_of_kind(state, j, item_kind::kPaired)) continue;
    const std::uint32_t wanted = state.instances[j].u32_at(kPairWanted);
    bool linked = false;
    for (std::size_t k = 0; k < n && !linked; ++k) {
      if (k == j || !live_of_kind(state, k, item_kind::kPaired)) continue;
      if (state.instances[k].u32_at(kPairKey) != wanted) continue;
      // Slot 4 is stored as 5, which leaves 0 free to mean no link.
      state.instances[j].set_i32(kLinkNext, static_cast<std::int32_t>(k + 1));
      linked = true;
    }
    if (!linked) unlinked.push_back(j);
  }
  return unlinked;
}

// Works in two passes: the first removes duplicate ids, the second links each trigger to the one
// holding its target id. Without the first pass a target could match several triggers.
std::vector<std::size_t> link_triggers(ItemState& state) {
  std::vector<std::size_t> triggers;
  for (std::size_t i = 0; i < state.instances.size(); ++i) {
    if (live_of_kind(state, i, item_kind::kTrigger)) triggers.push_back(i);
  }
  const auto second_set = [&](std::size_t i) {
    return (state.instances[i].u16_at(kTriggerFlags) & kSecondSet) != 0;
  };
  // The lowest slot keeps an id.
  for (const std::size_t j : triggers) {
    // Read as signed, so ids from 128 up come out negative and are passed over like 0.
    const std::int8_t id = state.instances[j].i8_at(kTriggerId);
    if (id <= 0) continue;
    for (const std::size_t k : triggers) {
      // The two sets number their ids separately. If slots 2 and 5 of one set both have id 7, slot
      // 5 gets 0; a slot of the other set keeps its 7.
      if (k != j && second_set(k) == second_set(j) && state.instances[k].i8_at(kTriggerId) == id) {
        state.instances[k].set_u8(kTriggerId, 0);
      }
    }
  }
  std::vector<std::size_t> unlinked;
  const std::size_t steps = state.instances.size();
  for (const std::size_t j : triggers) {
    const std::uint8_t target = state.instances[j].u8_at(kTriggerTarget);
    if (target == 0) continue;
    std::optional<std::size_t> found;
    for (const std::size_t k : triggers) {
      // Triggers of the second set can point to a target but cannot be one.
      if (k != j && !second_set(k) && state.instances[k].u8_at(kTriggerId) == target) {
        found = k;
        break;
      }
    }
    if (!found) {
      unlinked.push_back(j);
      continue;
    }
    // Walks the links made so far, starting at the target. If slot 3 already leads to slot 6 and
    // slot 6 now wants slot 3, the walk reaches 6 and the link is refused, so chains always end.
    bool cycle = false;
    std::size_t at = *found;
    // The step limit ends the walk even if the links it follows never do.
    for (std::size_t s = 0; s < steps; ++s) {
      if (at == j) {
        cycle = true;
        break;
      }
      const std::int32_t next = state.instances[at].i32_at(kLinkNext);
      if (next <= 0 || static_cast<std::size_t>(next) > state.instances.size()) break;
      at = static_cast<std::size_t>(next - 1);
    }
    if (cycle) {
      unlinked.push_back(j);
      continue;
    }
    // Both ends are updated together: the source gets the target's slot, and the target is marked
    // as being linked to.
    state.instances[j].set_i32(kLinkNext, static_cast<std::int32_t>(*found + 1));
    instance_or_u16(state.instances[*found], kTriggerFlags, kLinkedTo);
  }
  return unlinked;
}

}  // namespace zef::core::items
