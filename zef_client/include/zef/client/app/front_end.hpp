// The front end: one engine resource with everything the game program shows
// outside play (menu state, attract position, notices, timers) and the data
// the menus, attract screens and start requests need (saves, option words,
// class tables, the console executable's bytes and tables, text ROMs, the
// front-end packages). Start-up builds it once (front_end_load.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/config/catalog.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/menu/menu.hpp"
#include "zef/core/game/frontend/attract.hpp"
#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/frontend/pselect_tables.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/shop_item.hpp"
#include "zef/core/save/save.hpp"
#include "zef/formats/pdata.hpp"
#include "zef/formats/textrom.hpp"

namespace zef::play {

// One step of the attract sequence.
namespace attract_step {
struct Boot {
  core::CardCheck check;  // state -1, port 0, slot 0, found 0
  bool operator==(const Boot&) const = default;
};
struct Picture {
  std::int32_t countdown = 60;  // console fields
  bool operator==(const Picture&) const = default;
};
struct MovieStep {
  std::string name;
  bool operator==(const MovieStep&) const = default;
};
struct CreditsStep {
  bool operator==(const CreditsStep&) const = default;
};
struct DemoStep {  // the level index is the front end's demo_request
  bool operator==(const DemoStep&) const = default;
};
struct FlybyStep {
  bool operator==(const FlybyStep&) const = default;
};
}  // namespace attract_step

struct AttractStep {
  // index(): 0 Boot, 1 Picture, 2 MovieStep, 3 CreditsStep, 4 DemoStep, 5 FlybyStep.
  std::variant<attract_step::Boot, attract_step::Picture, attract_step::MovieStep,
               attract_step::CreditsStep, attract_step::DemoStep, attract_step::FlybyStep>
      kind;
  std::shared_ptr<void> movie;  // the attract system's running movie; none after a change
  bool movie_started = false;
};

inline constexpr std::size_t kDemoStepKind = 4;

// A timed notice of the menu screens.
struct Notice {
  std::string content;  // the closed console menu's name
  std::uint64_t cursor = 0;
  std::int32_t stamp = 0;  // page_clock when made, truncated toward zero
  float age = 1.0f;        // console frames
};

// The hint step's context: words 0, 1 and 8 are -1 when empty.
struct HintContext {
  std::array<std::int32_t, 11> words{-1, -1, 0, 0, 0, 0, 0, 0, -1, 0, 0};
  std::array<std::uint8_t, 3> tail{};
  bool valid = false;
};

// The configuration values level starts need, built once at start-up.
struct FrontEndConfig {
  std::vector<LevelEntry> levels;
  std::vector<MonsterKind> monsters;
  nlohmann::json start_document;
  std::map<std::string, nlohmann::json> packages;
  std::set<std::string> monster_packages;
  std::map<std::string, std::filesystem::path> package_anims;
  std::set<std::string> object_names;
  NameMap movie_files;
  // The console audio table the levels' sounds are looked up in; none: the
  // levels run silent.
  std::shared_ptr<const formats::AudioTable> audio_table;
};

// The start capture: a working profile record and its SHA-256 digest.
struct StartCapture {
  std::vector<std::uint8_t> bytes;
  std::string digest;  // lower-case hexadecimal
  bool operator==(const StartCapture&) const = default;
};

// A menu sound cue: sound number, volume, priority.
using SoundCue = std::array<std::int32_t, 3>;

inline constexpr float kAttractIdleFrames = 1800.0f;

// The ending sequence: the finish entries it still has to burn and the
// burn marker of an ending waiting to begin. Nothing starts an ending yet.
struct EndingSequence {
  std::uint32_t finish = 0;
  bool burn = false;
  // The sequence runs: the in-game menu frame runs in place of the tick.
  bool running() const { return finish != 0 || burn; }
  bool operator==(const EndingSequence&) const = default;
};

struct FrontEnd {
  core::HudState hud;
  std::optional<std::size_t> demo_request;
  client::menu::Menu menu;
  std::shared_ptr<core::SaveStore> saves;  // shared: the store is not copyable
  std::vector<std::uint8_t> executable;
  core::PlayerClassTables class_tables;
  std::vector<formats::PlayerData> player_data;
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> class_effects;
  std::vector<std::vector<std::uint8_t>> missile_descs;
  std::uint8_t heart_rate = 0;
  core::PselectTables select_tables;
  core::MenuTemplate select_menus;  // the select screens' menus, from select_tables
  std::vector<std::uint8_t> options_block;
  std::vector<core::ShopItem> shop_table;
  formats::TextRom english_text;
  formats::TextRom scroll_text;
  formats::TextRom text_tables;
  // The definition of the box that tells of recovered saves; none: no box.
  std::optional<formats::TextDef> save_recovered;
  std::vector<client::LoadedPackage> front_packages;   // STATIC, TITLE, SELECT, POWERUPS
  std::vector<client::LoadedPackage> screen_packages;  // SONY, GROUP1, CREDITS
  client::CatalogIndex catalog;
  std::optional<StartCapture> capture;
  FrontEndConfig config;
  std::map<std::string, core::MenuLayout> rom_menus;
  std::optional<core::MenuStyle> optmenu_layout;
  std::optional<core::ControlsLayout> controls_layout;
  std::vector<Notice> notices;
  std::optional<std::string> banner;
  std::array<std::int32_t, 4> banner_box{};  // the banner's text box: x, y, width, height
  float banner_age = 0.0f;
  std::vector<SoundCue> cues;
  std::array<std::int32_t, 2> sound_pair{-1, -1};
  core::AttractScript attract;
  core::Credits credits;
  std::optional<AttractStep> attract_step;
  std::vector<core::HudItem> attract_items;
  float attract_idle = kAttractIdleFrames;
  float attract_carry = 0.0f;
  float attract_blink = 0.0f;  // grows by 2 per tick of the group shot; pulses its prompt
  HintContext hint_context;
  std::size_t pause_player = 0;
  float hold_frames = 0.0f;
  std::optional<std::string> page_key;
  float page_clock = 0.0f;
  float title_clock = 0.0f;
  std::optional<float> inventory_close;  // console frames since the inventory began to close
  EndingSequence ending;
};

// The select screens' menu description from the executable's tables: the
// console menu (its entries the prototype's items), the three item lists,
// the 36-byte records as character codes {colour, class, flag}, the 20-byte
// records as bonus codes {kind, value bits, extra}, the names as default
// names, and the options-menu style. An item answers its entry's id, drawn
// in the entry's mode, selectable.
core::MenuTemplate select_menu_template(const core::PselectTables& tables);

// Asks the attract script for its next presentable step (request -1), or
// jumps to a script operation first (0x8002 after a game, 0x8000 for the
// credits). Demo codes without a configured level are passed over, 32
// script steps at most; when all 32 find none the current step stays.
void advance_attract(FrontEnd& front, std::int32_t request);

}  // namespace zef::play
