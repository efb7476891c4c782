/*
 * Checks what one game frame does to the drawn world: present_game_frame places and shows the
 * character roots, the rig nodes and the follow camera, while look_to, attachment_code and
 * rig_poses are tested on their own. The Frame fixture holds a game, a world and the memory that
 * the function keeps between frames. A test edits the game's state, calls run() and reads the
 * entities, and some run more frames to see what is written only once or not at all.
 */
#include "zef/client/present/present_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "zef/client/app/cameras.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/scene/tree_pose.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

using engine::Visibility;

// Byte offsets into a player's record, used with its typed setters.
constexpr std::size_t kPlayState = 252;
constexpr std::size_t kFlags = 312;
constexpr std::size_t kLevel = 10944;

// A world with the follow camera, the four character roots and, per player,
// a head, a left hand and a plain rig node on attachment slot 1; the game's
// camera exists with a 45° projection.
struct Frame {
  engine::World world;
  core::Game game = testkit::make_game();
  // Lives in the fixture because run() makes a new system each time. Without it, the step that
  // shows rig nodes once after hiding them could not know that they had been hidden.
  PresentMemory memory;
  // Matrices per player, indexed by attachment slot. An empty optional means the player has none
  // this frame, as in the tests that look only at visibility.
  std::array<std::optional<std::vector<engine::Mat4>>, 4> attachments;
  std::optional<DebugCamera> debug_camera;
  engine::Entity camera;
  std::array<engine::Entity, 4> roots{};
  std::array<engine::Entity, 4> heads{};
  std::array<engine::Entity, 4> hands{};
  std::array<engine::Entity, 4> plain{};

  Frame() {
    camera = world.spawn(engine::Camera{}, engine::Transform{},
                         engine::Projection{std::make_shared<ConsoleProjection>()}, FollowCamera{});
    for (std::uint64_t p = 0; p < 4; ++p) {
      // The roots start hidden and the rig nodes shown, so a root that ends up shown proves that
      // the frame wrote it.
      roots[p] = world.spawn(CharacterRoot{p}, engine::Transform{}, Visibility::kHidden);
      heads[p] =
          world.spawn(RigNode{1, p}, HeadMesh{}, engine::Transform{}, Visibility::kInherited);
      hands[p] = world.spawn(RigNode{1, p}, LeftHandMesh{false}, engine::Transform{},
                             Visibility::kInherited);
      plain[p] = world.spawn(RigNode{1, p}, engine::Transform{}, Visibility::kInherited);
    }
    game.camera.state.emplace();
    // Elements 0 and 5 are the horizontal and vertical scale. They are set to 1 because a zero
    // scale makes the frame leave the projection alone.
    game.camera.state->view.projection[0] = 1.0f;
    game.camera.state->view.projection[5] = 1.0f;
  }

  void run() {
    auto system = engine::make_system([this](engine::World& w) {
      present_game_frame(w, memory, {game, attachments, {}, {}, debug_camera});
    });
    system->run(world);
    system->apply_deferred(world);
  }

  Visibility shown(engine::Entity e) { return *world.get<Visibility>(e); }
  const engine::Transform& place(engine::Entity e) { return *world.get<engine::Transform>(e); }
  const ConsoleProjection& projection() {
    const auto& kind = world.get<engine::Projection>(camera)->kind;
    return dynamic_cast<const ConsoleProjection&>(
        *std::get<std::shared_ptr<engine::CustomProjection>>(kind));
  }
};

// Bit p of the joined bits stands for player p, so 0b100 is player 2 and leaves player 3 out. A
// joined player is shown in states 1 and 12 and hidden in 0, 5 and 11.
TEST(PresentFrame, CharacterRootsFollowJoinAndPlayState) {
  struct Case {
    std::size_t player;
    std::int32_t joined_bits;
    std::int32_t state;
    Visibility expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, Visibility::kInherited},  // player 0 is always joined
      {0, 0, 0, Visibility::kHidden},         {0, 0, 5, Visibility::kHidden},
      {0, 0, 11, Visibility::kHidden},        {0, 0, 12, Visibility::kInherited},
      {2, 0, 12, Visibility::kHidden},  // not joined, whatever its state
      {2, 0b100, 12, Visibility::kInherited}, {3, 0b100, 1, Visibility::kHidden},
      {3, 0b1000, 5, Visibility::kHidden},
  };
  for (const Case& c : cases) {
    Frame f;
    f.game.globals.active_players = c.joined_bits;
    f.game.players[c.player].set_i32(kPlayState, c.state);
    // The offsets fit a matrix of sixteen floats from byte 32: its diagonal is at 32, 32 + 20 = 52
    // and 32 + 40 = 72, and its translation starts at 32 + 48 = 80. X is then at 80 and Z at 88;
    // Y, at 84, stays 0.
    f.game.players[c.player].set_f32(32, 2.0f);  // X axis scaled by 2
    f.game.players[c.player].set_f32(52, 1.0f);
    f.game.players[c.player].set_f32(72, 1.0f);
    f.game.players[c.player].set_f32(80, 5.0f);
    f.game.players[c.player].set_f32(88, -7.0f);
    f.run();
    EXPECT_EQ(f.shown(f.roots[c.player]), c.expected)
        << "player " << c.player << " bits " << c.joined_bits << " state " << c.state;
    // Only the place of a shown root is checked; nothing is claimed about where a hidden one
    // stands.
    if (c.expected == Visibility::kInherited) {
      EXPECT_EQ(f.place(f.roots[c.player]).translation, engine::Vec3(5.0f, 0.0f, -7.0f));
      EXPECT_EQ(f.place(f.roots[c.player]).scale, engine::Vec3(2.0f, 1.0f, 1.0f));
    }
  }
}

