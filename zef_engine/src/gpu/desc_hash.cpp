/*
 * Hashes descriptors by feeding their fields, one after another, into a running 64-bit state.
 * Overloads of Hasher::add break nested structures down to single words, and mix folds each word
 * in. The result depends on field order and on the order of list elements, so the same entries
 * listed differently can hash differently.
 */
#include "gpu/desc_hash.hpp"

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace zef::engine::gpu {
namespace {

class Hasher {
 public:
  template <class T>
  Hasher& add(const T& value) {
    if constexpr (std::is_enum_v<T>) {
      mix(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_same_v<T, float>) {
      // Floats contribute their bit pattern; converting to an integer would turn 0.25 and 0.5 both
      // into 0.
      mix(std::bit_cast<std::uint32_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
      mix(static_cast<std::uint64_t>(value));
    } else {
      mix(std::hash<T>{}(value));
    }
    return *this;
  }
  template <class T>
  Hasher& add(const std::shared_ptr<T>& pointer) {
    // Shared objects are hashed by address, so two separately created modules with equal contents
    // count as different keys.
    mix(reinterpret_cast<std::uintptr_t>(pointer.get()));
    return *this;
  }
  template <class T>
  Hasher& add(const std::optional<T>& value) {
    // The flag goes in first so that an empty optional (0) differs from one holding zero (1, then
    // 0).
    add(value.has_value());
    if (value) add(*value);
    return *this;
  }
  Hasher& add(const BlendComponent& c) { return add(c.src).add(c.dst).add(c.op); }
  Hasher& add(const BlendState& b) { return add(b.colour).add(b.alpha); }
  Hasher& add(const ColourTarget& t) { return add(t.format).add(t.blend).add(t.write_mask); }
  Hasher& add(const VertexAttribute& a) { return add(a.location).add(a.format).add(a.offset); }
  Hasher& add(const SpecConstant& c) { return add(c.id).add(c.value); }
  Hasher& add(const StencilFace& f) {
    return add(f.compare).add(f.fail).add(f.pass).add(f.depth_fail);
  }
  Hasher& add(const StencilState& s) {
    return add(s.front).add(s.back).add(s.read_mask).add(s.write_mask);
  }
  Hasher& add(const DepthBias& b) { return add(b.constant).add(b.slope).add(b.clamp); }
  Hasher& add(const VertexBufferLayout& l) {
    add(l.stride).add(l.step);
    for (const auto& a : l.attributes) add(a);
    return *this;
  }
  Hasher& add(const ShaderStage& s) {
    add(s.module).add(s.entry);
    for (const auto& c : s.constants) add(c);
    return *this;
  }

  std::size_t value() const { return static_cast<std::size_t>(state_); }

 private:
  void mix(std::uint64_t v) {
    // 64-bit FNV-style mixing with a final avalanche per word.
    v *= 0x9e3779b97f4a7c15ull;
    // Multiplication carries only towards higher bits, so this brings the upper half back down
    // into the lower one.
    v ^= v >> 32;
    // Multiplying after each xor makes the order of the words matter; with xor alone, swapping two
    // fields would give the same hash.
    state_ = (state_ ^ v) * 0x100000001b3ull;
  }
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::size_t DescHash::operator()(const SamplerDesc& d) const {
  Hasher h;
  h.add(d.address_u).add(d.address_v).add(d.address_w);
  h.add(d.mag_filter).add(d.min_filter).add(d.mipmap_filter);
  h.add(d.lod_min).add(d.lod_max).add(d.lod_bias).add(d.max_anisotropy).add(d.compare);
  return h.value();
}

std::size_t DescHash::operator()(const BindGroupLayoutDesc& d) const {
  Hasher h;
  h.add(d.label);
  for (const auto& e : d.entries) h.add(e.binding).add(e.kind).add(e.stages);
  return h.value();
}

std::size_t DescHash::operator()(const GraphicsPipelineDesc& d) const {
  Hasher h;
  h.add(d.layout).add(d.vertex).add(d.fragment);
  for (const auto& l : d.vertex_buffers) h.add(l);
  const RenderState& s = d.state;
  h.add(s.topology).add(s.cull).add(s.front_face);
  for (const auto& t : s.colour_targets) h.add(t);
  h.add(s.depth_format).add(s.depth_write).add(s.depth_compare).add(s.sample_count);
  h.add(s.alpha_to_coverage).add(s.stencil).add(s.depth_bias).add(s.depth_clamp);
  return h.value();
}

}  // namespace zef::engine::gpu
