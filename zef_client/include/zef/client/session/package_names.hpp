// The names the scene takes from the session: the packages of the current
// level's scene (the level's package list, then each player's character
// package once) and the objects the players' characters bring.
#pragma once

#include <string>
#include <vector>

#include "zef/client/scene/package_assets.hpp"
#include "zef/client/session/level_session.hpp"

namespace zef::play {

// `level_package_names` of the current level, then the character package of
// slots 0-3 that the list does not hold yet.
std::vector<std::string> scene_package_names(const LevelSession& session,
                                             const PackageStore& store);

// Per occupied slot 0-3: its own object names, then those of the package
// stored under its character package's name; duplicates kept.
std::vector<std::string> character_object_names(const PackageStore& store);

}  // namespace zef::play
