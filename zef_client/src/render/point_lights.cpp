/*
 * Keeps one storage buffer for point lights and enhancement settings in a process-wide,
 * mutex-guarded cell, and packs and writes both sections of it. finish_point_lights fills the cell
 * and must run before materials are built, because point_light_buffer asserts that a buffer is
 * there. write_enhance also publishes the settings as switches, whose generation number tells
 * readers when they have changed.
 */
#include "zef/client/render/point_lights.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"

namespace zef::client::render {

namespace gpu = engine::gpu;

// The first buffer wins: later calls return false and change nothing until reset() empties the
// cell.
bool PointLightCell::set(std::shared_ptr<gpu::Buffer> buffer) {
  std::scoped_lock lock(mutex_);
  if (buffer_) return false;
  buffer_ = std::move(buffer);
  return true;
}

// Hands out a shared pointer, so a caller's buffer stays alive even if the cell is reset
// meanwhile.
std::shared_ptr<gpu::Buffer> PointLightCell::get() const {
  std::scoped_lock lock(mutex_);
  return buffer_;
}

// Allows set() to succeed again. The generation is never set back; it moves forward if the
// switches were not at their defaults, so a reader holding an older number notices the change.
void PointLightCell::reset() {
  std::scoped_lock lock(mutex_);
  buffer_.reset();
  if (!(switches_ == GsSwitches{})) {
    switches_ = GsSwitches{};
    ++switch_generation_;
  }
}

void PointLightCell::set_switches(const GsSwitches& switches) {
  std::scoped_lock lock(mutex_);
  // Equal switches leave the generation alone, so write_enhance can run repeatedly without
  // signalling a change.
  if (switches_ == switches) return;
  switches_ = switches;
  ++switch_generation_;
}

GsSwitches PointLightCell::switches() const {
  std::scoped_lock lock(mutex_);
  return switches_;
}

std::uint64_t PointLightCell::switch_generation() const {
  std::scoped_lock lock(mutex_);
  return switch_generation_;
}

PointLightCell& point_light_cell() {
  static PointLightCell cell;
  return cell;
}

std::shared_ptr<gpu::Buffer> point_light_buffer() {
  auto buffer = point_light_cell().get();
  ZEF_ASSERT(buffer != nullptr, "GsMaterialPlugin creates the point-light buffer before materials");
  return buffer;
}

gpu::GpuResult<void> finish_point_lights(gpu::Device* device, PointLightCell& cell) {
  // Having no device counts as success. The cell stays empty, and the two write functions then
  // also succeed without writing.
  if (device == nullptr) return {};
  gpu::BufferDesc desc;
  desc.label = "gs point lights";
  desc.size = sizeof(PointLights);
  desc.usage = gpu::BufferUsage::Storage;
  // Zeroed: no lights, no enhancements (each world's buffer starts alike).
  const std::array<std::uint8_t, sizeof(PointLights)> zeros{};
  auto buffer = device->create_buffer(desc, zeros);
  if (!buffer) return std::unexpected(buffer.error());
  // If the cell already holds a buffer, that one stays and the new one is released.
  cell.set(std::move(*buffer));
  return {};
}

// Lights past kMaxPointLights are dropped and unused slots stay zero. The whole light block is
// written each time, so lights that left the list are cleared from the buffer.
std::array<std::uint8_t, kLightBytes> point_light_bytes(std::span<const PointLight> lights) {
  PointLights data{};
  const std::size_t count = std::min(lights.size(), kMaxPointLights);
  for (std::size_t i = 0; i < count; ++i) {
    data.pos[i] = lights[i].position;
    data.col[i] = lights[i].colour;
  }
  std::array<std::uint8_t, kLightBytes> bytes{};
  std::memcpy(bytes.data(), &data, kLightBytes);
  return bytes;
}

std::array<std::uint8_t, kEnhanceBytes> enhance_bytes(const EnhanceSettings& settings,
                                                      float debug_ao) {
  const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
  // The order of these floats is the byte layout written at kEnhanceOffset, so inserting one moves
  // those after it. The LOD bias is passed on only while sharp is set.
  const std::array<float, 8> values{flag(settings.sharp),
                                    flag(settings.full_colour),
                                    flag(settings.smooth_lightmaps),
                                    settings.sharp ? settings.lod_bias : 0.0f,
                                    flag(settings.shadows),
                                    0.0f,
                                    0.0f,
                                    debug_ao};
  std::array<std::uint8_t, kEnhanceBytes> bytes{};
  std::memcpy(bytes.data(), values.data(), kEnhanceBytes);
  return bytes;
}

// Rounds the debug value to a view number from 0 to 5: 1.2 gives 1, 3.2 gives 3, and anything
// above 4.5 gives 5. Negative values, NaN and exactly 0.5, 1.5 or 2.5 give 0.
GsSwitches gs_switches(const EnhanceSettings& settings, float debug_ao) {
  const float w = debug_ao;
  std::uint32_t view = 0;
  if (w > 0.5f && w < 1.5f) {
    view = 1;
  } else if (w > 1.5f && w < 2.5f) {
    view = 2;
  } else if (w > 2.5f) {
    view = w > 4.5f ? 5 : w > 3.5f ? 4 : 3;
  }
  return {settings.sharp, settings.full_colour, settings.smooth_lightmaps, settings.shadows, view};
}

// Unset or invalid UTF-8 gives 0 and a complete number gives its value. Any other text gives 1, so
// an empty value, "yes" and "2x" all switch the debug view on.
float debug_ao_from(std::optional<std::string_view> value) {
  if (!value) return 0.0f;
  const std::string_view text = *value;
  if (!zef::utf8_valid({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
    return 0.0f;
  }
  std::string_view digits = text;
  // std::from_chars takes no leading plus, so one is removed. "+-3" keeps its plus and fails to
  // parse, where stripping it would have yielded -3.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  float parsed = 0.0f;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size()) {
    return parsed;
  }
  return 1.0f;
}

float debug_ao() {
  const char* value = std::getenv("ZEF_DEBUG_AO");
  if (value == nullptr) return debug_ao_from(std::nullopt);
  return debug_ao_from(std::string_view(value));
}

float dither_strength() {
  return std::getenv("ZEF_NO_DITHER") != nullptr ? 0.0f : 1.0f;
}

gpu::GpuResult<void> write_point_lights(gpu::Device& device, std::span<const PointLight> lights,
                                        const PointLightCell& cell) {
  const auto buffer = cell.get();
  if (!buffer) return {};
  const auto bytes = point_light_bytes(lights);
  return device.write_buffer(*buffer, 0, bytes);
}

gpu::GpuResult<void> write_enhance(gpu::Device& device, EnhanceSettings settings,
                                   PointLightCell& cell) {
  const float debug = debug_ao();
  // Published before the buffer check, so the switches follow the settings even when there is no
  // buffer to write.
  cell.set_switches(gs_switches(settings, debug));
  const auto buffer = cell.get();
  if (!buffer) return {};
  const auto bytes = enhance_bytes(settings, debug);
  return device.write_buffer(*buffer, kEnhanceOffset, bytes);
}

}  // namespace zef::client::render
