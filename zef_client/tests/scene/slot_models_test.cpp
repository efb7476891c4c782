/*
 * Checks how enemies, items and effects get the model shown in their slot. enemy_slot_model,
 * item_slot_model and effect_slot_model read the game state through a SlotContext and return a
 * key, a tree and a transform, or nothing when the slot is hidden. update_slot_models compares
 * that key with the name stored on the Slot and rebuilds the children when it differs. The first
 * tests examine the returned models alone; the last two run the update on a world and follow the
 * child entities.
 */
#include "zef/client/scene/slot_models.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "scene_fixture.hpp"
#include "zef/core/game/enemies/think.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using scene_test::anim_of;
using scene_test::loaded_package;
using scene_test::tree_of;

// These are the IEEE 754 bits of 2.5. Effect keys end in the same bits printed in decimal,
// 1075838976, so an effect that restarts at another time gets a new key.
constexpr std::uint32_t kStart = 0x4020'0000;  // 2.5
// Selector 199 reaches the same monster type, as 192 + 7.
constexpr std::int32_t kOrcType = 7;

// Writes the diagonal of three rows that lie 16 bytes apart. With at = 16 the ones land at bytes
// 16, 36 and 56; the translation follows at 64 and is left alone.
void identity_rows(core::ByteRecord& r, std::size_t at) {
  for (std::size_t k = 0; k < 3; ++k) r.set_f32(at + 16 * k + 4 * k, 1.0F);
}

core::ItemDef item_def(std::int32_t kind, std::string_view name) {
  core::ItemDef def;
  def.set_i32(core::def_field::kKind, kind);
  for (std::size_t k = 0; k < name.size(); ++k) {
    def.set_u8(core::def_field::kName + k, static_cast<std::uint8_t>(name[k]));
  }
  return def;
}

// Holds all the state a SlotContext is built from. The constructor leaves enemies and effects
// unused, so a slot that a test has not filled gives a hidden model.
struct SlotScene {
  core::Game game;
  PackageStore store;
  PlayerCharacters characters;
  PackageAssetMap assets;
  FrameSetTableMap frame_sets;
  ItemAttachments attachments;
  std::vector<std::string> level_packages = {"LEVELPKG"};
  std::vector<std::optional<std::string>> monster_packages = {"CRITTERS", std::nullopt};
  std::vector<EffectView> effects = std::vector<EffectView>(kEffectSlots);
  std::vector<EffectTemplate> templates = std::vector<EffectTemplate>(4);
  std::vector<std::string> suffixes = {"SPIT", "BALL", "RAY"};
  scene_test::Stores stores;
  scene_test::SceneWorld w;
  MaterialVariants variants;
  PendingEmitters pending;

