/*
 * Decides for each Slot entity which model stands for its enemy, item or effect, where it goes and
 * whether it is visible, and rebuilds the entity's children when that model changes.
 * enemy_slot_model, item_slot_model and effect_slot_model read the game state and return a
 * SlotModel, or nothing to hide the slot. update_slot_models applies the result: the transform on
 * each call, the children only when the key differs from the one kept in Slot. effect_views and
 * effect_templates flatten the game's effect tables into entries that effect slots look up by
 * index.
 */
#include "zef/client/scene/slot_models.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using Rows = std::array<std::array<float, 3>, 3>;

// Enemy record fields.
constexpr std::size_t kEnemyRows = 16;
constexpr std::size_t kEnemyTranslation = 64;
constexpr std::size_t kEnemyActive = 200;
constexpr std::size_t kEnemyRecordMin = 204;
constexpr std::size_t kEnemyFadeHidden = 8;  // u8 of the fade entry, bit 0: faded out

// Item instance fields.
constexpr std::size_t kItemRows = 16;
constexpr std::size_t kItemPosition = 64;
constexpr std::size_t kItemFrameCount = 148;
constexpr std::size_t kItemStatus = 216;
constexpr std::size_t kItemState = 220;
constexpr std::size_t kItemAbsent = 225;
constexpr std::size_t kItemSubtype = 240;
constexpr std::size_t kItemValue = 242;
constexpr std::size_t kItemVariant = 246;
constexpr std::size_t kItemPaired = 248;
constexpr std::size_t kItemPartner = 252;
constexpr std::uint16_t kItemHiddenBits = 0x8900;
constexpr std::uint16_t kItemValueHidden = 0x8000;
constexpr std::uint16_t kSpecialSubtype = 41;

constexpr std::int32_t kPartneredKind = 1;
constexpr std::int32_t kHidesNull1Kind = 2;
constexpr std::int32_t kGeneratorKind = 3;
constexpr std::int32_t kOverrideNamedKind = 4;
constexpr std::int32_t kSpecialKind = 10;

constexpr float kSmallGrowth = 0.2F;
constexpr float kGrowthSpan = 0.8F;

// Takes the template's place in the key of an effect that names its tree directly.
constexpr std::uint64_t kNoTemplate = std::numeric_limits<std::uint64_t>::max();

// Rows lie 16 bytes apart and the first three floats of each are read. With at = 16, row 2 column
// 1 comes from 16 + 32 + 4 = 52, and the third row ends before the position at 64.
Rows rows_at(const auto& record, std::size_t at) {
  Rows rows{};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) rows[r][c] = record.f32_at(at + 16 * r + 4 * c);
  }
  return rows;
}

std::array<float, 3> vec_at(const auto& record, std::size_t at) {
  return {record.f32_at(at), record.f32_at(at + 4), record.f32_at(at + 8)};
}

const std::pair<std::string, std::string>* monster_type(const SlotContext& ctx, std::int32_t id) {
  const auto found = ctx.store.monster_types.find(static_cast<std::uint32_t>(id));
  return found != ctx.store.monster_types.end() ? &found->second : nullptr;
}

// Converting a float outside the int range is undefined, so NaN gives 0 and the limits are tested
// first. 2147483648 is 2^31, exact as a float and already one past the largest int32.
std::int32_t saturate(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0F) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0F) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// Candidates in order of preference: resolve takes the first one the package has.
std::vector<std::string> mesh_names(const std::string& name) {
  return {name, name + "L1", name + "L1ROOT"};
}

// An index above 3 or an empty slot falls back to slot 0; the result is null only when slot 0 is
// empty as well.
const CharacterModel* player_slot(const SlotContext& ctx, std::uint64_t v) {
  if (v <= 3 && ctx.characters.slots[v]) return &*ctx.characters.slots[v];
  return ctx.characters.slots[0] ? &*ctx.characters.slots[0] : nullptr;
}

engine::Transform effect_transform(const EffectView& fx) {
  engine::Transform t = matrix_to_transform(fx.rows, fx.translation);
  t.scale *= engine::Vec3(fx.scale * fx.axis_scale[0], fx.scale * fx.axis_scale[1],
                          fx.scale * fx.axis_scale[2]);
  return t;
}

