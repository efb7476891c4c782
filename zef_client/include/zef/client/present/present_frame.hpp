// The last system of the in-game group: the players' character roots and rig
// nodes, the follow camera and the two texts follow the game state.
//
// A joined player in a shown play state has its character root placed on
// its world matrix; the rig nodes (meshes, hand and head attachments) sit on
// the player's clip tree posed at its animation channel, a level-99 head one
// and a half times the size; flag bit 10 hides a player's rig nodes and the first frame
// after it clears shows them again once. The camera is the game camera
// mirrored in x (it is not under the level's mirror root), or the vectors of
// the debug camera file ZEF_DEBUG_CAMERA names; its projection takes the
// game view's tangents. Then the banner and status texts (status_texts.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zef/client/present/status_texts.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The system's memory: the players' flag bit 10 of the previous frame.
struct PresentMemory {
  std::array<std::uint8_t, 4> previous_flags{};
};

// The attachment codes of LeftHandMesh: the left hand's own mesh, the limb
// that carries it, and none.
inline constexpr std::uint8_t kLimbCode = 0;
inline constexpr std::uint8_t kHandCode = 1;
inline constexpr std::uint8_t kNoCode = 2;

// Which left-hand mesh a power-up replaces: with the left-hand attachment,
// the hand for hand states 1 and 5, the limb for 7; otherwise none.
std::uint8_t attachment_code(std::uint32_t hand_state, bool has_attachment);

// The rotation whose -Z axis points along `direction` and whose Y axis leans
// toward `up`; a zero direction looks along -Z, an up along the direction
// takes any perpendicular one.
engine::Quat look_to(engine::Vec3 direction, engine::Vec3 up);

// The follow camera's transform for a game eye, up and forward.
engine::Transform camera_transform(const core::Vec3& eye, const core::Vec3& up,
                                   const core::Vec3& forward);

// Per player, the model-space matrices of its clip tree by node: posed at
// the sequence and time of the player's animation channel, or at the first
// frame of sequence 0 while the channel plays nothing the tree can pose.
// None for a player who has not joined or has no character.
using RigPoses = std::array<std::optional<std::vector<engine::Mat4>>, 4>;
RigPoses rig_poses(const core::Game& game, const PlayerCharacters& characters);

struct PresentInputs {
  const core::Game& game;
  // Per player, the pose of its clip tree by rig node (rig_poses).
  std::span<const std::optional<std::vector<engine::Mat4>>, 4> attachments;
  BannerInputs banner;
  StatusInputs status;
  // The ZEF_DEBUG_CAMERA record (switches.hpp) that replaces the game's view.
  const std::optional<DebugCamera>& debug_camera;
};

void present_game_frame(engine::World& world, PresentMemory& memory, const PresentInputs& in);

}  // namespace zef::play
