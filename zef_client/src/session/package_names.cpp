/*
 * Collects object names slot by slot: a filled character slot gives its own names, then those its
 * package defines if the store has that package, with repeats kept.
 */
#include "zef/client/session/package_names.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/client/session/session_helpers.hpp"

namespace zef::play {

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
