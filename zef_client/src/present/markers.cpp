/*
 * Returns an error for any arguments, so callers that test the result get no matrices to place.
 */
#include "zef/client/present/markers.hpp"

namespace zef::client {

std::expected<std::vector<engine::Mat4>, std::string> evaluate_tree_pose(
    const formats::AnimFile&, std::uint64_t, std::span<const std::uint8_t>, std::uint32_t, float,
    bool) {
  return std::unexpected(std::string("pose evaluation is not available"));
}

}  // namespace zef::client
