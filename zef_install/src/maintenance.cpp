/*
 * Produces two JSON documents: a profile of a disc image and a catalogue of archive entries. Each
 * command reads its JSON input, passes it to a builder in the main namespace that writes no files,
 * and writes the output only after the builder succeeds. The disc profile is measured from the
 * image and then checked against an expected profile for two files, while the catalogue is a
 * reduced copy of its input with a note on the names' source.
 */
#include "zef/install/maintenance.hpp"

#include <algorithm>
#include <array>

#include "file_io.hpp"
#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/install/commands.hpp"

namespace zef::install {

namespace {

using nlohmann::json;

// The fixed files make-supported measures first, in order.
struct FixedFile {
  std::string_view path;
  // Copied unchanged into the "use" field of the file's profile entry.
  std::string_view use;
};
constexpr std::array<FixedFile, 3> kFixedFiles = {{
    {"SLUS_391.58", "copy"},
    {"WAD.BIN", "extract"},
    {"IRX/ZRQ.IRX", "copy"},
}};
// Both names must also appear in kFixedFiles: check_profile_file looks them up among the measured
// files and reports a difference when one is not listed.
constexpr std::string_view kExecutable = "SLUS_391.58";
constexpr std::string_view kArchive = "WAD.BIN";

// object[key], or null when the value is no object or has no such member.
json member(const json& object, std::string_view key) {
  // The result is a copy, so calls can be nested without dangling. A missing outer member becomes
  // null, which the inner call treats as no object, so the whole chain gives null instead of
  // throwing.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}


ImportResult<> write_output(const std::filesystem::path& path, std::string_view text) {
  if (auto written = file_io::write_file(path, text, file_io::Create::Replace); !written) {
    return path_error(path, written.error());
  }
  return {};
}

}  // namespace

namespace main {

bool is_movie_path(std::string_view path) {
  return path.size() >= 5 && (path.starts_with("MPEG/") || path.starts_with("MPEG2/")) &&
         path.ends_with(".PSS");
}

// Compares the measured hash of one file with the hash stored under key in the profile. A missing
// file, a missing expected hash and a different hash all give the same error.
ImportResult<> check_profile_file(const json& files, std::string_view disc_path,
                                  const json& profile, std::string_view key) {
  const auto differs = [&] {
    return import_error(std::string(disc_path) + " differs from the profile");
  };
  if (!files.is_array()) return differs();
  const auto file = std::find_if(files.begin(), files.end(), [&](const json& f) {
    // The type is tested before get, which throws on a value that is not a string.
    const json path = member(f, "path");
    return path.is_string() && path.get<std::string>() == disc_path;
  });
  if (file == files.end()) return differs();
  const json expected = member(member(profile, key), "sha256");
  // The null test matters because two missing hashes are both null and would compare equal. The
  // comparison is exact, so the case of the hex digits counts.
  if (expected.is_null() || member(*file, "sha256") != expected) return differs();
  return {};
}

// Keeps these four fields and drops the rest. A field the element lacks is written as null, so the
// four keys are present in each entry.
json build_catalog_entry(const json& element) {
  return {{"index", member(element, "index")},
          {"path_hash", member(element, "path_hash")},
          {"decoded_sha256", member(element, "decoded_sha256")},
          {"proposed_names", member(element, "proposed_names")}};
}

// Works on an image only, since the movie list comes from the image's own entries; any other kind
// of source is refused.
ImportResult<SupportedDiscProfile> supported_profile(DiscSource& source, const json& profile) {
  const auto* image = std::get_if<formats::IsoImage>(&source.kind);
  if (!image) return import_error("make-supported reads an image");

  // The paths are owned copies, while the use strings are views of literals. Fixed files come
  // first and movies follow in image order, which is also the order in the output.
  std::vector<std::pair<std::string, std::string_view>> listed;
  for (const FixedFile& f : kFixedFiles) listed.emplace_back(f.path, f.use);
  for (const formats::IsoEntry& entry : image->entries) {
    if (!entry.directory && is_movie_path(entry.path)) listed.emplace_back(entry.path, "copy");
  }

  json files = json::array();
  for (const auto& [path, use] : listed) {
    // Checked before the read, so a path that fails the test is neither read nor written into the
    // profile.
    if (!install::is_plain_disc_path(path)) {
      return import_error("unsafe disc path " + debug_quoted(path));
    }
    const auto bytes = source::read_file(source, path);
    if (!bytes) return std::unexpected(bytes.error());
    // Size and hash come from the same bytes in memory, so they describe the same content.
    files.push_back(
        {{"path", path}, {"size", bytes->size()}, {"sha256", sha256_hex(*bytes)}, {"use", use}});
  }

  // Must follow the loop, because the check reads the hashes just measured into files.
  if (auto ok = check_profile_file(files, kExecutable, profile, "executable"); !ok)
    return std::unexpected(ok.error());
  if (auto ok = check_profile_file(files, kArchive, profile, "archive"); !ok)
    return std::unexpected(ok.error());

  // profile_id and image_sha256 are taken over from the input profile, not measured here, and are
  // null when it lacks them.
  return json{{"schema_version", 1},
              {"title", kDefaultTitle},
              {"serial", kDefaultSerial},
              {"region", "NTSC-U"},
              {"profile_id", member(profile, "profile_id")},
              {"image_sha256", member(member(profile, "image"), "sha256")},
              {"note", kProfileNote},
              {"files", std::move(files)}};
}

std::string names_source(std::string_view origin, std::string_view revision) {
  return "Proposed names come from an outside archive name dictionary (origin: " +
         std::string(origin) + "; revision: " + std::string(revision) +
         "; MIT licence), matched to entries by path hash; see THIRD_PARTY.md.";
}

// Requires an entries array plus a non-empty origin and revision, since names_source builds its
// sentence from those two. A missing source_sha256 is passed on as null.
ImportResult<ArchiveCatalog> archive_catalog(const json& input) {
  const json entries = member(input, "entries");
  if (!entries.is_array()) return import_error("entries");
  const json dictionary = member(input, "names_dictionary");
  const json origin = member(dictionary, "origin");
  const json revision = member(dictionary, "revision");
  // Tests the type before calling get_ref, which throws on other types; the get_ref calls further
  // down depend on this check having passed.
  const auto text = [](const json& value) {
    return value.is_string() && !value.get_ref<const std::string&>().empty();
  };
  if (!text(origin) || !text(revision)) {
    return import_error("names_dictionary: origin and revision");
  }
  json mapped = json::array();
  // Order and count are kept: an element that is no object still yields an entry, with four nulls.
  for (const json& element : entries) mapped.push_back(build_catalog_entry(element));
  return json{{"schema_version", 1},
              {"source_sha256", member(input, "source_sha256")},
              {"names_source", names_source(origin.get_ref<const std::string&>(),
                                            revision.get_ref<const std::string&>())},
              {"entries", std::move(mapped)}};
}

}  // namespace main

namespace commands {

// Any failure returns before write_output, so a file already at out is left alone unless the whole
// document could be built.
ImportResult<> make_supported(const std::filesystem::path& source_path,
                              const std::filesystem::path& profile_path,
                              const std::filesystem::path& out) {
  const auto profile = install::read_json_file(profile_path);
  if (!profile) return std::unexpected(profile.error());
  auto source = source::open_source(source_path);
  if (!source) return std::unexpected(source.error());
  const auto document = main::supported_profile(*source, *profile);
  if (!document) return std::unexpected(document.error());
  return write_output(out, install::profile_text(*document));
}

ImportResult<> make_catalog(const std::filesystem::path& input_path,
                            const std::filesystem::path& out) {
  const auto input = install::read_json_file(input_path);
  if (!input) return std::unexpected(input.error());
  const auto document = main::archive_catalog(*input);
  if (!document) return std::unexpected(document.error());
  return write_output(out, install::catalog_text(*document));
}

}  // namespace commands
}  // namespace zef::install
