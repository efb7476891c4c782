/*
 * Presents rendered frames to an SDL window through a Vulkan swapchain that is rebuilt when the
 * window changes. A frame starts in acquire(), which picks the frame slot, rebuilds if needed and
 * hands out an image; present() or present_and_capture() then takes the command list and ends the
 * frame through submit_and_present(). The slot and image index stored by acquire() choose the
 * semaphores used there, so the calls must alternate. Resizes and out-of-date results just set a
 * stale flag, and the rebuild happens in a later pass through acquire(), where no image is held.
 */
#include "gpu/vulkan/vk_swapchain.hpp"

#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "gpu/vulkan/vk_command_list.hpp"
#include "gpu/vulkan/vk_objects.hpp"
#include "zef/base/fault.hpp"

namespace zef::engine::gpu::vk {
namespace {

VkPresentModeKHR to_vk(PresentMode mode) {
  switch (mode) {
    case PresentMode::Fifo:
      return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::Mailbox:
      return VK_PRESENT_MODE_MAILBOX_KHR;
    case PresentMode::Immediate:
      return VK_PRESENT_MODE_IMMEDIATE_KHR;
  }
  return VK_PRESENT_MODE_FIFO_KHR;
}

// The caller owns the returned semaphore and must destroy it; nothing here ties it to the lifetime
// of the core.
GpuResult<VkSemaphore> make_semaphore(const Core& core) {
  auto info = make<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
  VkSemaphore semaphore = VK_NULL_HANDLE;
  if (VkResult r = vkCreateSemaphore(core.device, &info, nullptr, &semaphore); r != VK_SUCCESS) {
    return std::unexpected(error("cannot create a semaphore", r));
  }
  return semaphore;
}

// Acquire semaphores are kept per frame slot, because the image index is unknown until the acquire
// returns. Present semaphores are kept per image, because getting the same image back is what
// shows that its earlier present is done with the semaphore.
class VkSwapchainImpl final : public Swapchain {
 public:
  VkSwapchainImpl(std::shared_ptr<Core> core, const SwapchainDesc& desc)
      : core_(std::move(core)), desc_(desc) {}

  // Runs once, before the first acquire. These semaphores do not depend on the window size, so
  // build() leaves them alone. If one fails, those already stored are destroyed with the object.
  GpuResult<void> create_semaphores() {
    for (std::uint32_t i = 0; i < core_->frames_in_flight; ++i) {
      auto semaphore = make_semaphore(*core_);
      if (!semaphore) return std::unexpected(semaphore.error());
      acquire_semaphores_.push_back(*semaphore);
    }
    return {};
  }

  // The device must be idle before the semaphores go, since submitted work may still use them. The
  // image wrappers are dropped before the swapchain that owns their images.
  ~VkSwapchainImpl() override {
    (void)core_->wait_idle();
    release_images();
    for (VkSemaphore s : acquire_semaphores_) vkDestroySemaphore(core_->device, s, nullptr);
    if (swapchain_ != VK_NULL_HANDLE) vkDestroySwapchainKHR(core_->device, swapchain_, nullptr);
  }

