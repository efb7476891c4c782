// The busy level's slots for the scene benchmarks: 25 enemy, 200 item and
// 64 effect slots, every one shown and none changing its model key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/client/scene/slot_models.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::bench {

using namespace zef::play;

inline constexpr std::size_t kItems = 200;

// Writes ones at bytes 0, 20 and 40 from `at`, the diagonal of three 16-byte rows. The other
// elements are not touched, so the record must already hold zeros there for the rows to form an
// identity.
inline void identity_rows(core::ByteRecord& r, std::size_t at) {
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(at + 16 * k + 4 * k, 1.0F);
}

// A slot needs two halves that share one index: its data in the game or in `effects`, and an
// entity in `world` whose Slot carries that index. The constructor makes both in the same loop
// pass, which keeps them matched.
struct BusySlots {
  core::Game game;
  PackageStore store;
  PlayerCharacters characters;
  PackageAssetMap assets;
  FrameSetTableMap frame_sets;
  ItemAttachments attachments;
  std::vector<std::string> level_packages = {"LEVELPKG"};
  std::vector<std::optional<std::string>> monster_packages;
  std::vector<EffectView> effects = std::vector<EffectView>(kEffectSlots);
  std::vector<EffectTemplate> templates;
  std::vector<std::string> suffixes = {"A", "B", "C"};
  client::render::MaterialStore materials;
  MaterialVariants variants;
  PendingEmitters pending;
  engine::World world;

  BusySlots() {
    // The entry is keyed by 7, the type that each enemy's animation is given below; the two
    // numbers must agree for the lookup to find these names.
    store.monster_types[7] = {"ORCS", "ORC"};
    game.enemies.records.resize(kEnemySlots);
    game.enemy_anims.resize(kEnemySlots);
    for (std::size_t e = 0; e < kEnemySlots; ++e) {
      identity_rows(game.enemies.records[e], 16);
      game.enemies.records[e].set_u32(200, 1);
      core::EnemyAnim anim;
      anim.words = std::vector<core::SequenceWord>{};
      anim.type = 7;
      // Cycles through levels 0 to 3, so that the enemies share one type but not one level.
      anim.level = static_cast<std::int32_t>(e % 4);
      game.enemy_anims[e] = anim;
      world.spawn(Slot{std::nullopt, e, SlotKind::Enemy}, engine::Transform{},
                  engine::Visibility::kInherited);
    }
    // One definition stands for the whole list, so the items differ in position alone.
    core::ItemDef def;
    def.set_i32(core::def_field::kKind, 1);
    def.set_u8(core::def_field::kName, 'X');
    game.items.defs = core::ItemDefs(std::vector<core::ItemDef>{def});
    for (std::size_t i = 0; i < kItems; ++i) {
      core::ItemInstance it;
      identity_rows(it, 16);
      // The three rows written from byte 16 end at byte 64, so this float opens the fourth row,
      // and item 3 gets the value 3 there.
      it.set_f32(64, static_cast<float>(i));
      game.items.instances.push_back(it);
      // Kept parallel to `instances`: one flag is pushed for each item pushed.
      game.items.animate_flags.push_back(1);
      world.spawn(Slot{std::nullopt, i, SlotKind::Item}, engine::Transform{},
                  engine::Visibility::kInherited);
    }
    for (std::size_t x = 0; x < kEffectSlots; ++x) {
      EffectView& fx = effects[x];
      fx.free = false;
      fx.end_time = 1.0F;
      fx.visual = 4;
      fx.word = x;
      // The cast widens the 1 before the shift; as a plain 32-bit int it could not be shifted by
      // 48.
      fx.packed = std::uint64_t{1} << 48;
      fx.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
      fx.start = static_cast<std::uint32_t>(x);
      world.spawn(Slot{std::nullopt, x, SlotKind::Effect}, engine::Transform{},
                  engine::Visibility::kInherited);
    }
  }
  // The context is put together anew on every call, while the materials, variants and pending
  // emitters live in the struct and carry over. Repeated calls on one BusySlots thus measure the
  // settled state rather than a first build.
  void update() {
    const SlotContext ctx{game,       store,       characters,     assets,
                          frame_sets, attachments, level_packages, monster_packages,
                          effects,    templates,   suffixes};
    update_slot_models(world, ctx, {materials, variants, pending});
  }
};

}  // namespace zef::bench
