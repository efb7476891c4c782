// The game's data from a real install: the sample disc and its reference
// files are written, the built zef_import installs the disc, and every file
// the game's start reads is checked through the game's own readers, in the
// order of the start. A changed or missing file fails the check with the
// game's own text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include "sample_disc_setup.hpp"
#include "zef/client/app/app.hpp"
#include "zef/client/app/frame_driver.hpp"
#include "zef/client/app/front_end_input.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/systems.hpp"
#include "zef/client/app/test_players.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/menu/menu.hpp"
#include "zef/client/menu/page_text.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/textures/texfilter.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/session/level_load.hpp"
#include "zef/client/session/level_map.hpp"
#include "zef/client/session/session_start.hpp"
#include "zef/client/session/start_requests.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/enemies/spawning.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/sound/tables.hpp"
#include "zef/core/game/frontend/attract.hpp"
#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/frontend/pselect_tables.hpp"
#include "zef/core/game/frontend/shop_wad.hpp"
#include "zef/core/game/hud/draw_list.hpp"
#include "zef/core/game/hud/sheets.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/tables.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/placement.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/platform/platform.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/pdata.hpp"
#include "zef/formats/textrom.hpp"
#include "zef/formats/wdata.hpp"
#include "zef/formats/world.hpp"
#include "zef/testkit/child_process.hpp"
#include "zef/testkit/game_executable.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/sample_front_end_data.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

// Runs `step` until the level's stage start and its camera wait are over
// (at most 600 steps).
void through_stage_start(const core::Game& game, const std::function<void()>& step) {
  for (int tick = 0; tick < 600 && (game.globals.start_of_stage != 0 || game.globals.cam_wait != 0);
       ++tick) {
    step();
  }
}

namespace fs = std::filesystem;
using install::integration::run_import;
using testkit::TempDir;
using Check = std::expected<void, std::string>;
using Bytes = std::vector<std::uint8_t>;

// The player start every playable level's world holds.
constexpr std::uint8_t kPlayerStartKind = 7;
constexpr std::int32_t kTowerWorld = 13;

// The switches of a headless test start saving in `user`: a tiny window
// and audio on SDL's dummy drivers, Mesa's CPU driver, no gamepads; then
// `more`. They hold while the result lives.
std::deque<testkit::ScopedEnv> headless_start(
    const fs::path& user, std::initializer_list<std::pair<const char*, std::string>> more) {
  const std::pair<const char*, std::string> vars[] = {
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
      {"ZEF_WINDOW", "64x48"},
      {"ZEF_NO_GAMEPADS", "1"},
      {"XDG_DATA_HOME", user.string()},
      {"ZEF_TEST_AUTOSTART", "1"},
  };
  std::deque<testkit::ScopedEnv> env;
  env.emplace_back("APPDATA", nullptr);
  for (const auto& [name, value] : vars) env.emplace_back(name, value.c_str());
  for (const auto& [name, value] : more) env.emplace_back(name, value.c_str());
  return env;
}

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

std::expected<Bytes, std::string> package(const client::CatalogIndex& catalog,
                                          std::string_view label) {
  auto bytes = client::read_package(catalog, label);
  if (!bytes) return fail(bytes.error().message);
  return std::move(*bytes);
}

template <typename T>
std::expected<T, std::string> parsed(formats::ParseResult<T> result) {
  if (!result) return fail(result.error().display());
  return std::move(*result);
}

// A front-end package with its animation, loaded as the game loads it, and
// the sprite names it must carry; its sprite sheet, a frame per bitmap
// definition named as the definition is.
std::expected<core::HudImage, std::string> check_package(const client::CatalogIndex& catalog,
                                                         std::string_view name,
                                                         const std::vector<std::string>& sprites) {
  auto entry = client::load_catalog_package(catalog, name, true);
  if (!entry) return fail(client::display(entry.error()));
  auto loaded = client::load_config_package(*entry);
  if (!loaded) return fail(client::display(loaded.error()));
  if (!loaded->anim) return fail(std::string(name) + ": ANIM does not parse");
  core::HudImage sheet;
  sheet.name = std::string(name);
  std::set<std::string> names;
  for (const auto& d : loaded->objects.bitmap_definitions) {
    names.insert(d.name);
    sheet.sprite_names.emplace_back(d.name, static_cast<std::uint16_t>(sheet.frames.size()));
    sheet.frames.emplace_back();
  }
  for (const std::string& sprite : sprites) {
    if (!names.contains(sprite)) return fail(std::string(name) + " has no sprite " + sprite);
  }
  return sheet;
}

std::vector<std::string> quarters(std::string_view picture) {
  std::vector<std::string> out;
  for (const auto& s : testkit::picture_quarters(picture)) out.push_back(s.name);
  return out;
}

std::expected<formats::FntFont, std::string> check_font(const client::CatalogIndex& catalog,
                                                        const std::string& name) {
  auto bytes = package(catalog, "FONTS/" + name + ".FNT");
  if (!bytes) return fail(bytes.error());
  return parsed(formats::objects::parse_font(*bytes));
}

Check check_text(const client::CatalogIndex& catalog, std::string_view label,
                 std::span<const std::string_view> lists = {}) {
  auto bytes = package(catalog, label);
  if (!bytes) return fail(bytes.error());
  auto rom = parsed(formats::textrom::parse(*bytes));
  if (!rom) return fail(rom.error());
  for (const std::string_view list : lists) {
    if (formats::textrom::find_list(*rom, list).empty()) {
      return fail(std::string(label) + " has no list " + std::string(list));
    }
  }
  return {};
}

// Every table of the builder reads back as built, by symbol and at its address.
Check check_tables(const formats::ElfFile& exe, const testkit::ExecutableTables& expected) {
  for (const auto& [name, table] : expected.symbols) {
    auto bytes = formats::elf::read_symbol(exe, name);
    if (!bytes) return fail(bytes.error().display());
    if (!std::ranges::equal(*bytes, table)) return fail(name + " differs");
  }
  for (const auto& [address, table] : expected.blocks()) {
    auto at = formats::elf::read_at(exe, address, static_cast<std::uint32_t>(table.size()));
    if (!at) return fail(at.error().display());
    if (!std::ranges::equal(*at, table))
      return fail("data at " + std::to_string(address) + " differs");
  }
  return {};
}

// A playable level: its world parses and holds the player start numbered 0,
// and its geometry package loads.
Check check_level(const LevelEntry& level) {
  auto bytes = client::read_file_bounded(level.worlds);
  if (!bytes) return fail(bytes.error().message);
  auto world = parsed(formats::world::parse(*bytes));
  if (!world) return fail(world.error());
  const bool start = std::any_of(world->transmitters.begin(), world->transmitters.end(),
                                 [](const formats::WorldTransmitter& t) {
                                   return t.kind == kPlayerStartKind && t.number == 0;
                                 });
  if (!start) return fail(level.name + " has no player start");
  if (auto loaded = client::load_config_package(level.level); !loaded) {
    return fail(level.name + ": " + client::display(loaded.error()));
  }
  return {};
}

// The front end's tables through their readers: the options-menu style,
// the controls page, the console menus, the player-select tables, the
// attract script and the credits, each read back as the builder made it.
Check check_front_end_tables(const formats::ElfFile& exe) {
  const auto fields = testkit::GameExecutable::sample_fields();
  auto style = parsed(core::optmenu::load_layout(exe));
  if (!style) return fail(style.error());
  if (style->margin_x != fields.menu_style.margin_x) return fail("menu style differs");
  auto controls = parsed(core::optmenu::load_controls_layout(exe));
  if (!controls) return fail(controls.error());
  if (controls->blits[0].name != fields.controls.blits[0].name) return fail("controls differ");
  for (const std::string_view name : testkit::kConsoleMenuNames) {
    const auto symbol = formats::elf::find_symbol(exe, name);
    if (!symbol) return fail("no menu " + std::string(name));
    auto menu = parsed(core::optmenu::read_menu(exe, symbol->value));
    if (!menu) return fail(std::string(name) + ": " + menu.error());
    if (menu->entries.empty()) return fail(std::string(name) + " has no entries");
  }
  auto pselect = parsed(core::pselect::read_tables(exe));
  if (!pselect) return fail(pselect.error());
  if (pselect->names.front() != fields.pselect.names.front()) return fail("pselect names differ");
  auto script = core::attract::load_attract_tables(exe);
  if (!script) return fail(script.error());
  if (script->table != fields.attract.script ||
      script->default_demo != fields.attract.default_demo) {
    return fail("attract script differs");
  }
  auto credits = core::attract::load_credits(exe);
  if (!credits) return fail(credits.error());
  for (std::size_t i = 0; i < credits->lines.size(); ++i) {
    if (credits->lines[i] != fields.attract.credits[i]) return fail("credits differ");
  }
  return {};
}

// The start's reads of the console executable that have readers now; the
// front end's table readers take over the symbol and address checks. The
// HUD tables as the start reads them.
std::expected<core::HudTables, std::string> check_executable(
    const GameConfig& config, const testkit::ExecutableTables& expected) {
  auto bytes = client::read_file_bounded(config.elf);
  if (!bytes) return fail(bytes.error().message);
  auto exe = parsed(formats::elf::parse(*bytes));
  if (!exe) return fail(exe.error());
  if (auto classes = core::player_class::load_class_tables(*exe); !classes) {
    return fail(classes.error());
  }
  if (auto tables = check_front_end_tables(*exe); !tables) return fail(tables.error());
  auto missiles = formats::elf::read_symbol(*exe, "PlayerMissileDesc");
  if (!missiles) return fail(missiles.error().display());
  if (missiles->size() % testkit::kMissileDescSize != 0) return fail("PlayerMissileDesc size");
  if (auto tables = check_tables(*exe, expected); !tables) return fail(tables.error());
  auto hud = core::hud::read_hud_tables(*exe);
  if (!hud) return fail(hud.error().display());
  return std::move(*hud);
}

// Every file of the game's start, in the start's order.
Check check_start_data(const fs::path& data) {
  auto config = read_game_config(data / "config.json");
  if (!config) return fail(config.error());
  if (!config->audio.table) return fail("no audio table");
  const testkit::GameExecutable executable;
  auto hud_tables = check_executable(*config, executable.tables);
  if (!hud_tables) return fail(hud_tables.error());
  const client::CatalogIndex& catalog = config->catalog;

  for (std::size_t i = 0; i < testkit::kClassTags.size(); ++i) {
    std::string tag(testkit::kClassTags[i]);
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto bytes = package(catalog, "PDATA/" + tag + ".WAD");
    if (!bytes) return fail(bytes.error());
    auto pdata = parsed(formats::pdata::parse(*bytes));
    if (!pdata) return fail(pdata.error());
    const bool damage_expected = i + 1 < testkit::kClassTags.size();
    if (formats::pdata::find_chunk(*pdata, "SFXX") == nullptr ||
        (formats::pdata::find_chunk(*pdata, "DAMG") != nullptr) != damage_expected) {
      return fail(tag + ": SFXX and DAMG records");
    }
  }
  auto shop = package(catalog, "SHPDATA/SHOP.WAD");
  if (!shop) return fail(shop.error());
  auto items = core::shopflow::read_shop_wad(*shop);
  if (!items) return fail(items.error());
  if (items->size() < 2 || (*items)[0].first_text != "Done" || (*items)[1].first_text != "Key") {
    return fail("SHOP.WAD items differ");
  }
  for (const std::string_view label : {"TEXT/ENGLISH.ROM", "TEXT/SCROLL_E.ROM"}) {
    if (auto text = check_text(catalog, label); !text) return text;
  }

  const auto fields = testkit::GameExecutable::sample_fields();
  std::vector<std::string> static_names;
  for (const auto& s : testkit::static_sprites()) static_names.push_back(s.name);
  // The front end's sprite sheets and the HUD fonts, installed as the start does.
  std::vector<core::HudImage> sheets;
  auto static_sheet = check_package(catalog, "STATIC", static_names);
  if (!static_sheet) return fail(static_sheet.error());
  sheets.push_back(std::move(*static_sheet));
  std::vector<formats::FntFont> fonts;
  for (const std::string& font : hud_tables->font_desc) {
    auto f = check_font(catalog, font);
    if (!f) return fail(f.error());
    fonts.push_back(std::move(*f));
  }
  for (const auto& [name, sprites] :
       {std::pair<std::string_view, std::vector<std::string>>{"TITLE", quarters("TITLE")},
        {"SELECT", {}}}) {
    auto sheet = check_package(catalog, name, sprites);
    if (!sheet) return fail(sheet.error());
    sheets.push_back(std::move(*sheet));
  }
  core::HudState hud = core::hud::new_hud(std::move(*hud_tables));
  core::hud::install_sprite_sheets(hud, std::move(sheets), std::move(fonts));
  if (hud.button_x.valid == 0 || hud.button_tri.valid == 0) return fail("no button sprites");
  for (std::size_t j = 0; j < hud.fonts.size(); ++j) {
    if (hud.fonts[j]->sprite.valid == 0 || hud.fonts[j]->glyphs.empty()) {
      return fail("font " + hud.tables->font_desc[j] + " has no glyphs or no sheet");
    }
  }
  if (auto p = check_package(catalog, "POWERUPS", {"AAAWHITE"}); !p) return fail(p.error());

  constexpr std::string_view kHintLists[] = {"GENERAL_HINTS", "BOSS_HINTS", "LEGEND_HINTS",
                                             "RUNE_HINTS"};
  if (auto hints = check_text(catalog, "TEXT/HINTS_E.ROM", kHintLists); !hints) return hints;
  std::vector<std::string> credits = quarters("CRED_ALL");
  credits.push_back("CREDITS");
  for (const auto& [name, sprites] :
       {std::pair<std::string_view, std::vector<std::string>>{"SONY", quarters("SONY_SCREEN")},
        {"GROUP1", quarters("GROUP_SHOT_KESTON")},
        {"CREDITS", credits}}) {
    if (auto p = check_package(catalog, name, sprites); !p) return fail(p.error());
  }
  if (auto f = check_font(catalog, "CREDITS"); !f) return fail(f.error());
  if (auto p = check_package(catalog, "WEAPONS", static_names); !p) return fail(p.error());

  // The attract worlds' levels come from their first level's WDATA file.
  for (const auto& world : fields.attract.worlds) {
    const auto level = std::find_if(config->levels.begin(), config->levels.end(),
                                    [&](const LevelEntry& l) { return l.world == world.id; });
    if (level == config->levels.end()) return fail("no level of world " + std::to_string(world.id));
    auto bytes = client::read_file_bounded(level->wdata);
    if (!bytes) return fail(bytes.error().message);
    if (auto wdata = parsed(formats::wdata::parse(*bytes)); !wdata) return fail(wdata.error());
  }

  for (const std::string_view name : {testkit::kPlayableCastleLevel, testkit::kTowerLevel}) {
    const auto level = std::find_if(config->levels.begin(), config->levels.end(),
                                    [&](const LevelEntry& l) { return l.name == name; });
    if (level == config->levels.end()) return fail("no level " + std::string(name));
    if (auto l = check_level(*level); !l) return l;
    // The level's packages as a level load gathers them: the fixed ones,
    // its items, its monsters and its critters' libraries.
    for (const std::string& package :
         level_package_names(level->items, level->monsters, level->critters)) {
      const auto entry = config->packages.find(package);
      if (entry == config->packages.end()) return fail("package " + package + " not configured");
      if (auto loaded = client::load_config_package(entry->second); !loaded) {
        return fail(package + ": " + client::display(loaded.error()));
      }
    }
  }
  return {};
}

// The installed data folder of one run, shared by the tests of a process.
class E2ePlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>("zef-e2e");
    const auto made = install::integration::make_sample_disc(dir_->path());
    ASSERT_TRUE(made) << made.error();
    const auto installed =
        run_import({"install", (dir_->path() / "disc").string(), (dir_->path() / "dest").string(),
                    "--reference", (dir_->path() / "import").string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    ASSERT_NE(dir_, nullptr);
    home_ = std::make_unique<testkit::ScopedEnv>("APPDATA", (dir_->path() / "appdata").c_str());
  }

  static fs::path data() { return dir_->path() / "dest" / "data"; }
  static fs::path disc() { return dir_->path() / "disc"; }

  // A copy of the data folder to break.
  static fs::path copy_of_data(std::string_view name) {
    const fs::path copy = dir_->path() / "copies" / name;
    fs::create_directories(copy.parent_path());
    fs::copy(data(), copy, fs::copy_options::recursive);
    return copy;
  }

  static inline std::unique_ptr<TempDir> dir_;
  std::unique_ptr<testkit::ScopedEnv> home_;
};

TEST_F(E2ePlay, InstalledDataStartsTheGame) {
  const auto verify = run_import({"verify", data().string()});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
  EXPECT_NE(verify.out.find("\"differing\":[]"), std::string::npos) << verify.out;

  const Check start = check_start_data(data());
  ASSERT_TRUE(start) << start.error();
  auto config = read_game_config(data() / "config.json");
  ASSERT_TRUE(config) << config.error();
  const auto tower = std::find_if(config->levels.begin(), config->levels.end(),
                                  [](const LevelEntry& l) { return l.world == kTowerWorld; });
  ASSERT_NE(tower, config->levels.end());
  EXPECT_EQ(tower->name, testkit::kTowerLevel);
}

