/*
 * Prepares character data for players: clip names are resolved to positions, a class's data block
 * is parsed from the level, and the animation trees of the chosen appearance are attached to it.
 * load_class_data leaves the trees empty, so attach_character_trees has to follow wherever they
 * are needed.
 */
#include "zef/client/scene/player_characters.hpp"

#include <algorithm>
#include <bit>

#include "zef/core/class_data.hpp"
#include "zef/core/game/animation/world_anim.hpp"

namespace zef::play {
namespace {

const client::LoadedPackage* loaded(const PackageStore& store, const std::string& name) {
  const auto found = store.packages.find(name);
  return found != store.packages.end() ? &found->second : nullptr;
}

}  // namespace

// Names are looked up in the first tree alone; a file without trees passes null to
// sequence_indices.
std::vector<ClipPosition> clip_positions(std::span<const std::string> names,
                                         const formats::AnimFile& anim) {
  std::vector<ClipPosition> table;
  const formats::AnimTree* first = anim.trees.empty() ? nullptr : &anim.trees.front();
  for (const core::world_anim::SequenceRef& found :
       core::world_anim::sequence_indices(names, first)) {
    // Keeps the bits but reads them as signed, so 0xFFFF becomes -1.
    table.push_back({found.index, std::bit_cast<std::int16_t>(found.frame_count)});
  }
  return table;
}

// A class without a block, or with one that fails to parse, is an error; missing extra blocks just
// leave the extras at their initial values.
std::expected<PlayerData, std::string> load_class_data(const LevelData& level,
                                                       std::uint32_t class_number) {
  if (class_number >= level.pdat_blocks.size()) return std::unexpected("PDAT");
  auto data = core::save::parse_pdat(level.pdat_blocks[class_number]);
  if (!data) return std::unexpected(std::move(data.error()));
  PlayerData player{std::move(*data), {}, {}, {}};
  if (class_number < level.extra_blocks.size()) {
    player.extra1 = level.extra_blocks[class_number][0];
    player.extra2 = level.extra_blocks[class_number][1];
  }
  return player;
}

PlayerData attach_character_trees(PlayerData data, const Appearances& appearances,
                                  const PackageStore& store, std::size_t slot) {
  // Cleared first, so a repeated call replaces the trees, and a slot without a loaded package ends
  // up with none.
  data.trees.clear();
  const auto& appearance = appearances.at(slot);
  const client::LoadedPackage* package =
      appearance ? loaded(store, appearance->tree_package) : nullptr;
  if (package == nullptr || !package->anim) return data;
  for (const formats::AnimTree& tree : package->anim->trees) {
    ClassTree entry{tree.name, 0, 0};
    if (!tree.sequences.empty()) {
      const formats::AnimSequence& first = tree.sequences.front();
      // Frame count goes in the low half and ticks per frame in the high half: 30 frames at 2
      // ticks give 0x0002001E.
      entry.word = static_cast<std::uint16_t>(first.frame_count) |
                   std::uint32_t{static_cast<std::uint16_t>(first.ticks_per_frame)} << 16;
      entry.looping = first.looping;
    }
    data.trees.push_back(std::move(entry));
  }
  return data;
}

}  // namespace zef::play
