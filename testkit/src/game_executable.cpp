#include "zef/testkit/game_executable.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/sample_player_effects.hpp"
#include "zef/testkit/sample_sound_level.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::testkit {

namespace {

// The good wizard's spoken lines in the block of sound tables: eight
// handles for each boss kind from 34 on (his arrival's line first). The boss
// level's kind speaks bank 1's lines from kWizardFirstLine on.
constexpr std::uint32_t kWizardLines = 0x0023'DBE0;
constexpr std::int32_t kFirstSpeakingKind = 34;
constexpr std::uint32_t kLinesPerKind = 8;
constexpr std::uint32_t kWizardFirstLine = 8;

constexpr std::size_t kCodeBytes = 4096;
constexpr std::uint32_t kMainSize = 64;
constexpr std::size_t kClassCount = 17;
constexpr std::array<float, 2> kSampleSpeedRange{8.0F, 12.0F};

// The enemies' action request priorities: any request beats standing
// ready, an attack or a throw beats a walk, a hit beats an attack and the
// fall beats everything.
std::vector<std::uint32_t> action_priorities() {
  std::vector<std::uint32_t> pri(33, 1);
  pri[0] = 0;                                           // READY
  for (std::size_t a = 12; a <= 26; ++a) pri[a] = 2;    // ATTACK1 .. THROWF
  for (std::size_t a = 28; a <= 31; ++a) pri[a] = 3;    // HIT1 .. GETUP
  pri[32] = 4;                                          // DEATH
  return pri;
}

// The enemies' missile rows, three per enemy type up to the shaman's (3):
// damage kind 0, damage, speed, radius, no blast, no spin, the fall of a
// lobbed shot, no follow-up and no sounds.
std::vector<std::uint32_t> enemy_missile_rows() {
  constexpr std::size_t kTypes = 4;
  std::vector<std::uint32_t> words;
  for (std::size_t r = 0; r < 3 * kTypes; ++r) {
    const std::array<float, 12> row = {0.0F, 8.0F, 25.0F, 1.2F, 0.0F, 0.0F,
                                       0.0F, 0.0F, 9.0F,  0.0F, 0.0F, 0.0F};
    words.push_back(0);
    for (std::size_t w = 1; w < 9; ++w) words.push_back(std::bit_cast<std::uint32_t>(row[w]));
    words.insert(words.end(), 3, 0);
  }
  return words;
}

// Bytes that differ from word to word.
std::vector<std::uint8_t> code_bytes() {
  std::vector<std::uint8_t> out(kCodeBytes);
  std::uint32_t x = 2654435762U;
  for (std::uint8_t& b : out) {
    x = x * 1664525U + 1013904223U;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

// The enemy table: type i + 1 named ENEMYi for the items, and, at byte 20,
// the name of its monster type where the sample has one (its missiles'
// models are named after it).
std::vector<std::uint8_t> enemy_table(std::span<const MonsterTypeRow> types) {
  constexpr std::int32_t kRecords = 44;
  ByteWriter w;
  for (std::int32_t i = 0; i < kRecords; ++i) {
    const auto type = std::ranges::find(types, i + 1, &MonsterTypeRow::code);
    w.i32(i + 1).fixed("ENEMY" + std::to_string(i), 16).fixed(type != types.end() ? type->name : "", 16);
  }
  return w.take();
}

// The enemies' steering tables: the chase's fan of nine heading steps, the
// obstacle chase's offset for each of those steps, and sixteen walk-around
// offsets to either side in turn (radians).
std::vector<float> chase_fan() {
  return std::vector<float>(9, 0.3F);
}
std::vector<float> obstacle_offsets() {
  std::vector<float> out;
  for (int k = 0; k < 9; ++k) out.push_back(0.3F * static_cast<float>(k));
  return out;
}
std::vector<float> walk_around_offsets() {
  std::vector<float> out;
  for (int k = 0; k < 16; ++k) out.push_back((k % 2 == 0 ? 0.4F : -0.4F) * static_cast<float>(k / 2 + 1));
  return out;
}

// The experience tables (damaged and killed by a weapon, by an attack) by
// enemy type: every type past the first gives what the second does.
std::vector<std::uint32_t> experience_row(std::uint32_t first, std::uint32_t others) {
  std::vector<std::uint32_t> row(45, others);
  row[0] = first;
  return row;
}

// One console menu page: its heading (none on the title and the select
// columns) and its rows, those of the front end's menu for the page (the
// program adds "Network" to the title menu and "Display" to the options).
struct ConsolePage {
  std::string_view name;
  std::optional<std::string_view> title;
  std::vector<std::string_view> rows;
};

const std::vector<ConsolePage>& console_pages() {
  static const std::vector<ConsolePage> pages = {
      {"title_menu", std::nullopt, {"Start", "Options"}},
      {"title_options", "OPTIONS", {"Audio", "Game Options", "Compass", "Controls", "Screen"}},
      {"tower_menu", "PAUSED", {"Settings", "Manage Character", "Shop", "Inventory", "Quit Game"}},
      {"game_menu", "PAUSED", {"Settings", "Quit Level"}},
      {"tower_options", "OPTIONS", {"Audio", "Compass", "Controls", "Screen"}},
      {"game_options", "OPTIONS", {"Audio", "Controls", "Screen"}},
      {"audio_options", "AUDIO", {"Music", "Sound", "Mono"}},
      {"quitgame_question", "QUIT GAME?", {"No", "Yes"}},
      {"quitlevel_question", "ABORT LEVEL?", {"No", "Yes"}},
      {"hint_menu", "HINTS", {"General Hints", "Guardians", "Items of Legend", "Runestones"}},
      {"hint_general_menu", "HINTS", {"Next"}},
      {"sel_def_menu", std::nullopt, {"New", "Back"}},
      {"gameoption_options", "GAME OPTIONS", {"Difficulty", "Multiplayer Mode"}},
      {"controls_options", "CONTROLS", {"Style ", "Vibration ", "Auto Aim ", "Auto Attack "}},
      {"compass_options", "COMPASS", {"Hide", "Show"}},
      {"difficulty_options", "DIFFICULTY", {"Easy", "Medium", "Hard"}},
      {"multiplayer_options",
       "MULTIPLAYER MODE",
       {"Normal", "Shots Stun Other Players", "Shots Hurt Other Players"}},
      {"control_rumble_options", "VIBRATION", {"None", "Light", "Medium ", "Maximum "}},
      {"control_autoaim_options", "AUTO AIM", {"On", "Off"}},
      {"control_autoattack_options", "AUTO ATTACK", {"On", "Off"}},
      {"controlstyle_options", "CONTROL STYLE", {"Default"}},
      {"screen_options", "SCREEN ADJUST", {"Centre"}},
  };
  return pages;
}

// The item numbers the program looks for: the audio page's stereo switch
// and the pause menu's quit row.
constexpr std::uint32_t kStereoItem = 25;
constexpr std::uint32_t kQuitLevelItem = 38;

}  // namespace

MenuFields default_console_menu(std::string_view name) {
  MenuFields menu;
  // The entries centred on the screen's middle (a negative x centres), and
  // the heading centred above them: the backdrop has no size, so only its
  // corner places the heading, the style's title margin below it.
  menu.x = -256;
  menu.width = 0;  // the widest entry's: the cursor stands left of it
  menu.box_x = 256;
  menu.box_y = 110;
  menu.aux_text = "Scroll_A";
  menu.backdrop = "AAAWHITE";
  menu.icon = "BUTTON_X";
  const auto& pages = console_pages();
  const auto page = std::ranges::find(pages, name, &ConsolePage::name);
  ZEF_ASSERT(page != pages.end(), "no sample console page " + std::string(name));
  if (page->title) menu.title = std::string(*page->title);
  for (std::size_t i = 0; i < page->rows.size(); ++i) {
    MenuEntryFields entry;
    entry.label = std::string(page->rows[i]);
    entry.id = static_cast<std::uint32_t>(i + 1);
    entry.extra = 4;
    if (name == "audio_options" && i == 2) {
      entry.id = kStereoItem;
      entry.value = "Stereo";
    }
    if (name == "game_menu" && page->rows[i] == "Quit Level") entry.id = kQuitLevelItem;
    menu.entries.push_back(std::move(entry));
  }
  return menu;
}

GameExecutableFields GameExecutable::sample_fields() {
  GameExecutableFields fields;
  fields.monster_types = sample_monster_types();
  // One entry per class.
  fields.missile_descs.resize(17, fields.missile_descs.front());
  // Eight fonts: the save indicator and the glowing prompts draw with font 6,
  // the player select's name entry with font 7.
  fields.hud.font_desc = {"FONT8",  "FONT16", "FONT32", "FONT12",
                          "FONT20", "FONT24", "FONT28", "FONT30"};
  fields.hud.font_space = {4, 8, 16, 6, 10, 12, 14, 15};
  // The panels' numbers and names: light shades of the player colours, read
  // on the dark panels.
  fields.hud.player_pal = {0xFF9090, 0x90B0FF, 0xFFF080, 0x90FF90};
  // Four panels side by side across the 512-unit screen, 126 units apart
  // (a panel's frame is as wide); the centres are those of each panel's 116
  // units of contents.
  fields.hud.box_lx = {4, 130, 256, 382};
  fields.hud.box_cx = {62, 188, 314, 440};
  // A highlighted menu entry grows by a fifth of its size at most: the
  // growth factor, not the whole scale.
  fields.menu_style.hilite_scale = 0x3E4C'CCCD;  // 0.2
  fields.hud.helptab = sample_help_rows();
  return fields;
}

GameExecutable::GameExecutable(const GameExecutableFields& f) {
  const SyntheticLevel level;
  tables.symbols = level.symbols;
  tables.addressed = level.addressed;
  // The level's HUD tables are laid out again below, with their own pool.
  tables.addressed.erase(kExecutablePoolAddress);
  std::vector<std::uint8_t>& sounds = tables.addressed.at(kSoundTablesAddress);
  const std::uint32_t wizard =
      kWizardLines - kSoundTablesAddress +
      static_cast<std::uint32_t>(campaign::kBossKind - kFirstSpeakingKind) * kLinesPerKind * 4;
  for (std::uint32_t n = 0; n < kLinesPerKind; ++n) {
    patch_u32(sounds, wizard + 4 * n, kSpeechBank << 16 | (kWizardFirstLine + n));
  }

  add_hud_tables(f.hud, tables);
  add_menu_style(f.menu_style, tables);
  add_controls_layout(f.controls, tables);
  for (const std::string_view name : kConsoleMenuNames) {
    tables.symbols[std::string(name)] = menu_record(default_console_menu(name), tables);
  }
  add_pselect_tables(f.pselect, tables);
  add_attract_tables(f.attract, tables);
  // The item setup reads all 14 world records; those past the attract's
  // worlds keep the synthetic level's codes and letters.
  std::vector<std::uint8_t>& worlds = tables.symbols["worlddatas"];
  const std::vector<std::uint8_t>& all = level.symbols.at("worlddatas");
  if (worlds.size() < all.size())
    worlds.insert(worlds.end(), all.begin() + worlds.size(), all.end());

  // Every class carries its weapon and shield on the sample rig's hands.
  for (const auto& [symbol, node] :
       {std::pair{"player_lhand", kSampleLeftHand}, std::pair{"player_rhand", kSampleRightHand}}) {
    std::array<std::uint8_t, 16> name{};
    std::copy_n(node, std::char_traits<char>::length(node), name.begin());
    tables.symbols[symbol] = le_words(std::vector<std::uint32_t>(kClassCount, tables.block(name)));
  }
  // Walking speeds of several units a second over the sample level's floor
  // (the synthetic level's range only feeds its table tests).
  tables.symbols["speed_range"] = le_floats({kSampleSpeedRange[0], kSampleSpeedRange[1]});
  tables.symbols["heart_rate"] = {f.heart_rate};
  ByteWriter missiles;
  for (const auto& desc : f.missile_descs) missiles.bytes(desc);
  tables.symbols["PlayerMissileDesc"] = missiles.take();
  tables.symbols["snd.286"] = ByteWriter().i32(f.menu_sounds[0]).i32(f.menu_sounds[1]).take();
  tables.symbols["yaw_off"] = le_floats({f.yaw_off});
  tables.symbols["e_actpri"] = le_words(action_priorities());
  tables.symbols["enemy_table"] = enemy_table(f.monster_types);
  tables.symbols["exp_damaged_by_weapon"] = le_words(experience_row(1, 2));
  tables.symbols["exp_killed_by_weapon"] = le_words(experience_row(3, 4));
  tables.symbols["exp_damaged_by_attack"] = le_words(experience_row(5, 6));
  tables.symbols["exp_killed_by_attack"] = le_words(experience_row(7, 8));
  tables.symbols["angoff00"] = le_floats(chase_fan());
  tables.symbols["angoff07"] = le_floats(obstacle_offsets());
  tables.symbols["offset_step5"] = le_floats(walk_around_offsets());
  tables.symbols["EnemyMissileInfo"] = le_words(enemy_missile_rows());
  // A missile's end starts no further effect: the sample levels load none.
  tables.symbols["WallHitEffects"] = le_words({0, 0});
  tables.symbols["EffectInfo"] = sample_effect_info();
  tables.symbols["remap"] = with_potion_buttons(tables.symbols.at("remap"));
  // The particle presets that the texture tools and level scenes read.
  tables.symbols["preset_list"] = std::vector<std::uint8_t>(4, 0);
  tables.addressed[kMonsterTypeTableAddress] = monster_type_table(f.monster_types);
}

ElfBuilder GameExecutable::builder() const {
  ElfBuilder exe = tables.executable();
  exe.segment(kGameCodeAddress, code_bytes()).function("main", kGameCodeAddress, kMainSize);
  return exe;
}

}  // namespace zef::testkit