// The game itself on the installed data: SDL's dummy video driver (the
// frame is drawn to an offscreen image), Mesa's CPU Vulkan driver with the
// validation layer, and the harness ending the run after 90 fixed steps; on
// the front end, and with the test start in the tower and in a castle level.
TEST_F(E2ePlay, TheGameRunsOnTheInstalledDataAndEndsAfterItsSteps) {
  const testkit::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  const testkit::ScopedEnv driver("VK_ICD_FILENAMES",
                                  "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json");
  const testkit::ScopedEnv layers("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
  const testkit::ScopedEnv steps("ZEF_EXIT_AFTER", "90");
  const testkit::ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
  // The test start saves its character in the per-user folder: one of the test's own.
  const TempDir user("zef-e2e-user");
  const testkit::ScopedEnv user_folder("XDG_DATA_HOME", user.path().c_str());
  const testkit::ScopedEnv app_data("APPDATA", nullptr);
  std::uint32_t started = 0;
  // A run with test actions writes the dump "probe" and expects these of it.
  struct Probe {
    const char* actions;
    const char* joy_remap;
    const char* last_event = nullptr;
  };
  const struct {
    const char* level;  // nullptr: no test start
    const char* debug_line;
    const char* test_players = nullptr;
    std::optional<Probe> probe = std::nullopt;
  } runs[] = {
      {nullptr, nullptr},
      {"", nullptr},
      {"A1", "DEBUG level A1: starting in A1"},
      // Two copies of the player join with their rigs; their ports need no
      // controller, so the run ends.
      {"A1", "DEBUG level A1: starting in A1", "3",
       Probe{R"([{"at": 10, "dump": "probe"}])", "[0, 1, 2, -1]"}},
      // Port 0 unplugged from tick 10: the game loses it 61 ticks later and
      // holds the ticks under its box until Start on the returned port takes
      // player 1 back; then the run goes on to its end.
      {"A1", "DEBUG level A1: starting in A1", nullptr,
       Probe{R"([{"at": 10, "disconnect": 0, "reconnect_after": 30}, {"at": 85, "dump": "probe"}])",
             "[0, -1, -1, -1]", "controller reassigned"}},
  };
  for (const auto& run_case : runs) {
    std::optional<testkit::ScopedEnv> autostart;
    std::optional<testkit::ScopedEnv> level;
    std::optional<testkit::ScopedEnv> test_players;
    std::optional<testkit::ScopedEnv> state_out;
    std::optional<testkit::ScopedEnv> test_actions;
    const fs::path probe_out = user.path() / "probe.txt";
    if (run_case.test_players != nullptr) {
      test_players.emplace("ZEF_TEST_PLAYERS", run_case.test_players);
    }
    if (run_case.probe) {
      fs::remove(user.path() / "probe.probe.json");
      state_out.emplace("ZEF_STATE_OUT", probe_out.c_str());
      const auto actions = user.path() / "actions.json";
      std::ofstream(actions) << run_case.probe->actions;
      test_actions.emplace("ZEF_TEST_ACTIONS", actions.c_str());
    }
    if (run_case.level != nullptr) {
      autostart.emplace("ZEF_TEST_AUTOSTART", "1");
      if (*run_case.level != '\0') level.emplace("ZEF_DEBUG_LEVEL", run_case.level);
    }
    const auto run = testkit::run_capture({ZEF_PLAY_EXE, (data() / "config.json").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string* output : {&run.out, &run.err}) {
      EXPECT_EQ(output->find("Validation"), std::string::npos) << *output;
      EXPECT_EQ(output->find("VUID"), std::string::npos) << *output;
    }
    EXPECT_EQ(run.err.find("test autostart:"), std::string::npos) << run.err;
    if (run_case.debug_line != nullptr) {
      EXPECT_NE(run.err.find(run_case.debug_line), std::string::npos) << run.err;
    }
    if (run_case.probe) {
      const auto dump = testkit::read_file(user.path() / "probe.probe.json");
      ASSERT_FALSE(dump.empty());
      const auto doc = nlohmann::json::parse(dump.begin(), dump.end());
      EXPECT_EQ(doc.at("joy_remap"), nlohmann::json::parse(run_case.probe->joy_remap))
          << doc.dump();
      EXPECT_EQ(doc.at("controller_lost"), 0) << doc.dump();
      if (run_case.probe->last_event != nullptr) {
        EXPECT_EQ(doc.at("last_event"), run_case.probe->last_event) << doc.dump();
      }
      // The run ended after its 90 ticks.
      const auto lines = testkit::read_file(probe_out);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 89);
    }
    if (run_case.level == nullptr) continue;
    // Each test start makes the character "TEST" of class 6 in a new slot.
    started += 1;
    auto store = core::SaveStore::open(user.path() / "zef-native" / "SLUS-39158" / "saves");
    ASSERT_TRUE(store) << store.error();
    const auto slots = core::save::list_slots(*store);
    ASSERT_EQ(slots.size(), started);
    const auto& summary = slots.back().summary;
    ASSERT_TRUE(summary);
    EXPECT_EQ(slots.back().slot, started);
    EXPECT_EQ(summary->name, "TEST");
    EXPECT_EQ(summary->class_id, 6);
  }
}

// Two test starts in the tower, each in a fresh per-user folder (the save
// slot is part of the player record), headless in a tiny window with audio
// output on SDL's dummy driver, with an input script and test actions: the
// same 90 state lines, one per tick, and the same dump of step 45. (Test
// players join on a displayed frame, not at a fixed step: not here.)
TEST_F(E2ePlay, TwoTowerRunsWithTheSameInputGiveTheSameStateLines) {
  std::vector<std::vector<std::uint8_t>> fingerprints;
  for (int i = 0; i < 2; ++i) {
    const TempDir user("zef-e2e-user");
    const fs::path& dir = user.path();
    std::ofstream(dir / "input.json") << "[[0, 30, [2]], [31, 60, [13, 1]]]";
    std::ofstream(dir / "actions.json")
        << R"([{"at": 5, "gold": 40}, {"at": 45, "health": 10, "dump": "mid"}])";
    const auto env = headless_start(dir, {{"ZEF_INPUT_SCRIPT", (dir / "input.json").string()},
                                          {"ZEF_TEST_ACTIONS", (dir / "actions.json").string()},
                                          {"ZEF_STATE_OUT", (dir / "run.txt").string()},
                                          {"ZEF_EXIT_AFTER", "90"}});
    const auto run = testkit::run_capture({ZEF_PLAY_EXE, (data() / "config.json").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The start opened the audio output on the dummy device.
    EXPECT_TRUE(run.out.starts_with("audio: on (dummy)")) << run.out;
    EXPECT_EQ(run.err.find("test autostart:"), std::string::npos) << run.err;
    fingerprints.push_back(testkit::read_file(dir / "run.txt"));
    // The dump of step 45 lies beside the fingerprint file.
    const auto dump = testkit::read_file(dir / "run.mid.json");
    ASSERT_FALSE(dump.empty());
    const auto doc = nlohmann::json::parse(dump.begin(), dump.end());
    EXPECT_EQ(doc["update"], 45);
    EXPECT_EQ(doc["players"].size(), 4u);
    EXPECT_EQ(doc["players"][0]["health"], 10.0);
  }
  ASSERT_FALSE(fingerprints[0].empty());
  EXPECT_EQ(fingerprints[0], fingerprints[1]);
  EXPECT_EQ(std::count(fingerprints[0].begin(), fingerprints[0].end(), '\n'), 89);
  EXPECT_NE(fingerprints[0].back(), '\n');
}

// Two runs of the playable level, frozen once its start and its camera have
// settled, in a tiny window without gamepads: the scene dumps of the same
// displayed frame are byte-identical, and they hold the level's floor and
// walls (lightmapped) and the player's rig, all at finite places. Frames
// are capped at the game's 30 steps a second, so the dumped frame comes
// after the freeze.
TEST_F(E2ePlay, TwoRunsOfTheLevelGiveTheSameSceneDump) {
  constexpr std::string_view kDump = "scene-00200.txt";
  std::vector<std::string> dumps;
  for (int i = 0; i < 2; ++i) {
    const TempDir user("zef-e2e-user");
    const fs::path shots = user.path() / "shots";
    fs::create_directories(shots);
    const auto env = headless_start(
        user.path(), {{"ZEF_DEBUG_LEVEL", std::string(testkit::kPlayableCastleLevel)},
                      {"ZEF_FREEZE_AT", "140"},
                      {"ZEF_RENDER_FPS", "30"},
                      {"ZEF_SCENE_DUMP", "200"},
                      {"ZEF_SHOT_DIR", shots.string()}});
    testkit::ChildProcess game({ZEF_PLAY_EXE, (data() / "config.json").string()});
    ASSERT_TRUE(game.valid());
    // A frozen game runs on until it is closed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!fs::exists(shots / kDump) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the write's end
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(std::chrono::seconds(60)), 0);
    dumps.push_back(testkit::read_text(shots / kDump));
  }
  ASSERT_FALSE(dumps[0].empty());
  EXPECT_EQ(dumps[0], dumps[1]);
  std::size_t lightmapped = 0, lines = 0;
  std::istringstream in(dumps[0]);
  for (std::string line; std::getline(in, line); ++lines) {
    if (line.find(" lm Some(") != std::string::npos) ++lightmapped;
  }
  EXPECT_GE(lightmapped, 3u);         // the floor and the walls in view
  EXPECT_GE(lines, lightmapped + 6);  // the rig's five meshes and the weapon
  EXPECT_EQ(dumps[0].find("NaN"), std::string::npos);
}

// The label of each case's file; the file is found through the catalog.
// Level setup runs from start to end on each playable level's installed
// files: its world, its level data and the executable.
TEST_F(E2ePlay, LevelSetupRunsOnThePlayableLevels) {
  auto config = read_game_config(data() / "config.json");
  ASSERT_TRUE(config) << config.error();
  const auto exe_bytes = std::make_shared<Bytes>(testkit::read_file(config->elf));
  auto exe = formats::elf::parse(*exe_bytes);
  ASSERT_TRUE(exe) << exe.error().display();
  const auto exec = std::make_shared<const formats::ElfFile>(std::move(*exe));
  for (const std::string_view name : {testkit::kPlayableCastleLevel, testkit::kTowerLevel}) {
    const auto level = std::find_if(config->levels.begin(), config->levels.end(),
                                    [&](const LevelEntry& l) { return l.name == name; });
    ASSERT_NE(level, config->levels.end()) << name;
    core::SetupInput input;
    input.start = testkit::make_start_state();
    input.start.enemy_load.model.assign(input.start.enemy_load.model.size(), -1);
    auto world = formats::world::parse(testkit::read_file(level->worlds));
    ASSERT_TRUE(world) << name << ": " << world.error().display();
    input.world = std::make_shared<const formats::World>(std::move(*world));
    input.level_data = config->world_data.at(level->wdata.string());
    input.exec = exec;
    input.level = level->index;
    const auto game = core::setup::build_game(std::move(input));
    EXPECT_TRUE(game) << name << ": " << (game ? "" : game.error().display());
  }
}

TEST_F(E2ePlay, AChangedOrMissingFileEndsTheStartWithItsLabel) {
  enum class Fault { ChangedByte, LabelRemoved };
  const struct {
    const char* name;
    const char* label;
    Fault fault;
    const char* error;
  } cases[] = {
      {"pdata byte", "PDATA/WIZ.WAD", Fault::ChangedByte, "decoded source identity differs: "},
      {"hints byte", "TEXT/HINTS_E.ROM", Fault::ChangedByte, "decoded source identity differs: "},
      {"credits font byte", "FONTS/CREDITS.FNT", Fault::ChangedByte,
       "decoded source identity differs: "},
      {"screen package byte", "GROUP1/OBJECTS.PS2", Fault::ChangedByte,
       "decoded source identity differs: "},
      {"pdata label", "PDATA/HYE.WAD", Fault::LabelRemoved, "unknown/ambiguous package label: "},
      {"shop label", "SHPDATA/SHOP.WAD", Fault::LabelRemoved, "unknown/ambiguous package label: "},
  };
  for (const auto& c : cases) {
    const fs::path copy = copy_of_data(c.name);
    if (c.fault == Fault::ChangedByte) {
      auto config = read_game_config(copy / "config.json");
      ASSERT_TRUE(config) << c.name << ": " << config.error();
      const auto file = client::find_package(config->catalog, c.label);
      ASSERT_TRUE(file) << c.name;
      std::fstream f(*file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(0);
      const char first = static_cast<char>(f.get());
      f.seekp(0);
      f.put(static_cast<char>(first ^ 0x01));
      ASSERT_TRUE(f.good()) << c.name;
    } else {
      nlohmann::json catalog = nlohmann::json::parse(testkit::read_text(copy / "catalog.json"));
      for (auto& entry : catalog["entries"]) {
        auto& names = entry["proposed_names"];
        names.erase(std::remove(names.begin(), names.end(), c.label), names.end());
      }
      std::ofstream(copy / "catalog.json", std::ios::trunc) << catalog.dump();
    }
    const Check start = check_start_data(copy);
    ASSERT_FALSE(start) << c.name;
    EXPECT_EQ(start.error(), std::string(c.error) + c.label) << c.name;
  }
}

// The start-up load of the play mode on a copy of the installed data.
struct Loaded {
  std::expected<StartupData, std::string> data;
  std::string out;
  std::string err;
};

Loaded load_copy(const fs::path& copy, const std::map<std::string, std::string>& env = {}) {
  auto config = read_game_config(copy / "config.json");
  if (!config) return {fail(config.error()), "", ""};
  config->saves = copy / "saves";  // each copy its own save store
  std::ostringstream out;
  std::ostringstream err;
  const EnvLookup lookup = [&](const char* name) -> std::optional<std::string> {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
  auto data = load_front_end(std::move(*config), lookup, LoadOutput{out, err});
  return {std::move(data), out.str(), err.str()};
}

// Renames a symbol of the copy's executable wherever its name stands alone
// (its last letter becomes 'X').
void hide_symbol(const fs::path& copy, std::string_view name) {
  const fs::path exe = copy / "disc" / "SLUS_391.58";
  std::string bytes = testkit::read_text(exe);
  const std::string needle = std::string(1, '\0') + std::string(name) + std::string(1, '\0');
  ASSERT_NE(bytes.find(needle), std::string::npos) << name;
  for (auto at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1)) {
    bytes[at + name.size()] = 'X';
  }
  std::ofstream(exe, std::ios::binary | std::ios::trunc) << bytes;
}

void remove_label(const fs::path& copy, std::string_view label) {
  nlohmann::json catalog = nlohmann::json::parse(testkit::read_text(copy / "catalog.json"));
  for (auto& entry : catalog["entries"]) {
    auto& names = entry["proposed_names"];
    names.erase(std::remove(names.begin(), names.end(), label), names.end());
  }
  std::ofstream(copy / "catalog.json", std::ios::trunc) << catalog.dump();
}

std::vector<std::string> labels(const core::MenuLayout& menu) {
  std::vector<std::string> out;
  for (const auto& entry : menu.entries) out.push_back(entry.label);
  return out;
}

TEST_F(E2ePlay, TheStartUpLoadAssemblesTheFrontEnd) {
  const fs::path copy = copy_of_data("front end");
  auto config = read_game_config(copy / "config.json");
  ASSERT_TRUE(config) << config.error();
  const auto exe_bytes = testkit::read_file(config->elf);
  auto exe = formats::elf::parse(exe_bytes);
  ASSERT_TRUE(exe);
  const auto title_symbol = formats::elf::find_symbol(*exe, "title_menu");
  ASSERT_TRUE(title_symbol);
  const auto title = core::optmenu::read_menu(*exe, title_symbol->value);
  ASSERT_TRUE(title && title->entries.size() >= 2);

  Loaded loaded = load_copy(copy, {{"ZEF_NO_ATTRACT", ""}});
  ASSERT_TRUE(loaded.data) << loaded.data.error();
  EXPECT_EQ(loaded.err, "");
  const FrontEnd& front = loaded.data->front_end;
  EXPECT_EQ(front.player_data.size(), 16U);
  EXPECT_EQ(front.class_effects.size(), 16U);
  EXPECT_FALSE(front.class_effects[0].first.empty());
  EXPECT_TRUE(front.class_effects[15].second.empty());  // no DAMG record
  EXPECT_TRUE(front.hud.tables.has_value());
  EXPECT_EQ(front.front_packages.size(), 4U);
  EXPECT_EQ(front.screen_packages.size(), 3U);
  EXPECT_TRUE(front.optmenu_layout && front.controls_layout);
  EXPECT_EQ(front.rom_menus.size(), testkit::kConsoleMenuNames.size());
  EXPECT_NE(front.sound_pair, (std::array<std::int32_t, 2>{-1, -1}));
  EXPECT_EQ(front.menu.hint_lists.size(), 4U);
  EXPECT_FALSE(front.attract_step.has_value());

  const core::MenuLayout& menu = front.rom_menus.at("title_menu");
  std::vector<std::string> expected = labels(*title);
  expected.insert(expected.begin() + 1, "Network");
  EXPECT_EQ(labels(menu), expected);
  EXPECT_EQ(menu.entries[1].id, 0U);
  EXPECT_EQ(menu.entries[1].value, std::nullopt);
  EXPECT_EQ(menu.entries[1].extra, title->entries[0].extra);
  std::int64_t gap = 0;
  const auto& font = front.hud.fonts.at(front.optmenu_layout->font);
  if (font) gap = static_cast<std::int64_t>(font->height * std::bit_cast<float>(title->scale));
  EXPECT_EQ(menu.y, std::max<std::int64_t>(0, title->y - title->entries[0].extra - gap));
  for (const char* name : {"title_options", "tower_options", "game_options"}) {
    EXPECT_EQ(front.rom_menus.at(name).entries.back().label, "Display") << name;
  }

  EXPECT_EQ(front.options_block.size(), 32U);
  EXPECT_EQ(front.menu.options.words(), (std::array<std::int32_t, 8>{128, 128, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(front.menu.music, 128);
  EXPECT_EQ(front.menu.sound, 128);
  EXPECT_EQ(front.menu.screen.number(), 0U);

  // A stored block: volumes and the screen position clamped for the menu.
  auto store = core::SaveStore::open(copy / "saves");
  ASSERT_TRUE(store);
  std::array<std::uint8_t, 32> block{};
  const std::array<std::int32_t, 8> words{300, -5, 0, 500, -100, 2, 1, 0};
  for (std::size_t w = 0; w < 8; ++w) {
    for (std::size_t b = 0; b < 4; ++b) {
      block[4 * w + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(words[w]) >> (8 * b));
    }
  }
  ASSERT_TRUE(core::save::write_options(*store, block));
  Loaded stored = load_copy(copy);
  ASSERT_TRUE(stored.data) << stored.data.error();
  EXPECT_EQ(stored.data->front_end.menu.options.words(), words);
  EXPECT_EQ(stored.data->front_end.menu.sound, 255);
  EXPECT_EQ(stored.data->front_end.menu.music, 0);
  EXPECT_EQ(stored.data->front_end.menu.offset_x, 128);
  EXPECT_EQ(stored.data->front_end.menu.offset_y, -40);
  EXPECT_TRUE(stored.data->front_end.attract_step.has_value());
}

TEST_F(E2ePlay, EachConsoleMenuPageShowsRowsWithTextUnderAHeading) {
  namespace page = client::menu::page;
  using client::menu::Back;
  using client::menu::Screen;
  const fs::path copy = copy_of_data("console pages");
  Loaded loaded = load_copy(copy, {{"ZEF_NO_ATTRACT", ""}});
  ASSERT_TRUE(loaded.data) << loaded.data.error();
  FrontEnd& front = loaded.data->front_end;
  std::vector<Screen> screens = {
      Screen{page::Title{.at = 0}},
      Screen{page::Options{.at = 0, .back = Back(Screen{page::Title{.at = 2}})}},
      Screen{page::Paused{.tower = false, .at = 0}},
      Screen{page::Paused{.tower = true, .at = 0}},
      Screen{page::Options{.at = 0, .back = Back(Screen{page::Paused{.tower = false, .at = 0}})}},
      Screen{page::Options{.at = 0, .back = Back(Screen{page::Paused{.tower = true, .at = 0}})}},
      Screen{page::ConfirmQuit{.at = 0, .tower = false}},
      Screen{page::ConfirmQuit{.at = 0, .tower = true}},
      Screen{page::Hints{.at = 0}},
  };
  for (const char* key : {"controls_options", "gameoption_options"}) {
    screens.push_back(Screen{page::Submenu{.key = key, .at = 0, .back = Back()}});
  }
  for (const char* key : {"compass_options", "difficulty_options", "multiplayer_options",
                          "control_rumble_options", "control_autoaim_options",
                          "control_autoattack_options"}) {
    screens.push_back(Screen{page::Choice{.key = key, .at = 0, .back = Back()}});
  }
  for (const Screen& screen : screens) {
    const auto named = menu_page_name(screen);
    ASSERT_TRUE(named);
    const core::MenuLayout& layout = front.rom_menus.at(named->first);
    front.menu.screen = screen;
    // Every row has its text: no page shows an entry without one.
    const std::vector<std::string> rows = labels(layout);
    EXPECT_FALSE(rows.empty()) << named->first;
    for (const std::string& row : rows) EXPECT_FALSE(row.empty()) << named->first;
    EXPECT_NE(layout.title, std::optional<std::string>(named->first)) << "a heading, not the key";
    EXPECT_EQ(layout.title.has_value(), named->first != "title_menu") << named->first;
  }
}

TEST_F(E2ePlay, EachStartUpInputEndsTheStartOrLeavesItsPartEmpty) {
  enum class Cut { Symbol, Label };
  const std::string font = testkit::GameExecutable::sample_fields().hud.font_desc.at(0);
  using Part = std::function<bool(const FrontEnd&)>;
  const Part any = [](const FrontEnd&) { return true; };
  struct Case {
    const char* name;
    Cut cut;
    std::string what;
    std::string error;  // empty: the start goes on and `empty` holds
    Part empty;
  };
  const Case cases[] = {
      {"class tables", Cut::Symbol, "fight_range", "fight_range", any},
      {"heart rate", Cut::Symbol, "heart_rate", "heart_rate", any},
      {"a class package", Cut::Label, "PDATA/JES.WAD",
       "unknown/ambiguous package label: PDATA/JES.WAD", any},
      {"shop", Cut::Label, "SHPDATA/SHOP.WAD", "unknown/ambiguous package label: SHPDATA/SHOP.WAD",
       any},
      {"scroll text", Cut::Label, "TEXT/SCROLL_E.ROM",
       "unknown/ambiguous package label: TEXT/SCROLL_E.ROM", any},
      {"hint text", Cut::Label, "TEXT/HINTS_E.ROM",
       "unknown/ambiguous package label: TEXT/HINTS_E.ROM", any},
      {"attract tables", Cut::Symbol, "attract_tab", "attract_tab", any},
      {"HUD tables", Cut::Symbol, "tb_info", "", [](const FrontEnd& f) { return !f.hud.tables; }},
      {"a HUD font", Cut::Label, "FONTS/" + font + ".FNT", "",
       [](const FrontEnd& f) { return f.hud.tables.has_value(); }},
      // The player-select tables read the menu style first.
      {"menu style", Cut::Symbol, "OPTMENU_FONT", "missing symbol OPTMENU_FONT", any},
      {"controls page", Cut::Symbol, "opt_ctlblit", "",
       [](const FrontEnd& f) { return !f.controls_layout; }},
      {"title menu", Cut::Symbol, "title_menu", "",
       [](const FrontEnd& f) { return !f.rom_menus.contains("title_menu"); }},
      {"menu sounds", Cut::Symbol, "snd.286", "",
       [](const FrontEnd& f) {
         return f.sound_pair == std::array<std::int32_t, 2>{-1, -1};
       }},
      {"credits font", Cut::Label, "FONTS/CREDITS.FNT", "",
       [](const FrontEnd& f) { return f.hud.fonts.size() < 14 || !f.hud.fonts[13]; }},
  };
  for (const Case& c : cases) {
    const fs::path copy = copy_of_data(std::string("cut ") + c.name);
    if (c.cut == Cut::Symbol) {
      hide_symbol(copy, c.what);
    } else {
      remove_label(copy, c.what);
    }
    const Loaded loaded = load_copy(copy);
    if (!c.error.empty()) {
      ASSERT_FALSE(loaded.data) << c.name;
      EXPECT_NE(loaded.data.error().find(c.error), std::string::npos)
          << c.name << ": " << loaded.data.error();
      continue;
    }
    ASSERT_TRUE(loaded.data) << c.name << ": " << loaded.data.error();
    EXPECT_TRUE(c.empty(loaded.data->front_end)) << c.name;
    const bool font_line = loaded.err.starts_with("font " + font + ": ");
    EXPECT_EQ(font_line, c.what.starts_with("FONTS/" + font)) << c.name << ": " << loaded.err;
  }
}

TEST_F(E2ePlay, TheSettingsFolderAndSettingsFollowTheirSwitches) {
  const fs::path copy = copy_of_data("switches");
  struct Case {
    const char* name;
    const char* baseline;
    const char* settings;
    bool folder;
  };
  const Case cases[] = {
      {"none", nullptr, nullptr, true},
      {"baseline 1", "1", nullptr, false},
      {"baseline 2", "2", nullptr, false},
      {"settings file", nullptr, "/nonexistent/settings.json", false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env;
    std::optional<testkit::ScopedEnv> baseline;
    std::optional<testkit::ScopedEnv> settings;
    if (c.baseline) {
      env["ZEF_BASELINE"] = c.baseline;
      baseline.emplace("ZEF_BASELINE", c.baseline);
    }
    if (c.settings) {
      env["ZEF_SETTINGS"] = c.settings;
      settings.emplace("ZEF_SETTINGS", c.settings);
    }
    const Loaded loaded = load_copy(copy, env);
    ASSERT_TRUE(loaded.data) << c.name << ": " << loaded.data.error();
    EXPECT_EQ(loaded.data->settings_folder.has_value(), c.folder) << c.name;
  }
}

TEST_F(E2ePlay, AGameStartFileGivesAStartCapture) {
  const fs::path copy = copy_of_data("game start");
  nlohmann::json config = nlohmann::json::parse(testkit::read_text(copy / "config.json"));
  std::vector<std::uint8_t> record(6672);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  const std::string text = core::save::hex_encode(record);
  for (const bool broken : {false, true}) {
    std::string player = text;
    if (broken) player[10] = 'x';
    std::ofstream(copy / "game_start.json", std::ios::trunc)
        << nlohmann::json{{"players", {player}}}.dump();
    config["game_start"] = "game_start.json";
    std::ofstream(copy / "config.json", std::ios::trunc) << config.dump();
    const Loaded loaded = load_copy(copy);
    ASSERT_TRUE(loaded.data) << loaded.data.error();
    const auto& capture = loaded.data->front_end.capture;
    if (broken) {
      EXPECT_FALSE(capture.has_value());
      EXPECT_NE(loaded.err.find("game_start"), std::string::npos) << loaded.err;
    } else {
      ASSERT_TRUE(capture.has_value());
      const std::vector<std::uint8_t> profile(record.begin() + 2460, record.end());
      EXPECT_EQ(capture->bytes, profile);
      EXPECT_EQ(capture->digest, core::save::sha256(profile));
    }
  }
}

struct ElfSymbol {
  std::uint64_t value = 0;
  std::uint64_t size = 0;
  std::string name;
};

// The OBJECT symbols of `readelf -s` output: "Num: Value Size Type Bind Vis
// Ndx Name" per line.
std::vector<ElfSymbol> object_symbols(const std::string& listing) {
  std::vector<ElfSymbol> out;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
    if (!num.ends_with(':') || type != "OBJECT") continue;
    out.push_back({std::stoull(value, nullptr, 16), std::stoull(size), name});
  }
  return out;
}

TEST_F(E2ePlay, BinutilsListTheExecutableAndNoTablesOverlap) {
  const auto listed =
      testkit::run_capture({"readelf", "-W", "-s", "-l", (disc() / "SLUS_391.58").string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_TRUE(listed.err.empty()) << listed.err;
  EXPECT_NE(listed.out.find("LOAD"), std::string::npos);

  std::vector<ElfSymbol> symbols = object_symbols(listed.out);
  const testkit::GameExecutable executable;
  std::set<std::string> listed_names;
  for (const ElfSymbol& s : symbols) listed_names.insert(s.name);
  for (const auto& [name, table] : executable.tables.symbols) {
    EXPECT_TRUE(listed_names.contains(name)) << name;
  }

  // Symbols and fixed-address blocks together: no byte belongs to two.
  for (const auto& [address, block] : executable.tables.blocks()) {
    symbols.push_back({address, block.size(), "block at " + std::to_string(address)});
  }
  std::sort(symbols.begin(), symbols.end(),
            [](const ElfSymbol& a, const ElfSymbol& b) { return a.value < b.value; });
  for (std::size_t i = 1; i < symbols.size(); ++i) {
    EXPECT_LE(symbols[i - 1].value + symbols[i - 1].size, symbols[i].value)
        << symbols[i - 1].name << " overlaps " << symbols[i].name;
  }
}

TEST(E2ePlayExecutable, OverlappingFixedTablesAreRefused) {
  testkit::GameExecutableFields fields = testkit::GameExecutable::sample_fields();
  // The first item table has room for two entries and its end record.
  fields.pselect.entry_lists[0].resize(3, {"More", 9, 0, std::nullopt, 0, 0, 0});
  EXPECT_DEATH(testkit::GameExecutable(fields).build(), "fixed-address tables overlap");
}

// The level start and the session start on the installed data.
class E2eSession : public E2ePlay {
 protected:
  void SetUp() override {
    E2ePlay::SetUp();
    copy_ = copy_of_data("session " + std::to_string(++copies_));
    loaded_ = std::make_unique<Loaded>(load_copy(copy_, {{"ZEF_NO_ATTRACT", ""}}));
    ASSERT_TRUE(loaded_->data) << loaded_->data.error();
  }

  const FrontEnd& front() const { return loaded_->data->front_end; }

  std::size_t level_index(std::string_view name) const {
    const auto& levels = front().config.levels;
    const auto found =
        std::ranges::find_if(levels, [&](const LevelEntry& l) { return l.name == name; });
    EXPECT_NE(found, levels.end()) << name;
    return static_cast<std::size_t>(found - levels.begin());
  }

  // A session at `name` for a reset player 0 that is in play.
  SessionState session_at(std::string_view name) const {
    core::PlayerRecord player;
    const auto pdat = pdat_records(front().player_data);
    EXPECT_TRUE(core::profile::reset_player_record(player, true, false, pdat));
    player.set_i32(core::player_field::kPlayState, core::play_state::kInPlay);
    auto state = load_world(front(), player, {0, 2, 1, 1}, level_index(name), 0);
    EXPECT_TRUE(state) << (state ? "" : state.error());
    return state ? std::move(*state) : SessionState{};
  }

  // An engine world with the resources the program always has.
  void fill(engine::World& world) const {
    world.insert_resource(loaded_->data->front_end);
    world.insert_resource(loaded_->data->presentation);
    world.insert_resource(MenuFlags{});
    world.insert_resource(InLevel{});
  }

  static EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
      const auto found = vars.find(name);
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  }

  // The playable castle level (or `level`) started from save slot 3
  // holding a new character of class `klass` in the first colour.
  void start_saved(engine::World& world, std::int32_t klass,
                   std::string_view level = testkit::kPlayableCastleLevel) const {
    const auto pdat = pdat_records(front().player_data);
    const std::array<std::uint8_t, 3> name = {'N', 'E', 'W'};
    auto player = core::profile::new_player_record(0, name, klass, 0, pdat, front().class_tables);
    ASSERT_TRUE(player) << player.error().display();
    const core::ProfileRecord profile = core::profile::capture_profile(*player, {0, 2, 1, 1});
    ASSERT_TRUE(core::save::write_slot(*front().saves, 3, "test", profile.bytes()));
    fill(world);
    const auto started = load_level_data(
        world, 3, env_of({{"ZEF_DEBUG_LEVEL", std::string(level)}}));
    ASSERT_TRUE(started) << started.error();
  }

  // The program's frame: its frame system, then the level-load system.
  static std::function<void()> program_frame(engine::World& world) {
    return [&world] {
      frame_driver(world);
      run_level_load(world, LevelLoadInput{.delta = 1.0F / 30.0F}, env_of({}));
    };
  }

  // A new character of class 6 in A1, entered with a test harness by a level
  // change from the playable castle level, as from the tower's portal, and
  // played through its stage start by the program's frames.
  void enter_a1_by_level_change(engine::World& world) const {
    start_saved(world, 6);
    world.insert_resource(TestHarness{});
    world.resource_mut<PlayState>().level_request = {LevelRequestKind::kLoad, level_index("A1")};
    run_level_load(world, LevelLoadInput{}, env_of({}));
    const PlayState& play = world.resource_mut<PlayState>();
    ASSERT_EQ(play.error_line, std::nullopt);
    through_stage_start(play.game, program_frame(world));
  }

  // A new character of class 6 in the castle level, played through its
  // stage start by the program's frame system and walked onto A1's scroll,
  // whose box then shows.
  void walk_onto_a1s_scroll(engine::World& world) const {
    start_saved(world, 6);
    world.insert_resource(TestHarness{});
    PlayState& play = world.resource_mut<PlayState>();
    TestHarness& harness = world.resource_mut<TestHarness>();
    const auto step = [&] { frame_driver(world); };
    through_stage_start(play.game, step);
    const testkit::campaign::Spot scroll = testkit::campaign::kA1Scroll;
    const std::uint64_t at = play.update_counter + 1;
    // Far enough short of it that the camera has it in view, as an item
    // the player walks up to, by the time the player reaches it.
    harness.actions = {{{"at", at}, {"teleport", {scroll.x, scroll.y, scroll.z - 3.0F}}}};
    harness.input_script = std::vector<ScriptEntry>{{at + 1, at + 15, {2}}};
    for (int tick = 0; tick < 60 && !play.message_box; ++tick) step();
  }

  fs::path copy_;
  std::unique_ptr<Loaded> loaded_;
  static inline int copies_ = 0;
};

// A key tapped within one frame (pressed and released in one batch of SDL
// events) reaches the game as held for the next step only; a key held over
// the steps stays held.
TEST_F(E2eSession, AKeyTappedWithinAFrameIsHeldForTheNextStepOnly) {
  engine::World world;
  start_saved(world, 6);
  world.insert_resource(TestHarness{});
  const core::Game& game = world.resource<PlayState>().game;
  through_stage_start(game, [&] { frame_driver(world); });
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  auto platform = engine::Platform::start({.gamepads = false, .vulkan = false});
  ASSERT_TRUE(platform) << platform.error().display();
  const auto push = [](SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  // One displayed frame: its events, then `steps` fixed steps; what the
  // game's pads held at each.
  const auto frame = [&](int steps) {
    platform->pump_events(world);
    std::vector<bool> held;
    for (int i = 0; i < steps; ++i) {
      frame_driver(world);
      held.push_back(game.player_state.pads.any_held != 0);
    }
    return held;
  };
  ASSERT_EQ(frame(1), std::vector<bool>{false});
  // Space: cross, tapped.
  push(SDL_SCANCODE_SPACE, true);
  push(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(frame(3), (std::vector<bool>{true, false, false}));
  // Tapped in a frame without a step: the next frame's step has it.
  push(SDL_SCANCODE_SPACE, true);
  push(SDL_SCANCODE_SPACE, false);
  frame(0);
  EXPECT_EQ(frame(2), (std::vector<bool>{true, false}));
  // Held: every step, until released.
  push(SDL_SCANCODE_SPACE, true);
  EXPECT_EQ(frame(2), (std::vector<bool>{true, true}));
  EXPECT_EQ(frame(1), std::vector<bool>{true});
  push(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(frame(1), std::vector<bool>{false});
}

TEST_F(E2eSession, WorldLoadingBuildsTheSessionAndLoadsEachPackageOnce) {
  const std::size_t castle = level_index(testkit::kPlayableCastleLevel);
  const SessionState state = session_at(testkit::kPlayableCastleLevel);
  const LevelSession& s = state.session;
  EXPECT_EQ(s.level, castle);
  EXPECT_EQ(s.world, 1);
  EXPECT_EQ(s.slot, 0u);
  EXPECT_EQ(s.control_options, (core::profile::ControlOptions{0, 2, 1, 1}));
  EXPECT_EQ(s.carried, CarriedGlobals{});
  EXPECT_EQ(s.carried.last_world_played, 13);
  EXPECT_EQ(s.carried.last_finished_world, -1);
  EXPECT_EQ((std::array{s.previous_world, s.world_before}), (std::array{0, -1}));
  EXPECT_NE(s.world_data, nullptr);
  for (const std::string& name : level_package_names(
           s.levels[castle].items, s.levels[castle].monsters, s.levels[castle].critters)) {
    EXPECT_TRUE(state.store.packages.contains(name)) << name;
  }
  ASSERT_TRUE(state.starts[0].record);
  EXPECT_EQ(state.starts[0].action_map.size(), core::profile::kActionEntries);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(state.starts[i].record) << i;

  // A package already in the map stays as it is and still gives its names.
  std::map<std::string, client::LoadedPackage> packages;
  client::LoadedPackage own;
  own.objects.definitions.push_back({.name = "OWN_OBJECT"});
  packages.emplace("STATIC", own);
  const auto names =
      ensure_level_packages(packages, front().config.packages, front().config.levels[castle]);
  ASSERT_TRUE(names) << names.error();
  EXPECT_TRUE(names->contains("OWN_OBJECT"));
  EXPECT_EQ(packages.at("STATIC").objects.definitions.size(), 1u);

  // An unconfigured package ends the load before the world file is read.
  FrontEnd broken = front();
  broken.config.packages.erase("WEAPONS");
  broken.config.levels[castle].worlds = copy_ / "no such worlds file";
  core::PlayerRecord player;
  const auto failed = load_world(broken, player, {0, 2, 1, 1}, castle, 0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "package WEAPONS not configured");
}

TEST_F(E2eSession, TheBuiltInDocumentStartsEveryPlayableLevelTheSameWayTwice) {
  for (const std::string_view name : {testkit::kPlayableCastleLevel, testkit::kTowerLevel}) {
    const SessionState state = session_at(name);
    const std::size_t index = level_index(name);
    const bool tower = front().config.levels[index].world == kTowerWorld;
    auto first = start_level(state.session, index, state.starts, false, tower, env_of({}));
    ASSERT_TRUE(first) << name << ": " << first.error();
    auto second = start_level(state.session, index, state.starts, false, tower, env_of({}));
    ASSERT_TRUE(second) << name << ": " << second.error();
    // The item definitions are shared read-only data: equal content is enough.
    ASSERT_TRUE(*first->items.defs == *second->items.defs) << name;
    second->items.defs = first->items.defs;
    EXPECT_TRUE(*first == *second) << name;
    EXPECT_EQ(first->globals.cur_world, front().config.levels[index].world) << name;
    EXPECT_EQ(first->players[0].i32_at(core::player_field::kPlayState), core::play_state::kInPlay)
        << name;
    EXPECT_EQ(first->player_state.pads.player_port[0], 0) << name;
  }
}

// A level started from the built-in document keeps its enemy slots: the
// enemy posts of the castle levels (A1's grunt and archer, A2's archers and
// its shaman's ambush) spawn their monsters, each with its model from the
// monster's package, at the post's variant.
TEST_F(E2eSession, TheBuiltInDocumentLetsTheEnemyPostsSpawnTheirMonsters) {
  const struct {
    const char* level;
    const char* post;
    std::int32_t type, variant, nodes;
  } cases[] = {{"A1", "ENEMY0", 1, 1, 5},
               {"A1", "ENEMY1", 2, 4, 5},
               {"A2", "ENEMY1", 2, 4, 5},
               {"A2", "ENEMY2", 3, 2, 5}};
  for (const auto& c : cases) {
    const SessionState state = session_at(c.level);
    auto game =
        start_level(state.session, level_index(c.level), state.starts, false, false, env_of({}));
    ASSERT_TRUE(game) << c.level << ": " << game.error();
    const core::ItemState& items = game->items;
    std::optional<std::size_t> post;
    for (std::size_t i = 0; i < items.instances.size(); ++i) {
      const core::ItemInstance& it = items.instances[i];
      if (it.i16_at(core::item_field::kStatus) == -1) continue;
      const core::ItemDef& def = (*items.defs)[core::items::instance_def_index(it)];
      if (core::items::def_name(def) == c.post) post = i;
    }
    ASSERT_TRUE(post) << c.post;
    const core::ItemInstance& it = items.instances[*post];
    EXPECT_EQ(it.i16_at(240), c.type) << c.post;
    EXPECT_EQ(it.u8_at(242), c.variant) << c.post;
    const auto slot = core::enemies::spawn_enemy(*game, 1.0F, core::items::instance_position(it),
                                                 c.type, c.variant, {0.0F, 0.0F, 1.0F}, 0, 0, 1);
    ASSERT_TRUE(slot) << slot.error();
    ASSERT_GE(*slot, 0) << c.post;
    const auto& anim = game->enemy_anims.at(static_cast<std::size_t>(*slot));
    ASSERT_TRUE(anim && anim->words) << c.post;
    EXPECT_EQ((std::array{anim->type, anim->level}), (std::array{c.type, c.variant})) << c.post;
    EXPECT_EQ(game->enemies.records[static_cast<std::size_t>(*slot)].i32_at(188), c.nodes)
        << c.post;
  }
}

TEST_F(E2eSession, DebugProgressMasksApplyOnTheTowerOrWithAnyLevel) {
  constexpr std::size_t kShards = 6692;
  const struct {
    std::string_view level;
    std::map<std::string, std::string> env;
    std::uint16_t shards;
  } cases[] = {
      {testkit::kTowerLevel, {{"ZEF_DEBUG_SHARDS", "0x1F"}}, 0x001F},
      {testkit::kPlayableCastleLevel, {{"ZEF_DEBUG_SHARDS", "0x1F"}}, 0},
      {testkit::kPlayableCastleLevel,
       {{"ZEF_DEBUG_SHARDS", "0x1F"}, {"ZEF_DEBUG_ANY_LEVEL", ""}},
       0x001F},
      {testkit::kTowerLevel, {{"ZEF_DEBUG_SHARDS", "0x12345"}}, 0},
      {testkit::kTowerLevel, {{"ZEF_DEBUG_SHARDS", "0x0x1F"}}, 0x001F},
      {testkit::kTowerLevel, {{"ZEF_DEBUG_SHARDS", "+aB"}}, 0x00AB},
      {testkit::kTowerLevel, {{"ZEF_DEBUG_SHARDS", "+"}}, 0},
      {testkit::kTowerLevel, {{"ZEF_DEBUG_SHARDS", "1g"}}, 0},
  };
  for (const auto& c : cases) {
    const SessionState state = session_at(c.level);
    const std::size_t index = level_index(c.level);
    auto game = start_level(state.session, index, state.starts, false,
                            c.level == testkit::kTowerLevel, env_of(c.env));
    ASSERT_TRUE(game) << game.error();
    EXPECT_EQ(game->players[0].u16_at(kShards), c.shards)
        << c.level << " " << c.env.begin()->second;
  }
}

TEST_F(E2eSession, TheTowerStartPositionFollowsTheShopSectionWhenItIsOpen) {
  SessionState state = session_at(testkit::kTowerLevel);
  const std::size_t index = level_index(testkit::kTowerLevel);
  formats::World world = *state.session.world_data;
  const auto found = std::ranges::find_if(world.transmitters, [](const auto& t) {
    return t.kind == kPlayerStartKind && t.number == 0;
  });
  ASSERT_NE(found, world.transmitters.end());
  const formats::WorldTransmitter first = *found;
  formats::WorldTransmitter second = first;
  second.number = 2;
  second.first_vector[0] += 4.0F;
  world.transmitters.push_back(second);
  state.session.world_data = std::make_shared<const formats::World>(world);
  state.session.tower_words = {1, 2};
  for (const bool open : {true, false}) {
    LevelStartSteps steps;
    steps.section_open = [open](const core::Game&, std::int32_t) { return open; };
    auto game = start_level(state.session, index, state.starts, false, true, env_of({}), steps);
    ASSERT_TRUE(game) << game.error();
    const float x = core::record::read_vec3(game->players[0], core::player_field::kTranslation)[0];
    EXPECT_EQ(x, open ? second.first_vector[0] : first.first_vector[0]) << open;
  }
}

// The configuration's audio table reaches the level: its enemy and player
// names are looked up in it.
TEST_F(E2eSession, TheLevelsSoundsAreLookedUpInTheConfiguredAudioTable) {
  const SessionState state = session_at("A4");
  ASSERT_NE(state.session.audio_table, nullptr);
  auto game = start_level(state.session, level_index("A4"), state.starts, false, false,
                          env_of({}));
  ASSERT_TRUE(game) << game.error();
  ASSERT_TRUE(game->sound.tables);
  const core::SoundTables& t = *game->sound.tables;
  ASSERT_EQ(t.audio_table, state.session.audio_table);
  const std::int32_t grunt = t.enemy_column[1];
  ASSERT_GE(grunt, 0);
  const std::int32_t death = t.enemy_rows[0][static_cast<std::size_t>(grunt)];
  EXPECT_GE(death, 0);
  EXPECT_EQ(death, core::sound::find_handle(*t.audio_table, "S_GR1DIECLOSE"));
  EXPECT_TRUE(std::ranges::any_of(t.player_names, [](std::int32_t h) { return h >= 0; }));
}

TEST_F(E2eSession, TheLevelStartRefusesWhatItCannotStart) {
  const std::size_t tower = level_index(testkit::kTowerLevel);
  const struct {
    const char* what;
    std::function<void(SessionState&)> edit;
    std::string error;
  } cases[] = {
      {"the only locator is number 3",
       [](SessionState& s) {
         formats::World world = *s.session.world_data;
         for (auto& t : world.transmitters) {
           if (t.kind == kPlayerStartKind) t.number = 3;
         }
         s.session.world_data = std::make_shared<const formats::World>(world);
       },
       "level has no player start locator"},
      {"schema 5", [](SessionState& s) { s.session.start_document["schema_version"] = 5; },
       "start state v6 expected"},
      {"no schema_version",
       [](SessionState& s) { s.session.start_document.erase("schema_version"); },
       "missing field `schema_version`"},
      {"a document with one player slot",
       [](SessionState& s) {
         auto& players = s.session.start_document["players"];
         players = nlohmann::json::array({players[0]});
       },
       "start state v6 expected"},
      {"globals that are no record",
       [](SessionState& s) { s.session.start_document["globals"] = "none"; },
       "invalid type: string \"none\", expected struct Globals"},
      {"player 1 not in the game", [](SessionState& s) { s.starts[0].record.reset(); },
       "player 1 not in play"},
      {"no WEAPONS package", [](SessionState& s) { s.session.packages.erase("WEAPONS"); },
       "WEAPONS anim path"},
  };
  for (const auto& c : cases) {
    SessionState state = session_at(testkit::kTowerLevel);
    c.edit(state);
    auto game = start_level(state.session, tower, state.starts, false, true, env_of({}));
    ASSERT_FALSE(game) << c.what;
    EXPECT_NE(game.error().find(c.error), std::string::npos) << c.what << ": " << game.error();
  }
}

TEST_F(E2eSession, APlayerWhoLeftForTheTowerStartsFromTheLevelStartCopy) {
  SessionState state = session_at(testkit::kTowerLevel);
  state.starts[0].record->set_i32(core::player_field::kPlayState, core::play_state::kQuit);
  auto game = start_level(state.session, level_index(testkit::kTowerLevel), state.starts, false,
                          true, env_of({}));
  ASSERT_TRUE(game) << game.error();
  EXPECT_EQ(game->players[0].i32_at(core::player_field::kPlayState), core::play_state::kInPlay);
}

TEST_F(E2eSession, ASessionStartWithoutASaveEntersThePlayerSelect) {
  engine::World world;
  fill(world);
  std::ostringstream err;
  const auto started =
      load_level_data(world, std::nullopt, env_of({{"ZEF_DEBUG_LEVEL", "NOSUCH"}}), &err);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(err.str(), "DEBUG level NOSUCH: starting in " + std::string(testkit::kTowerLevel) +
                           " (index " + std::to_string(level_index(testkit::kTowerLevel)) + ")\n");
  ASSERT_TRUE(world.has_resource<PlayState>());
  EXPECT_TRUE(world.has_resource<LevelSession>());
  EXPECT_TRUE(world.has_resource<PackageStore>());
  EXPECT_TRUE(world.has_resource<PackageBindings>());
  const PlayState& play = world.resource<PlayState>();
  ASSERT_TRUE(play.select.has_value());
  EXPECT_EQ(play.select->type, 0);
  EXPECT_EQ(play.game.players[0].i32_at(core::player_field::kPlayState), 0);
  EXPECT_EQ(play.game.globals.active_players & 1, 1);
  const core::PadRecord& pad = play.game.player_state.pads.records[0];
  EXPECT_EQ((std::array{pad.i32_at(44), pad.i32_at(48), pad.i32_at(52), pad.i32_at(56)}),
            (std::array{0, 2, 1, 1}));
  EXPECT_TRUE(world.resource<InLevel>().value);
  EXPECT_EQ(world.resource<PlayState>().notice, "");
}

TEST_F(E2eSession, ASessionStartFromASaveSlot) {
  const auto pdat = pdat_records(front().player_data);
  const std::array<std::uint8_t, 4> name = {'T', 'E', 'S', 'T'};
  auto player = core::profile::new_player_record(0, name, 1, 2, pdat, front().class_tables);
  ASSERT_TRUE(player) << player.error().display();
  const core::profile::ControlOptions options = {1, 3, 5, 7};
  const core::ProfileRecord profile = core::profile::capture_profile(*player, options);
  // Slots past the memory card's keep the loaded record's word.
  const auto loaded =
      core::profile::load_player_record(0, profile.bytes(), pdat, front().class_tables);
  ASSERT_TRUE(loaded) << loaded.error().display();
  const std::uint32_t kept = loaded->record.u32_at(10'996);
  const struct {
    std::uint32_t slot;
    std::uint32_t word;
  } cases[] = {{1, 0}, {8, 7}, {9, kept}};
  for (const auto& c : cases) {
    ASSERT_TRUE(core::save::write_slot(*front().saves, c.slot, "test", profile.bytes()));
    engine::World world;
    fill(world);
    const auto started = load_level_data(world, c.slot, env_of({}));
    ASSERT_TRUE(started) << started.error();
    const PlayState& play = world.resource<PlayState>();
    EXPECT_FALSE(play.select.has_value());
    // Joined without the select: the players' update ends a level only for
    // joined players.
    EXPECT_EQ(play.game.globals.active_players & 1, 1) << c.slot;
    EXPECT_EQ(play.game.players[0].u32_at(10'996), c.word) << c.slot;
    const core::PadRecord& pad = play.game.player_state.pads.records[0];
    EXPECT_EQ((std::array{pad.i32_at(44), pad.i32_at(48), pad.i32_at(56), pad.i32_at(52)}),
              options);
  }
}

// The step errors of a game but the level start's note that the built-in
// document carries no captured enemy load for the level's monsters.
decltype(core::Game::step_errors) reported_errors(const core::Game& game) {
  auto reported = game.step_errors;
  std::erase_if(reported, [](const auto& e) { return e.first.starts_with("derived enemy_load"); });
  return reported;
}

// A1's generator, named after the enemy table's code 3, spawns the level's
// subtype-3 enemy (the shaman) at its variant once its start timer ran out:
// whole, it stands at its third stage and releases the shaman's third model.
TEST_F(E2eSession, TheCastleLevelsGeneratorSpawnsItsShamans) {
  const SessionState state = session_at(testkit::kPlayableCastleLevel);
  auto game = start_level(state.session, level_index(testkit::kPlayableCastleLevel), state.starts,
                          false, false, env_of({}));
  ASSERT_TRUE(game) << game.error();
  std::optional<std::size_t> generator;
  for (std::size_t i = 0; i < game->items.instances.size(); ++i) {
    const core::ItemInstance& it = game->items.instances[i];
    if (it.i16_at(core::item_field::kStatus) == -1) continue;
    const core::ItemDef& def = (*game->items.defs)[core::items::instance_def_index(it)];
    if (core::items::def_name(def) == "ENEMY2") generator = i;
  }
  ASSERT_TRUE(generator);
  EXPECT_EQ(game->items.instances[*generator].i16_at(240), 3);
  const auto shamans = [&] {
    std::vector<std::int32_t> levels;
    for (std::size_t e = 0; e < game->enemies.records.size(); ++e) {
      const auto& anim = game->enemy_anims[e];
      if (game->enemies.records[e].i32_at(core::enemy_field::kState) != 0 && anim &&
          anim->type == 3) {
        levels.push_back(anim->level);
      }
    }
    return levels;
  };
  EXPECT_EQ(shamans(), std::vector<std::int32_t>{});
  // The player walks up to the generator, which runs only while the camera
  // sees it.
  const core::Vec3 near_generator = core::items::instance_vec3(
      game->items.instances[*generator], core::item_field::kPosition);
  for (std::size_t k : {core::player_field::kTranslation, core::player_field::kPosition,
                        core::player_field::kSavedPosition}) {
    for (std::size_t a = 0; a < 3; ++a) {
      game->players[0].set_f32(k + 4 * a, near_generator[a] + (a == 2 ? -6.0F : 0.0F));
    }
  }
  // The game's ticks: the stage start's camera move, then the item step.
  for (int tick = 0; tick < 600 && shamans().empty(); ++tick) {
    core::mod::do_frame(*game, nullptr, nullptr);
  }
  EXPECT_EQ(shamans(), std::vector<std::int32_t>{3});
  // Every enemy in play was spawned with its model (the posts' too, once
  // the camera saw them): the new game names no boss slot for the enemy
  // step to hold in play.
  for (std::size_t e = 0; e < game->enemies.records.size(); ++e) {
    if (game->enemies.records[e].i32_at(core::enemy_field::kState) == 0) continue;
    EXPECT_TRUE(game->enemy_anims[e] && game->enemy_anims[e]->words) << "enemy " << e;
  }
  EXPECT_EQ(reported_errors(*game), (decltype(game->step_errors){}));
}

// The player walks up to A1's generator and strikes it with the attack
// button: each blow goes through the player's attack into the generator's
// damage, which steps it down through its stages, each with its model in
// the level's objects, until the last blow breaks it and it leaves the
// level.
TEST_F(E2eSession, BlowsTakeTheCastleLevelsGeneratorThroughItsStagesUntilItIsGone) {
  engine::World world;
  start_saved(world, 6);
  PlayState& play = world.resource_mut<PlayState>();
  const core::Game& game = play.game;
  std::optional<std::size_t> generator;
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    const core::ItemInstance& it = game.items.instances[i];
    if (!core::items::instance_is_live(it)) continue;
    const core::ItemDef& def = (*game.items.defs)[core::items::instance_def_index(it)];
    if (core::items::def_name(def) == "ENEMY2") generator = i;
  }
  ASSERT_TRUE(generator);
  const auto stage = [&] { return game.items.instances[*generator].u8_at(246); };
  const auto live = [&] { return core::items::instance_is_live(game.items.instances[*generator]); };
  const auto hit_points = [&] {
    return game.items.instances[*generator].u16_at(core::item_field::kHitPoints);
  };
  // The generator starts whole, at its top stage.
  EXPECT_EQ(stage(), 3);

  TestHarness harness;
  engine::KeyboardInput keys;
  const client::controls::Bindings bindings = client::controls::default_bindings();
  const StepInputs in{keys, {}, bindings};
  const auto step = [&] { drive_step(play, harness, in, nullptr, env_of({})); };
  through_stage_start(game, step);
  // A teleport short of it, the walk up to it, then a blow every eight
  // steps (buttons: 2 up, 10 square).
  const testkit::campaign::Spot g = testkit::campaign::kA1Generator;
  const std::uint64_t at = play.update_counter + 1;
  harness.actions = {{{"at", at}, {"teleport", {g.x, g.y, g.z - 4.0F}}}};
  std::vector<ScriptEntry> script = {{at + 1, at + 15, {2}}};
  for (std::uint64_t t = at + 17; t < at + 600; t += 8) script.push_back({t, t + 3, {10}});
  harness.input_script = std::move(script);
  std::vector<std::uint8_t> stages = {stage()};
  for (int tick = 0; tick < 600 && live(); ++tick) {
    step();
    ASSERT_EQ(play.error_line, std::nullopt);
    // The blow that breaks it leaves it at stage 0 for its removal.
    if (live() && hit_points() > 0 && stage() != stages.back()) stages.push_back(stage());
  }
  EXPECT_FALSE(live());
  EXPECT_EQ(stages, (std::vector<std::uint8_t>{3, 2, 1}));
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
}

// A harness save starts the save indicator, which the frame's ticks count:
// from its 68th field the HUD's draw list holds its text in font 6, one
// more character every 8 fields, at most nine, centred on the screen; then
// it ends.
TEST_F(E2eSession, AHarnessSaveShowsTheSaveIndicatorsTextInTheHudDrawList) {
  engine::World world;
  start_saved(world, 6);
  world.insert_resource(TestHarness{});
  PlayState& play = world.resource_mut<PlayState>();
  TestHarness& harness = world.resource_mut<TestHarness>();
  const auto step = [&] { frame_driver(world); };
  const core::Game& game = play.game;
  through_stage_start(game, step);
  const std::uint64_t at = play.update_counter + 1;
  harness.actions = {{{"at", at}, {"save", 0U}}};
  ASSERT_GT(game.hud.fonts.size(), 6U);
  ASSERT_TRUE(game.hud.fonts[6]);
  const core::SpriteRef sheet = game.hud.fonts[6]->sprite;
  ASSERT_NE(sheet.valid, 0);
  // The indicator's glyphs in this frame's draw list, left to right.
  const auto glyphs = [&] {
    std::vector<core::HudItem> out;
    for (const core::HudItem& q : core::hud::collect_items(game.hud)) {
      if (q.sprite.valid != 0 && q.sprite.image == sheet.image && q.sprite.frame == sheet.frame) {
        out.push_back(q);
      }
    }
    return out;
  };
  std::vector<std::size_t> shown;
  std::vector<core::HudItem> full;
  for (int tick = 0; tick < 120; ++tick) {
    step();
    ASSERT_EQ(play.error_line, std::nullopt);
    std::vector<core::HudItem> now = glyphs();
    if (shown.empty() || shown.back() != now.size()) shown.push_back(now.size());
    if (now.size() == 9) full = std::move(now);
  }
  // The saved slot holds the character; the text grew a character at a
  // time, then went with the indicator.
  EXPECT_TRUE(core::save::load_slot(*front().saves, 1));
  EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
  EXPECT_FALSE(play.save_indicator);
  // Each glyph twice its font's size, cut from within its sheet's page.
  ASSERT_EQ(full.size(), 9U);
  EXPECT_FLOAT_EQ((full.front().x + full.back().x + full.back().width) / 2.0F, 256.0F);
  for (const core::HudItem& q : full) {
    EXPECT_FLOAT_EQ(q.y, 120.0F);
    EXPECT_FLOAT_EQ(q.height, 2.0F * static_cast<float>(game.hud.fonts[6]->height));
    EXPECT_GT(q.width, 0.0F);
    EXPECT_TRUE(q.u0 >= 0.0F && q.u0 < q.u1 && q.u1 <= 1.0F) << q.u0 << " " << q.u1;
    EXPECT_TRUE(q.v0 >= 0.0F && q.v0 < q.v1 && q.v1 <= 1.0F) << q.v0 << " " << q.v1;
  }
}

// The player walks onto A1's scroll: taking it shows its page in a message
// box, which holds the game's ticks until a press of the triangle turns
// past its one page; the box then closes and the game runs on.
TEST_F(E2eSession, TheCastleLevelsScrollShowsItsPageUntilTheTriangleConfirmsIt) {
  engine::World world;
  walk_onto_a1s_scroll(world);
  PlayState& play = world.resource_mut<PlayState>();
  TestHarness& harness = world.resource_mut<TestHarness>();
  const auto step = [&] { frame_driver(world); };
  const core::Game& game = play.game;
  ASSERT_TRUE(play.message_box);
  EXPECT_EQ(play.message_box->lines,
            std::vector<std::string>{"Break the stone that calls the shamans"});
  // Without a press the box stays and no game step runs.
  const std::uint64_t held_at = play.update_counter;
  for (int tick = 0; tick < 60; ++tick) step();
  ASSERT_TRUE(play.message_box);
  EXPECT_EQ(play.update_counter, held_at);
  // The box takes the pad's newly pressed bit 27, the triangle (button
  // 12), held for a step of the menu script; a cross does not turn it.
  harness.menu_step = 0;
  harness.menu_script = std::vector<ScriptEntry>{{5, 5, {13}}};
  for (int tick = 0; tick < 60; ++tick) step();
  ASSERT_TRUE(play.message_box);
  harness.menu_step = 0;
  harness.menu_script = std::vector<ScriptEntry>{{5, 5, {12}}};
  for (int tick = 0; tick < 120 && play.message_box; ++tick) step();
  EXPECT_FALSE(play.message_box);
  for (int tick = 0; tick < 5; ++tick) step();
  EXPECT_GT(play.update_counter, held_at);
  EXPECT_EQ(play.error_line, std::nullopt);
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
}

// The fixed steps of a slow frame each count one step's time on the box's
// clock, so its ring and its waits last as long at any frame rate (each
// counting the whole frame's time ran them several times too fast).
TEST_F(E2eSession, TheBoxsClockCountsEachFixedStepOfASlowFrameOnce) {
  engine::World world;
  walk_onto_a1s_scroll(world);
  const PlayState& play = world.resource<PlayState>();
  ASSERT_TRUE(play.message_box);
  const std::int32_t shown = play.message_box->ticks_shown;
  world.insert_resource(engine::FixedClock::from_hz(30.0));
  engine::Time time;
  world.resource_mut<engine::FixedClock>().accumulate(time.advance(std::chrono::milliseconds(250)));
  world.insert_resource(time);
  int steps = 0;
  // The engine's loop over one frame's fixed steps.
  while (world.resource_mut<engine::FixedClock>().expend()) {
    frame_driver(world);
    ++steps;
  }
  EXPECT_EQ(steps, 7);
  ASSERT_TRUE(play.message_box);
  // Seven steps of 1/30 s at 59.94 ticks a second, and the carry before.
  EXPECT_GE(play.message_box->ticks_shown - shown, 13);
  EXPECT_LE(play.message_box->ticks_shown - shown, 14);
}

// A1 entered by a level change, as from the tower's portal: the one player
// walks into its team gate; with every player in it the gate opens and the
// player waits at it, then leaves; the exit rule ends the level, and a
// realm's level leads back to the tower through the screen between levels,
// in its end-of-level form: the tally first, then (the cross confirming
// each) the level-up statistics and the shop.
TEST_F(E2eSession, TheCastleLevelsTeamGateEndsItThroughTheTallyAndTheShop) {
  namespace pf = core::player_field;
  engine::World world;
  enter_a1_by_level_change(world);
  const auto frame = program_frame(world);
  PlayState& play = world.resource_mut<PlayState>();
  TestHarness& harness = world.resource_mut<TestHarness>();
  const core::Game& game = play.game;
  const testkit::campaign::Spot gate = testkit::campaign::kA1Gate;
  const std::uint64_t at = play.update_counter + 1;
  harness.actions = {{{"at", at}, {"teleport", {gate.x, gate.y, gate.z - 4.0F}}}};
  harness.input_script = std::vector<ScriptEntry>{{at + 1, at + 15, {2}}};
  std::vector<std::int32_t> states;
  for (int tick = 0; tick < 600 && !play.shop_state && !play.level_map; ++tick) {
    frame();
    const std::int32_t s = game.players[0].i32_at(pf::kPlayState);
    if (states.empty() || states.back() != s) states.push_back(s);
  }
  ASSERT_EQ(play.error_line, std::nullopt);
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  // In play, waiting at the exit, gone through it.
  EXPECT_EQ(states, (std::vector<std::int32_t>{1, 4, 5}));
  EXPECT_FALSE(play.level_map);
  ASSERT_TRUE(play.shop_state);
  EXPECT_EQ(play.shop, level_index(testkit::kTowerLevel));
  EXPECT_EQ(play.shop_state->mode, core::shopflow::kEndOfLevel);
  EXPECT_EQ(game.globals.game_mode, 0x4012);
  // The screen phase of player 0: the tally (1-3) until a cross, then the
  // statistics (4) and on to the shop (7).
  const auto phase = [&] { return game.players[0].i32_at(2432); };
  std::vector<std::int32_t> phases = {phase()};
  harness.menu_step = 0;
  std::vector<ScriptEntry> crosses;
  for (std::uint64_t t = 10; t < 600; t += 20) crosses.push_back({t, t, {13}});
  harness.menu_script = std::move(crosses);
  for (int tick = 0; tick < 600 && play.shop_state && phase() != 7; ++tick) {
    frame();
    if (phase() != phases.back()) phases.push_back(phase());
  }
  EXPECT_EQ(play.error_line, std::nullopt);
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.back(), 7);
  EXPECT_TRUE(std::ranges::find(phases, 1) != phases.end());
  EXPECT_TRUE(std::ranges::find(phases, 4) != phases.end());
}

// The good wizard's countdown ends a level with the players where they
// stand. A slow frame runs several fixed steps before the level flow sees
// the end: the steps after the one that ended the level wait for it, so
// the player comes to the shop still in play and the shop runs its tally
// (a player gone on to wait at an exit would be nobody the shop serves).
TEST_F(E2eSession, ALevelEndedByTheCountdownWaitsThroughASlowFrameForTheShop) {
  namespace pf = core::player_field;
  engine::World world;
  enter_a1_by_level_change(world);
  const auto frame = program_frame(world);
  PlayState& play = world.resource_mut<PlayState>();
  core::Game& game = play.game;
  ASSERT_EQ(game.players[0].i32_at(pf::kPlayState), core::play_state::kInPlay);
  // The countdown's last step is due.
  game.exit_countdown = game.globals.vb_elapsed;
  const std::uint64_t before = play.update_counter;
  for (int step = 0; step < 4; ++step) frame_driver(world);
  EXPECT_EQ(play.update_counter, before + 1);
  EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), core::play_state::kInPlay);
  run_level_load(world, LevelLoadInput{.delta = 1.0F / 30.0F}, env_of({}));
  ASSERT_EQ(play.error_line, std::nullopt);
  ASSERT_TRUE(play.shop_state);
  EXPECT_EQ(play.shop, level_index(testkit::kTowerLevel));
  EXPECT_FALSE(play.shop_state->leaving);
  frame();
  EXPECT_TRUE(play.shop_state);
  EXPECT_EQ(game.players[0].i32_at(core::shopflow::shop_word::kPhase), core::shopflow::kPhaseTally);
}

// A castle level started for the session's player 0 and ticked through its
// stage start; its ticks run the player's own update with pad 0 untouched.
struct LevelPlay {
  std::optional<core::Game> game;
  std::array<core::PadStatus, core::kPorts> pads{};

  void tick() {
    const core::PlayersCallback players = [this](core::Game& g) -> core::StepError {
      if (auto error = core::mod::process_pads(g, pads)) return error;
      return core::doplayers::update_players(g);
    };
    core::mod::do_frame(*game, nullptr, players);
  }

  // Enemies in play of monster type `type`.
  std::size_t enemies_of(std::int32_t type) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(game->enemies.records, [type](const core::EnemyRecord& e) {
          return e.i32_at(core::enemy_field::kState) != 0 &&
                 e.i32_at(core::enemy_field::kType) == type;
        }));
  }

  bool item_live(std::string_view name) const {
    const core::ItemState& items = game->items;
    return std::ranges::any_of(items.instances, [&](const core::ItemInstance& it) {
      return core::items::instance_is_live(it) &&
             core::items::def_name((*items.defs)[core::items::instance_def_index(it)]) == name;
    });
  }

  // Player 0 put `short_of` units south of `spot`, facing it.
  core::StepError place_player(const testkit::campaign::Spot& spot, float short_of) {
    return core::doplayers::place_player_at(*game, 0, {spot.x, spot.y, spot.z - short_of}, 0.0F);
  }
};

LevelPlay start_castle_level(const SessionState& state, std::size_t index, const EnvLookup& env) {
  LevelPlay play;
  auto game = start_level(state.session, index, state.starts, false, false, env);
  EXPECT_TRUE(game) << (game ? "" : game.error());
  if (!game) return play;
  play.game = std::move(*game);
  play.pads[0].connected = 1;
  through_stage_start(*play.game, [&] { play.tick(); });
  return play;
}

// A2's posts wait while the player is far off: the archers' posts and the
// ambush of the shaman each release their monster, and go, only once the
// player comes near them (and the camera with it).
TEST_F(E2eSession, A2sPostsReleaseTheirMonstersWhenThePlayerComesNear) {
  const struct {
    const char* post;
    testkit::campaign::Spot at;
    std::int32_t type;
    std::size_t released;
  } cases[] = {{"ENEMY1", testkit::campaign::kA2Archers, 2, 2},
               {"ENEMY2", testkit::campaign::kA2Ambush, 3, 1}};
  for (const auto& c : cases) {
    LevelPlay play = start_castle_level(session_at("A2"), level_index("A2"), env_of({}));
    ASSERT_TRUE(play.game) << c.post;
    for (int tick = 0; tick < 60; ++tick) play.tick();
    EXPECT_TRUE(play.item_live(c.post)) << c.post << " opened with the player far off";
    EXPECT_EQ(play.enemies_of(c.type), 0u) << c.post;
    ASSERT_EQ(play.place_player(c.at, 10.0F), std::nullopt) << c.post;
    for (int tick = 0; tick < 60 && play.item_live(c.post); ++tick) play.tick();
    EXPECT_FALSE(play.item_live(c.post)) << c.post << " stayed with the player beside it";
    EXPECT_EQ(play.enemies_of(c.type), c.released) << c.post;
    // No item was linked to the post: its monster carries none.
    for (const core::EnemyRecord& e : play.game->enemies.records) {
      if (e.i32_at(core::enemy_field::kState) == 0) continue;
      EXPECT_EQ(e.i32_at(core::enemy_field::kCarriedItem), 0) << c.post;
    }
    EXPECT_EQ(reported_errors(*play.game), (decltype(play.game->step_errors){})) << c.post;
  }
}

// The shaman that A2's ambush releases falls to the player's blows: the
// attack button, pressed again and again in front of it, kills it and the
// player earns its experience.
TEST_F(E2eSession, A2sAmbushShamanFallsToThePlayersBlows) {
  LevelPlay play = start_castle_level(session_at("A2"), level_index("A2"), env_of({}));
  ASSERT_TRUE(play.game);
  const testkit::campaign::Spot ambush = testkit::campaign::kA2Ambush;
  ASSERT_EQ(play.place_player(ambush, 10.0F), std::nullopt);
  for (int tick = 0; tick < 60 && play.enemies_of(3) == 0; ++tick) play.tick();
  ASSERT_EQ(play.enemies_of(3), 1u);
  ASSERT_EQ(play.place_player(ambush, 2.5F), std::nullopt);
  const std::int32_t exp = play.game->players[0].i32_at(core::player_field::kExperience);
  for (int tick = 0; tick < 400 && play.enemies_of(3) != 0; ++tick) {
    play.pads[0] = core::PadStatus{.connected = 1};
    if (tick % 8 < 3) core::pad::press_button(play.pads[0], core::pad::PadButton::kSquare);
    play.tick();
  }
  EXPECT_EQ(play.enemies_of(3), 0u) << "the shaman still stands";
  EXPECT_GT(play.game->players[0].i32_at(core::player_field::kExperience), exp);
  EXPECT_EQ(reported_errors(*play.game), (decltype(play.game->step_errors){}));
}

// Each level's enemies, released as the player comes near their post or
// generator, walk up to the player (past their steering offsets) and
// strike: their blows hurt the player.
TEST_F(E2eSession, EachLevelsEnemiesComeAtThePlayerAndStrike) {
  namespace c = testkit::campaign;
  // The grunt chases a player it sees; the shamans walk ahead until a
  // player is within 8 units, then chase.
  const struct {
    const char* level;
    const char* what;
    c::Spot at;
    float short_of;  // the player stands this far south of it
    std::int32_t type;
  } cases[] = {{"A1", "the grunt", c::kA1Grunt, 10.0F, 1},
               {"A1", "the generator's shamans", c::kA1Generator, 6.0F, 3},
               {"A2", "the ambush's shaman", c::kA2Ambush, 6.0F, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.level) + ": " + k.what);
    LevelPlay play = start_castle_level(session_at(k.level), level_index(k.level), env_of({}));
    ASSERT_TRUE(play.game);
    ASSERT_EQ(play.place_player(k.at, k.short_of), std::nullopt);
    const float start = play.game->players[0].f32_at(core::player_field::kHealth);
    // The distance to the player of the nearest enemy of the type, once one
    // is out.
    const auto distance = [&]() -> std::optional<float> {
      std::optional<float> d;
      const core::Vec3 p =
          core::record::read_vec3(play.game->players[0], core::player_field::kTranslation);
      for (const core::EnemyRecord& e : play.game->enemies.records) {
        if (e.i32_at(core::enemy_field::kState) == 0 ||
            e.i32_at(core::enemy_field::kType) != k.type) {
          continue;
        }
        const core::Vec3 g = core::record::read_vec3(e, core::enemy_field::kPos);
        d = std::min(d.value_or(1e9F), std::hypot(g[0] - p[0], g[2] - p[2]));
      }
      return d;
    };
    std::optional<float> first, nearest;
    for (int tick = 0;
         tick < 300 && !(play.game->players[0].f32_at(core::player_field::kHealth) < start &&
                         nearest && *nearest < 3.0F);
         ++tick) {
      play.tick();
      if (const auto d = distance()) {
        if (!first) first = d;
        nearest = std::min(nearest.value_or(*d), *d);
      }
    }
    ASSERT_TRUE(first) << "no enemy came out";
    EXPECT_LT(*nearest, 3.0F) << "it stood off, " << *first << " units away at first";
    EXPECT_LT(*nearest, *first - 1.5F) << "it stood where it came out";
    EXPECT_LT(play.game->players[0].f32_at(core::player_field::kHealth), start);
    EXPECT_EQ(reported_errors(*play.game), (decltype(play.game->step_errors){}));
  }
}

// The archers, standing throwers, turn to the player in their range and
// throw: their arrows fly as enemy missiles, and in A2, where no other
// enemy is near, they hurt the player.
TEST_F(E2eSession, TheArchersShootArrowsThatHurtThePlayer) {
  namespace c = testkit::campaign;
  const struct {
    const char* level;
    c::Spot at;
    bool alone;  // no other enemy comes at the player
  } cases[] = {{"A1", {c::kA1Grunt.x + 6, 0, c::kA1Grunt.z}, false}, {"A2", c::kA2Archers, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.level);
    LevelPlay play = start_castle_level(session_at(k.level), level_index(k.level), env_of({}));
    ASSERT_TRUE(play.game);
    ASSERT_EQ(play.place_player(k.at, 12.0F), std::nullopt);
    const float start = play.game->players[0].f32_at(core::player_field::kHealth);
    bool arrow = false;
    for (int tick = 0;
         tick < 300 && !(arrow && play.game->players[0].f32_at(core::player_field::kHealth) < start);
         ++tick) {
      play.tick();
      for (const core::EffectNode& node : play.game->effects.nodes) {
        const auto* shot = std::get_if<core::effect_source::EnemyMissile>(&node.source);
        if (node.kind != core::kFreeEffectNode && shot != nullptr && shot->kind == 2) arrow = true;
      }
    }
    EXPECT_TRUE(arrow) << "no archer's missile flew";
    if (k.alone) {
      EXPECT_LT(play.game->players[0].f32_at(core::player_field::kHealth), start);
      EXPECT_EQ(play.game->players[0].i32_at(core::player_field::kPlayState),
                core::play_state::kInPlay);
    }
    EXPECT_EQ(reported_errors(*play.game), (decltype(play.game->step_errors){}));
  }
}

// The data set has the seventh class's character in its first colour: a
// level started for it has the character, its clips and its rig in the
// game, and the player's update runs on them with the pad pushed.
TEST_F(E2eSession, AStartedPlayerHasItsCharacterAndItsUpdateRunsOnItsClips) {
  namespace pf = core::player_field;
  engine::World world;
  start_saved(world, 6);
  PlayState& play = world.resource_mut<PlayState>();
  EXPECT_EQ(play.notice, "");
  const auto& slot = world.resource<PlayerCharacters>().slots[0];
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->model_package, "PLAYERS/sor/YEL00");
  EXPECT_EQ(slot->effects_package, "PLAYERS/sor/SFXYEL");
  EXPECT_TRUE(world.resource<PackageStore>().packages.contains("PLAYERS/sor/SFXYEL"));

  core::Game& game = play.game;
  const core::PlayersState& ps = game.player_state;
  // The idle, walk and run clips, the attack button's swings and strike,
  // then the hit, the fall, lying, getting up and the death.
  EXPECT_EQ(ps.class_trees[0], (std::vector<core::ClassTreeEntry>{{0, 20},
                                                                  {1, 16},
                                                                  {2, 12},
                                                                  {3, 8},
                                                                  {4, 8},
                                                                  {5, 8},
                                                                  {6, 4},
                                                                  {7, 8},
                                                                  {8, 4},
                                                                  {9, 6},
                                                                  {10, 8},
                                                                  {11, 10},
                                                                  {12, 8},
                                                                  {13, 16}}));
  ASSERT_EQ(ps.anims[0].clips.size(), 14u);
  EXPECT_EQ(ps.anims[0].clips[1].frame_count, 16);
  ASSERT_TRUE(ps.rigs[0]);
  // The root, the body, and under it the head and the two hands.
  EXPECT_EQ(ps.rigs[0]->parents, (std::vector<std::int32_t>{-1, 0, 1, 1, 1}));
  EXPECT_EQ(game.class_data[0].sfx_trees, (std::vector<core::SfxTree>{{"SOR_SWING", 6, 2, 0}}));
  for (std::size_t row = 1; row < 4; ++row) EXPECT_TRUE(ps.class_trees[row].empty()) << row;

  // The stage start's camera move ends by itself, without a camera error;
  // then the players have control. The players' step runs on the class
  // clips; without them it fails each tick.
  int start_ticks = 0;
  while ((game.globals.start_of_stage != 0 || game.globals.cam_wait != 0) && start_ticks < 600) {
    core::mod::do_frame(game, nullptr, nullptr);
    ++start_ticks;
  }
  EXPECT_EQ(game.globals.start_of_stage, 0);
  EXPECT_EQ(game.globals.cam_wait, 0);
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  const auto run = [](core::Game g) {
    std::array<core::PadStatus, core::kPorts> pads{};
    pads[0].connected = 1;
    core::pad::press_button(pads[0], core::pad::PadButton::kUp);
    const core::PlayersCallback players = [&pads](core::Game& g) -> core::StepError {
      if (auto error = core::mod::process_pads(g, pads)) return error;
      return core::doplayers::update_players(g);
    };
    for (int tick = 0; tick < 60; ++tick) core::mod::do_frame(g, nullptr, players);
    return g;
  };
  const auto errors_of = [](const core::Game& g, std::string_view prefix) {
    std::vector<std::string> errors;
    for (const auto& [step, count] : g.step_errors) {
      if (step.starts_with(prefix)) errors.push_back(step);
    }
    return errors;
  };
  const auto player_errors = [&](const core::Game& g) { return errors_of(g, "do_players"); };
  const auto at = [](const core::Game& g) {
    return core::record::read_vec3(g.players[0], pf::kTranslation);
  };
  const core::Game ran = run(game);
  EXPECT_EQ(player_errors(ran), std::vector<std::string>{});
  EXPECT_EQ(errors_of(ran, "camera"), std::vector<std::string>{});
  EXPECT_NE(at(ran), at(game));
  EXPECT_EQ(ran.players[0].i32_at(pf::kPlayState), core::play_state::kInPlay);

  core::Game bare = game;
  bare.player_state.anims[0].clips.clear();
  bare.player_state.class_trees[0].clear();
  bare.player_state.rigs[0].reset();
  EXPECT_EQ(player_errors(run(std::move(bare))),
            std::vector<std::string>{"do_players: player 0 sequence 0 has no clip timing"});
}

// The started player's motion table names its class clips by the
// executable's action names; a pushed stick, through the frame driver,
// plays the clip of the push: half way the walk, fully the run (each over
// the two motion codes of its cycle), and carries the player across the
// level's floor, the run farther than the walk. Untouched the player stays
// on the idle clip where it stands. Outside a boss level a full push asks
// for the walk in its first tenth of a second, and the walk so started
// plays its clip through before the run takes over; in the boss level the
// run starts at once.
TEST_F(E2eSession, AStickPushWalksOrRunsThePlayerOnItsClip) {
  namespace pf = core::player_field;
  const auto sequence_of = [](const core::PlayerRecord& p, std::size_t code) {
    return std::pair{p.i32_at(pf::kMotionTable + 8 * code),
                     p.i32_at(pf::kMotionTable + 8 * code + 4)};
  };
  constexpr std::uint16_t kIdle = 0;
  constexpr std::uint16_t kWalk = 1;
  constexpr std::uint16_t kRun = 2;
  const struct {
    const char* name;
    std::string_view level;
    float push;
    std::uint16_t first;  // the clip of the first ticks
    std::uint16_t clip;   // the clip from the end of the first one's cycle
  } cases[] = {
      {"still", testkit::kPlayableCastleLevel, 0.0F, kIdle, kIdle},
      {"half way", testkit::kPlayableCastleLevel, 0.5F, kWalk, kWalk},
      {"fully", testkit::kPlayableCastleLevel, 1.0F, kWalk, kRun},
      {"fully, in the boss level", "AB", 1.0F, kRun, kRun},
  };
  std::array<float, 3> walked{};  // in A1, by clip, the distance crossed
  for (const auto& c : cases) {
    engine::World world;
    start_saved(world, 6, c.level);
    PlayState& play = world.resource_mut<PlayState>();
    const core::PlayerRecord& p = play.game.players[0];
    EXPECT_EQ(sequence_of(p, 0), std::pair(0, 20)) << c.name;
    EXPECT_EQ(sequence_of(p, 17), std::pair(1, 16)) << c.name;
    EXPECT_EQ(sequence_of(p, 18), std::pair(1, 16)) << c.name;
    EXPECT_EQ(sequence_of(p, 19), std::pair(2, 12)) << c.name;
    EXPECT_EQ(sequence_of(p, 1), std::pair(-1, 0)) << c.name;    // no clip of its name
    EXPECT_EQ(sequence_of(p, 148), std::pair(-1, 0)) << c.name;  // past the names

    TestHarness harness;
    engine::KeyboardInput keys;
    engine::Gamepad pad;
    const client::controls::Bindings bindings = client::controls::default_bindings();
    const std::vector<const engine::Gamepad*> pads = {&pad};
    const StepInputs in{keys, pads, bindings};
    const auto step = [&] { drive_step(play, harness, in, nullptr, env_of({})); };
    through_stage_start(play.game, step);
    const core::Vec3 start = core::record::read_vec3(p, pf::kTranslation);
    EXPECT_EQ(start[1], 0.0F) << c.name;  // on the floor
    pad.left_stick = {0.0F, c.push};
    std::vector<std::uint16_t> played;  // the clip of each tick
    for (int tick = 0; tick < 45; ++tick) {
      step();
      played.push_back(p.u16_at(pf::kChannelSequence));
    }
    EXPECT_EQ(reported_errors(play.game), (decltype(play.game.step_errors){})) << c.name;
    const core::Vec3 end = core::record::read_vec3(p, pf::kTranslation);
    EXPECT_EQ(end[1], 0.0F) << c.name;
    if (c.level == testkit::kPlayableCastleLevel) {
      walked[c.clip] = std::hypot(end[0] - start[0], end[2] - start[2]);
    }
    const auto switched =
        std::ranges::find_if_not(played, [&](std::uint16_t k) { return k == c.first; });
    EXPECT_TRUE(std::all_of(switched, played.end(), [&](std::uint16_t k) { return k == c.clip; }))
        << c.name;
    if (c.first != c.clip) {
      // A clip of a frame a tick: the walk's 16 ticks, more than a tenth
      // of a second.
      EXPECT_EQ(switched - played.begin(), sequence_of(p, 17).second) << c.name;
    } else {
      EXPECT_EQ(switched - played.begin(), std::ssize(played)) << c.name;
    }
    EXPECT_EQ(play.game.player_state.anims[0].channel.sequence, c.clip) << c.name;
    if (c.push != 0.0F) {
      EXPECT_GT(p.f32_at(pf::kChannelTime), 0.0F) << c.name;  // the clip runs
    }
  }
  EXPECT_EQ(walked[kIdle], 0.0F);
  EXPECT_GT(walked[kWalk], 3.0F);  // units in a second and a half
  EXPECT_GT(walked[kRun], walked[kWalk]);
}

// Four players on the castle's team gate, with the built-in start document
// and the sample classes: player 1 is teleported onto it, the test players
// join and stand round it inside its reach, one at least in another cell of
// the item grid than the gate's. Standing still, every one of them touches
// the gate and waits at it.
TEST_F(E2eSession, FourPlayersStandingOnATeamGateAllWaitAtIt) {
  namespace pf = core::player_field;
  engine::World world;
  start_saved(world, 6);
  PlayState& play = world.resource_mut<PlayState>();
  const testkit::campaign::Spot gate = testkit::campaign::kA1Gate;
  TestHarness harness;
  TestPlayers joined;
  engine::KeyboardInput keys;
  const client::controls::Bindings bindings = client::controls::default_bindings();
  const StepInputs in{keys, {}, bindings};
  const auto step = [&] { drive_step(play, harness, in, nullptr, env_of({})); };
  step();
  harness.actions = {{{"at", play.update_counter}, {"teleport", {gate.x, gate.y, gate.z}}}};
  const core::Game& game = play.game;
  std::array<bool, 4> waited{};
  for (int tick = 0; tick < 900 && !std::ranges::all_of(waited, std::identity{}); ++tick) {
    step();
    if (!joined.done) {
      join_test_players(world, joined, env_of({{"ZEF_TEST_PLAYERS", "4"}}));
      // The joined players stand round the gate, inside its reach.
      for (std::size_t row = 1; joined.done && row < 4; ++row) {
        const float dx = row == 1 ? 2.5F : row == 2 ? -2.5F : 0.0F;
        const float dz = row == 3 ? -2.5F : 0.0F;
        ASSERT_EQ(core::doplayers::place_player_at(play.game, row,
                                                   {gate.x + dx, gate.y, gate.z + dz}, 0.0F),
                  std::nullopt);
      }
    }
    for (std::size_t row = 0; row < 4; ++row) {
      waited[row] = waited[row] || game.players[row].i32_at(pf::kPlayState) == 4;
    }
  }
  ASSERT_EQ(play.error_line, std::nullopt);
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  EXPECT_EQ(game.globals.active_players, 0xF);
  const auto cell = [&](const core::Vec3& at) {
    return std::pair{core::item_collision::cell_range(game.enemies.grid.inv_cell_size, at[0],
                                                      game.enemies.grid.origin_x),
                     core::item_collision::cell_range(game.enemies.grid.inv_cell_size, at[2],
                                                      game.enemies.grid.origin_z)};
  };
  std::size_t elsewhere = 0;
  for (std::size_t row = 0; row < 4; ++row) {
    const core::Vec3 at = core::record::read_vec3(game.players[row], pf::kTranslation);
    if (cell(at) != cell({gate.x, gate.y, gate.z})) ++elsewhere;
  }
  EXPECT_GE(elsewhere, 1U);
  EXPECT_EQ(waited, (std::array<bool, 4>{true, true, true, true}));
}

// The pad's cross, which the attack key (Space) presses.
constexpr std::uint64_t kAttackButton = 13;

// The castle level played as the playthrough plays it: player 0 is
// teleported short of a target and walks up, pressing the attack button
// where there is something to break. Each visit takes `stay` steps.
class E2eVisits {
 public:
  struct Visit {
    testkit::campaign::Spot at;
    std::uint64_t stay;
    bool attack = false;
    float approach = 1.0F;
  };

  explicit E2eVisits(engine::World& world) : play_(world.resource_mut<PlayState>()) {}

  // The stage start's camera move first, then the visits in turn; `each`
  // sees the game after every step.
  void run(std::span<const Visit> visits, const std::function<void(const core::Game&)>& each) {
    const auto step = [&] {
      drive_step(play_, harness_, in_, nullptr,
                 [](const char*) -> std::optional<std::string> { return std::nullopt; });
      each(play_.game);
    };
    through_stage_start(play_.game, step);
    std::uint64_t at = play_.update_counter + 1;
    std::vector<ScriptEntry> script;
    for (const Visit& v : visits) {
      harness_.actions.push_back(
          {{"at", at}, {"teleport", {v.at.x, v.at.y, v.at.z - v.approach}}});
      script.push_back({at + 1, at + 15, {2}});  // up
      for (std::uint64_t t = at + 17; v.attack && t + 3 < at + v.stay; t += 8) {
        script.push_back({t, t + 3, {kAttackButton}});
      }
      at += v.stay;
    }
    harness_.input_script = std::move(script);
    while (play_.update_counter < at) step();
    ASSERT_EQ(play_.error_line, std::nullopt);
  }

 private:
  PlayState& play_;
  TestHarness harness_;
  engine::KeyboardInput keys_;
  client::controls::Bindings bindings_ = client::controls::default_bindings();
  StepInputs in_{keys_, {}, bindings_};
};

// The live items of the game named `name`.
std::vector<std::size_t> live_items(const core::Game& game, std::string_view name) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    if (core::items::instance_is_live(game.items.instances[i]) &&
        core::items::def_name(core::items::instance_def(game.items, i)) == name) {
      found.push_back(i);
    }
  }
  return found;
}

// Each of the castle level's chests: blows break it open, its clips play
// the opening, and a walk into the open chest takes what it kept inside,
// the potion or the gold, and the chest with it. The other chest stays.
TEST_F(E2eSession, ABrokenChestOpensAndAWalkIntoItTakesWhatItHeld) {
  namespace pf = core::player_field;
  const struct {
    testkit::campaign::Spot chest;
    const char* content;
    std::size_t word;  // the player's word the content raises
    std::int32_t gain;
  } cases[] = {{testkit::campaign::kA1Chest, "POTION_R", pf::kPotions, 1},
               {testkit::campaign::kA1GoldChest, "GOLD", pf::kGold, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    engine::World world;
    start_saved(world, 6);
    const core::Game& game = world.resource<PlayState>().game;
    const std::int32_t before = game.players[0].i32_at(c.word);
    ASSERT_EQ(live_items(game, "CHEST_A").size(), 2U);
    bool opened = false;  // the chest stood open with its content inside
    E2eVisits visits(world);
    const E2eVisits::Visit plan[] = {{c.chest, 30, true}, {c.chest, 20}};
    visits.run(plan, [&](const core::Game& g) {
      for (const std::size_t chest : live_items(g, "CHEST_A")) {
        const core::ItemInstance& it = g.items.instances[chest];
        const std::int32_t link = it.i32_at(252);
        opened = opened || (it.u8_at(core::item_field::kStateNow) == 2 && link > 0 &&
                            live_items(g, c.content) ==
                                std::vector<std::size_t>{static_cast<std::size_t>(link - 1)});
      }
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(game.players[0].i32_at(c.word), before + c.gain);
    EXPECT_TRUE(live_items(game, c.content).empty());
    EXPECT_EQ(live_items(game, "CHEST_A").size(), 1U);
    EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  }
}

// The attack key swings: pressed while the player stands with nothing in
// reach, the cross of the pad starts the swing through the pad's remap and
// the player's action, and the swing's clip plays on the player's figure.
TEST_F(E2eSession, TheAttackKeyStartsASwingWhoseClipPlays) {
  namespace pf = core::player_field;
  constexpr std::size_t kCodeSequences = 488;  // i32 per motion code, 8 bytes apart
  constexpr std::size_t kPlayingSequence = 162;  // u16, the channel's sequence
  engine::World world;
  start_saved(world, 6);
  const core::Game& game = world.resource<PlayState>().game;
  // The idle clip's sequence, which every code without a clip of its own plays.
  const std::int32_t idle = game.players[0].i32_at(kCodeSequences);
  std::int32_t swing = -1;
  bool clip = false;
  E2eVisits visits(world);
  const E2eVisits::Visit plan[] = {{testkit::campaign::kA1Key, 40, true, 12.0F}};
  visits.run(plan, [&](const core::Game& g) {
    const core::PlayerRecord& p = g.players[0];
    const std::int32_t code = p.i32_at(pf::kMotion);
    if (core::paction::motion_group(code) != 9 && !(code >= 39 && code <= 43)) return;
    swing = code;
    const std::int32_t sequence = p.i32_at(kCodeSequences + 8 * static_cast<std::size_t>(code));
    clip = clip || (sequence >= 0 && sequence != idle &&
                    p.u16_at(kPlayingSequence) == static_cast<std::uint16_t>(sequence));
  });
  EXPECT_NE(swing, -1) << "no swing started";
  EXPECT_TRUE(clip) << "the swing played no clip of its own";
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
}

// A level's opening shows the level: at every step of the stage start
// that holds the camera at the level's start camera (the level's name
// shows), the player standing at the start is inside the camera's view.
TEST_F(E2eSession, TheLevelsOpeningViewShowsThePlayerAtTheStart) {
  engine::World world;
  start_saved(world, 6);
  PlayState& play = world.resource_mut<PlayState>();
  const core::Game& game = play.game;
  TestHarness harness;
  engine::KeyboardInput keys;
  const client::controls::Bindings bindings = client::controls::default_bindings();
  const StepInputs in{keys, {}, bindings};
  std::size_t held = 0, shown = 0;
  for (int tick = 0; tick < 200 && game.globals.cam_wait != 0; ++tick) {
    drive_step(play, harness, in, nullptr, env_of({}));
    if (game.globals.cam_wait != 2 || game.camera.snapshot.valid != 1) continue;
    ++held;
    const core::Vec3 at =
        core::record::read_vec3(game.players[0], core::player_field::kTranslation);
    const auto side = core::item_runtime::view_volume_test(game.camera.snapshot.volume, 0.0F, at);
    ASSERT_TRUE(side) << side.error();
    if (*side == core::item_runtime::view_side::kInside) ++shown;
  }
  EXPECT_GT(held, 0U) << "the stage start never held the camera";
  EXPECT_EQ(shown, held) << "steps of the opening that do not show the player";
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
}

// A coin is taken where it is drawn: walking up to it, the player takes it
// only once its body touches the coin's model (the player's radius and the
// coin's half width apart, give or take a step), not from farther off.
TEST_F(E2eSession, ACoinIsTakenWhereItIsDrawn) {
  namespace pf = core::player_field;
  constexpr float kPlayerRadius = 0.5F;  // the sample class's body
  constexpr float kCoinHalf = 0.4F;      // the coin model's half width
  constexpr float kStep = 0.35F;         // a walking step, at most
  constexpr std::uint16_t kTaken = 0x0100;
  engine::World world;
  start_saved(world, 6);
  const core::Game& game = world.resource<PlayState>().game;
  const testkit::campaign::Spot coin = testkit::campaign::kA1Coins[0];
  const std::vector<std::size_t> coins = live_items(game, "COIN");
  ASSERT_FALSE(coins.empty());
  const std::size_t first = coins.front();
  ASSERT_EQ(core::items::instance_position(game.items.instances[first])[2], coin.z);
  std::optional<float> taken_at;  // the player's distance from the coin
  E2eVisits visits(world);
  const E2eVisits::Visit plan[] = {{coin, 30, false, 3.0F}};
  visits.run(plan, [&](const core::Game& g) {
    const core::ItemInstance& it = g.items.instances[first];
    const bool taken = !core::items::instance_is_live(it) ||
                       (it.u16_at(core::item_field::kStatus) & kTaken) != 0;
    if (!taken || taken_at) return;
    const core::Vec3 at = core::record::read_vec3(g.players[0], pf::kTranslation);
    taken_at = std::hypot(at[0] - coin.x, at[2] - coin.z);
  });
  ASSERT_TRUE(taken_at) << "the coin was not taken";
  EXPECT_LE(*taken_at, kPlayerRadius + kCoinHalf + kStep);
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
}

// The castle level's key, taken on foot, opens its door: the door takes the
// key when the player walks into it and plays its opening to the end. A
// player without the key leaves it shut.
TEST_F(E2eSession, TheKeyTakenOnFootOpensTheDoor) {
  namespace pf = core::player_field;
  namespace c = testkit::campaign;
  for (const bool with_key : {true, false}) {
    SCOPED_TRACE(with_key);
    engine::World world;
    start_saved(world, 6);
    const core::Game& game = world.resource<PlayState>().game;
    const std::vector<std::size_t> door = live_items(game, "DOOR");
    ASSERT_EQ(door.size(), 1U);
    std::int32_t keys_held = 0;
    E2eVisits visits(world);
    std::vector<E2eVisits::Visit> plan;
    if (with_key) plan.push_back({c::kA1Key, 20, false, 2.5F});
    plan.push_back({c::kA1Door, 40, false, 2.5F});
    visits.run(plan, [&](const core::Game& g) {
      keys_held = std::max(keys_held, g.players[0].i32_at(pf::kKeys));
    });
    EXPECT_EQ(keys_held, with_key ? 1 : 0);
    EXPECT_EQ(game.players[0].i32_at(pf::kKeys), 0);
    EXPECT_EQ(static_cast<int>(game.items.instances[door[0]].u8_at(core::item_field::kStateNow)),
              with_key ? 2 : 0);
    EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  }
}

// The tower's portals into realm A open one after another: A1's always, A2's
// once A1 is done and the boss level's once A2 is done. Each level is done
// by the level end's own rule, and its player record goes on to the next
// level's start as the level flow carries it.
TEST_F(E2eSession, TheTowersPortalsOpenTheRealmsLevelsOneAfterAnother) {
  const struct {
    std::vector<std::string_view> done;
    bool a2_open, boss_open;
  } cases[] = {{{}, false, false}, {{"A1"}, true, false}, {{"A1", "A2"}, true, true}};
  for (const auto& c : cases) {
    const std::string what = c.done.empty() ? "nothing done" : fmt::format("{} done", c.done.back());
    core::PlayerRecord player;
    ASSERT_TRUE(core::profile::reset_player_record(player, true, false,
                                                   pdat_records(front().player_data)));
    player.set_i32(core::player_field::kPlayState, core::play_state::kInPlay);
    for (const std::string_view level : c.done) {
      auto state = load_world(front(), player, {0, 2, 1, 1}, level_index(level), 0);
      ASSERT_TRUE(state) << state.error();
      LevelPlay play = start_castle_level(*state, level_index(level), env_of({}));
      ASSERT_TRUE(play.game) << level;
      // Player 0 joined, as the player select leaves it.
      play.game->globals.active_players = 1;
      EXPECT_EQ(core::mod::exit_level(*play.game) & 0xFF, 1u) << level << ": to the tower";
      player = play.game->players[0];
    }
    const std::size_t tower = level_index(testkit::kTowerLevel);
    auto state = load_world(front(), player, {0, 2, 1, 1}, tower, 0);
    ASSERT_TRUE(state) << state.error();
    auto game = start_level(state->session, tower, state->starts, false, true, env_of({}));
    ASSERT_TRUE(game) << game.error();
    std::map<std::string, bool> open;
    const core::ItemState& items = game->items;
    for (const core::ItemInstance& it : items.instances) {
      const core::ItemDef& def = (*items.defs)[core::items::instance_def_index(it)];
      if (core::items::def_kind(def) != 9) continue;
      open[std::string(core::items::def_name(def))] = it.u16_at(core::item_field::kStatus) != 0x8000;
    }
    EXPECT_EQ(open, (std::map<std::string, bool>{
                        {"PORTAL_A", true}, {"PORTAL_A2", c.a2_open}, {"PORTAL_AB", c.boss_open}}))
        << what;
  }
}

// A point-light buffer of no device, held by the process's cell while the
// scene builds materials without a renderer.
class HostLights {
 public:
  HostLights() { client::render::point_light_cell().set(std::make_shared<Buffer>()); }
  ~HostLights() { client::render::point_light_cell().reset(); }
  HostLights(const HostLights&) = delete;
  HostLights& operator=(const HostLights&) = delete;

 private:
  class Buffer final : public engine::gpu::Buffer {
   public:
    Buffer() : engine::gpu::Buffer(engine::gpu::BufferDesc{}) {}
    std::span<std::uint8_t> mapped() const override { return {}; }
  };
};

// The tower's welcome turns the view to the hub's crystal camera, which
// the level start finds among the tower's trigger cameras, and holds the
// pads for the camera's 300 frames.
// The boss level's general, placed by its locator, sleeps, wakes and falls
// to the player's blows through the real attack path; dying it throws its
// coins. At its end the players hold the realm's boss bit, the boss key's
// effect starts from the level's item objects at the key point, the scene
// draws it and the camera turns to it; the good wizard's countdown then
// ends the level.
TEST_F(E2eSession, TheBossLevelsGeneralFallsToBlowsAndLeavesItsKey) {
  namespace pf = core::player_field;
  namespace cf = core::critter_field;
  namespace c = testkit::campaign;
  const HostLights lights;
  engine::World world;
  world.insert_resource(engine::ImageStore{});
  world.insert_resource(engine::MeshStore{});
  world.insert_resource(client::render::MaterialStore{});
  start_saved(world, 6, "AB");
  PlayState& play = world.resource_mut<PlayState>();
  core::Game& game = play.game;
  ASSERT_GE(game.globals.boss_type, 0);
  ASSERT_NE(game.extra.boss_crit_inst, 0);
  const auto boss_slot = static_cast<std::size_t>(game.extra.boss_crit_inst - 1);
  ASSERT_TRUE(game.critters.table.at(boss_slot));
  const core::CritterRecord& boss = game.critters.table[boss_slot]->record;
  EXPECT_EQ(core::record::read_vec3(boss, cf::kPosition),
            (core::Vec3{c::kBossArena.x, c::kBossArena.y, c::kBossArena.z}));
  EXPECT_EQ(boss.i32_at(cf::kState), 0);  // asleep
  const std::uint32_t headers_before = game.effects.dynamic_header_count;

  std::uint64_t tick = 0;
  const auto frame = [&](bool blow) {
    std::array<core::PadStatus, core::kPorts> pads{};
    pads[0].connected = 1;
    if (blow) core::pad::press_button(pads[0], core::pad::PadButton::kSquare);
    const core::PlayersCallback players = [&pads](core::Game& g) -> core::StepError {
      if (auto error = core::mod::process_pads(g, pads)) return error;
      return core::doplayers::update_players(g);
    };
    core::mod::do_frame(game, nullptr, players);
    ++tick;
  };
  while ((game.globals.start_of_stage != 0 || game.globals.cam_wait != 0) && tick < 600) {
    frame(false);
  }
  // The player stands a few steps in front of it, facing it.
  ASSERT_EQ(core::doplayers::place_player_at(
                game, 0, {c::kBossArena.x, c::kBossArena.y, c::kBossArena.z - 4.0F}, 0.0F),
            std::nullopt);

  // Blows: three steps of the attack button in every eight.
  const auto boss_alive = [&] { return game.critters.table.at(boss_slot).has_value(); };
  bool woke = false;
  float lowest = boss.f32_at(cf::kHealth);
  const std::uint64_t first_blow = tick;
  while (boss_alive() && tick < first_blow + 900 && reported_errors(game).empty()) {
    frame((tick - first_blow) % 8 < 3);
    if (!boss_alive()) break;
    const core::CritterRecord& r = game.critters.table[boss_slot]->record;
    woke = woke || r.i32_at(cf::kState) == 3;
    lowest = std::min(lowest, r.f32_at(cf::kHealth));
  }
  ASSERT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  EXPECT_TRUE(woke);
  ASSERT_FALSE(boss_alive()) << "the boss's life came down to " << lowest;
  EXPECT_EQ(game.globals.boss_is_dead, 1);
  EXPECT_NE(game.players[0].u16_at(pf::kFirstFlags) & 1U, 0U);  // realm A's boss bit
  const core::Vec3 key{c::kBossKey.x, c::kBossKey.y, c::kBossKey.z};
  ASSERT_TRUE(game.critters.boss.key_focus);
  EXPECT_EQ(*game.critters.boss.key_focus, key);
  // The key and its glow took two dynamic headers; the key's effect runs.
  ASSERT_EQ(game.effects.dynamic_header_count, headers_before + 2);
  const auto key_header = static_cast<std::int32_t>(97 + headers_before);
  const auto key_effect =
      std::ranges::find_if(game.effects.records, [&](const core::EffectSlot& e) {
        return e.i32_at(core::effect_field::kActive) != 0 &&
               e.i32_at(core::effect_field::kHeader) == key_header;
      });
  ASSERT_NE(key_effect, game.effects.records.end());
  // The scene shows it: the key's effect slot draws meshes of the level's
  // item package.
  update_slot_models(world);
  const auto key_slot = static_cast<std::uint64_t>(key_effect - game.effects.records.begin());
  std::size_t key_meshes = 0;
  for (auto [e, slot] : world.query<engine::Entity, const Slot&>()) {
    if (slot.kind != SlotKind::Effect || slot.index != key_slot) continue;
    EXPECT_EQ(*world.get<engine::Visibility>(e), engine::Visibility::kInherited);
    const auto* tree = world.get<EffectTree>(e);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->package,
              world.resource<LevelSession>().levels.at(level_index("AB")).items.at(0));
    if (const auto* children = world.get<engine::Children>(e)) {
      for (engine::Entity child : *children) key_meshes += world.get<engine::Mesh3d>(child) ? 1 : 0;
    }
  }
  EXPECT_GT(key_meshes, 0U) << "effect slot " << key_slot;
  // The coins it threw: two bronze, one silver and one gold for the one player.
  std::map<std::string, int> coins;
  for (const core::LootFlight& f : game.enemies.boss.loot_flights) {
    const core::ItemDef& def =
        (*game.items.defs)[core::items::instance_def_index(game.items.instances.at(f.slot))];
    ++coins[std::string(core::items::def_name(def))];
  }
  EXPECT_EQ(coins, (std::map<std::string, int>{
                       {"COIN_BRONZE", 2}, {"COIN_GOLD", 1}, {"COIN_SILVER", 1}}));

  // They come to lie one unit above the floor, and may be taken once their
  // throw's timer ran out; the player walks up to each where it lies and
  // takes them all, their value going to its gold.
  constexpr std::size_t kThrowTimer = 256;
  const auto at_rest = [&] {
    return std::ranges::all_of(game.enemies.boss.loot_flights, [&](const core::LootFlight& f) {
      const core::ItemInstance& coin = game.items.instances.at(f.slot);
      const core::Vec3 at = core::items::instance_position(coin);
      return f.velocity[0] == 0.0F && f.velocity[2] == 0.0F && std::abs(at[1] - 1.0F) < 0.05F &&
             coin.i16_at(kThrowTimer) <= 0;
    });
  };
  for (std::uint64_t rest = tick; !at_rest() && tick < rest + 300;) frame(false);
  ASSERT_TRUE(at_rest());
  const std::int32_t gold_before = game.players[0].i32_at(pf::kGold);
  const auto walk = [&] {
    std::array<core::PadStatus, core::kPorts> pads{};
    pads[0].connected = 1;
    core::pad::press_button(pads[0], core::pad::PadButton::kUp);
    const core::PlayersCallback players = [&pads](core::Game& g) -> core::StepError {
      if (auto error = core::mod::process_pads(g, pads)) return error;
      return core::doplayers::update_players(g);
    };
    core::mod::do_frame(game, nullptr, players);
    ++tick;
  };
  for (const core::LootFlight& f : game.enemies.boss.loot_flights) {
    if (!core::items::instance_is_live(game.items.instances.at(f.slot))) continue;
    const core::Vec3 at = core::items::instance_position(game.items.instances.at(f.slot));
    ASSERT_EQ(core::doplayers::place_player_at(game, 0, {at[0], 0.0F, at[2] - 2.0F}, 0.0F),
              std::nullopt);
    for (int step = 0; step < 12; ++step) walk();
  }
  ASSERT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  for (const core::LootFlight& f : game.enemies.boss.loot_flights) {
    EXPECT_FALSE(core::items::instance_is_live(game.items.instances.at(f.slot))) << f.slot;
  }
  EXPECT_EQ(game.players[0].i32_at(pf::kGold), gold_before + 2 * 500 + 1000 + 5000);

  // The good wizard's sequence arms the exit countdown, which ends the level.
  const std::uint64_t dead_at = tick;
  while (!game.player_state.players_done && tick < dead_at + 1200 && reported_errors(game).empty()) {
    frame(false);
  }
  EXPECT_EQ(reported_errors(game), (decltype(game.step_errors){}));
  EXPECT_TRUE(game.player_state.players_done);
  EXPECT_GE(game.globals.good_wizard, 8);
}

TEST_F(E2eSession, TheTowerWelcomeTurnsToTheCrystalCamera) {
  const SessionState state = session_at(testkit::kTowerLevel);
  const std::size_t index = level_index(testkit::kTowerLevel);
  auto game = start_level(state.session, index, state.starts, false, true, env_of({}));
  ASSERT_TRUE(game) << game.error();
  const std::optional<std::uint64_t> crystal =
      game->camera.tower_cams.at(core::tower::tower_cam::kCrystal);
  ASSERT_TRUE(crystal.has_value());
  ASSERT_TRUE(game->camera.state);
  const core::Vec3 crystal_eye = game->camera.state->transmitters.at(*crystal).pos;
  ASSERT_GE(game->globals.welcome_flag, 0);
  int ticks = 0;
  while (game->globals.welcome_flag >= 0 && ticks < 600) {
    core::mod::do_frame(*game, nullptr, nullptr);
    ++ticks;
  }
  ASSERT_LT(game->globals.welcome_flag, 0);
  EXPECT_EQ(game->step_errors, (decltype(game->step_errors){}));
  EXPECT_EQ(game->trigger_cam.eye, crystal_eye);
  EXPECT_GT(game->globals.trig_cam_delay, 0);
  EXPECT_LE(game->globals.trig_cam_delay, 300);
  EXPECT_NE(game->input_hold, 0);
}

// The level's cameras look down on the players: the eye stays above the
// floor, and a player who stands level with the eye, beside it, is still
// in front of it, so the camera's projection of the players goes on.
TEST_F(E2eSession, ThePlayerCameraLooksDownOnThePlayers) {
  engine::World world;
  start_saved(world, 6);
  PlayState& play = world.resource_mut<PlayState>();
  TestHarness harness;
  engine::KeyboardInput keys;
  const client::controls::Bindings bindings = client::controls::default_bindings();
  const StepInputs in{keys, {}, bindings};
  const auto step = [&] { drive_step(play, harness, in, nullptr, env_of({})); };
  const core::Game& game = play.game;
  through_stage_start(game, step);
  for (int tick = 0; tick < 30; ++tick) step();
  ASSERT_TRUE(game.camera.state);
  const core::Vec3 eye = game.camera.state->eye_point;
  const core::Vec3 at = core::record::read_vec3(game.players[0], core::player_field::kTranslation);
  EXPECT_GT(eye[1], at[1] + 5.0F);
  const std::uint64_t now = play.update_counter;
  harness.actions = {{{"at", now}, {"teleport", {at[0] + 10.0F, at[1], eye[2]}}}};
  for (int tick = 0; tick < 30; ++tick) step();
  EXPECT_EQ(play.error_line, std::nullopt);
  for (const auto& [name, count] : game.step_errors) {
    EXPECT_FALSE(name.starts_with("camera")) << name;
  }
}

// Each castle level opens its map screen from its map package, with the
// map entry its LEVL record names; the HUD finds the map's pictures.
TEST_F(E2eSession, TheCastleLevelsOpenTheirMapScreens) {
  engine::World world;
  start_saved(world, 6);
  for (const std::string name : {"A1", "A2", "AB", "A10"}) {
    ASSERT_TRUE(load_level_map(world, level_index(name), false)) << name;
    const PlayState& play = world.resource<PlayState>();
    ASSERT_TRUE(play.level_map) << name;
    EXPECT_EQ(play.level_map->screen.map_name, name);
    EXPECT_EQ(play.level_map->screen.layout.kind, 1) << name;  // with its map entry
    EXPECT_EQ(play.game.globals.game_mode, core::game_mode::kLevelMap) << name;
    EXPECT_TRUE(world.resource<PackageStore>().packages.contains("MAPS/level" + name)) << name;
    EXPECT_EQ(core::hud::find_sprite(play.game.hud, "map_" + name + "_00").valid, 1) << name;
  }
}

// Two level changes through the level-load system: the rigs and the root
// stay, one set of texture animations runs, and the first level's assets
// are freed, so coming back to it leaves the stores as they were.
TEST_F(E2eSession, TwoLevelChangesKeepTheRigsAndFreeTheLevelsBefore) {
  const HostLights lights;
  engine::World world;
  world.insert_resource(engine::ImageStore{});
  world.insert_resource(engine::MeshStore{});
  world.insert_resource(client::render::MaterialStore{});
  start_saved(world, 6);
  const auto entities = [&world]<class C>(std::type_identity<C>) {
    std::vector<engine::Entity> out;
    for (auto [e] : world.query<engine::Entity, engine::With<C>>()) out.push_back(e);
    return out;
  };
  const auto sizes = [&world] {
    return std::array{world.resource<engine::ImageStore>().size(),
                      world.resource<engine::MeshStore>().size(),
                      world.resource<client::render::MaterialStore>().size()};
  };
  const auto roots = entities(std::type_identity<MirrorRoot>{});
  const auto rigs = entities(std::type_identity<CharacterRoot>{});
  // The sample data has no texture modifiers: the level's entities as a
  // whole, the animations among them, must come back as one set.
  const std::size_t animations = entities(std::type_identity<TexMods>{}).size();
  const std::size_t level_entities = entities(std::type_identity<LevelEntity>{}).size();
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_EQ(rigs.size(), 1u);
  ASSERT_GT(level_entities, 0u);
  const auto at_start = sizes();
  const OwnedAssets first_level =
      world.resource<SceneAssetOwners>().owners.at(kLevelAssets);
  ASSERT_FALSE(first_level.images.empty());
  ASSERT_FALSE(first_level.meshes.empty());

  const auto change_to = [&](std::string_view name) {
    world.resource_mut<PlayState>().level_request = {LevelRequestKind::kLoad, level_index(name)};
    run_level_load(world, LevelLoadInput{}, env_of({}));
    const PlayState& play = world.resource<PlayState>();
    EXPECT_FALSE(play.error_line) << name << ": " << play.error_line.value_or("");
    EXPECT_EQ(world.resource<LevelSession>().level, level_index(name));
  };
  change_to(testkit::kTowerLevel);
  for (engine::ImageHandle image : first_level.images) {
    EXPECT_FALSE(world.resource<engine::ImageStore>().contains(image));
  }
  for (engine::MeshHandle mesh : first_level.meshes) {
    EXPECT_FALSE(world.resource<engine::MeshStore>().contains(mesh));
  }
  EXPECT_NE(sizes(), at_start);
  change_to(testkit::kPlayableCastleLevel);

  EXPECT_EQ(sizes(), at_start) << "the tower's assets went, the castle's came back";
  EXPECT_EQ(entities(std::type_identity<TexMods>{}).size(), animations);
  EXPECT_EQ(entities(std::type_identity<LevelEntity>{}).size(), level_entities);
  EXPECT_EQ(entities(std::type_identity<MirrorRoot>{}), roots);
  EXPECT_EQ(entities(std::type_identity<CharacterRoot>{}), rigs) << "the rig was not rebuilt";
  std::size_t world_parts = 0;
  for (auto [part] : world.query<const WorldNode&>()) {
    (void)part;
    ++world_parts;
  }
  EXPECT_GT(world_parts, 0u);
}

// A session start builds its scene from the package names the start bound:
// a scrolling texture of a package the level's list lacks runs only when
// the bindings name its package.
TEST_F(E2eSession, ASessionStartsSceneFollowsThePackageBindings) {
  const HostLights lights;
  const auto pdat = pdat_records(front().player_data);
  const std::array<std::uint8_t, 3> name = {'N', 'E', 'W'};
  auto player = core::profile::new_player_record(0, name, 6, 0, pdat, front().class_tables);
  ASSERT_TRUE(player) << player.error().display();
  const core::ProfileRecord profile = core::profile::capture_profile(*player, {0, 2, 1, 1});
  ASSERT_TRUE(core::save::write_slot(*front().saves, 3, "test", profile.bytes()));
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound" : "not bound");
    engine::World world;
    world.insert_resource(engine::ImageStore{});
    world.insert_resource(engine::MeshStore{});
    world.insert_resource(client::render::MaterialStore{});
    fill(world);
    SessionStartSteps steps;
    std::optional<engine::ImageHandle> scrolled;
    steps.setup_level_scene = [&](engine::World& w) {
      PackageAssets scrolling;
      scrolled = w.resource_mut<engine::ImageStore>().add({.width = 1, .height = 1});
      scrolling.images_by_number[0] = *scrolled;
      formats::TexmodEntry scroll;
      scroll.lead = -1;
      scroll.values = {0, -2, 1, 0};  // texture 0 scrolls along u
      scrolling.texmods.push_back(scroll);
      w.init_resource<PackageAssetMap>().packages["SCROLLING"] = std::move(scrolling);
      std::vector<std::string>& names = w.resource_mut<PackageBindings>().packages;
      EXPECT_FALSE(names.empty());
      EXPECT_EQ(std::ranges::find(names, "SCROLLING"), names.end());
      if (bound) names.push_back("SCROLLING");
      return setup_level_scene(w);
    };
    const auto started = load_level_data(
        world, 3, env_of({{"ZEF_DEBUG_LEVEL", std::string(testkit::kPlayableCastleLevel)}}),
        nullptr, steps);
    ASSERT_TRUE(started) << started.error();
    std::size_t scrolling = 0;
    for (auto [mods] : world.query<const TexMods&>()) {
      for (const TexMod& mod : mods.entries) scrolling += mod.image == *scrolled ? 1 : 0;
    }
    EXPECT_EQ(scrolling, bound ? 1u : 0u);
  }
}

// A level change builds its scene from the package names the reload bound:
// a package of the castle level that the tower's list lacks keeps its
// assets through the change into the tower only while the bindings name it.
TEST_F(E2eSession, ALevelChangesSceneFollowsThePackageBindings) {
  const HostLights lights;
  const std::size_t tower = level_index(testkit::kTowerLevel);
  const auto names_of = [this](std::size_t level) {
    const LevelEntry& entry = front().config.levels.at(level);
    return level_package_names(entry.items, entry.monsters, entry.critters);
  };
  const std::vector<std::string> tower_names = names_of(tower);
  std::optional<std::string> castle_only;
  for (const std::string& name : names_of(level_index(testkit::kPlayableCastleLevel))) {
    if (std::ranges::find(tower_names, name) == tower_names.end()) {
      castle_only = name;
      break;
    }
  }
  ASSERT_TRUE(castle_only) << "the castle level has no package the tower lacks";
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound" : "not bound");
    engine::World world;
    world.insert_resource(engine::ImageStore{});
    world.insert_resource(engine::MeshStore{});
    world.insert_resource(client::render::MaterialStore{});
    start_saved(world, 6);
    ASSERT_TRUE(world.resource<PackageAssetMap>().packages.contains(*castle_only));
    LevelLoadSteps steps;
    if (bound) {
      steps.reload_steps.change_level_scene = [&](engine::World& w,
                                                  std::span<const std::string> previous,
                                                  bool characters_changed) {
        EXPECT_EQ(w.resource<PackageBindings>().packages, tower_names);
        w.resource_mut<PackageBindings>().packages.push_back(*castle_only);
        return change_level_scene(w, previous, characters_changed);
      };
    }
    world.resource_mut<PlayState>().level_request = {LevelRequestKind::kLoad, tower};
    run_level_load(world, LevelLoadInput{}, env_of({}), steps);
    EXPECT_EQ(world.resource<PlayState>().error_line, std::nullopt);
    EXPECT_EQ(world.resource<LevelSession>().level, tower);
    EXPECT_EQ(world.resource<PackageAssetMap>().packages.contains(*castle_only), bound);
    EXPECT_EQ(world.resource<SceneAssetOwners>().owners.contains(*castle_only), bound);
  }
}

// The program's whole application on the data set (every system, Mesa's
// CPU driver, SDL's dummy video) enters A1 by a level change from the test
// start's tower, goes back to the tower and into A1 again, a few hundred
// frames in each. What the frame systems made for the first visit (emitter
// meshes and materials, the streak, see-through copies, material variants)
// went with it: every store holds as many assets in the second visit as in
// the first, and no shared variant is left keyed by a handle that is gone.
// The texture filter's registry, which names every texture a level made,
// holds as many images in the second visit as in the first.
TEST_F(E2eSession, LevelChangesWithTheFrameSystemsRunningLeaveTheStoresAsTheyWere) {
  constexpr int kFramesInALevel = 200;
  constexpr std::chrono::nanoseconds kFrame{33'333'333};
  const TempDir user("zef-e2e-app");
  const auto env = headless_start(user.path(), {{"ZEF_NO_AUDIO", "1"}});
  const std::map<std::string_view, std::size_t> levels = {
      {"A1", level_index("A1")}, {testkit::kTowerLevel, level_index(testkit::kTowerLevel)}};
  StartupData data = std::move(*loaded_->data);
  data.audio.reset();
  data.config_path = fs::absolute(copy_ / "config.json");
  engine::App app;
  assemble_app(app, std::move(data));
  app.finish();
  engine::World& world = app.world();
  const auto frame = [&] {
    const auto exit = app.update(kFrame);
    ASSERT_FALSE(exit.has_value()) << "the game ended with exit code " << exit->exit_code();
  };
  for (int i = 0; i < 3600 && !world.resource<InLevel>().value; ++i) frame();
  ASSERT_TRUE(world.resource<InLevel>().value) << "the test start reached no level";
  const auto counts = [&world] {
    return std::array{world.resource<engine::ImageStore>().size(),
                      world.resource<engine::MeshStore>().size(),
                      world.resource<client::render::MaterialStore>().size(),
                      world.resource<engine::AssetStore<client::render::BlitMaterial>>().size(),
                      client::texfilter::registry().size()};
  };
  const auto visit = [&](std::string_view name) {
    world.resource_mut<PlayState>().level_request = {LevelRequestKind::kLoad, levels.at(name)};
    for (int i = 0; i < kFramesInALevel; ++i) frame();
    const PlayState& play = world.resource<PlayState>();
    EXPECT_EQ(play.error_line, std::nullopt) << name;
    EXPECT_EQ(world.resource<LevelSession>().level, levels.at(name));
    // Nothing is filed under an entity that is gone, and every variant
    // and its base are in the store.
    std::size_t gone_owners = 0;
    for (const auto& [entity, owned] : world.init_resource<EntityAssets>().owners) {
      gone_owners += world.contains(entity) ? 0 : 1;
    }
    EXPECT_EQ(gone_owners, 0u) << name;
    const auto& materials = world.resource<client::render::MaterialStore>();
    std::size_t stale_variants = 0;
    for (const auto& [key, made] : world.resource<MaterialVariants>().materials) {
      stale_variants += materials.contains(std::get<0>(key)) && materials.contains(made) ? 0 : 1;
    }
    EXPECT_EQ(stale_variants, 0u) << name;
    return counts();
  };
  const auto first = visit("A1");
  std::size_t emitters = 0;
  for (auto [e] : world.query<engine::Entity, engine::With<Emitter>>()) {
    (void)e;
    ++emitters;
  }
  EXPECT_GT(emitters, 0u) << "A1 draws no particles";
  EXPECT_NE(visit(testkit::kTowerLevel), first);
  EXPECT_EQ(visit("A1"), first) << "images, meshes, materials, blit materials, filter entries";
}

// A2 ends where its exits lead: the player stands on one, waits, rises and
// leaves, and the level flow follows the level's end rule. Through the exit
// gate the finished realm level leads to the shop before the tower (the
// gate's own code, the boss level's, is the player's wish only); the exit
// of subtype 50 leads into world 12's first level, which the sample disc
// does not hold, so the game ends with the end message.
TEST_F(E2eSession, A2sExitsEndTheLevelWhereTheyLead) {
  const struct {
    const char* what;
    testkit::campaign::Spot at;
    std::int32_t code;
    bool shop;
  } cases[] = {{"the exit gate", testkit::campaign::kA2Exit, 0x102, true},
               {"the exit of subtype 50", testkit::campaign::kA2Exit50, 0xC00, false}};
  const HostLights lights;
  for (const auto& c : cases) {
    engine::World world;
    world.insert_resource(engine::ImageStore{});
    world.insert_resource(engine::MeshStore{});
    world.insert_resource(client::render::MaterialStore{});
    start_saved(world, 6, "A2");
    ASSERT_EQ(world.resource<LevelSession>().level, level_index("A2")) << c.what;
    TestHarness harness;
    engine::KeyboardInput keys;
    const client::controls::Bindings bindings = client::controls::default_bindings();
    const StepInputs in{keys, {}, bindings};
    std::optional<std::int32_t> code;
    const auto done = [&] {
      return world.resource<PlayState>().shop.has_value() ||
             world.resource<LevelSession>().end_message.has_value();
    };
    for (int step = 0; step < 900 && !done(); ++step) {
      PlayState& play = world.resource_mut<PlayState>();
      if (step == 1) {
        harness.actions = {{{"at", play.update_counter}, {"teleport", {c.at.x, c.at.y, c.at.z}}}};
      }
      drive_step(play, harness, in, nullptr, env_of({}));
      const core::LevelExitRequest& request = play.game.player_state.flow.request;
      if (request.flag != 0) code = request.code;
      run_level_load(world, LevelLoadInput{}, env_of({}));
    }
    const LevelSession& session = world.resource<LevelSession>();
    const PlayState& play = world.resource<PlayState>();
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_FALSE(play.error_line) << c.what << ": " << play.error_line.value_or("");
    if (c.shop) {
      EXPECT_EQ(play.shop, level_index(testkit::kTowerLevel)) << c.what;
      EXPECT_EQ(session.end_message, std::nullopt) << c.what;
    } else {
      EXPECT_EQ(play.shop, std::nullopt) << c.what;
      ASSERT_TRUE(session.end_message) << c.what;
      EXPECT_NE(session.end_message->find("A2 COMPLETE. The exit leads to wave 0xc00"),
                std::string::npos)
          << *session.end_message;
    }
  }
}

TEST_F(E2eSession, TestPlayersJoinAsCopiesOfTheFirstAfterTheSecondTick) {
  const struct {
    const char* value;
    std::size_t players;
  } cases[] = {{"3", 3}, {"+4", 4}, {"9", 4}, {"1", 1}, {"0", 1}, {"two", 1}};
  for (const auto& c : cases) {
    engine::World world;
    start_saved(world, 6);
    PlayState& play = world.resource_mut<PlayState>();
    const core::Game& game = play.game;
    const core::PlayerRecord first = game.players[0];
    TestPlayers state;
    const EnvLookup env = env_of({{"ZEF_TEST_PLAYERS", c.value}});
    play.update_counter = 1;
    join_test_players(world, state, env);
    EXPECT_FALSE(state.done) << c.value;
    EXPECT_EQ(game.globals.active_players & 0xE, 0) << c.value;
    play.update_counter = 2;
    join_test_players(world, state, env);
    EXPECT_TRUE(state.done) << c.value;
    EXPECT_EQ(play.notice, "") << c.value;
    EXPECT_EQ(play.error_line, std::nullopt) << c.value;
    const core::PlayersState& ps = game.player_state;
    for (std::size_t slot = 1; slot < 4; ++slot) {
      const bool added = slot < c.players;
      EXPECT_EQ((game.globals.active_players >> slot) & 1, added ? 1 : 0) << c.value << slot;
      EXPECT_EQ(world.resource<PlayerCharacters>().slots[slot].has_value(), added);
      if (!added) {
        EXPECT_TRUE(ps.class_trees[slot].empty()) << c.value << slot;
        continue;
      }
      EXPECT_EQ(ps.pads.player_port[slot], static_cast<std::int32_t>(slot)) << c.value;
      const core::PlayerRecord& p = game.players[slot];
      EXPECT_EQ(p.u32_at(0), slot);
      EXPECT_EQ(p.u32_at(4), slot);
      EXPECT_EQ(p.u32_at(12), first.u32_at(12));
      EXPECT_EQ(ps.class_trees[slot], ps.class_trees[0]);
      EXPECT_EQ(ps.anims[slot].clips, ps.anims[0].clips);
      EXPECT_EQ(ps.rigs[slot], ps.rigs[0]);
      // A slot resolves its own SFXX records' effect headers.
      core::ClassData joined = game.class_data[slot];
      core::ClassData own = game.class_data[0];
      EXPECT_EQ(joined.sfxx.size(), own.sfxx.size());
      joined.sfxx.clear();
      own.sfxx.clear();
      EXPECT_EQ(joined, own);
    }
  }

  // Read once: a later value is not looked at.
  engine::World world;
  start_saved(world, 6);
  PlayState& play = world.resource_mut<PlayState>();
  play.update_counter = 2;
  TestPlayers state;
  join_test_players(world, state, env_of({{"ZEF_TEST_PLAYERS", "1"}}));
  join_test_players(world, state, env_of({{"ZEF_TEST_PLAYERS", "3"}}));
  EXPECT_EQ(play.game.globals.active_players & 0xE, 0);
}

TEST_F(E2eSession, ATestPlayerWhosePackagesFailJoinsNobody) {
  engine::World world;
  start_saved(world, 0);
  PlayState& play = world.resource_mut<PlayState>();
  // The test players copy player 0's look; the data set has no character of
  // the last class, whose clips are the ninth class's.
  play.game.players[0].set_u32(core::player_field::kCharacter, kLastClass);
  play.update_counter = 2;
  TestPlayers state;
  join_test_players(world, state, env_of({{"ZEF_TEST_PLAYERS", "4"}}));
  EXPECT_EQ(play.notice, "test player 2: unknown/ambiguous package label: PLAYERS/min/ANIM/ANIM.PS2");
  EXPECT_EQ(play.game.globals.active_players & 0xE, 0);
  EXPECT_FALSE(world.resource<PlayerCharacters>().slots[1]);
}

TEST_F(E2eSession, ASaveLoadedFromItsBackupStartsWithTheRecoveryNotice) {
  const auto pdat = pdat_records(front().player_data);
  const std::array<std::uint8_t, 3> name = {'B', 'A', 'K'};
  auto player = core::profile::new_player_record(0, name, 3, 1, pdat, front().class_tables);
  ASSERT_TRUE(player) << player.error().display();
  const core::ProfileRecord profile = core::profile::capture_profile(*player, {0, 2, 1, 1});
  const core::SaveStore& store = *front().saves;
  // The second write keeps the first as the backup; then the main file breaks.
  ASSERT_TRUE(core::save::write_slot(store, 2, "test", profile.bytes()));
  ASSERT_TRUE(core::save::write_slot(store, 2, "test", profile.bytes()));
  const fs::path main = core::save::slot_path(store, 2);
  std::ofstream(main, std::ios::trunc) << "{";
  const auto broken = core::save::load_slot(store, 2);
  ASSERT_TRUE(broken && broken->recovery);

  engine::World world;
  fill(world);
  const auto started = load_level_data(world, 2, env_of({}));
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(world.resource<PlayState>().notice, "save recovered from " +
                                                    broken->recovery->path.string() + " (" +
                                                    broken->recovery->main_error + ")");
}

// Player 0's character is loaded first at a start: a package of it that
// the data set lacks or that does not match the catalog ends the start with
// the loader's text, and no session is left behind. A start without a save
// plays the reset class in the first colour.
TEST_F(E2eSession, AStartWhoseCharacterFailsToLoadEndsWithTheLoadersText) {
  const std::string clips = "PLAYERS/sor/ANIM/ANIM.PS2";
  const std::string model = "PLAYERS/sor/YEL00/OBJECTS.PS2";
  const struct {
    const char* name;
    std::function<void(client::CatalogIndex&)> damage;
    std::string error;
  } cases[] = {
      {"clips missing", [&](client::CatalogIndex& c) { c.labels.erase(clips); },
       "unknown/ambiguous package label: " + clips},
      {"model missing", [&](client::CatalogIndex& c) { c.labels.erase(model); },
       "unknown/ambiguous package label: " + model},
      {"model changed on disk",
       [&](client::CatalogIndex& c) {
         const auto file = client::find_package(c, model);
         ASSERT_TRUE(file) << file.error().message;
         std::ofstream(*file, std::ios::binary | std::ios::trunc) << "not objects";
       },
       "decoded source identity differs: " + model},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    fill(world);
    c.damage(world.resource_mut<FrontEnd>().catalog);
    const auto started = load_level_data(world, std::nullopt, env_of({}));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
    EXPECT_FALSE(world.has_resource<PlayState>());
    EXPECT_FALSE(world.has_resource<LevelSession>());
    EXPECT_FALSE(world.has_resource<PackageStore>());
    EXPECT_FALSE(world.resource<InLevel>().value);
  }
}

TEST_F(E2eSession, AFailedStartLeavesNoSessionBehind) {
  {
    engine::World world;
    fill(world);
    SessionStartSteps steps;
    steps.setup_level_scene = [](engine::World&) -> std::expected<void, std::string> {
      return std::unexpected(std::string("no scene"));
    };
    const auto started = load_level_data(world, std::nullopt, env_of({}), nullptr, steps);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "no scene");
    EXPECT_FALSE(world.has_resource<PlayState>());
    EXPECT_FALSE(world.has_resource<LevelSession>());
    EXPECT_FALSE(world.has_resource<PackageStore>());
    EXPECT_FALSE(world.has_resource<PackageBindings>());
    EXPECT_FALSE(world.resource<InLevel>().value);
  }
  {
    engine::World world;
    fill(world);
    const auto started = load_level_data(world, 77, env_of({}));
    ASSERT_FALSE(started);
    EXPECT_FALSE(world.has_resource<PlayState>());
    EXPECT_FALSE(world.has_resource<LevelSession>());
  }
}

// The start requests on the data set's front end: the capture's import into
// new slots, a new character saved and started, the inventory of the session.
TEST_F(E2eSession, StartRequestsOnTheDataSet) {
  namespace action = client::menu::action;
  engine::World world;
  fill(world);
  world.insert_resource(NetPlay{});
  world.insert_resource(TestHarness{});
  world.insert_resource(client::enhance::SettingsPage{});
  FrontEnd& front = world.resource_mut<FrontEnd>();
  const core::SaveStore& store = *front.saves;
  const auto request = [&](const client::menu::MenuAction& r) {
    try_start_session(world, r, env_of({}));
  };

  front.capture.reset();
  request(action::ImportCharacter{});
  EXPECT_EQ(front.menu.notice, "ERROR: no capture to import");

  const auto pdat = pdat_records(front.player_data);
  const std::array<std::uint8_t, 3> name = {'C', 'A', 'P'};
  auto player = core::profile::new_player_record(0, name, 4, 3, pdat, front.class_tables);
  ASSERT_TRUE(player) << player.error().display();
  const core::ProfileRecord profile = core::profile::capture_profile(*player, {0, 2, 1, 1});
  const Bytes bytes(profile.bytes().begin(), profile.bytes().end());
  front.capture = StartCapture{bytes, core::save::sha256(bytes)};
  // The digest is the plain SHA-256 of the profile.
  const TempDir tmp("zef-capture");
  const fs::path file = tmp.write("capture.bin", bytes);
  const auto sum = testkit::run_capture({"sha256sum", file.string()});
  EXPECT_EQ(sum.out.substr(0, 64), front.capture->digest);

  refresh_slot_list(front);
  ASSERT_TRUE(front.menu.import_offer.has_value());
  EXPECT_TRUE(front.menu.import_offer->ends_with(" (PS2 savestate capture)"));
  for (const std::uint32_t slot : {1u, 2u}) {
    request(action::ImportCharacter{});
    EXPECT_EQ(front.menu.notice,
              "imported into slot " + std::to_string(slot) + " (the capture file is unchanged)");
    const auto loaded = core::save::load_slot(store, slot);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->envelope.source, "imported:capture:" + front.capture->digest);
    EXPECT_FALSE(front.menu.import_offer.has_value());
    EXPECT_EQ(front.menu.characters.size(), slot);
  }

  front.menu.notice.clear();
  request(action::CreateCharacter{.name = "NEW", .klass = 2, .colour = 1});
  EXPECT_EQ(world.resource<FrontEnd>().menu.notice, "");
  const auto created = core::save::load_slot(store, 3);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->envelope.source, "new");
  ASSERT_TRUE(world.resource<InLevel>().value);

  // A frame of the front-end input in the started level: the new character
  // plays, so no game over begins the exit transition.
  FrontEndInputSteps input;
  input.menu_inputs = [](engine::World&, bool) { return FrameInput{}; };
  front_end_input(world, env_of({}), input);
  EXPECT_FALSE(world.resource<PlayState>().exit_transition.has_value());

  request(action::OpenInventory{});
  const FrontEnd& after = world.resource<FrontEnd>();
  EXPECT_EQ(after.menu.screen, client::menu::Screen{client::menu::page::Inventory{}});
  EXPECT_TRUE(after.menu.inventory_text.starts_with("level ")) << after.menu.inventory_text;
}

