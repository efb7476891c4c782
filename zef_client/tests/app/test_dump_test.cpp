/*
 * Checks the JSON snapshot of a running game at each stage: the document built from a game, its
 * text form, the path derived from a label, and the file written to disk. Most tests start from
 * chest_game, change a few raw record fields through the same setters the game records offer, and
 * compare the resulting document with literal values. Numbers held as 32-bit floats are compared
 * after widening to double, so the expected values carry the float's rounding. The last test runs
 * the whole chain in a temporary folder and reads the result back.
 */
#include "zef/client/app/test_dump.hpp"

#include <gtest/gtest.h>

#include "harness_fixture.hpp"
#include "zef/base/sha256.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using nlohmann::json;

// Item slots in the order chest_game adds them. They index items.instances, items.anims and the
// dumped items array alike, so adding an item ahead of these shifts all three.
constexpr std::size_t kChest = 0;
constexpr std::size_t kContent = 1;
constexpr std::size_t kPlain = 2;

// With the defaults the step is unset, and the document then shows net_step as null instead of
// leaving the key out.
DumpSources sources(std::uint64_t update, std::string_view last_event = {},
                    std::optional<std::uint32_t> net_step = std::nullopt) {
  DumpSources out;
  out.update = update;
  out.last_event = last_event;
  out.net_step = net_step;
  return out;
}

// The clip number is stored as given and not checked against the list: the chest uses clip 2 with
// a list of one sequence, and the dump still reports 2.
core::ItemAnimEntry anim(float frame, std::uint16_t clip, std::vector<core::SequenceWord> clips) {
  core::ItemAnimEntry a;
  a.sequences = core::SharedConst<std::vector<core::SequenceWord>>(std::move(clips));
  a.channel.frame = frame;
  a.current = clip;
  return a;
}

// A chest (state 1, 10 frames, animation frame 4) holding slot 1, an
// animated content item with an empty clip list, and a plain item.
core::Game chest_game() {
  testkit::GameBuilder b;
  b.item_defs({testkit::ItemDefBuilder().kind(2).name("CHEST").build(),
               testkit::ItemDefBuilder().kind(5).subtype(-2).name("GEM").build()});
  // The first argument picks the definition: slot 0 is the CHEST, slots 1 and 2 are both GEMs.
  // That is why the content item later shows subtype -2.
  b.item(0, {1.0F, 2.0F, 3.0F}).item(1).item(1, {0.1F, 0.0F, 0.0F});
  // A reference into the builder, so every edit made through it has to happen before build() hands
  // the game over.
  core::Game& g = b.game();
  auto& chest = g.items.instances[kChest];
  chest.set_u8(core::item_field::kStateNow, 1);
  chest.set_i16(core::item_field::kFrameCount, 10);
  // The link holds the slot plus one: slot 1 is stored as 2, and the dump turns it back into
  // content slot 1.
  chest.set_u32(core::item_field::kChildLink, kContent + 1);
  // The entry for the plain item stays unset, which is what makes its four animation keys null. An
  // entry with an empty clip list, as in slot 1, is a different case and dumps as an empty array.
  g.items.anims.resize(3);
  // The words are, in order, frames 5, timing factor 2, repeat 0 and root transfer flags 1, as the
  // expected clip object below shows.
  g.items.anims[kChest] = anim(4.0F, 2, {{5, 2, 0, 1}});
  g.items.anims[kContent] = anim(0.0F, 0, {});
  g.items.animate_flags = {0, 1, 0};
  // JSON has no way to write a NaN, so this value tests that the dump puts null in its place.
  g.players[0].set_f32(core::player_field::kHealth, std::nanf(""));
  return b.build();
}