  SlotScene() {
    game.enemies.records.resize(kEnemySlots);
    game.enemy_anims.resize(kEnemySlots);
    // Tests refer to these by index: 0 chest, 1 generator, 2 key, 3 sign. The number is the
    // definition's kind, which decides how the item's key is formed.
    game.items.defs = core::ItemDefs(std::vector<core::ItemDef>{
        item_def(1, "CHEST"), item_def(3, "GEN"), item_def(2, "KEY"), item_def(10, "SIGN")});
    // The package comes first, then the prefix of the model name, so type 7 at level 1 gives ORC1
    // in package ORCS.
    store.monster_types[kOrcType] = {"ORCS", "ORC"};
    store.monster_types[0] = {"ZERO", "ZED"};
    CharacterModel hero;
    hero.effects_package = "FXWAR";
    hero.missile = {"MISSILES", "AXE"};
    // Just player 0 has a character, which lets tests check what happens for the other players.
    characters.slots[0] = hero;
  }
  SlotContext ctx() const {
    return {game,       store,       characters,     assets,
            frame_sets, attachments, level_packages, monster_packages,
            effects,    templates,   suffixes};
  }
  void add_package(const std::string& name, client::LoadedPackage package) {
    AssetStores view = stores.view();
    // The assets have to be built before the package is moved into the store, as the move leaves
    // it without its contents.
    assets.packages[name] = build_package_assets(package, view);
    store.packages[name] = std::move(package);
  }
  // Fills the record and the animation entry together, because a model needs both: the place comes
  // from the record, type and level from the entry.
  void enemy(std::size_t e, std::int32_t type, std::int32_t level) {
    core::EnemyRecord& r = game.enemies.records[e];
    identity_rows(r, 16);
    r.set_f32(64, 5.0F);
    r.set_u32(200, 1);
    core::EnemyAnim anim;
    anim.words = std::vector<core::SequenceWord>{};
    anim.type = type;
    anim.level = level;
    game.enemy_anims[e] = anim;
  }
  // Appends an instance along with its shown flag, so that the two lists stay the same length, and
  // returns the index they share.
  std::size_t item(std::uint32_t def, std::uint8_t shown = 1) {
    core::ItemInstance it;
    it.set_u32(0, def);
    identity_rows(it, 16);
    // The status word at byte 216 supplies the number after the # in an item's key.
    it.set_u16(216, 0);
    game.items.instances.push_back(it);
    game.items.animate_flags.push_back(shown);
    return game.items.instances.size() - 1;
  }
  // Makes effect x live, with an end time still ahead and an identity rotation. The returned
  // reference stays valid because the effects list is never resized, so a test can go on to adjust
  // the fields.
  EffectView& effect(std::size_t x, std::uint8_t visual, std::uint64_t word) {
    EffectView& fx = effects[x];
    fx.free = false;
    fx.end_time = 1.0F;
    fx.visual = visual;
    fx.word = word;
    fx.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    fx.start = kStart;
    return fx;
  }
  // The slot starts without a name, so the first update with a key builds the model.
  engine::Entity slot(SlotKind kind, std::uint64_t index) {
    return w.world.spawn(Slot{std::nullopt, index, kind}, engine::Transform{},
                         engine::Visibility::kInherited);
  }
  void update() { update_slot_models(w.world, ctx(), {stores.materials, variants, pending}); }
  const std::optional<std::string>& name(engine::Entity e) { return w.world.get<Slot>(e)->name; }
  std::vector<engine::Entity> children(engine::Entity e) {
    // An entity without a Children component is treated as one with no children.
    const auto* c = w.world.get<engine::Children>(e);
    return c == nullptr ? std::vector<engine::Entity>{}
                        : std::vector<engine::Entity>(c->begin(), c->end());
  }
};

// Keeps three outcomes apart: no model at all reads "(hidden)", a model without a key gives none,
// and otherwise the key itself is returned.
std::optional<std::string> key_of(const std::optional<SlotModel>& m) {
  return m ? m->key : std::optional<std::string>("(hidden)");
}

