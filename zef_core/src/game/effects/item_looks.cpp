// The staged models of breakable items, their hit and break effects, and
// the lookup of the level's object names.

#include <algorithm>

#include "zef/core/errors.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"

namespace zef::core::effects {

namespace {

constexpr std::size_t kEffectClass = 240;  // i16
constexpr std::size_t kLookStage = 242;    // i16, -1 none
constexpr std::size_t kStageSize = 68;     // ItemDef i16
constexpr std::uint8_t kBrokenMark = 0xFF;
constexpr std::uint8_t kNoModel = 0xFF;
constexpr std::int32_t kBreakHeader = 30;
constexpr std::size_t kNameCut = 15;

// With size 10, 0 points give stage 0, 1 to 10 stage 1, 11 to 20 stage 2 and more than that stage
// 3.
std::int32_t stage_of(std::int32_t hp, std::int32_t size) {
  if (hp == 0) return 0;
  if (hp <= size) return 1;
  if (hp <= 2 * size) return 2;
  return 3;
}

}  // namespace

std::expected<bool, std::string> object_name_loaded(const Game& game, std::string_view name) {
  // The level's object names are the keys of the configuration map.
  const std::optional<ConfigMap>& names = game.config_map;
  // Having no name map at all is an error, not a false answer, so callers can't mistake it for a
  // model that isn't loaded.
  if (!names) return std::unexpected(std::string("MBOX object lookup without loaded object names"));
  const std::string_view cut = name.substr(0, std::min(name.size(), kNameCut));
  const auto it = names->lower_bound(cut);
  if (it == names->end()) return false;
  // Only the first 15 characters count. A shorter name must equal the key, while a cut name
  // matches a key that begins with it; in the sorted map such a key comes first at or after the
  // cut.
  return cut.size() < kNameCut ? it->first == cut : it->first.starts_with(cut);
}

StepError update_item_damage_look(Game& game, std::size_t item) {
  ZEF_ASSERT(item < game.items.instances.size(), "item slot " + std::to_string(item));
  const ItemDef& def = items::instance_def(game.items, item);
  ItemInstance& it = game.items.instances[item];
  const std::int32_t stage = stage_of(it.i16_at(item_field::kHitPoints), def.i16_at(kStageSize));
  // An unchanged stage ends here, so the event and the break effect come once per change. A stored
  // -1 equals no stage, so the model search then runs again.
  if (stage == it.i16_at(kLookStage)) return std::nullopt;
  it.set_i16(kLookStage, static_cast<std::int16_t>(stage));

  const std::string name = items::def_name(def) + std::to_string(stage);
  bool found = false;
  for (const std::string& candidate : {name, name + "L1", name + "L1ROOT"}) {
    const std::expected<bool, std::string> loaded = object_name_loaded(game, candidate);
    if (!loaded) return loaded.error();
    if (*loaded) {
      found = true;
      break;
    }
  }
  if (!found) {
    it.set_i16(kLookStage, -1);
    game.events.emplace_back(event::ItemModel{.slot = item, .level = kNoModel});
  } else {
    game.events.emplace_back(
        event::ItemModel{.slot = item, .level = static_cast<std::uint8_t>(stage)});
    if (stage == 0) {
      // Done only when a stage 0 model was found; the break effect below starts at stage 0 with or
      // without a model.
      items::instance_and_u16(it, item_field::kStatus, static_cast<std::uint16_t>(~1U));
      it.set_u8(item_field::kDamageFlags, kBrokenMark);
    }
  }
  if (stage == 0) return start_effect_at(game, kBreakHeader, items::instance_position(it));
  return std::nullopt;
}

StepError start_item_effect(Game& game, std::size_t item, std::int32_t effect_class, bool broken) {
  ZEF_ASSERT(item < game.items.instances.size(), "item slot " + std::to_string(item));
  // Negative classes use entry 0 of the table. A class with no usable header falls back to
  // kBreakHeader only when broken and of class 1 or 4; otherwise -1 is passed on.
  const auto c = static_cast<std::size_t>(std::max(effect_class, 0));
  const auto& headers = broken ? game.effects.death_headers : game.effects.hit_headers;
  std::int32_t header = -1;
  if (c < headers.size() && headers[c] >= 0) {
    header = headers[c];
  } else if (broken && (effect_class == 1 || effect_class == 4)) {
    header = kBreakHeader;
  }
  const ItemInstance& it = game.items.instances[item];
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, 0.0F, header, items::instance_position(it), 0);
  if (!slot) return slot.error();
  // A negative slot means no effect node to turn, which isn't an error.
  if (*slot < 0) return std::nullopt;
  EffectNode& node = game.effects.nodes[static_cast<std::size_t>(*slot)];
  if (node.kind != 2) node.world_rotation = items::instance_rotation(it);
  return std::nullopt;
}

void queue_named_effect(Game& game, std::size_t item, std::string name) {
  ZEF_ASSERT(item < game.items.instances.size(), "item slot " + std::to_string(item));
  const Mat4 m = items::instance_matrix(game.items.instances[item]);
  NamedItemEffect e{.name = std::move(name)};
  for (std::size_t row = 0; row < 4; ++row) {
    // Keeps the first three values of each row of four: m[4] to m[6] land in transform[3] to [5],
    // and m[7] is dropped. The copy doesn't depend on the item, so callers may remove it
    // afterwards.
    for (std::size_t k = 0; k < 3; ++k) e.transform[3 * row + k] = m[4 * row + k];
  }
  game.effects.named_item_effects.push_back(std::move(e));
}

}  // namespace zef::core::effects