TEST(PresentFrame, LevelNinetyNineHeadIsOneAndAHalfTimesTheSize) {
  for (const auto& [level, scale] : {std::pair{98, 1.0f}, std::pair{99, 1.5f}}) {
    Frame f;
    engine::Mat4 m(1.0f);
    m[3] = engine::Vec4(0.0f, 4.0f, 0.0f, 1.0f);
    // The rig nodes use slot 1, so the moved matrix comes second. Taking slot 0 by mistake would
    // leave the head at the origin.
    f.attachments[0] = std::vector<engine::Mat4>{engine::Mat4(1.0f), m};
    f.game.players[0].set_i32(kLevel, level);
    f.run();
    EXPECT_FLOAT_EQ(f.place(f.heads[0]).scale.x, scale) << level;
    EXPECT_FLOAT_EQ(f.place(f.heads[0]).scale.y, scale) << level;
    EXPECT_EQ(f.place(f.heads[0]).translation, engine::Vec3(0.0f, 4.0f, 0.0f)) << level;
    // The plain node shares the head's matrix but keeps scale 1, so the enlargement belongs to the
    // head mesh and not to the slot. The head's translation is not enlarged either.
    EXPECT_EQ(f.place(f.plain[0]).scale, engine::Vec3(1.0f)) << level;
    EXPECT_EQ(f.place(f.plain[0]).translation, engine::Vec3(0.0f, 4.0f, 0.0f)) << level;
  }
}

TEST(PresentFrame, FlagBitTenHidesRigNodesAndShowsThemOnceAfter) {
  Frame f;
  f.game.players[1].set_u32(kFlags, 1U << 10);
  f.run();
  EXPECT_EQ(f.shown(f.plain[1]), Visibility::kHidden);
  EXPECT_EQ(f.shown(f.heads[1]), Visibility::kHidden);
  EXPECT_EQ(f.shown(f.hands[1]), Visibility::kHidden);
  // Player 0 has the bit clear, so the flag of one player must not reach the nodes of another.
  EXPECT_EQ(f.shown(f.plain[0]), Visibility::kInherited);

  f.game.players[1].set_u32(kFlags, 0);
  f.run();  // the first frame after: shown again
  EXPECT_EQ(f.shown(f.plain[1]), Visibility::kInherited);
  EXPECT_EQ(f.shown(f.heads[1]), Visibility::kInherited);

  // Afterwards only left-hand meshes are written; others belong to other systems.
  f.world.insert(f.plain[1], Visibility::kHidden);
  f.world.insert(f.hands[1], Visibility::kHidden);
  // The bit has now been clear for a whole frame, so the plain node keeps the hidden value written
  // above, while the left hand is set to shown again.
  f.run();
  EXPECT_EQ(f.shown(f.plain[1]), Visibility::kHidden);
  EXPECT_EQ(f.shown(f.hands[1]), Visibility::kInherited);
}

// With the second argument true, slots 1 and 5 give the hand code, 7 the limb code and 3 none.
// With it false, even slots 1 and 7 give none.
TEST(PresentFrame, AttachmentCodes) {
  EXPECT_EQ(attachment_code(1, true), kHandCode);
  EXPECT_EQ(attachment_code(5, true), kHandCode);
  EXPECT_EQ(attachment_code(7, true), kLimbCode);
  EXPECT_EQ(attachment_code(1, false), kNoCode);
  EXPECT_EQ(attachment_code(7, false), kNoCode);
  EXPECT_EQ(attachment_code(3, true), kNoCode);
}