TEST(SlotModels, Keys) {
  SlotScene s;
  s.enemy(0, kOrcType, 1);
  // Level 5 selects a letter in place of a number: ORCB instead of ORC1.
  s.enemy(1, kOrcType, 5);
  s.enemy(2, 99, 1);  // unknown type
  const std::size_t chest = s.item(0);
  s.game.items.instances[chest].set_u16(216, 1);
  const std::size_t generator = s.item(1);
  // A generator is named after what it makes: the monster type at byte 240 and the level at byte
  // 246 turn GEN into GEN_ORC2.
  s.game.items.instances[generator].set_i16(240, kOrcType);
  s.game.items.instances[generator].set_u8(246, 2);
  const std::size_t sign = s.item(3);
  s.game.items.instances[sign].set_u16(240, 41);
  // The value at byte 242 becomes part of the name, giving SIGN12. If its bit 15 is set, as in
  // 0x8001 below, the item is hidden.
  s.game.items.instances[sign].set_u16(242, 12);
  const std::size_t hidden_sign = s.item(3);
  s.game.items.instances[hidden_sign].set_u16(240, 41);
  s.game.items.instances[hidden_sign].set_u16(242, 0x8001);
  const std::size_t absent = s.item(0, 0);
  // The package selector sits in the packed word from bit 48 upwards. Key H2:0:5 lists template 2,
  // selector 0 and tree 5.
  s.templates[2] = {true, 5, std::uint64_t{0} << 48};
  s.effect(0, 0, 3);                          // player 3 has no slot: player 0's
  s.effect(1, 1, 2);                          // template 2
  s.effect(2, 2, 0).monster_type = kOrcType;  // suffix 0
  s.effect(3, 3, 0).variant = 1;              // phoenix
  s.effect(4, 3, 0);                          // familiar spit of player 0
  // A direct tree has no template, so its key prints the largest 64-bit number in that place,
  // followed by selector 1 and tree 9.
  s.effect(5, 4, 9).packed = std::uint64_t{1} << 48;
  s.effect(6, 1, 3);                                   // template 3 is not valid
  s.effect(7, 4, 9).packed = std::uint64_t{68} << 48;  // no package
  // Like effect 0 in being a missile, but an end time of 0 hides it.
  s.effect(8, 0, 0).end_time = 0.0F;

  const SlotContext ctx = s.ctx();
  const struct {
    const char* what;
    std::optional<SlotModel> model;
    std::string key;
  } cases[] = {
      {"enemy tree", enemy_slot_model(ctx, 0), "TORCS:ORC1"},
      {"enemy letter variant", enemy_slot_model(ctx, 1), "TORCS:ORCB"},
      {"unknown monster type", enemy_slot_model(ctx, 2), "(hidden)"},
      {"empty enemy entry", enemy_slot_model(ctx, 3), "(hidden)"},
      {"item and its status bit", item_slot_model(ctx, chest), "CHEST#1"},
      {"generator", item_slot_model(ctx, generator), "GEN_ORC2"},
      {"special item with its value", item_slot_model(ctx, sign), "SIGN12#0"},
      {"special item with bit 15", item_slot_model(ctx, hidden_sign), "(hidden)"},
      {"item not shown", item_slot_model(ctx, absent), "(hidden)"},
      {"item beyond the table", item_slot_model(ctx, 99), "(hidden)"},
      {"missile", effect_slot_model(ctx, 0), "AXE:1075838976"},
      {"template", effect_slot_model(ctx, 1), "H2:0:5:1075838976"},
      {"monster effect", effect_slot_model(ctx, 2), "ORC_SPIT:1075838976"},
      {"phoenix", effect_slot_model(ctx, 3), "FWEAPONS:PHOENIX_FBALL:1075838976"},
      {"familiar spit", effect_slot_model(ctx, 4), "FFXWAR:FAMILIAR_SPIT:1075838976"},
      {"direct tree", effect_slot_model(ctx, 5), "H18446744073709551615:1:9:1075838976"},
      {"invalid template", effect_slot_model(ctx, 6), "(hidden)"},
      {"selector without package", effect_slot_model(ctx, 7), "(hidden)"},
      {"ended effect", effect_slot_model(ctx, 8), "(hidden)"},
      {"free effect", effect_slot_model(ctx, 9), "(hidden)"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(c.model), c.key) << c.what;

  const auto direct = effect_slot_model(ctx, 5);
  ASSERT_TRUE(direct);
  // The tree carries what the key encodes: no template, the package behind selector 1, tree 9, and
  // the start bits read back as 2.5.
  EXPECT_EQ(std::get<EffectTree>(direct->tree),
            (EffectTree{std::nullopt, "POWERUPS", 9, 5, 0, 2.5F, 0, 0}));
}

TEST(SlotModels, AnEnemyTheGameFadedOutIsHidden) {
  SlotScene s;
  s.enemy(0, kOrcType, 1);
  s.game.enemies.alpha.assign(kEnemySlots, 0);
  s.game.enemies.fade.resize(kEnemySlots);
  // Two blanks pass per call, so one call adds 2 x 16 = 32 to the fade value.
  s.game.globals.vb_elapsed = 2;
  // Fading in by 16 a blank: shown until the value reaches 255.
  for (int tick = 0; tick < 7; ++tick) core::enemy_ai::fade_enemy(s.game, 0, 16);
  EXPECT_EQ(key_of(enemy_slot_model(s.ctx(), 0)), "TORCS:ORC1");
  // The eighth call would make it 256, past the limit of 255, and the enemy disappears.
  core::enemy_ai::fade_enemy(s.game, 0, 16);
  EXPECT_EQ(key_of(enemy_slot_model(s.ctx(), 0)), "(hidden)");
}

TEST(SlotModels, PackageSelector) {
  SlotScene s;
  const SlotContext ctx = s.ctx();
  // The selector is split into ranges. 0 and 1 are fixed packages, and from 2 it counts through
  // monster_packages, whose second entry is none. 64 plus a player gives that character's effects
  // package, 128 plus an index a level package, and 192 plus a type that monster's package. An
  // index without an entry gives no package.
  const struct {
    std::uint8_t selector;
    std::optional<std::string> package;
  } cases[] = {
      {0, "WEAPONS"},      {1, "POWERUPS"},     {2, "CRITTERS"},     {3, std::nullopt},
      {4, std::nullopt},   {64, "FXWAR"},       {65, std::nullopt},  {68, std::nullopt},
      {127, std::nullopt}, {128, "LEVELPKG"},   {129, std::nullopt}, {192, "ZERO"},
      {199, "ORCS"},       {255, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selector_package(ctx, c.selector), c.package) << int{c.selector};
  }
}

TEST(SlotModels, EnemyScaleOnLevelsWithoutABoss) {
  SlotScene s;
  s.enemy(0, kOrcType, 1);
  s.game.globals.enemy_shrink = 0.5F;
  // The shrink factor applies when boss_type is -1. Type 0 is a real boss, so a test for zero
  // would be wrong here.
  for (const auto& [boss, scale] : {std::pair{-1, 0.5F}, std::pair{0, 1.0F}, std::pair{3, 1.0F}}) {
    s.game.globals.boss_type = boss;
    const auto model = enemy_slot_model(s.ctx(), 0);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->transform.scale, engine::Vec3(scale)) << boss;
    // The scale must not affect the position, which remains at the record's x of 5.
    EXPECT_EQ(model->transform.translation, engine::Vec3(5, 0, 0));
  }
}

