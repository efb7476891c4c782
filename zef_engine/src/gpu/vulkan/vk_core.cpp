/*
 * Sets up Vulkan for one device and owns what its users share: the queue, the submission timeline,
 * staging memory, descriptor pools and deferred destruction. Creation runs instance, then physical
 * device, then logical device, and the destructor undoes however much was built. Queue writes
 * gather in one open upload command buffer, which submit places ahead of the caller's commands.
 * Each successful submission gets the next timeline value, and anything the GPU may still use is
 * retired against such a value until collect sees it reached. Separate mutexes guard the queue,
 * the retire lists, the command pool, the descriptors and the device-lost report.
 */
#include "gpu/vulkan/vk_core.hpp"

#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "gpu/vulkan/vk_objects.hpp"
#include "zef/base/fault.hpp"

namespace zef::engine::gpu::vk {
namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
// Ring chunks; a larger request gets a chunk of its own, freed after use.
constexpr VkDeviceSize kRingChunkSize = VkDeviceSize{4} << 20;
// Offset alignment of staged writes. A buffer-to-image copy must start at a multiple of the texel
// size, and 16 bytes covers the largest texel that to_vk maps, that of Rgba32Float.
constexpr VkDeviceSize kStagingAlignment = 16;
// Both the set limit of every pool and the unit its descriptor counts are multiplied from, so
// changing it scales create_descriptor_pool as a whole.
constexpr std::uint32_t kSetsPerPool = 256;

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
  return std::any_of(list.begin(), list.end(), [&](const VkExtensionProperties& e) {
    return std::strcmp(e.extensionName, name) == 0;
  });
}

// With a null `layer` this lists what the loader and drivers offer; with a layer name it lists
// what that layer itself provides.
std::vector<VkExtensionProperties> instance_extensions(const char* layer) {
  std::uint32_t count = 0;
  vkEnumerateInstanceExtensionProperties(layer, &count, nullptr);
  std::vector<VkExtensionProperties> list(count);
  vkEnumerateInstanceExtensionProperties(layer, &count, list.data());
  // The second call writes back how many entries it filled, which may be fewer than the first call
  // announced, so the unfilled tail is cut off.
  list.resize(count);
  return list;
}

bool has_layer(const char* name) {
  std::uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  layers.resize(count);
  return std::any_of(layers.begin(), layers.end(), [&](const VkLayerProperties& l) {
    return std::strcmp(l.layerName, name) == 0;
  });
}

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero.
// For example, 20 aligned to 16 gives 35 / 16 = 2, times 16 = 32, while 32 stays 32.
VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

AdapterKind adapter_kind(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return AdapterKind::Discrete;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return AdapterKind::Integrated;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return AdapterKind::Virtual;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return AdapterKind::Cpu;
    default:
      return AdapterKind::Other;
  }
}

// One primary command buffer from `pool`.
GpuResult<VkCommandBuffer> allocate_command_buffer(VkDevice device, VkCommandPool pool) {
  auto info = make<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  info.commandPool = pool;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateCommandBuffers(device, &info, &cmd); r != VK_SUCCESS) {
    return std::unexpected(error("cannot allocate a command buffer", r));
  }
  return cmd;
}

// Starts recording a buffer that is submitted once.
VkResult begin_one_time(VkCommandBuffer cmd) {
  auto begin = make<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  return vkBeginCommandBuffer(cmd, &begin);
}

}  // namespace

// The names are string literals, so the returned view stays valid. A result not listed here comes
// back as plain "VkResult", and error() prints the number beside it to tell such results apart.
std::string_view result_name(VkResult result) {
  switch (result) {
    case VK_SUCCESS:
      return "VK_SUCCESS";
    case VK_NOT_READY:
      return "VK_NOT_READY";
    case VK_TIMEOUT:
      return "VK_TIMEOUT";
    case VK_SUBOPTIMAL_KHR:
      return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_HOST_MEMORY:
      return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
      return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED:
      return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST:
      return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED:
      return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT:
      return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT:
      return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT:
      return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER:
      return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS:
      return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
      return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL:
      return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_OUT_OF_POOL_MEMORY:
      return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_SURFACE_LOST_KHR:
      return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
      return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR:
      return "VK_ERROR_OUT_OF_DATE_KHR";
    default:
      return "VkResult";
  }
}

// Callers branch on the kind, not on the text: only the two memory results and device loss get a
// kind of their own, everything else is Failed. An unlisted result of -13 would read "what
// (VkResult -13)".
GpuError error(std::string_view what, VkResult result) {
  GpuErrorKind kind = GpuErrorKind::Failed;
  if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY) {
    kind = GpuErrorKind::OutOfMemory;
  } else if (result == VK_ERROR_DEVICE_LOST) {
    kind = GpuErrorKind::DeviceLost;
  }
  return GpuError{fmt::format("{} ({} {})", what, result_name(result), static_cast<int>(result)),
                  kind};
}

// There is no default case, so a compiler with switch warnings on can point out a Format that was
// added without a mapping. The return after the switch serves values outside the enum.
VkFormat to_vk(Format format) {
  switch (format) {
    case Format::Undefined:
      return VK_FORMAT_UNDEFINED;
    case Format::Rgba8Unorm:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::Rgba8Srgb:
      return VK_FORMAT_R8G8B8A8_SRGB;
    case Format::Bgra8Unorm:
      return VK_FORMAT_B8G8R8A8_UNORM;
    case Format::Bgra8Srgb:
      return VK_FORMAT_B8G8R8A8_SRGB;
    case Format::R8Unorm:
      return VK_FORMAT_R8_UNORM;
    case Format::Rg8Unorm:
      return VK_FORMAT_R8G8_UNORM;
    case Format::R16Float:
      return VK_FORMAT_R16_SFLOAT;
    case Format::R32Float:
      return VK_FORMAT_R32_SFLOAT;
    case Format::Rgba16Float:
      return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Format::Rgba32Float:
      return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::Depth32Float:
      return VK_FORMAT_D32_SFLOAT;
    case Format::Depth32FloatStencil8:
      return VK_FORMAT_D32_SFLOAT_S8_UINT;
  }
  return VK_FORMAT_UNDEFINED;
}

// Inverts to_vk by trying each listed format, so the two directions cannot disagree. A new Format
// must also be added to this list, or it comes back as Undefined, as does any Vulkan format the
// engine has no name for.
Format from_vk(VkFormat format) {
  for (Format f :
       {Format::Rgba8Unorm, Format::Rgba8Srgb, Format::Bgra8Unorm, Format::Bgra8Srgb,
        Format::R8Unorm, Format::Rg8Unorm, Format::R16Float, Format::R32Float, Format::Rgba16Float,
        Format::Rgba32Float, Format::Depth32Float, Format::Depth32FloatStencil8}) {
    if (to_vk(f) == format) return f;
  }
  return Format::Undefined;
}

