// Texture modifiers of a tree's texture-modifier nodes and their frames on a
// posed model. Stand-ins until the HUD code builds them: no modifiers, and
// applying a list changes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/entity.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

struct NodeTexmod {
  std::size_t node = 0;
  formats::TexmodEntry entry;
};

std::vector<NodeTexmod> tree_node_texmods(std::span<const std::uint8_t> anim_bytes,
                                          const formats::AnimTree& tree);

void apply_node_texmods(std::span<const NodeTexmod> texmods, const PackageAssets& assets,
                        std::int32_t frame, std::uint16_t sequence,
                        std::span<const std::pair<engine::Entity, std::size_t>> posed,
                        client::render::MaterialStore& materials);

}  // namespace zef::play
