// Verify of an installed data folder against its own copies of the
// reference files: every copied disc file ("disc/" + its profile path) and
// every extracted archive file ("wad/" + its manifest "output_file") is
// hashed and compared with the profile's and the catalog's digests (never
// the manifest's own). Files that are missing, unreadable or different are
// listed, disc files first, each list in its document's order. Nothing is
// written.
//
// Only paths that stay inside the data folder are opened: a profile path
// that is not a plain disc path is listed as differing without being
// opened, and a manifest "output_file" that is not an entry file name of the
// extractor's form is a bad manifest entry ("manifest file").
//
// The verify command writes one "verify" event and, when any file differs,
// fails with "<count> installed files differ".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zef/install/error.hpp"
#include "zef/install/event.hpp"

namespace zef::install {

struct VerifyReport {
  std::uint64_t checked = 0;           // "copy" files + catalog entries
  std::vector<std::string> differing;  // "disc/..." then "wad/...", then "config.json"
  // Why "config.json" does not load, when it does not.
  std::optional<std::string> config_error;
  bool operator==(const VerifyReport&) const = default;
};

namespace install {

ImportResult<VerifyReport> verify_install(const std::filesystem::path& data_dir);

// {"checked":..,"differing":[..],"event":"verify"}
Event verify_event(const VerifyReport& report);

}  // namespace install
}  // namespace zef::install
