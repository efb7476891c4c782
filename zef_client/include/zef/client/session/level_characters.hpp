// The players' characters of a level session: each slot's character
// packages loaded into the package store and its character entry, and the
// class record the game state takes from it (the class data with the
// class's effect blocks and trees, the animation sequence table and clip
// timings of the class clips, and the rig that poses them).
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/config/config.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/player_characters.hpp"
#include "zef/core/game/frontend/level_start.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::play {

struct PlayerClassRecord {
  core::ClassData data;
  // One entry per sequence of the class's clip tree: its position and
  // frame count, and its sequence word.
  std::vector<core::ClassTreeEntry> class_tree;
  std::vector<core::SequenceWord> clips;
  std::optional<core::PlayerRig> rig;
  bool operator==(const PlayerClassRecord&) const = default;
};

// The appearance that selects a player's character.
Appearance appearance_of(const core::PlayerRecord& record);

// Slot `slot`'s character for `appearance`: its model and effects packages
// into the store's package map (kept when already loaded), its character
// entry in `characters` and the store's entry and look. A failure leaves the
// slot as it was.
std::expected<void, std::string> load_slot_character(const LevelData& level, PackageStore& store,
                                                     PlayerCharacters& characters, std::size_t slot,
                                                     const Appearance& appearance);

// The level's packages into the store's package map (`ensure_level_packages`),
// then load_slot_character.
std::expected<void, std::string> load_level_packages(
    const LevelData& level, const std::map<std::string, nlohmann::json>& configured,
    const LevelEntry& entry, PackageStore& store, PlayerCharacters& characters, std::size_t slot,
    const Appearance& appearance);

// The class record of a character: `data` with its extra blocks as the
// class's effect records and its trees as the effect tree list, and the
// clip tree's sequence table, sequence words and rig. The weapon node is the
// clip tree's node named by the class's right-hand entry (else node 0).
PlayerClassRecord player_class_record(const LevelData& level, const PlayerData& data,
                                      const CharacterModel& model);

// The motion table of a start: for motion code k, the position of the
// class clip named by `clip_names[k]` in the clip tree and its frame count;
// (-1, 0) for a code without a clip of its name, past the name list, or
// without a character. Always 149 entries; names past them are not used.
std::vector<core::profile::ActionEntry> action_map(std::span<const std::string> clip_names,
                                                   const CharacterModel* model);

// The class data of a slot without a character: `data` with its extra
// blocks as the class's effect records.
core::ClassData class_data_of(const PlayerData& data);

// Writes the record's animation tables and rig into row `row` of the game
// (the class data travels through the start document).
void install_player_animation(core::Game& game, std::size_t row, const PlayerClassRecord& record);

}  // namespace zef::play