// Turns a model choice into nodes to spawn. No value makes update_slot_models remove the slot's
// children, while an empty list still goes through spawn_tree_nodes. A missing mesh or mesh
// package gives no value; an indexed tree that cannot be found gives an empty list.
std::optional<std::vector<TreeNodeRecord>> resolve(const SlotContext& ctx,
                                                   const ModelSource& model) {
  return std::visit(
      [&](const auto& m) -> std::optional<std::vector<TreeNodeRecord>> {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, NoModel>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<M, MeshModel>) {
          const auto assets = ctx.assets.packages.find(m.package);
          if (assets == ctx.assets.packages.end()) return std::nullopt;
          for (const std::string& name : m.names) {
            const auto parts = assets->second.meshes.find(name);
            if (parts != assets->second.meshes.end()) {
              return std::vector<TreeNodeRecord>{
                  {std::nullopt, parts->second, {}, 0, MeshContent{}}};
            }
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<M, TreeModel>) {
          return tree_node_records(ctx.store.packages, ctx.assets, m.package, m.tree);
        } else if constexpr (std::is_same_v<M, FoundModel>) {
          std::vector<TreeNodeRecord> out;
          find_tree_records(out, ctx.store.packages, ctx.assets, ctx.level_packages, m.name,
                            m.hide_null1);
          return out;
        } else {
          const auto package = ctx.store.packages.find(m.package);
          if (package == ctx.store.packages.end() || !package->second.anim ||
              m.tree >= package->second.anim->trees.size()) {
            return std::vector<TreeNodeRecord>{};
          }
          return tree_node_records(ctx.store.packages, ctx.assets, m.package,
                                   package->second.anim->trees[m.tree].name);
        }
      },
      model);
}

// Kinds 1 and 4: a tree by index in the selector's package.
std::optional<SlotModel> indexed_tree_model(const SlotContext& ctx, std::size_t slot,
                                            const EffectView& fx, std::uint64_t shown_template,
                                            std::uint64_t tree, std::uint64_t packed) {
  // Bits 48 to 55 pick the package, and bits 16 to 31 hold the timing, read below as signed:
  // 0xFFFF becomes -1.
  const auto selector = static_cast<std::uint8_t>(packed >> 48);
  const std::optional<std::string> package = selector_package(ctx, selector);
  if (!package) return std::nullopt;
  const auto rate = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> 16));
  EffectTree effect{std::nullopt, *package, static_cast<std::size_t>(tree),
                    slot,         0,        std::bit_cast<float>(fx.start),
                    rate,         0};
  // The key contains the bits of the start time, so the same tree started anew counts as a new
  // model.
  return SlotModel{effect_transform(fx),
                   fmt::format("H{}:{}:{}:{}", shown_template, selector, tree, fx.start),
                   IndexedTree{*package, static_cast<std::size_t>(tree)}, std::move(effect)};
}

std::optional<SlotModel> named_tree_model(const EffectView& fx, std::string package,
                                          std::string tree, std::string key) {
  // Braced initialisers run left to right, so TreeModel copies the two strings before AttachTree
  // moves them.
  return SlotModel{effect_transform(fx), std::move(key), TreeModel{package, tree},
                   AttachTree{std::move(package), std::move(tree), fx.start}};
}

}  // namespace

// Puts frames in bits 0 to 15, timing in 16 to 31, repeat in 32 to 47 and source in 48 to 55;
// indexed_tree_model reads timing and source back. Frames 5, timing 2, repeat 1 and source 3 give
// 0x0003000100020005. Each value is widened first, since the shifts go past the width of the
// narrower types.
std::uint64_t packed_tree_word(std::uint16_t frames, std::uint16_t timing, std::uint16_t repeat,
                               std::uint8_t source) {
  return std::uint64_t{frames} | (std::uint64_t{timing} << 16) | (std::uint64_t{repeat} << 32) |
         (std::uint64_t{source} << 48);
}

