/*
 * Builds the device, shaders and small GPU objects that the GPU tests share, and turns validation
 * messages into test failures. The device's callback writes into a log that the fixture also
 * holds; the log is compared with empty only once the device is gone.
 */
#include "gpu_fixture.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include "test_shaders.hpp"

namespace zef::engine::gpu::testing {

void MessageLog::add(MessageSeverity severity, std::string_view text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(
      fmt::format("{}: {}", severity == MessageSeverity::Error ? "error" : "warning", text));
}

std::vector<std::string> MessageLog::messages() const {
  // The copy is made under the lock, so a caller can walk it while messages still arrive.
  std::lock_guard lock(mutex_);
  return messages_;
}

DeviceDesc validated_desc(const std::shared_ptr<MessageLog>& log) {
  DeviceDesc desc;
  desc.label = "zef test";
  desc.validation = true;
  // The callback holds its own reference to the log, which therefore lives as long as the callback
  // can be called.
  desc.on_message = [log](MessageSeverity severity, std::string_view text) {
    log->add(severity, text);
  };
  return desc;
}

// Built on the first call and shared by later tests; each device still gets modules of its own.
const ShaderLibrary& test_library() {
  static const ShaderLibrary library = [] {
    ShaderLibrary l;
    l.add(test_shaders());
    return l;
  }();
  return library;
}

void GpuTest::SetUp() {
  device_ = must(create_device(validated_desc(log_)));
}

// The order matters: reading the log before the reset would miss what the device reports as it is
// destroyed.
void GpuTest::TearDown() {
  // Destroying the device also reports objects left undestroyed.
  device_.reset();
  EXPECT_THAT(log_->messages(), ::testing::IsEmpty());
}

std::shared_ptr<ShaderModule> GpuTest::shader(std::string_view file) {
  return must(
      test_library().create_module(*device_, fmt::format("embedded://zef_engine_tests/{}", file)));
}

ScaleKernel GpuTest::scale_kernel() {
  auto layout = must(device_->create_bind_group_layout(
      {"scale",
       {{0, BindingKind::DynamicUniformBuffer, ShaderStages::Compute},
        {1, BindingKind::ReadOnlyStorageBuffer, ShaderStages::Compute},
        {2, BindingKind::StorageBuffer, ShaderStages::Compute}}}));
  // The same layout goes into the pipeline and back to the caller, whose bind groups must match
  // it.
  auto pipeline = must(
      device_->create_compute_pipeline({"scale",
                                        must(device_->create_pipeline_layout({"scale", {layout}})),
                                        {shader("scale.comp")}}));
  return {layout, pipeline};
}

std::shared_ptr<Image> GpuTest::target(std::uint32_t width, std::uint32_t height, Format format,
                                       std::uint32_t samples) {
  return must(device_->create_image({"target", width, height, 1, samples, format,
                                     ImageUsage::ColourAttachment | ImageUsage::Sampled}));
}

std::array<std::uint8_t, 4> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
  // Rows are tightly packed: in an image 4 wide, pixel (3, 3) starts at byte (3 x 4 + 3) x 4 = 60.
  // The coordinates must lie inside the image.
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

}  // namespace zef::engine::gpu::testing
