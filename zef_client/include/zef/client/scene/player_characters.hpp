// Player character data: the packages a player's character uses, the clip
// table, and the class's player data with the trees of its tree package.
// Computes values only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

inline constexpr std::size_t kPlayerRecordSize = 11'008;

// Which packages a player's character uses.
struct CharacterAppearance {
  std::string package;       // the character package
  std::string tree_package;  // the package holding the class's trees
};

struct ClassTree {
  std::string name;
  std::uint32_t word = 0;  // the first sequence's frame count and rate
  std::int16_t looping = 0;
  bool operator==(const ClassTree&) const = default;
};

struct PlayerData {
  core::ClassData data;
  std::vector<std::uint8_t> extra1;
  std::vector<std::uint8_t> extra2;
  std::vector<ClassTree> trees;
};

struct ClipPosition {
  std::int64_t position = -1;  // the sequence of that name in the first tree
  std::int16_t frames = 0;
  bool operator==(const ClipPosition&) const = default;
};

using Appearances = std::array<std::optional<CharacterAppearance>, 4>;

// Per name: the first sequence of that name in the first tree; empty
// without trees.
std::vector<ClipPosition> clip_positions(std::span<const std::string> names,
                                         const formats::AnimFile& anim);

std::expected<PlayerData, std::string> load_class_data(const LevelData& level,
                                                       std::uint32_t class_number);

PlayerData attach_character_trees(PlayerData data, const Appearances& appearances,
                                  const PackageStore& store, std::size_t slot);

}  // namespace zef::play