// Each tangent is one over the absolute scale: 1 / 4 = 0.25 and 1 / 0.5 = 2. If either scale is
// zero, both tangents keep their values, so the scale 2 of the last case is not taken over.
TEST(PresentFrame, ProjectionTakesTheGameViewsTangents) {
  struct Case {
    float sx;
    float sy;
    float tx;
    float ty;
    bool marked;
  };
  const std::vector<Case> cases = {
      {2.0f, 4.0f, 0.5f, 0.25f, true},
      {-2.0f, -0.5f, 0.5f, 2.0f, true},  // a negative scale as its absolute value
      {0.0f, 4.0f, 1.0f, 1.0f, false},   // a zero scale leaves it as it was
      {2.0f, 0.0f, 1.0f, 1.0f, false},
  };
  for (const Case& c : cases) {
    Frame f;
    f.game.camera.state->view.projection[0] = 1.0f;
    f.game.camera.state->view.projection[5] = 1.0f;
    // The first run settles the tangents at 1, the values that the unmarked cases must still have
    // after the second run.
    f.run();
    const auto before = f.world.get_ref<engine::Projection>(f.camera)->last_changed();
    f.game.camera.state->view.projection[0] = c.sx;
    f.game.camera.state->view.projection[5] = c.sy;
    f.run();
    EXPECT_FLOAT_EQ(f.projection().tx, c.tx) << c.sx;
    EXPECT_FLOAT_EQ(f.projection().ty, c.ty) << c.sy;
    // The projection must count as changed only when it was really written, so the zero cases have
    // to leave its change tick as it was.
    EXPECT_EQ(f.world.get_ref<engine::Projection>(f.camera)->last_changed() != before, c.marked)
        << c.sx << " " << c.sy;
  }
}

TEST(PresentFrame, CameraIsTheGameCameraMirroredInX) {
  Frame f;
  core::CameraView& view = f.game.camera.state->view;
  view.eye = {3.0f, 4.0f, 5.0f};
  view.forward = {1.0f, 0.0f, 0.0f};
  view.up = {0.0f, 1.0f, 0.0f};
  f.run();
  const engine::Transform& t = f.place(f.camera);
  EXPECT_EQ(t.translation, engine::Vec3(-3.0f, 4.0f, 5.0f));
  // The mirroring is done through the position and the rotation; the scale stays 1 instead of
  // becoming -1 in x.
  EXPECT_EQ(t.scale, engine::Vec3(1.0f));
  // The camera looks along its -Z: the game's +x is the engine's -x.
  const engine::Vec3 looking = t.rotation * engine::Vec3(0.0f, 0.0f, -1.0f);
  EXPECT_NEAR(looking.x, -1.0f, 1e-6f);
  EXPECT_NEAR(looking.z, 0.0f, 1e-6f);
  const engine::Vec3 up = t.rotation * engine::Vec3(0.0f, 1.0f, 0.0f);
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);
}

TEST(PresentFrame, WithoutAGameCameraTheCameraKeepsItsPlace) {
  Frame f;
  f.game.camera.state->view.eye = {3.0f, 4.0f, 5.0f};
  f.game.camera.state->view.forward = {0.0f, 0.0f, 1.0f};
  f.game.camera.state->view.up = {0.0f, 1.0f, 0.0f};
  f.game.camera.state->view.projection[0] = 2.0f;
  f.run();
  // A copy, not a reference: the second run could otherwise change both sides of the comparison
  // together.
  const engine::Transform placed = f.place(f.camera);
  const auto tick = f.world.get_ref<engine::Transform>(f.camera)->last_changed();
  f.game.camera.state.reset();
  f.run();
  EXPECT_EQ(f.place(f.camera), placed);
  // An equal value is not enough; the transform must not even be written, or it would count as
  // changed.
  EXPECT_EQ(f.world.get_ref<engine::Transform>(f.camera)->last_changed(), tick);
  // The scale of 2 from the first frame gave 1 / 2, and the projection keeps it as well.
  EXPECT_FLOAT_EQ(f.projection().tx, 0.5f);
}

