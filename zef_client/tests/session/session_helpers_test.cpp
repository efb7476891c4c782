/*
 * Checks the small conversions that starting and running a session rely on: from player records,
 * level lists and hint tables to plain values, and from save files to memory regions. The tests
 * write known values at byte offsets or into a temporary save store, call one helper and compare
 * the whole result. Many cases sit on an edge, such as a short block, an unknown name or a damaged
 * save, where a helper has to leave something out and not fail.
 */
#include "zef/client/session/session_helpers.hpp"

#include <gtest/gtest.h>

#include "zef/engine/query.hpp"
#include "zef/engine/world.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

TEST(client_session_helpers, PlayerAppearance) {
  // The third number of a look is the level's tens held to 0 to 9: 57 gives 5, 250 gives 9 and -30
  // gives 0. It stays 0 at level 57 for classes 8 and 16 and for variant 2. Colour stops at 3 and
  // class at 16; both are unsigned, so 0xFFFFFFFF ends at the upper limit.
  const struct {
    std::uint32_t colour, klass, variant;
    std::int32_t level;
    PlayerAppearance look;
  } cases[] = {
      {0, 20, 0, 57, {0, 16, 0, 0}},       {1, 3, 0, 57, {1, 3, 5, 0}},
      {2, 3, 0, 250, {2, 3, 9, 0}},        {2, 3, 0, -30, {2, 3, 0, 0}},
      {2, 3, 0, 9, {2, 3, 0, 0}},          {2, 7, 0, 10, {2, 7, 1, 0}},
      {2, 8, 0, 57, {2, 8, 0, 0}},         {3, 3, 2, 57, {3, 3, 0, 2}},
      {0xFFFFFFFF, 0, 0, 0, {3, 0, 0, 0}}, {4, 0xFFFFFFFF, 0, 57, {3, 16, 0, 0}},
  };
  for (const auto& c : cases) {
    core::PlayerRecord player;
    player.set_u32(4, c.colour);
    player.set_u32(12, c.klass);
    player.set_u32(260, c.variant);
    player.set_i32(10944, c.level);
    const PlayerAppearance look = player_appearance(player);
    EXPECT_EQ(look, c.look) << c.colour << " " << c.klass << " " << c.variant << " " << c.level;
  }
}

TEST(client_session_helpers, LevelPackageNames) {
  EXPECT_EQ(level_package_names({}, {}, {}),
            (std::vector<std::string>{"POWERUPS", "WEAPONS", "STATIC"}));
  const std::vector<std::string> items = {"ITEMS_A", "POWERUPS"};
  const std::vector<std::string> packages = {"GOBLIN"};
  const std::vector<CritterEntry> critters = {{"a.wad", "a.anm", "LIB_A"},
                                              {"b.wad", std::nullopt, std::nullopt},
                                              {"c.wad", "c.anm", "LIB_A"}};
  // Repeats are kept: POWERUPS comes back from the items and LIB_A once per critter that names it.
  // The critter without a library adds nothing.
  EXPECT_EQ(level_package_names(items, packages, critters),
            (std::vector<std::string>{"POWERUPS", "WEAPONS", "STATIC", "ITEMS_A", "POWERUPS",
                                      "GOBLIN", "LIB_A", "LIB_A"}));
}

TEST(client_session_helpers, HintLines) {
  formats::TextRom rom;
  rom.definitions = {{.name = "H0", .lines = {"one\r", "t\rw\ro"}},
                     {.name = "H1", .lines = {"three"}}};
  rom.lists = {{"GENERAL_HINTS", {1, 7, 0}}, {"BOSS_HINTS", {}}};
  const std::vector<std::string> names = {"GENERAL_HINTS", "MISSING", "BOSS_HINTS"};
  // List 1, 7, 0 gives H1, skips 7 because there are two definitions, then gives H0 with its
  // carriage returns removed. An unknown or empty list still yields an empty entry, so results
  // line up with the names asked for.
  EXPECT_EQ(hint_lines(rom, names),
            (std::vector<std::vector<std::string>>{{"three", "one", "two"}, {}, {}}));
}

TEST(client_session_helpers, ByteBlocks) {
  // 45 bytes hold two records of 20, and the 5 left over are dropped; 19 bytes hold none.
  const std::vector<std::uint8_t> block(45, 0x11);
  EXPECT_EQ(split_records(block, 20).size(), 2U);
  EXPECT_EQ(split_records(std::span(block).first(40), 20).size(), 2U);
  EXPECT_TRUE(split_records(std::span(block).first(19), 20).empty());

  // Low byte first, so 78 56 34 12 reads as 0x12345678. The last two bytes do not fill a word and
  // are dropped.
  const std::vector<std::uint8_t> words = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF};
  EXPECT_EQ(le_words(words), (std::vector<std::uint32_t>{1, 0x12345678}));
}

