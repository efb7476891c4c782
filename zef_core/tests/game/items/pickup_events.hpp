// Short texts of the events that collecting and touching items push, for
// comparing whole event lists in the pickup tests.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "zef/core/game/state/game.hpp"

namespace zef::core::pickup_test {

inline std::vector<std::string> event_texts(const Game& game) {
  std::vector<std::string> out;
  for (const GameEvent& e : game.events) {
    if (const auto* h = std::get_if<event::Help>(&e)) {
      out.push_back("Help " + std::to_string(h->id));
    } else if (const auto* s = std::get_if<event::Sound>(&e)) {
      out.push_back("Sound " + std::to_string(s->id));
    } else if (const auto* g = std::get_if<event::GotIt>(&e)) {
      out.push_back("GotIt " + std::to_string(g->kind) + " " + std::to_string(g->amount));
    } else if (const auto* x = std::get_if<event::ItemExpired>(&e)) {
      out.push_back("ItemExpired " + std::to_string(x->slot) + " " + std::to_string(x->mode));
    } else {
      out.push_back("tag " + std::to_string(e.index()));
    }
  }
  return out;
}

}  // namespace zef::core::pickup_test