// The boss level's end opens the shop before the tower. A player with gold,
// driven by the menu input, moves down the shop's list and buys with the
// cross: each purchase spends the player's gold and gives its goods; down
// past the last affordable entry comes back to the shop's first entry, the
// way out, and the cross there leaves for the purchase statistics and the
// tower, which keeps what was bought.
TEST_F(E2eSession, TheRealmsEndShopSellsWhatTheMenuInputPicksAndTheTowerKeepsIt) {
  namespace pf = core::player_field;
  namespace c = testkit::campaign;
  constexpr std::uint64_t kUp = 2;
  constexpr std::uint64_t kDown = 3;
  constexpr std::uint64_t kSquare = 10;
  constexpr std::uint64_t kCross = 13;
  constexpr std::size_t kPhase = 2432;
  constexpr std::size_t kBoughtStrength = 2444;
  constexpr std::int32_t kTowerWorld = 13;
  engine::World world;
  start_saved(world, 6, "AB");
  world.insert_resource(TestHarness{});
  PlayState& play = world.resource_mut<PlayState>();
  TestHarness& harness = world.resource_mut<TestHarness>();
  const auto frame = [&] {
    frame_driver(world);
    run_level_load(world, LevelLoadInput{.delta = 1.0F / 30.0F}, env_of({}));
  };
  core::Game& game = play.game;
  through_stage_start(game, frame);
  // What the player has when the shop opens sets what it offers.
  const std::int32_t gold = 600;
  game.players[0].set_i32(pf::kGold, gold);
  // The player walks toward the boss, is put down in reach of it and
  // strikes until it falls; the level then ends on its own.
  const std::uint64_t at = play.update_counter + 1;
  const auto short_of = [&](std::uint64_t when, float by) {
    return nlohmann::json{{"at", when},
                {"teleport", {c::kBossArena.x, c::kBossArena.y, c::kBossArena.z - by}}};
  };
  harness.actions = {short_of(at, 12.0F), short_of(at + 20, 4.0F)};
  std::vector<ScriptEntry> blows = {{at + 1, at + 15, {kUp}}};
  for (std::uint64_t t = at + 22; t < at + 900; t += 8) blows.push_back({t, t + 2, {kSquare}});
  harness.input_script = std::move(blows);
  bool boss_fell = false;
  for (int tick = 0; tick < 3000 && !play.shop_state && !play.error_line; ++tick) {
    frame();
    boss_fell = boss_fell || game.globals.boss_is_dead == 1;
  }
  ASSERT_EQ(play.error_line, std::nullopt);
  EXPECT_TRUE(boss_fell);
  ASSERT_TRUE(play.shop_state);
  EXPECT_EQ(play.shop, level_index(testkit::kTowerLevel));

  core::PlayerRecord& p = game.players[0];
  ASSERT_EQ(p.i32_at(pf::kKeys), 0);
  ASSERT_EQ(p.i32_at(pf::kPotions), 0);
  // Down, then the cross, again and again, through every screen.
  std::vector<ScriptEntry> menu;
  for (std::uint64_t t = 10; t < 1200; t += 20) {
    menu.push_back({t - 5, t - 5, {kDown}});
    menu.push_back({t, t, {kCross}});
  }
  harness.menu_step = 0;
  harness.menu_script = std::move(menu);
  std::vector<std::int32_t> gold_seen = {gold};
  for (int tick = 0; tick < 1200 && play.shop_state && !play.error_line; ++tick) {
    frame();
    if (p.i32_at(pf::kGold) != gold_seen.back()) gold_seen.push_back(p.i32_at(pf::kGold));
  }
  ASSERT_EQ(play.error_line, std::nullopt);
  ASSERT_FALSE(play.shop_state) << "the shop stayed open in phase " << p.i32_at(kPhase);
  // Key (50), potion (100), strength (400): the last affordable one, and
  // nothing is bought on the way out.
  EXPECT_EQ(gold_seen, (std::vector<std::int32_t>{600, 550, 450, 50}));
  EXPECT_EQ(p.i32_at(pf::kKeys), 1);
  EXPECT_EQ(p.i32_at(pf::kPotions), 1);
  EXPECT_EQ(p.f32_at(kBoughtStrength), 10.0F);

  for (int tick = 0; tick < 600 && game.globals.cur_world != kTowerWorld; ++tick) {
    frame();
  }
  ASSERT_EQ(game.globals.cur_world, kTowerWorld);
  EXPECT_EQ(p.i32_at(pf::kGold), 50);
  EXPECT_EQ(p.i32_at(pf::kKeys), 1);
  EXPECT_EQ(p.i32_at(pf::kPotions), 1);
}

