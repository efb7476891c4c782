// A player's pose and floor: the floor under it, its matrix in the frame of
// the object it stands on, its two derived world points, and small pose
// operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace pcontact {
// Looks the floor object up under the player (in normal play only) and
// answers whether it has one.
std::expected<bool, std::string> find_floor(Game& game, std::size_t row);
}  // namespace pcontact

namespace doplayers {

// Refreshes the row's attachment matrix from its world matrix, relative to
// the object it rides; nothing while it hangs on a parent.
StepError attach_to_floor_object(Game& game, std::size_t row, std::int32_t update_points);

// The collision centre and second world point from the local points.
StepError update_world_points(Game& game, std::size_t row);

// `m` with -0 and denormals made +0, taken into the frame of `parent`.
std::expected<Mat4, std::string> relative_transform(const Mat4& m,
                                                    const std::optional<Mat4>& parent);

// The world matrix of a record.
Mat4 player_matrix(const PlayerRecord& record);
void set_player_matrix(PlayerRecord& record, const Mat4& m);

// The collision module's product of a and b; "numeric domain" on failure.
std::expected<Mat4, std::string> matrix_product(const Mat4& a, const Mat4& b);

// Copies rotation rows 0..rows-1 (3 or 4) and the angles from one row to another.
void copy_player_pose(Game& game, std::size_t from, std::size_t to, std::size_t rows);

// Rotation rows = the identity turned by `yaw` about y; row 3 = position.
StepError set_pose_yaw(Game& game, std::size_t row, float yaw, const std::optional<Vec3>& position);

// Restarts the idle sequence when the channel plays one outside the class tree.
StepError start_idle_sequence(Game& game, std::size_t row);

}  // namespace doplayers

}  // namespace zef::core
