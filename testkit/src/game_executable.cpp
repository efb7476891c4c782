#include "zef/testkit/game_executable.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::testkit {

namespace {

constexpr std::size_t kCodeBytes = 4096;
constexpr std::uint32_t kMainSize = 64;
constexpr std::size_t kClassCount = 17;
constexpr std::array<float, 2> kSampleSpeedRange{8.0F, 12.0F};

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

}  // namespace

MenuFields default_console_menu(std::string_view name) {
  MenuFields menu;
  menu.title = std::string(name);
  menu.aux_text = "Scroll_A";
  menu.backdrop = "AAAWHITE";
  menu.icon = "BUTTON_X";
  menu.entries = {{"Continue", 1, 4, std::nullopt, 0, 0, 0}, {"Volume", 2, 4, "128", 0, 1, 0}};
  return menu;
}

GameExecutableFields GameExecutable::sample_fields() {
  GameExecutableFields fields;
  fields.monster_types = sample_monster_types();
  // One entry per class.
  fields.missile_descs.resize(17, fields.missile_descs.front());
  return fields;
}

GameExecutable::GameExecutable(const GameExecutableFields& f) {
  const SyntheticLevel level;
  tables.symbols = level.symbols;
  tables.addressed = level.addressed;
  // The level's HUD tables are laid out again below, with their own pool.
  tables.addressed.erase(kExecutablePoolAddress);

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
