/*
 * Hooks the GPU device's loss callback up to on_device_lost when the app finishes its setup, if
 * there is a device.
 */
#include "zef/client/app/plugins.hpp"

#include "zef/client/start/device_lost.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"

namespace zef::play {

void DeviceLostReport::finish(engine::App& app) {
  const auto* gpu = app.world().get_resource<engine::gpu::GpuDevice>();
  if (gpu == nullptr) return;
  (*gpu)->set_device_lost_callback(
      [](engine::gpu::DeviceLostReason reason, std::string_view message) {
        // Reasons other than Destroyed are passed on as Unknown.
        on_device_lost(reason == engine::gpu::DeviceLostReason::Destroyed
                           ? DeviceLostReason::Destroyed
                           : DeviceLostReason::Unknown,
                       message);
      });
}

}  // namespace zef::play
