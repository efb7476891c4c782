/*
 * Tests what hangs on a player's hands and head: power-up attachments, the held weapon, its hold
 * effect, trails and the sign. The choice is made from words in the player record, so game_with
 * fills those by byte offset and the helper tests check the names and tiers that come out. The
 * Scene tests then run the placement steps on a world, often twice, because each step compares
 * what is wanted with what an entity already shows, and spawns, hides or clears children to match.
 */
#include "zef/client/scene/hand_objects.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zef/client/scene/player_rig.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

// Each field is named after its byte offset in the player record.
struct Words {
  std::uint32_t w304 = 0;
  std::uint32_t w308 = 0;
  std::uint32_t w312 = 0;
};

// Fills one player's record and leaves the others at their defaults, so a read from the wrong
// player gives different results.
core::Game game_with(std::uint64_t player, Words words, std::int32_t level = 0) {
  core::Game game;
  core::PlayerRecord& p = game.players[player];
  p.set_u32(304, words.w304);
  p.set_u32(308, words.w308);
  p.set_u32(312, words.w312);
  p.set_i32(10944, level);
  // The low bits of word 304 index this list. The empty name at 2 is a kind that has nothing to
  // hold.
  game.effects.tables.damage_type_names = {"BLADE", "FIRE", "", "ELEC", "ACID"};
  return game;
}

// Each of left, head and right takes one row, and the first match wins when several bits are set:
// with 0x20000 and 0x400000 the left hand gets RF_SHLD, not L_SHLD, and the halo goes before the
// xray. A place without a match has no name but still gets its default flags.
TEST(HandObjects, AttachmentsTakeTheFirstMatchingRow) {
  struct Case {
    std::string name;
    Words words;
    Attachment left, head, right;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {std::nullopt, 0x810}, {std::nullopt, 0x810}, {std::nullopt, 0x10}},
      {"RF before L",
       {0, 0x20000 | 0x400000, 0},
       {"RF_SHLD", 0x810},
       {std::nullopt, 0x810},
       {std::nullopt, 0x10}},
      {"boss gauntlet wins",
       {0, 0x20000, 0x8000},
       {"BOSSGAUNTL", 0x9010},
       {std::nullopt, 0x810},
       {std::nullopt, 0x10}},
      {"halo and xray",
       {0, 0x80000, 0x2},
       {std::nullopt, 0x810},
       {"HEAD_HALO", 0x810},
       {std::nullopt, 0x10}},
      {"xray", {0, 0, 0x2}, {std::nullopt, 0x810}, {"HEAD_XRAY", 0x810}, {std::nullopt, 0x10}},
      {"hammer head",
       {0x10000000, 0x200000, 0x2000},
       {"FW_SHLD", 0x810},
       {"BOSSMASK", 0x9010},
       {"HAMMER_HD", 0x10}},
      {"crossbow before hammer",
       {0x10100000, 0, 0x4000 | 0x1000},
       {std::nullopt, 0x810},
       {"BOSSHORNS", 0x9010},
       {"BOSSGAUNTR", 0x9010}},
  };
  for (const Case& c : cases) {
    const auto got = powerup_attachment(game_with(3, c.words), 3);
    EXPECT_EQ(got[0], c.left) << c.name;
    EXPECT_EQ(got[1], c.head) << c.name;
    EXPECT_EQ(got[2], c.right) << c.name;
  }
}

TEST(HandObjects, AttachmentOfNoPlayerIsAFault) {
  const core::Game game;
  // The call has to end the process, so gtest runs it in a child and matches the message there.
  // Players are numbered 0 to 3.
  EXPECT_DEATH(powerup_attachment(game, 4), "player index 4");
}

