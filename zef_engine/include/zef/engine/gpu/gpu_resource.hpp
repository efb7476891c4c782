// The GPU device as a resource of the engine's world.
//
// The program makes the device at start-up, where a failure (no GPU) is a
// start-up error, and inserts it; systems then reach it as Res<GpuDevice>.
// The device is safe to use from several systems at once for resource
// creation and queue writes; command lists are recorded by one system at a
// time. The shaders held in the program are a plain ShaderLibrary resource.
#pragma once

#include <memory>

#include "zef/engine/app.hpp"
#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu {

struct GpuDevice {
  std::shared_ptr<Device> device;

  Device& operator*() const { return *device; }
  Device* operator->() const { return device.get(); }
};

// Creates the device and inserts it as the GpuDevice resource.
GpuResult<void> insert_gpu_device(App& app, const DeviceDesc& desc);

}  // namespace zef::engine::gpu
