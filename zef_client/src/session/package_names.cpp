#include "zef/client/session/package_names.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/client/session/session_helpers.hpp"

namespace zef::play {

std::vector<std::string> scene_package_names(const LevelSession& session,
                                             const PackageStore& store) {
  ZEF_ASSERT(session.level < session.levels.size(), "current level outside the level list");
  const LevelEntry& entry = session.levels[session.level];
  std::vector<std::string> names = level_package_names(entry.items, entry.monsters, entry.critters);
  for (const auto& slot : store.characters) {
    if (slot && std::ranges::find(names, slot->package_name) == names.end()) {
      names.push_back(slot->package_name);
    }
  }
  return names;
}

std::vector<std::string> character_object_names(const PackageStore& store) {
  std::vector<std::string> names;
  for (const auto& slot : store.characters) {
    if (!slot) continue;
    names.insert(names.end(), slot->object_names.begin(), slot->object_names.end());
    const auto package = store.packages.find(slot->package_name);
    if (package == store.packages.end()) continue;
    for (const auto& d : package->second.objects.definitions) names.push_back(d.name);
  }
  return names;
}

}  // namespace zef::play