// visual numbers the source types 0 to 4, the cases effect_slot_model switches on, and settles
// what word means: a player for missiles and familiars, a header index for 1 and a tree index for
// 4. Enemy missiles use monster_type and variant instead.
EffectView effect_view(const core::EffectSlot& record, const core::EffectNode& node) {
  EffectView v;
  v.free = node.kind == core::kFreeEffectNode;
  v.end_time = record.f32_at(core::effect_field::kEndTime);
  v.flags = node.parent_effect_present;
  v.parent = node.parent_effect;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, core::effect_source::Missile>) {
          v.visual = 0;
          v.word = s.player;
        } else if constexpr (std::is_same_v<S, core::effect_source::Header>) {
          v.visual = 1;
          v.word = s.header;
        } else if constexpr (std::is_same_v<S, core::effect_source::EnemyMissile>) {
          v.visual = 2;
          v.variant = static_cast<std::uint8_t>(s.t);
          v.monster_type = s.kind;
        } else if constexpr (std::is_same_v<S, core::effect_source::Familiar>) {
          v.visual = 3;
          v.variant = s.phoenix ? 1 : 0;
          v.word = s.player;
        } else {
          v.visual = 4;
          v.word = s.tree;
          v.packed = packed_tree_word(s.frames, s.timing, s.repeat, s.source);
        }
      },
      node.source);
  v.rows = rows_of(node.world_rotation);
  v.translation = node.world_position;
  v.scale = node.scale;
  v.axis_scale = node.axis_scales;
  // Kept as raw bits so that keys built from it tell any two different start times apart.
  v.start = std::bit_cast<std::uint32_t>(node.start_time);
  return v;
}

// Sized by the nodes and not by the used slots, so that a view's position equals its node's index,
// which is what parent refers to. Entries past the used count keep the EffectView defaults.
std::vector<EffectView> effect_views(const core::Game& game) {
  const core::EffectState& fx = game.effects;
  std::vector<EffectView> views(fx.nodes.size());
  const std::size_t used = std::min({fx.used_slots, fx.nodes.size(), fx.records.size()});
  for (std::size_t i = 0; i < used; ++i) views[i] = effect_view(fx.records[i], fx.nodes[i]);
  return views;
}

// A missing header leaves a default entry behind, so that positions still match the header numbers
// carried in word.
std::vector<EffectTemplate> effect_templates(const core::Game& game) {
  const auto& headers = game.effects.tables.headers;
  std::vector<EffectTemplate> templates(headers.size());
  for (std::size_t h = 0; h < headers.size(); ++h) {
    if (!headers[h]) continue;
    const core::EffectHeader& e = *headers[h];
    templates[h] = {true, e.tree, packed_tree_word(e.frames, e.timing, e.repeat, e.source)};
  }
  return templates;
}

// Maps the selector byte to a package by range: 0 and 1 are fixed, 2 to 63 index the monster
// packages, 64 to 67 the character slots, 128 to 191 the level packages and 192 to 255 the monster
// types, each counted from the start of its range. So 130 is level package 2 and 200 is monster
// type 8. The values 68 to 127, and an index past its table, give no package.
std::optional<std::string> selector_package(const SlotContext& ctx, std::uint8_t s) {
  if (s == 0) return std::string("WEAPONS");
  if (s == 1) return std::string("POWERUPS");
  if (s < 64) {
    const std::size_t m = s - 2U;
    return m < ctx.monster_packages.size() ? ctx.monster_packages[m] : std::nullopt;
  }
  if (s < 68) {
    const auto& slot = ctx.characters.slots[s - 64U];
    return slot ? std::optional(slot->effects_package) : std::nullopt;
  }
  if (s < 128) return std::nullopt;
  if (s < 192) {
    const std::size_t p = s - 128U;
    return p < ctx.level_packages.size() ? std::optional(ctx.level_packages[p]) : std::nullopt;
  }
  const auto* type = monster_type(ctx, static_cast<std::int32_t>(s - 192U));
  return type != nullptr ? std::optional(type->first) : std::nullopt;
}

