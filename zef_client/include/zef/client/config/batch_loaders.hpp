// The configuration's animation and critter files, loaded before a level
// starts. Both loaders stop at the first failing element and return nothing
// of what they loaded so far.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zef/formats/animation.hpp"
#include "zef/formats/critter.hpp"

namespace zef::play {

// The animations of the names, in their order. A name the map lacks fails
// with "<name> anim path".
std::expected<std::vector<formats::AnimFile>, std::string> load_named_animations(
    const std::vector<std::string>& names,
    const std::map<std::string, std::filesystem::path>& anims);

struct CritterFile {
  std::filesystem::path wad;
  std::optional<std::filesystem::path> anim;
};

struct LoadedCritter {
  formats::CritterData data;
  std::filesystem::path wad;
  std::shared_ptr<const formats::AnimFile> anim;  // null without an animation file
};

std::expected<std::vector<LoadedCritter>, std::string> load_critter_files(
    const std::vector<CritterFile>& entries);

}  // namespace zef::play
