/*
 * Loads a player's character model and packages into a numbered slot, then builds from that model
 * and the class data the tables the game uses to animate the player. The slot number ties together
 * the store's characters and looks and the models in PlayerCharacters. The slot is filled first;
 * player_class_record and action_map then work on the stored model, and install_player_animation
 * copies a finished record into a game.
 */
#include "zef/client/session/level_characters.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {

Appearance appearance_of(const core::PlayerRecord& record) {
  const PlayerAppearance a = player_appearance(record);
  return Appearance{a.colour, a.klass, a.tier, a.variant};
}

// The level's packages come before the character, so a missing one ends the call with the slot
// unchanged. The set of object names is dropped; here it serves as a success check.
std::expected<void, std::string> load_level_packages(
    const LevelData& level, const std::map<std::string, nlohmann::json>& configured,
    const LevelEntry& entry, PackageStore& store, PlayerCharacters& characters, std::size_t slot,
    const Appearance& appearance) {
  if (auto names = ensure_level_packages(store.packages, configured, entry); !names) {
    return std::unexpected(std::move(names.error()));
  }
  return load_slot_character(level, store, characters, slot, appearance);
}

// load_character_rig is the one step whose error is returned, and it runs first, so a failure
// leaves the store and the slot as they were. A character already in the slot is overwritten.
std::expected<void, std::string> load_slot_character(const LevelData& level, PackageStore& store,
                                                     PlayerCharacters& characters, std::size_t slot,
                                                     const Appearance& appearance) {
  ZEF_ASSERT(slot < characters.slots.size(), "player slot");
  auto loaded = load_character_rig(level, appearance);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  CharacterModel& model = loaded->model;
  CharacterSlot entry_slot;
  for (const auto& d : loaded->effects.objects.definitions) {
    entry_slot.object_names.push_back(d.name);
  }
  entry_slot.package_name = model.model_package;
  entry_slot.package = loaded->model_copy;
  entry_slot.second_name = model.effects_package;
  entry_slot.second = loaded->effects;
  // try_emplace keeps a package already stored under this name, while the slot holds a copy of the
  // freshly loaded one. Those copies must be taken before these moves, and the model, whose names
  // are the keys, is moved last.
  store.packages.try_emplace(model.model_package, std::move(loaded->model_copy));
  store.packages.try_emplace(model.effects_package, std::move(loaded->effects));
  store.characters[slot] = std::move(entry_slot);
  store.looks[slot] = {static_cast<std::uint32_t>(appearance.colour), appearance.class_number,
                       appearance.tier, appearance.variant};
  characters.slots[slot] = std::move(model);
  return {};
}

std::vector<core::profile::ActionEntry> action_map(std::span<const std::string> clip_names,
                                                   const CharacterModel* model) {
  // An action with no clip keeps position -1 and 0 frames; with no model the whole map stays that
  // way.
  std::vector<core::profile::ActionEntry> map(core::profile::kActionEntries,
                                              core::profile::ActionEntry{-1, 0});
  if (model == nullptr) return map;
  const std::vector<ClipPosition> clips =
      clip_positions(clip_names.first(std::min(clip_names.size(), map.size())), model->clips);
  for (std::size_t k = 0; k < clips.size(); ++k) {
    map[k] = {static_cast<std::int32_t>(clips[k].position), clips[k].frames};
  }
  return map;
}

core::ClassData class_data_of(const PlayerData& data) {
  core::ClassData out = data.data;
  out.sfxx = data.extra1;
  out.damg = data.extra2;
  return out;
}

PlayerClassRecord player_class_record(const LevelData& level, const PlayerData& data,
                                      const CharacterModel& model) {
  PlayerClassRecord record;
  record.data = class_data_of(data);
  for (const ClassTree& tree : data.trees) {
    // One word packs two 16-bit values: 0x0003000A gives frames 10 from the low half and timing 3
    // from the high half.
    record.data.sfx_trees.push_back(core::SfxTree{
        .name = tree.name,
        .frames = static_cast<std::int16_t>(tree.word & 0xFFFF),
        .timing = static_cast<std::int16_t>(tree.word >> 16),
        .repeat = static_cast<std::uint16_t>(tree.looping),
    });
  }
  // A model without clip trees yields a record with class data only; clips, class_tree and rig
  // stay at their defaults.
  if (model.clips.trees.empty()) return record;
  const formats::AnimTree& clip_tree = model.clips.trees.front();
  record.clips = core::setup::node_words(model.clips.trees, 0);
  for (std::size_t s = 0; s < clip_tree.sequences.size(); ++s) {
    record.class_tree.push_back(core::ClassTreeEntry{
        .start = static_cast<std::int32_t>(s),
        .length = static_cast<std::uint16_t>(clip_tree.sequences[s].frame_count),
    });
  }
  core::PlayerRig rig;
  for (const formats::AnimNode& node : clip_tree.nodes) rig.parents.push_back(node.parent);
  // The rig owns copies of the clip file and its bytes, so it stays valid when the model's slot is
  // loaded again.
  rig.anim = std::make_shared<const formats::AnimFile>(model.clips);
  rig.bytes = std::make_shared<const std::vector<std::uint8_t>>(model.clip_bytes);
  // An executable that does not parse, or a name with no matching node, leaves weapon_node at its
  // default; the record is still returned.
  if (const auto exe = formats::elf::parse(level.executable)) {
    const std::optional<std::string> hand = core::effects::read_player_rhand(
        *exe, std::min(model.appearance.class_number, kLastClass));
    if (const auto node = core::effects::find_entry_by_name(model.clips, hand)) rig.weapon_node = *node;
  }
  record.rig = std::move(rig);
  return record;
}

void install_player_animation(core::Game& game, std::size_t row, const PlayerClassRecord& record) {
  ZEF_ASSERT(row < game.players.size(), "player row");
  core::PlayersState& players = game.player_state;
  players.class_trees[row] = record.class_tree;
  players.anims[row].clips = record.clips;
  players.rigs[row] = record.rig;
}

}  // namespace zef::play
