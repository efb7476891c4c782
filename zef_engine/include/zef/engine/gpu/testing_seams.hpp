// Failures that tests of the GPU layer bring about on purpose, where a real
// driver cannot be made to fail on demand. Not for programs.
#pragma once

#include <cstdint>

#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu::detail {

// Acts as if the driver had reported the device lost.
void simulate_device_loss(Device& device);

// The next `count` allocations of host-visible memory (staging, frame data,
// mapped buffers) fail as if that memory were exhausted.
void fail_host_allocations(Device& device, std::uint32_t count);

}  // namespace zef::engine::gpu::detail
