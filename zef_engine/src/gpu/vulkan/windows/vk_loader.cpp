// The Vulkan loader opened at run time: vulkan-1.dll, installed with every
// Vulkan driver on Windows.
#include <windows.h>

#include <mutex>
#include <string>

#include "gpu/vulkan/vk_api.hpp"
#include "zef/base/platform.hpp"

// Each name becomes a pointer at global scope, null until load() fills it; calling one before
// open_loader() has succeeded would jump through null.
#define ZEF_VK_DEFINE(name) PFN_##name name = nullptr;
ZEF_VK_DEFINE(vkGetInstanceProcAddr)
ZEF_VK_GLOBAL_FUNCTIONS(ZEF_VK_DEFINE)
ZEF_VK_LOADER_FUNCTIONS(ZEF_VK_DEFINE)
#undef ZEF_VK_DEFINE

namespace zef::engine::gpu::vk {
namespace {

constexpr const wchar_t* kLoader = L"vulkan-1.dll";

std::unexpected<GpuError> missing(const std::string& what) {
  return std::unexpected(GpuError{"Unable to find a GPU: " + what});
}

template <class Function>
Function exported(HMODULE module, const char* name) {
  // The step through void* keeps compilers from warning about a cast between unrelated function
  // types.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

GpuResult<void> load() {
  HMODULE module = ::LoadLibraryW(kLoader);
  if (module == nullptr) {
    return missing("no Vulkan driver is installed (vulkan-1.dll: " +
                   windows_error_text(::GetLastError()) + ")");
  }
  vkGetInstanceProcAddr = exported<PFN_vkGetInstanceProcAddr>(module, "vkGetInstanceProcAddr");
  if (vkGetInstanceProcAddr == nullptr) return missing("vulkan-1.dll has no vkGetInstanceProcAddr");
  std::string absent;
// Vulkan lets these few functions be looked up without an instance, hence the null handle. Missing
// names collect in `absent`, so one error lists them together instead of stopping at the first.
#define ZEF_VK_GLOBAL(name)                                                          \
  name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(VK_NULL_HANDLE, #name)); \
  if (name == nullptr) absent += " " #name;
  ZEF_VK_GLOBAL_FUNCTIONS(ZEF_VK_GLOBAL)
#undef ZEF_VK_GLOBAL
#define ZEF_VK_EXPORTED(name)                 \
  name = exported<PFN_##name>(module, #name); \
  if (name == nullptr) absent += " " #name;
  ZEF_VK_LOADER_FUNCTIONS(ZEF_VK_EXPORTED)
#undef ZEF_VK_EXPORTED
  if (!absent.empty()) return missing("the Vulkan loader lacks" + absent);
  return {};
}

}  // namespace

GpuResult<void> open_loader() {
  // load() runs once even when several threads arrive together, and its outcome is kept: after a
  // failure, later calls return the same error without another attempt.
  static std::once_flag once;
  static GpuResult<void> result;
  std::call_once(once, [] { result = load(); });
  return result;
}

}  // namespace zef::engine::gpu::vk
