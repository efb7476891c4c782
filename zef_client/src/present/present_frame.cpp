/*
 * Carries the game's state over to the engine's entities for one frame: character roots, rig
 * nodes, the follow camera and the texts. Player values are read from raw records at the byte
 * offsets below. present_game_frame runs the steps and keeps the hide flags of the previous frame
 * in PresentMemory, which place_rig_nodes needs to notice a flag being cleared. rig_poses is a
 * separate entry that evaluates one pose for each joined player with a character, and
 * attachment_code, look_to and camera_transform are pure helpers.
 */
#include "zef/client/present/present_frame.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zef/client/app/cameras.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/hand_objects.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kHandState = 8;          // u32
// A row takes 16 bytes, so row 2, column 1 is at 32 + 32 + 4 = 68, and the position row starts at
// 80.
constexpr std::size_t kWorldMatrix = 32;       // rows X, Y, Z, position of four f32
constexpr std::size_t kPlayState = 252;        // i32
constexpr std::size_t kFlags = 312;            // u32
constexpr std::size_t kLevel = 10944;          // i32
constexpr std::size_t kChannelSequence = 162;  // u16: 0xFFFF plays nothing
constexpr std::size_t kChannelTime = 172;      // f32: frames into the sequence
constexpr std::uint16_t kNoSequence = 0xFFFF;
constexpr std::uint32_t kHideRigFlag = 1U << 10;
constexpr std::int32_t kBigHeadLevel = 98;  // above it the head is drawn larger
constexpr float kBigHeadScale = 1.5f;
constexpr std::uint32_t kLeftAttachment = 0;
constexpr std::size_t kPlayers = 4;

// Player 0 always; the others by the joined-players word.
std::array<bool, kPlayers> joined_players(const core::Game& game) {
  std::array<bool, kPlayers> joined{true, false, false, false};
  for (std::size_t p = 1; p < kPlayers; ++p) {
    // Bit p stands for player p: a word of 6 (binary 0110) joins players 1 and 2, beside player 0.
    // The shift binds tighter than the mask.
    joined[p] = (static_cast<std::uint32_t>(game.globals.active_players) >> p & 1U) != 0;
  }
  return joined;
}

bool shown_play_state(std::int32_t state) {
  return state != 0 && state != 5 && state != 11;
}

engine::Transform player_transform(const core::PlayerRecord& record) {
  std::array<std::array<float, 3>, 3> rows{};
  for (std::size_t r = 0; r < 3; ++r) {
    // Copies the first three values of a row and skips the fourth.
    for (std::size_t c = 0; c < 3; ++c) rows[r][c] = record.f32_at(kWorldMatrix + 16 * r + 4 * c);
  }
  const std::size_t at = kWorldMatrix + 48;
  return matrix_to_transform(rows,
                             {record.f32_at(at), record.f32_at(at + 4), record.f32_at(at + 8)});
}

void place_characters(engine::World& world, const core::Game& game,
                      const std::array<bool, kPlayers>& joined) {
  for (auto [root, transform, visibility] :
       world.query<const CharacterRoot&, engine::Mut<engine::Transform>,
                   engine::Mut<engine::Visibility>>()) {
    const std::uint64_t p = root.player;
    // The range test comes first, since p indexes both arrays. A hidden character keeps its last
    // transform.
    if (p < kPlayers && joined[p] && shown_play_state(game.players[p].i32_at(kPlayState))) {
      *visibility = engine::Visibility::kInherited;
      *transform = player_transform(game.players[p]);
    } else {
      *visibility = engine::Visibility::kHidden;
    }
  }
}

