#include "zef/client/scene/hand_objects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/package_order.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kWeaponWord = 304;
constexpr std::size_t kPowerWord = 308;
constexpr std::size_t kBossWord = 312;
constexpr std::size_t kQuestHand = 2060;
constexpr std::size_t kItWord = 2348;   // u16
constexpr std::size_t kItBlink = 2364;  // u16, bit 0x2
constexpr std::size_t kLevel = 10944;   // i32
constexpr std::size_t kHoldPositions = 104;
constexpr std::size_t kHoldScales = 224;
constexpr std::uint32_t kBossFlags = 0x9010;
constexpr std::uint32_t kPowerFlags = 0x810;
constexpr std::uint32_t kPlainFlags = 0x10;
constexpr std::uint8_t kTrailGone = 2;

struct Row {
  std::size_t word;
  std::uint32_t bit;
  const char* model;
  std::uint32_t flags;
};

constexpr std::array<Row, 4> kLeft = {{{kBossWord, 0x8000, "BOSSGAUNTL", kBossFlags},
                                       {kPowerWord, 0x20000, "RF_SHLD", kPowerFlags},
                                       {kPowerWord, 0x200000, "FW_SHLD", kPowerFlags},
                                       {kPowerWord, 0x400000, "L_SHLD", kPowerFlags}}};
constexpr std::array<Row, 5> kHead = {{{kBossWord, 0x1000, "BOSSHORNS", kBossFlags},
                                       {kBossWord, 0x2000, "BOSSMASK", kBossFlags},
                                       {kPowerWord, 0x80000, "HEAD_HALO", kPowerFlags},
                                       {kPowerWord, 0x2000, "HEAD_GAS", kPowerFlags},
                                       {kBossWord, 0x2, "HEAD_XRAY", kPowerFlags}}};
constexpr std::array<Row, 3> kRight = {{{kBossWord, 0x4000, "BOSSGAUNTR", kBossFlags},
                                        {kWeaponWord, 0x100000, "SUPERXBOW", kPowerFlags},
                                        {kWeaponWord, 0x10000000, "HAMMER_HD", kPlainFlags}}};

template <std::size_t N>
Attachment first_row(const core::PlayerRecord& record, const std::array<Row, N>& rows,
                     std::uint32_t otherwise) {
  for (const Row& row : rows) {
    if ((record.u32_at(row.word) & row.bit) != 0) return {row.model, row.flags};
  }
  return {std::nullopt, otherwise};
}

const core::PlayerRecord& record_of(const core::Game& game, std::uint64_t player) {
  ZEF_ASSERT(player < game.players.size(), "player index " + std::to_string(player));
  return game.players[player];
}

engine::Visibility shown_if(bool wanted) {
  return wanted ? engine::Visibility::kInherited : engine::Visibility::kHidden;
}

bool debug_fx() {
  return std::getenv("ZEF_DEBUG_FX") != nullptr;
}

float f32_or_zero(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return 0.0f;
  float value = 0.0f;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The object's parts as one record at the parent's origin; none when no
// package of the walk holds it.
std::optional<std::vector<TreeNodeRecord>> object_entry(const HoldInputs& in,
                                                        std::string_view model,
                                                        std::uint32_t flags) {
  const std::vector<std::string> names(in.active.begin(), in.active.end());
  for (const auto& [name, assets] : ordered_packages(in.assets, names)) {
    const auto found = assets->meshes.find(std::string(model));
    if (found == assets->meshes.end()) continue;
    TreeNodeRecord record;
    record.parts = found->second;
    record.flags = flags;
    return std::vector<TreeNodeRecord>{std::move(record)};
  }
  return std::nullopt;
}

std::string listed(const std::array<float, 3>& v) {
  return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) +
         "]";
}

}  // namespace

std::array<float, 3> vec3_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {f32_or_zero(bytes, at), f32_or_zero(bytes, at + 4), f32_or_zero(bytes, at + 8)};
}

std::array<Attachment, 3> powerup_attachment(const core::Game& game, std::uint64_t player) {
  const core::PlayerRecord& record = record_of(game, player);
  return {first_row(record, kLeft, kPowerFlags), first_row(record, kHead, kPowerFlags),
          first_row(record, kRight, kPlainFlags)};
}

