// The control request: one player's pad record turned into what the player
// asks to do this tick, and the search for a team-move partner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace zef::core {

struct Game;

namespace pcontact {

// The request code of player `row` with the camera yaw; edits the row's pad record.
std::expected<std::int32_t, std::string> control_request(Game& game, std::size_t row,
                                                         float camera_yaw);

// The player a team move of `row` pairs with, or -1.
std::expected<std::int32_t, std::string> find_team_partner(const Game& game, std::size_t row);

}  // namespace pcontact

}  // namespace zef::core