VkCompareOp to_vk(CompareOp op) {
  switch (op) {
    case CompareOp::Never:
      return VK_COMPARE_OP_NEVER;
    case CompareOp::Less:
      return VK_COMPARE_OP_LESS;
    case CompareOp::Equal:
      return VK_COMPARE_OP_EQUAL;
    case CompareOp::LessEqual:
      return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareOp::Greater:
      return VK_COMPARE_OP_GREATER;
    case CompareOp::NotEqual:
      return VK_COMPARE_OP_NOT_EQUAL;
    case CompareOp::GreaterEqual:
      return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case CompareOp::Always:
      return VK_COMPARE_OP_ALWAYS;
  }
  return VK_COMPARE_OP_ALWAYS;
}

// Makes all earlier writes on the queue available to the given stages and accesses, and changes
// image layouts in the same call. With no transitions it is a plain memory barrier, which is how
// order_buffer_write uses it. The source side is deliberately wide: callers need not know which
// stage wrote last.
void record_barrier(VkCommandBuffer cmd, std::span<const ImageTransition> transitions,
                    VkPipelineStageFlags2 dst_stages, VkAccessFlags2 dst_access) {
  auto memory = make<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
  memory.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  memory.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  memory.dstStageMask = dst_stages;
  memory.dstAccessMask = dst_access;
  std::vector<VkImageMemoryBarrier2> images;
  images.reserve(transitions.size());
  for (const ImageTransition& t : transitions) {
    auto b = make<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = dst_stages;
    b.dstAccessMask = dst_access;
    b.oldLayout = t.from;
    b.newLayout = t.to;
    // No queue family ownership changes hands, since the whole device works on the single queue
    // that create_device obtains.
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t.image;
    b.subresourceRange = {t.aspect, t.base_mip, t.mip_count, t.base_layer, t.layer_count};
    images.push_back(b);
  }
  auto info = make<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
  info.memoryBarrierCount = 1;
  info.pMemoryBarriers = &memory;
  info.imageMemoryBarrierCount = static_cast<std::uint32_t>(images.size());
  info.pImageMemoryBarriers = images.data();
  vkCmdPipelineBarrier2(cmd, &info);
}

// ---- Creation ----

Core::Core(const DeviceDesc& desc)
    : window(desc.window),
      frames_in_flight(desc.frames_in_flight),
      label(desc.label),
      on_message_(desc.on_message) {}

// The steps depend on each other: the loader supplies the entry points, the instance supplies the
// window surface, and the surface limits which device qualifies. When a step fails, the partly
// built Core is dropped, and its destructor releases just the handles that were set.
GpuResult<std::shared_ptr<Core>> Core::create(const DeviceDesc& desc) {
  if (desc.frames_in_flight < 1 || desc.frames_in_flight > 3) {
    return std::unexpected(
        GpuError{fmt::format("frames in flight must be 1 to 3, not {}", desc.frames_in_flight)});
  }
  if (auto r = open_loader(); !r) return std::unexpected(r.error());
  std::shared_ptr<Core> core(new Core(desc));
  if (auto r = core->create_instance(desc); !r) return std::unexpected(r.error());
  if (auto r = core->choose_device(); !r) return std::unexpected(r.error());
  if (auto r = core->create_device(); !r) return std::unexpected(r.error());
  return core;
}

