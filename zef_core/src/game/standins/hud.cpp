// Stand-ins for the HUD and front-end module until it is built: every
// operation succeeds with empty or default results and does none of the
// module's work (no table is read, nothing is shown).

#include "zef/core/game/hud.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::hud {

std::expected<HudTables, SetupError> read_hud_tables(const formats::ElfFile&) {
  return HudTables{};
}

HudState new_hud(HudTables tables) {
  HudState hud;
  hud.tables = std::move(tables);
  return hud;
}

void transition_backdrop(HudState&, bool) {}

}  // namespace zef::core::hud
