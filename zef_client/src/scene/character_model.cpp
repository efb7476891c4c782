#include "zef/client/scene/character_model.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {
namespace {

constexpr const auto& kClassCodes = core::player_class::kClassTags;
constexpr const auto& kColourCodes = core::player_class::kColourTags;
static_assert(kClassCodes.size() == kLastClass + 1 && kColourCodes.size() == kLastColour + 1);
constexpr std::uint32_t kSkinNameBytes = 8;
// The tier digit lies this many bytes past the tier.
constexpr std::size_t kTierDigitOffset = 4;
constexpr std::size_t kMissilePrefixBytes = 3;

std::string text_of(const client::PackageError& error) {
  return client::display(error);
}

std::expected<formats::AnimFile, std::string> parse_anim(std::span<const std::uint8_t> bytes) {
  auto parsed = formats::animation::parse(bytes);
  if (!parsed) return std::unexpected(parsed.error().display());
  return std::move(*parsed);
}

}  // namespace

std::string_view class_code(std::uint32_t class_number) {
  return class_number <= kLastClass ? kClassCodes[class_number] : std::string_view();
}

std::uint32_t base_class(std::uint32_t class_number) {
  return class_number < 8 ? class_number : class_number - 8;
}

std::string_view colour_code(std::uint64_t colour) {
  return colour <= kLastColour ? kColourCodes[colour] : kColourCodes[0];
}

CharacterPaths character_paths(const Appearance& a, const std::optional<std::string>& skin) {
  const std::string_view code = class_code(a.class_number);
  const std::string_view base = class_code(base_class(a.class_number));
  const std::string_view colour = colour_code(a.colour);
  CharacterPaths paths;
  if (skin) {
    paths.model = fmt::format("PLAYERS/{}/{}", code, *skin);
  } else if (a.class_number < 8) {
    paths.model = fmt::format("PLAYERS/{}/{}{}0", code, colour, a.tier);
  } else {
    paths.model = fmt::format("PLAYERS/{}/{}", code, colour);
  }
  paths.effects = fmt::format("PLAYERS/{}/SFX{}", base, colour);
  paths.clips = fmt::format("PLAYERS/{}/ANIM/ANIM.PS2", base);
  return paths;
}

std::optional<std::string> skin_name(std::span<const std::uint8_t> executable,
                                     std::uint32_t address) {
  const auto elf = formats::elf::parse(executable);
  if (!elf) return std::nullopt;
  const auto bytes = formats::elf::read_at(*elf, address, kSkinNameBytes);
  if (!bytes) return std::nullopt;
  const auto end = std::ranges::find(*bytes, std::uint8_t{0});
  return utf8_lossy(std::span(bytes->begin(), end));
}

std::expected<Missile, std::string> missile_of(std::span<const std::vector<std::uint8_t>> descs,
                                               const Appearance& a, const CharacterPaths& paths) {
  if (a.class_number >= descs.size()) return std::unexpected("missile desc");
  const std::vector<std::uint8_t>& entry = descs[a.class_number];
  const auto zero = std::ranges::find(entry, std::uint8_t{0});
  // A short entry without a terminator is bad table data, not a fault.
  if (zero == entry.end() && entry.size() < kMissilePrefixBytes) {
    return std::unexpected("missile desc");
  }
  const auto prefix_end = zero != entry.end() ? zero : entry.begin() + kMissilePrefixBytes;
  const std::string prefix = utf8_lossy(std::span(entry.begin(), prefix_end));
  const std::size_t at = std::size_t{a.tier} + kTierDigitOffset;
  const std::uint8_t digit = entry.size() > at ? entry[at] : std::uint8_t{'1'};
  if (digit == '0') return Missile{paths.model, prefix + "_THROW0"};
  return Missile{paths.effects,
                 fmt::format("{}_THROW{}", prefix, latin1_to_utf8(std::span(&digit, 1)))};
}

std::size_t count_names_in_set(const formats::AnimTree& tree, const std::set<std::string>& names) {
  return static_cast<std::size_t>(std::ranges::count_if(
      tree.nodes, [&](const formats::AnimNode& node) { return names.contains(node.name); }));
}

