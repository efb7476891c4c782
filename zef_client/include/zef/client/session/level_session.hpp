// The level session: what a game session carries from level to level (the
// front end's tables copied once, the current level's world and package,
// the progress globals that pass into each next start state) and the
// package store with the players' characters. `load_world` builds both for
// one configured level and player 0's record, with the per-player start data
// of the level start; `ensure_level_packages` parses a level's packages into
// the store's map once each. Nothing is inserted into the engine world here:
// the caller inserts the results.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/app/front_end.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/session/level_characters.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/frontend/level_start.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/formats/world.hpp"

namespace zef::play {

inline constexpr std::int32_t kTowerWorld = 13;

// The progress globals that each level's start state takes from the session.
struct CarriedGlobals {
  std::int32_t tower_counter = 0;
  std::int32_t last_finished_world = -1;
  std::int32_t last_finished_level = -1;
  std::int32_t cur3d_transmitter = -1;
  std::int32_t cur_transmitter = -1;
  std::int32_t last_world_played = kTowerWorld;
  std::int32_t last_level_played = 0;
  bool operator==(const CarriedGlobals&) const = default;
};

struct LevelSession {
  std::optional<std::size_t> pending_load;
  std::vector<std::uint8_t> executable;
  std::vector<LevelEntry> levels;
  std::string title;
  std::shared_ptr<const formats::World> world_data;  // the current level's WORLDS file
  std::shared_ptr<const formats::AudioTable> audio_table;  // none: the levels run silent
  client::LoadedPackage level_package;
  std::vector<MonsterKind> monsters;
  std::vector<formats::PlayerData> player_data;  // per class
  std::vector<core::Transmitter> transmitters;
  std::optional<StartCapture> capture;
  std::optional<std::string> end_message;
  std::optional<std::pair<float, std::string>> notice;  // seconds left, text
  nlohmann::json start_document;
  std::map<std::string, nlohmann::json> packages;  // configured
  std::map<std::string, std::filesystem::path> package_anims;
  std::set<std::string> object_names;
  std::vector<std::uint8_t> options;  // the front end's options block
  std::size_t level = 0;              // into `levels`
  core::profile::ControlOptions control_options{};
  // The tower's shop request: set, and the tower section to start at.
  std::array<std::uint16_t, 2> tower_words{};
  std::int32_t world = 0;
  std::int32_t previous_world = 0;  // the last world that was not the tower
  std::int32_t world_before = -1;
  std::uint32_t slot = 0;  // 0: started without a save
  CarriedGlobals carried;
  std::uint8_t heart_rate = 0;
  std::uint8_t check_num = 0;
};

// One player's start data for the level start.
struct PlayerStart {
  std::optional<core::PlayerRecord> record;  // none: not in the game
  std::vector<std::uint16_t> words;
  std::optional<std::int32_t> shared_number;  // the shared record's number
  std::vector<core::profile::ActionEntry> action_map;
  core::ClassData class_data;
  core::profile::ControlOptions control_options{};
  // The animation tables and rig of the player's character; none without one.
  std::optional<PlayerClassRecord> character;
};

using PlayerStarts = std::array<PlayerStart, 4>;

struct SessionState {
  LevelSession session;
  PackageStore store;
  PlayerCharacters characters;
  PlayerStarts starts;
};

// The level's packages (`level_package_names` order) parsed into `packages`
// when absent; the names of their objects. "package <name> not configured"
// for a name without a configured entry.
std::expected<std::set<std::string>, std::string> ensure_level_packages(
    std::map<std::string, client::LoadedPackage>& packages,
    const std::map<std::string, nlohmann::json>& configured, const LevelEntry& entry);

// The session of level `level` (an index into the front end's level list;
// outside it is a program fault) for player 0's record and control options.
// Player 0's character is loaded first; its failure is the session's.
std::expected<SessionState, std::string> load_world(const FrontEnd& front,
                                                    const core::PlayerRecord& player,
                                                    const core::profile::ControlOptions& options,
                                                    std::size_t level, std::uint32_t slot);

// A player's look as the package store keeps it: colour, class, tier, variant.
using CharacterLook = std::array<std::uint32_t, 4>;
CharacterLook character_look(const core::PlayerRecord& record);

// The front end's per-class PDAT records as the profile operations take them.
std::vector<core::ByteRecord> pdat_records(const std::vector<formats::PlayerData>& player_data);

// Each player's start: its record (slots 1-3 only in play), no shared
// record number, the motion table of its character's clips (`action_map`
// over the level's clip names), its class's data
// (class number capped at 16) with the trees of its effects package, and the
// class record of its character when the slot has one. "PDAT" (or the
// block's parse error) when the class has no data.
std::expected<PlayerStarts, std::string> build_player_characters(
    const LevelData& level, const PlayerCharacters& characters, const PackageStore& store,
    std::array<core::PlayerRecord, 4> records,
    const std::array<core::profile::ControlOptions, 4>& options);

}  // namespace zef::play
