#include "zef/engine/gpu/swapchain.hpp"

#include <algorithm>

namespace zef::engine::gpu {

PresentMode choose_present_mode(PresentMode wanted, std::span<const PresentMode> available) {
  auto offered = [&](PresentMode mode) {
    return std::ranges::find(available, mode) != available.end();
  };
  if (offered(wanted)) return wanted;
  if (wanted == PresentMode::Immediate && offered(PresentMode::Mailbox)) {
    return PresentMode::Mailbox;
  }
  return PresentMode::Fifo;
}

}  // namespace zef::engine::gpu
