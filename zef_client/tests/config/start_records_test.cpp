/*
 * Edits a readable start document, or builds parts of one, and checks what the readers return or
 * the exact text of their errors. Records can come as objects or as arrays in declaration order,
 * and the two forms report missing fields differently. Numbers must match the kind and range of
 * their field, but an f32 takes any JSON number and rounds it. The writers are checked by sending
 * their output through text and back into the readers.
 */
#include "zef/client/config/start_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "zef/client/session/start_document.hpp"

namespace zef::client {
namespace {

using nlohmann::json;

// EXPECT_TRUE is used because the ASSERT macros need a function that returns void. On failure the
// caller gets a null document, and its own checks then fail.
json document() {
  auto doc = play::builtin_start_document(std::vector<std::uint8_t>(512, 0));
  EXPECT_TRUE(doc) << doc.error();
  return doc ? *doc : json();
}

// Holds just the four required fields; "sfxx", "damg" and "sfx_trees" are left to their defaults.
json class_object() {
  return json{{"raw_hex", "00ff"},
              {"powerup_time_58", 1.5},
              {"missile_origin_5c", {1, 2, 3}},
              {"missile_origin_158", {4, 5, 6}}};
}

// Zeros suit the numeric fields, but callers must put a list at index 24 once the array is long
// enough to reach it.
json globals_array(std::size_t length) {
  json array = json::array();
  for (std::size_t i = 0; i < length; ++i) array.push_back(0);
  return array;
}

// Each case edits a readable start-state document and names the reader's
// whole error text.
TEST(start_records, StartStateErrorsFollowKeyOrderAndTypeRules) {
  // Errors end the read at once, so a case with two faults shows which comes first. Number kind
  // matters even when the value fits: 16400.0 is refused for a u32 field. Null is a value of the
  // wrong type, not an absent field, so a default does not replace it.
  const struct {
    const char* what;
    std::function<void(json&)> edit;
    std::string error;
  } cases[] = {
      {"camera and schema_version both bad: keys read in ascending order",
       [](json& d) {
         // "camera" sorts before "schema_version", so its five planes are reported and the bad
         // version is not reached.
         d["camera"]["planes"] = {0, 0, 0, 0, 0};
         d["schema_version"] = "six";
       },
       "invalid length 5, expected an array of length 6"},
      {"missing enemy_load", [](json& d) { d.erase("enemy_load"); }, "missing field `enemy_load`"},
      {"classes and camera missing: first in declaration order",
       [](json& d) {
         // Missing fields are looked for after the keys have been read, in declaration order. That
         // puts "classes" first, although "camera" comes first in the alphabet.
         d.erase("camera");
         d.erase("classes");
       },
       "missing field `classes`"},
      {"camera as a short array",
       [](json& d) {
         // Three of the four elements are present; the error gives the number found.
         d["camera"] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, {0, 0, 0, 0, 0, 0}};
       },
       "invalid length 3, expected struct StartCamera with 4 elements"},
      {"camera as a long array",
       [](json& d) {
         // All four elements are valid here, so the fifth is what remains to complain about.
         d["camera"] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, {0, 0, 0, 0, 0, 0}, 0, 7};
       },
       "invalid length 5, expected fewer elements in array"},
      {"1.0 in an i32", [](json& d) { d["extra"]["mode_950"] = 1.0; },
       "invalid type: floating point `1.0`, expected i32"},
      {"u32 below 0", [](json& d) { d["extra"]["random_item_num"] = -1; },
       "invalid value: integer `-1`, expected u32"},
      {"i32 above its range", [](json& d) { d["extra"]["mode_950"] = 2147483648LL; },
       "invalid value: integer `2147483648`, expected i32"},
      {"null is not missing", [](json& d) { d["classes"][1]["sfxx"] = nullptr; },
       "invalid type: null, expected a string"},
      {"null in a defaulted Globals field", [](json& d) { d["globals"]["num_enemies"] = nullptr; },
       "invalid type: null, expected i32"},
      {"a player that is a number", [](json& d) { d["players"][0] = 5; },
       "invalid type: integer `5`, expected a string"},
      {"u8 above its range", [](json& d) { d["globals"]["check_num"] = 256; },
       "invalid value: integer `256`, expected u8"},
      {"a u32 given as a float", [](json& d) { d["globals"]["game_mode"] = 16400.0; },
       "invalid type: floating point `16400.0`, expected u32"},
      {"odd hex length", [](json& d) { d["classes"][0]["raw_hex"] = "0aF"; }, "odd hex length"},
      {"a pair that is no hex", [](json& d) { d["classes"][0]["raw_hex"] = "0g"; },
       "invalid digit found in string"},
      {"a multi-byte character", [](json& d) { d["classes"][0]["raw_hex"] = "\xc3\xa9"; },
       "invalid digit found in string"},
      {"sfx-tree u16 above its range",
       [](json& d) {
         d["classes"][0]["sfx_trees"] = {{"A", 1, 2, 70000}};
       },
       "invalid value: integer `70000`, expected u16"},
      {"sfx-tree too short",
       [](json& d) {
         // Spelled with json::array because the library would turn the braces {{"A", 1}} into an
         // object with the key "A".
         d["classes"][0]["sfx_trees"] = json::array({json::array({"A", 1})});
       },
       "invalid length 2, expected a tuple of size 4"},
      {"a document as a short array", [](json& d) { d = json::array({6}); },
       "invalid length 1, expected struct StartState with 7 elements"},
      {"a string document", [](json& d) { d = "x"; },
       "invalid type: string \"x\", expected struct StartState"},
      {"a transmitter id above i16",
       [](json& d) {
         // 40000 is above 32767, the largest i16. The other members are valid, so the error can
         // only come from the id.
         d["globals"]["transmitter_table"] = {{{"flag", 0},
                                               {"radius", 0},
                                               {"word_02", 0},
                                               {"pos", {0, 0, 0}},
                                               {"pitch", 0},
                                               {"yaw", 0},
                                               {"roll", 0},
                                               {"locator", 0},
                                               {"id", 40000}}};
       },
       "invalid value: integer `40000`, expected i16"},
      {"a transmitter with two coordinates",
       [](json& d) {
         // The array form of a transmitter, in which the fourth element is the position. Its
         // length of 2 is reported, not that of the transmitter.
         d["globals"]["transmitter_table"] = {json::array({0, 0, 0, {0, 0}, 0, 0, 0, 0, 0})};
       },
       "invalid length 2, expected an array of length 3"},
  };
  for (const auto& c : cases) {
    // Each case edits its own document, so the edits do not add up.
    json doc = document();
    c.edit(doc);
    const auto read = start_state_from_json(doc);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.error) << c.what;
  }
}

