// Tree poses: every node of one animation tree of a parsed ANIM file in
// model space, at one frame of one sequence. Skeletal nodes are sampled from
// their key tracks and composed over their rest positions; static nodes (when
// accepted) are their rest translation. Parents are composed before their
// children whatever the node order. A pure function: nothing is kept.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zef/engine/math.hpp"
#include "zef/formats/animation.hpp"

namespace zef::client {

// The model-space matrix of every node, in node order. Errors: "tree index",
// "pose evaluation supports skeletal nodes only", "non-finite presentation
// transform", "pose evaluation: parent cycle", and the key reader's, the
// sampler's and the channel composer's own texts.
std::expected<std::vector<engine::Mat4>, std::string> evaluate_tree_pose(
    const formats::AnimFile& set, std::size_t tree, std::span<const std::uint8_t> anim_bytes,
    std::uint32_t sequence, float frame, bool static_nodes);

// Tree 0 with skeletal nodes only.
std::expected<std::vector<engine::Mat4>, std::string> evaluate_first_pose(
    const formats::AnimFile& set, std::span<const std::uint8_t> anim_bytes, std::uint32_t sequence,
    float frame);

}  // namespace zef::client
