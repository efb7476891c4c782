// Camera components of the depth prepasses, the ambient occlusion and the
// post-processing passes.
//
// A 3D camera with DepthPrepass gets its view's depth drawn into a texture
// of the target's size before its main pass; with NormalPrepass also the
// world normals (RGBA16F, n x 0.5 + 0.5) of the materials that write them,
// and their depths once more as a colour target (R32F) for the occlusion.
// ScreenSpaceAmbientOcclusion needs both: the occlusion of every viewport
// pixel goes into a one-channel texture that the camera's materials read at
// (fragment - viewport origin). Sharpening, SMAA and bloom are settings that
// their passes read; ContrastAdaptiveSharpeningPlugin draws the sharpening:
// a full-screen pass after the camera's draws while the camera's component
// is enabled; SmaaPlugin draws SMAA and BloomPlugin the bloom.
#pragma once

#include <array>
#include <cstdint>

#include "zef/engine/app.hpp"

namespace zef::engine {

struct DepthPrepass {};
struct NormalPrepass {};

enum class AoQuality : std::uint8_t { Low, Medium, High, Ultra };

struct ScreenSpaceAmbientOcclusion {
  AoQuality quality = AoQuality::High;
  // How thick, in world units, anything in front of a surface is taken to be.
  float constant_object_thickness = 0.25f;
  bool operator==(const ScreenSpaceAmbientOcclusion&) const = default;
};

struct ContrastAdaptiveSharpening {
  bool enabled = false;
  float sharpening_strength = 0.0f;
  bool denoise = false;
  bool operator==(const ContrastAdaptiveSharpening&) const = default;
};

class ContrastAdaptiveSharpeningPlugin : public Plugin {
 public:
  void build(App& app) override;
};

enum class SmaaPreset : std::uint8_t { Low, Medium, High, Ultra };

struct Smaa {
  SmaaPreset preset = SmaaPreset::High;
  bool operator==(const Smaa&) const = default;
};

// Draws SMAA 1x for cameras with Smaa after their draws: luma edges with
// local contrast adaptation into an edge texture, blending weights from the
// edge runs' ends and the area tables (smaa.hpp; diagonal runs and corner
// rounding from preset High on) into a weight texture, then each pixel
// mixed with the neighbours across its strongest edge direction into the
// next main texture, with the view's pending light (bloom's) added on.
class SmaaPlugin : public Plugin {
 public:
  void build(App& app) override;
};

enum class BloomComposite : std::uint8_t { EnergyConserving, Additive };

struct Bloom {
  float intensity = 0.15f;
  float low_frequency_boost = 0.7f;
  float low_frequency_boost_curvature = 0.95f;
  float high_pass_frequency = 1.0f;
  float prefilter_threshold = 0.0f;
  float prefilter_threshold_softness = 0.0f;
  BloomComposite composite = BloomComposite::EnergyConserving;
  std::uint32_t max_mip_dimension = 512;
  std::array<float, 2> scale{1.0f, 1.0f};
  bool operator==(const Bloom&) const = default;
};

// Draws the bloom of cameras with Bloom after their draws: the main texture
// soft-thresholded and downsampled (13 taps, brightness-weighted on the
// first level) into a chain of half-size RGBA16F levels whose first level's
// larger side is at most max_mip_dimension, then each level tent-filtered
// up and added onto the next larger one and last onto the main texture
// (the first level tent-filtered at its own size, then one bilinear tap per
// pixel, which is the same sum), scaled by bloom_blend_factor. Its hook runs
// before the others; the last add is left to the next write of the main
// texture (SMAA's blending), or to the renderer after the hooks. The levels
// of at most 64 x 64 go down and up in one compute group. Both composite
// modes add; the scale is not applied.
class BloomPlugin : public Plugin {
 public:
  void build(App& app) override;
};

// The factor a level's upsample is added with: level `mip` of the chain's
// `levels`, from the intensity, the low-frequency boost and its curvature
// and the high-pass frequency.
float bloom_blend_factor(const Bloom& bloom, std::uint32_t mip, std::uint32_t levels);
// The size of the chain's first level and the number of levels for a
// target of width x height.
struct BloomChain {
  std::uint32_t width = 0, height = 0, levels = 0;
  bool operator==(const BloomChain&) const = default;
};
BloomChain bloom_chain(const Bloom& bloom, std::uint32_t width, std::uint32_t height);

}  // namespace zef::engine
