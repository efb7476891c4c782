// The order in which scene systems look a model up across packages: the
// active package set (the fixed packages, the current level's, the level's
// own meshes and the players' character packages) and the walk over the
// built packages that visits that set first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zef/client/config/config.hpp"
#include "zef/client/scene/package_assets.hpp"

namespace zef::play {

// "STATIC", "WEAPONS", "POWERUPS", the level's package names, "#LEVEL",
// then each filled player slot's two packages; first occurrences only.
std::vector<std::string> active_package_set(const LevelEntry& level, const PackageStore& store);

// The built packages named in `names`, in that order (names without assets
// skipped), then every other one in byte order of its name.
std::vector<std::pair<std::string, const PackageAssets*>> ordered_packages(
    const PackageAssetMap& assets, const std::vector<std::string>& names);

}  // namespace zef::play
