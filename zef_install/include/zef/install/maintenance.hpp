// The maintenance commands, which make the two reference files for the
// people who prepare a release:
//
//   make-supported SOURCE PROFILE OUT  measures a known-good image of the
//       supported disc (a folder is refused) and writes "supported-disc.json":
//       the executable (copy), the archive (extract), the sound-driver module
//       (copy) and every "MPEG/" or "MPEG2/" file ending in ".PSS" (copy, in
//       the image's order), each with its size and SHA-256. PROFILE names the
//       expected executable and archive digests, which must match; its
//       "profile_id" and "image" "sha256" are copied.
//   make-catalog INPUT OUT  turns a prepared list of archive entries into
//       "catalog.json", keeping "index", "path_hash", "decoded_sha256" and
//       "proposed_names" of each element. INPUT's "names_dictionary" holds
//       the "origin" and "revision" of the name dictionary, which the
//       catalog's "names_source" line names.
//
// Copied values are taken unchanged; a missing one is written as null. OUT
// is written once, after every check has passed. Every disc path written
// into a profile is checked to be a plain disc path. Neither command writes
// an event on success.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zef/install/error.hpp"
#include "zef/install/reference.hpp"
#include "zef/install/source.hpp"

namespace zef::install {

inline constexpr std::string_view kProfileNote =
    "Files are checked one by one (a disc read through a drive need not give the image's bytes); "
    "the image hash is informational.";


namespace main {

// True for an image path that make-supported lists as a movie: at least five
// bytes, beginning with "MPEG/" or "MPEG2/" and ending with ".PSS" (exact
// case).
bool is_movie_path(std::string_view path);

// Compares the "sha256" of the first measured file whose "path" is the disc
// path with PROFILE[key]["sha256"] as JSON values; anything but equal fails
// with "<disc path> differs from the profile".
ImportResult<> check_profile_file(const nlohmann::json& files, std::string_view disc_path,
                                  const nlohmann::json& profile, std::string_view key);

// The catalog's object for one INPUT element: exactly "index", "path_hash",
// "decoded_sha256" and "proposed_names", null where missing.
nlohmann::json build_catalog_entry(const nlohmann::json& element);

// The supported-disc profile measured from an image against PROFILE.
ImportResult<SupportedDiscProfile> supported_profile(DiscSource& source,
                                                     const nlohmann::json& profile);

// The credit line of the catalog's proposed names, naming the dictionary's
// origin and revision.
std::string names_source(std::string_view origin, std::string_view revision);

// The catalog made from INPUT; fails with "entries" when INPUT has no
// "entries" array, and with "names_dictionary: origin and revision" when
// INPUT's "names_dictionary" lacks either as a text that is not empty.
ImportResult<ArchiveCatalog> archive_catalog(const nlohmann::json& input);

}  // namespace main
}  // namespace zef::install
