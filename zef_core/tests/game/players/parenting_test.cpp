/*
 * Checks how a player's matrix follows something else: a node in another player's rig, a floor
 * object, or a pose that is set or copied. set_parent poses the parent's rig, gives the child the
 * node's matrix and saves the child's old position, which detach can later restore. Motion bit
 * 0x20 marks a hanging player and keeps the floor link from attaching it meanwhile. The last tests
 * cover find_floor, which supplies the floor object number and the reattach bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/teammove.hpp"
#include "rig_fixture.hpp"
#include "zef/formats/animation.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

// The identity goes in before the positions because kTranslation is the matrix's translation row;
// written later, it would move both players back to the origin.
Game two_players() {
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1, {1, 0, 2}).player(1, 1).build();
  for (PlayerRecord& p : game.players) {
    for (std::size_t k = 0; k < 16; ++k) p.set_f32(pf::kMatrix + 4 * k, kIdentity4[k]);
  }
  record::write_vec3(game.players[0], pf::kTranslation, {1, 0, 2});
  record::write_vec3(game.players[1], pf::kTranslation, {10, 0, 0});
  return game;
}

TEST(Parenting, AnAttachedPlayerTakesTheParentNodesMatrixExactly) {
  Game game = two_players();
  game.player_state.rigs[1] = chain_rig(3);
  // The field stores the node index plus one, so that 0 can mean no node.
  game.players[1].set_i32(pf::kAttachNode, 3);  // node 2
  ASSERT_EQ(teammove::set_parent(game, 0, 1), std::nullopt);
  // The parent stands at x = 10 and a chain node k adds k to x, so node 2 lies at 12.
  const Mat4 node = *teammove::pose_player_rig(game, 1, 2);
  EXPECT_EQ(doplayers::player_matrix(game.players[0]), node);
  EXPECT_EQ((Vec3{node[12], node[13], node[14]}), (Vec3{12, 1, 0}));
  EXPECT_NE(game.players[0].u16_at(pf::kMotionBits) & 0x20, 0);
  // The position from before the attachment is saved; a detach that puts the player back depends
  // on it.
  EXPECT_EQ(record::read_vec3(game.players[0], pf::kSavedPosition), (Vec3{1, 0, 2}));

  // Detaching keeps the player where the parent left it, or puts it back.
  Game kept = game;
  teammove::detach(kept, 0, false);
  EXPECT_EQ(record::read_vec3(kept.players[0], pf::kTranslation), (Vec3{12, 1, 0}));
  EXPECT_EQ(kept.player_state.attachments[0].matrix[12], 12.0F);
  EXPECT_EQ(kept.player_state.player_parents[0], PlayerParent{});
  EXPECT_EQ(kept.players[0].u16_at(pf::kMotionBits) & 0x20, 0);
  teammove::detach(game, 0, true);
  EXPECT_EQ(record::read_vec3(game.players[0], pf::kTranslation), (Vec3{1, 0, 2}));
  EXPECT_EQ(game.player_state.attachments[0].matrix[12], 1.0F);
}

// Comparing the whole game proves that the node is checked before anything is written, so a
// refused attachment needs no undoing.
TEST(Parenting, AttachingUnderAPlayerWithoutANodeLeavesTheChildFree) {
  Game game = two_players();
  const Game before = game;
  EXPECT_EQ(teammove::set_parent(game, 0, 1),
            "PlayerSetParent under a player without a +0x6b4 node");
  EXPECT_EQ(game, before);
}

// Node 128 ends a chain of 129 nodes and is still accepted, at x = 10 + 128 = 138. Node 129 is one
// too deep, and node 130, past the end of this rig, gives the same message.
TEST(Parenting, RigChainsOfAtMost129Nodes) {
  Game game = two_players();
  game.player_state.rigs[1] = chain_rig(130);
  const auto ok = teammove::pose_player_rig(game, 1, 128);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ((*ok)[12], 138.0F);
  EXPECT_EQ(teammove::pose_player_rig(game, 1, 129),
            std::unexpected(std::string("player tree node chain")));
  EXPECT_EQ(teammove::pose_player_rig(game, 1, 130),
            std::unexpected(std::string("player tree node chain")));
  game.player_state.rigs[1].reset();
  EXPECT_EQ(teammove::pose_player_rig(game, 1, 0),
            std::unexpected(std::string("player tree pose without the player's rig")));
}

TEST(RelativeTransform, ClearsNegativeZeroAndSubtractsAPureTranslation) {
  Mat4 m = kIdentity4;
  m[1] = -0.0F;
  m[12] = 5.0F;
  m[13] = -0.0F;
  const auto plain = doplayers::relative_transform(m, std::nullopt);
  ASSERT_TRUE(plain.has_value());
  // Negative zero compares equal to zero, so only the sign bit shows that it was cleared.
  EXPECT_FALSE(std::signbit((*plain)[1]));
  EXPECT_FALSE(std::signbit((*plain)[13]));

  // With a parent that is a pure translation the result is a subtraction: 5 - 2 = 3 and 0 - 3 =
  // -3. The odd last element must not stop the parent from counting as one.
  Mat4 q = kIdentity4;
  q[12] = 2.0F;
  q[13] = 3.0F;
  q[15] = 7.0F;  // not looked at
  const auto moved = doplayers::relative_transform(m, q);
  ASSERT_TRUE(moved.has_value());
  Mat4 expected = *plain;
  expected[12] = 3.0F;
  expected[13] = -3.0F;
  EXPECT_EQ(*moved, expected);

  // A matrix containing NaN is refused with an error instead of passing the NaN on.
  m[0] = std::nanf("");
  EXPECT_FALSE(doplayers::relative_transform(m, std::nullopt).has_value());
}

TEST(FloorLink, AttachIsSkippedWhileHangingOnAParent) {
  Game game = two_players();
  game.player_state.attachments[0] = Attachment{};
  game.players[0].set_u16(pf::kMotionBits, 0x20);
  // Skipping is a normal outcome, not an error, so the valid flag is what tells the two calls
  // apart.
  ASSERT_EQ(doplayers::attach_to_floor_object(game, 0, 0), std::nullopt);
  EXPECT_EQ(game.player_state.attachments[0].valid, 0);
  game.players[0].set_u16(pf::kMotionBits, 0);
  ASSERT_EQ(doplayers::attach_to_floor_object(game, 0, 0), std::nullopt);
  EXPECT_EQ(game.player_state.attachments[0].valid, 1);
  EXPECT_EQ(game.player_state.attachments[0].matrix, doplayers::player_matrix(game.players[0]));
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

TEST(PoseOps, YawPoseAndPoseCopy) {
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1).player(1, 1).build();
  // Yaw 0 leaves the rotation at identity, so the position is the only difference from it.
  ASSERT_EQ(doplayers::set_pose_yaw(game, 0, 0.0F, Vec3{4, 5, 6}), std::nullopt);
  Mat4 expected = kIdentity4;
  expected[12] = 4;
  expected[13] = 5;
  expected[14] = 6;
  EXPECT_EQ(doplayers::player_matrix(game.players[0]), expected);
  record::write_vec3(game.players[0], player_field::kAngles, {0.1F, 0.2F, 0.3F});
  doplayers::copy_player_pose(game, 0, 1, 3);
  const Mat4 copied = doplayers::player_matrix(game.players[1]);
  // Only the first twelve elements, the rotation rows, are copied, along with the angles. Player 1
  // keeps its own position.
  EXPECT_TRUE(std::equal(copied.begin(), copied.begin() + 12, expected.begin()));
  EXPECT_EQ(copied[12], 0.0F);  // the translation row stays
  EXPECT_EQ(record::read_vec3(game.players[1], player_field::kAngles), (Vec3{0.1F, 0.2F, 0.3F}));
  // rfind with position 0 can match only at the start, so this checks the error's prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(doplayers::set_pose_yaw(game, 0, std::nanf(""), std::nullopt)
                ->rfind("unsupported collision path: ", 0),
            0U);
}

TEST(FindFloor, InNormalPlayProbesBelowTheFeetAndAsksForAReattach) {
  testkit::CollisionWorldBuilder b;
  // This extra node keeps the floor off index 0, so the index plus one stored in kFloorObject
  // cannot be confused with a constant 1. Zero means no floor.
  b.node();
  const std::size_t ground = b.node();
  b.floor(ground, 0, 0, 8, 8, 0.0F);
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1, {4, 1, 4}).build();
  game.collision.world = b.world();
  game.players[0].set_f32(player_field::kReach, 0.5F);
  game.players[0].set_f32(player_field::kReach2, 2.0F);
  EXPECT_EQ(pcontact::find_floor(game, 0), true);
  EXPECT_EQ(game.players[0].i32_at(player_field::kFloorObject),
            static_cast<std::int32_t>(ground) + 1);
  EXPECT_EQ(game.players[0].u16_at(player_field::kMotionBits), 1);
  // Deeper than the height + 3 below the feet: no floor.
  record::write_vec3(game.players[0], player_field::kTranslation, {4, 7.0F, 4});
  // The feet are now 7 above the floor, beyond 2 + 3 = 5. A failed probe also clears the floor
  // object that the first one stored.
  EXPECT_EQ(pcontact::find_floor(game, 0), false);
  EXPECT_EQ(game.players[0].i32_at(player_field::kFloorObject), 0);
}

// In this mode nothing is probed. The answer is whether kFloorObject is non-zero, and no reattach
// is requested.
TEST(FindFloor, OutsideNormalPlayOnlyReportsTheFloorWord) {
  Game game = testkit::GameBuilder().mode(0x400B).player(0, 1).build();
  EXPECT_EQ(pcontact::find_floor(game, 0), false);
  game.players[0].set_i32(player_field::kFloorObject, 3);
  EXPECT_EQ(pcontact::find_floor(game, 0), true);
  EXPECT_EQ(game.players[0].u16_at(player_field::kMotionBits), 0);
}

}  // namespace
}  // namespace zef::core