// Picks a single mesh by animation frame if the package has a frame set list for the model,
// otherwise the model's whole tree. The index must lie inside both enemy tables; an inactive,
// faded out or unknown enemy gives nothing.
std::optional<SlotModel> enemy_slot_model(const SlotContext& ctx, std::size_t e) {
  const core::Game& game = ctx.game;
  ZEF_ASSERT(e < game.enemies.records.size() && e < game.enemy_anims.size(),
             fmt::format("enemy slot {} outside the enemy tables", e));
  const core::EnemyRecord& record = game.enemies.records[e];
  static_assert(core::EnemyRecord::kSize >= kEnemyRecordMin);
  const std::optional<core::EnemyAnim>& anim = game.enemy_anims[e];
  if (!anim || !anim->words || record.u32_at(kEnemyActive) == 0) return std::nullopt;
  if (e < game.enemies.fade.size() && (game.enemies.fade[e].u8_at(kEnemyFadeHidden) & 1U) != 0) {
    return std::nullopt;
  }

  engine::Transform t =
      matrix_to_transform(rows_at(record, kEnemyRows), vec_at(record, kEnemyTranslation));
  if (game.globals.boss_type < 0 && game.globals.enemy_shrink != 1.0F) {
    t.scale *= game.globals.enemy_shrink;
  }
  const auto* type = monster_type(ctx, anim->type);
  if (type == nullptr) return std::nullopt;
  const std::string model = core::setup::variant_name(type->second, anim->level);
  const std::string& package = type->first;

  const auto tables = ctx.frame_sets.packages.find(package);
  if (tables != ctx.frame_sets.packages.end()) {
    const auto list = tables->second.find(model);
    if (list != tables->second.end()) {
      const std::vector<FrameSetElement>& sets = list->second;
      // A negative sequence becomes a large number here, so it normally fails the size test and
      // falls back to the first set.
      const auto q = static_cast<std::uint16_t>(anim->sequence);
      std::optional<std::string> name;
      if (q < sets.size() && !sets[q].objects.empty()) {
        // Rounds to the nearest frame and subtracts the set's param: frame 4.6 with param 3 gives
        // 5 - 3 = index 2. The 64-bit subtraction keeps a saturated frame from overflowing. An
        // index outside the set shows its first object.
        const std::int64_t i = std::int64_t{saturate(anim->channel.frame + 0.5F)} - sets[q].param;
        const auto& objects = sets[q].objects;
        name = i >= 0 && static_cast<std::size_t>(i) < objects.size()
                   ? objects[static_cast<std::size_t>(i)]
                   : objects.front();
      } else if (!sets.empty() && !sets.front().objects.empty()) {
        name = sets.front().objects.front();
      }
      // With no object to show, the slot stays visible and keeps moving, but has neither model nor
      // key.
      if (!name) return SlotModel{t, std::nullopt, NoModel{}, {}};
      return SlotModel{t, *name, MeshModel{package, {*name}}, {}};
    }
  }
  return SlotModel{t, fmt::format("T{}:{}", package, model), TreeModel{package, model}, {}};
}

