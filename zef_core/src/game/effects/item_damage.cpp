// One hit on an item instance: the generator level scaling, armour and
// rounding, then the response of the item's kind (gold, food and potions,
// containers, generators, triggers, posts and barrels) and the impact effect.

#include <algorithm>
#include <array>
#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/contents.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/core/game/items/item_anim.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::effects {

namespace {

using Exact = collision::detail::Exact;
namespace df = damage_flag;

// Instance bytes.
constexpr std::size_t kSecondPoint = 80;   // f32 x3: a potion blast's origin
constexpr std::size_t kCentre = 96;        // f32 x3
constexpr std::size_t kStateNow = 220;     // u8
constexpr std::size_t kStateTarget = 222;  // u8
constexpr std::size_t kArmour = 227;       // i8, -1 unbreakable
constexpr std::size_t kHitPoints = 228;    // i16
constexpr std::size_t kContent = 240;      // i16: content definition, or generator type
// Item kinds share the bytes from 242 on: this i16 also covers kStageMarks at 243, and the i32
// kValue at 244 covers kStage and kGenWord. Touch a field only for the kind it belongs to, or
// another field changes with it.
constexpr std::size_t kLook = 242;         // i16: damage look (kind 10), apple count (kind 2)
constexpr std::size_t kStageMarks = 243;   // u8
constexpr std::size_t kValue = 244;        // i32
constexpr std::size_t kStage = 246;        // u8, generators
constexpr std::size_t kGenWord = 247;      // u8, generators
constexpr std::size_t kTriggerBits = 226;  // u8
// Triggers keep an i32 link here, while damage_item uses the first byte as a flag for kPost items.
constexpr std::size_t kChainNext = 248;    // i32, next instance + 1
// Definition bytes.
constexpr std::size_t kPotionType = 60;  // i32
constexpr std::size_t kStageStep = 68;   // i16
// Level record floats.
constexpr std::size_t kGeneratorLevel = 156;
constexpr std::size_t kStageFactor = 204;
constexpr std::size_t kBarrelFactor = 220;
// Ends just past the f32 at 220, the highest offset read here, so the single check in damage_item
// covers the reads in the helpers.
constexpr std::size_t kLevelRecordNeed = 224;

constexpr std::uint16_t kUsed = 0x0001;
constexpr std::uint16_t kBreakable = 0x0200;
constexpr std::uint64_t kAllPlayers = 4;
constexpr std::int32_t kEnemyType30 = 30;

// Impact headers by damage type (0-5), not broken and broken.
constexpr std::array<std::int32_t, 6> kImpact = {2, 11, 14, 17, 20, 0};
constexpr std::array<std::int32_t, 6> kImpactBroken = {3, 12, 15, 18, 21, 0};

// Working state of one hit. apply_damage sets h, broken and impact, damage_item adds the two
// points and strong, and the kind's response may still change h and broken before show_impact
// runs. The final h is the answer: hit points left or an item_hit code.
struct Hit {
  std::size_t index = 0;
  float amount = 0.0F;
  std::uint32_t flags = 0;
  std::int32_t h = 0;
  bool broken = false;
  bool impact = false;
  bool strong = false;
  Vec3 centre{};
  Vec3 position{};
};

// Looks the item up by index at each call. Code that renames an item or switches its model fetches
// it again afterwards, as an older reference would dangle if the list were reallocated in between.
ItemInstance& inst(Game& game, const Hit& hit) {
  return game.items.instances[hit.index];
}

// The level's generator level scales a player's hit on a generator.
StepError scale_for_generator(Game& game, float& amount, std::size_t index, std::int32_t attacker) {
  if (attacker < 0 || attacker > 3) return std::nullopt;
  if (items::def_kind(items::instance_def(game.items, index)) != item_kind::kGenerator) {
    return std::nullopt;
  }
  const float g = game.level_record.f32_at(kGeneratorLevel);
  // Written as a negation so that a NaN level turns scaling off too, like zero and negative ones.
  if (!(g > 0.0F)) return std::nullopt;
  const auto level = static_cast<float>(
      game.players[static_cast<std::size_t>(attacker)].i32_at(player_field::kLevel));
  Exact x;
  float factor = 1.0F;
  // Each level the player lacks costs 1 percent and each level above adds 10 percent. With g at
  // 10, a level 5 player gets 0.95 and turns 20 into 19, while level 15 gets 1.5 and 30.
  if (g > level) {
    factor = x.sub(1.0F, x.mul(x.sub(g, level), 0.01F));
  } else if (g < level) {
    factor = x.add(1.0F, x.mul(x.sub(level, g), 0.1F));
  }
  const float scaled = x.mul(amount, factor);
  if (x.failed) return errors::numeric_domain();
  // A wide gap can push the factor below zero (g 150 against level 10 gives -0.4), so the amount
  // handed to the armour step is held at 1 or more.
  amount = std::max(scaled, 1.0F);
  return std::nullopt;
}

// Armour, rounding and the hit points; sets h, broken and impact.
StepError apply_damage(Game& game, Hit& hit) {
  ItemInstance& it = inst(game, hit);
  // A touch costs no hit points and only reports whether its amount was above 2. Zeroing the
  // amount keeps strong false later, and impact stays false, so no impact effect follows.
  if ((hit.flags & df::kTouch) != 0) {
    hit.h = hit.amount <= 2.0F ? item_hit::kUnhurt : item_hit::kHeavy;
    hit.amount = 0.0F;
    return std::nullopt;
  }
  const std::int8_t armour = it.i8_at(kArmour);
  // Unbreakable items keep their hit points and show no impact, but the amount stays, so a strong
  // hit still reaches the responses that test strong.
  if (armour == -1) {
    hit.h = item_hit::kUnhurt;
    return std::nullopt;
  }
  hit.impact = true;
  // Armour below -1 shows the impact but takes nothing off, and broken stays false even at 0 hit
  // points.
  if (armour < -1) {
    hit.h = it.i16_at(kHitPoints);
    return std::nullopt;
  }
  Exact x;
  float d = x.sub(hit.amount, static_cast<float>(armour));
  if (x.failed) return errors::numeric_domain();
  // An amount at or below the armour still counts as 1: 12 against armour 3 leaves 9, while 2
  // against 3 leaves -1 and becomes 1.
  if (d <= 0.0F) d = 1.0F;
  hit.amount = d;
  const std::expected<std::int32_t, std::string> dealt = round_damage(d);
  if (!dealt) return dealt.error();
  const std::int32_t left = std::max(it.i16_at(kHitPoints) - *dealt, 0);
  it.set_i16(kHitPoints, static_cast<std::int16_t>(left));
  // True again for each later hit on an item that stays at 0 points, so responses that must happen
  // once also test kUsed.
  hit.broken = left == 0;
  hit.h = left;
  return std::nullopt;
}

StepError start_pair(Game& game, std::int32_t a, std::int32_t b, const Vec3& at) {
  if (StepError e = start_effect_at(game, a, at)) return e;
  return start_effect_at(game, b, at);
}

StepError hit_pickup(Game& game, Hit& hit) {
  const ItemDef& def = items::instance_def(game.items, hit.index);
  const std::int32_t subtype = items::def_subtype(def);
  ItemInstance& it = inst(game, hit);
  if (subtype == 1) {
    if (!hit.strong) return std::nullopt;
    if (StepError e = start_pair(game, 32, 33, hit.position)) return e;
    set_item_name(game, hit.index, "TREAS_JUNK");
    inst(game, hit).set_i32(kValue, 10);
    return std::nullopt;
  }
  if (subtype == 2 || (subtype >= 10 && subtype <= 16)) return std::nullopt;
  if (subtype == 4) {
    // Tests h instead of broken, so a potion with armour below -1 and 0 hit points goes off too.
    if (hit.h != 0) return std::nullopt;
    const Vec3 origin = items::instance_vec3(it, kSecondPoint);
    if (StepError e = magic_blast(game, 0.8F, -1, origin, def.i32_at(kPotionType), 0)) return e;
    item_runtime::remove_item(game, hit.index, true);
    hit.h = 0;
    return std::nullopt;
  }
  // kHeavy comes from a touch with an amount above 2. Hit points of 2 pick BADMEAT and -100, any
  // other count GAPPLE and -50. The touch left the amount at 0, so the strong test below returns
  // and the changed item stays.
  if (subtype == 3 && hit.h == item_hit::kHeavy) {
    const bool bad = it.i16_at(kHitPoints) == 2;
    set_item_name(game, hit.index, bad ? "BADMEAT" : "GAPPLE");
    inst(game, hit).set_i32(kValue, bad ? -100 : -50);
    mod::new_help(game, 136, kAllPlayers, std::nullopt);
  }
  if (!hit.strong) return std::nullopt;
  if (StepError e = start_pair(game, 32, 33, hit.position)) return e;
  // Copies the item's matrix, so it has to come before the removal.
  queue_named_effect(game, hit.index, "ITEMEXP0");
  item_runtime::remove_item(game, hit.index, true);
  mod::new_help(game, 135, kAllPlayers, std::nullopt);
  return std::nullopt;
}

// Whether the container's content is enemy type 30.
bool holds_enemy_30(const Game& game, const ItemInstance& it) {
  const std::int16_t content = it.i16_at(kContent);
  if (content < 0 || static_cast<std::size_t>(content) >= game.items.defs->size()) return false;
  const std::string name = items::def_name((*game.items.defs)[static_cast<std::size_t>(content)]);
  return items::enemy_type_for_name(game.items, name) == kEnemyType30;
}

StepError hit_container(Game& game, Hit& hit) {
  const std::uint32_t def_index = items::instance_def_index(inst(game, hit));
  const std::int32_t subtype = items::def_subtype(items::instance_def(game.items, hit.index));
  const bool holds30 = holds_enemy_30(game, inst(game, hit));
  // Magic on a container with enemy type 30 inside swaps the content for apples and returns, so
  // this hit doesn't open it even when it took the last hit points.
  if (holds30 && (hit.flags & df::kMagic) != 0 && subtype != 43) {
    // Written to the definition, not the instance: other items with the same definition have
    // subtype 1 from now on as well.
    game.items.defs.write()[def_index].set_i32(def_field::kSubtype, 1);
    const std::optional<std::size_t> apple = items::find_def(game.items, 1, 3, "APPLE");
    if (!apple) return std::string("APPLE item");
    inst(game, hit).set_i16(kContent, static_cast<std::int16_t>(*apple));
    if (StepError e = sound::play_at(game, 101, hit.centre, 127, 22)) return e;
    Exact x;
    // Three apples for each point left after armour: 7 gives 21.
    const float count = x.mul(hit.amount, 3.0F);
    if (x.failed) return errors::numeric_domain();
    inst(game, hit).set_i16(kLook, static_cast<std::int16_t>(collision::detail::sat(count)));
    return std::nullopt;
  }
  ItemInstance& it = inst(game, hit);
  const std::uint16_t status = it.u16_at(item_field::kStatus);
  if (hit.broken && (status & kBreakable) != 0) {
    // Hit points stay at 0, so later hits arrive here again; the kUsed mark lets the contents out
    // only once.
    if ((status & kUsed) != 0) return std::nullopt;
    items::instance_or_u16(it, item_field::kStatus, kUsed);
    if (StepError e = pickups::spawn_chest_contents(game, hit.index, false, 0)) return e;
    if (subtype == 43) {
      if (StepError e = sound::play_barrel(game, hit.centre)) return e;
      mod::new_help(game, 27, kAllPlayers, hit.centre);
    }
    return std::nullopt;
  }
  if (!hit.strong) return std::nullopt;
  if (subtype == 44) {
    it.set_u8(kStateTarget, 2);
    it.set_u8(kStateNow, 2);
    items::instance_or_u16(it, item_field::kStatus, kUsed);
    return pickups::spawn_chest_contents(game, hit.index, false, 0);
  }
  // Content of enemy type 30 is let out before the container goes. For other content no spawn call
  // is made on this path.
  if (holds30) {
    if (StepError e = pickups::spawn_chest_contents(game, hit.index, false, 0)) return e;
  }
  if (StepError e = start_pair(game, 31, 33, hit.position)) return e;
  queue_named_effect(game, hit.index, subtype == 48 ? "CHESTSEXP0" : "CHESTGEXP0");
  item_runtime::remove_item(game, hit.index, true);
  return std::nullopt;
}

// The generator's model for its stage: a sequence list, else a loaded object.
StepError switch_generator_look(Game& game, std::size_t index, std::uint8_t stage) {
  const std::string name = item_object_name(game, index);
  if (game.tree_words.contains(name)) {
    set_item_name(game, index, name);
    game.events.emplace_back(event::ItemModel{.slot = index, .level = stage});
    return std::nullopt;
  }
  for (const std::string& candidate : {name, name + "L1", name + "L1ROOT"}) {
    const std::expected<bool, std::string> loaded = object_name_loaded(game, candidate);
    if (!loaded) return loaded.error();
    if (*loaded) {
      game.events.emplace_back(event::ItemModel{.slot = index, .level = stage});
      return std::nullopt;
    }
  }
  // With no candidate loaded the item is removed, yet the step counts as a success, and
  // hit_generator goes on to use the same slot.
  item_runtime::remove_item(game, index, false);
  return std::nullopt;
}

StepError generator_died(Game& game, const Hit& hit, std::int16_t type) {
  if (StepError e = sound::play_generator_die(game, hit.centre, type)) return e;
  // Enemies store their generator as index + 1, with 0 for none, so slot 4 is searched for as 5.
  // Clearing the link keeps enemies from pointing at a destroyed generator.
  const auto link = static_cast<std::int32_t>(hit.index + 1);
  const std::size_t n = std::min(enemies::processed_slots(game), game.enemies.records.size());
  for (std::size_t i = 0; i < n; ++i) {
    EnemyRecord& e = game.enemies.records[i];
    if (e.i32_at(enemy_field::kGenerator) == link) e.set_i32(enemy_field::kGenerator, 0);
  }
  return std::nullopt;
}

StepError hit_generator(Game& game, Hit& hit) {
  if (hit.h < 0) return std::nullopt;
  const ItemDef& def = items::instance_def(game.items, hit.index);
  Exact x;
  const float t =
      x.mul(game.level_record.f32_at(kStageFactor), static_cast<float>(def.i16_at(kStageStep)));
  if (x.failed) return errors::numeric_domain();
  const std::int32_t threshold = collision::detail::sat(t);
  ItemInstance& it = inst(game, hit);
  const std::int16_t type = it.i16_at(kContent);
  std::uint8_t stage = 0;
  if (hit.broken) {
    // Stage 0 is the destroyed stage: no look is left to change, so only the death sound and the
    // enemy links are handled.
    if (it.u8_at(kStage) == 0) return generator_died(game, hit, type);
    it.set_u8(kStage, 0);
    it.set_i8(kArmour, -1);
  } else {
    const std::int32_t hp = it.i16_at(kHitPoints);
    // With a threshold of 10, 21 points or more give stage 3, 11 to 20 give stage 2, and 1 to 10
    // give stage 1.
    stage = hp > 2 * threshold ? 3 : (hp > threshold ? 2 : 1);
    if (stage == it.u8_at(kStage)) return sound::play_generator_hit(game, hit.centre, type);
    it.set_u8(kStage, stage);
    // One shift per change, however many stages a hit skips: falling from 25 points to 5 goes from
    // stage 3 to 1 with a single shift.
    it.set_u8(kStageMarks, static_cast<std::uint8_t>(it.u8_at(kStageMarks) << 1));
  }
  const std::uint8_t word = it.u8_at(kGenWord);
  if (word >= 28 && word <= 30) it.set_u8(kGenWord, 0);
  if (StepError e = switch_generator_look(game, hit.index, stage)) return e;
  ItemInstance& after = inst(game, hit);
  if (hit.broken) {
    items::instance_and_u16(after, item_field::kStatus, static_cast<std::uint16_t>(~kUsed));
    // Set again after the look switch, so the generator ends up unbreakable whatever happened to
    // the byte meanwhile.
    after.set_i8(kArmour, -1);
  }
  if (StepError e = start_item_effect(game, hit.index, type, hit.broken)) return e;
  game.events.emplace_back(event::GeneratorHit{.slot = hit.index, .destroyed = hit.broken});
  if (hit.broken) return generator_died(game, hit, type);
  return sound::play_generator_hit(game, hit.centre, type);
}

StepError mark_trigger_chain(Game& game, Hit& hit) {
  if ((hit.flags & df::kTouch) != 0) return std::nullopt;
  if (items::def_subtype(items::instance_def(game.items, hit.index)) != 31) return std::nullopt;
  auto& instances = game.items.instances;
  std::size_t at = hit.index;
  for (std::size_t steps = 0;; ++steps) {
    // A chain without a loop visits each instance at most once, so more steps than instances means
    // it runs in a circle. The test turns an endless loop into an error.
    if (steps > instances.size()) return std::string("DamageItem kind 5 chain cycle");
    ItemInstance& it = instances[at];
    it.set_u8(kTriggerBits, static_cast<std::uint8_t>(it.u8_at(kTriggerBits) | 0xF));
    // The link is the next index + 1 and 0 ends the chain: 8 leads to index 7.
    const std::int32_t link = it.i32_at(kChainNext);
    if (link == 0) break;
    ZEF_ASSERT(link > 0 && static_cast<std::size_t>(link) <= instances.size(),
               "trigger chain link " + std::to_string(link));
    at = static_cast<std::size_t>(link - 1);
  }
  hit.h = item_hit::kMarked;
  return std::nullopt;
}

// Answers true when the hit ends here without an impact effect.
std::expected<bool, std::string> hit_post(Game& game, Hit& hit) {
  if (hit.h < 0) return false;
  const std::int32_t subtype = items::def_subtype(items::instance_def(game.items, hit.index));
  ItemInstance& it = inst(game, hit);
  if (hit.impact && !hit.broken && subtype != 41) it.set_i32(kValue, 1);
  bool removal = false;
  if (subtype == 41) {
    // update_item_damage_look stores -1 when no staged model is loaded. That hit only records it;
    // a later hit that finds the item broken removes it. With a model, clearing broken keeps the
    // item and selects the unbroken impact header.
    if (it.i16_at(kLook) >= 0) {
      if (StepError e = update_item_damage_look(game, hit.index)) return std::unexpected(*e);
      hit.broken = false;
    } else {
      removal = true;
    }
  } else if (subtype == 42) {
    if (StepError e = sound::play_chest_sound(game, hit.centre, it.i16_at(kHitPoints))) {
      return std::unexpected(*e);
    }
    removal = true;
  } else if ((subtype == 44 || subtype == 45) && hit.broken) {
    // A barrel bursts once: one already used up takes the hit without a
    // second blast.
    if ((it.u16_at(item_field::kStatus) & kUsed) != 0) return true;
    const bool explosive = subtype == 44;
    // Marked before the firework starts, so a hit that comes back to this barrel finds it used up.
    items::instance_or_u16(it, item_field::kStatus, kUsed);
    Exact x;
    const float damage = x.mul(game.level_record.f32_at(kBarrelFactor), explosive ? 30.0F : 10.0F);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (StepError e = start_firework(game, damage, hit.position, explosive ? 24U : 25U)) {
      return std::unexpected(*e);
    }
    StepError sound = explosive ? sound::play_barrel_explode(game, hit.centre)
                                : sound::play_poison_barrel(game, hit.centre);
    if (sound) return std::unexpected(*sound);
    queue_named_effect(game, hit.index, explosive ? "BAREXP0" : "BARPOI0");
    // The caller gets kHeavy in place of 0 hit points, and the true answer makes damage_item skip
    // show_impact.
    hit.h = item_hit::kHeavy;
    return true;
  } else if (hit.broken) {
    items::instance_or_u16(it, item_field::kStatus, kUsed);
    if (StepError e = sound::play_barrel(game, hit.centre)) return std::unexpected(*e);
    // The item stays in the list, and clearing broken selects the unbroken impact header.
    hit.broken = false;
  } else {
    if (StepError e = sound::play_at(game, 60, hit.centre, 127, 120)) return std::unexpected(*e);
  }
  if (removal) {
    if (hit.broken) {
      item_runtime::remove_item(game, hit.index, false);
    }
  }
  return false;
}

StepError show_impact(Game& game, const Hit& hit, std::size_t def_index) {
  const std::size_t column = std::min<std::size_t>(hit.flags & df::kTypeMask, 5);
  const std::int32_t header = (hit.broken ? kImpactBroken : kImpact)[column];
  const std::expected<std::int32_t, std::string> slot =
      start_effect(game, 0.0F, header, hit.centre, 0);
  if (!slot) return slot.error();
  if (*slot < 0) return std::nullopt;
  Exact x;
  const float level = x.mul((*game.items.defs)[def_index].f32_at(def_field::kRadius), -64.0F);
  if (x.failed) return errors::numeric_domain();
  EffectNode& node = game.effects.nodes[static_cast<std::size_t>(*slot)];
  if (node.kind != 2) {
    // Keeps the low 16 bits of a negative number: radius 2 gives -128, stored as 65408.
    node.draw_level = static_cast<std::uint16_t>(collision::detail::sat(level) & 0xFFFF);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::int32_t, std::string> round_damage(float value) {
  if (!std::isfinite(value)) return std::unexpected(errors::numeric_domain());
  Exact x;
  // Half a unit is added away from zero before the conversion, so 9.4 becomes 9.9 and -9.4 becomes
  // -9.9.
  const float r = x.add(value, value >= 0.0F ? 0.5F : -0.5F);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return collision::detail::sat(r);
}

std::expected<std::int32_t, std::string> damage_item(Game& game, float amount, std::size_t item,
                                                     std::uint32_t flags, std::int32_t attacker) {
  ZEF_ASSERT(item < game.items.instances.size(), "item slot " + std::to_string(item));
  ZEF_ASSERT(game.level_record.size() >= kLevelRecordNeed, "level record too short");
  // Taken before the hit, since a response may rename or remove the item and show_impact needs the
  // definition that was struck.
  const std::size_t def_index = items::instance_def_index(game.items.instances[item]);
  const std::int32_t kind = items::def_kind(items::instance_def(game.items, item));
  Hit hit{.index = item, .amount = amount, .flags = flags};
  // Scaling comes before armour: 20 at factor 1.5 against armour 3 ends as 27, not 25.5.
  if (StepError e = scale_for_generator(game, hit.amount, item, attacker))
    return std::unexpected(*e);
  if (StepError e = apply_damage(game, hit)) return std::unexpected(*e);

  const ItemInstance& it = game.items.instances[item];
  Exact x;
  const Vec3 c = items::instance_vec3(it, kCentre);
  hit.centre = {c[0], x.add(c[1], 2.0F), c[2]};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  hit.position = items::instance_position(it);
  // Uses the amount left after touch and armour handling, so 7 against armour 3 is 4 and not
  // strong even with the flag set.
  hit.strong = hit.amount >= 5.0F && (flags & df::kStrong) != 0;

  StepError err;
  switch (kind) {
    case item_kind::kPickup:
      err = hit_pickup(game, hit);
      break;
    case item_kind::kContainer:
      err = hit_container(game, hit);
      break;
    case item_kind::kGenerator:
      err = hit_generator(game, hit);
      break;
    case item_kind::kPost: {
      ItemInstance& post = game.items.instances[item];
      post.set_u8(kChainNext, static_cast<std::uint8_t>(post.u8_at(kChainNext) | 1));
      break;
    }
    case item_kind::kTrigger:
      err = mark_trigger_chain(game, hit);
      break;
    case item_kind::kDebris: {
      const std::expected<bool, std::string> ended = hit_post(game, hit);
      if (!ended) return std::unexpected(ended.error());
      if (*ended) return hit.h;
      break;
    }
    default:
      break;
  }
  if (err) return std::unexpected(*err);
  // Comes last because the responses may change broken, which picks the header table.
  if (hit.impact) {
    if (StepError e = show_impact(game, hit, def_index)) return std::unexpected(*e);
  }
  return hit.h;
}

}  // namespace zef::core::effects
