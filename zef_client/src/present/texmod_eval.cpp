/*
 * Evaluates texture animation items and files their effect on meshes in LookOverrides.
 * collect_texmods reads items from an ANIM tree's bytes; apply_texmods works out each item's local
 * frame and turns it into a fade, a UV transform or a texture swap for the targets whose node the
 * item names. Fades multiply and swaps append onto what an entry already holds, while a UV
 * transform replaces it, so item order matters and a second pass over the same entries compounds.
 * mark_subtree stands apart and gives one value to a node and its descendants.
 */
#include "zef/client/present/texmod_eval.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zef/client/present/fades.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::play {
namespace {

constexpr std::int16_t kTexmodNodeKind = 3;
constexpr std::int64_t kLastTexture = 0xFFFF;
constexpr float kFullAlpha = 255.0F;

// The console's float steps, with the host's operation for non-finite
// operands (and for a step the console cannot take).
float exact_div(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return a / b;
  const core::ps2fpu::Result r = core::ps2fpu::div(a, b);
  return r ? *r : a / b;
}
float exact_sub(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return a - b;
  const core::ps2fpu::Result r = core::ps2fpu::add(a, -b);
  return r ? *r : a - b;
}
float exact_mul(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return a * b;
  const core::ps2fpu::Result r = core::ps2fpu::mul(a, b);
  return r ? *r : a * b;
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The alpha factor of a fade at item-local frame d.
float fade_of(const TexmodItem& item, std::int64_t d) {
  // The ramp h runs from 0 to 1 over item.frames and is reversed for kTexmodFadeIn. With 10 frames
  // at d = 5, h is 0.5, and 127.5 is cut to 127 before fade_factor gets it. Before frame 1, or
  // without a positive frame count, h stays 0.
  float h = 0.0F;
  if (d >= 1 && item.frames >= 1) {
    h = item.frames > d ? exact_div(static_cast<float>(d), static_cast<float>(item.frames)) : 1.0F;
  }
  if (item.kind == kTexmodFadeIn) h = exact_sub(1.0F, h);
  const float a = exact_mul(h, kFullAlpha);
  // NaN is caught first, because clamp passes it through and casting it to an integer is
  // undefined.
  return fade_factor(std::isnan(a) ? 0
                                   : static_cast<std::int32_t>(std::clamp(a, 0.0F, kFullAlpha)));
}

// (scale, add) of a UV item at local frame g and item-local frame d.
std::array<float, 2> uv_of(const TexmodItem& item, std::int64_t g, std::int64_t d) {
  const auto f = static_cast<float>(item.frames);
  const auto r = static_cast<float>(item.rate);
  const float m = std::min(f, r);
  // With the smaller of the two at zero there is no ramp: the scale is 0 and the offset cycles on
  // g, not d. For 8 frames, rate 0 and g = 19 it is 3 / 8 = 0.375.
  if (m == 0.0F) {
    const std::int64_t n = item.frames;
    if (n == 0) return {0.0F, 0.0F};
    return {0.0F, static_cast<float>(g % n) / f};
  }
  if (d < 1) return {0.0F, 0.0F};
  const auto dd = static_cast<float>(d);
  const float ratio = f / m;
  // Worked for 8 frames and rate 4, so m = 4 and ratio = 2: d = 2 gives z = -2.5, w = 1 and
  // returns {3.5, -2.5}; d = 6 gives z = -0.5, w = 1.5 and {2, -0.5}; d = 10 gives z = 0.5, w = 2
  // and {1.5, 0.5}. From d = 12 on it rests at {1, 1}.
  float z = 0.0F;
  float w = 0.0F;
  if (dd < m) {
    z = (1.0F + ratio) * (dd / m) - 2.0F * ratio;
    w = 1.0F;
  } else if (f < r) {
    return {1.0F, 0.0F};
  } else if (f > dd) {
    // Here dd >= m and f > dd, so the divisor f - m is positive.
    const float q = (dd - m) / (f - m);
    z = (1.0F - ratio) - (1.0F - ratio) * q;
    w = (ratio - 1.0F) * q + 1.0F;
  } else {
    z = dd < m + f ? (dd - f) / m : 1.0F;
    w = ratio;
  }
  return {w - z, z};
}

bool names_node(const TexmodItem& item, std::uint64_t node) {
  return std::ranges::find(item.nodes, node) != item.nodes.end();
}

}  // namespace

std::vector<TexmodItem> collect_texmods(std::span<const std::uint8_t> anim_bytes,
                                        const formats::AnimTree& tree) {
  std::vector<TexmodItem> items;
  const std::uint64_t at = tree.offset;
  if (at + 4 > anim_bytes.size()) return items;
  // Both offsets are relative: the tree's first word leads from the tree to the table, and
  // info_offset leads from the table to the entry. Signed arithmetic lets a negative result be
  // skipped before the cast.
  const std::int64_t table = static_cast<std::int64_t>(at) + le32(anim_bytes, at);
  for (const formats::AnimNode& node : tree.nodes) {
    if (node.kind != kTexmodNodeKind) continue;
    const std::int64_t entry_at = table + node.info_offset;
    if (entry_at < 0) continue;
    const auto entry =
        formats::animation::parse_texmod(anim_bytes, static_cast<std::uint64_t>(entry_at));
    if (!entry) continue;
    TexmodItem item;
    // The item acts on the node's parent; a node without one stands for itself.
    item.nodes = {node.parent >= 0 ? static_cast<std::uint64_t>(node.parent) : node.index};
    item.mode = kTexmodFollowsTime;
    item.texture = entry->values[0];
    item.kind = entry->values[1];
    item.rate = entry->values[2];
    item.frames = entry->pair[0];
    item.start = entry->pair[1];
    items.push_back(std::move(item));
  }
  return items;
}

TexmodTextures texmod_textures(const PackageAssets& package) {
  static const std::set<std::uint16_t> kNone;
  return {package.images_by_number, kNone};
}

void apply_texmods(std::span<const TexmodItem> items, const TexmodTextures& package,
                   std::int32_t time, std::uint16_t clip, std::span<const TexmodTarget> targets,
                   LookOverrides& looks) {
  for (const TexmodItem& item : items) {
    std::int64_t g = time;
    if (item.mode != kTexmodFollowsTime) {
      if (item.clip != clip) continue;
      // The product is formed in 64 bits. A time equal to the length is not wrapped: with length
      // 20, time 20 stays 20 and time 43 becomes 3.
      const std::int64_t length = std::int64_t{item.frames} * item.rate;
      if (item.mode == kTexmodLoop && length > 1 && length < time) g = time % length;
    }
    const std::int64_t d = g - item.start;

    if (item.kind == kTexmodFadeOut || item.kind == kTexmodFadeIn) {
      const float f = fade_of(item, d);
      for (const TexmodTarget& t : targets) {
        if (!names_node(item, t.node)) continue;
        std::optional<float>& fade = looks.entries[t.mesh].fade;
        fade = fade.value_or(1.0F) * f;
      }
    } else if (item.kind == kTexmodScaleV || item.kind == kTexmodScaleU) {
      const auto [s, o] = uv_of(item, g, d);
      const std::array<float, 4> uv = item.kind == kTexmodScaleU
                                          ? std::array<float, 4>{s, o, 1.0F, 0.0F}
                                          : std::array<float, 4>{1.0F, 0.0F, s, o};
      for (const TexmodTarget& t : targets) {
        if (names_node(item, t.node)) looks.entries[t.mesh].uv_xform = uv;
      }
    } else if (item.kind >= 0) {
      std::int64_t k = 0;
      if (d >= 0) {
        const std::int64_t q = item.rate > 0 ? d / item.rate : d;
        // Moves on one texture every rate frames and holds the last: kind 120, rate 4 and 3 frames
        // show 122 at d = 9 and still at d = 50.
        k = std::min<std::int64_t>(q, std::int64_t{item.frames} - 1);
      }
      const std::int64_t shown = std::int64_t{item.kind} + k;
      // The ranges are tested before the casts to 16 bits below, which would fold a number outside
      // them onto another texture.
      if (item.texture > kLastTexture || shown > kLastTexture) continue;
      if (item.texture < 0 || shown < 0) continue;
      if (package.never_swapped.contains(static_cast<std::uint16_t>(shown))) continue;
      const auto replaced = package.images.find(static_cast<std::uint16_t>(item.texture));
      const auto image = package.images.find(static_cast<std::uint16_t>(shown));
      if (replaced == package.images.end() || image == package.images.end()) {
        continue;
      }
      for (const TexmodTarget& t : targets) {
        if (!names_node(item, t.node)) continue;
        looks.entries[t.mesh].texture_swaps.emplace_back(replaced->second, image->second);
      }
    }
  }
}

void mark_subtree(std::span<const formats::AnimNode> nodes, std::uint64_t start,
                  std::uint16_t value, std::map<std::uint64_t, std::uint16_t>& map) {
  std::vector<std::uint64_t> stack{start};
  std::vector<bool> seen(nodes.size(), false);
  while (!stack.empty()) {
    const std::uint64_t id = stack.back();
    stack.pop_back();
    map[id] = value;
    std::vector<const formats::AnimNode*> children;
    for (const formats::AnimNode& node : nodes) {
      if (node.parent >= 0 && static_cast<std::uint64_t>(node.parent) == id) {
        children.push_back(&node);
      }
    }
    if (children.empty()) continue;
    std::ranges::sort(children, {}, &formats::AnimNode::index);
    // The sort matters here: a stop flag on the child with the lowest index cuts off all its
    // siblings too, while a flag on a later child drops only that child and the walk through it.
    if ((static_cast<std::uint32_t>(children.front()->extra) & kStopNodeFlag) != 0) continue;
    for (const formats::AnimNode* child : children) {
      if ((static_cast<std::uint32_t>(child->extra) & kStopNodeFlag) != 0) continue;
      // A malformed table that loops back is walked once.
      const std::size_t slot = static_cast<std::size_t>(child - nodes.data());
      if (seen[slot]) continue;
      seen[slot] = true;
      stack.push_back(child->index);
    }
  }
}

}  // namespace zef::play