  // (Re)creates the swapchain at the window's current size.
  GpuResult<void> build() {
    // The images and present semaphores released next may still be in use by earlier frames.
    if (auto r = core_->wait_idle(); !r) return r;
    release_images();

    VkSurfaceCapabilitiesKHR caps;
    if (VkResult r =
            vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core_->physical, core_->surface, &caps);
        r != VK_SUCCESS) {
      return std::unexpected(error("cannot read the window surface", r));
    }
    VkExtent2D extent = caps.currentExtent;
    // This special value means the surface has no size of its own and takes that of the swapchain,
    // so the window's drawable size is used, clamped to the surface's limits. The inner max keeps
    // a negative size from turning into a huge unsigned one.
    if (extent.width == 0xFFFFFFFFu) {
      int w = 0;
      int h = 0;
      SDL_Vulkan_GetDrawableSize(core_->window, &w, &h);
      extent.width = std::clamp(static_cast<std::uint32_t>(std::max(w, 0)),
                                caps.minImageExtent.width, caps.maxImageExtent.width);
      extent.height = std::clamp(static_cast<std::uint32_t>(std::max(h, 0)),
                                 caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    width_ = extent.width;
    height_ = extent.height;
    // A window without area, such as a minimised one, is not an error. The old swapchain stays but
    // there are no images, so acquire() must check the size before it uses either.
    if (width_ == 0 || height_ == 0) return {};

    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(core_->physical, core_->surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(core_->physical, core_->surface, &count, formats.data());
    // The second call writes back how many entries it filled, which can be fewer than the first
    // call reported.
    formats.resize(count);
    const Format wanted[] = {desc_.srgb ? Format::Bgra8Srgb : Format::Bgra8Unorm,
                             desc_.srgb ? Format::Rgba8Srgb : Format::Rgba8Unorm};
    std::optional<VkSurfaceFormatKHR> chosen;
    // The order of the wanted formats is the preference: BGRA wins over RGBA even when the surface
    // lists RGBA first, because the outer loop goes over the wanted formats and the first match is
    // kept.
    for (Format f : wanted) {
      for (const VkSurfaceFormatKHR& s : formats) {
        // The qualified call is needed: inside this unnamed namespace, plain to_vk finds the
        // overload for present modes.
        if (!chosen && s.format == vk::to_vk(f) &&
            s.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
          chosen = s;
        }
      }
    }
    if (!chosen) {
      return std::unexpected(GpuError{fmt::format("the window surface offers no 8-bit {} format",
                                                  desc_.srgb ? "sRGB" : "unorm")});
    }
    format_ = from_vk(chosen->format);

    vkGetPhysicalDeviceSurfacePresentModesKHR(core_->physical, core_->surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(core_->physical, core_->surface, &count,
                                              modes.data());
    modes.resize(count);
    std::vector<PresentMode> offered;
    for (PresentMode m : {PresentMode::Fifo, PresentMode::Mailbox, PresentMode::Immediate}) {
      if (std::find(modes.begin(), modes.end(), to_vk(m)) != modes.end()) offered.push_back(m);
    }
    present_mode_ = choose_present_mode(desc_.present_mode, offered);

    // One image more than the frames in flight, within the surface's limits. With 2 frames in
    // flight and a minimum of 2 this asks for 3. A maximum of 0 means that there is no upper
    // limit, so it must not be used as a bound.
    std::uint32_t images = std::max(caps.minImageCount, core_->frames_in_flight + 1);
    if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);

    auto info = make<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = core_->surface;
    info.minImageCount = images;
    info.imageFormat = chosen->format;
    info.imageColorSpace = chosen->colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Copy usages are requested just where the surface supports them, as asking for an unsupported
    // one would be invalid.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                      (caps.supportedUsageFlags &
                       (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    // Without opaque support, x & -x keeps the lowest supported bit: 0b1100 gives 0b0100. The
    // field accepts a single mode, not a mask.
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : static_cast<VkCompositeAlphaFlagBitsKHR>(
                                    caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    info.presentMode = to_vk(present_mode_);
    info.clipped = VK_TRUE;
    info.oldSwapchain = swapchain_;
    can_capture_ = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;

    VkSwapchainKHR made = VK_NULL_HANDLE;
    const VkResult r = vkCreateSwapchainKHR(core_->device, &info, nullptr, &made);
    // The old swapchain is retired by being passed as oldSwapchain, even if the creation fails, so
    // it is destroyed in both cases. After a failure the member is null, which makes the next
    // acquire() build again.
    if (swapchain_ != VK_NULL_HANDLE) vkDestroySwapchainKHR(core_->device, swapchain_, nullptr);
    swapchain_ = made;
    if (r != VK_SUCCESS) return std::unexpected(error("cannot create the window's swapchain", r));

    // The driver may create more images than the requested minimum, so the real count is read
    // back.
    vkGetSwapchainImagesKHR(core_->device, swapchain_, &count, nullptr);
    std::vector<VkImage> handles(count);
    vkGetSwapchainImagesKHR(core_->device, swapchain_, &count, handles.data());
    for (std::uint32_t i = 0; i < count; ++i) {
      auto image = VkImageImpl::wrap(core_,
                                     {fmt::format("swapchain image {}", i), width_, height_, 1, 1,
                                      format_, ImageUsage::ColourAttachment},
                                     handles[i]);
      if (!image) return std::unexpected(image.error());
      core_->name(VK_OBJECT_TYPE_IMAGE, handles[i], (*image)->desc().label);
      images_.push_back(std::move(*image));
      auto semaphore = make_semaphore(*core_);
      if (!semaphore) return std::unexpected(semaphore.error());
      // Stored at the same index as its image; submit_and_present() relies on the two vectors
      // matching.
      present_semaphores_.push_back(*semaphore);
    }
    // Cleared once everything exists, so a stale swapchain whose rebuild fails stays stale and is
    // tried again.
    stale_ = false;
    return {};
  }

  // Returns an empty optional when the window has no area; nothing is acquired then, and the
  // caller must skip the present.
  GpuResult<std::optional<SwapchainFrame>> acquire() override {
    ZEF_ASSERT(!acquired_, "a swapchain image acquired before the last one was presented");
    auto slot = core_->next_frame();
    if (!slot) return std::unexpected(slot.error());
    // Kept for submit_and_present(), which must wait on the same semaphore that this acquire
    // signals.
    slot_ = *slot;

    int w = 0;
    int h = 0;
    SDL_Vulkan_GetDrawableSize(core_->window, &w, &h);
    // Catches a resize even when the driver does not report the swapchain as out of date.
    if (static_cast<std::uint32_t>(std::max(w, 0)) != width_ ||
        static_cast<std::uint32_t>(std::max(h, 0)) != height_) {
      stale_ = true;
    }
    // Two attempts: if the first finds the swapchain out of date, the second rebuilds it and tries
    // again. A second out-of-date result ends the loop with an error instead of spinning while the
    // window keeps changing.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (stale_ || swapchain_ == VK_NULL_HANDLE) {
        if (auto r = build(); !r) return std::unexpected(r.error());
      }
      if (width_ == 0 || height_ == 0) return std::optional<SwapchainFrame>{};
      std::uint32_t index = 0;
      const VkResult r = vkAcquireNextImageKHR(core_->device, swapchain_, UINT64_MAX,
                                               acquire_semaphores_[slot_], VK_NULL_HANDLE, &index);
      // No image was acquired and the semaphore was not signalled, so the next attempt can use the
      // same semaphore.
      if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        stale_ = true;
        continue;
      }
      if (r == VK_ERROR_DEVICE_LOST) {
        return std::unexpected(core_->mark_lost("vkAcquireNextImageKHR"));
      }
      if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
        return std::unexpected(error("cannot acquire a swapchain image", r));
      }
      // The image was acquired and its semaphore will be signalled, so this frame goes ahead and
      // the rebuild waits for the next acquire().
      if (r == VK_SUBOPTIMAL_KHR) stale_ = true;
      acquired_ = index;
      // Starting from an undefined layout lets the first transition discard the old contents, so a
      // frame must not count on pixels from an earlier one.
      images_[index]->layout = VK_IMAGE_LAYOUT_UNDEFINED;
      return std::optional<SwapchainFrame>{SwapchainFrame{images_[index]}};
    }
    return std::unexpected(GpuError{"the window's swapchain stays out of date"});
  }