// Four players leave A1 by its team gate: the test players come into it
// after player 0 by the harness's gather, and in the shop that follows
// each player's own phase takes the menu script, so every one of them buys
// and the shop closes on the script alone.
TEST_F(E2eSession, TestPlayersTakeTheMenuScriptInTheShopAfterTheirGate) {
  namespace pf = core::player_field;
  constexpr std::uint64_t kDown = 3;
  constexpr std::uint64_t kCross = 13;
  const testkit::campaign::Spot gate = testkit::campaign::kA1Gate;
  engine::World world;
  start_saved(world, 6);
  world.insert_resource(TestHarness{});
  PlayState& play = world.resource_mut<PlayState>();
  TestHarness& harness = world.resource_mut<TestHarness>();
  TestPlayers joined;
  const auto frame = [&] {
    frame_driver(world);
    join_test_players(world, joined, env_of({{"ZEF_TEST_PLAYERS", "4"}}));
    run_level_load(world, LevelLoadInput{.delta = 1.0F / 30.0F}, env_of({}));
  };
  core::Game& game = play.game;
  through_stage_start(game, frame);
  ASSERT_TRUE(joined.done);
  ASSERT_EQ(game.globals.active_players, 0xF);
  for (core::PlayerRecord& p : game.players) p.set_i32(pf::kGold, 100);
  harness.actions = {{{"at", play.update_counter + 1},
                      {"teleport", {gate.x, gate.y, gate.z}},
                      {"gather", {1U, 2U, 3U}}}};
  for (int tick = 0; tick < 900 && !play.shop_state && !play.error_line; ++tick) frame();
  ASSERT_EQ(play.error_line, std::nullopt);
  ASSERT_TRUE(play.shop_state);

  std::vector<ScriptEntry> menu;
  for (std::uint64_t t = 10; t < 1200; t += 20) {
    menu.push_back({t - 5, t - 5, {kDown}});
    menu.push_back({t, t, {kCross}});
  }
  harness.menu_step = 0;
  harness.menu_script = std::move(menu);
  for (int tick = 0; tick < 1200 && play.shop_state && !play.error_line; ++tick) frame();
  ASSERT_EQ(play.error_line, std::nullopt);
  EXPECT_FALSE(play.shop_state);
  for (std::size_t row = 0; row < 4; ++row) {
    EXPECT_LT(game.players[row].i32_at(pf::kGold), 100) << row;
  }
}

}  // namespace
}  // namespace zef::play
