/*
 * Feeds JSON texts to the readers of single monster-type and critter entries and compares the
 * optional results. A required member that is missing or of the wrong type gives an empty result,
 * while a critter's optional members are simply left out.
 */
#include "zef/client/config/config_entries.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zef::play {
namespace {

using nlohmann::json;

TEST(client_config_entries, MonsterTypeEntries) {
  // Splices the type in as raw JSON text, so the parser sees "5" and "5.0" as different kinds of
  // number.
  const auto with_type = [](const char* type) {
    return R"({"package": "GOBLIN", "prefix": "gb", "type": )" + std::string(type) + "}";
  };
  // Integers within the signed 64-bit range keep their low 32 bits: 4294967301 is 2^32 + 5 and
  // becomes 5, and the largest such value becomes -1. One more than that parses as unsigned and is
  // refused.
  const struct {
    std::string text;
    std::optional<std::int32_t> type;
  } cases[] = {
      {with_type("5"), 5},
      {with_type("5.0"), std::nullopt},
      {with_type("5e0"), std::nullopt},
      {with_type("4294967301"), 5},
      {with_type("-1"), -1},
      {with_type("-9223372036854775808"), 0},
      {with_type("9223372036854775807"), -1},
      {with_type("9223372036854775808"), std::nullopt},
      {with_type("\"5\""), std::nullopt},
      {with_type("null"), std::nullopt},
      {R"({"package": "GOBLIN", "prefix": "gb"})", std::nullopt},
      {R"({"type": 5, "package": 7, "prefix": "gb"})", std::nullopt},
      {R"({"type": 5, "package": "GOBLIN"})", std::nullopt},
      {R"([5, "GOBLIN", "gb"])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto entry = read_monster_type_entry(json::parse(c.text));
    // Must end the test on a mismatch, because c.type is dereferenced below.
    ASSERT_EQ(entry.has_value(), c.type.has_value()) << c.text;
    if (entry) {
      EXPECT_EQ(*entry, (MonsterTypeEntry{*c.type, "GOBLIN", "gb"})) << c.text;
    }
  }
}

TEST(client_config_entries, CritterEntries) {
  // Only "wad" is required; an "anim" or "lib" that is no string reads as absent, and unknown keys
  // are ignored.
  const struct {
    const char* text;
    std::optional<CritterEntry> entry;
  } cases[] = {
      {R"({"wad": "a.wad", "anim": "a.anm", "lib": "ALIB"})",
       CritterEntry{"a.wad", "a.anm", "ALIB"}},
      {R"({"wad": "a.wad", "anim": 3})", CritterEntry{"a.wad", std::nullopt, std::nullopt}},
      {R"({"wad": "a.wad", "lib": null, "extra": 1})",
       CritterEntry{"a.wad", std::nullopt, std::nullopt}},
      {R"({"anim": "a.anm"})", std::nullopt},
      {R"({"wad": 1})", std::nullopt},
      {R"("a.wad")", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_critter_entry(json::parse(c.text)), c.entry) << c.text;
  }
}

}  // namespace
}  // namespace zef::play