  GpuResult<void> present(std::unique_ptr<CommandList> commands) override {
    auto value = submit_and_present(commands, nullptr);
    if (!value) return std::unexpected(value.error());
    return {};
  }

  GpuResult<Rgba8Image> present_and_capture(std::unique_ptr<CommandList> commands) override {
    ZEF_ASSERT(acquired_, "present without an acquired swapchain image");
    if (!can_capture_) {
      return std::unexpected(GpuError{"the window surface's images cannot be copied"});
    }
    // Four bytes per pixel, widened before multiplying so that the product is computed in 64 bits:
    // 640 x 480 gives 1,228,800 bytes.
    const std::uint64_t size = std::uint64_t{width_} * height_ * 4;
    auto target = VkBufferImpl::create(
        core_, {"window capture", size, BufferUsage::None, MemoryKind::Readback});
    if (!target) return std::unexpected(target.error());
    auto value = submit_and_present(commands, target->get());
    if (!value) return std::unexpected(value.error());
    // The copy runs on the GPU, so the mapped bytes hold the picture only after the submission's
    // value is reached.
    if (auto r = core_->wait(*value); !r) return std::unexpected(r.error());
    const auto bytes = (*target)->mapped();
    return format::to_rgba8(
        {format_, width_, height_, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }

  PresentMode present_mode() const override { return present_mode_; }
  Format format() const override { return format_; }
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }

 private:
  // Ends the list with the image ready to show (copied into `capture` first
  // when given), submits it and presents. Returns the submission's value.
  GpuResult<std::uint64_t> submit_and_present(std::unique_ptr<CommandList>& commands,
                                              const VkBufferImpl* capture) {
    ZEF_ASSERT(acquired_, "present without an acquired swapchain image");
    ZEF_ASSERT(commands != nullptr, "present without a command list");
    const std::uint32_t index = *acquired_;
    // Cleared before the steps that can fail, so that a failed present does not trip the assertion
    // in the next acquire().
    acquired_.reset();
    VkImageImpl& image = *images_[index];
    auto& list = static_cast<VkCommandListImpl&>(*commands);
    if (capture != nullptr) {
      list.transition(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      // The zero row length and image height mean tightly packed rows, which matches the buffer
      // size computed by the caller.
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {width_, height_, 1};
      vkCmdCopyImageToBuffer(list.handle(), image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             capture->handle(), 1, &region);
    }
    list.transition(image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    // When nothing waits on the acquire semaphore, it stays signalled; a
    // fresh one replaces it.
    auto replace_acquire_semaphore = [&](const GpuError& failure) -> GpuResult<std::uint64_t> {
      (void)core_->wait_idle();
      auto fresh = make_semaphore(*core_);
      if (!fresh) return std::unexpected(fresh.error());
      vkDestroySemaphore(core_->device, acquire_semaphores_[slot_], nullptr);
      acquire_semaphores_[slot_] = *fresh;
      return std::unexpected(failure);
    };
    const auto cmd = list.finish();
    if (!cmd) return replace_acquire_semaphore(cmd.error());
    list.release();
    commands.reset();

    // Holding back all stages keeps even the first layout transition from running before the image
    // is available.
    const SubmitWait wait{acquire_semaphores_[slot_], VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT};
    const VkSemaphore done = present_semaphores_[index];
    auto value = core_->submit(*cmd, {&wait, 1}, {&done, 1});
    if (!value) return replace_acquire_semaphore(value.error());

    auto info = make<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &done;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &index;
    VkResult result = VK_SUCCESS;
    if (auto r = core_->present(info, result); !r) return std::unexpected(r.error());
    // The submission itself went through, so its value is still returned and a capture can
    // complete; the rebuild is left to the next acquire().
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) {
      stale_ = true;
    } else if (result != VK_SUCCESS) {
      return std::unexpected(error("cannot present to the window", result));
    }
    return value;
  }

  // Requires an idle device. Handed-out frames share ownership of the images, so a wrapper lives
  // on while someone still holds one.
  void release_images() {
    images_.clear();
    for (VkSemaphore s : present_semaphores_) vkDestroySemaphore(core_->device, s, nullptr);
    present_semaphores_.clear();
    core_->collect();
  }

  std::shared_ptr<Core> core_;
  SwapchainDesc desc_;
  VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
  Format format_ = Format::Undefined;
  PresentMode present_mode_ = PresentMode::Fifo;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  // Set when the swapchain no longer fits the window; read at the start of each attempt in
  // acquire().
  bool stale_ = false;
  bool can_capture_ = false;
  std::vector<std::shared_ptr<VkImageImpl>> images_;
  std::vector<VkSemaphore> acquire_semaphores_;
  std::vector<VkSemaphore> present_semaphores_;
  std::uint32_t slot_ = 0;
  // Index of the image between acquire and present; empty when no image is held.
  std::optional<std::uint32_t> acquired_;
};

}  // namespace

GpuResult<std::unique_ptr<Swapchain>> create_swapchain(std::shared_ptr<Core> core,
                                                       const SwapchainDesc& desc) {
  if (core->surface == VK_NULL_HANDLE) {
    return std::unexpected(GpuError{"the GPU device was made without a window"});
  }
  // Owned from here on, so an early return below lets the destructor clean up whatever was made,
  // including a swapchain with just some of its images wrapped.
  auto swapchain = std::make_unique<VkSwapchainImpl>(std::move(core), desc);
  if (auto r = swapchain->create_semaphores(); !r) return std::unexpected(r.error());
  // Also succeeds for a window without area; the format then stays undefined until a later
  // acquire() builds for real.
  if (auto r = swapchain->build(); !r) return std::unexpected(r.error());
  return std::unique_ptr<Swapchain>(std::move(swapchain));
}

}  // namespace zef::engine::gpu::vk
