// Shader modules, pipeline layouts and pipelines.
//
// A graphics pipeline is described by its shaders, vertex layout, layout and
// render state (blend, depth, depth bias and clamp, stencil, cull, front
// face, sample count, attachment formats). The stencil reference and the
// blend constants are set on the command list. The device caches graphics
// pipelines by that whole description: asking again with an equal
// description returns the same pipeline. Shader modules and layouts take part
// in the key by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zef/engine/gpu/flags.hpp"
#include "zef/engine/gpu/format.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine::gpu {

class ShaderModule {
 public:
  virtual ~ShaderModule() = default;
  ShaderModule(const ShaderModule&) = delete;
  ShaderModule& operator=(const ShaderModule&) = delete;

  const std::string& label() const { return label_; }

 protected:
  explicit ShaderModule(std::string label) : label_(std::move(label)) {}

 private:
  std::string label_;
};

struct PipelineLayoutDesc {
  std::string label{};
  // Group i of the shaders is bind_group_layouts[i].
  std::vector<std::shared_ptr<BindGroupLayout>> bind_group_layouts{};
  // Bytes of push constants visible to every stage (a multiple of 4; 0 for none).
  std::uint32_t push_constant_size = 0;
};

class PipelineLayout {
 public:
  virtual ~PipelineLayout() = default;
  PipelineLayout(const PipelineLayout&) = delete;
  PipelineLayout& operator=(const PipelineLayout&) = delete;

  const PipelineLayoutDesc& desc() const { return desc_; }

 protected:
  explicit PipelineLayout(PipelineLayoutDesc desc) : desc_(std::move(desc)) {}

 private:
  PipelineLayoutDesc desc_;
};

// A specialisation constant: `layout(constant_id = id)` in the shader. Floats
// are given by their bits.
struct SpecConstant {
  std::uint32_t id = 0;
  std::uint32_t value = 0;

  bool operator==(const SpecConstant&) const = default;
};

struct ShaderStage {
  std::shared_ptr<ShaderModule> module{};
  std::string entry = "main";
  std::vector<SpecConstant> constants{};

  bool operator==(const ShaderStage&) const = default;
};

// ---- Vertex input ----

enum class VertexFormat : std::uint8_t {
  Float32,
  Float32x2,
  Float32x3,
  Float32x4,
  Unorm8x4,
  Uint8x4,
  Uint32,
};

enum class VertexStepMode : std::uint8_t { Vertex, Instance };

struct VertexAttribute {
  std::uint32_t location = 0;
  VertexFormat format = VertexFormat::Float32x4;
  std::uint32_t offset = 0;

  bool operator==(const VertexAttribute&) const = default;
};

// Vertex buffer slot i of a pipeline is vertex_buffers[i].
struct VertexBufferLayout {
  std::uint32_t stride = 0;
  VertexStepMode step = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes{};

  bool operator==(const VertexBufferLayout&) const = default;
};

// ---- Render state ----

enum class Topology : std::uint8_t { TriangleList, TriangleStrip, LineList, LineStrip, PointList };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class FrontFace : std::uint8_t { CounterClockwise, Clockwise };

enum class BlendFactor : std::uint8_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  SrcAlpha,
  OneMinusSrcAlpha,
  Dst,
  OneMinusDst,
  DstAlpha,
  OneMinusDstAlpha,
  SrcAlphaSaturated,
  // The command list's blend constants.
  Constant,
  OneMinusConstant,
};

enum class BlendOp : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

struct BlendComponent {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  BlendOp op = BlendOp::Add;

  bool operator==(const BlendComponent&) const = default;
};

// result = src_factor x source (op) dst_factor x destination, per component.
struct BlendState {
  BlendComponent colour{};
  BlendComponent alpha{};

  bool operator==(const BlendState&) const = default;
};

// Source alpha blending: (Cs - Cd) x As + Cd, destination alpha kept.
inline constexpr BlendState kAlphaBlending{
    {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add},
    {BlendFactor::Zero, BlendFactor::One, BlendOp::Add}};