TEST(HandObjects, HoldKeysAndTiers) {
  struct Case {
    std::string name;
    Words words;
    std::int32_t level;
    std::uint32_t quest = 0;
    std::uint32_t quest_hand = 0;
    std::optional<std::string> key;
  };
  // The tier is the level divided by ten and kept within 0 to 9: 57 gives 5, 150 gives 9 and -7
  // gives 0. The hammer bit empties the hand unless a quest item is active and field 2060 is set
  // for this player. Then 0x10000003 is read as kind 3, ELEC.
  const std::vector<Case> cases = {
      {"tier 5", {1}, 57, 0, 0, "WEAP_HOLD_FIRE:5"},
      {"tier 9 at 150", {0}, 150, 0, 0, "WEAP_HOLD_BLADE:9"},
      {"negative level", {4}, -7, 0, 0, "WEAP_HOLD_ACID:0"},
      {"kind above 4", {5}, 10, 0, 0, std::nullopt},
      {"empty kind name", {2}, 10, 0, 0, std::nullopt},
      {"hammer head takes the hand", {0x10000003}, 10, 0, 0, std::nullopt},
      {"quest item frees the hand", {0x10000003}, 10, 1, 1, "WEAP_HOLD_ELEC:1"},
      {"quest item not in this hand", {0x10000003}, 10, 1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    core::Game game = game_with(1, c.words, c.level);
    game.globals.quest_item_state = c.quest;
    game.players[1].set_u32(2060, c.quest_hand);
    EXPECT_EQ(hold_key(game, 1), c.key) << c.name;
  }
  EXPECT_EQ(hold_tier(57), 5);
  EXPECT_EQ(hold_tier(150), 9);
  EXPECT_EQ(hold_tier(0), 0);
  EXPECT_EQ(hold_tier(-1), 0);
}

// The expected values fit (255 - fade) * 128 / 255 cut to a whole number, over 128. Fade 128 gives
// 63.7, so 63. Fades outside 0 to 255 count as the nearer end. The base is multiplied in after the
// cut, which is why 0.5 gives 31.5.
TEST(HandObjects, TrailAlphaStepsInEighthsOf128) {
  struct Case {
    std::int32_t fade;
    float base;
    float alpha;
  };
  const std::vector<Case> cases = {
      {0, 1.0f, 1.0f},   {255, 1.0f, 0.0f}, {128, 1.0f, 63.0f / 128.0f}, {1, 1.0f, 127.0f / 128.0f},
      {-40, 0.5f, 0.5f}, {300, 1.0f, 0.0f}, {128, 0.5f, 31.5f / 128.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(trail_alpha(c.fade, c.base), c.alpha) << c.fade;
  }
}

struct Scene {
  engine::World world;
  core::Game game;
  PackageMap packages;
  PackageAssetMap assets;
  PlayerCharacters characters;
  std::vector<std::string> active = {"POWERUPS"};
  std::array<std::uint8_t, 4> weapon_hidden{};  // the play state's event bytes
  client::render::MaterialStore materials;
  MaterialVariants variants;
  PendingEmitters pending;

  // Refers to the scene's own members, so changes made to the game between two calls are seen by
  // the second.
  HoldInputs inputs() const { return {game, packages, assets, characters, active, weapon_hidden}; }
  SpawnStores stores() { return {materials, variants, pending}; }
};

TEST(HandObjects, QuestItemKeepsTheRightHandWhileTheOthersFollow) {
  Scene s;
  // The hammer bit in word 304 would replace the right hand; the quest item set below has to stop
  // that.
  s.game = game_with(0, {0x10000000, 0x400000, 0x2});
  s.game.globals.quest_item_state = 1;
  s.game.players[0].set_u32(2060, 1);
  const client::render::MaterialHandle material = s.materials.add({});
  // Only L_SHLD has a mesh, so the left hand gets a child while the head gets just a name.
  s.assets.packages["POWERUPS"].meshes["L_SHLD"] = {{engine::MeshHandle{}, material}};
  const engine::Entity left =
      s.world.spawn(HandObject{std::nullopt, 0, HandSlot::Left}, engine::Visibility::kInherited);
  const engine::Entity head =
      s.world.spawn(HandObject{std::nullopt, 0, HandSlot::Head}, engine::Visibility::kInherited);
  const engine::Entity right = s.world.spawn(HandObject{std::string("OLD"), 0, HandSlot::Right},
                                             engine::Visibility::kVisible);
  place_hand_objects(s.world, s.inputs(), s.stores());
  EXPECT_EQ(s.world.get<HandObject>(left)->name, "L_SHLD");
  EXPECT_EQ(s.world.get<HandObject>(head)->name, "HEAD_XRAY");
  // The right hand keeps its old name and its visibility, as the step must not touch it while the
  // quest item is there.
  EXPECT_EQ(s.world.get<HandObject>(right)->name, "OLD");
  EXPECT_EQ(*s.world.get<engine::Visibility>(right), engine::Visibility::kVisible);
  const engine::Children* spawned = s.world.get<engine::Children>(left);
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(spawned->size(), 1U);
  // No package holds HEAD_XRAY: nothing spawned, the name kept all the same.
  EXPECT_EQ(s.world.get<engine::Children>(head), nullptr);

  // Nothing wanted any more: children gone, hidden.
  s.game.players[0].set_u32(308, 0);
  place_hand_objects(s.world, s.inputs(), s.stores());
  EXPECT_EQ(s.world.get<HandObject>(left)->name, std::nullopt);
  EXPECT_EQ(*s.world.get<engine::Visibility>(left), engine::Visibility::kHidden);
  const engine::Children* after = s.world.get<engine::Children>(left);
  EXPECT_TRUE(after == nullptr || after->size() == 0);
}

// The weapon starts as kVisible, a value no case expects, so each result must have been written by
// the step. The quest item state is on throughout, and only field 2060 decides whether it applies.
TEST(HandObjects, HeldWeaponVisibility) {
  struct Case {
    std::string name;
    std::uint64_t player;
    Words words;
    std::uint32_t quest_hand;
    std::uint8_t hidden_byte;
    engine::Visibility wanted;
  };
  // The crossbow bit hides the weapon unless the quest item holds the hand, and then the event
  // byte alone decides. Player 7 lies outside the four players, so the byte set for player 0 has
  // no effect and the weapon is shown.
  const std::vector<Case> cases = {
      {"free hand shown", 0, {}, 0, 0, engine::Visibility::kInherited},
      {"free hand, event hides", 0, {}, 0, 1, engine::Visibility::kHidden},
      {"crossbow replaces", 0, {0x100000}, 0, 0, engine::Visibility::kHidden},
      {"quest item follows the event", 0, {0x100000}, 1, 0, engine::Visibility::kInherited},
      {"no player", 7, {}, 0, 1, engine::Visibility::kInherited},
  };
  for (const Case& c : cases) {
    Scene s;
    s.game = game_with(0, c.words);
    s.game.globals.quest_item_state = 1;
    s.game.players[0].set_u32(2060, c.quest_hand);
    s.weapon_hidden[0] = c.hidden_byte;
    const engine::Entity weapon = s.world.spawn(HeldWeapon{c.player}, engine::Visibility::kVisible);
    place_trails_and_weapons(s.world, s.inputs(), s.materials);
    EXPECT_EQ(*s.world.get<engine::Visibility>(weapon), c.wanted) << c.name;
  }
}

TEST(HandObjects, TrailCopiesFollowLiveSlotsAndFadeTheirMaterial) {
  Scene s;
  core::TrailPoint& live = s.game.effects.ribbons[2][3];
  // State 1 is a live point; state 2, given to the next slot, is not. Both copies start with the
  // opposite visibility, so both have to change.
  live.state = 1;
  live.alpha = 128;
  live.pose = core::kIdentity4;
  // Element 12 of the matrix is the x translation.
  live.pose[12] = 5.0f;
  s.game.effects.ribbons[2][4].state = 2;
  const engine::Entity copy =
      s.world.spawn(TrailCopyNode{2, 3}, engine::Transform{}, engine::Visibility::kHidden);
  const engine::Entity gone =
      s.world.spawn(TrailCopyNode{2, 4}, engine::Transform{}, engine::Visibility::kInherited);
  client::render::GsMaterial base;
  base.params.tint = {1.0f, 1.0f, 1.0f, 1.0f};
  const client::render::MaterialHandle material = s.materials.add(base);
  // The base alpha lives in the part, not in the material, so repeated runs start from 1.0 and do
  // not fade further each time. Alpha 128 gives 63 / 128.
  s.world.spawn(TrailPart{2, 3, 1.0f},
                engine::MeshMaterial3d<client::render::GsMaterial>{material});
  place_trails_and_weapons(s.world, s.inputs(), s.materials);
  EXPECT_EQ(*s.world.get<engine::Visibility>(copy), engine::Visibility::kInherited);
  EXPECT_FLOAT_EQ(s.world.get<engine::Transform>(copy)->translation.x, 5.0f);
  EXPECT_EQ(*s.world.get<engine::Visibility>(gone), engine::Visibility::kHidden);
  EXPECT_FLOAT_EQ(s.materials.get(material)->params.tint[3], 63.0f / 128.0f);
  // An unchanged alpha leaves the material alone.
  const std::uint64_t notices = s.materials.modified_notices();
  place_trails_and_weapons(s.world, s.inputs(), s.materials);
  EXPECT_EQ(s.materials.modified_notices(), notices);
}

TEST(HandObjects, ItSignSpawnsOnceAndBlinks) {
  Scene s;
  const client::render::MaterialHandle material = s.materials.add({});
  s.assets.packages["POWERUPS"].meshes["IT_SIGN"] = {{engine::MeshHandle{}, material}};
  const engine::Entity sign = s.world.spawn(ItSign{1, false}, engine::Visibility::kHidden);
  place_it_signs(s.world, s.inputs(), s.stores());
  // While field 2348 is zero nothing is spawned, even though the mesh is available.
  EXPECT_FALSE(s.world.get<ItSign>(sign)->spawned);
  EXPECT_EQ(*s.world.get<engine::Visibility>(sign), engine::Visibility::kHidden);

  s.game.players[1].set_u16(2348, 1);
  place_it_signs(s.world, s.inputs(), s.stores());
  // The second call must find the spawned mark and leave the single child alone.
  place_it_signs(s.world, s.inputs(), s.stores());
  EXPECT_TRUE(s.world.get<ItSign>(sign)->spawned);
  EXPECT_EQ(*s.world.get<engine::Visibility>(sign), engine::Visibility::kInherited);
  ASSERT_NE(s.world.get<engine::Children>(sign), nullptr);
  EXPECT_EQ(s.world.get<engine::Children>(sign)->size(), 1U);

  // Field 2364 drives the blinking: 0 shows the sign and 2 hides it.
  s.game.players[1].set_u16(2364, 2);
  place_it_signs(s.world, s.inputs(), s.stores());
  EXPECT_EQ(*s.world.get<engine::Visibility>(sign), engine::Visibility::kHidden);
}

// Grows the record only as far as needed, filling with zeros. The length matters, because values
// past the end count as not recorded.
void put_f32(std::vector<std::uint8_t>& bytes, std::size_t at, float value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  std::memcpy(bytes.data() + at, &value, 4);
}

TEST(HandObjects, HoldEffectPlacedFromTheClassRecordAndRebuiltOnANewTier) {
  Scene s;
  s.game = game_with(0, {1}, 12);
  // An otherwise empty character fills the player's slot; the placement numbers come from the
  // class record.
  s.characters.slots[0].emplace();
  std::vector<std::uint8_t>& bytes = s.game.class_data[0].raw_hex;
  // Each tier has three floats, 12 bytes, in the position table at 104 and the scale table at 224.
  // Level 12 is tier 1, so its values start 12 bytes into each.
  put_f32(bytes, 104 + 12, 2.0f);  // tier 1 position x
  put_f32(bytes, 224 + 12, 3.0f);  // tier 1 scale x
  put_f32(bytes, 224 + 16, 4.0f);
  const engine::Entity hold = s.world.spawn(HoldFx{std::nullopt, 0}, engine::Visibility::kHidden);
  place_hold_effects(s.world, s.inputs(), s.stores());
  EXPECT_EQ(s.world.get<HoldFx>(hold)->key, "WEAP_HOLD_FIRE:1");
  EXPECT_EQ(*s.world.get<engine::Visibility>(hold), engine::Visibility::kInherited);
  const engine::Children* children = s.world.get<engine::Children>(hold);
  ASSERT_NE(children, nullptr);
  // No package is loaded here, so the child is placed even without a mesh to draw.
  ASSERT_EQ(children->size(), 1U);
  const engine::Entity placed = (*children)[0];
  const engine::Transform& t = *s.world.get<engine::Transform>(placed);
  EXPECT_FLOAT_EQ(t.translation.x, 2.0f);
  EXPECT_FLOAT_EQ(t.scale.x, 3.0f);
  EXPECT_FLOAT_EQ(t.scale.y, 4.0f);

  // Tier 2 has no scales recorded: unit scale, and a new child.
  s.game.players[0].set_i32(10944, 25);
  place_hold_effects(s.world, s.inputs(), s.stores());
  EXPECT_EQ(s.world.get<HoldFx>(hold)->key, "WEAP_HOLD_FIRE:2");
  EXPECT_FALSE(s.world.contains(placed));
  children = s.world.get<engine::Children>(hold);
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->size(), 1U);
  EXPECT_FLOAT_EQ(s.world.get<engine::Transform>((*children)[0])->scale.z, 1.0f);

  // Kind 5: nothing held, hidden, the old child gone.
  s.game.players[0].set_u32(304, 5);
  place_hold_effects(s.world, s.inputs(), s.stores());
  EXPECT_EQ(s.world.get<HoldFx>(hold)->key, std::nullopt);
  EXPECT_EQ(*s.world.get<engine::Visibility>(hold), engine::Visibility::kHidden);
  children = s.world.get<engine::Children>(hold);
  EXPECT_TRUE(children == nullptr || children->size() == 0);
}

}  // namespace
}  // namespace zef::play
