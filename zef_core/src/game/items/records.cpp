/*
 * Manages the table of item slots and the random draws that items use. create_item takes a slot
 * from alloc_instance, wipes what side tables still hold for it, initialises the record, binds it
 * to an animated node, drops it to the floor if a transform was given and resets its state last.
 * Random values come from two separate sources: a counter that moves by a fixed step per pick, and
 * a seed that random_count advances. Both live in the item state, so adding or dropping a draw
 * changes every later result from that source.
 */
#include "zef/core/game/items/records.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/placement.hpp"

namespace zef::core::items {

namespace {

// The random-item counter's step per pick, and the pick's counter scale.
constexpr std::uint32_t kPickStep = 439;
// 439 / 32 is about 13.7, so successive picks for one slot differ by 13 or 14 before the modulo.
constexpr std::uint32_t kPickScale = 32;

// The item seed's generator.
constexpr std::uint32_t kSeedMul = 1'103'515'245U;
constexpr std::uint32_t kSeedAdd = 12'345U;

// Requirements up to this are player counts; above it, counts + 10.
constexpr std::int8_t kPlainNeedMax = 10;
constexpr std::int32_t kExactNeedBias = 10;
// game_mode bit that counts as two players.
constexpr std::int32_t kModeTwoPlayers = 0x8000;

constexpr Mat3 kIdentity = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};

}  // namespace

std::string def_name(const ItemDef& def) {
  return cstr_bytes(def.range(def_field::kName, def_field::kNameSize));
}

// Rows lie 16 bytes apart in the record, four floats each, and the fourth is skipped. Row 1,
// column 2 is read at kRotation + 24.
Mat3 instance_rotation(const ItemInstance& item) {
  Mat3 r{};
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 3; ++col) {
      r[row * 3 + col] = item.f32_at(item_field::kRotation + row * 16 + col * 4);
    }
  }
  return r;
}

void instance_or_u16(ItemInstance& item, std::size_t offset, std::uint16_t bits) {
  item.set_u16(offset, static_cast<std::uint16_t>(item.u16_at(offset) | bits));
}

// `bits` is the mask of what stays, not of what goes: to clear 0x100, pass 0xFEFF.
void instance_and_u16(ItemInstance& item, std::size_t offset, std::uint16_t bits) {
  item.set_u16(offset, static_cast<std::uint16_t>(item.u16_at(offset) & bits));
}

// Without a zero byte the whole span is taken, so a name may fill its field completely.
std::string cstr_bytes(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.begin(), end};
}

void grow_instances(ItemState& state, std::size_t n) {
  if (state.instances.size() < n) state.instances.resize(n);
}

// The search starts at free_hint and does not look at slots below it. With slots 0 to 2 live, hint
// 0 and cap 3, it stops at 3 and fails; with cap 4 the table grows to 4 and the hint becomes 4.
std::expected<std::size_t, std::string> alloc_instance(ItemState& state, std::size_t cap) {
  std::size_t i = state.free_hint;
  const std::size_t n = state.instances.size();
  while (i < n && instance_is_live(state.instances[i])) ++i;
  if (i >= cap) return std::unexpected(std::string("MaxItems exceeded (FatalErrorC)"));
  if (i >= n) grow_instances(state, i + 1);
  state.free_hint = i + 1;
  ItemInstance& slot = state.instances[i];
  // This one field outlives the slot's former item; everything else is reset.
  const std::uint16_t kept = slot.u16_at(item_field::kKept);
  slot = ItemInstance{};
  slot.set_i16(item_field::kLink, -1);
  slot.set_u16(item_field::kKept, kept);
  return i;
}

// Returns the lowest matching index. Subtype 0 matches any subtype.
std::optional<std::size_t> find_def(const ItemState& state, std::int32_t kind, std::int32_t subtype,
                                    std::string_view name) {
  const std::vector<ItemDef>& defs = *state.defs;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (def_name(defs[i]) != name || def_kind(defs[i]) != kind) continue;
    if (subtype != 0 && def_subtype(defs[i]) != subtype) continue;
    return i;
  }
  return std::nullopt;
}

