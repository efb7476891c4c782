/*
 * Checks that dynamic headers are numbered from 97 by a running count, 97 + count, up to 217.
 * After that the call returns -1 and the count stays at 121.
 */
#include "zef/core/game/effects/dynamic_headers.hpp"

#include <gtest/gtest.h>

namespace zef::core {
namespace {

TEST(DynamicHeaders, HandedOutInOrderUpTo217) {
  EffectState state;
  state.tables.headers.resize(98);  // only slot 97 inside the lists
  state.tables.header_words.assign(98, {-512, 7});
  const EffectHeader h{.tree = 3, .frames = 1, .timing = 2, .repeat = 0, .source = 2};
  EXPECT_EQ(effects::alloc_dynamic_header(state, h), 97);
  EXPECT_EQ(state.tables.headers[97], h);
  // The old words (-512, 7) must be cleared, or the new header would inherit them.
  EXPECT_EQ(state.tables.header_words[97], (std::array<std::int32_t, 2>{0, 0}));
  // Past the lists: handed out, nothing written.
  EXPECT_EQ(effects::alloc_dynamic_header(state, h), 98);
  EXPECT_EQ(state.tables.headers.size(), 98U);
  state.dynamic_header_count = 120;
  EXPECT_EQ(effects::alloc_dynamic_header(state, h), 217);
  EXPECT_EQ(effects::alloc_dynamic_header(state, h), -1);
  EXPECT_EQ(state.dynamic_header_count, 121U);
}

}  // namespace
}  // namespace zef::core
