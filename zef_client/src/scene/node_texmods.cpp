/*
 * Both functions ignore their unnamed arguments: asking for node modifiers yields an empty list,
 * and applying them leaves the material store unchanged.
 */
#include "zef/client/scene/node_texmods.hpp"

namespace zef::play {

std::vector<NodeTexmod> tree_node_texmods(std::span<const std::uint8_t>, const formats::AnimTree&) {
  return {};
}

void apply_node_texmods(std::span<const NodeTexmod>, const PackageAssets&, std::int32_t,
                        std::uint16_t, std::span<const std::pair<engine::Entity, std::size_t>>,
                        client::render::MaterialStore&) {}

}  // namespace zef::play