std::expected<std::size_t, std::string> create_item(Game& game, std::uint32_t def,
                                                    const std::optional<ItemTransform>& transform) {
  ItemState& state = game.items;
  // The cap moves with the table: it is measured from the present size, but is never below
  // max_items.
  const std::size_t cap =
      std::max(state.instances.size() + kSlotsBeyondPlacements, state.max_items);
  std::expected<std::size_t, std::string> slot = alloc_instance(state, cap);
  if (!slot) return slot;
  const std::size_t i = *slot;
  // The slot may have belonged to an earlier item, whose name, fade and matrix reset entries must
  // not pass to the new one.
  game.effects.item_names.erase(i);
  state.fade_map.erase(i);
  if (i < state.matrix_reset.size()) state.matrix_reset[i] = 0;

  const ItemTransform place = transform.value_or(ItemTransform{.rotation = kIdentity});
  if (StepError e =
          init_instance(game.items, i, std::nullopt, def, place.rotation, place.position)) {
    return std::unexpected(std::move(*e));
  }
  if (StepError e = attach_anim_node(game, i)) return std::unexpected(std::move(*e));
  // Without a transform there is no place to probe from, so the item keeps the default position.
  if (transform) {
    std::expected<PlaceResult, std::string> placed =
        add_item_collision(game.items, i, game.collision.world);
    if (!placed) return std::unexpected(std::move(placed.error()));
  }
  if (StepError e = item_runtime::reset_item_state(game, i)) return std::unexpected(std::move(*e));
  return i;
}

// The counter moves even when there is nothing to choose from. With counter 1000, slot 2 and 4
// alternatives: 1000 / 32 = 31, plus 2 is 33, modulo 4 gives 1, and the counter becomes 1439.
std::uint32_t random_def_pick(ItemState& state, std::size_t slot, std::uint32_t alternatives) {
  std::uint32_t& counter = state.setup.random_counter;
  const std::uint32_t c = counter;
  counter = c + kPickStep;
  if (alternatives == 0) return 0;
  return (c / kPickScale + static_cast<std::uint32_t>(slot)) % alternatives;
}

std::uint32_t peek_random_pick(const ItemState& state, std::uint32_t a, std::uint32_t b) {
  if (b == 0) return 0;
  return (a + state.setup.random_counter / kPickScale) % b;
}

// Peeks before stepping, so it returns just what peek_random_pick would have shown.
std::uint32_t next_random_pick(ItemState& state, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t pick = peek_random_pick(state, a, b);
  state.setup.random_counter += kPickStep;
  return pick;
}

std::int32_t step_item_seed(ItemState& state) {
  // Worked out unsigned, because signed overflow would be undefined; here it simply wraps.
  const std::uint32_t next = static_cast<std::uint32_t>(state.seed) * kSeedMul + kSeedAdd;
  state.seed = static_cast<std::int32_t>(next);
  return state.seed;
}

// A negative count asks for a random one. For -10, m is 10 and the result is 5 plus 0 to 9, so 5
// to 14. Only this case advances the seed.
std::int32_t random_count(ItemState& state, std::int32_t a, std::int32_t fallback) {
  if (a > 0) return a;
  if (a == 0) return fallback;
  const std::uint32_t m = 0U - static_cast<std::uint32_t>(a);
  const std::uint32_t draw = static_cast<std::uint32_t>(step_item_seed(state)) & 0x7FFF'FFFFU;
  return static_cast<std::int32_t>((m >> 1) + draw % m);
}

// A global_958 of 1 or more replaces the player count and turns the plain test from "at least"
// into "exactly". Need 2 with 3 players passes while it is 0, but fails when it is 3. Need 12
// passes only for a count of exactly 2.
bool player_count_present(const ItemSetupContext& context, std::int8_t need) {
  const std::int32_t w =
      (context.game_mode & kModeTwoPlayers) != 0 ? 2 : context.num_virtual_players;
  const std::int32_t f = context.global_958;
  if (need <= kPlainNeedMax) return f < 1 ? w >= need : need == f;
  return need == (f < 1 ? w : f) + kExactNeedBias;
}

}  // namespace zef::core::items
