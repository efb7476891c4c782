// What the game takes from "config.json", the document the importer writes
// into the data folder: the saves folder, the presentation values, the model
// packages, the monster kinds, the level list, the audio inputs, the console
// executable, the catalog, the start-state document and the movies.
//
// Types are strict: an integer is a JSON number without fraction or exponent,
// and "index" must be one of them that is not negative ("index": 2.0 fails).
// When "base" is "config" the configuration's folder becomes the current
// folder, so every relative path resolves against it. The first wrong member
// ends the load with its text.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/config/catalog.hpp"
#include "zef/client/config/config_entries.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::play {

// Presentation values of "sim_start" (defaults without it).
struct Presentation {
  float camera_fov = std::bit_cast<float>(0x3F86'0A92U);  // 60 degrees
  std::array<float, 3> attention_offset_810{0.0F, std::bit_cast<float>(0x408C'CCCDU), 0.0F};  // 4.4
  bool operator==(const Presentation&) const = default;
};

struct MonsterKind {
  std::int32_t type = 0;
  std::string package;
  std::string prefix;
  std::filesystem::path anim;  // the package's "anim"
};

struct LevelEntry {
  std::string name;
  std::filesystem::path wdata;
  std::string title;
  std::vector<std::string> monsters;
  std::vector<MonsterTypeEntry> monster_types;
  std::filesystem::path worlds;
  std::vector<std::string> items;
  std::vector<CritterEntry> critters;
  std::string movie;     // shown before the level; empty for none
  nlohmann::json level;  // the level's own package description, kept whole
  std::uint64_t index = 0;
  std::int32_t world = 0;
};

// Name (upper case) -> file.
using NameMap = std::map<std::string, std::filesystem::path>;

struct AudioInputs {
  std::optional<formats::AudioTable> table;  // without it the game runs silent
  std::optional<std::filesystem::path> zrq;
  NameMap banks;
  NameMap streams;
};

// The document as the play mode reads it.
struct GameConfig {
  nlohmann::json document;
  std::filesystem::path saves;
  Presentation presentation;
  std::map<std::string, std::filesystem::path> package_anims;
  std::vector<MonsterKind> monsters;
  std::set<std::string> monster_packages;
  std::vector<LevelEntry> levels;
  // Each distinct "wdata" text, parsed once.
  std::map<std::string, std::shared_ptr<const formats::WorldData>> world_data;
  std::map<std::string, nlohmann::json> packages;
  AudioInputs audio;
  std::filesystem::path elf;
  client::CatalogIndex catalog;
  std::optional<nlohmann::json> game_start;  // none: the built-in document
  NameMap movies;
};

// The smaller load of the tool modes: the document and its catalog.
struct ToolConfig {
  nlohmann::json document;
  client::CatalogIndex catalog;
};

std::expected<ToolConfig, std::string> load_config(const std::filesystem::path& path);

// The whole document, in the order the play mode reads it.
std::expected<GameConfig, std::string> read_game_config(const std::filesystem::path& path);

}  // namespace zef::play