// Gathers extensions and layers first, creates the instance, and only then fetches extension
// functions and makes the window surface, since both need a live instance. Without a window the
// surface stays null, and later steps take that to mean no presentation.
GpuResult<void> Core::create_instance(const DeviceDesc& desc) {
  std::vector<const char*> extensions;
  std::vector<const char*> layers;
  const auto available = instance_extensions(nullptr);

  if (window != nullptr) {
    unsigned count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) {
      return std::unexpected(
          GpuError{fmt::format("the window cannot be drawn with Vulkan: {}", SDL_GetError())});
    }
    std::vector<const char*> names(count);
    SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
    for (const char* name : names) {
      // Checked by name here so that the error can say which extension is lacking;
      // vkCreateInstance would only report that some extension is not present.
      if (!has_extension(available, name)) {
        return std::unexpected(GpuError{
            fmt::format("Unable to find a GPU: Vulkan lacks the window extension {}", name)});
      }
      extensions.push_back(name);
    }
  }

  // Used for two things: object names, whenever the extension exists, and validation messages,
  // only when validation is asked for. A missing extension is therefore an error only in the
  // second case.
  const bool debug_utils = has_extension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  if (debug_utils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

  auto messenger_info = make<VkDebugUtilsMessengerCreateInfoEXT>(
      VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
  // Just warnings and errors are subscribed, which is why on_debug_message can treat everything
  // that is not an error as a warning.
  messenger_info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                   VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                               VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger_info.pfnUserCallback = &Core::on_debug_message;
  // The callback gets this raw pointer back, so the Core must outlive the messenger and the
  // instance. The destructor destroys both before the object's members go away.
  messenger_info.pUserData = this;

  const VkValidationFeatureEnableEXT enables[] = {
      VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  auto features = make<VkValidationFeaturesEXT>(VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT);
  features.enabledValidationFeatureCount = 1;
  features.pEnabledValidationFeatures = enables;

  // Head of the chain passed to vkCreateInstance. Having the messenger description in it delivers
  // messages about creating and destroying the instance itself, which a separate messenger object
  // cannot cover.
  const void* next = nullptr;
  if (desc.validation) {
    if (!has_layer(kValidationLayer) || !debug_utils) {
      return std::unexpected(GpuError{
          fmt::format("the Vulkan validation layer {} is not installed", kValidationLayer)});
    }
    layers.push_back(kValidationLayer);
    // This extension comes from the validation layer and not from the driver, so the layer's own
    // list is searched. Where it is absent, validation still runs, just without the
    // synchronization checks.
    if (has_extension(instance_extensions(kValidationLayer),
                      VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME)) {
      extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
      features.pNext = &messenger_info;
      next = &features;
    } else {
      next = &messenger_info;
    }
  }

  auto app = make<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
  app.pApplicationName = label.c_str();
  app.pEngineName = "zef";
  // Sets the highest Vulkan version the instance may use. choose_device skips devices below the
  // same version, so the two must be raised together.
  app.apiVersion = VK_API_VERSION_1_3;
  auto info = make<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
  info.pNext = next;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  const VkResult r = vkCreateInstance(&info, nullptr, &instance);
  if (r == VK_ERROR_INCOMPATIBLE_DRIVER) {
    return std::unexpected(GpuError{"Unable to find a GPU: no Vulkan driver is installed"});
  }
  if (r != VK_SUCCESS) return std::unexpected(error("Unable to find a GPU: Vulkan failed", r));

  if (desc.validation) {
    // Functions of instance extensions are looked up at run time and may come back null, hence the
    // null check before the call.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    messenger_info.pNext = nullptr;
    if (create == nullptr || create(instance, &messenger_info, nullptr, &messenger) != VK_SUCCESS) {
      return std::unexpected(GpuError{"the Vulkan validation messages cannot be received"});
    }
  }
  if (debug_utils) {
    set_object_name_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(instance, "vkSetDebugUtilsObjectNameEXT"));
  }
  if (window != nullptr && !SDL_Vulkan_CreateSurface(window, instance, &surface)) {
    return std::unexpected(
        GpuError{fmt::format("the window's Vulkan surface cannot be made: {}", SDL_GetError())});
  }
  return {};
}

// Filters out devices that lack something the engine relies on, ranks the rest by kind, then reads
// the winner's properties into `adapter`, `limits` and the capability flags. It must run after
// create_instance, because the surface decides whether presentation is required.
GpuResult<void> Core::choose_device() {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  devices.resize(count);
  if (devices.empty()) {
    return std::unexpected(GpuError{"Unable to find a GPU: Vulkan reports no device"});
  }

  // Starts below every rank that can win, so a device of rank 0 is still chosen when nothing
  // better exists.
  int best_rank = -1;
  for (VkPhysicalDevice candidate : devices) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(candidate, &props);
    // This has to come before the feature query, because the 1.2 and 1.3 feature structures
    // chained below may only be given to a device that knows them.
    if (props.apiVersion < VK_API_VERSION_1_3) continue;

    auto f13 = make<VkPhysicalDeviceVulkan13Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto f12 = make<VkPhysicalDeviceVulkan12Features>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    f12.pNext = &f13;
    auto features = make<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    features.pNext = &f12;
    vkGetPhysicalDeviceFeatures2(candidate, &features);
    // The features nothing here can do without: rendering without render pass objects, the newer
    // barrier and submit calls, the maximum buffer size query, and the timeline semaphore behind
    // all retirement. create_device enables them without asking again.
    if (!f13.dynamicRendering || !f13.synchronization2 || !f13.maintenance4 ||
        !f12.timelineSemaphore) {
      continue;
    }

    if (surface != VK_NULL_HANDLE) {
      std::uint32_t n = 0;
      vkEnumerateDeviceExtensionProperties(candidate, nullptr, &n, nullptr);
      std::vector<VkExtensionProperties> exts(n);
      vkEnumerateDeviceExtensionProperties(candidate, nullptr, &n, exts.data());
      exts.resize(n);
      if (!has_extension(exts, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) continue;
    }

    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(candidate, &family_count, families.data());
    std::optional<std::uint32_t> family;
    // Takes the first family that can do everything, as there is one queue for drawing, compute
    // and, with a window, presenting. A device that splits these over several families is passed
    // over.
    for (std::uint32_t i = 0; i < family_count && !family; ++i) {
      const VkQueueFlags need = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
      if ((families[i].queueFlags & need) != need) continue;
      if (surface != VK_NULL_HANDLE) {
        VkBool32 present = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(candidate, i, surface, &present);
        if (!present) continue;
      }
      family = i;
    }
    if (!family) continue;

    // A lower AdapterKind value gives a higher rank, so reordering that enum changes which GPU is
    // picked. The strict comparison keeps the device listed first when two have equal rank.
    const int rank = 4 - static_cast<int>(adapter_kind(props.deviceType));
    if (rank > best_rank) {
      best_rank = rank;
      physical = candidate;
      queue_family = *family;
    }
  }
  if (physical == VK_NULL_HANDLE) {
    return std::unexpected(
        GpuError{fmt::format("Unable to find a GPU: no Vulkan 1.3 device can draw and compute{}",
                             surface != VK_NULL_HANDLE ? " and present to the window" : "")});
  }

  // These structures are safe to chain because the chosen device passed the version check above.
  // They add the driver text and the maximum buffer size to the basic properties.
  auto p13 = make<VkPhysicalDeviceVulkan13Properties>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES);
  auto p12 = make<VkPhysicalDeviceVulkan12Properties>(
      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES);
  p12.pNext = &p13;
  auto props = make<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
  props.pNext = &p12;
  vkGetPhysicalDeviceProperties2(physical, &props);
  VkPhysicalDeviceFeatures features;
  vkGetPhysicalDeviceFeatures(physical, &features);
  vkGetPhysicalDeviceMemoryProperties(physical, &memory_properties);

  adapter.name = props.properties.deviceName;
  adapter.backend = "Vulkan";
  adapter.driver = p12.driverInfo;
  adapter.kind = adapter_kind(props.properties.deviceType);

  const VkPhysicalDeviceLimits& l = props.properties.limits;
  limits.max_image_size = l.maxImageDimension2D;
  limits.max_image_array_layers = l.maxImageArrayLayers;
  limits.max_buffer_size = p13.maxBufferSize;
  limits.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
  limits.max_storage_buffer_binding_size = l.maxStorageBufferRange;
  limits.min_uniform_buffer_offset_alignment = l.minUniformBufferOffsetAlignment;
  limits.min_storage_buffer_offset_alignment = l.minStorageBufferOffsetAlignment;
  limits.max_push_constant_size = l.maxPushConstantsSize;
  limits.max_compute_shared_memory = l.maxComputeSharedMemorySize;
  limits.max_compute_invocations = l.maxComputeWorkGroupInvocations;
  for (int i = 0; i < 3; ++i) {
    limits.max_compute_workgroup_size[i] = l.maxComputeWorkGroupSize[i];
    limits.max_compute_workgroup_count[i] = l.maxComputeWorkGroupCount[i];
  }
  anisotropy = features.samplerAnisotropy == VK_TRUE;
  // Without the feature the limit reads 1, which amounts to no anisotropy, so a caller clamping to
  // the limit needs no separate check.
  limits.max_anisotropy = anisotropy ? l.maxSamplerAnisotropy : 1.0f;
  // Keeps the sample counts that work for colour and depth alike, as one pass may use both. For
  // example, colour bits 1|2|4|8 and depth bits 1|4 leave 1|4.
  framebuffer_samples = l.framebufferColorSampleCounts & l.framebufferDepthSampleCounts;
  return {};
}

