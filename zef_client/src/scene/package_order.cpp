/*
 * Settles the order in which packages are searched: first a duplicate-free list of wanted names,
 * then the loaded packages picked in that order with the remaining ones behind.
 */
#include "zef/client/scene/package_order.hpp"

#include <algorithm>
#include <set>

#include "zef/client/session/session_helpers.hpp"

namespace zef::play {

// A repeated name keeps its first position, so the fixed packages stay ahead of those from the
// level and the characters.
std::vector<std::string> active_package_set(const LevelEntry& level, const PackageStore& store) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  const auto add = [&](const std::string& name) {
    if (seen.insert(name).second) names.push_back(name);
  };
  for (const char* fixed : {"STATIC", "WEAPONS", "POWERUPS"}) add(fixed);
  for (const std::string& name : level_package_names(level.items, level.monsters, level.critters)) {
    add(name);
  }
  add(kLevelAssets);
  for (const auto& slot : store.characters) {
    if (!slot) continue;
    add(slot->package_name);
    add(slot->second_name);
  }
  return names;
}

// The pointers refer into assets, which must outlive the result. Names without a loaded package
// are skipped.
std::vector<std::pair<std::string, const PackageAssets*>> ordered_packages(
    const PackageAssetMap& assets, const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, const PackageAssets*>> order;
  std::set<std::string> listed;
  for (const std::string& name : names) {
    const auto found = assets.packages.find(name);
    if (found == assets.packages.end() || !listed.insert(name).second) continue;
    order.emplace_back(name, &found->second);
  }
  for (const auto& [name, package] : assets.packages) {
    if (!listed.contains(name)) order.emplace_back(name, &package);
  }
  return order;
}

}  // namespace zef::play
