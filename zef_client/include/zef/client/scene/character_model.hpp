// Character models: a player's appearance (colour, class, tier, skin variant)
// loaded as the model package with its rig tree, the class's clip set, the
// effects package and the thrown missile's object. Packages are found by
// catalog label only; a skin name read from the executable is a label part,
// never a file path.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/hd/packages.hpp"
#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

inline constexpr std::uint32_t kLastClass = 16;
inline constexpr std::uint64_t kLastColour = 3;

struct Appearance {
  std::uint64_t colour = 0;
  std::uint32_t class_number = 0;
  std::uint32_t tier = 0;
  std::uint32_t variant = 0;  // executable address of a skin name, 0 for none
  bool operator==(const Appearance&) const = default;
};

struct Missile {
  std::string package;
  std::string object;
  bool operator==(const Missile&) const = default;
};

struct CharacterModel {
  client::LoadedPackage package;
  formats::AnimFile rig;    // exactly one tree
  formats::AnimFile clips;  // its first tree is the clip tree
  std::vector<std::uint8_t> clip_bytes;
  std::string model_package;
  std::string effects_package;
  Missile missile;
  Appearance appearance;
};

struct LoadedCharacter {
  CharacterModel model;
  client::LoadedPackage model_copy;
  client::LoadedPackage effects;
};

// The four player slots (an engine resource).
struct PlayerCharacters {
  std::array<std::optional<CharacterModel>, 4> slots;
};

// "war" .. "sum" by class; "" above 16.
std::string_view class_code(std::uint32_t class_number);
// Class n below 8, else n - 8.
std::uint32_t base_class(std::uint32_t class_number);
// "YEL", "BLU", "RED", "GRE"; "YEL" above 3.
std::string_view colour_code(std::uint64_t colour);

struct CharacterPaths {
  std::string model;
  std::string effects;
  std::string clips;
  bool operator==(const CharacterPaths&) const = default;
};

// The skin name wins over the tier form.
CharacterPaths character_paths(const Appearance& appearance,
                               const std::optional<std::string>& skin_name);

// The 8 bytes at the variant address up to a zero byte; none when the
// executable or the address cannot be read.
std::optional<std::string> skin_name(std::span<const std::uint8_t> executable,
                                     std::uint32_t address);

// The missile's package and object; "missile desc" for a class without an
// entry or an entry under 3 bytes without a zero byte.
std::expected<Missile, std::string> missile_of(std::span<const std::vector<std::uint8_t>> descs,
                                               const Appearance& appearance,
                                               const CharacterPaths& paths);

// Nodes of `tree` whose name is in `names`.
std::size_t count_names_in_set(const formats::AnimTree& tree, const std::set<std::string>& names);

struct RigChoice {
  std::size_t tree = 0;
  std::size_t score = 0;
};
// The highest score, the later tree on equal scores; none without trees.
std::optional<RigChoice> best_rig_tree(std::span<const formats::AnimTree> trees,
                                       const std::set<std::string>& names);

std::expected<LoadedCharacter, std::string> load_character_rig(const LevelData& level,
                                                               const Appearance& appearance);

// Loads and installs in `slot` (0..3); the packages' assets and records are
// added only when their names are new. A failure changes nothing.
std::expected<void, std::string> install_character_model(
    const LevelData& level, PlayerCharacters& characters, PackageStore& store,
    PackageAssetMap& assets, AssetStores& stores, std::size_t slot, const Appearance& appearance);

}  // namespace zef::play