// Hides the item unless it is live, flagged to show and clear of the hiding bits, then settles the
// transform and after it the name. Generators return early with their own mesh; other items end in
// a FoundModel that is searched for by name.
std::optional<SlotModel> item_slot_model(const SlotContext& ctx, std::size_t i) {
  const core::ItemState& items = ctx.game.items;
  if (i >= items.instances.size()) return std::nullopt;
  const core::ItemInstance& item = items.instances[i];
  const std::uint32_t def_index = core::items::instance_def_index(item);
  ZEF_ASSERT(def_index < items.defs->size(),
             fmt::format("item {} names definition {} of {}", i, def_index, items.defs->size()));
  const core::ItemDef& def = (*items.defs)[def_index];
  const std::int32_t kind = def.i32_at(core::def_field::kKind);

  // An item past the end of the flags counts as 0 and is hidden. Kind 4 accepts any nonzero flag,
  // the other kinds exactly 1.
  const std::uint8_t shown = i < items.animate_flags.size() ? items.animate_flags[i] : 0;
  std::optional<std::string> override_name;
  if (kind == kOverrideNamedKind && shown != 0 && i < items.record_names.size()) {
    override_name = items.record_names[i];
  }
  const std::uint16_t status = item.u16_at(kItemStatus);
  const bool shown_ok = kind == kOverrideNamedKind ? shown != 0 : shown == 1;
  if (!core::items::instance_is_live(item) || (status & kItemHiddenBits) != 0 || !shown_ok ||
      item.u8_at(kItemAbsent) != 0) {
    return std::nullopt;
  }
  engine::Transform t = matrix_to_transform(rows_at(item, kItemRows), vec_at(item, kItemPosition));
  const std::string def_name = core::items::def_name(def);
  std::optional<std::string> name;

  if (kind == kGeneratorKind) {
    const auto* type = monster_type(ctx, item.i16_at(kItemSubtype));
    if (type == nullptr) return std::nullopt;
    std::string generator = fmt::format("GEN_{}{}", type->second, item.u8_at(kItemVariant));
    return SlotModel{t, generator, MeshModel{type->first, mesh_names(generator)}, {}};
  }
  if (kind == kSpecialKind && item.u16_at(kItemSubtype) == kSpecialSubtype) {
    // Values with the top bit set are turned away first, so the signed conversion below cannot
    // yield a negative number.
    const std::uint16_t value = item.u16_at(kItemValue);
    if ((value & kItemValueHidden) != 0) return std::nullopt;
    name = override_name ? *override_name
                         : fmt::format("{}{}", def_name, static_cast<std::int16_t>(value));
  }
  // Partner numbers start at 1, with 0 for none, and the link must hold both ways: item 4 storing
  // 8 means instance 7, which must store 5. Otherwise the item keeps its own transform.
  if (kind == kPartneredKind && item.u32_at(kItemPartner) != 0) {
    const std::uint64_t p = item.u32_at(kItemPartner) - 1U;
    if (p < items.instances.size()) {
      const core::ItemInstance& partner = items.instances[p];
      if (core::items::instance_is_live(partner) && partner.u32_at(kItemPaired) != 0 &&
          partner.u32_at(kItemPartner) == i + 1) {
        const engine::Mat4 l =
            matrix_to_transform(rows_at(partner, kItemRows), vec_at(partner, kItemPosition))
                .to_matrix();
        const auto a = ctx.attachments.matrices.find(static_cast<std::size_t>(p));
        engine::Mat4 m = a != ctx.attachments.matrices.end() ? l * a->second : l;
        // Size factor taken from the partner: 0.2 in state 0 or without an animation, 1 above
        // state 1. In state 1 it follows the partner's frame: frame 4 of 10 gives 5 / 10 * 0.8 +
        // 0.2 = 0.6, and the last frame, 9, gives 1. Frame counts below 2 skip the division, which
        // also covers zero.
        float g = kSmallGrowth;
        if (p < items.anims.size() && items.anims[p]) {
          const std::uint8_t state = partner.u8_at(kItemState);
          if (state > 1) {
            g = 1.0F;
          } else if (state == 1) {
            const std::int16_t n = partner.i16_at(kItemFrameCount);
            g = n < 2
                    ? 1.0F
                    : (items.anims[p]->channel.frame + 1.0F) / static_cast<float>(n) * kGrowthSpan +
                          kSmallGrowth;
          }
        }
        for (int c = 0; c < 3; ++c) m[c] *= g;
        t = engine::Transform::from_matrix(m);
      }
    }
  }
  // The first match wins: the override, the name the effect state maps to this item, the
  // definition name if the item is animated, the object name, and the definition name again as the
  // last resort.
  if (!name) {
    if (override_name) {
      name = override_name;
    } else if (const auto mapped = ctx.game.effects.item_names.find(i);
               mapped != ctx.game.effects.item_names.end()) {
      name = mapped->second;
    } else if (i < items.anims.size() && items.anims[i]) {
      name = def_name;
    } else if (i < items.object_names.size() && items.object_names[i]) {
      name = items.object_names[i];
    } else {
      name = def_name;
    }
  }
  // The low status bit is part of the key, so flipping it rebuilds the model even under an
  // unchanged name; status 3 gives a key that ends in #1.
  return SlotModel{
      t, fmt::format("{}#{}", *name, status & 1U), FoundModel{*name, kind == kHidesNull1Kind}, {}};
}

