// Stand-ins for the players module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, no input is mapped, no player changes).

#include "zef/core/game/players.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/quit.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/players/upkeep.hpp"

namespace zef::core {

// Operations the per-player update calls that later work builds: the idle
// sequence restart.

// The effects, enemies, critters and the item view test that the contacts,
// damage and placement call: no effect starts, no enemy or critter is hurt
// or struck, no object is touched and every point is in view. The enemy
// list is every active enemy (state word not 0) in index order.

namespace enemies {
std::optional<std::size_t> collide_with_objects(Game&, float, const Vec3&) {
  return std::nullopt;
}
}  // namespace enemies

namespace item_runtime {
std::expected<std::int32_t, std::string> point_in_item_box(const CameraView&, float, const Vec3&) {
  return 0;
}
}  // namespace item_runtime

}  // namespace zef::core

// The profile operations of leaving play and entering the select screen,
// until the front end builds them: they succeed and change nothing.
namespace zef::core::profile {
std::expected<void, SetupError> restore_profile(PlayerRecord&,
                                                std::span<const std::vector<std::uint8_t>>) {
  return {};
}
std::expected<void, SetupError> reset_select_words(PlayerRecord&, bool) {
  return {};
}
std::expected<std::optional<std::vector<std::uint8_t>>, SetupError> prepare_select(
    Game&, std::size_t, std::span<const std::uint8_t>) {
  return std::nullopt;
}
}  // namespace zef::core::profile
