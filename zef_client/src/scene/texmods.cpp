/*
 * Turns a package's texture modifier entries into TexMod entries and spawns them together on one
 * entity. A modifier becomes either a scroll of its base image along U or V, or a flipbook that
 * replaces the base image with a run of frame images. Frames are looked up by number, or by a name
 * that is resolved in the package's own tables first and then in the other listed packages. A
 * modifier that can't be resolved is dropped without an error.
 */
#include "zef/client/scene/texmods.hpp"

#include <algorithm>
#include <cstdlib>

#include "zef/client/textures/texfilter.hpp"

namespace zef::play {
namespace {

constexpr std::int16_t kFreeStanding = -1;
constexpr std::int32_t kFirstByName = -1;
constexpr std::int32_t kScrollU = -2;
constexpr std::int32_t kScrollV = -3;
constexpr std::int32_t kIgnoredLast = -6;
constexpr std::int64_t kLastNumber = 0xFFFF;

// A start number has meaning only in the table it was found with, so the two travel together. The
// pointer borrows from the caller's tables and must not outlive them.
struct FrameSource {
  std::uint32_t start = 0;
  const std::map<std::uint16_t, engine::ImageHandle>* images = nullptr;
};

std::optional<FrameSource> named_start(const formats::TexmodEntry& m, const TexmodTables& tables,
                                       std::span<const PackageAssets* const> others) {
  // The package's own names win over a same-named entry elsewhere; the others are tried in span
  // order and the first hit ends the search.
  if (const auto found = tables.numbers_by_name.find(m.second_name);
      found != tables.numbers_by_name.end()) {
    return FrameSource{found->second, &tables.images_by_number};
  }
  for (const PackageAssets* other : others) {
    if (const auto found = other->numbers_by_name.find(m.second_name);
        found != other->numbers_by_name.end()) {
      return FrameSource{found->second, &other->images_by_number};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<TexMod> texmod_entries(std::span<const formats::TexmodEntry> modifiers,
                                   const TexmodTables& tables,
                                   std::span<const PackageAssets* const> others) {
  std::vector<TexMod> entries;
  for (const formats::TexmodEntry& m : modifiers) {
    const std::int32_t base = m.values[0];
    const std::int32_t first = m.values[1];
    // The range check has to come before the cast to 16 bits below, or a base of 65536 would wrap
    // to image 0.
    if (m.lead != kFreeStanding || base < 0 || base > kLastNumber) continue;
    const auto base_image = tables.images_by_number.find(static_cast<std::uint16_t>(base));
    if (base_image == tables.images_by_number.end()) continue;
    TexMod entry;
    entry.period = m.values[2];
    entry.phase = m.values[3];
    // The sign is kept because a scroll runs backwards on a negative count, while flipbooks use
    // the magnitude alone.
    entry.count = m.pair[0];
    if (first == kScrollU || first == kScrollV) {
      entry.image = base_image->second;
      entry.component = first == kScrollU ? 0 : 1;
      entries.push_back(std::move(entry));
      continue;
    }
    // Drops -4, -5 and -6; the values -1 to -3 have their own meanings.
    if (first < kScrollV && first >= kIgnoredLast) continue;
    std::optional<FrameSource> source =
        first == kFirstByName
            ? named_start(m, tables, others)
            : FrameSource{static_cast<std::uint32_t>(first), &tables.images_by_number};
    if (!source) continue;
    // A count of 4 or -4 asks for four frames, and 0 still asks for one.
    const int n = std::max(1, std::abs(static_cast<int>(m.pair[0])));
    std::vector<engine::ImageHandle> frames;
    for (int k = 0; k < n; ++k) {
      const std::uint32_t number = source->start + static_cast<std::uint32_t>(k);
      // Missing frames are skipped, not padded: start 10 with n 4 and no image 12 gives three
      // frames, so the list can be shorter than the count.
      if (number > kLastNumber) continue;
      const auto image = source->images->find(static_cast<std::uint16_t>(number));
      if (image != source->images->end()) frames.push_back(image->second);
    }
    if (frames.empty()) continue;
    entry.frames = std::move(frames);
    entry.target = base_image->second;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void spawn_texmods(engine::Commands& commands, std::span<const formats::TexmodEntry> modifiers,
                   const TexmodTables& tables, std::span<const PackageAssets* const> others) {
  std::vector<TexMod> entries = texmod_entries(modifiers, tables, others);
  if (entries.empty()) return;
  TexMods mods;
  mods.entries = std::move(entries);
  // Storing the current generation lets animate_textures notice a later change of the filter
  // settings.
  mods.generation = client::texfilter::settings_generation();
  commands.spawn(std::move(mods), LevelEntity{});
}

void spawn_package_texmods(engine::Commands& commands, const PackageAssetMap& assets,
                           std::span<const std::string> names) {
  for (const std::string& name : names) {
    const auto own = assets.packages.find(name);
    if (own == assets.packages.end()) continue;
    std::vector<const PackageAssets*> others;
    for (const std::string& other : names) {
      // The package's own tables are passed separately and searched first, so it is left out of
      // the fallback list.
      if (other == name) continue;
      if (const auto found = assets.packages.find(other); found != assets.packages.end()) {
        others.push_back(&found->second);
      }
    }
    spawn_texmods(commands, own->second.texmods,
                  {own->second.numbers_by_name, own->second.images_by_number}, others);
  }
}

}  // namespace zef::play
