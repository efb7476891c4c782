// Test support for the GPU layer: a headless device with validation on whose
// messages fail the test, the test shaders, and small builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "zef/engine/gpu/device.hpp"
#include "zef/engine/gpu/shader_library.hpp"

namespace zef::engine::gpu::testing {

// The value of a result; a failure ends the test with the error's text.
template <class T>
T must(GpuResult<T> result) {
  if (!result) throw std::runtime_error(result.error().display());
  return std::move(*result);
}
inline void must(GpuResult<void> result) {
  if (!result) throw std::runtime_error(result.error().display());
}

// Validation messages, shared with the device's callback.
class MessageLog {
 public:
  void add(MessageSeverity severity, std::string_view text);
  std::vector<std::string> messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

DeviceDesc validated_desc(const std::shared_ptr<MessageLog>& log);

// The test shaders, by file name ("colour.vert").
const ShaderLibrary& test_library();

template <class T>
std::vector<std::uint8_t> bytes_of(const std::vector<T>& values) {
  std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

template <class T>
std::vector<T> values_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// The parameters of scale.comp: destination = source x scale + bias for the
// first `count` values.
struct ScaleParams {
  std::uint32_t count;
  float scale;
  float bias;
  std::uint32_t pad;
};

// scale.comp with its bind group layout: binding 0 the parameters (a dynamic
// uniform buffer), 1 the source, 2 the destination (storage buffers).
struct ScaleKernel {
  std::shared_ptr<BindGroupLayout> layout;
  std::shared_ptr<ComputePipeline> pipeline;
};

// A headless device per test; validation messages fail the test.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Device& device() { return *device_; }
  std::shared_ptr<ShaderModule> shader(std::string_view file);
  ScaleKernel scale_kernel();
  // A colour target of the format that can also be sampled.
  std::shared_ptr<Image> target(std::uint32_t width, std::uint32_t height,
                                Format format = Format::Rgba8Unorm, std::uint32_t samples = 1);

  std::shared_ptr<MessageLog> log_ = std::make_shared<MessageLog>();
  std::unique_ptr<Device> device_;
};

// RGBA of one pixel of a read-back image.
std::array<std::uint8_t, 4> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y);

}  // namespace zef::engine::gpu::testing