std::optional<RigChoice> best_rig_tree(std::span<const formats::AnimTree> trees,
                                       const std::set<std::string>& names) {
  std::optional<RigChoice> best;
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const std::size_t score = count_names_in_set(trees[i], names);
    if (!best || score >= best->score) best = RigChoice{i, score};
  }
  return best;
}

std::expected<LoadedCharacter, std::string> load_character_rig(const LevelData& level,
                                                               const Appearance& a) {
  if (a.class_number > kLastClass) return std::unexpected("class");
  if (a.colour > kLastColour) return std::unexpected("colour");
  const std::optional<std::string> skin =
      a.variant != 0 ? skin_name(level.executable, a.variant) : std::nullopt;
  const CharacterPaths paths = character_paths(a, skin);
  if (auto clips = client::read_package(level.catalog, paths.clips); !clips) {
    return std::unexpected(clips.error().message);
  }
  auto missile = missile_of(level.missile_descs, a, paths);
  if (!missile) return std::unexpected(missile.error());
  auto model_members = client::load_catalog_package(level.catalog, paths.model, true);
  if (!model_members) return std::unexpected(text_of(model_members.error()));
  auto effects_members = client::load_catalog_package(level.catalog, paths.effects, true);
  if (!effects_members) return std::unexpected(text_of(effects_members.error()));
  auto package = client::load_config_package(*model_members);
  if (!package) return std::unexpected(text_of(package.error()));
  auto clip_bytes = client::read_package(level.catalog, paths.clips);
  if (!clip_bytes) return std::unexpected(clip_bytes.error().message);
  auto clips = parse_anim(*clip_bytes);
  if (!clips) return std::unexpected(clips.error());
  const auto anim_path = model_members->find("anim");
  if (anim_path == model_members->end() || !anim_path->is_string()) {
    return std::unexpected("rig path");
  }
  auto rig_bytes = client::read_file_bounded(anim_path->get<std::string>());
  if (!rig_bytes) return std::unexpected(rig_bytes.error().message);
  auto rig = parse_anim(*rig_bytes);
  if (!rig) return std::unexpected(rig.error());
  if (clips->trees.empty()) return std::unexpected("class clips without a tree");
  std::set<std::string> names;
  for (const formats::AnimNode& node : clips->trees.front().nodes) names.insert(node.name);
  const std::optional<RigChoice> best = best_rig_tree(rig->trees, names);
  if (!best) return std::unexpected("model without trees");
  if (2 * best->score < names.size()) {
    return std::unexpected(fmt::format("{}: no rig tree matching the class clips", paths.model));
  }
  formats::AnimTree chosen = std::move(rig->trees[best->tree]);
  rig->trees.clear();
  rig->trees.push_back(std::move(chosen));
  auto effects = client::load_config_package(*effects_members);
  if (!effects) return std::unexpected(text_of(effects.error()));
  auto model_copy = client::load_config_package(*model_members);
  if (!model_copy) return std::unexpected(text_of(model_copy.error()));
  return LoadedCharacter{
      CharacterModel{std::move(*package), std::move(*rig), std::move(*clips),
                     std::move(*clip_bytes), paths.model, paths.effects, std::move(*missile), a},
      std::move(*model_copy), std::move(*effects)};
}

std::expected<void, std::string> install_character_model(
    const LevelData& level, PlayerCharacters& characters, PackageStore& store,
    PackageAssetMap& assets, AssetStores& stores, std::size_t slot, const Appearance& appearance) {
  ZEF_ASSERT(slot < characters.slots.size(), "player slot");
  auto loaded = load_character_rig(level, appearance);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const std::array<std::pair<std::string, client::LoadedPackage*>, 2> packages = {
      std::pair{loaded->model.model_package, &loaded->model_copy},
      std::pair{loaded->model.effects_package, &loaded->effects}};
  for (const auto& [name, package] : packages) {
    if (!assets.packages.contains(name)) {
      assets.packages.emplace(name, build_package_assets(*package, stores));
    }
    if (!store.packages.contains(name)) store.packages.emplace(name, std::move(*package));
  }
  characters.slots[slot] = std::move(loaded->model);
  return {};
}

}  // namespace zef::play
