#include <gtest/gtest.h>

#include <vector>

#include "zef/engine/gpu/swapchain.hpp"

namespace zef::engine::gpu {
namespace {

TEST(PresentModeChoice, AModeWithoutVsyncFallsBackToTheOtherBeforeFifo) {
  using enum PresentMode;
  struct Case {
    PresentMode wanted;
    std::vector<PresentMode> offered;
    PresentMode chosen;
  };
  const Case cases[] = {
      {Fifo, {Fifo, Mailbox, Immediate}, Fifo},
      {Immediate, {Fifo, Mailbox, Immediate}, Immediate},
      {Mailbox, {Fifo, Mailbox, Immediate}, Mailbox},
      // Without vertical sync stays without it where the surface allows.
      {Immediate, {Fifo, Mailbox}, Mailbox},
      {Immediate, {Fifo}, Fifo},
      // Mailbox never tears; it does not fall back to Immediate.
      {Mailbox, {Fifo, Immediate}, Fifo},
      {Immediate, {}, Fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "wanted " << static_cast<int>(c.wanted) << ", "
                                      << c.offered.size() << " offered");
    EXPECT_EQ(choose_present_mode(c.wanted, c.offered), c.chosen);
  }
}

}  // namespace
}  // namespace zef::engine::gpu
