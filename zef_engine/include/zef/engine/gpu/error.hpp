// Errors of the GPU layer: device creation, resource creation, submission and
// read-back failures, carried as values. The kind tells a caller what it can
// do about one: memory may come back once resources are dropped; a lost
// device only comes back by making a new one.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace zef::engine::gpu {

enum class GpuErrorKind : std::uint8_t { Failed, OutOfMemory, DeviceLost };

struct GpuError {
  std::string text{};
  GpuErrorKind kind = GpuErrorKind::Failed;

  std::string display() const { return text; }
  bool device_lost() const { return kind == GpuErrorKind::DeviceLost; }
  bool operator==(const GpuError&) const = default;
};

template <class T>
using GpuResult = std::expected<T, GpuError>;

}  // namespace zef::engine::gpu
