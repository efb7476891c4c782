/*
 * Builds texture records by hand and compares their JSON text, so that field names, number types
 * and order stay fixed. A record goes through to_json, whose object keys come out sorted because
 * nlohmann::json keeps them in an ordered map. The order of the uses comes from comparing
 * TextureUse values, which the second test checks on a plain std::set.
 */
#include "zef/client/hd/census.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zef::client::hd::census {
namespace {

TEST(client_hd_census, RecordJson) {
  TextureRecord record{.name = "n",
                       .label = "l",
                       .width = 64,
                       .height = 32,
                       .flags = 0x24,
                       .class_ = 2,
                       .hud_only = false,
                       .sources = {},
                       .uses = {}};
  EXPECT_EQ(to_json(record).dump(),
            R"({"class":2,"flags":36,"height":32,"hud_only":false,"label":"l","name":"n",)"
            R"("sources":[],"uses":[],"width":64})");

  // Given out of order on purpose: the JSON lists "pk" before "pkg", then number 3 before 7.
  record.sources = {{"pkg", 7}, {"pkg", 3}, {"pk", 9}};
  record.uses.insert({UseKind::Hud, 1, "b", "w", true, -1});
  record.uses.insert({UseKind::World, 1, "b", "w", true, 5});
  record.uses.insert({UseKind::World, 1, "b", "w", false, 5});
  record.uses.insert({UseKind::World, 1, "b", "w", false, 5});  // the same use once
  record.uses.insert({UseKind::World, 1, "ab", "w", true, 5});
  const nlohmann::json json = to_json(record);
  EXPECT_EQ(json["sources"].dump(), R"([["pk",9],["pkg",3],["pkg",7]])");
  // Five inserts leave four uses, since a set drops the equal one.
  ASSERT_EQ(json["uses"].size(), 4U);
  EXPECT_EQ(json["uses"][0]["package"], "ab");
  EXPECT_EQ(json["uses"][1]["lightmapped"], false);
  EXPECT_EQ(json["uses"][2]["lightmapped"], true);
  // Hud went in first but comes out last: the kind outranks the package, and World sorts before
  // Hud.
  EXPECT_EQ(json["uses"][3].dump(),
            R"({"flags":1,"kind":"Hud","lightmapped":true,"package":"b","radius":-1,"who":"w"})");
  EXPECT_TRUE(json["uses"][3]["radius"].is_number_integer());
}

TEST(client_hd_census, UseOrder) {
  // Kind first, then flags unsigned, strings bytewise, radius signed.
  const std::vector<TextureUse> ordered = {
      {UseKind::World, 0xFFFFFFFF, "", "", false, 0}, {UseKind::Tree, 0, "z", "", false, 0},
      {UseKind::Tree, 1, "", "", false, 0},           {UseKind::Tree, 1, "a", "", false, 0},
      {UseKind::Tree, 1, "a\xFF", "", false, -5},     {UseKind::Tree, 1, "a\xFF", "", false, 3},
  };
  // Filled from the back, so insertion order can't produce the expected result.
  const std::set<TextureUse> set(ordered.rbegin(), ordered.rend());
  EXPECT_EQ(std::vector<TextureUse>(set.begin(), set.end()), ordered);
}

TEST(client_hd_census, EmptyCensus) {
  EXPECT_EQ(to_json(std::span<const TextureRecord>{}).dump(), "[]");
  const std::vector<TextureRecord> two(2);
  EXPECT_EQ(to_json(two).size(), 2U);
}

}  // namespace
}  // namespace zef::client::hd::census
