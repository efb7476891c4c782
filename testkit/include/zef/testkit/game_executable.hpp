// The console executable of the sample disc: everything the game reads from
// it at start-up and at a level's start, in one builder. It holds the
// synthetic level's tables (by symbol and at their fixed addresses), the
// front end's tables (front_end_tables.hpp: HUD, options menus, controls
// page, the 22 console menus, player select, attract script, credits and the
// default demo code), the class ranges and "PActionDesc" (from the synthetic
// level), "heart_rate", "PlayerMissileDesc", the menu sound pair "snd.286",
// the fly-by's "yaw_off", the monster type table and, among the synthetic
// level's silent sound tables, the good wizard's lines for the boss level's
// kind; besides a code segment with the function "main". A test changes a field before building:
//
//   GameExecutable exe;
//   exe.tables.symbols.erase("title_menu");
//   auto bytes = exe.build();
//
// Fixed-address data never overlaps: the build checks it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zef/testkit/front_end_tables.hpp"
#include "zef/testkit/monster_data.hpp"

namespace zef::testkit {

inline constexpr std::uint32_t kGameCodeAddress = 0x0010'0000;
inline constexpr std::size_t kMissileDescSize = 20;

struct GameExecutableFields {
  HudTableFields hud;
  MenuStyleFields menu_style;
  ControlsLayoutFields controls;
  PselectFields pselect;
  AttractFields attract;
  std::uint8_t heart_rate = 72;
  std::vector<std::array<std::uint8_t, kMissileDescSize>> missile_descs{
      {1, 0, 0, 0, 2}, {3, 0, 0, 0, 4}};            // "PlayerMissileDesc"
  std::array<std::int32_t, 2> menu_sounds{40, 41};  // "snd.286"
  float yaw_off = 0.25F;
  std::vector<MonsterTypeRow> monster_types;
};

// The sample disc's console menu of that name: its heading and the rows of
// the front end's page it draws, centred on the screen.
MenuFields default_console_menu(std::string_view name);

class GameExecutable {
 public:
  explicit GameExecutable(const GameExecutableFields& fields = sample_fields());

  // The fields of the sample disc's executable (its monster types included).
  static GameExecutableFields sample_fields();

  ExecutableTables tables;

  ElfBuilder builder() const;
  std::vector<std::uint8_t> build() const { return builder().build().bytes; }
};

}  // namespace zef::testkit
