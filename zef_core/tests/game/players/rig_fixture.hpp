// A player rig made in code for the parenting and team-move tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/formats/animation.hpp"
#include "zef/testkit/anim_builder.hpp"

namespace zef::core {

// A rig of `count` nodes in one chain, node i a child of node i - 1, each
// one unit along x from its parent (the root at (0, 1, 0)).
inline PlayerRig chain_rig(std::size_t count) {
  testkit::AnimTreeFields tree;
  tree.name = "rig";
  testkit::AnimSequenceFields idle;
  idle.name = "idle";
  idle.frame_count = 2;
  tree.sequences.push_back(idle);
  PlayerRig rig;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = static_cast<std::int32_t>(i) - 1;
    testkit::AnimNodeFields node;
    node.name = "n" + std::to_string(i);
    node.translation = {i == 0 ? 0.0F : 1.0F, i == 0 ? 1.0F : 0.0F, 0.0F};
    node.parent = parent;
    tree.nodes.push_back(node);
    rig.parents.push_back(parent);
  }
  auto bytes =
      std::make_shared<const std::vector<std::uint8_t>>(testkit::AnimBuilder().tree(tree).build());
  auto file = formats::animation::parse(*bytes);
  EXPECT_TRUE(file.has_value());
  rig.anim = std::make_shared<const formats::AnimFile>(std::move(*file));
  rig.bytes = bytes;
  return rig;
}

}  // namespace zef::core
