#include "zef/client/scene/player_characters.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/core/class_data.hpp"
#include "zef/formats/binary.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kColourWord = 4;
constexpr std::size_t kClassWord = 12;
constexpr std::size_t kPlayState = 252;
constexpr std::size_t kFirstSlotReads = 16;
constexpr std::size_t kOtherSlotReads = 256;
constexpr std::string_view kDummyNode = "DUMMY";

std::uint32_t record_u32(std::span<const std::uint8_t> record, std::size_t at) {
  return formats::ByteReader(record, "player").u32_at(at);
}

// The index of the first tree of that name.
std::optional<std::size_t> find_entry_by_name(const formats::AnimFile& anim,
                                              const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const auto found =
      std::ranges::find_if(anim.trees, [&](const auto& tree) { return tree.name == *name; });
  if (found == anim.trees.end()) return std::nullopt;
  return static_cast<std::size_t>(found - anim.trees.begin());
}

const client::LoadedPackage* loaded(const PackageStore& store, const std::string& name) {
  const auto found = store.packages.find(name);
  return found != store.packages.end() ? &found->second : nullptr;
}

}  // namespace

std::string upper_class_code(std::uint32_t class_number) {
  std::string code(class_code(class_number));
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return code;
}

std::string dummy_name(std::uint32_t class_number, std::uint32_t colour) {
  return upper_class_code(class_number) + "_" + std::string(colour_code(colour)) +
         std::string(kDummyNode);
}

std::vector<ClipPosition> clip_positions(std::span<const std::string> names,
                                         const formats::AnimFile& anim) {
  std::vector<ClipPosition> table;
  if (anim.trees.empty()) return table;
  const auto& sequences = anim.trees.front().sequences;
  for (const std::string& name : names) {
    const auto found =
        std::ranges::find_if(sequences, [&](const auto& s) { return s.name == name; });
    table.push_back(found == sequences.end()
                        ? ClipPosition{}
                        : ClipPosition{found - sequences.begin(), found->frame_count});
  }
  return table;
}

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
  data.trees.clear();
  const auto& appearance = appearances.at(slot);
  const client::LoadedPackage* package =
      appearance ? loaded(store, appearance->tree_package) : nullptr;
  if (package == nullptr || !package->anim) return data;
  for (const formats::AnimTree& tree : package->anim->trees) {
    ClassTree entry{tree.name, 0, 0};
    if (!tree.sequences.empty()) {
      const formats::AnimSequence& first = tree.sequences.front();
      entry.word = static_cast<std::uint16_t>(first.frame_count) |
                   std::uint32_t{static_cast<std::uint16_t>(first.ticks_per_frame)} << 16;
      entry.looping = first.looping;
    }
    data.trees.push_back(std::move(entry));
  }
  return data;
}

std::expected<std::array<std::optional<PlayerCharacter>, 4>, std::string> build_player_characters(
    const LevelData& level, const Appearances& appearances, const PackageStore& store,
    std::array<std::span<const std::uint8_t>, 4> records,
    const std::array<std::array<std::uint64_t, 2>, 4>& values) {
  std::array<std::optional<PlayerCharacter>, 4> characters;
  for (std::size_t slot = 0; slot < records.size(); ++slot) {
    const std::span<const std::uint8_t> record = records[slot];
    ZEF_ASSERT(record.size() >= (slot == 0 ? kFirstSlotReads : kOtherSlotReads),
               "player record too short");
    if (slot != 0 && record[kPlayState] == 0) continue;
    const auto& appearance = appearances[slot];
    if (!appearance) continue;
    const std::uint32_t class_number = record_u32(record, kClassWord);
    const std::uint32_t colour = record_u32(record, kColourWord);
    const std::uint32_t capped = std::min(class_number, kLastClass);
    const client::LoadedPackage* package = loaded(store, appearance->package);

    auto record_of = std::make_shared<CharacterRecord>();
    if (package != nullptr && package->anim && !package->anim->trees.empty()) {
      const std::string dummy = dummy_name(class_number, colour);
      const auto& definitions = package->objects.definitions;
      const auto& nodes = package->anim->trees.front().nodes;
      const auto node =
          std::ranges::find_if(nodes, [](const auto& n) { return n.name == kDummyNode; });
      if (std::ranges::any_of(definitions, [&](const auto& d) { return d.name == dummy; }) &&
          node != nodes.end()) {
        record_of->dummy = true;
        record_of->dummy_position = node->translation;
      }
    }
    const auto elf = formats::elf::parse(level.executable);
    if (!elf) return std::unexpected(elf.error().display());
    const std::span<const std::uint8_t> anim_bytes =
        package != nullptr ? std::span<const std::uint8_t>(package->anim_bytes)
                           : std::span<const std::uint8_t>();
    auto anim = formats::animation::parse(anim_bytes);
    if (!anim) return std::unexpected(anim.error().display());
    record_of->right_hand =
        find_entry_by_name(*anim, hand_name(level.executable, "player_rhand", capped));
    record_of->anim = std::move(*anim);
    record_of->anim_bytes.assign(anim_bytes.begin(), anim_bytes.end());

    PlayerCharacter character;
    character.record.assign(record.begin(), record.end());
    if (!record_of->anim.trees.empty()) {
      character.node_words = core::setup::node_words(record_of->anim.trees, 0);
    }
    character.clip_table = clip_positions(level.player_clip_names, record_of->anim);
    character.character = std::move(record_of);
    auto class_data = load_class_data(level, capped);
    if (!class_data) return std::unexpected(std::move(class_data.error()));
    character.class_data = attach_character_trees(std::move(*class_data), appearances, store, slot);
    character.values = values[slot];
    characters[slot] = std::move(character);
  }
  return characters;
}

}  // namespace zef::play
