// Texture modifiers of model trees, evaluated per model instance.
//
// A tree's kind-3 nodes carry texture-modifier entries in the package's ANIM
// bytes; `collect_texmods` turns them into `TexmodItem`s once per tree.
// `apply_texmods` evaluates a list at one whole animation frame for one
// model instance and files the result in the frame's looks: fades multiply
// into the mesh's alpha factor, UV items set its coordinate transform and
// flipbooks add a texture swap. Nothing is reported: a missing texture or a
// clip that does not play only skips the item.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/entity.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

// Kinds below 0 of a modifier; 0 and above name a flipbook's first texture.
inline constexpr std::int32_t kTexmodFadeOut = -5;
inline constexpr std::int32_t kTexmodFadeIn = -4;
inline constexpr std::int32_t kTexmodScaleV = -3;
inline constexpr std::int32_t kTexmodScaleU = -2;

// Play modes of an item.
inline constexpr std::uint8_t kTexmodOnce = 0;
inline constexpr std::uint8_t kTexmodLoop = 1;
inline constexpr std::uint8_t kTexmodFollowsTime = 2;  // clip and looping ignored

struct TexmodItem {
  std::vector<std::uint64_t> nodes;  // tree nodes whose meshes it changes
  std::uint64_t clip = 0;
  std::uint8_t mode = kTexmodFollowsTime;
  std::int32_t texture = 0;  // the texture a flipbook replaces
  std::int32_t kind = -1;
  std::int32_t rate = 0;    // animation frames per step
  std::int16_t frames = 0;  // steps
  std::int16_t start = 0;   // animation frame of the first step
  bool operator==(const TexmodItem&) const = default;
};

// One mesh entity of a model instance and the tree node it belongs to.
struct TexmodTarget {
  engine::Entity mesh;
  std::uint64_t node = 0;
};

// Node flag (the node's `extra` word) that stops `mark_subtree` below a node.
inline constexpr std::uint32_t kStopNodeFlag = 0x10;

// One item per kind-3 node of the tree whose entry reads, in node order:
// the entry at the tree's table (tree offset + its first word) plus the
// node's info offset. The item changes the meshes of the node's parent (a
// root's own). Empty when the tree's first word lies outside the bytes.
std::vector<TexmodItem> collect_texmods(std::span<const std::uint8_t> anim_bytes,
                                        const formats::AnimTree& tree);

// A model package's texture table and the texture numbers its flipbooks
// never swap in.
struct TexmodTextures {
  const std::map<std::uint16_t, engine::ImageHandle>& images;
  const std::set<std::uint16_t>& never_swapped;
};

// The package's textures; no texture of a package is kept from swaps.
TexmodTextures texmod_textures(const PackageAssets& package);

// Evaluates the items at whole frame `time` while `clip` plays, over the
// instance's meshes, into `looks`.
void apply_texmods(std::span<const TexmodItem> items, const TexmodTextures& package,
                   std::int32_t time, std::uint16_t clip, std::span<const TexmodTarget> targets,
                   LookOverrides& looks);

// map[start] = value, then the same for the children of `start` in node
// order by id: none when the lowest-id child has kStopNodeFlag, otherwise
// every child without it, and so on down.
void mark_subtree(std::span<const formats::AnimNode> nodes, std::uint64_t start,
                  std::uint16_t value, std::map<std::uint64_t, std::uint16_t>& map);

}  // namespace zef::play