// Creates the logical device with its queue, then the allocator, the timeline and the command
// pools. The allocator comes right after the device because the destructor and every later
// allocation go through it.
GpuResult<void> Core::create_device() {
  const float priority = 1.0f;
  auto queue_info = make<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  queue_info.queueFamilyIndex = queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;

  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(physical, &supported);
  auto f13 =
      make<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
  f13.dynamicRendering = VK_TRUE;
  f13.synchronization2 = VK_TRUE;
  f13.maintenance4 = VK_TRUE;
  auto f12 =
      make<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
  f12.pNext = &f13;
  f12.timelineSemaphore = VK_TRUE;
  auto features = make<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
  features.pNext = &f12;
  // Optional features are copied from what the GPU supports, since asking for an unsupported one
  // makes vkCreateDevice fail. Code that uses one must first look at the matching flag, such as
  // `depth_clamp` or `anisotropy`.
  features.features.samplerAnisotropy = supported.samplerAnisotropy;
  features.features.independentBlend = supported.independentBlend;
  features.features.sampleRateShading = supported.sampleRateShading;
  features.features.depthClamp = supported.depthClamp;
  features.features.depthBiasClamp = supported.depthBiasClamp;
  depth_clamp = supported.depthClamp == VK_TRUE;
  depth_bias_clamp = supported.depthBiasClamp == VK_TRUE;

  std::vector<const char*> extensions;
  if (surface != VK_NULL_HANDLE) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

  auto info = make<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  info.pNext = &features;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue_info;
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  if (VkResult r = vkCreateDevice(physical, &info, nullptr, &device); r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("the GPU {} refused a device", adapter.name), r));
  }
  vkGetDeviceQueue(device, queue_family, 0, &queue);
  name(VK_OBJECT_TYPE_DEVICE, device, label);
  memory_ = std::make_unique<MemoryAllocator>(device, memory_properties);

  // The timeline semaphore starts at 0, the value meaning that nothing was submitted. The first
  // successful submission signals 1, and a single counter read then tells how far the GPU has got.
  auto type = make<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
  type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  auto sem = make<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
  sem.pNext = &type;
  if (VkResult r = vkCreateSemaphore(device, &sem, nullptr, &timeline_); r != VK_SUCCESS) {
    return std::unexpected(error("cannot create the submission timeline", r));
  }

  auto pool = make<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
  // Lets buffers be reset one by one, which reusing single buffers from the free lists needs. The
  // pools are kept apart because they have different locks: `pool_mutex_` for `pool_`,
  // `queue_mutex_` for `upload_pool_`.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = queue_family;
  if (VkResult r = vkCreateCommandPool(device, &pool, nullptr, &pool_); r != VK_SUCCESS) {
    return std::unexpected(error("cannot create a command pool", r));
  }
  if (VkResult r = vkCreateCommandPool(device, &pool, nullptr, &upload_pool_); r != VK_SUCCESS) {
    return std::unexpected(error("cannot create a command pool", r));
  }
  // An end value of 0 marks a slot that no frame has used, so next_frame does not wait during the
  // first round of slots.
  frame_ends_.assign(frames_in_flight, 0);
  frame_pools_.resize(frames_in_flight);
  frame_pools_used_.assign(frames_in_flight, 0);
  return {};
}

// Also runs for a Core whose creation stopped halfway, so each handle is tested before it is
// destroyed. The order is the reverse of dependency: children of the device, the device, the
// surface and the messenger, and last the instance.
Core::~Core() {
  if (device != VK_NULL_HANDLE) {
    // Once the device is idle, the timeline tags no longer matter, and every deferred action can
    // run whatever value it was waiting for.
    vkDeviceWaitIdle(device);
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(retire_mutex_);
      for (auto& r : retiring_) actions.push_back(std::move(r.action));
      for (auto& a : awaiting_) actions.push_back(std::move(a));
      retiring_.clear();
      awaiting_.clear();
    }
    // Run without `retire_mutex_`, because actions take other locks. They must come before the
    // pools and the allocator go: they may still return sets or memory, and retired staging chunks
    // move into `free_chunks_`, which the next loop empties.
    for (auto& action : actions) action();
    for (const auto* chunks : {&upload_chunks_, &frame_chunks_, &free_chunks_}) {
      for (const RingChunk& c : *chunks) destroy_chunk(c);
    }
    for (const DescriptorPool& p : descriptor_pools_) {
      vkDestroyDescriptorPool(device, p.pool, nullptr);
    }
    for (const auto& pools : frame_pools_) {
      for (VkDescriptorPool p : pools) vkDestroyDescriptorPool(device, p, nullptr);
    }
    // Comes after the chunks, since destroy_chunk gives memory back to the allocator, and before
    // the device that the memory belongs to.
    memory_.reset();
    if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool_, nullptr);
    if (upload_pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device, upload_pool_, nullptr);
    if (timeline_ != VK_NULL_HANDLE) vkDestroySemaphore(device, timeline_, nullptr);
    vkDestroyDevice(device, nullptr);
  }
  if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance, surface, nullptr);
  if (messenger != VK_NULL_HANDLE) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy != nullptr) destroy(instance, messenger, nullptr);
  }
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

// Called by the validation layer from within whichever Vulkan call caused the message, on that
// call's thread and with whatever locks that caller holds.
VKAPI_ATTR VkBool32 VKAPI_CALL Core::on_debug_message(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  const auto* core = static_cast<const Core*>(user);
  if (core->on_message_) {
    const MessageSeverity level = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0
                                      ? MessageSeverity::Error
                                      : MessageSeverity::Warning;
    core->on_message_(level, data->pMessage != nullptr ? data->pMessage : "");
  }
  // False lets the Vulkan call that caused the message carry on as usual.
  return VK_FALSE;
}

// Does nothing when the debug extension is absent, so callers can name objects unconditionally.
// The text is copied because Vulkan wants a terminated string, which a string_view does not
// promise.
void Core::name(VkObjectType type, std::uint64_t handle, std::string_view text) const {
  if (set_object_name_ == nullptr || text.empty() || handle == 0) return;
  const std::string owned(text);
  auto info =
      make<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = owned.c_str();
  set_object_name_(device, &info);
}

// ---- Memory ----

GpuResult<Allocation> Core::allocate(const VkMemoryRequirements& requirements, MemoryUse use) {
  return memory_->allocate(requirements, use);
}

void Core::free(const Allocation& memory) {
  memory_->free(memory);
}

// The memory figures are read before the descriptor lock is taken, so the result is not one
// consistent snapshot while other threads are allocating.
DeviceStats Core::stats() const {
  DeviceStats stats;
  stats.memory_objects = memory_->live_objects();
  stats.memory_objects_made = memory_->objects_made();
  stats.memory_bytes_in_use = memory_->bytes_in_use();
  std::lock_guard lock(descriptor_mutex_);
  stats.descriptor_pools = static_cast<std::uint32_t>(descriptor_pools_.size());
  for (const auto& pools : frame_pools_) {
    stats.descriptor_pools += static_cast<std::uint32_t>(pools.size());
  }
  return stats;
}

// ---- Deferred destruction ----

void Core::destroy_later(std::function<void()> action) {
  std::lock_guard lock(retire_mutex_);
  if (open_lists_ > 0) {
    awaiting_.push_back(std::move(action));
  } else {
    retiring_.push_back({submitted_.load(), std::move(action)});
  }
}

// Runs the actions whose submissions have completed. Call it with none of the Core's mutexes held,
// as the actions lock the queue and pool mutexes themselves.
void Core::collect() {
  std::uint64_t done = 0;
  if (vkGetSemaphoreCounterValue(device, timeline_, &done) != VK_SUCCESS) return;
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(retire_mutex_);
    // Stops at the first entry that is not due. Entries are queued in roughly rising order, and
    // one that sits behind a later value merely waits a little longer.
    while (!retiring_.empty() && retiring_.front().after <= done) {
      ready.push_back(std::move(retiring_.front().action));
      retiring_.pop_front();
    }
  }
  // The actions run after `retire_mutex_` is released. They lock `queue_mutex_`, while
  // upload_commands calls open_list with `queue_mutex_` already held, so running them under the
  // retire lock could deadlock.
  for (auto& action : ready) action();
}

// Counts a command buffer that is being recorded, the upload buffer included. Each call must be
// matched by one close_lists count, from submit or abandon_command_buffer; otherwise parked
// actions are never released.
void Core::open_list() {
  std::lock_guard lock(retire_mutex_);
  ++open_lists_;
}

