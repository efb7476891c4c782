/*
 * Turns the player's graphics settings into GPU constants, camera components and material
 * refreshes, and skips the work while nothing has changed. apply_graphics_settings passes the
 * settings to graphics_step, which compares them with the values remembered from the last change
 * and returns a list of what to do; the caller then carries that out on the world. graphics_step
 * itself touches no world state, only the memory it is given. The system has to keep running on
 * unchanged frames too, because a countdown in that memory delays the material refresh after a
 * filter change.
 */
#include "zef/client/render/graphics_settings.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "zef/client/app/cameras.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/client/textures/texfilter_images.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::play {

// The whole text must be a number: "-1.25" gives -1.25, while "1.0x", " 1", "+1" and a value out
// of float range all fall back to -0.5. from_chars also accepts "nan" and "inf", so the result
// need not be finite.
float sharp_bias_from(std::optional<std::string_view> value) {
  constexpr float kDefault = -0.5f;
  if (!value || value->empty()) return kDefault;
  float out = 0.0f;
  const char* end = value->data() + value->size();
  auto [ptr, ec] = std::from_chars(value->data(), end, out);
  if (ec != std::errc() || ptr != end) return kDefault;
  return out;
}

GraphicsStep graphics_step(GraphicsSettingsMemory& memory, const client::Settings* settings,
                           float bias) {
  GraphicsStep step;
  // This runs before the null check so that the delay also elapses on calls without settings. A
  // filter change sets 2, the next call lowers it to 1, and the one after reaches 0 and asks for
  // the refresh. Another change in between starts the delay again.
  if (memory.countdown > 0) {
    --memory.countdown;
    step.refresh_materials = memory.countdown == 0;
  }
  if (settings == nullptr) return step;
  // A remembered filter of 2 means that no settings have been stored yet. On that first call only
  // filter 1 needs the images filtered again; filter 0 leaves them alone, though the enhance
  // constants are still written.
  const bool first = memory.filter == 2;
  const auto filter = static_cast<std::uint8_t>(settings->texture_filter);
  if (first ? filter == 1 : filter != memory.filter) {
    step.filter_mode = filter;
    memory.countdown = 2;
  }
  // A NaN bias never equals the stored one, so it always writes.
  if (first || filter != memory.filter || settings->full_colour != memory.full_colour ||
      settings->smooth_lightmaps != memory.smooth_lightmaps || !(bias == memory.bias) ||
      settings->shadows != memory.shadows) {
    step.enhance = client::render::EnhanceSettings{
        filter == 1, settings->full_colour, settings->smooth_lightmaps, settings->shadows, bias};
  }
  memory.sharpen = settings->sharpen;
  memory.filter = filter;
  memory.bias = bias;
  memory.full_colour = settings->full_colour;
  memory.smooth_lightmaps = settings->smooth_lightmaps;
  memory.shadows = settings->shadows;
  return step;
}

// Fields not set here keep the defaults of engine::Bloom.
engine::Bloom settings_bloom() {
  engine::Bloom bloom;
  bloom.intensity = 0.25f;
  bloom.low_frequency_boost = 0.7f;
  bloom.low_frequency_boost_curvature = 0.95f;
  bloom.high_pass_frequency = 1.0f;
  bloom.prefilter_threshold = 1.0f;
  bloom.prefilter_threshold_softness = 0.3f;
  bloom.composite = engine::BloomComposite::Additive;
  bloom.max_mip_dimension = 256;
  bloom.scale = {1.0f, 1.0f};
  return bloom;
}