TEST(SlotModels, EnemyFrameSetObjects) {
  SlotScene s;
  s.enemy(0, kOrcType, 1);
  // An entry in this table replaces the tree key with the plain name of one object. A sequence
  // picks the element, and the whole part of the frame minus the element's first number picks the
  // object: 3.4 gives 3 - 2 = 1, so F1.
  s.frame_sets.packages["ORCS"]["ORC1"] = {{2, {"F0", "F1", "F2"}}, {0, {"G0"}}};
  const struct {
    std::int16_t sequence;
    float frame;
    std::string key;
  } cases[] = {
      {0, 3.4F, "F1"},  // frame 3 minus param 2
      {0, 0.0F, "F0"},  // below 0: the first object
      {0, 9.0F, "F0"},  // beyond the list
      {1, 7.0F, "G0"},
      {5, 1.0F, "F0"},  // sequence beyond the list: the first element's first object
  };
  for (const auto& c : cases) {
    s.game.enemy_anims[0]->sequence = c.sequence;
    s.game.enemy_anims[0]->channel.frame = c.frame;
    EXPECT_EQ(key_of(enemy_slot_model(s.ctx(), 0)), c.key) << c.sequence << " " << c.frame;
  }
}

// A partnered item grows on its partner's attachment point while the
// partner opens.
TEST(SlotModels, PartnerGrowth) {
  SlotScene s;
  const std::size_t item = s.item(0);
  const std::size_t partner = s.item(1);
  // Partner links are stored as index plus one, which leaves 0 to mean no partner. Both items must
  // point at each other for the link to count.
  s.game.items.instances[item].set_u32(252, static_cast<std::uint32_t>(partner) + 1);
  core::ItemInstance& p = s.game.items.instances[partner];
  p.set_f32(64, 3.0F);
  p.set_u32(248, 1);
  p.set_u32(252, static_cast<std::uint32_t>(item) + 1);
  p.set_i16(148, 4);
  s.game.items.anims.resize(partner + 1);
  // The attachment point is relative to the partner: its x of 3 plus this offset of 2 in y gives
  // (3, 2, 0) below.
  s.attachments.matrices[partner] = glm::translate(engine::Mat4(1.0F), engine::Vec3(0, 2, 0));
  const struct {
    bool animated;
    std::uint8_t state;
    float growth;
  } cases[] = {{false, 1, 0.2F}, {true, 0, 0.2F}, {true, 1, 0.6F}, {true, 2, 1.0F}};
  for (const auto& c : cases) {
    // Clears what the previous case left, so a case that is not animated has no entry.
    s.game.items.anims[partner].reset();
    if (c.animated) {
      s.game.items.anims[partner] = core::ItemAnimEntry{};
      s.game.items.anims[partner]->channel.frame = 1.0F;
    }
    p.set_u8(220, c.state);
    const auto model = item_slot_model(s.ctx(), item);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->transform.translation, engine::Vec3(3, 2, 0));
    for (int a = 0; a < 3; ++a)
      EXPECT_FLOAT_EQ(model->transform.scale[a], c.growth) << int{c.state};
  }
  p.set_u32(252, 0);  // the partner no longer points back
  // The item still names its partner, but a one-sided link is ignored and it returns to its own
  // place at the origin.
  EXPECT_EQ(item_slot_model(s.ctx(), item)->transform.translation, engine::Vec3(0, 0, 0));
}

