// The point-light buffer every console-style material binds.
//
// 1,056 bytes: 32 light positions (xyz, radius w), 32 colours (rgb,
// attenuation a), then the two enhancement vectors. `write_point_lights`
// owns bytes 0..1023, `write_enhance` bytes 1024..1055. The process holds one
// buffer, set once (the first set wins) and never cleared. The cell also
// holds the switches the material's pipelines are specialised on, with a
// count of their changes that tells the renderer to make them again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "zef/engine/gpu/device.hpp"

namespace zef::client::render {

inline constexpr std::size_t kMaxPointLights = 32;
inline constexpr std::size_t kLightBytes = 1024;
inline constexpr std::size_t kEnhanceOffset = 1024;
inline constexpr std::size_t kEnhanceBytes = 32;

struct PointLights {
  std::array<std::array<float, 4>, kMaxPointLights> pos{};
  std::array<std::array<float, 4>, kMaxPointLights> col{};
  std::array<float, 4> enhance{};
  std::array<float, 4> enhance2{};
};
static_assert(sizeof(PointLights) == 1056);
static_assert(offsetof(PointLights, enhance) == kEnhanceOffset);

struct PointLight {
  std::array<float, 4> position{};  // w: radius
  std::array<float, 4> colour{};    // a: attenuation
};

struct EnhanceSettings {
  bool sharp = false;
  bool full_colour = false;
  bool smooth_lightmaps = false;
  bool shadows = false;
  float lod_bias = 0.0f;
};

// What gs.frag is specialised on besides the mesh and the material key:
// the enhancement switches and the occlusion debug view (0 off, 1 to 5).
struct GsSwitches {
  bool sharp = false;
  bool full_colour = false;
  bool smooth_lightmaps = false;
  bool shadows = false;
  std::uint32_t debug_view = 0;
  bool operator==(const GsSwitches&) const = default;
};

// The switches of the settings and a ZEF_DEBUG_AO value: the debug view
// the shader's tests of enhance2.w would pick (0 for none, NaN included).
GsSwitches gs_switches(const EnhanceSettings& settings, float debug_ao);

// A once-set holder of the buffer handle.
class PointLightCell {
 public:
  // Stores the buffer unless one is stored already; true when stored.
  bool set(std::shared_ptr<engine::gpu::Buffer> buffer);
  std::shared_ptr<engine::gpu::Buffer> get() const;
  // Drops the stored buffer and sets the default switches; the next `set`
  // stores again.
  void reset();

  // Stores the switches; the generation moves when they differ.
  void set_switches(const GsSwitches& switches);
  GsSwitches switches() const;
  std::uint64_t switch_generation() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<engine::gpu::Buffer> buffer_;
  GsSwitches switches_{};
  std::uint64_t switch_generation_ = 0;
};

// The process's holder.
PointLightCell& point_light_cell();

// Empties a cell when destroyed (not when moved from). GsMaterialPlugin keeps
// one in the world, so the process's buffer, and the device it keeps alive,
// go with the world instead of in the exit handlers after the driver's own.
class PointLightRelease {
 public:
  explicit PointLightRelease(PointLightCell& cell = point_light_cell()) : cell_(&cell) {}
  PointLightRelease(PointLightRelease&& other) noexcept
      : cell_(std::exchange(other.cell_, nullptr)) {}
  PointLightRelease& operator=(PointLightRelease&&) = delete;
  ~PointLightRelease() {
    if (cell_ != nullptr) cell_->reset();
  }

 private:
  PointLightCell* cell_;
};

// A clone of the process's buffer; a fault when there is none.
std::shared_ptr<engine::gpu::Buffer> point_light_buffer();

// Creates the buffer on `device` and stores it in `cell` unless one is there
// (the new one is then released). Without a device nothing happens.
engine::gpu::GpuResult<void> finish_point_lights(engine::gpu::Device* device,
                                                 PointLightCell& cell = point_light_cell());

// Bytes 0..1023: the first 32 lights, the rest zero.
std::array<std::uint8_t, kLightBytes> point_light_bytes(std::span<const PointLight> lights);
// Bytes 1024..1055.
std::array<std::uint8_t, kEnhanceBytes> enhance_bytes(const EnhanceSettings& settings,
                                                      float debug_ao);

// The ambient-occlusion debug view from the switch's value: none or not
// UTF-8 0, a float its value, any other text 1.
float debug_ao_from(std::optional<std::string_view> value);
// Reads ZEF_DEBUG_AO.
float debug_ao();
// 0 when ZEF_NO_DITHER is set (even empty), else 1; read at every call.
float dither_strength();

// Nothing when the cell has no buffer.
engine::gpu::GpuResult<void> write_point_lights(engine::gpu::Device& device,
                                                std::span<const PointLight> lights,
                                                const PointLightCell& cell = point_light_cell());
// Reads ZEF_DEBUG_AO and stores the switches in the cell; writes nothing
// when the cell has no buffer.
engine::gpu::GpuResult<void> write_enhance(engine::gpu::Device& device, EnhanceSettings settings,
                                           PointLightCell& cell = point_light_cell());

}  // namespace zef::client::render