void Core::close_lists(std::uint32_t count) {
  if (count == 0) return;
  std::lock_guard lock(retire_mutex_);
  ZEF_ASSERT(open_lists_ >= count, "more command lists closed than opened");
  open_lists_ -= count;
  // Only when the last open list closes is it certain that no recording still names a parked
  // object. The newest submitted value then covers all of those lists, which is why submit stores
  // its value before closing.
  if (open_lists_ == 0 && !awaiting_.empty()) {
    const std::uint64_t after = submitted_.load();
    for (auto& action : awaiting_) retiring_.push_back({after, std::move(action)});
    awaiting_.clear();
  }
}

// ---- Queue ----

GpuError Core::lost_error(std::string_view call) {
  {
    std::lock_guard lock(lost_mutex_);
    if (!call.empty() && lost_report_.empty()) {
      lost_report_ = fmt::format("{} returned VK_ERROR_DEVICE_LOST", call);
    }
  }
  lost_.store(true);
  return GpuError{fmt::format("the GPU device {} was lost", adapter.name),
                  GpuErrorKind::DeviceLost};
}

// Delivers the loss at most once. The callback is moved out and called without the lock, so it may
// call back into the Core. Callers must likewise have released `queue_mutex_`.
void Core::report_lost() {
  Device::DeviceLostCallback callback;
  std::string report;
  {
    std::lock_guard lock(lost_mutex_);
    if (!lost_.load() || lost_reported_) return;
    lost_reported_ = true;
    callback = std::move(on_device_lost_);
    report = lost_report_;
  }
  if (callback) callback(DeviceLostReason::Unknown, report);
}

// Records and reports in one step, for places that hold no lock. Under a lock use lost_error alone
// and report afterwards, as submit does.
GpuError Core::mark_lost(std::string_view call) {
  GpuError lost = lost_error(call);
  report_lost();
  return lost;
}

void Core::set_device_lost_callback(Device::DeviceLostCallback callback) {
  std::lock_guard lock(lost_mutex_);
  on_device_lost_ = std::move(callback);
}

// Shares `lost_reported_` with report_lost, so the callback hears either of the loss or of the
// destruction, whichever comes first, and never of both.
void Core::report_destroyed() {
  Device::DeviceLostCallback callback;
  {
    std::lock_guard lock(lost_mutex_);
    if (lost_reported_) return;
    lost_reported_ = true;
    callback = std::move(on_device_lost_);
  }
  if (callback) callback(DeviceLostReason::Destroyed, {});
}

// Hands out a buffer that is already recording and counted as an open list. The caller must end
// its life through submit or abandon_command_buffer.
GpuResult<VkCommandBuffer> Core::begin_command_buffer() {
  // Done first, and before `pool_mutex_` is taken: it may return finished buffers to `free_cmds_`,
  // which saves an allocation, and the actions that do so lock that same mutex.
  collect();
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  {
    std::lock_guard lock(pool_mutex_);
    if (!free_cmds_.empty()) {
      cmd = free_cmds_.back();
      free_cmds_.pop_back();
    } else {
      auto made = allocate_command_buffer(device, pool_);
      if (!made) return std::unexpected(made.error());
      cmd = *made;
    }
  }
  if (VkResult r = begin_one_time(cmd); r != VK_SUCCESS) {
    // The list was never opened, so the buffer goes straight back to the free list without a
    // close_lists call.
    std::lock_guard lock(pool_mutex_);
    free_cmds_.push_back(cmd);
    return std::unexpected(error("cannot begin a command buffer", r));
  }
  open_list();
  return cmd;
}

// For a buffer that never reached the queue. The GPU cannot be using it, so it is free again at
// once instead of waiting on the timeline, and destructions held up by this list can move on.
void Core::abandon_command_buffer(VkCommandBuffer cmd) {
  vkResetCommandBuffer(cmd, 0);
  {
    std::lock_guard lock(pool_mutex_);
    free_cmds_.push_back(cmd);
  }
  close_lists(1);
}

// Sends the pending queue writes and `cmd` as one submission and returns its timeline value. With
// a null `cmd` it only flushes the writes. Both buffers are used up whether or not it succeeds, so
// the caller must not submit or abandon `cmd` again after an error.
GpuResult<std::uint64_t> Core::submit(VkCommandBuffer cmd, std::span<const SubmitWait> waits,
                                      std::span<const VkSemaphore> signals) {
  VkCommandBuffer upload = VK_NULL_HANDLE;
  std::vector<RingChunk> chunks;
  std::uint64_t value = 0;
  GpuResult<std::uint64_t> result;
  {
    std::lock_guard lock(queue_mutex_);
    // Taken out under the lock, so a write from another thread that comes later starts a fresh
    // upload buffer and fresh chunks.
    upload = upload_cmd_;
    upload_cmd_ = VK_NULL_HANDLE;
    chunks = std::move(upload_chunks_);
    upload_chunks_.clear();

    std::vector<VkCommandBufferSubmitInfo> cmds;
    VkResult ended = VK_SUCCESS;
    if (upload != VK_NULL_HANDLE) {
      ended = vkEndCommandBuffer(upload);
      // First in the array, so the writes come before the caller's commands in submission order,
      // and the barriers recorded around them take effect in that order.
      cmds.push_back({VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, nullptr, upload, 0});
    }
    if (cmd != VK_NULL_HANDLE) {
      cmds.push_back({VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO, nullptr, cmd, 0});
    }
    std::vector<VkSemaphoreSubmitInfo> wait_infos;
    for (const SubmitWait& w : waits) {
      auto s = make<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
      s.semaphore = w.semaphore;
      s.stageMask = w.stages;
      wait_infos.push_back(s);
    }
    // Computed and submitted under one lock, because timeline values must rise in the order the
    // queue receives them. The counter is stored only on success: if 8 fails after 7, the next
    // attempt uses 8 again and no waiter is left with a value that never comes.
    value = submitted_.load() + 1;
    std::vector<VkSemaphoreSubmitInfo> signal_infos;
    auto timeline = make<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    timeline.semaphore = timeline_;
    timeline.value = value;
    timeline.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    signal_infos.push_back(timeline);
    // The caller's semaphores are given no value here, as binary semaphores need none; only the
    // timeline entry carries one.
    for (VkSemaphore s : signals) {
      auto info = make<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
      info.semaphore = s;
      info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
      signal_infos.push_back(info);
    }
    auto info = make<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    info.waitSemaphoreInfoCount = static_cast<std::uint32_t>(wait_infos.size());
    info.pWaitSemaphoreInfos = wait_infos.data();
    info.commandBufferInfoCount = static_cast<std::uint32_t>(cmds.size());
    info.pCommandBufferInfos = cmds.data();
    info.signalSemaphoreInfoCount = static_cast<std::uint32_t>(signal_infos.size());
    info.pSignalSemaphoreInfos = signal_infos.data();

    if (lost_.load()) {
      result = std::unexpected(lost_error());
    } else if (ended != VK_SUCCESS) {
      // A failure while recording queue writes comes to light only at vkEndCommandBuffer, so it is
      // reported here instead of by the write that caused it, and `cmd` is not submitted either.
      result = std::unexpected(error("the queue writes cannot be recorded", ended));
    } else if (VkResult r = lose_at_next_submission_.exchange(false)
                                ? VK_ERROR_DEVICE_LOST
                                : vkQueueSubmit2(queue, 1, &info, VK_NULL_HANDLE);
               r != VK_SUCCESS) {
      result = std::unexpected(r == VK_ERROR_DEVICE_LOST ? lost_error("vkQueueSubmit2")
                                                         : error("GPU submission failed", r));
    } else {
      submitted_.store(value);
      result = value;
    }
  }

  // Command buffers and staging memory return to their free lists once the
  // submission has run (at once when it never started).
  const std::uint64_t after = result ? value : submitted_.load();
  retire_chunks(std::move(chunks), after);
  {
    std::lock_guard lock(retire_mutex_);
    if (upload != VK_NULL_HANDLE) {
      retiring_.push_back({after, [this, upload] {
                             std::lock_guard queue_lock(queue_mutex_);
                             free_upload_cmds_.push_back(upload);
                           }});
    }
    if (cmd != VK_NULL_HANDLE) {
      retiring_.push_back({after, [this, cmd] {
                             std::lock_guard pool_lock(pool_mutex_);
                             free_cmds_.push_back(cmd);
                           }});
    }
  }
  // Comes after `submitted_` was updated, so actions released here are tagged with this submission
  // and not with the one before it.
  close_lists((upload != VK_NULL_HANDLE ? 1 : 0) + (cmd != VK_NULL_HANDLE ? 1 : 0));
  // Left until every lock is released, because the user's callback may call back into the Core.
  report_lost();
  return result;
}

