/*
 * Turns a SetupError into text: a plain string is returned as it is, any other alternative
 * supplies its own display().
 */
#include "zef/core/game/state/types.hpp"

#include <type_traits>

namespace zef::core {

std::string SetupError::display() const {
  return std::visit(
      [](const auto& e) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, std::string>) {
          return e;
        } else {
          return e.display();
        }
      },
      kind);
}

}  // namespace zef::core