std::optional<SlotModel> effect_slot_model(const SlotContext& ctx, std::size_t x) {
  ZEF_ASSERT(x < ctx.effects.size(), fmt::format("effect slot {} outside the effect table", x));
  const EffectView& fx = ctx.effects[x];
  // Negated so that a NaN end time hides the effect as well.
  if (fx.free || !(fx.end_time > 0.0F)) return std::nullopt;

  std::optional<SlotModel> model;
  switch (fx.visual) {
    case 0: {
      const CharacterModel* character = player_slot(ctx, fx.word);
      if (character == nullptr) return std::nullopt;
      model = named_tree_model(fx, character->missile.package, character->missile.object,
                               fmt::format("{}:{}", character->missile.object, fx.start));
      break;
    }
    case 1: {
      if (fx.word >= ctx.templates.size() || !ctx.templates[fx.word].valid) return std::nullopt;
      const EffectTemplate& tpl = ctx.templates[fx.word];
      model = indexed_tree_model(ctx, x, fx, fx.word, tpl.tree, tpl.packed);
      break;
    }
    case 2: {
      const auto* type = monster_type(ctx, fx.monster_type);
      if (type == nullptr) return std::nullopt;
      ZEF_ASSERT(fx.variant < 3 && fx.variant < ctx.effect_suffixes.size(),
                 fmt::format("effect suffix {} of effect slot {}", fx.variant, x));
      std::string tree = fmt::format("{}_{}", type->second, ctx.effect_suffixes[fx.variant]);
      std::string key = fmt::format("{}:{}", tree, fx.start);
      model = named_tree_model(fx, type->first, std::move(tree), std::move(key));
      break;
    }
    case 3: {
      const bool phoenix = (fx.variant & 1U) != 0;
      const CharacterModel* character = player_slot(ctx, fx.word);
      std::string package = phoenix                ? "WEAPONS"
                            : character != nullptr ? character->effects_package
                                                   : std::string();
      std::string tree = phoenix ? "PHOENIX_FBALL" : "FAMILIAR_SPIT";
      std::string key = fmt::format("F{}:{}:{}", package, tree, fx.start);
      model = named_tree_model(fx, std::move(package), std::move(tree), std::move(key));
      break;
    }
    case 4:
      model = indexed_tree_model(ctx, x, fx, kNoTemplate, fx.word, fx.packed);
      break;
    default:
      return std::nullopt;
  }
  if (!model) return std::nullopt;

  // Applies one level of parent; the parent's own parent is not followed. With no rotation, a
  // parent at x = 10 with scale 2 puts a child at x = 3 to 10 + 2 * 3 = 16. If the parent is free
  // or out of range, the effect keeps its own placement.
  if ((fx.flags & 1U) != 0 && fx.parent < ctx.effects.size() && !ctx.effects[fx.parent].free) {
    const engine::Transform parent = effect_transform(ctx.effects[fx.parent]);
    engine::Transform& t = model->transform;
    t = engine::Transform{parent.translation + parent.rotation * (parent.scale * t.translation),
                          parent.rotation * t.rotation, parent.scale * t.scale};
  }
  return model;
}

void update_slot_models(engine::World& world, const SlotContext& ctx, SpawnStores spawn) {
  // Slots are copied out because the loop writes components, so slot.name below is the key from
  // before this call.
  std::vector<std::pair<engine::Entity, Slot>> slots;
  for (auto [e, slot] : world.query<engine::Entity, const Slot&>()) slots.emplace_back(e, slot);
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (const auto& [entity, slot] : slots) {
    const auto index = static_cast<std::size_t>(slot.index);
    std::optional<SlotModel> model = slot.kind == SlotKind::Enemy  ? enemy_slot_model(ctx, index)
                                     : slot.kind == SlotKind::Item ? item_slot_model(ctx, index)
                                                                   : effect_slot_model(ctx, index);
    const engine::Visibility wanted =
        model ? engine::Visibility::kInherited : engine::Visibility::kHidden;
    engine::set_visibility(world, entity, wanted);
    // A hidden slot keeps its key and children, so if it comes back with the same key nothing is
    // spawned again.
    if (!model) continue;
    if (engine::Transform* t = world.get_mut<engine::Transform>(entity)) {
      *t = model->transform;
    } else {
      world.insert(entity, model->transform);
    }
    if (model->key == slot.name) continue;

    if (const auto* attach = std::get_if<AttachTree>(&model->tree)) {
      attach_effect_tree(commands, entity, slot.index, ctx.store.packages, attach->package,
                         attach->tree, attach->start);
    } else if (auto* effect = std::get_if<EffectTree>(&model->tree)) {
      commands.entity(entity).insert(std::move(*effect));
    }
    if (auto records = resolve(ctx, model->model)) {
      spawn_tree_nodes(commands, entity, std::move(*records), spawn.materials, spawn.variants,
                       spawn.pending);
    } else {
      despawn_children(commands, entity);
    }
    // Stored even if resolve found nothing, so a model is looked up once per key change and not on
    // each call.
    world.get_mut<Slot>(entity)->name = model->key;
  }
  queue.apply(world);
}

}  // namespace zef::play