// Presents under the queue lock, since a VkQueue must not be used from two threads at once. Only
// device loss becomes an error; other outcomes, such as an outdated swapchain, reach the caller
// through `result`. On a device already lost nothing is presented and `result` keeps the value it
// came with.
GpuResult<void> Core::present(const VkPresentInfoKHR& info, VkResult& result) {
  {
    std::lock_guard lock(queue_mutex_);
    if (!lost_.load()) result = vkQueuePresentKHR(queue, &info);
  }
  if (lost_.load() || result == VK_ERROR_DEVICE_LOST) {
    return std::unexpected(mark_lost("vkQueuePresentKHR"));
  }
  return {};
}

// Blocks without a timeout until the timeline reaches `value`, so pass only values that submit has
// returned. Zero means there is nothing to wait for, and only finished actions are collected.
GpuResult<void> Core::wait(std::uint64_t value) {
  if (lost_.load()) return std::unexpected(mark_lost());
  if (value > 0) {
    auto info = make<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
    info.semaphoreCount = 1;
    info.pSemaphores = &timeline_;
    info.pValues = &value;
    const VkResult r = vkWaitSemaphores(device, &info, UINT64_MAX);
    if (r == VK_ERROR_DEVICE_LOST) return std::unexpected(mark_lost("vkWaitSemaphores"));
    if (r != VK_SUCCESS) return std::unexpected(error("waiting for the GPU failed", r));
  }
  collect();
  return {};
}

// Flushes pending writes first, as these are not on the queue yet and waiting alone would miss
// them.
GpuResult<void> Core::wait_idle() {
  bool pending = false;
  {
    // Only the check is made under the lock, because submit takes `queue_mutex_` itself.
    std::lock_guard lock(queue_mutex_);
    pending = upload_cmd_ != VK_NULL_HANDLE;
  }
  if (pending) {
    if (auto r = submit(VK_NULL_HANDLE); !r) return std::unexpected(r.error());
  }
  VkResult r = VK_SUCCESS;
  {
    // The whole queue, presentation included (the timeline covers submissions only).
    std::lock_guard lock(queue_mutex_);
    if (!lost_.load()) r = vkQueueWaitIdle(queue);
  }
  if (lost_.load() || r == VK_ERROR_DEVICE_LOST) {
    return std::unexpected(mark_lost("vkQueueWaitIdle"));
  }
  if (r != VK_SUCCESS) return std::unexpected(error("waiting for the GPU failed", r));
  collect();
  return {};
}

// Closes the current frame and opens the next slot, blocking until the GPU has finished the frame
// that used that slot before. With two slots, if slot 0 ends at value 5 and slot 1 last ended at
// 3, it records 5 for slot 0 and waits for 3.
GpuResult<std::uint32_t> Core::next_frame() {
  bool pending = false;
  {
    std::lock_guard lock(queue_mutex_);
    pending = upload_cmd_ != VK_NULL_HANDLE;
  }
  if (pending) {
    if (auto r = submit(VK_NULL_HANDLE); !r) return std::unexpected(r.error());
  }
  std::uint64_t target = 0;
  std::uint32_t slot = 0;
  std::vector<RingChunk> frame_chunks;
  {
    std::lock_guard lock(queue_mutex_);
    // Read after the flush above, so the closing frame's end value covers its queue writes as
    // well.
    frame_ends_[frame_slot_] = submitted_.load();
    frame_slot_ = (frame_slot_ + 1) % frames_in_flight;
    target = frame_ends_[frame_slot_];
    slot = frame_slot_;
    frame_chunks = std::move(frame_chunks_);
    frame_chunks_.clear();
  }
  // The closing frame's chunks are released by the submissions made so far. A list that reads data
  // from allocate_frame_data must therefore be submitted before the next call of next_frame.
  retire_chunks(std::move(frame_chunks), submitted_.load());
  if (auto r = wait(target); !r) return std::unexpected(r.error());
  {
    // The frame that last used this slot's sets has completed.
    std::lock_guard lock(descriptor_mutex_);
    // Resetting a pool frees all its sets at once, which is allowed only because the wait above
    // has finished. Pools this slot did not use are skipped, and the pools themselves are kept for
    // later frames.
    for (std::size_t i = 0; i < frame_pools_used_[slot] && i < frame_pools_[slot].size(); ++i) {
      vkResetDescriptorPool(device, frame_pools_[slot][i], 0);
    }
    frame_pools_used_[slot] = 0;
    // Switched only after the reset and under the descriptor lock, so until then
    // allocate_frame_set keeps drawing from the previous slot and never from pools about to be
    // reset.
    descriptor_slot_ = slot;
  }
  return slot;
}

// Returns the open upload buffer or starts one. `queue_mutex_` must be held by the caller: it
// guards `upload_cmd_`, its free list and its pool.
GpuResult<VkCommandBuffer> Core::upload_commands() {
  if (upload_cmd_ != VK_NULL_HANDLE) return upload_cmd_;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (!free_upload_cmds_.empty()) {
    cmd = free_upload_cmds_.back();
    free_upload_cmds_.pop_back();
  } else {
    auto made = allocate_command_buffer(device, upload_pool_);
    if (!made) return std::unexpected(made.error());
    cmd = *made;
    name(VK_OBJECT_TYPE_COMMAND_BUFFER, cmd, "queue writes");
  }
  if (VkResult r = begin_one_time(cmd); r != VK_SUCCESS) {
    free_upload_cmds_.push_back(cmd);
    return std::unexpected(error("cannot begin the queue writes", r));
  }
  upload_cmd_ = cmd;
  // A new buffer knows nothing of what earlier submissions wrote, so its first buffer write has to
  // record a barrier.
  upload_ordered_ = false;
  upload_written_.clear();
  // The upload buffer counts as an open list, so an object destroyed after being written stays
  // alive until those writes were submitted and have run.
  open_list();
  return upload_cmd_;
}

