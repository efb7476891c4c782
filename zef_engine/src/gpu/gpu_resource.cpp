/*
 * Creates a device and stores it in the app as a shared resource; on failure the app is left
 * unchanged.
 */
#include "zef/engine/gpu/gpu_resource.hpp"

namespace zef::engine::gpu {

GpuResult<void> insert_gpu_device(App& app, const DeviceDesc& desc) {
  auto device = create_device(desc);
  if (!device) return std::unexpected(device.error());
  app.insert_resource(GpuDevice{std::shared_ptr<Device>(std::move(*device))});
  return {};
}

}  // namespace zef::engine::gpu
