/*
 * Pins start values of a default-constructed Globals and two entries of its field name table.
 */
#include "zef/core/game/state/start_state.hpp"

#include <gtest/gtest.h>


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

// The table is indexed by position: a name inserted before these entries shifts them and fails
// here.
TEST(Globals, FieldNamesInRecordOrder) {
  EXPECT_EQ(globals::kFieldNames[24], "transmitter_table");
  EXPECT_EQ(globals::kFieldNames[62], "anim_time_scale");
}

}  // namespace
}  // namespace zef::core