// Records a barrier only where two writes could clash: before the first write of an upload buffer,
// and before a second write to the same buffer. Writing A, B, A, C gives a barrier before the
// first A, none before B, one before the second A and none before C.
void Core::order_buffer_write(VkCommandBuffer cmd, VkBuffer buffer) {
  // The order of the two tests matters: while no barrier has been recorded, nothing is inserted,
  // and the code below does both.
  if (upload_ordered_ && upload_written_.insert(buffer).second) return;
  record_barrier(cmd, {});
  writes_ordered();
  upload_written_.insert(buffer);
}

// To be called right after a full barrier in the upload buffer. Everything before it is then
// ordered, so the set of written buffers starts empty again.
void Core::writes_ordered() {
  upload_ordered_ = true;
  upload_written_.clear();
}

// ---- The upload ring ----

GpuResult<RingChunk> Core::make_chunk(VkDeviceSize size) {
  RingChunk chunk;
  chunk.size = size;
  auto info = make<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  info.size = size;
  // Transfer source serves staged copies; the other usages are there because ranges from
  // allocate_frame_data can be bound directly by draws and dispatches.
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
               VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (VkResult r = vkCreateBuffer(device, &info, nullptr, &chunk.buffer); r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot create {} bytes of staging", size), r));
  }
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device, chunk.buffer, &req);
  auto memory = allocate(req, MemoryUse::Upload);
  if (!memory) {
    // No memory exists yet at this point, so only the buffer is destroyed. After the allocation,
    // destroy_chunk takes care of both.
    vkDestroyBuffer(device, chunk.buffer, nullptr);
    return std::unexpected(memory.error());
  }
  chunk.memory = *memory;
  if (VkResult r =
          vkBindBufferMemory(device, chunk.buffer, chunk.memory.memory, chunk.memory.offset);
      r != VK_SUCCESS) {
    destroy_chunk(chunk);
    return std::unexpected(error("cannot bind staging memory", r));
  }
  name(VK_OBJECT_TYPE_BUFFER, chunk.buffer, "upload ring");
  // Wraps the chunk as an engine buffer, so that a range of the ring can be bound through the same
  // interface as any other buffer.
  chunk.view = VkBufferImpl::view(
      {"upload ring", size,
       BufferUsage::Vertex | BufferUsage::Index | BufferUsage::Uniform | BufferUsage::Storage,
       MemoryKind::Upload},
      chunk.buffer, chunk.memory);
  return chunk;
}

void Core::destroy_chunk(const RingChunk& chunk) {
  vkDestroyBuffer(device, chunk.buffer, nullptr);
  free(chunk.memory);
}

// Takes `size` bytes from the last chunk of `open`, adding a chunk when they do not fit. With 100
// bytes used, a request for 64 at alignment 256 lands at 256 and leaves 320 used. The caller must
// hold `queue_mutex_`, which guards the open and the free chunks.
GpuResult<RingRange> Core::ring_take(std::vector<RingChunk>& open, VkDeviceSize size,
                                     VkDeviceSize alignment) {
  // An empty request still takes one byte, so it yields a valid range.
  size = std::max<VkDeviceSize>(size, 1);
  auto fits = [&](const RingChunk& c) { return align_up(c.used, alignment) + size <= c.size; };
  if (open.empty() || !fits(open.back())) {
    // Only the last open chunk is tried before this; room left in earlier ones stays unused until
    // they are retired. Free chunks have `used` at 0, so any that is large enough fits.
    auto reusable = std::find_if(free_chunks_.begin(), free_chunks_.end(), fits);
    if (reusable != free_chunks_.end()) {
      open.push_back(std::move(*reusable));
      free_chunks_.erase(reusable);
    } else {
      // Small requests get a chunk of the standard size. One of 5,000,001 bytes gets 5,000,016,
      // and since that is above the standard size, retire_chunks destroys it instead of keeping
      // it.
      auto chunk = make_chunk(std::max(kRingChunkSize, align_up(size, kStagingAlignment)));
      if (!chunk) return std::unexpected(chunk.error());
      open.push_back(std::move(*chunk));
    }
  }
  RingChunk& chunk = open.back();
  const VkDeviceSize at = align_up(chunk.used, alignment);
  chunk.used = at + size;
  return RingRange{chunk.buffer, at, chunk.memory.mapped + at, chunk.view};
}

// Keeps the chunks out of use until submission `after` has completed, as the GPU may still be
// reading them. The action locks `queue_mutex_`, so it must run where that lock is not held.
void Core::retire_chunks(std::vector<RingChunk> chunks, std::uint64_t after) {
  if (chunks.empty()) return;
  std::lock_guard lock(retire_mutex_);
  retiring_.push_back({after, [this, chunks = std::move(chunks)]() mutable {
                         std::lock_guard queue_lock(queue_mutex_);
                         for (RingChunk& c : chunks) {
                           if (c.size > kRingChunkSize) {
                             destroy_chunk(c);
                           } else {
                             c.used = 0;
                             free_chunks_.push_back(std::move(c));
                           }
                         }
                       }});
}

// Gives memory that the CPU can write through the mapped pointer and that stays valid for the
// current frame only. The alignment is the caller's choice, for instance the uniform buffer offset
// alignment from `limits`.
GpuResult<RingRange> Core::allocate_frame_data(VkDeviceSize size, VkDeviceSize alignment) {
  std::lock_guard lock(queue_mutex_);
  if (lost_.load()) return std::unexpected(lost_error());
  return ring_take(frame_chunks_, size, alignment);
}

// Copies the bytes into the ring at once, so the caller's memory is free to change when the write
// call returns. `queue_mutex_` must be held, which is why loss is returned here without running
// the callback.
GpuResult<Core::Staged> Core::stage(std::span<const std::uint8_t> bytes) {
  if (lost_.load()) return std::unexpected(lost_error());
  auto cmd = upload_commands();
  if (!cmd) return std::unexpected(cmd.error());
  auto range = ring_take(upload_chunks_, bytes.size(), kStagingAlignment);
  if (!range) return std::unexpected(range.error());
  std::memcpy(range->mapped, bytes.data(), bytes.size());
  return Staged{*cmd, std::move(*range)};
}

GpuResult<void> Core::write_buffer(VkBuffer buffer, VkDeviceSize offset,
                                   std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  std::lock_guard lock(queue_mutex_);
  auto staged = stage(bytes);
  if (!staged) return std::unexpected(staged.error());
  // Comes before the copy is recorded: the barrier has to separate this copy from an earlier write
  // to the same buffer.
  order_buffer_write(staged->cmd, buffer);
  const VkBufferCopy copy{staged->range.offset, offset, bytes.size()};
  vkCmdCopyBuffer(staged->cmd, staged->range.buffer, buffer, 1, &copy);
  return {};
}

