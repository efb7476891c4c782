// Shaders held in the program as SPIR-V, looked up by "embedded://" keys.
//
// The build compiles GLSL sources to SPIR-V (cmake/ZefShaders.cmake) and
// generates, per target, a function returning a constant table of
// EmbeddedShader entries keyed "embedded://<library>/<file name>". A
// ShaderLibrary collects such tables; adding a key again replaces the earlier
// entry, which is how a program puts its own shader in place of the engine's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/engine/gpu/device.hpp"
#include "zef/engine/gpu/error.hpp"

namespace zef::engine::gpu {

struct EmbeddedShader {
  std::string_view key{};
  std::span<const std::uint32_t> spirv{};
};

class ShaderLibrary {
 public:
  void add(std::span<const EmbeddedShader> shaders);
  void add(std::string_view key, std::span<const std::uint32_t> spirv);

  std::optional<std::span<const std::uint32_t>> find(std::string_view key) const;

  // A shader module of the entry; fails with "no embedded shader \"<key>\"".
  GpuResult<std::shared_ptr<ShaderModule>> create_module(Device& device,
                                                         std::string_view key) const;

 private:
  std::map<std::string, std::span<const std::uint32_t>, std::less<>> shaders_;
};

}  // namespace zef::engine::gpu