void place_rig_nodes(engine::World& world, const PresentInputs& in,
                     const std::array<std::uint8_t, kPlayers>& flags,
                     const std::array<std::uint8_t, kPlayers>& previous) {
  std::array<std::uint8_t, kPlayers> codes{};
  // Worked out once per player before the query, because many nodes share the result.
  for (std::size_t p = 0; p < kPlayers; ++p) {
    const bool attached = powerup_attachment(in.game, p)[kLeftAttachment].model.has_value();
    codes[p] = attachment_code(in.game.players[p].u32_at(kHandState), attached);
  }
  for (auto [node, transform, visibility, head, hand] :
       world.query<const RigNode&, engine::Mut<engine::Transform>, engine::Mut<engine::Visibility>,
                   engine::Opt<const HeadMesh&>, engine::Opt<const LeftHandMesh&>>()) {
    // For visibility, a player number above 3 is read as 3 to stay inside the arrays; such a node
    // gets no transform further down.
    const std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(node.player, 3));
    const std::uint8_t code = hand == nullptr ? kNoCode : hand->of_parent ? kLimbCode : kHandCode;
    // An attachment replaces the hand mesh whose code matches: kHandCode hides the hand's own
    // mesh, kLimbCode the one marked of_parent. This outranks the flag tests below.
    if (hand != nullptr && codes[p] != kNoCode && codes[p] == code) {
      *visibility = engine::Visibility::kHidden;
    } else if (flags[p] != 0) {
      *visibility = engine::Visibility::kHidden;
    } else if (hand != nullptr || previous[p] != 0) {
      *visibility = engine::Visibility::kInherited;
    }
    if (node.player >= kPlayers) continue;
    const auto& matrices = in.attachments[static_cast<std::size_t>(node.player)];
    // A player without matrices, or a node past their end, keeps its previous transform.
    if (!matrices || node.node >= matrices->size()) continue;
    engine::Mat4 m = (*matrices)[static_cast<std::size_t>(node.node)];
    if (head != nullptr &&
        in.game.players[static_cast<std::size_t>(node.player)].i32_at(kLevel) > kBigHeadLevel) {
      // Scales the three axis columns and leaves the fourth, the translation, so the head grows in
      // place.
      for (int axis = 0; axis < 3; ++axis) m[axis] *= kBigHeadScale;
    }
    *transform = engine::Transform::from_matrix(m);
  }
}

void place_camera(engine::World& world, const PresentInputs& in) {
  const auto& state = in.game.camera.state;
  // Without a game camera nothing moves, not even for the debug camera.
  if (!state) return;
  std::optional<engine::Entity> camera;
  // Takes the first follow camera found and ignores further ones.
  for (auto [e] : world.query<engine::Entity, engine::With<FollowCamera>>()) {
    camera = e;
    break;
  }
  if (!camera) return;
  const core::Mat4& projection = state->view.projection;
  const float sx = projection[0];
  const float sy = projection[5];
  // Both values are divisors below; a zero leaves the old projection in place.
  if (sx != 0.0f && sy != 0.0f) {
    if (engine::Projection* p = world.get_mut<engine::Projection>(*camera)) {
      if (ConsoleProjection* console = console_projection(*p)) {
        // The inverse of a diagonal term is the half extent at unit distance: 0.5 gives 2. The
        // sign is dropped, so a flipped axis does not turn the extent negative.
        console->tx = 1.0f / std::fabs(sx);
        console->ty = 1.0f / std::fabs(sy);
      }
    }
  }
  const core::CameraView& view = state->view;
  const engine::Transform placed =
      in.debug_camera
          ? camera_transform(in.debug_camera->eye, in.debug_camera->up, in.debug_camera->forward)
          : camera_transform(view.eye, view.up, view.forward);
  if (engine::Transform* t = world.get_mut<engine::Transform>(*camera)) *t = placed;
}

}  // namespace

// Names the hand part an attachment stands in for: states 1 and 5 the hand, 7 the limb. Without an
// attachment, or in other states, nothing is replaced.
std::uint8_t attachment_code(std::uint32_t hand_state, bool has_attachment) {
  if (hand_state == 1 || hand_state == 5) return has_attachment ? kHandCode : kNoCode;
  if (hand_state == 7) return has_attachment ? kLimbCode : kNoCode;
  return kNoCode;
}