// Moves the image from its resting layout to transfer destination, copies, and moves it back, so
// the resting layout holds again for whatever runs next. Naming the resting layout as the old one
// keeps the texels outside the written region.
GpuResult<void> Core::write_image(const ImageWrite& write, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(queue_mutex_);
  auto staged = stage(bytes);
  if (!staged) return std::unexpected(staged.error());
  const VkCommandBuffer cmd = staged->cmd;
  const ImageTransition in{write.image, write.aspect, write.resting,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
  record_barrier(cmd, {&in, 1});
  // Row length and image height stay zero, which tells Vulkan that the source rows are tightly
  // packed, so `bytes` must have no padding between rows.
  VkBufferImageCopy copy{};
  copy.bufferOffset = staged->range.offset;
  copy.imageSubresource = {write.aspect, write.mip, write.layer, 1};
  copy.imageOffset = {write.offset.x, write.offset.y, 0};
  copy.imageExtent = {write.extent.width, write.extent.height, 1};
  vkCmdCopyBufferToImage(cmd, staged->range.buffer, write.image,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  const ImageTransition out{write.image, write.aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            write.resting};
  record_barrier(cmd, {&out, 1});
  // The closing barrier covers all earlier writes, not just this image, so the next buffer write
  // can go without one of its own.
  writes_ordered();
  return {};
}

// Brings a new image into its resting layout, which write_image later assumes as the old one.
// Starting from UNDEFINED discards the contents, so this is not for an image whose data matters.
GpuResult<void> Core::initialise_image(VkImage image, VkImageAspectFlags aspect,
                                       VkImageLayout resting) {
  std::lock_guard lock(queue_mutex_);
  auto cmd = upload_commands();
  if (!cmd) return std::unexpected(cmd.error());
  const ImageTransition t{image, aspect, VK_IMAGE_LAYOUT_UNDEFINED, resting};
  record_barrier(*cmd, {&t, 1});
  writes_ordered();
  return {};
}

// ---- Descriptor sets ----

GpuResult<VkDescriptorPool> Core::create_descriptor_pool(bool free_sets) {
  const VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4 * kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_SAMPLER, 4 * kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kSetsPerPool},
  };
  auto info = make<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  // Long-lived sets are freed one at a time, which needs this flag. Frame sets go only through a
  // reset of the whole pool and do without it.
  info.flags = free_sets ? VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT : 0;
  info.maxSets = kSetsPerPool;
  info.poolSizeCount = static_cast<std::uint32_t>(std::size(sizes));
  info.pPoolSizes = sizes;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (VkResult r = vkCreateDescriptorPool(device, &info, nullptr, &pool); r != VK_SUCCESS) {
    return std::unexpected(error("cannot create a descriptor pool", r));
  }
  return pool;
}

namespace {

// A set from `pool`: the set, no room (nullopt), or an error.
GpuResult<std::optional<VkDescriptorSet>> try_allocate(VkDevice device, VkDescriptorPool pool,
                                                       VkDescriptorSetLayout layout) {
  auto info = make<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  info.descriptorPool = pool;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  const VkResult r = vkAllocateDescriptorSets(device, &info, &set);
  if (r == VK_SUCCESS) return std::optional<VkDescriptorSet>(set);
  // Both results mean that this pool has no room, which callers answer by trying another pool; any
  // other failure is passed on as an error.
  if (r == VK_ERROR_OUT_OF_POOL_MEMORY || r == VK_ERROR_FRAGMENTED_POOL) {
    return std::optional<VkDescriptorSet>();
  }
  return std::unexpected(error("cannot allocate a descriptor set", r));
}

}  // namespace

// Finds room for a long-lived set in the existing pools, or adds one. The returned pool index is
// what free_set needs later, and it stays valid because pools are only appended until the Core is
// destroyed.
GpuResult<Core::DescriptorSet> Core::allocate_set(VkDescriptorSetLayout layout) {
  std::lock_guard lock(descriptor_mutex_);
  for (std::uint32_t i = 0; i < descriptor_pools_.size(); ++i) {
    DescriptorPool& p = descriptor_pools_[i];
    if (p.full || p.live >= kSetsPerPool) continue;
    auto set = try_allocate(device, p.pool, layout);
    if (!set) return std::unexpected(set.error());
    if (!*set) {
      // Remembered so that later calls skip this pool without asking the driver again; free_set
      // clears the mark.
      p.full = true;
      continue;
    }
    ++p.live;
    return DescriptorSet{**set, i};
  }
  auto pool = create_descriptor_pool(true);
  if (!pool) return std::unexpected(pool.error());
  descriptor_pools_.push_back({*pool, 0, false});
  auto set = try_allocate(device, *pool, layout);
  if (!set) return std::unexpected(set.error());
  if (!*set) return std::unexpected(GpuError{"a descriptor set does not fit an empty pool"});
  descriptor_pools_.back().live = 1;
  return DescriptorSet{**set, static_cast<std::uint32_t>(descriptor_pools_.size() - 1)};
}

// Frees at once, so the GPU must be done with the set: a set that submitted work may still use
// belongs in an action given to destroy_later.
void Core::free_set(const DescriptorSet& set) {
  std::lock_guard lock(descriptor_mutex_);
  DescriptorPool& p = descriptor_pools_.at(set.pool);
  vkFreeDescriptorSets(device, p.pool, 1, &set.set);
  --p.live;
  // The freed descriptors may make room again, so allocate_set gets to try this pool once more.
  p.full = false;
}

// Allocates a set that lives until its slot comes round again in next_frame. It is never freed
// singly, and so carries no pool index.
GpuResult<VkDescriptorSet> Core::allocate_frame_set(VkDescriptorSetLayout layout) {
  std::lock_guard lock(descriptor_mutex_);
  auto& pools = frame_pools_[descriptor_slot_];
  std::size_t& used = frame_pools_used_[descriptor_slot_];
  // Pools before the last one in use are full.
  for (std::size_t i = used == 0 ? 0 : used - 1; i < pools.size(); ++i) {
    auto set = try_allocate(device, pools[i], layout);
    if (!set) return std::unexpected(set.error());
    // Counts the pool as used even if the set did not fit, so the next call starts from here. With
    // 3 pools used, the search begins at index 2 and moves on to index 3, if a former frame left
    // one there, before a new pool is made.
    used = std::max(used, i + 1);
    if (*set) return **set;
  }
  auto pool = create_descriptor_pool(false);
  if (!pool) return std::unexpected(pool.error());
  pools.push_back(*pool);
  used = pools.size();
  auto set = try_allocate(device, *pool, layout);
  if (!set) return std::unexpected(set.error());
  if (!*set) return std::unexpected(GpuError{"a descriptor set does not fit an empty pool"});
  return **set;
}

}  // namespace zef::engine::gpu::vk