TEST(TestDump, DocumentOfAChestGame) {
  const core::Game game = chest_game();
  const json doc = dump_document(game, "boss", sources(0, "Got it"));
  EXPECT_EQ(doc["label"], "boss");
  EXPECT_EQ(doc["update"], 0);
  EXPECT_EQ(doc["net_step"], nullptr);
  EXPECT_EQ(doc["last_event"], "Got it");
  EXPECT_EQ(doc["health"], nullptr);  // not a number
  ASSERT_EQ(doc["players"].size(), 4u);
  EXPECT_EQ(doc["waves"].size(), 16u);
  EXPECT_EQ(doc["waves"][0], std::string(28, '0'));
  // The profile a save would store: the live words committed into a copy.
  EXPECT_EQ(doc["region_sha256"],
            sha256_hex(core::profile::capture_profile(game.players[0], {}).bytes()));
  // Guards the check above: a blank profile of 4212 zero bytes must give another digest, so two
  // empty captures could not pass as a match.
  EXPECT_NE(doc["region_sha256"], sha256_hex(std::vector<std::uint8_t>(4212, 0)));

  ASSERT_EQ(doc["chests"].size(), 1u);
  const json& chest = doc["chests"][0];
  // This is 0.6F widened to double. The plain literal 0.6 is a different double and would not
  // compare equal.
  EXPECT_EQ(chest["scale"].get<double>(), 0.6000000238418579);
  EXPECT_EQ(chest["clip"], 2);
  EXPECT_EQ(chest["content"]["slot"], kContent);
  EXPECT_EQ(chest["content"]["matrix"].size(), 9u);

  ASSERT_EQ(doc["items"].size(), 3u);
  EXPECT_EQ(doc["items"][kChest]["clips"],
            json::parse(R"([{"frames": 5, "repeat": 0, "root_transfer_flags": 1,
                             "timing_factor": 2}])"));
  EXPECT_EQ(doc["items"][kContent]["clips"], json::array());
  EXPECT_EQ(doc["items"][kContent]["animated"], true);
  EXPECT_EQ(doc["items"][kContent]["subtype"], -2);
  // The keys have to exist with a null value. The document is const here, and indexing a const
  // json object with an absent key is not allowed.
  for (const char* key : {"clip", "frame", "animated", "clips"}) {
    EXPECT_EQ(doc["items"][kPlain][key], nullptr) << key;
  }
  EXPECT_EQ(doc["items"][kPlain]["pos"][0].get<double>(), 0.10000000149011612);

  const json with_net = dump_document(game, "n", sources(0, {}, 31));
  EXPECT_EQ(with_net["net_step"], 31);
}

// Two kinds appear in the result: the outer 12 comes from the header field set on the record,
// while the 7 inside visual belongs to the source the effect was allocated with.
TEST(TestDump, LiveEffectsWithTheirSourcePlaceScaleAndDepthOffset) {
  core::Game game = chest_game();
  core::EffectTables tables;
  // The header table gets its full length before the effect state is built from it, and the state
  // has to exist before alloc_effect can hand out a slot.
  tables.headers.resize(core::kEffectHeaders);
  game.effects = core::effects::new_effect_state(tables);
  const auto slot =
      core::effects::alloc_effect(game, 1.0F, core::effect_source::EnemyMissile{.t = 1, .kind = 7},
                                  0, 0, core::Vec3{1.0F, 2.0F, 0.5F}, 0);
  ASSERT_TRUE(slot.has_value());
  // The first allocation in a fresh state takes slot 0, so the record and node are addressed
  // directly. The expected document confirms it with slot 0.
  game.effects.records[0].set_i32(core::effect_field::kHeader, 12);
  core::effects::set_effect_params(game.effects.records, 0, 30.0F, 5.0F, 0.0F, 0, 2);
  // The draw level is an unsigned 16-bit field, so -64 is stored as 65472. The dump reads it back
  // as signed and reports zmod -64.
  game.effects.nodes[0].draw_level = static_cast<std::uint16_t>(-64);
  game.effects.nodes[0].scale = 1.5F;
  const json doc = dump_document(game, "fx", sources(0));
  EXPECT_EQ(doc["effects"], json::parse(R"([{"kind": 12, "missile": false, "pos": [1.0, 2.0, 0.5],
      "scale": 1.5, "slot": 0, "visual": {"EnemyMissile": {"kind": 7, "t": 1}}, "zmod": -64,
      "owner": 2, "damage": 30.0, "blast": 5.0}])"));
}

// Only the enemies in play are listed, each with its place, health and
// move logic (the one its last tick ran and its own); each player's gold is
// what it holds now, beside the stored gold.
TEST(TestDump, EnemiesInPlayAndTheGoldPlayersHold) {
  namespace ef = core::enemy_field;
  core::Game game = chest_game();
  // Slot 2 is used below, so at least three records are needed. The untouched ones are not in play
  // and must stay out of the list.
  ASSERT_GE(game.enemies.records.size(), 3u);
  core::EnemyRecord& e = game.enemies.records[2];
  e.set_i32(ef::kState, 1);
  e.set_i32(ef::kType, 4);
  e.set_i32(ef::kAction, 3);
  e.set_f32(ef::kHealth, 12.5F);
  core::record::write_vec3(e, ef::kPos, {-30.0F, 0.0F, -28.5F});
  // The previous logic (5) is dumped as logic, and the enemy's own (14) as own_logic. Different
  // numbers make a swap of the two visible.
  e.set_u16(ef::kPrevLogic, 5);
  e.set_u16(ef::kLogic, 14);
  e.set_i16(ef::kLogicStage, 2);
  e.set_i32(ef::kLogicA, -1);
  e.set_i16(ef::kTarget, 0);
  e.set_u16(ef::kAware, 1);
  game.players[1].set_i32(core::player_field::kGold, 60);
  const json doc = dump_document(game, "e", {});
  EXPECT_EQ(doc["players"][1]["gold"], 60);
  EXPECT_EQ(doc["players"][0]["gold"], 0);
  EXPECT_EQ(doc["enemies"], json::parse(R"([{"action": 3, "health": 12.5, "pos": [-30.0, 0.0,
      -28.5], "slot": 2, "state": 1, "type": 4, "logic": 5, "own_logic": 14, "stage": 2,
      "logic_a": -1, "target": 0, "aware": 1}])"));
}