TEST(SlotModels, EffectOnAnUnusedParentKeepsItsOwnPlace) {
  SlotScene s;
  EffectView& fx = s.effect(0, 4, 1);
  fx.translation = {1, 2, 3};
  fx.scale = 2.0F;
  fx.flags = 1;
  // Slot 1 is still free at this point, so the effect cannot be placed relative to it.
  fx.parent = 1;
  const auto alone = effect_slot_model(s.ctx(), 0);
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->transform.translation, engine::Vec3(1, 2, 3));
  EXPECT_EQ(alone->transform.scale, engine::Vec3(2));
  EffectView& parent = s.effect(1, 4, 1);
  parent.translation = {10, 0, 0};
  parent.scale = 3.0F;
  const auto placed = effect_slot_model(s.ctx(), 0);
  ASSERT_TRUE(placed);
  // The parent's scale applies to the child's offset before the parent's place is added: 10 + 3 x
  // 1 = 13, 3 x 2 = 6 and 3 x 3 = 9. The scales multiply to 6.
  EXPECT_EQ(placed->transform.translation, engine::Vec3(13, 6, 9));
  EXPECT_EQ(placed->transform.scale, engine::Vec3(6));
}

TEST(SlotModels, RebuildsOnlyOnAKeyChange) {
  SlotScene s;
  s.add_package("LEVELPKG", loaded_package({"CHEST", "CHEST2"}));
  const std::size_t chest = s.item(0);
  const engine::Entity slot = s.slot(SlotKind::Item, chest);
  s.update();
  EXPECT_EQ(s.name(slot), "CHEST#0");
  const auto first = s.children(slot);
  ASSERT_EQ(first.size(), 1U);
  s.update();
  // The same entity ids show that an unchanged key leaves the model alone; a rebuild would have
  // spawned new ones.
  EXPECT_EQ(s.children(slot), first);

  s.game.items.instances[chest].set_u16(216, 1);
  s.update();
  EXPECT_EQ(s.name(slot), "CHEST#1");
  const auto second = s.children(slot);
  ASSERT_EQ(second.size(), 1U);
  // The status bit altered the key, so the old child was replaced rather than kept beside the new
  // one.
  EXPECT_NE(second, first);

  // Hiding keeps the model and its key.
  s.game.items.animate_flags[chest] = 0;
  s.update();
  // Visibility is the one thing that changes, so showing the item again with the same key needs no
  // rebuild.
  EXPECT_EQ(*s.w.world.get<engine::Visibility>(slot), engine::Visibility::kHidden);
  EXPECT_EQ(s.children(slot), second);
  EXPECT_EQ(s.name(slot), "CHEST#1");

  // An effect slot whose model has no records: a key without children.
  s.effect(0, 1, 2);
  // Selector 128 is the first level package. It is loaded, but has nothing to build for this tree.
  s.templates[2] = {true, 0, std::uint64_t{128} << 48};
  const engine::Entity fx = s.slot(SlotKind::Effect, 0);
  s.update();
  EXPECT_EQ(s.name(fx), "H2:128:0:1075838976");
  EXPECT_TRUE(s.children(fx).empty());
  // The slot gets its EffectTree component even though no child was built.
  ASSERT_NE(s.w.world.get<EffectTree>(fx), nullptr);
  EXPECT_EQ(s.w.world.get<EffectTree>(fx)->package, "LEVELPKG");
}

TEST(SlotModels, AKeyOfNoneDespawnsTheModel) {
  SlotScene s;
  s.add_package("ORCS", loaded_package({"F0"}));
  s.enemy(0, kOrcType, 1);
  s.frame_sets.packages["ORCS"]["ORC1"] = {{0, {"F0"}}};
  const engine::Entity slot = s.slot(SlotKind::Enemy, 0);
  s.update();
  EXPECT_EQ(s.name(slot), "F0");
  ASSERT_EQ(s.children(slot).size(), 1U);
  // An empty object list yields a model that has no key. Unlike a hidden slot, which keeps its
  // children, this removes them and clears the name.
  s.frame_sets.packages["ORCS"]["ORC1"] = {{0, {}}};
  s.update();
  EXPECT_EQ(s.name(slot), std::nullopt);
  EXPECT_TRUE(s.children(slot).empty());
  s.frame_sets.packages["ORCS"]["ORC1"] = {{0, {"F0"}}};
  s.update();
  // The key equals the one from the first update, yet the model is built again because the name
  // was cleared in between.
  EXPECT_EQ(s.name(slot), "F0");
  EXPECT_EQ(s.children(slot).size(), 1U);
}

}  // namespace
}  // namespace zef::play
