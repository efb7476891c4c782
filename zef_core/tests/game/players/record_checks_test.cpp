/*
 * Runs setup::player_records on four hex-coded records and checks which field values it accepts.
 * Each case writes one value into the record at index 2 and leaves the other three records zero; a
 * value on the limit must come back unchanged, and one outside it must be refused with the exact
 * error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

TEST(StartRecordChecks, RefuseIndicesPastTheTablesAndKeepValidRecords) {
  struct Case {
    std::size_t offset;
    std::int32_t value;
    std::string error;  // empty: accepted
  };
  // Each limit is tried from both sides, such as 15 and 16 for the character index. A negative
  // value is refused with the same "above" message as one that is too large.
  const std::vector<Case> cases = {
      {player_field::kCharacter, 15, ""},
      {player_field::kCharacter, 16, "player 2 character index above 15"},
      {player_field::kCharacter, -1, "player 2 character index above 15"},
      {player_field::kPartner, 4, ""},
      {player_field::kPartner, 5, "player 2 partner word above 4"},
      {player_field::kPotions, 8, ""},
      {player_field::kPotions, 9, "player 2 potion count above 8"},
      {player_field::kPotions, -3, "player 2 potion count above 8"},
      {player_field::kNumber, 3, ""},
      {player_field::kNumber, 4, "player 2 player slot number above 3"},
  };
  for (const Case& c : cases) {
    PlayerRecord p;
    p.set_i32(player_field::kPlayState, 1);
    p.set_i32(c.offset, c.value);
    const std::string zero = testkit::player_hex(PlayerRecord{});
    const std::string hex = testkit::player_hex(p);
    auto r = setup::player_records(std::vector<std::string>{zero, zero, hex, zero});
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.offset << " " << c.value;
      EXPECT_EQ((*r)[2], p);
    } else {
      ASSERT_FALSE(r.has_value()) << c.offset << " " << c.value;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace zef::core
