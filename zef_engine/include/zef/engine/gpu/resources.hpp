// GPU resources: buffers, images, samplers, bind group layouts and bind groups
// (descriptor sets), with the descriptors they are created from.
//
// Resources are created by a Device and held through std::shared_ptr. Dropping
// the last reference never destroys the GPU object at once: it is destroyed
// after every submission that may still use it has completed. A bind group
// holds references to what it binds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zef/engine/gpu/flags.hpp"
#include "zef/engine/gpu/format.hpp"

namespace zef::engine::gpu {

inline constexpr std::uint64_t kWholeSize = std::numeric_limits<std::uint64_t>::max();

// ---- Buffers ----

// Buffers can always be written through the queue, copied and read back.
enum class BufferUsage : std::uint32_t {
  None = 0,
  Vertex = 1 << 0,
  Index = 1 << 1,
  Uniform = 1 << 2,
  Storage = 1 << 3,
};
template <>
struct IsFlagSet<BufferUsage> : std::true_type {};

enum class MemoryKind : std::uint8_t {
  // GPU memory; written through the device's queue.
  Device,
  // Host-visible and mapped: staging data the CPU writes for the GPU.
  Upload,
  // Host-visible and mapped: results the GPU writes for the CPU to read
  // after waiting on the submission.
  Readback,
};

struct BufferDesc {
  std::string label{};
  std::uint64_t size = 0;
  BufferUsage usage = BufferUsage::None;
  MemoryKind memory = MemoryKind::Device;
};

class Buffer {
 public:
  virtual ~Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  const BufferDesc& desc() const { return desc_; }
  std::uint64_t size() const { return desc_.size; }
  // The mapped bytes of an Upload or Readback buffer; empty for Device memory.
  virtual std::span<std::uint8_t> mapped() const = 0;

 protected:
  explicit Buffer(BufferDesc desc) : desc_(std::move(desc)) {}

 private:
  BufferDesc desc_;
};

// ---- Images ----

// Images can always be copied to and from (uploads and read-back).
enum class ImageUsage : std::uint32_t {
  None = 0,
  Sampled = 1 << 0,
  Storage = 1 << 1,
  ColourAttachment = 1 << 2,
  DepthAttachment = 1 << 3,
};
template <>
struct IsFlagSet<ImageUsage> : std::true_type {};

// A 2D image, or a 2D array image of several layers of one size (bound as
// an array, drawn into one layer at a time).
struct ImageDesc {
  std::string label{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mip_levels = 1;
  std::uint32_t sample_count = 1;
  Format format = Format::Rgba8Unorm;
  ImageUsage usage = ImageUsage::Sampled;
  std::uint32_t array_layers = 1;
};

class Image {
 public:
  virtual ~Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  const ImageDesc& desc() const { return desc_; }
  std::uint32_t width() const { return desc_.width; }
  std::uint32_t height() const { return desc_.height; }
  Format format() const { return desc_.format; }
  std::uint32_t mip_levels() const { return desc_.mip_levels; }
  std::uint32_t sample_count() const { return desc_.sample_count; }
  std::uint32_t array_layers() const { return desc_.array_layers; }
  // Size of a mip level (at least 1 x 1).
  std::uint32_t mip_width(std::uint32_t mip) const { return std::max(desc_.width >> mip, 1u); }
  std::uint32_t mip_height(std::uint32_t mip) const { return std::max(desc_.height >> mip, 1u); }

 protected:
  explicit Image(ImageDesc desc) : desc_(std::move(desc)) {}

 private:
  ImageDesc desc_;
};

// A rectangle of one mip level and layer of an image; a width or height of 0
// reaches to the level's edge.
struct ImageRegion {
  std::uint32_t mip = 0;
  std::uint32_t layer = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// ---- Samplers ----

enum class Filter : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class CompareOp : std::uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always,
};

// The key of the device's sampler cache: equal descriptors share one sampler.
struct SamplerDesc {
  AddressMode address_u = AddressMode::ClampToEdge;
  AddressMode address_v = AddressMode::ClampToEdge;
  AddressMode address_w = AddressMode::ClampToEdge;
  Filter mag_filter = Filter::Linear;
  Filter min_filter = Filter::Linear;
  Filter mipmap_filter = Filter::Nearest;
  float lod_min = 0.0f;
  float lod_max = 1000.0f;
  float lod_bias = 0.0f;
  // 1 turns anisotropic filtering off; larger values are clamped to the device's limit.
  std::uint16_t max_anisotropy = 1;
  // Set for depth-comparison samplers (shadow maps).
  std::optional<CompareOp> compare{};

  bool operator==(const SamplerDesc&) const = default;
};

class Sampler {
 public:
  virtual ~Sampler() = default;
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  const SamplerDesc& desc() const { return desc_; }

 protected:
  explicit Sampler(SamplerDesc desc) : desc_(desc) {}

 private:
  SamplerDesc desc_;
};

// ---- Bind groups ----

enum class ShaderStages : std::uint32_t {
  None = 0,
  Vertex = 1 << 0,
  Fragment = 1 << 1,
  Compute = 1 << 2,
  All = Vertex | Fragment | Compute,
};
template <>
struct IsFlagSet<ShaderStages> : std::true_type {};

enum class BindingKind : std::uint8_t {
  UniformBuffer,
  // A uniform buffer whose offset is given when the group is set.
  DynamicUniformBuffer,
  StorageBuffer,
  ReadOnlyStorageBuffer,
  SampledImage,
  Sampler,
  StorageImage,
};

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::UniformBuffer;
  ShaderStages stages = ShaderStages::All;

  bool operator==(const BindGroupLayoutEntry&) const = default;
};

// The key of the device's layout cache: equal descriptors share one layout.
struct BindGroupLayoutDesc {
  std::string label{};
  std::vector<BindGroupLayoutEntry> entries{};

  bool operator==(const BindGroupLayoutDesc&) const = default;
};

class BindGroupLayout {
 public:
  virtual ~BindGroupLayout() = default;
  BindGroupLayout(const BindGroupLayout&) = delete;
  BindGroupLayout& operator=(const BindGroupLayout&) = delete;

  const BindGroupLayoutDesc& desc() const { return desc_; }

 protected:
  explicit BindGroupLayout(BindGroupLayoutDesc desc) : desc_(std::move(desc)) {}

 private:
  BindGroupLayoutDesc desc_;
};

struct BufferBinding {
  std::shared_ptr<Buffer> buffer{};
  std::uint64_t offset = 0;
  // kWholeSize: from the offset to the end. For a dynamic uniform buffer, the
  // size of the window that the dynamic offset moves.
  std::uint64_t size = kWholeSize;
};

// An image of several layers binds as an array of all of them.
struct ImageBinding {
  std::shared_ptr<Image> image{};
  // One mip level only (storage images that write a level); all levels when unset.
  std::optional<std::uint32_t> mip{};
};

struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::variant<BufferBinding, ImageBinding, std::shared_ptr<Sampler>> resource{};
};

struct BindGroupDesc {
  std::string label{};
  std::shared_ptr<BindGroupLayout> layout{};
  std::vector<BindGroupEntry> entries{};
};

class BindGroup {
 public:
  virtual ~BindGroup() = default;
  BindGroup(const BindGroup&) = delete;
  BindGroup& operator=(const BindGroup&) = delete;

  const BindGroupDesc& desc() const { return desc_; }

 protected:
  explicit BindGroup(BindGroupDesc desc) : desc_(std::move(desc)) {}

 private:
  BindGroupDesc desc_;
};

}  // namespace zef::engine::gpu
