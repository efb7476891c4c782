/*
 * Runs one critter through single steps of its move logic and reads the outcome from its record.
 * For hit frames, FrameLog supplies callbacks that note each request and do no damage, so the
 * tests see which frame asks for which DAMG or SFXX record. For movement, walking_game puts the
 * critter on a flat floor at the origin and step_move advances it by 1/30 second. Joint aiming and
 * target tracking are tested by setting record fields first and then running one tick. State such
 * as hits already done lives in the record, so the order of calls on one game matters.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "critter_hits_fixture.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/testkit/collision_world_builder.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
using testkit::BytePatch;

constexpr std::uint16_t kFighter = 3;
// The tether tests that expect a pull back to the anchor use this kind, which goes both into the
// DESC and to beast_game.
constexpr std::uint16_t kTethered = 4;
// These offsets belong to three different records: this one to the critter's, the next to the
// level's and the third to the TYPE's.
constexpr std::size_t kHitDone = 592;
constexpr std::size_t kLevelSpeed = 176;
constexpr std::size_t kTetherRange = 172;
constexpr std::uint32_t kFloorNode = 0x104;  // met by the floor probes and the wall sweeps

// One DAMG or SFXX run the hit frames asked for.
struct FrameRun {
  std::int16_t frame;
  std::int64_t record;
  std::int32_t slot;  // DAMG slot 1 or 2; 0 for an SFXX chain
  // An SFXX run stores a fixed true here, so the field tells something only for DAMG runs.
  bool fire;
  bool operator==(const FrameRun&) const = default;
};

// Lets a failed comparison print its runs in readable form.
std::ostream& operator<<(std::ostream& os, const FrameRun& r) {
  return os << "{frame " << r.frame << ", record " << r.record << ", slot " << r.slot
            << (r.fire ? ", fire}" : "}");
}

struct FrameLog {
  std::vector<FrameRun> runs;
  // The callbacks are not told the frame, so it has to be set before each run_move_frames call.
  std::int16_t frame = 0;
  // The callbacks capture this, so the log must stay alive and in place for as long as they are
  // used.
  critter_ai::FrameOps ops() {
    return {
        .run_damg = [this](Game&, std::size_t, std::int64_t k, std::int32_t slot,
                           bool fire) -> StepError {
          runs.push_back({frame, k, slot, fire});
          return std::nullopt;
        },
        .play_sfxx_chain = [this](Game&, std::size_t, std::int64_t k, const std::optional<Vec3>&,
                                  bool, std::int32_t) -> std::expected<std::int32_t, std::string> {
          runs.push_back({frame, k, 0, true});
          // Handed back as a value, not as an error, so the caller carries on.
          return -1;
        }};
  }
};

// A move of `code` with DAMG 0 and 1 on hits f and h (last frames e1, e2).
testkit::CritterMoveFields hit_move(std::int32_t code, std::int32_t f, std::int32_t h,
                                    std::int16_t e1, std::int16_t e2, float period) {
  testkit::CritterMoveFields m = move_of(code, kBiteClip);
  m.damg = {0, 1};
  // The patches overwrite the MOVE record at byte offsets: 64 and 68 for the two hit frames, 76
  // for the period, 80 and 82 for the two last frames. A hit frame of -1 means no hit, while 0 is
  // a valid frame.
  m.patches = {BytePatch::i32(64, f), BytePatch::i32(68, h), BytePatch::f32(76, period),
               BytePatch::i16(80, e1), BytePatch::i16(82, e2)};
  return m;
}

Game hit_game(const testkit::CritterMoveFields& move,
              std::vector<testkit::CritterDamgFields> damgs = {damg_of(0), damg_of(0)}) {
  testkit::CritterSetBuilder set = beast_set(kFighter, {move});
  // Added in order, so the default pair becomes DAMG 0 and 1, the two that hit_move refers to.
  for (auto& d : damgs) set.damg(d);
  set.sfxx(spark());
  return beast_game(set, kFighter);
}

std::vector<FrameRun> play_frames(Game& game, const std::vector<std::int16_t>& frames) {
  FrameLog log;
  // All frames go through the same game, because the record keeps from one call to the next which
  // hits have run.
  for (std::int16_t f : frames) {
    log.frame = f;
    EXPECT_EQ(critter_ai::run_move_frames(game, 0, 0, f, log.ops()), std::nullopt) << f;
  }
  return log.runs;
}

// Both ends are included, so 8 to 14 gives seven frames.
std::vector<std::int16_t> frames_from(std::int16_t first, std::int16_t last) {
  std::vector<std::int16_t> out;
  for (std::int16_t f = first; f <= last; ++f) out.push_back(f);
  return out;
}

TEST(CritterMoveFrames, HitWindowsByLogicCode) {
  struct Case {
    const char* what;
    testkit::CritterMoveFields move;
    std::vector<std::int16_t> frames;
    std::vector<FrameRun> want;
  };
  // Code 32 runs a hit once, on the first frame at or past its own: with hits at 10 and 20, frame
  // 25 runs both and 26 neither. Code 128 runs on 10, 11 and 12 but fires only on 10. In the 129
  // row, hit 2 runs on frame 1 alone although its last frame is 9. Code 133 fires on 0, 10, 20 and
  // 30 and stops after its last frame, 30. A first hit frame of -1 also silences hit 2, which is
  // set to 5.
  const std::vector<Case> cases = {
      {"default code: each hit once",
       hit_move(32, 10, 20, 0, 0, 0),
       frames_from(0, 30),
       {{10, 0, 1, true}, {20, 1, 2, true}}},
      {"default code: a skip from 9 to 25 runs both",
       hit_move(32, 10, 20, 0, 0, 0),
       {9, 25, 26},
       {{25, 0, 1, true}, {25, 1, 2, true}}},
      {"128: every frame of the window, fire on the first",
       hit_move(128, 10, -1, 12, 0, 0),
       frames_from(8, 14),
       {{10, 0, 1, true}, {11, 0, 1, false}, {12, 0, 1, false}}},
      {"129: window for hit 1, hit 2 once",
       hit_move(129, 0, 1, 2, 9, 0),
       frames_from(0, 3),
       {{0, 0, 1, true}, {1, 0, 1, false}, {1, 1, 2, true}, {2, 0, 1, false}}},
      {"133: every period, fire every time",
       hit_move(133, 0, -1, 30, 0, 10.0F),
       frames_from(0, 31),
       {{0, 0, 1, true}, {10, 0, 1, true}, {20, 0, 1, true}, {30, 0, 1, true}}},
      {"negative first hit frame: no hits", hit_move(32, -1, 5, 0, 0, 0), frames_from(0, 8), {}},
  };
  for (const Case& c : cases) {
    Game game = hit_game(c.move);
    EXPECT_EQ(play_frames(game, c.frames), c.want) << c.what;
  }
}

TEST(CritterMoveFrames, LockOnCopiesTheTargetIntoTheGoalThenHits) {
  Game game = hit_game(hit_move(136, 10, 20, 0, 0, 0));
  place_player(game, 2, {4, 5, 6});
  // The target is a player index and must match the player placed above.
  beast(game).set_i16(cf::kMoveTarget, 2);
  // Frame 5 comes before the first hit at 10, so neither the copy nor a hit takes place yet.
  EXPECT_EQ(play_frames(game, {5}), std::vector<FrameRun>{});
  EXPECT_EQ(record::read_vec3(beast(game), cf::kGoalPoint), (Vec3{0, 0, 0}));
  EXPECT_EQ(play_frames(game, {10, 15, 20, 25}),
            (std::vector<FrameRun>{{10, 0, 1, true}, {20, 1, 2, true}}));
  EXPECT_EQ(record::read_vec3(beast(game), cf::kGoalPoint), (Vec3{4, 5, 6}));

  // Without a target nothing fires and the goal stays.
  Game lone = hit_game(hit_move(136, 10, 20, 0, 0, 0));
  beast(lone).set_i16(cf::kMoveTarget, -1);
  EXPECT_EQ(play_frames(lone, frames_from(0, 30)), std::vector<FrameRun>{});
}

TEST(CritterMoveFrames, EffectsStartOnceAndTheBusyGateStopsThem) {
  // Both hit frames are -1, which leaves the effect as the only thing that can run.
  testkit::CritterMoveFields move = hit_move(32, -1, -1, 0, 0, 0);
  move.sfxx = {0, -1};
  // Sets the frame on which the effect starts; the run below is logged at 5 and not repeated on 6
  // to 8.
  move.patches.push_back(BytePatch::i16(90, 5));
  Game game = hit_game(move);
  EXPECT_EQ(play_frames(game, frames_from(0, 8)), (std::vector<FrameRun>{{5, 0, 0, true}}));

  struct Case {
    const char* what;
    std::uint16_t kind;
    std::uint8_t flags;
    float busy;
    std::size_t runs;
  };
  // The first row is the blocked one: kind 0, flag 0x40 set and a busy value of 2. Each later row
  // changes one of these three, and that is enough to let the effect through.
  const Case cases[] = {{"busy gate", 0, 0x40, 2.0F, 0},
                        {"kind 1 passes the gate", 1, 0x40, 2.0F, 1},
                        {"not busy", 0, 0x40, 0.0F, 1},
                        {"no gate flag", 0, 0, 2.0F, 1}};
  for (const Case& c : cases) {
    testkit::CritterMoveFields gated = move;
    // DAMG 0 never runs here, since the move has no hit frame; it is attached for the kind and
    // flags that the gate reads.
    gated.damg = {0, 0x8000};
    Game g = hit_game(gated, {damg_of(c.kind, -1, {BytePatch::u8(3, c.flags)})});
    beast(g).set_f32(2896, c.busy);
    // Frame 6 is past the start frame 5, so a single call is enough to start an effect that is not
    // held back.
    EXPECT_EQ(play_frames(g, {6}).size(), c.runs) << c.what;
  }
}

// The beast of `kind` with one move of `code` at `speed` and a tether.
Game walking_game(std::uint16_t kind, std::int32_t code, float speed, float range,
                  std::uint32_t type_flags = 0) {
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = kind, .patches = {}});
  set.type({.name = "BEAST",
            .flags = type_flags,
            .move_count = 1,
            .sight = kWideRequest,
            .patches = {BytePatch::f32(kTetherRange, range)}});
  auto m = move_of(code);
  m.speed = speed;
  set.move(m);
  Game game = beast_game(set, kind);
  // With a factor of 1 the move's speed counts directly as units per second: 30 x 1/30 = 1 unit a
  // step.
  game.level_record.set_f32(kLevelSpeed, 1.0F);
  // The tether is measured from this point. It is written after beast_game, because spawning fills
  // in the base point itself.
  record::write_vec3(beast(game), cf::kBasePoint, {0, 0, 0});
  // Flat ground under the centre, one unit above the feet: the collision
  // move follows it and takes the whole horizontal offset.
  testkit::CollisionWorldBuilder world;
  world.floor(world.node({.flags = kFloorNode}), -16, -16, 16, 16, 0.0F);
  game.collision.world = world.world();
  record::write_vec3(beast(game), cf::kCentre, {0, 1, 0});
  return game;
}

void expect_near(const Vec3& got, const Vec3& want, const char* what) {
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
}

TEST(CritterStepMove, DirectionByLogicCode) {
  struct Case {
    const char* what;
    std::int32_t code;
    Vec3 moved;
  };
  // Speed 30 at 1/30 s: one unit along the forward axis +z, or toward (3, 0, 4).
  const Case cases[] = {{"forward", 32, {0, 0, 1}},   {"left", 50, {-1, 0, 0}},
                        {"right", 51, {1, 0, 0}},     {"back", 53, {0, 0, -1}},
                        {"diagonal", 54, {-1, 0, 1}}, {"to the goal", 56, {0.6F, 0, 0.8F}}};
  // The diagonal move goes a full unit on both axes, about 1.41 in length, so its direction is not
  // scaled to length one.
  for (const Case& c : cases) {
    Game game = walking_game(kFighter, c.code, 30.0F, 10.0F);
    // The height of 7 must not count. The horizontal distance is 5, which gives 3/5 = 0.6 and 4/5
    // = 0.8; with the height included both would be smaller.
    record::write_vec3(beast(game), cf::kGoalPoint, {3, 7, 4});
    const auto r = critter_ai::step_move(game, 0, 0);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_FALSE(*r) << c.what;  // the collision move pushed no player
    expect_near(record::read_vec3(beast(game), cf::kPosition), c.moved, c.what);
  }
}

TEST(CritterStepMove, VelocityDecaysAndSettles) {
  // A speed of 0 leaves the velocity as the only source of movement.
  Game game = walking_game(kFighter, 32, 0.0F, 10.0F);
  record::write_vec3(beast(game), cf::kVelocity, {10, 10, 0});
  ASSERT_TRUE(critter_ai::step_move(game, 0, 0).has_value());
  // y: 10 x 0.8 - 100/30.
  expect_near(record::read_vec3(beast(game), cf::kVelocity), {8, 4.6667F, 0}, "velocity");
  // 10/30 = 1/3, so the position moves by the velocity as it was before the decay; the decayed 8
  // would give 0.267 on x.
  expect_near(record::read_vec3(beast(game), cf::kPosition), {1.0F / 3, 1.0F / 3, 0}, "position");

  // x and z shrink to 0.0124 x 0.8 = 0.00992 and snap to zero. y comes to 3 x 0.8 - 3.33 = -0.93
  // and ends at zero as well.
  record::write_vec3(beast(game), cf::kVelocity, {0.0124F, 3.0F, -0.0124F});
  ASSERT_TRUE(critter_ai::step_move(game, 0, 0).has_value());
  EXPECT_EQ(record::read_vec3(beast(game), cf::kVelocity), (Vec3{0, 0, 0}));
}

TEST(CritterStepMove, TethersHoldTheCritterNearItsAnchor) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::int32_t state;
    Vec3 want;
  };
  // The circle scales the whole offset to length 10: 12 x 10 / 16.97 = 7.07 on both axes. The
  // square, chosen by TYPE flag 0x20, limits each axis to 10 separately.
  const float r = 10.0F / std::hypot(12.0F, 12.0F) * 12.0F;
  const Case cases[] = {{"square", 0x20, 3, {10, 0, 10}},
                        {"circle", 0, 3, {r, 0, r}},
                        {"dying: not held", 0, 1, {12, 0, 12}}};
  for (const Case& c : cases) {
    Game game = walking_game(kTethered, 32, 0.0F, 10.0F, c.flags);
    beast(game).set_i32(cf::kState, c.state);
    record::write_vec3(beast(game), cf::kPosition, {12, 0, 12});
    const auto moved = critter_ai::step_move(game, 0, 0);
    ASSERT_TRUE(moved.has_value()) << c.what;
    EXPECT_FALSE(*moved) << c.what;
    expect_near(record::read_vec3(beast(game), cf::kPosition), c.want, c.what);
  }
  Game game = walking_game(kTethered, 32, 0.0F, 10.0F);
  record::write_vec3(beast(game), cf::kPosition, {12, 0, 12});
  ASSERT_TRUE(critter_ai::step_move(game, 0, 0).has_value());
  // The stored distance is the one before the pull, 16.97, and not the 10 at which the critter
  // ends up.
  EXPECT_NEAR(beast(game).f32_at(cf::kAnchorDistance), std::hypot(12.0F, 12.0F), 1e-4);

  // A range of 0 stops the move itself: at speed 30 the critter would otherwise have gone one
  // unit.
  Game untethered = walking_game(kFighter, 32, 30.0F, 0.0F);
  EXPECT_EQ(critter_ai::step_move(untethered, 0, 0), false);
  EXPECT_EQ(record::read_vec3(beast(untethered), cf::kPosition), (Vec3{0, 0, 0}));
}

TEST(CritterAimJoints, TurnTowardIsAQuarterTurnPerSecond) {
  constexpr float kSpf = 1.0F / 30.0F;
  // About 0.0524 radians, the most a joint may turn in one step.
  const float step = kSpf * std::numbers::pi_v<float> / 2;
  struct Case {
    float desired;
    float current;
    float want;
  };
  // A gap smaller than the step, as in 0.01, is closed exactly. From -3 to 3 the direct way is 6
  // radians, but through pi it is 2 pi - 6 = 0.28, so the angle goes further down from -3.
  const Case cases[] = {
      {std::numbers::pi_v<float>, 0.0F, step},
      {-3.0F, 0.0F, -step},
      {0.01F, 0.0F, 0.01F},
      {3.0F, -3.0F, -3.0F - step},  // the short way round
  };
  for (const Case& c : cases) {
    const auto got = critter_ai::turn_toward(kSpf, c.desired, c.current);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(*got, c.want, 1e-6) << c.desired << " from " << c.current;
  }
  EXPECT_FALSE(critter_ai::turn_toward(kSpf, NAN, 0.0F).has_value());
}

TEST(CritterAimJoints, AStunRelaxesTheJointsWhileTheNoTargetTimerRuns) {
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = kFighter, .patches = {}});
  set.type({.name = "BEAST",
            .node_names = {"HEAD", "", ""},
            .move_count = 1,
            .sight = kWideRequest,
            .patches = {BytePatch::f32(96, 3.0F), BytePatch::f32(104, 3.0F)}});
  set.move(move_of(32));
  Game game = beast_game(set, kFighter);
  // Checked first because the yaw tests below rely on a joint that is linked to a node.
  ASSERT_TRUE(critters::get_live_critter(game, 0).linked_nodes[0].has_value());
  place_player(game, 0, {0, 0, 10});
  // Overwrites the position alone, so the player now stands to the side, at a right angle to the
  // +z axis, and aiming calls for a turn.
  record::write_vec3(game.players[0], player_field::kPosition, {10, 0, 0});
  CritterRecord& r = beast(game);
  r.set_i16(cf::kMoveTarget, 0);
  // Well above one step of about 0.052, so relaxing toward rest shows as one full step, to about
  // 0.448.
  r.set_f32(cf::kJointYaw, 0.5F);
  r.set_i16(cf::kBlink, 4);
  // The timer falls by the elapsed 2, from 5 to 3, and is thus still running after the tick.
  r.set_i16(cf::kNoTargetTimer, 5);
  ASSERT_EQ(critter_ai::aim_joints(game, 0, true, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kNoTargetTimer), 3);  // vb_elapsed 2
  EXPECT_NEAR(beast(game).f32_at(cf::kJointYaw),
              0.5F - game.globals.spf * std::numbers::pi_v<float> / 2, 1e-6);

  // Awake and free: the joint turns toward the player at +x, away from rest.
  beast(game).set_i16(cf::kBlink, 0);
  beast(game).set_i16(cf::kNoTargetTimer, 0);
  beast(game).set_f32(cf::kJointYaw, 0.0F);
  ASSERT_EQ(critter_ai::aim_joints(game, 0, true, 0), std::nullopt);
  EXPECT_NE(beast(game).f32_at(cf::kJointYaw), 0.0F);
}

TEST(CritterTrackTarget, FirstTickTakesTheChosenTargetAndClearsTheMoveFlags) {
  Game game = hit_game(hit_move(32, 10, 20, 0, 0, 0));
  CritterRecord& r = beast(game);
  // Marks the tick as the move's first, on which the chosen target is taken and both hit-done
  // values are cleared.
  r.set_i16(cf::kMoveStart, 1);
  r.set_i16(cf::kChosenTarget, 1);
  r.set_u16(kHitDone, 3);
  r.set_u16(kHitDone + 2, 3);
  // Byte 48 is entry 12 of the matrix, where its translation begins; the tick copies that point to
  // kHitOrigin.
  record::write_vec3(r, cf::kHitMatrix + 48, {1, 2, 3});
  ASSERT_EQ(critter_ai::track_move_target(game, 0, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kMoveTarget), 1);
  EXPECT_EQ(beast(game).u16_at(kHitDone), 0);
  EXPECT_EQ(beast(game).u16_at(kHitDone + 2), 0);
  EXPECT_EQ(record::read_vec3(beast(game), cf::kHitOrigin), (Vec3{1, 2, 3}));

  // The no-target timer keeps the critter without a target.
  beast(game).set_i16(cf::kNoTargetTimer, 3);
  ASSERT_EQ(critter_ai::track_move_target(game, 0, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kMoveTarget), -1);
}

}  // namespace
}  // namespace zef::core::critter_test