TEST(client_session_helpers, GameStateWords) {
  core::Game game;
  // Block 2 starts 180 * 2 = 360 bytes past 3338 and holds 16-bit words, so word 3 lies at 3338 +
  // 360 + 6 = 3704 with the value 103.
  for (std::size_t k = 0; k < 9; ++k) {
    game.players[0].set_u16(3338 + 180 * 2 + 2 * k, static_cast<std::uint16_t>(100 + k));
  }
  for (std::size_t p = 0; p < 4; ++p) {
    game.players[p].set_u32(10964, static_cast<std::uint32_t>(0xA0 + p));
    game.players[p].set_i32(252, static_cast<std::int32_t>(p) - 1);
  }
  EXPECT_EQ(progress_words(game, 2, 0, 9),
            (std::vector<std::uint16_t>{100, 101, 102, 103, 104, 105, 106, 107, 108}));
  // The last two arguments are a start and an excluded end: 3 to 5 gives words 3 and 4.
  EXPECT_EQ(progress_words(game, 2, 3, 5), (std::vector<std::uint16_t>{103, 104}));
  EXPECT_EQ(player_word_10964(game, 0, 4), (std::vector<std::uint32_t>{0xA0, 0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(player_play_states(game, 1, 3), (std::vector<std::int32_t>{0, 1}));
}

TEST(client_session_helpers, HostSaveSlots) {
  testkit::TempDir dir;
  const auto store = core::SaveStore::open(dir.path());
  ASSERT_TRUE(store);
  // Slot 9 lies past the eight slots checked below.
  for (std::uint32_t slot : {1U, 2U, 4U, 8U, 9U}) {
    const std::vector<std::uint8_t> region(core::save::kRegionSize,
                                           static_cast<std::uint8_t>(slot));
    ASSERT_TRUE(core::save::write_slot(*store, slot, "new", region));
  }
  dir.write_text(core::save::slot_file_name(4), "not a save");
  // The backup goes too, so that slot 4 has no good copy left.
  std::filesystem::remove(dir / (core::save::slot_file_name(4) + ".bak"));
  const auto slots = host_save_slots(*store);
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Results are indexed from 0 and save slots from 1. The region is filled with its slot number,
    // so one byte tells which slot was read.
    const std::uint32_t slot = i + 1;
    const bool present = slot == 1 || slot == 2 || slot == 8;
    ASSERT_EQ(slots[i].has_value(), present) << slot;
    if (present) {
      EXPECT_EQ(slots[i]->at(100), slot);
    }
  }
}

TEST(client_session_helpers, LoadCardSlotIsTheNextSaveSlot) {
  testkit::TempDir dir;
  const auto store = core::SaveStore::open(dir.path());
  ASSERT_TRUE(store);
  for (std::uint32_t slot : {1U, 3U}) {
    const std::vector<std::uint8_t> region(core::save::kRegionSize,
                                           static_cast<std::uint8_t>(slot));
    ASSERT_TRUE(core::save::write_slot(*store, slot, "new", region));
  }
  // Slot 3 keeps its envelope but its region no longer matches the digest.
  auto envelope = core::save::read_envelope(dir / core::save::slot_file_name(3));
  ASSERT_TRUE(envelope);
  envelope->region_sha256 = core::save::sha256(std::vector<std::uint8_t>{1});
  // The file is still a well-formed envelope, unlike the plain text of the test above, so it is
  // the digest that has to rule it out.
  dir.write_text(core::save::slot_file_name(3), core::save::envelope_json(*envelope));
  std::filesystem::remove(dir / (core::save::slot_file_name(3) + ".bak"));

  const auto first = load_card_slot(*store, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::vector<std::uint8_t>(core::save::kRegionSize, 1));
  EXPECT_FALSE(load_card_slot(*store, 1));  // no save slot 2
  EXPECT_FALSE(load_card_slot(*store, 2));  // damaged save slot 3
  // Adding one to the largest 32-bit value wraps to 0, and that must not be taken for a save slot.
  EXPECT_FALSE(load_card_slot(*store, UINT32_MAX));
}

struct SceneRoot {};

TEST(client_session_helpers, CollectEntitiesBeforeChanges) {
  engine::World world;
  const engine::Entity a = world.spawn(SceneRoot{});
  world.spawn();
  const engine::Entity c = world.spawn(SceneRoot{});
  // The entities are copied into a vector first, because despawning while the query is being
  // walked would change what it walks over.
  const auto roots = collect_entities(world.query<engine::Entity, engine::With<SceneRoot>>());
  EXPECT_EQ(roots, (std::vector<engine::Entity>{a, c}));
  for (const engine::Entity root : roots) EXPECT_TRUE(world.despawn(root));
  // The entity spawned without SceneRoot is the one that remains.
  EXPECT_EQ(world.entity_count(), 1U);
}

}  // namespace
}  // namespace zef::play
