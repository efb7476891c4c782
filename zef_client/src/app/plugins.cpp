#include "zef/client/app/plugins.hpp"

#include <fmt/format.h>

#include "zef/client/device_lost.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"

namespace zef::play {

void DeviceLostReport::finish(engine::App& app) {
  const auto* gpu = app.world().get_resource<engine::gpu::GpuDevice>();
  if (gpu == nullptr) return;
  const std::string message = fmt::format("the GPU device {} was lost", (*gpu)->adapter().name);
  (*gpu)->set_device_lost_callback([message](engine::gpu::DeviceLostReason reason) {
    on_device_lost(reason == engine::gpu::DeviceLostReason::Destroyed ? DeviceLostReason::Destroyed
                                                                      : DeviceLostReason::Unknown,
                   message);
  });
}

}  // namespace zef::play