TEST(start_records, TheBuiltInDocumentReadsWithTheNewGameValues) {
  json doc = document();
  // Keys that the record does not know are ignored.
  doc["label"] = "ignored";
  const auto read = start_state_from_json(doc);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->schema_version, 6u);
  ASSERT_EQ(read->players.size(), 4u);
  // A player stays hex text, two digits for each of 11,008 bytes, while a class's raw_hex below is
  // decoded into 512 bytes.
  EXPECT_EQ(read->players[0], std::string(2 * 11'008, '0'));
  ASSERT_EQ(read->classes.size(), 4u);
  ASSERT_TRUE(read->classes[3]);
  EXPECT_EQ(read->classes[3]->raw_hex.size(), 512u);
  EXPECT_TRUE(read->classes[3]->sfxx.empty());
  const core::Globals& g = read->globals;
  // The f32 nearest to 1/30, compared by bits to catch a change in rounding.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(g.spf), 0x3D08'8889u);
  EXPECT_EQ(g.vb_elapsed, 2);
  EXPECT_EQ(g.game_mode, 0x4010u);
  EXPECT_EQ(g.cur_world, 13);
  EXPECT_EQ(g.boss_type, -1);
  EXPECT_EQ(g.it, -1);
  EXPECT_EQ(g.enemy_shrink, 1.0F);
  EXPECT_EQ(g.anim_time_scale, 1.0F);
  EXPECT_EQ(g.max_keys_per_player, 9);
  EXPECT_EQ(g.max_potions_per_player, 9);
  // The 14 defaulted fields are absent from the document and take their defaults.
  EXPECT_EQ(doc["globals"].size(), 49u);
  // 49 keys present and 14 defaulted make up the 63 elements that the array form expects. These
  // four values come from the defaults, which are not all zero.
  EXPECT_EQ(g.cur3d_transmitter, -1);
  EXPECT_EQ(g.cur_transmitter, -1);
  EXPECT_EQ(g.last_world_played, 13);
  EXPECT_TRUE(g.transmitter_table.empty());
  EXPECT_EQ(read->extra.item_active_dist, 2500.0F);
  EXPECT_EQ(read->enemy_load.model, std::vector<std::int32_t>(45, -1));
  EXPECT_EQ(read->camera.basis[1][1], 1.0F);
  // Shows that the empty sfxx read above came from the default and not from the document.
  for (const char* key : {"sfxx", "damg", "sfx_trees"}) {
    EXPECT_FALSE(doc["classes"][0].contains(key)) << key;
  }

  // The enemy tables take any length.
  doc["enemy_load"] = {{"model", {1, 2, 3}}, {"loaded", json::array()}, {"genfx", {0}}};
  const auto short_load = start_state_from_json(doc);
  ASSERT_TRUE(short_load) << short_load.error();
  EXPECT_EQ(short_load->enemy_load.model, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(start_records, GlobalsArrayFormTakesTrailingDefaultsUpToARequiredField) {
  // A missing position with a default is filled in, and the error gives the index of the first one
  // that is required. With 17 elements, index 17 has a default and index 18 does not, so the text
  // says 18. With 32, index 32 is itself required. With 64, all 63 fields are read and one element
  // is left over.
  const struct {
    std::size_t length;
    std::string error;
  } cases[] = {
      {17, "invalid length 18, expected struct Globals with 63 elements"},
      {32, "invalid length 32, expected struct Globals with 63 elements"},
      {64, "invalid length 64, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    // Without the list at index 24 the longer cases would end with a type error before their
    // length mattered.
    json array = globals_array(c.length);
    // transmitter_table is a list, not a number.
    if (c.length > 24) array[24] = json::array();
    const auto read = globals_from_json(array);
    ASSERT_FALSE(read) << c.length;
    EXPECT_EQ(read.error(), c.error) << c.length;
  }
  json full = globals_array(63);
  full[24] = json::array();
  full.erase(full.begin() + 48, full.end());  // up to demo_mode; codes_enabled defaults
  const auto short_read = globals_from_json(full);
  ASSERT_FALSE(short_read);
  // Index 48 takes its default and index 49 is required, hence 49 although 48 elements were given.
  EXPECT_EQ(short_read.error(), "invalid length 49, expected struct Globals with 63 elements");
}

TEST(start_records, GlobalsObjectsReportTheFirstMissingRequiredField) {
  json globals = document()["globals"];
  json no_time = globals;
  no_time.erase("time");
  EXPECT_EQ(globals_from_json(no_time).error(), "missing field `time`");
  json several = globals;
  // "anim_time_scale" would be first by alphabet, but the error follows the order of declaration.
  for (const char* key : {"num_in_game_players", "anim_time_scale", "paused"}) several.erase(key);
  EXPECT_EQ(globals_from_json(several).error(), "missing field `num_in_game_players`");
}

TEST(start_records, ClassDataReadsInBothFormsWithOptionalTail) {
  const auto object = class_data_from_json(class_object());
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->raw_hex, (std::vector<std::uint8_t>{0x00, 0xFF}));
  EXPECT_TRUE(object->sfxx.empty());
  EXPECT_TRUE(object->sfx_trees.empty());
  // The array form may stop after the fourth element, as the remaining three have defaults. Hex
  // digits are accepted in either case, even mixed within a pair.
  const auto array = class_data_from_json(json::array({"0aFf", 1.5, {1, 2, 3}, {4, 5, 6}}));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->raw_hex, (std::vector<std::uint8_t>{0x0A, 0xFF}));
  EXPECT_EQ(array->missile_origin_158, (core::Vec3{4, 5, 6}));

  json doc = document();
  // A null class is allowed and becomes an empty optional, which keeps the positions of the
  // classes after it. The list need not have four elements.
  doc["classes"] = json::array({nullptr, class_object()});
  const auto read = start_state_from_json(doc);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->classes.size(), 2u);
  EXPECT_FALSE(read->classes[0]);
  EXPECT_TRUE(read->classes[1]);
}

// The values go through dump and parse, not just through the JSON tree, so the printed precision
// is part of what is checked.
TEST(start_records, WritersKeepTheExactF32AndReadBack) {
  core::ClassData data;
  data.powerup_time_58 = 1.3F;
  data.raw_hex = {0x0A, 0xFF};
  data.sfx_trees = {{"SPIN", -2, 3, 65535}};
  const json written = class_data_to_json(data);
  // The writer puts out all seven fields, also the empty ones that the reader could do without.
  EXPECT_EQ(written.size(), 7u);
  // 1.3 has no exact f32; the text is that f32 widened to a double, so rounding it again gives the
  // same bits.
  EXPECT_EQ(written["powerup_time_58"].dump(), "1.2999999523162842");
  EXPECT_EQ(written["raw_hex"], "0aff");
  EXPECT_EQ(written["damg"], "");
  const auto back = class_data_from_json(json::parse(written.dump()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, data);

  // The integers sit at the ends of their ranges, and 1e-45F is the smallest positive f32, so a
  // field written or read too narrowly would change a value.
  const std::vector<core::Transmitter> list = {{.flag = 255,
                                                .radius = 1,
                                                .word_02 = 65535,
                                                .pos = {1.5F, -0.0F, 3.4e38F},
                                                .pitch = 1e-45F,
                                                .yaw = -2.0F,
                                                .roll = 0.1F,
                                                .locator = 0xFFFF'FFFF,
                                                .id = -32768}};
  const json table = transmitters_to_json(list);
  const auto transmitter = transmitter_from_json(json::parse(table.dump())[0]);
  ASSERT_TRUE(transmitter) << transmitter.error();
  EXPECT_EQ(*transmitter, list[0]);
  EXPECT_EQ(transmitters_to_json({}), json::array());

  // JSON has no infinity. The writer puts null in its place already in the tree, before any text
  // is made.
  core::ClassData infinite;
  infinite.powerup_time_58 = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(class_data_to_json(infinite)["powerup_time_58"].is_null());
}

TEST(start_records, NumbersBecomeTheNearestF32) {
  // The integer 2500 is accepted for an f32 field. 1e300 is beyond the range and becomes infinity
  // with its sign kept, not an error. 18446744073709551615 rounds up to 2^64, whose bits are
  // 0x5F800000.
  const struct {
    json value;
    std::uint32_t bits;
  } cases[] = {
      {2500, 0x451C'4000},
      {1.3, 0x3FA6'6666},
      {1e300, 0x7F80'0000},
      {-1e300, 0xFF80'0000},
      {18446744073709551615ULL, 0x5F80'0000},
  };
  for (const auto& c : cases) {
    json doc = document();
    // Stands for f32 fields in general; the expected values come from the conversion alone.
    doc["extra"]["item_active_dist"] = c.value;
    const auto read = start_state_from_json(doc);
    ASSERT_TRUE(read) << c.value.dump();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read->extra.item_active_dist), c.bits) << c.value.dump();
  }
}

}  // namespace
}  // namespace zef::client