// Builds a rotation whose -Z axis points along direction. Direction (0, 0, -1) with up (0, 1, 0)
// gives back (0, 0, 1) and right (1, 0, 0), which is no rotation at all. A zero or non-finite
// direction is treated as (0, 0, -1).
engine::Quat look_to(engine::Vec3 direction, engine::Vec3 up) {
  const float length = glm::length(direction);
  const engine::Vec3 back =
      length > 0.0f && std::isfinite(length) ? -direction / length : engine::Vec3(0, 0, 1);
  engine::Vec3 right = glm::cross(up, back);
  float right_length = glm::length(right);
  // Reached when up is zero or parallel to the view. The negated comparison also catches NaN,
  // which a plain "<= 0" would let through.
  if (!(right_length > 0.0f) || !std::isfinite(right_length)) {
    // Any axis across `back`.
    right = std::fabs(back.x) < 0.9f ? glm::cross(engine::Vec3(1, 0, 0), back)
                                     : glm::cross(engine::Vec3(0, 1, 0), back);
    right_length = glm::length(right);
  }
  right /= right_length;
  // Recomputed from the other two axes, so the basis is orthogonal even when up was tilted.
  const engine::Vec3 true_up = glm::cross(back, right);
  return glm::normalize(glm::quat_cast(glm::mat3(right, true_up, back)));
}

engine::Transform camera_transform(const core::Vec3& eye, const core::Vec3& up,
                                   const core::Vec3& forward) {
  engine::Transform t;
  // The x axis is mirrored between game and engine, so eye, forward and up are all negated in x:
  // an eye at (10, 2, 5) lands at (-10, 2, 5). Mirroring just some of them would turn the view.
  t.translation = engine::Vec3(-eye[0], eye[1], eye[2]);
  t.rotation = look_to(engine::Vec3(-forward[0], forward[1], forward[2]),
                       engine::Vec3(-up[0], up[1], up[2]));
  return t;
}

RigPoses rig_poses(const core::Game& game, const PlayerCharacters& characters) {
  const std::array<bool, kPlayers> joined = joined_players(game);
  RigPoses poses;
  for (std::size_t p = 0; p < kPlayers; ++p) {
    const auto& character = characters.slots[p];
    if (!joined[p] || !character) continue;
    const core::PlayerRecord& record = game.players[p];
    const std::uint16_t sequence = record.u16_at(kChannelSequence);
    if (sequence != kNoSequence) {
      auto pose = client::evaluate_first_pose(character->clips, character->clip_bytes, sequence,
                                              record.f32_at(kChannelTime));
      if (pose) {
        poses[p] = std::move(*pose);
        continue;
      }
    }
    // The fallback is the start of sequence 0, used both when nothing plays and when the sequence
    // gives no pose. If this fails too, the slot keeps its default.
    auto pose = client::evaluate_first_pose(character->clips, character->clip_bytes, 0, 0.0f);
    if (pose) poses[p] = std::move(*pose);
  }
  return poses;
}

void present_game_frame(engine::World& world, PresentMemory& memory, const PresentInputs& in) {
  const core::Game& game = in.game;
  const std::array<bool, kPlayers> joined = joined_players(game);
  place_characters(world, game, joined);
  std::array<std::uint8_t, kPlayers> flags{};
  for (std::size_t p = 0; p < kPlayers; ++p) {
    flags[p] = (game.players[p].u32_at(kFlags) & kHideRigFlag) != 0 ? 1 : 0;
  }
  place_rig_nodes(world, in, flags, memory.previous_flags);
  // Stored after place_rig_nodes has compared old and new; stored earlier, a cleared flag would go
  // unnoticed and the rig would stay hidden.
  memory.previous_flags = flags;
  place_camera(world, in);
  write_texts(world, game, in.banner, in.status);
}

}  // namespace zef::play
