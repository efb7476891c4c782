/*
 * Builds the list of point lights from effects, game light entries and torches, and sends it to
 * the GPU when it differs from the last list kept. effect_light_sources, game_lights and
 * torch_sources gather the sources, collect_point_lights turns them into one capped list, and
 * refresh_point_lights compares and writes it. SceneLights carries the state between calls: the
 * torch clusters and the last accepted list. Source x coordinates are negated on the way into a
 * light.
 */
#include "zef/client/scene/scene_lights.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstring>

#include "zef/base/fault.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

using client::render::PointLight;

// Byte offsets into an effect record. The colour sits at 0, 4 and 8, so the end time at 104 makes
// 108 bytes the shortest record that can be read.
constexpr std::size_t kRadiusAt = 16;
constexpr std::size_t kEndTimeAt = 104;
constexpr float kEffectAttenuation = 2.0F;
constexpr float kTorchRadius = 16.0F;
constexpr float kTorchAttenuation = 0.3F;
constexpr std::size_t kOriginalLights = 8;
constexpr std::size_t kMoreLights = 32;

float f32_at(std::span<const std::uint8_t> record, std::size_t at) {
  ZEF_ASSERT(record.size() >= at + 4, "effect record of " + std::to_string(record.size()) +
                                          " bytes has no float at " + std::to_string(at));
  float v = 0.0F;
  std::memcpy(&v, record.data() + at, sizeof(v));
  return v;
}

// With no frustum, lights count as in view. The fourth position component is the radius, so a
// light centred off screen still counts while its sphere reaches in.
bool in_view(const std::optional<engine::Frustum>& frustum, const PointLight& light) {
  return !frustum ||
         frustum->intersects_sphere({light.position[0], light.position[1], light.position[2]},
                                    light.position[3]);
}

// Nearest to the eye first, equal distances in their order.
void sort_by_distance(std::vector<PointLight>& lights, const std::optional<Float3>& eye) {
  if (!eye) return;
  // Lights hold a negated x, so the eye's x is negated too before distances are taken.
  const Float3 e = {-(*eye)[0], (*eye)[1], (*eye)[2]};
  auto d2 = [&](const PointLight& l) {
    const float x = l.position[0] - e[0];
    const float y = l.position[1] - e[1];
    const float z = l.position[2] - e[2];
    return x * x + y * y + z * z;
  };
  std::stable_sort(lights.begin(), lights.end(), [&](const PointLight& a, const PointLight& b) {
    // strong_order ranks NaN distances as well, which keeps this a valid ordering for stable_sort;
    // a plain < would not be one with a NaN present.
    return std::strong_order(d2(a), d2(b)) < 0;
  });
}

float distance(const Float3& a, const Float3& b) {
  const float x = a[0] - b[0];
  const float y = a[1] - b[1];
  const float z = a[2] - b[2];
  return std::sqrt(x * x + y * y + z * z);
}

std::vector<PointLight> torch_lights(const LightInputs& in, TorchCache& cache) {
  // The torch count is the cache key: clusters are built again when it changes and reused
  // otherwise, while the flicker below is worked out on each call.
  if (in.torches.size() != cache.sources) {
    cache.sources = in.torches.size();
    cache.clusters = cluster_torches(in.torches);
  }
  // 30 steps advance t by 1. The two sine terms move k by at most 0.1 around 0.9, so it stays
  // between about 0.8 and 1.0, and clusters with different phases do not flicker in unison.
  const float t = static_cast<float>(in.step) / 30.0F;
  std::vector<PointLight> lights;
  for (const TorchCluster& c : cache.clusters) {
    const float k =
        std::sin(7.3F * t + c.phase) * 0.06F + 0.9F + std::sin(2.7F * c.phase + 13.1F * t) * 0.04F;
    const PointLight light{{c.position[0], c.position[1], c.position[2], kTorchRadius},
                           {c.colour[0] * k, c.colour[1] * k, c.colour[2] * k, kTorchAttenuation}};
    if (in.more_lights && !in_view(in.frustum, light)) continue;
    lights.push_back(light);
  }
  sort_by_distance(lights, in.eye);
  return lights;
}

}  // namespace

std::vector<EffectLightSource> effect_light_sources(const core::Game& game) {
  const core::EffectState& fx = game.effects;
  const std::size_t used = std::min({fx.used_slots, fx.nodes.size(), fx.records.size()});
  std::vector<EffectLightSource> sources;
  sources.reserve(used);
  for (std::size_t i = 0; i < used; ++i) {
    const core::EffectNode& node = fx.nodes[i];
    sources.push_back(
        {node.kind == core::kFreeEffectNode, fx.records[i].bytes(), node.world_position});
  }
  return sources;
}

std::vector<GameLight> game_lights(const core::Game& game) {
  std::vector<GameLight> lights;
  lights.reserve(game.player_state.lights.size());
  for (const core::LightEntry& l : game.player_state.lights) {
    lights.push_back({l.radius, l.attenuation, l.position, l.colour});
  }
  return lights;
}

