// Hashes of the descriptors that key the device's caches.
#pragma once

#include <cstddef>

#include "zef/engine/gpu/pipeline.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine::gpu {

struct DescHash {
  std::size_t operator()(const SamplerDesc& desc) const;
  std::size_t operator()(const BindGroupLayoutDesc& desc) const;
  std::size_t operator()(const GraphicsPipelineDesc& desc) const;
};

}  // namespace zef::engine::gpu