TEST(PresentFrame, TheDebugCameraReplacesTheGameCamera) {
  for (const bool debug : {true, false}) {
    Frame f;
    f.game.camera.state->view.eye = {9.0f, 9.0f, 9.0f};
    f.game.camera.state->view.forward = {0.0f, 0.0f, 1.0f};
    f.game.camera.state->view.up = {0.0f, 1.0f, 0.0f};
    if (debug) {
      f.debug_camera = DebugCamera{{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    }
    f.run();
    // The debug camera's eye is mirrored in x just like the game's, so (1, 2, 3) lands at (-1, 2,
    // 3).
    const engine::Vec3 expected =
        debug ? engine::Vec3(-1.0f, 2.0f, 3.0f) : engine::Vec3(-9.0f, 9.0f, 9.0f);
    EXPECT_EQ(f.place(f.camera).translation, expected) << debug;
  }
}

// A zero direction, or one parallel to up, gives a zero cross product, and normalising that would
// yield NaN. The result must be a finite unit quaternion all the same.
TEST(PresentFrame, LookToKeepsAnOrthonormalBasisForDegenerateInput) {
  for (const auto& [direction, up] : {std::pair{engine::Vec3(0.0f), engine::Vec3(0, 1, 0)},
                                      std::pair{engine::Vec3(0, 1, 0), engine::Vec3(0, 1, 0)},
                                      std::pair{engine::Vec3(0, 0, -2), engine::Vec3(0, 3, 0)}}) {
    const engine::Quat q = look_to(direction, up);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
  }
  const engine::Quat straight = look_to(engine::Vec3(0, 0, -2), engine::Vec3(0, 3, 0));
  // A quaternion and its negative are the same rotation, so w is compared squared. Looking along
  // -Z with Y up is no rotation at all, and the lengths 2 and 3 of the inputs must not matter.
  EXPECT_NEAR(straight.w * straight.w, 1.0f, 1e-6f);
}

// A clip tree of one node: still in sequence 0, moving along x from 1 to 5
// over frames 0-4 of sequence 1.
CharacterModel clip_character() {
  const testkit::KeyTrackData still{.flags = 0x4070, .frame_count = 1};
  const testkit::KeyTrackData walk{.flags = 0x0070,
                                   .frame_count = 8,
                                   .keys = {4},
                                   .initial = {0, 0, 0, 1, 0, 0},
                                   .float_rows = {{0, 0, 0, 5, 0, 0}}};
  CharacterModel character;
  // The bytes are stored in the character before they are parsed, because posing later needs both
  // the parsed clips and the bytes they were read from.
  character.clip_bytes = testkit::AnimBuilder()
                             .tree({.name = "CLIPS",
                                    .sequences = {{.name = "IDLE", .frame_count = 1},
                                                  {.name = "WALK", .frame_count = 8, .looping = 1}},
                                    .nodes = {{.name = "ROOT",
                                               .kind = 1,
                                               .tracks = {testkit::AnimTrackFields::from(still),
                                                          testkit::AnimTrackFields::from(walk)}}}})
                             .build();
  character.clips = *formats::animation::parse(character.clip_bytes);
  return character;
}

// The rig follows the player's animation channel: its sequence at its time,
// or the first frame of sequence 0 while the channel plays nothing the clip
// tree can pose.
TEST(PresentFrame, RigPosesFollowTheAnimationChannel) {
  // Slot 1 is left empty for the case without a character; slot 2 has one but its player has not
  // joined at first.
  PlayerCharacters characters;
  characters.slots[0] = clip_character();
  characters.slots[2] = clip_character();
  const CharacterModel& clips = *characters.slots[0];
  // The expected poses come from the evaluator itself, so the test is about which sequence and
  // time are chosen, not about the pose calculation.
  const auto posed = [&](std::uint32_t sequence, float frame) {
    return *client::evaluate_first_pose(clips.clips, clips.clip_bytes, sequence, frame);
  };
  const std::vector<engine::Mat4> first = posed(0, 0.0f);
  const std::vector<engine::Mat4> walking = posed(1, 2.0f);
  // If both poses were equal, falling back to the first frame could not be told from following the
  // channel.
  ASSERT_NE(walking, first);
  const struct {
    const char* what;
    std::uint16_t sequence;
    float time;
    std::vector<engine::Mat4> pose;
  } cases[] = {
      {"the channel's sequence at its time", 1, 2.0f, walking},
      {"no sequence", 0xFFFF, 2.0f, first},
      {"a sequence the tree lacks", 7, 2.0f, first},
      {"a time the tree cannot pose", 1, std::nanf(""), first},
  };
  for (const auto& c : cases) {
    core::Game game = testkit::make_game();
    // The channel's sequence number is a 16-bit value at byte 162 and its time a float at byte
    // 172. The clip tree has sequences 0 and 1 only, so both 0xFFFF and 7 lead to the fallback.
    game.players[0].set_u16(162, c.sequence);
    game.players[0].set_f32(172, c.time);
    const RigPoses poses = rig_poses(game, characters);
    // Stops the test here when there is no pose, because the next line dereferences it.
    ASSERT_TRUE(poses[0]) << c.what;
    EXPECT_EQ(*poses[0], c.pose) << c.what;
    EXPECT_FALSE(poses[1]) << c.what;  // no character
    EXPECT_FALSE(poses[2]) << c.what;  // not joined
    // Bit 2 joins player 2, and its character alone is then enough for a pose; nothing was set in
    // that player's channel.
    game.globals.active_players = 1 << 2;
    EXPECT_TRUE(rig_poses(game, characters)[2]) << c.what;
  }
}

}  // namespace
}  // namespace zef::play