// Greedy grouping in input order: a torch joins the first group whose reference is near enough,
// and the reference stays the group's first torch. With D as kTorchClusterDistance, torches at 0,
// 0.8 D and 1.6 D on a line give two groups, as the third is measured from 0 and not from 0.8 D.
std::vector<TorchCluster> cluster_torches(std::span<const TorchSource> sources) {
  struct Members {
    Float3 reference{};
    Float3 position_sum{};
    Float3 colour_sum{};
    float count = 0.0F;
  };
  std::vector<Members> groups;
  for (const TorchSource& s : sources) {
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Members& g) {
      return distance(g.reference, s.position) < kTorchClusterDistance;
    });
    if (group == groups.end()) {
      groups.push_back({s.position, {}, {}, 0.0F});
      // push_back may move the storage, so the iterator is taken again from the end.
      group = groups.end() - 1;
    }
    for (std::size_t c = 0; c < 3; ++c) {
      group->position_sum[c] += s.position[c];
      group->colour_sum[c] += s.colour[c];
    }
    group->count += 1.0F;
  }
  std::vector<TorchCluster> clusters;
  for (const Members& g : groups) {
    const Float3 p = {g.position_sum[0] / g.count, g.position_sum[1] / g.count,
                      g.position_sum[2] / g.count};
    TorchCluster c;
    c.position = {-p[0], p[1] + 1.0F, p[2]};
    c.colour = {g.colour_sum[0] / g.count, g.colour_sum[1] / g.count, g.colour_sum[2] / g.count};
    c.phase = std::abs(std::sin(p[2] * 78.233F + p[0] * 12.9898F)) * 6.2831855F;
    clusters.push_back(c);
  }
  return clusters;
}

std::vector<PointLight> collect_point_lights(const LightInputs& in, TorchCache& cache) {
  std::vector<PointLight> lights;
  for (const EffectLightSource& e : in.effects) {
    if (e.free) continue;
    const float radius = f32_at(e.record, kRadiusAt);
    const float end_time = f32_at(e.record, kEndTimeAt);
    // Written as negated comparisons so that a NaN radius or end time is skipped too.
    if (!(radius > 0.0F) || !(end_time > 0.0F)) continue;
    lights.push_back(
        {{-e.position[0], e.position[1] + 1.0F, e.position[2], radius},
         {f32_at(e.record, 0), f32_at(e.record, 4), f32_at(e.record, 8), kEffectAttenuation}});
  }
  for (const GameLight& g : in.game_lights) {
    lights.push_back({{-g.position[0], g.position[1], g.position[2], g.radius},
                      {g.colour[0], g.colour[1], g.colour[2], g.attenuation}});
  }
  std::erase_if(lights, [](const PointLight& l) { return !(l.position[3] > 0.0F); });
  if (in.more_lights) {
    std::erase_if(lights, [&](const PointLight& l) { return !in_view(in.frustum, l); });
  }
  sort_by_distance(lights, in.eye);
  const std::size_t cap = in.more_lights ? kMoreLights : kOriginalLights;
  // Cut after sorting, so with an eye given the farthest lights go. Torches then fill only what is
  // left: with a cap of 8 and 6 lights kept, the first two torches get in.
  if (lights.size() > cap) lights.resize(cap);
  if (in.torch_lights) {
    for (const PointLight& t : torch_lights(in, cache)) {
      if (lights.size() >= cap) break;
      lights.push_back(t);
    }
  }
  if (in.disabled) lights.clear();
  return lights;
}

bool lights_changed(std::span<const PointLight> last, std::span<const PointLight> next) {
  if (last.size() != next.size()) return true;
  for (std::size_t i = 0; i < last.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      if (last[i].position[c] != next[i].position[c] || last[i].colour[c] != next[i].colour[c]) {
        return true;  // a NaN is never equal
      }
    }
  }
  return false;
}

std::vector<TorchSource> torch_sources(engine::World& world) {
  std::vector<TorchSource> sources;
  for (auto [emitter] : world.query<const Emitter&>()) {
    if (emitter.light_flag != 0) sources.push_back({emitter.position, emitter.light_colour});
  }
  return sources;
}

engine::gpu::GpuResult<void> refresh_point_lights(const LightInputs& in, SceneLights& state,
                                                  engine::gpu::Device* device) {
  std::vector<PointLight> lights = collect_point_lights(in, state.cache);
  if (!lights_changed(state.uploaded, lights)) return {};
  if (device != nullptr) {
    auto written = client::render::write_point_lights(*device, lights);
    if (!written) return written;
  }
  // Reached after a successful write or with no device. A failed write leaves the old list in
  // place, so the same lights still count as changed on the next call.
  state.uploaded = std::move(lights);
  return {};
}

}  // namespace zef::play
