// Failures that tests of the GPU layer bring about on purpose, where a real
// driver cannot be made to fail on demand. Not for programs.
#pragma once

#include <cstdint>

#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu::detail {

// The next submission fails as if the driver had reported the device lost
// (a queue write, a wait or the end of a frame may make that submission).
void simulate_device_loss(Device& device);

// The next `count` allocations of host-visible memory (staging, frame data,
// mapped buffers) fail as if that memory were exhausted.
void fail_host_allocations(Device& device, std::uint32_t count);

}  // namespace zef::engine::gpu::detail