enum class ColourWrite : std::uint8_t {
  None = 0,
  Red = 1 << 0,
  Green = 1 << 1,
  Blue = 1 << 2,
  Alpha = 1 << 3,
  All = Red | Green | Blue | Alpha,
};
template <>
struct IsFlagSet<ColourWrite> : std::true_type {};

struct ColourTarget {
  Format format = Format::Rgba8Unorm;
  // No blending (the source replaces the destination) when unset.
  std::optional<BlendState> blend{};
  ColourWrite write_mask = ColourWrite::All;

  bool operator==(const ColourTarget&) const = default;
};

enum class StencilOp : std::uint8_t {
  Keep,
  Zero,
  Replace,
  IncrementClamp,
  DecrementClamp,
  Invert,
  IncrementWrap,
  DecrementWrap,
};

// Passes when (reference & read_mask) compare (stored & read_mask).
struct StencilFace {
  CompareOp compare = CompareOp::Always;
  StencilOp fail = StencilOp::Keep;
  StencilOp pass = StencilOp::Keep;
  StencilOp depth_fail = StencilOp::Keep;

  bool operator==(const StencilFace&) const = default;
};

struct StencilState {
  StencilFace front{};
  StencilFace back{};
  std::uint8_t read_mask = 0xff;
  std::uint8_t write_mask = 0xff;

  bool operator==(const StencilState&) const = default;
};

// Added to each depth: constant x the format's smallest step + slope x the
// triangle's depth slope, at most `clamp` in size when clamp is not 0.
struct DepthBias {
  float constant = 0.0f;
  float slope = 0.0f;
  float clamp = 0.0f;

  bool operator==(const DepthBias&) const = default;
};

struct RenderState {
  Topology topology = Topology::TriangleList;
  CullMode cull = CullMode::None;
  FrontFace front_face = FrontFace::CounterClockwise;
  std::vector<ColourTarget> colour_targets{};
  // Undefined: no depth attachment.
  Format depth_format = Format::Undefined;
  bool depth_write = false;
  CompareOp depth_compare = CompareOp::Always;
  std::uint32_t sample_count = 1;
  bool alpha_to_coverage = false;
  // Off when unset; needs a depth format with stencil.
  std::optional<StencilState> stencil{};
  // Off when unset.
  std::optional<DepthBias> depth_bias{};
  // Depths beyond the viewport's depth range are clamped instead of clipped.
  bool depth_clamp = false;

  bool operator==(const RenderState&) const = default;
};

struct GraphicsPipelineDesc {
  std::shared_ptr<PipelineLayout> layout{};
  ShaderStage vertex{};
  // A depth-only pipeline has no fragment stage.
  std::optional<ShaderStage> fragment{};
  std::vector<VertexBufferLayout> vertex_buffers{};
  RenderState state{};

  bool operator==(const GraphicsPipelineDesc&) const = default;
};

class GraphicsPipeline {
 public:
  virtual ~GraphicsPipeline() = default;
  GraphicsPipeline(const GraphicsPipeline&) = delete;
  GraphicsPipeline& operator=(const GraphicsPipeline&) = delete;

  const GraphicsPipelineDesc& desc() const { return desc_; }

 protected:
  explicit GraphicsPipeline(GraphicsPipelineDesc desc) : desc_(std::move(desc)) {}

 private:
  GraphicsPipelineDesc desc_;
};

struct ComputePipelineDesc {
  std::string label{};
  std::shared_ptr<PipelineLayout> layout{};
  ShaderStage shader{};
};

class ComputePipeline {
 public:
  virtual ~ComputePipeline() = default;
  ComputePipeline(const ComputePipeline&) = delete;
  ComputePipeline& operator=(const ComputePipeline&) = delete;

  const ComputePipelineDesc& desc() const { return desc_; }

 protected:
  explicit ComputePipeline(ComputePipelineDesc desc) : desc_(std::move(desc)) {}

 private:
  ComputePipelineDesc desc_;
};

}  // namespace zef::engine::gpu
