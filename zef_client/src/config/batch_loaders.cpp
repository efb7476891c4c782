/*
 * Reads and parses animation and critter files in batches, in the order of the request. Both
 * loaders go through read_and_parse and stop at the first failure, so a caller gets the complete
 * list or one error text.
 */
#include "zef/client/config/batch_loaders.hpp"

#include "zef/client/config/paths.hpp"

namespace zef::play {
namespace {

// Reduces two error types, one from reading and one from parsing, to plain text. T must match what
// the parser yields on success.
template <class T, class Parse>
std::expected<T, std::string> read_and_parse(const std::filesystem::path& path, Parse parse) {
  auto bytes = client::read_file_bounded(path);
  if (!bytes) return std::unexpected(bytes.error().message);
  auto parsed = parse(*bytes);
  if (!parsed) return std::unexpected(parsed.error().display());
  return std::move(*parsed);
}

}  // namespace

std::expected<std::vector<formats::AnimFile>, std::string> load_named_animations(
    const std::vector<std::string>& names,
    const std::map<std::string, std::filesystem::path>& anims) {
  std::vector<formats::AnimFile> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    const auto path = anims.find(name);
    // A name without a path fails the whole batch. A repeated name is read and parsed again, so
    // results stay aligned with names.
    if (path == anims.end()) return std::unexpected(name + " anim path");
    auto anim = read_and_parse<formats::AnimFile>(path->second, formats::animation::parse);
    if (!anim) return std::unexpected(anim.error());
    out.push_back(std::move(*anim));
  }
  return out;
}

std::expected<std::vector<LoadedCritter>, std::string> load_critter_files(
    const std::vector<CritterFile>& entries) {
  std::vector<LoadedCritter> out;
  out.reserve(entries.size());
  for (const CritterFile& entry : entries) {
    auto data = read_and_parse<formats::CritterData>(entry.wad, formats::critter::parse);
    if (!data) return std::unexpected(data.error());
    // The animation pointer stays null when the entry names no animation file; one that is named
    // must load.
    LoadedCritter loaded{std::move(*data), entry.wad, nullptr};
    if (entry.anim) {
      auto anim = read_and_parse<formats::AnimFile>(*entry.anim, formats::animation::parse);
      if (!anim) return std::unexpected(anim.error());
      loaded.anim = std::make_shared<const formats::AnimFile>(std::move(*anim));
    }
    out.push_back(std::move(loaded));
  }
  return out;
}

}  // namespace zef::play