std::int32_t hold_tier(std::int32_t level) {
  return std::clamp(level / 10, 0, 9);
}

bool quest_item_in_hand(const core::Game& game, std::uint64_t player) {
  return game.globals.quest_item_state != 0 && record_of(game, player).u32_at(kQuestHand) != 0;
}

std::optional<std::string> hold_key(const core::Game& game, std::uint64_t player) {
  const core::PlayerRecord& record = record_of(game, player);
  const std::int32_t tier = hold_tier(record.i32_at(kLevel));
  const std::uint32_t kind = record.u32_at(kWeaponWord) & 0xF;
  const bool busy =
      !quest_item_in_hand(game, player) && powerup_attachment(game, player)[2].model.has_value();
  if (kind > 4 || busy) return std::nullopt;
  const std::string& name = game.effects.tables.damage_type_names[kind];
  if (name.empty()) return std::nullopt;
  return "WEAP_HOLD_" + name + ":" + std::to_string(tier);
}

float trail_alpha(std::int32_t fade, float base) {
  const float level = static_cast<float>(255 - std::clamp(fade, 0, 255)) * 0.5019608f;
  return static_cast<float>(saturating_cast<std::int32_t>(level)) / 128.0f * base;
}

void place_hold_effects(engine::World& world, const HoldInputs& in, SpawnStores stores) {
  std::vector<std::pair<engine::Entity, HoldFx>> holds;
  for (auto [e, hold] :
       world.query<engine::Entity, const HoldFx&, engine::With<engine::Visibility>>()) {
    holds.emplace_back(e, hold);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (const auto& [e, hold] : holds) {
    std::optional<std::string> wanted = hold_key(in.game, hold.player);
    if (wanted == hold.key) {
      engine::set_visibility(world, e, shown_if(wanted.has_value()));
      continue;
    }
    despawn_children(commands, e);
    const auto& slot = in.characters.slots[hold.player];
    if (wanted && slot) {
      const std::string effect = wanted->substr(0, wanted->rfind(':'));
      const auto tier =
          static_cast<std::size_t>(hold_tier(in.game.players[hold.player].i32_at(kLevel)));
      const std::span<const std::uint8_t> bytes = in.game.class_data[hold.player].raw_hex;
      const std::array<float, 3> position = vec3_at(bytes, kHoldPositions + 12 * tier);
      std::array<float, 3> scale = vec3_at(bytes, kHoldScales + 12 * tier);
      if (scale[0] == 0.0f) scale = {1.0f, 1.0f, 1.0f};
      engine::Transform place;
      place.translation = {position[0], position[1], position[2]};
      place.scale = {scale[0], scale[1], scale[2]};
      const engine::Entity child = commands.spawn(place, engine::Visibility::kInherited).id();
      commands.entity(child).set_parent(e);
      const std::string& package = slot->effects_package;
      std::vector<TreeNodeRecord> records =
          tree_node_records(in.packages, in.assets, package, effect);
      if (debug_fx()) {
        std::cerr << "HoldFx " << hold.player << ' ' << effect << " in " << package << ": "
                  << records.size() << " parts at " << listed(position) << " scale "
                  << listed(scale) << '\n';
      }
      spawn_tree_nodes(commands, child, std::move(records), stores.materials, stores.variants,
                       stores.pending);
    }
    engine::set_visibility(world, e, shown_if(wanted.has_value()));
    world.get_mut<HoldFx>(e)->key = std::move(wanted);
  }
  queue.apply(world);
}

void place_hand_objects(engine::World& world, const HoldInputs& in, SpawnStores stores) {
  std::vector<std::pair<engine::Entity, HandObject>> hands;
  for (auto [e, hand] :
       world.query<engine::Entity, const HandObject&, engine::With<engine::Visibility>>()) {
    hands.emplace_back(e, hand);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (const auto& [e, hand] : hands) {
    const auto slot = std::min<std::size_t>(static_cast<std::size_t>(hand.slot), 2);
    if (slot == 2 && quest_item_in_hand(in.game, hand.player)) continue;
    const Attachment wanted = powerup_attachment(in.game, hand.player)[slot];
    const std::optional<std::string> name =
        wanted.model ? std::optional<std::string>(*wanted.model) : std::nullopt;
    if (name != hand.name) {
      despawn_children(commands, e);
      if (wanted.model) {
        if (auto records = object_entry(in, *wanted.model, wanted.flags)) {
          spawn_tree_nodes(commands, e, std::move(*records), stores.materials, stores.variants,
                           stores.pending);
        }
      }
      world.get_mut<HandObject>(e)->name = name;
    }
    engine::set_visibility(world, e, shown_if(name.has_value()));
  }
  queue.apply(world);
}

void place_it_signs(engine::World& world, const HoldInputs& in, SpawnStores stores) {
  std::vector<std::pair<engine::Entity, ItSign>> signs;
  for (auto [e, sign] :
       world.query<engine::Entity, const ItSign&, engine::With<engine::Visibility>>()) {
    signs.emplace_back(e, sign);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (const auto& [e, sign] : signs) {
    const core::PlayerRecord& record = record_of(in.game, sign.player);
    if (record.u16_at(kItWord) == 0 || (record.u16_at(kItBlink) & 0x2) != 0) {
      engine::set_visibility(world, e, engine::Visibility::kHidden);
      continue;
    }
    if (!sign.spawned) {
      if (auto records = object_entry(in, "IT_SIGN", kPlainFlags)) {
        spawn_tree_nodes(commands, e, std::move(*records), stores.materials, stores.variants,
                         stores.pending);
      }
      world.get_mut<ItSign>(e)->spawned = true;
    }
    engine::set_visibility(world, e, engine::Visibility::kInherited);
  }
  queue.apply(world);
}

void place_trails_and_weapons(engine::World& world, const HoldInputs& in,
                              client::render::MaterialStore& materials) {
  const auto& ribbons = in.game.effects.ribbons;
  const auto live_point = [&](std::uint64_t player, std::uint64_t slot) -> const core::TrailPoint* {
    if (player > 3) return nullptr;
    ZEF_ASSERT(slot < core::kTrailPoints, "trail slot " + std::to_string(slot));
    const core::TrailPoint& point = ribbons[player][slot];
    return point.state == kTrailGone ? nullptr : &point;
  };
  std::vector<std::pair<engine::Entity, std::optional<engine::Transform>>> copies;
  for (auto [e, copy] :
       world.query<engine::Entity, const TrailCopyNode&, engine::With<engine::Transform>,
                   engine::With<engine::Visibility>>()) {
    const core::TrailPoint* point = live_point(copy.player, copy.slot);
    if (point == nullptr) {
      copies.emplace_back(e, std::nullopt);
      continue;
    }
    const core::Mat4& m = point->pose;
    copies.emplace_back(
        e, matrix_to_transform({{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}},
                               {m[12], m[13], m[14]}));
  }
  for (const auto& [e, place] : copies) {
    if (place) *world.get_mut<engine::Transform>(e) = *place;
    engine::set_visibility(world, e, shown_if(place.has_value()));
  }
  for (auto [part, handle] :
       world.query<const TrailPart&, const engine::MeshMaterial3d<client::render::GsMaterial>&>()) {
    const core::TrailPoint* point = live_point(part.player, part.slot);
    if (point == nullptr) continue;
    const float alpha = trail_alpha(point->alpha, part.alpha);
    const client::render::GsMaterial* material = materials.get(handle.material);
    if (material == nullptr || material->params.tint[3] == alpha) continue;
    materials.get_mut(handle.material)->params.tint[3] = alpha;
  }
  std::vector<std::pair<engine::Entity, engine::Visibility>> weapons;
  for (auto [e, weapon] :
       world.query<engine::Entity, const HeldWeapon&, engine::With<engine::Visibility>>()) {
    if (weapon.player > 3) {
      weapons.emplace_back(e, engine::Visibility::kInherited);
      continue;
    }
    const bool replaced = !quest_item_in_hand(in.game, weapon.player) &&
                          powerup_attachment(in.game, weapon.player)[2].model.has_value();
    const auto byte = std::min<std::uint8_t>(in.weapon_hidden[weapon.player], 2);
    weapons.emplace_back(
        e, replaced ? engine::Visibility::kHidden : static_cast<engine::Visibility>(byte));
  }
  for (const auto& [e, wanted] : weapons) engine::set_visibility(world, e, wanted);
}

}  // namespace zef::play
