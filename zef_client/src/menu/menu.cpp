#include "zef/client/menu/menu.hpp"

namespace zef::client::menu {

Menu Menu::create(std::uint8_t music, std::uint8_t sfx) {
  Menu menu;
  menu.music = music;
  menu.sfx = sfx;
  return menu;
}

}  // namespace zef::client::menu
