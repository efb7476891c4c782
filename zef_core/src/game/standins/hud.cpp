// Stand-ins for the front end's second half until it is built: the HUD
// table reader gives empty tables, the transition backdrop does nothing, and
// the sprite-sheet installer only registers the images and fonts as given.

#include "zef/core/game/hud.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/hud/panels.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::hud {

std::expected<HudTables, SetupError> read_hud_tables(const formats::ElfFile&) {
  return HudTables{};
}

void transition_backdrop(HudState&, bool) {}

void install_sprite_sheets(HudState& hud, std::vector<HudImage> images,
                           std::vector<std::optional<HudFont>> fonts) {
  hud.images.clear();
  hud.sprite_names.clear();
  for (HudImage& image : images) add_image(hud, std::move(image));
  hud.fonts = std::move(fonts);
  hud.button_x = find_sprite(hud, "BUTTON_X");
  hud.button_tri = find_sprite(hud, "BUTTON_TRI");
}

}  // namespace zef::core::hud