namespace {

void apply_to_cameras(engine::World& world, const client::Settings& s) {
  // Sharpening of the world camera, written only when it differs.
  for (auto [cas] :
       world.query<engine::Mut<engine::ContrastAdaptiveSharpening>, engine::With<FollowCamera>>()) {
    const bool enabled = s.sharpen != 0;
    // The setting is a percentage: 60 becomes a strength of 0.6, and 0 switches the pass off.
    const float strength = static_cast<float>(s.sharpen) / 100.0f;
    if (cas.read().enabled != enabled || cas.read().sharpening_strength != strength) {
      cas->enabled = enabled;
      cas->sharpening_strength = strength;
    }
  }
  // The entities are copied out first, so no query is being walked while insert and remove change
  // the cameras' components.
  std::vector<engine::Entity> world_cameras;
  for (auto [e] : world.query<engine::Entity, engine::With<FollowCamera>>()) {
    world_cameras.push_back(e);
  }
  for (engine::Entity e : world_cameras) {
    if (s.ambient_occlusion) {
      world.insert(e, engine::ScreenSpaceAmbientOcclusion{engine::AoQuality::High, 0.25f},
                   engine::DepthPrepass{}, engine::NormalPrepass{});
    } else {
      world.remove<engine::ScreenSpaceAmbientOcclusion>(e);
      world.remove<engine::DepthPrepass>(e);
      world.remove<engine::NormalPrepass>(e);
    }
    // Ambient occlusion cannot be multisampled: SMAA takes over then.
    if (s.smaa || (s.ambient_occlusion && s.msaa > 1)) {
      // For example, ambient occlusion with msaa at 4 brings in SMAA even when the player left it
      // off; with msaa at 1 it does not.
      world.insert(e, engine::Smaa{engine::SmaaPreset::High});
    } else {
      world.remove<engine::Smaa>(e);
    }
    if (s.bloom) {
      world.insert(e, settings_bloom());
    } else {
      world.remove<engine::Bloom>(e);
    }
  }
  // The writeback pass for multisampled targets runs only for cameras in the Always mode. Unlike
  // the effects above, this is set on every camera, not just those with FollowCamera.
  const engine::Writeback writeback =
      s.sharpen != 0 || s.bloom ? engine::Writeback::Always : engine::Writeback::Automatic;
  for (auto [camera] : world.query<engine::Mut<engine::Camera>>()) {
    if (camera.read().writeback != writeback) camera->writeback = writeback;
  }
  const float d = client::render::dither_strength();
  // The same strength goes to exactly one of the two fields: to mean_level with full colour,
  // otherwise to dither.
  const float dither = s.full_colour ? 0.0f : d;
  const float mean_level = s.full_colour ? d : 0.0f;
  for (auto [pass] : world.query<engine::Mut<client::render::DisplayToLinear>>()) {
    if (pass.read().dither != dither || pass.read().mean_level != mean_level) {
      pass->dither = dither;
      pass->mean_level = mean_level;
    }
  }
}

}  // namespace

void apply_graphics_settings(engine::World& world, engine::Local<GraphicsSettingsMemory> memory) {
  const client::Settings* settings = world.get_resource<client::Settings>();
  // True on the first run with settings and whenever the resource changed. Otherwise graphics_step
  // gets a null pointer, so it only advances the countdown and the remembered values stay as they
  // are.
  const bool fresh =
      settings != nullptr && (memory->filter == 2 || world.is_resource_changed<client::Settings>());
  const char* bias_text = fresh ? std::getenv("ZEF_SHARP_BIAS") : nullptr;
  const float bias =
      sharp_bias_from(bias_text ? std::optional<std::string_view>(bias_text) : std::nullopt);
  const GraphicsStep step = graphics_step(*memory, fresh ? settings : nullptr, bias);
  if (step.refresh_materials) {
    // The renderer prepares every material again, with the re-filtered images.
    world.init_resource<engine::RenderAssetChanges>().materials = true;
  }
  if (step.filter_mode) {
    if (auto* images = world.get_resource_mut<engine::ImageStore>()) {
      client::texfilter::set_filter_mode(*images, *step.filter_mode);
    }
  }
  if (step.enhance) {
    if (const auto* device = world.get_resource<engine::gpu::GpuDevice>()) {
      // A failed write is only reported; the camera settings below are still applied.
      if (auto written = client::render::write_enhance(*device->device, *step.enhance); !written) {
        world.warn("graphics settings: " + written.error().display());
      }
    }
  }
  if (fresh) apply_to_cameras(world, *settings);
}

}  // namespace zef::play
