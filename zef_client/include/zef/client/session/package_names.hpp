// The objects the players' characters bring to the scene.
#pragma once

#include <string>
#include <vector>

#include "zef/client/scene/package_assets.hpp"
#include "zef/client/session/level_session.hpp"

namespace zef::play {

// Per occupied slot 0-3: its own object names, then those of the package
// stored under its character package's name; duplicates kept.
std::vector<std::string> character_object_names(const PackageStore& store);

}  // namespace zef::play
