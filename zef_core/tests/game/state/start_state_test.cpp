#include "zef/core/game/state/start_state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zef::core {
namespace {

TEST(Globals, OptionalFieldsStartAtTheirDefaults) {
  const Globals g;
  EXPECT_EQ(g.options_18, 0U);
  EXPECT_EQ(g.cur3d_transmitter, -1);
  EXPECT_EQ(g.cur_transmitter, -1);
  EXPECT_TRUE(g.transmitter_table.empty());
  EXPECT_EQ(g.last_world_played, 13);
  EXPECT_EQ(g.check_num, 0U);
  EXPECT_EQ(g.codes_enabled, 0);
}

TEST(Globals, ShortListsNameTheFirstMissingRequiredField) {
  const std::string expect_63 = ", expected struct Globals with 63 elements";
  struct Case {
    std::size_t length;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {0, "invalid length 0" + expect_63},
      // time .. options_4: options_18 takes its default, num_active_players is required.
      {17, "invalid length 18" + expect_63},
      // up to last_level_played: num_virtual_players is required.
      {32, "invalid length 32" + expect_63},
      {18, "invalid length 18" + expect_63},
      {19, "invalid length 19" + expect_63},
      {20, "invalid length 32" + expect_63},  // trig_cam_delay .. last_level_played are optional
      // up to demo_mode: codes_enabled is optional, active_players required.
      {48, "invalid length 49" + expect_63},
      {63, std::nullopt},
      {64, "invalid length 64, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globals::list_length_error(c.length), c.error) << c.length;
  }
  EXPECT_EQ(globals::kFieldNames[24], "transmitter_table");
  EXPECT_EQ(globals::kFieldNames[62], "anim_time_scale");
}

}  // namespace
}  // namespace zef::core
