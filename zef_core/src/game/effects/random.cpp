/*
 * Draws random floats from the seed kept in the game, and builds and stores names for item
 * instances. rand_float takes its bits through next_seed, so both move the same sequence and the
 * order of calls decides what later draws return.
 */
#include "zef/core/game/effects/random.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::effects {

namespace {

constexpr std::uint32_t kSeedMul = 1'103'515'245U;
constexpr std::uint32_t kSeedAdd = 12'345U;
constexpr std::uint32_t kDrawMask = 0x7FFF;
constexpr double kDrawRange = 32767.0;

constexpr std::size_t kObjectKey = 240;     // i16
constexpr std::size_t kObjectNumber = 246;  // u8

}  // namespace

std::uint32_t next_seed(Game& game) {
  game.rand_seed = game.rand_seed * kSeedMul + kSeedAdd;
  return game.rand_seed;
}

std::expected<float, std::string> rand_float(Game& game, float x) {
  const float r = static_cast<float>(next_seed(game) & kDrawMask);
  const ps2fpu::Result p = ps2fpu::mul(x, r);
  if (!p) return std::unexpected(errors::numeric_domain());
  // Dividing in double leaves narrow_round as the one step that brings the quotient back to float.
  const double quotient = static_cast<double>(*p) / kDrawRange;
  const ps2fpu::Result q = ps2fpu::detail::narrow_round(quotient);
  if (!q) return std::unexpected(errors::numeric_domain());
  return *q;
}

std::string item_object_name(const Game& game, std::size_t index) {
  ZEF_ASSERT(index < game.items.instances.size(), "item instance " + std::to_string(index));
  const ItemInstance& it = game.items.instances[index];
  const std::int16_t key = it.i16_at(kObjectKey);
  const std::string number = std::to_string(it.u8_at(kObjectNumber));
  // Keys below -1 skip the name table: key -2 with number 5 gives GEN_SPECIAL5.
  if (key < -1) return "GEN_SPECIAL" + number;
  const auto& names = game.enemy_slot_names;
  const auto found = std::find_if(names.begin(), names.end(),
                                  [key](const EnemySlotName& e) { return e.type == key; });
  // A key that matches no slot still yields a name, such as GEN_(null)3 for number 3.
  return "GEN_" + (found != names.end() ? found->name : std::string("(null)")) + number;
}

// Overwrites a name already stored for this index.
void set_item_name(Game& game, std::size_t index, std::string name) {
  game.effects.item_names.insert_or_assign(index, std::move(name));
}

}  // namespace zef::core::effects