// With animation frame 4 of 10, states 1 and -1 both give 0.6. State 2 gives full size, as does a
// chest with a single frame, while state 0 or a missing animation gives 0.2.
TEST(TestDump, ChestScaleRule) {
  const struct {
    std::int8_t state;
    std::int16_t frames;
    bool animated;
    float scale;
  } cases[] = {{1, 10, true, 0.6F}, {2, 10, true, 1.0F}, {-1, 10, true, 0.6F},
               {1, 1, true, 1.0F},  {0, 10, true, 0.2F}, {1, 10, false, 0.2F}};
  for (const auto& c : cases) {
    core::Game game = chest_game();
    // The state is kept in an unsigned byte, so -1 is stored as 255.
    game.items.instances[kChest].set_u8(core::item_field::kStateNow,
                                        static_cast<std::uint8_t>(c.state));
    game.items.instances[kChest].set_i16(core::item_field::kFrameCount, c.frames);
    if (!c.animated) game.items.anims[kChest].reset();
    const json doc = dump_document(game, "x", {});
    // Both sides are floats widened to double, so exact comparison holds even for 0.6 and 0.2.
    EXPECT_EQ(doc["chests"][0]["scale"].get<double>(), static_cast<double>(c.scale))
        << int{c.state} << " " << c.frames;
  }
}

// The input lists b before a and z before y, so the order in the text comes from sorting. An empty
// value prints as null, an empty array stays on one line, and 1.0 keeps its decimal.
TEST(TestDump, TextHasSortedKeysTwoSpaceIndentAndNoFinalLineFeed) {
  const std::string text = dump_text(json{{"b", json::array()}, {"a", {{"z", 1.0}, {"y", {}}}}});
  EXPECT_EQ(text, "{\n  \"a\": {\n    \"y\": null,\n    \"z\": 1.0\n  },\n  \"b\": []\n}");
}

// The label replaces the extension, or is appended when there is none. A slash, a backslash, a
// colon or two dots in a row make the label unusable, even inside a name as in x..y.
TEST(TestDump, PathIsStateOutWithTheLabelAsExtension) {
  const struct {
    const char* state_out;
    const char* label;
    std::optional<std::string> path;
  } cases[] = {
      {"out/run.txt", "boss", "out/run.boss.json"}, {"out/run", "boss", "out/run.boss.json"},
      {"out/run.txt", "a/b", std::nullopt},         {"out/run.txt", "a\\b", std::nullopt},
      {"out/run.txt", "..", std::nullopt},          {"out/run.txt", "x..y", std::nullopt},
      {"out/run.txt", "C:evil", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto path = dump_path(c.state_out, c.label);
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path) << c.label;
  }
  // The explicit length of 3 carries the zero byte into the label. Built from a plain C string,
  // the view would end after the a and be accepted.
  EXPECT_EQ(dump_path("run.txt", std::string_view("a\0b", 3)), std::nullopt);
}

TEST(TestDump, WriteReplacesTheFileAndSkipsUnsafeLabelsAndBadFolders) {
  const testkit::TempDir dir;
  const core::Game game = chest_game();
  write_dump(dir / "run.txt", "boss", game, sources(1));
  // Same label, same path: the file must hold only the second document, so parsing it gives update
  // 2.
  write_dump(dir / "run.txt", "boss", game, sources(2));
  const auto text = test::file_text(dir / "run.boss.json");
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->ends_with("\n"));
  EXPECT_EQ(json::parse(*text)["update"], 2);
  write_dump(dir / "run.txt", "../escape", game, {});
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.json"));
  // The folder does not exist, so nothing can be written. The test passes as long as the call
  // returns without throwing.
  write_dump(dir / "missing" / "run.txt", "boss", game, {});  // ignored
}

}  // namespace
}  // namespace zef::play
