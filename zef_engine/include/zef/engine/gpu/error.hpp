// Errors of the GPU layer: device creation, resource creation, submission and
// read-back failures, carried as values.
#pragma once

#include <expected>
#include <string>

namespace zef::engine::gpu {

struct GpuError {
  std::string text{};

  std::string display() const { return text; }
  bool operator==(const GpuError&) const = default;
};

template <class T>
using GpuResult = std::expected<T, GpuError>;

}  // namespace zef::engine::gpu
