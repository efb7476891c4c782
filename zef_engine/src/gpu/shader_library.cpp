/*
 * Maps keys to SPIR-V code and creates shader modules from it on request. It holds spans and not
 * copies, so the code must outlive its use through the library. A missing key becomes an error
 * that names it.
 */
#include "zef/engine/gpu/shader_library.hpp"

#include <fmt/format.h>

namespace zef::engine::gpu {

void ShaderLibrary::add(std::span<const EmbeddedShader> shaders) {
  for (const EmbeddedShader& shader : shaders) add(shader.key, shader.spirv);
}

void ShaderLibrary::add(std::string_view key, std::span<const std::uint32_t> spirv) {
  // Adding a key again replaces its earlier code.
  shaders_.insert_or_assign(std::string(key), spirv);
}

std::optional<std::span<const std::uint32_t>> ShaderLibrary::find(std::string_view key) const {
  const auto it = shaders_.find(key);
  if (it == shaders_.end()) return std::nullopt;
  return it->second;
}

GpuResult<std::shared_ptr<ShaderModule>> ShaderLibrary::create_module(Device& device,
                                                                      std::string_view key) const {
  const auto spirv = find(key);
  if (!spirv) return std::unexpected(GpuError{fmt::format("no embedded shader \"{}\"", key)});
  return device.create_shader_module(key, *spirv);
}

}  // namespace zef::engine::gpu
