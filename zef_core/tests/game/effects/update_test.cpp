/*
 * Runs single effects through one update step and checks the record, node and seed it leaves
 * behind. Fx builds a game with fixed clocks and places effects in slots; Recorder supplies the
 * hit tests, keeps the frames it is given and answers with a preset code. Most tests fill a slot,
 * override the fields they are about, call update and read the slot again, so state passes between
 * the helpers through the Game inside Fx. Later tests run the whole effect table, compare two long
 * runs for equality, and check what an effect leaves in the world when its life ends.
 */
#include "zef/core/game/effects/update.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/effect_scene.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

namespace ef = effect_field;

// At this frame length a speed of 30 moves an effect exactly one unit per step, which is why 30
// recurs as a velocity below.
constexpr float kSpf = 1.0F / 30.0F;
constexpr float kNow = 10.0F;
constexpr std::uint32_t bit(unsigned n) {
  return 1U << n;
}

// A game with effect headers 5, 6, 7 and 217 of 1 s each (frames 30 x
// timing 30), no wall-hit follow-ups, the clocks at 10 s.
struct Fx {
  Game game = testkit::make_game();

  Fx() {
    EffectTables t;
    // The table gets its full size first, so that the loop can index header 217; headers outside
    // the loop keep their default values.
    t.headers.resize(kEffectHeaders);
    for (const std::size_t h : {5U, 6U, 7U, 217U}) {
      t.headers[h] = EffectHeader{.tree = h, .frames = 30, .timing = 30};
    }
    t.wall_hits = {0};
    game.effects = effects::new_effect_state(t);
    game.globals.spf = kSpf;
    game.globals.atime = kNow;
    game.globals.time = kNow;
    // A moving effect below this height is killed, so tests that need that start at y = -200.
    game.globals.world_bottom = -100.0F;
  }

  // A placed effect in slot `s` with `remaining` seconds to live.
  EffectSlot& live(std::size_t s, float remaining, std::uint32_t flags, const Vec3& at = {}) {
    // The reference points into game.effects, so a test that replaces fx.game must do so before it
    // calls live, or the placed effect is lost with the old game.
    EffectSlot& r = game.effects.records[s];
    // End times are absolute. Updating a single effect does not advance the clock, so two updates
    // in a row see the same time left. The duration stays 2.0 whatever is left, so 1.0 left means
    // 1.0 elapsed.
    r.set_f32(ef::kEndTime, kNow + remaining);
    r.set_f32(ef::kDuration, 2.0F);
    r.set_u32(ef::kFlags, flags);
    r.set_f32(ef::kBaseRadius, 1.0F);
    r.set_i16(ef::kChild, -1);
    EffectNode& n = game.effects.nodes[s];
    n.kind = 0;
    // A parent kind of 2 leaves the effect standing on its own world position; the attached case
    // below sets 0 together with a player index.
    n.parent_kind = 2;
    n.world_rotation = collision::kIdentity3;
    n.world_position = at;
    n.scale = 1.0F;
    // The count only grows here: placing slot 0 after slot 1 leaves it at 2.
    game.effects.used_slots = std::max(game.effects.used_slots, s + 1);
    return r;
  }
  EffectSlot& rec(std::size_t s) { return game.effects.records[s]; }
  EffectNode& node(std::size_t s) { return game.effects.nodes[s]; }
  // An effect has ended when its end time is 0 or less. An end time that the clock has merely
  // passed does not count.
  bool ended(std::size_t s) { return rec(s).f32_at(ef::kEndTime) <= 0.0F; }
};

// Hit tests that record each frame and answer a fixed outcome from the
// player test (the others hand the code on).
struct Recorder {
  std::vector<effects::EffectFrame> frames;
  effects::HitOutcome answer;
  // Added to the effect's hit counter from inside the player test, so that the update sees the
  // counter rise between the start and the end of its own step.
  std::int16_t add_hits = 0;
  std::vector<std::uint64_t> broken;

  static std::expected<effects::HitOutcome, std::string> pass(Game&, effects::EffectFrame&,
                                                              std::int32_t code) {
    // Returning the incoming code unchanged lets the answer of the player test reach the end of
    // the chain.
    return effects::HitOutcome{code, false};
  }

  // The callbacks keep a pointer to this recorder, so it has to outlive the returned ops.
  effects::EffectHitOps ops() {
    return {.players =
                [this](Game& g, effects::EffectFrame& f, std::int32_t) {
                  // Stored as a copy: it shows the frame as it stood when the player test was
                  // called, not what became of it later.
                  frames.push_back(f);
                  EffectSlot& r = g.effects.records[f.slot];
                  r.set_i16(ef::kHits, static_cast<std::int16_t>(r.i16_at(ef::kHits) + add_hits));
                  return std::expected<effects::HitOutcome, std::string>(answer);
                },
            .enemies = pass,
            .critters = pass,
            .items = pass,
            .break_world_object = [this](Game&, std::uint64_t surface, const Vec3&) -> StepError {
              broken.push_back(surface);
              return std::nullopt;
            }};
  }
};

StepError update(Fx& fx, std::size_t s, Recorder& rec) {
  return effects::update_effect_nodes(fx.game, s, rec.ops());
}

TEST(EffectUpdate, ExpandingBlastRadiusOverItsLife) {
  // Duration 2.0 with a delay of 0.5: D = 1.5; r = ((1 - q) + 0.33) x 10, k = (q - 0.33) x 1.5.
  struct Case {
    float remaining;
    float radius;
    float damage;
  };
  // With q = remaining / D, 1.5 left gives q = 1, a radius of 0.33 x 10 = 3.3 and a damage of 0.67
  // x 1.5 x 8 = 8.04. At 0.75 left, q = 0.5 gives 8.3 and 2.04. With 1.9 left the delay is still
  // running, as 1.9 is more than D.
  const Case cases[] = {
      {1.9F, 0.0F, 0.0F},                  // not started for the first 0.5 s
      {1.5F, 3.3F, 0.67F * 1.5F * 8.0F},   // q = 1: starts at 0.33 of the radius
      {0.75F, 8.3F, 0.17F * 1.5F * 8.0F},  // q = 0.5
      {0.4965F, 0.0F, 0.0F},               // q = 0.331: still going
      {0.4949F, 0.0F, 0.0F},               // q below 0.33: over
  };
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    EffectSlot& e = fx.live(0, c.remaining, bit(0) | bit(5));
    e.set_f32(ef::kBlastDelay, 0.5F);
    e.set_f32(ef::kBlastRadius, 10.0F);
    e.set_f32(ef::kDamage, 8.0F);
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    // The player test is called even while the radius is 0, so a blast that has not begun or is
    // already over still yields one frame.
    ASSERT_EQ(r.frames.size(), 1U);
    const effects::EffectFrame& f = r.frames[0];
    EXPECT_TRUE(f.area);
    // This row checks only that the blast is still on; its zeros are placeholders. The formula
    // gives about 9.99 here, just before the cut at q = 0.33. The comparison is exact because both
    // sides are the same literal.
    if (c.remaining == 0.4965F) {
      EXPECT_GT(f.radius, 0.0F) << c.remaining;
      continue;
    }
    EXPECT_NEAR(f.radius, c.radius, 1e-4F) << c.remaining;
    EXPECT_NEAR(f.damage, c.damage, 1e-4F) << c.remaining;
  }
}

TEST(EffectUpdate, PhasesGiveHoldAndRadius) {
  struct Case {
    std::uint32_t flags;
    float area_duration;
    std::int16_t follow_up;
    float hold_base;
    float hold;
    float radius;
  };
  // Bit 23 zeroes the hold but leaves its base at 0.25, and an area does the reverse, with a base
  // of 0 and a hold of 0.2. A follow-up replaces the 0.25 by its own length: header 5 has 30
  // frames, about 1 s.
  const Case cases[] = {
      {bit(0), 0.0F, 0, 0.25F, 0.25F, 1.0F},                      // missile: base radius
      {bit(0), 0.0F, 5, 30 * 0.0333333F, 30 * 0.0333333F, 1.0F},  // follow-up's frames
      {bit(0) | bit(23), 0.0F, 0, 0.25F, 0.0F, 1.0F},             // no stamps
      {bit(0), 3.0F, 0, 0.0F, 0.2F, 4.0F},                        // area: blast radius
      {bit(0) | bit(4) | bit(5), 0.0F, 0, 1.0F, 1.0F, 4.0F},      // fixed area
  };
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    EffectSlot& e = fx.live(0, 1.5F, c.flags);
    e.set_f32(ef::kAreaDuration, c.area_duration);
    e.set_i16(ef::kFollowUp, c.follow_up);
    e.set_f32(ef::kBlastRadius, 4.0F);
    e.set_u32(ef::kFlags, c.flags | bit(14));  // no expiry
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    ASSERT_EQ(r.frames.size(), 1U);
    EXPECT_NEAR(r.frames[0].hold_base, c.hold_base, 1e-5F) << c.flags;
    EXPECT_NEAR(r.frames[0].hold, c.hold, 1e-5F) << c.flags;
    EXPECT_EQ(r.frames[0].radius, c.radius) << c.flags;
  }
}

TEST(EffectUpdate, ExpiryMarginEndsEffectsWithABlastRadius) {
  struct Case {
    float remaining;
    std::uint32_t flags;
    float blast;
    bool lives;
  };
  // The margin of 0.0667 s is two frames of 1/30 s and applies when there is a blast radius. The
  // last row has none, but 0.033 s is less than one frame, so its life runs out anyway.
  const Case cases[] = {
      {0.07F, 0, 2.0F, true},        // more than 0.0667 left
      {0.066F, 0, 2.0F, false},      // expired: dies with code 1, no follow-up
      {0.066F, bit(5), 2.0F, true},  // blasts do not expire early
      {0.066F, bit(14), 2.0F, true}, {0.066F, 0, 0.0F, true},  // no blast radius
      {0.033F, 0, 0.0F, false},                                // the plain end of life
  };
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    fx.live(0, c.remaining, c.flags).set_f32(ef::kBlastRadius, c.blast);
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    EXPECT_EQ(!fx.ended(0), c.lives) << c.remaining << " " << c.flags << " " << c.blast;
  }
}

TEST(EffectUpdate, FireworkDrawsThreeStepsAtOnce) {
  const std::uint32_t seed = 0x1234'5678;
  // `steps` single steps of the game's generator from `seed`.
  const auto stepped = [&](std::uint32_t steps) {
    Game g;
    g.rand_seed = seed;
    for (std::uint32_t i = 0; i < steps; ++i) effects::next_seed(g);
    return g.rand_seed;
  };
  EXPECT_EQ(effects::triple_seed_step(seed), stepped(3));

  struct Case {
    std::int16_t hits;
    std::optional<std::string> error;
    std::uint32_t steps;
  };
  // The error for 1 hit arrives after the seed has moved three steps, and that movement stays.
  // With -1 the range is refused before any draw, so the seed is untouched. With 4 hits one more
  // step follows the three.
  const Case cases[] = {
      {1, "RandInt(0)", 3}, {4, std::nullopt, 4}, {-1, "firework RandInt range", 0}};
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    fx.game.rand_seed = seed;
    // With a blast radius, 0.05 s left is inside the expiry margin of 0.0667 s, so the firework
    // goes off in this very step.
    EffectSlot& e = fx.live(0, 0.05F, bit(28));
    e.set_f32(ef::kBlastRadius, 1.0F);
    e.set_i16(ef::kHits, c.hits);
    EXPECT_EQ(update(fx, 0, r), c.error) << c.hits;
    EXPECT_EQ(fx.game.rand_seed, stepped(c.steps)) << c.hits;
    if (!c.error) {
      EXPECT_TRUE(fx.ended(0));  // a spent firework vanishes
    }
  }
}

TEST(EffectUpdate, PierceHalvesTheDamageWhenTheCounterRose) {
  struct Case {
    float damage;
    std::int16_t add_hits;
    float after;
    bool pierce_kept;
  };
  // Halving 3.0 to 1.5 keeps bit 20, while halving 1.5 to 0.75 clears it, so piercing stops once
  // the damage is small. Without a new hit neither the damage nor the bit changes.
  const Case cases[] = {{3.0F, 1, 1.5F, true}, {1.5F, 1, 0.75F, false}, {3.0F, 0, 3.0F, true}};
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    r.add_hits = c.add_hits;
    EffectSlot& e = fx.live(0, 1.0F, bit(0));
    e.set_f32(ef::kDamage, c.damage);
    e.set_u32(ef::kDamageFlags, bit(20) | bit(25));
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    EXPECT_EQ(fx.rec(0).f32_at(ef::kDamage), c.after);
    EXPECT_EQ((fx.rec(0).u32_at(ef::kDamageFlags) & bit(20)) != 0, c.pierce_kept);
  }
}

TEST(EffectUpdate, DeathCodesChainEndOrHold) {
  struct Case {
    const char* what;
    std::int32_t code;
    std::int16_t follow_up;
    float blast;
    float hold_until;
    bool lives;
    std::int32_t header;  // the node's header after the frame, -1 unchanged
  };
  // A vanish (code -1) needs a blast radius to go on to its follow-up; a hit (code 2) does not.
  // Follow-up 217 is still chained and 218 is not. In the held row the effect lives on although it
  // has follow-up 5, because the hold is tested against the clock and lies in the future.
  const Case cases[] = {
      {"vanish with follow-up and blast chains", -1, 5, 2.0F, 0.0F, true, 5},
      {"vanish without a blast radius ends", -1, 5, 0.0F, 0.0F, false, -1},
      {"hit chains into its follow-up", 2, 217, 0.0F, 0.0F, true, 217},
      {"follow-up 218 is not chained", 2, 218, 0.0F, 0.0F, false, -1},
      {"a held effect lives on", 2, 5, 0.0F, kNow + 1.0F, true, -1},
      {"a hold in the past does not hold", 2, 0, 0.0F, kNow - 1.0F, false, -1},
  };
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    r.answer = {c.code, true};
    EffectSlot& e = fx.live(0, 1.0F, bit(0) | bit(14), {1.0F, 2.0F, 3.0F});
    e.set_i16(ef::kFollowUp, c.follow_up);
    e.set_f32(ef::kBlastRadius, c.blast);
    e.set_f32(ef::kHoldUntil, c.hold_until);
    e.set_u16(ef::kOwner, 2);
    e.set_i32(ef::kHitSound, 4);
    ASSERT_EQ(update(fx, 0, r), std::nullopt) << c.what;
    EXPECT_EQ(!fx.ended(0), c.lives) << c.what;
    // Rows with -1 are checked for life or death alone; the node's source is not compared for
    // them.
    if (c.header >= 0) {
      EXPECT_EQ(fx.node(0).source,
                EffectSourceRef(effect_source::Header{static_cast<std::uint64_t>(c.header)}))
          << c.what;
      EXPECT_NEAR(fx.rec(0).f32_at(ef::kEndTime), kNow + 1.0F, 1e-4F) << c.what;
    }
  }
  // A chain with a blast radius becomes an area blast that hits the owner's foes.
  Fx fx;
  Recorder r;
  r.answer = {-1, true};
  EffectSlot& e = fx.live(0, 1.0F, bit(0) | bit(1) | bit(2) | bit(14) | bit(17));
  e.set_i16(ef::kFollowUp, 5);
  e.set_f32(ef::kBlastRadius, 2.0F);
  e.set_u16(ef::kOwner, 2);
  ASSERT_EQ(update(fx, 0, r), std::nullopt);
  // The mask picks the bits the chain has to settle: 1, 2 and 17 must be gone, 3 and 5 must be
  // new, and 0 must have survived.
  EXPECT_EQ(fx.rec(0).u32_at(ef::kFlags) & (bit(0) | bit(1) | bit(2) | bit(3) | bit(5) | bit(17)),
            bit(0) | bit(3) | bit(5));
}

TEST(EffectUpdate, AreaDurationChainAndFloorSnap) {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -8, -8, 8, 8, 0.0F);
  Fx fx;
  fx.game.collision.world = b.world();
  Recorder r;
  r.answer = {1, true};
  EffectSlot& e = fx.live(0, 1.0F, bit(0) | bit(1) | bit(2) | bit(14), {1.0F, 3.0F, 1.0F});
  e.set_i16(ef::kFollowUp, 5);
  // No blast radius is set here, so the chained effect takes its life from the area duration, 4 s,
  // and not from the one second of header 5.
  e.set_f32(ef::kAreaDuration, 4.0F);
  ASSERT_EQ(update(fx, 0, r), std::nullopt);
  const EffectSlot& after = fx.rec(0);
  EXPECT_EQ(after.f32_at(ef::kEndTime), kNow + 4.0F);
  EXPECT_EQ(after.f32_at(ef::kDuration), 4.0F);
  // Bit 20 is read from the effect flags here. The bit 20 that stands for piercing lives in the
  // separate damage flags.
  EXPECT_EQ(after.u32_at(ef::kFlags) & (bit(1) | bit(2) | bit(20)), bit(20));
  // Snapped onto the floor below, 0.1 above the contact.
  EXPECT_EQ(fx.node(0).world_position, (Vec3{1.0F, 0.1F, 1.0F}));
}

TEST(EffectUpdate, SequenceSteps) {
  struct Case {
    std::int16_t next;
    float next_duration;
    bool sequence_kept;
    std::int16_t current_after;
    float end_after;
  };
  // Both rows switch the node to header 6. With nothing queued, bit 14 and the blast radius are
  // cleared and 6 stays current. With 7 queued, 7 becomes current and waits 0.5 s, so the record
  // is one header ahead of the node.
  const Case cases[] = {
      {0, 0.0F, false, 6, kNow + 1.0F},  // the last step: header 6's own second
      {7, 0.5F, true, 7, kNow + 0.5F},   // the next header waits with its duration
  };
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    // 0.02 s is less than a frame, so the running step is over in this update, and bit 14 makes
    // the sequence go on instead of ending the effect.
    EffectSlot& e = fx.live(0, 0.02F, bit(0) | bit(14));
    e.set_i16(ef::kSequence, 6);
    // The sequence is a row of 16-bit entries, so the next header sits two bytes after the current
    // one. Moving on shifts it down and leaves 0 in its place.
    e.set_i16(ef::kSequence + 2, c.next);
    e.set_f32(ef::kNextDuration, c.next_duration);
    e.set_f32(ef::kBlastRadius, 3.0F);
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    const EffectSlot& a = fx.rec(0);
    EXPECT_EQ(fx.node(0).source, EffectSourceRef(effect_source::Header{6}));
    EXPECT_EQ((a.u32_at(ef::kFlags) & bit(14)) != 0, c.sequence_kept);
    EXPECT_EQ(a.i16_at(ef::kSequence), c.current_after);
    EXPECT_EQ(a.i16_at(ef::kSequence + 2), 0);
    EXPECT_NEAR(a.f32_at(ef::kEndTime), c.end_after, 1e-4F);
    EXPECT_EQ(a.f32_at(ef::kBlastRadius), c.sequence_kept ? 3.0F : 0.0F);
    EXPECT_EQ(a.i16_at(ef::kRestartMark), 1);
  }
}

TEST(EffectUpdate, FreeNodesAndStepsThatAreOff) {
  Fx fx;
  Recorder r;
  fx.live(0, 1.0F, bit(0)).set_f32(ef::kVelocity, 5.0F);
  // Kind 2 marks the node as free. The velocity would show up as movement if the update did
  // anything, and no hit test may run either.
  fx.node(0).kind = 2;
  // This has to be a copy, as rec returns a reference that would follow any change.
  const EffectSlot before = fx.rec(0);
  ASSERT_EQ(update(fx, 0, r), std::nullopt);
  EXPECT_EQ(fx.rec(0), before);
  EXPECT_TRUE(r.frames.empty());

  // process_effects: slots with end time 0 or less, and every slot while help
  // or pause is on, stay as they are.
  Fx p;
  p.live(0, 1.0F, 0).set_f32(ef::kVelocity, 30.0F);
  p.live(1, 1.0F, 0).set_f32(ef::kVelocity, 30.0F);
  p.rec(1).set_f32(ef::kEndTime, 0.0F);
  for (const auto set : {&Globals::help, &Globals::paused}) {
    // Each switch is tried on its own copy, so help is off again when pause is tested and p.game
    // stays fresh for the real step below.
    Game g = p.game;
    g.globals.*set = 1;
    ASSERT_EQ(effects::process_effects(g), std::nullopt);
    EXPECT_EQ(g.effects, p.game.effects);
  }
  ASSERT_EQ(effects::process_effects(p.game), std::nullopt);
  // Slot 0 moves 30 x 1/30 = 1 unit. Slot 1 has the same velocity but an end time of 0, so it
  // stays at the origin.
  EXPECT_NEAR(p.node(0).world_position[0], 1.0F, 1e-6F);
  EXPECT_EQ(p.node(1).world_position[0], 0.0F);
}

TEST(EffectUpdate, ProcessEffectsUpdatesEffectsStartedInTheStep) {
  Fx fx;
  Recorder r;
  r.answer = {0, false};
  fx.live(0, 1.0F, bit(0));
  bool started = false;
  effects::EffectHitOps ops = r.ops();
  const effects::HitTest spawn = [&](Game& g, effects::EffectFrame& f, std::int32_t code) {
    r.frames.push_back(f);
    // The new effect has bit 0 too and reaches this same test, so without the guard it would start
    // another one in turn.
    if (!started) {
      started = true;
      auto s = effects::alloc_effect(g, 1.0F, effect_source::Header{5}, 30, 30, Vec3{}, bit(0));
      EXPECT_TRUE(s.has_value());
      g.effects.records[static_cast<std::size_t>(*s)].set_f32(ef::kVelocity, 30.0F);
    }
    return std::expected<effects::HitOutcome, std::string>(effects::HitOutcome{code, false});
  };
  ops.players = spawn;
  ASSERT_EQ(effects::process_effects_with(fx.game, ops), std::nullopt);
  // One frame for slot 0 and one for the effect it started: a slot filled further up the table
  // during the pass is still visited in that pass, and its movement of one unit shows that it got
  // a full update.
  ASSERT_EQ(r.frames.size(), 2U);
  EXPECT_EQ(r.frames[1].slot, 1U);
  EXPECT_NEAR(fx.node(1).world_position[0], 1.0F, 1e-6F);
}

TEST(EffectMotion, VelocityFallAndStillness) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    Vec3 velocity;
    float y;
    float y_after_one;
    float vy_after_one;
    bool killed;
  };
  const float fall = 9.8F * kSpf;
  // The position moves by the old velocity before the fall is added, so a resting effect keeps its
  // height for one frame and leaves with a speed of 9.8 / 30, about 0.327, downwards. The kill
  // level applies to moving effects, and bits 14 and 15 together stop both the movement and the
  // fall.
  const Case cases[] = {
      {"standing still starts to fall next frame", 0, {0, 0, 0}, 0.0F, 0.0F, -fall, false},
      {"standing still below the level is kept", 0, {0, 0, 0}, -200.0F, -200.0F, -fall, false},
      {"moving below the level is killed", 0, {0, -3, 0}, -200.0F, 0.0F, 0.0F, true},
      {"bits 14 and 15 hold it", bit(14) | bit(15), {0, -3, 0}, -200.0F, -200.0F, -3.0F, false},
  };
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    EffectSlot& e = fx.live(0, 1.0F, c.flags, {0.0F, c.y, 0.0F});
    e.set_f32(ef::kVelocity, c.velocity[0]);
    e.set_f32(ef::kVelocity + 4, c.velocity[1]);
    e.set_f32(ef::kVelocity + 8, c.velocity[2]);
    e.set_f32(ef::kFall, 9.8F);
    ASSERT_EQ(update(fx, 0, r), std::nullopt) << c.what;
    EXPECT_EQ(fx.ended(0), c.killed) << c.what;
    // For a killed effect the height and speed in the table are placeholders, so they are skipped.
    if (c.killed) {
      EXPECT_EQ(fx.rec(0).i32_at(ef::kHeader), 0) << c.what;
      continue;
    }
    EXPECT_EQ(fx.node(0).world_position[1], c.y_after_one) << c.what;
    EXPECT_NEAR(fx.rec(0).f32_at(ef::kVelocity + 4), c.vy_after_one, 1e-6F) << c.what;
  }
  // The fall of the first frame moves it in the second.
  Fx fx;
  Recorder r;
  fx.live(0, 1.0F, 0).set_f32(ef::kFall, 9.8F);
  ASSERT_EQ(update(fx, 0, r), std::nullopt);
  ASSERT_EQ(update(fx, 0, r), std::nullopt);
  EXPECT_NEAR(fx.node(0).world_position[1], -fall * kSpf, 1e-6F);
}

TEST(EffectMotion, SpinTurnsRowsOneAndTwoAboutX) {
  Fx fx;
  Recorder r;
  // Set to the same literal as the expected angle below, so that spin x frame length agrees with
  // it. The turn goes the negative way for a positive spin.
  fx.game.globals.spf = 0.0333333F;
  fx.live(0, 1.0F, 0).set_f32(ef::kSpin, 1.0F);
  ASSERT_EQ(update(fx, 0, r), std::nullopt);
  const Mat3& m = fx.node(0).world_rotation;
  const float a = -0.0333333F;
  EXPECT_EQ(m[0], 1.0F);
  EXPECT_NEAR(m[4], std::cos(a), 1e-6F);
  EXPECT_NEAR(m[5], -std::sin(a), 1e-6F);
  EXPECT_NEAR(m[7], std::sin(a), 1e-6F);
  EXPECT_NEAR(m[8], std::cos(a), 1e-6F);
}

TEST(EffectMotion, OrientationFromVelocity) {
  struct Case {
    Vec3 velocity;
    std::optional<Vec3> camera;
    Vec3 forward;  // row 2
  };
  // The forward row is the velocity at length 1: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
  // Passing a camera must not change that row. A speed of 0.02 is too small to give a direction.
  const Case cases[] = {
      {{0.0F, 0.02F, 0.0F}, std::nullopt, {0, 0, 1}},  // too slow: identity
      {{0.0F, 0.0F, 5.0F}, std::nullopt, {0, 0, 1}},   // pitch 0, heading 0
      {{5.0F, 0.0F, 0.0F}, std::nullopt, {1, 0, 0}},   // heading pi/2
      {{0.0F, 3.0F, 4.0F}, Vec3{1, 0, 0}, {0, 0.6F, 0.8F}},
  };
  for (const Case& c : cases) {
    const auto m = effects::orientation_from_velocity(c.velocity, c.camera);
    ASSERT_TRUE(m.has_value()) << m.error();
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR((*m)[6 + k], c.forward[k], 1e-5F);
  }
  const auto identity = effects::orientation_from_velocity({0.0F, 0.02F, 0.0F}, std::nullopt);
  // The slow case returns the identity itself and can be compared exactly; the next one is
  // computed from angles and only comes close to it.
  EXPECT_EQ(*identity, collision::kIdentity3);
  const auto ahead = effects::orientation_from_velocity({0.0F, 0.0F, 5.0F}, std::nullopt);
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR((*ahead)[k], collision::kIdentity3[k], 1e-5F);
}

TEST(EffectMotion, StreakQuadCorners) {
  struct Case {
    Vec3 camera;
    float side;  // |C|: the streak's half width factor
  };
  // Velocity along +z: along the camera forward the side vector is 0.
  const Case cases[] = {{{0, 0, 1}, 0.0F}, {{1, 0, 0}, 1.0F}, {{0.1F, 0, 1}, 0.25F}};
  for (const Case& c : cases) {
    Fx fx;
    // The camera state is optional and must exist before its forward vector is written at byte 32.
    fx.game.camera.state.emplace();
    record::write_vec3(fx.game.camera.state->cam, 32, c.camera);
    EffectSlot& e = fx.live(0, 1.0F, 0, {0, 0, 10});
    e.set_f32(ef::kVelocity + 8, 30.0F);
    e.set_f32(ef::kStreak, 1.0F);      // lead 1/30 s
    e.set_f32(ef::kStreak + 4, 2.0F);  // width 2: t = min(elapsed 1.0, 1.0)
    fx.node(0).streak = 1;
    effects::update_streak_quad(fx.game, 0);
    const auto& k = fx.node(0).streak_corners;
    // With 1 s elapsed the back lies at 10 - 30 = -20 and the front at 10 + 30 / 30 = 11.
    EXPECT_NEAR(k[2], 10.0F - 30.0F, 1e-4F);  // back: P - t V
    EXPECT_NEAR(k[5], 10.0F + 1.0F, 1e-4F);   // front: P + lead V
    // Corners 1 and 2 form the front edge and corners 0 and 3 the back edge. At side 1 they are
    // 3.2 and 0.4 wide, so the streak tapers backwards. The camera at (0.1, 0, 1) is nearly in
    // line with the velocity, yet the side is 0.25 and not about 0.1.
    EXPECT_NEAR(std::hypot(k[3] - k[6], k[4] - k[7]), 2 * 0.8F * 2.0F * c.side, 1e-4F);
    EXPECT_NEAR(std::hypot(k[0] - k[9], k[1] - k[10]), 2 * 0.1F * 2.0F * c.side, 1e-4F);
  }
}

TEST(EffectMotion, PlayerAttachedOffsetFollowsItsOwnMotion) {
  struct Case {
    float vx;
    Vec3 world;
    Vec3 local;
  };
  const Case cases[] = {{0.0F, {11, 0, 0}, {1, 0, 0}}, {30.0F, {12, 0, 0}, {2, 0, 0}}};
  for (const Case& c : cases) {
    Fx fx;
    Recorder r;
    // The translation is in the last row, so the player stands at x = 10. A speed of 30 takes the
    // local offset from 1 to 2, and the world position follows as 10 + 2 = 12.
    Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    doplayers::set_player_matrix(fx.game.players[0], m);
    fx.live(0, 1.0F, 0).set_f32(ef::kVelocity, c.vx);
    EffectNode& n = fx.node(0);
    n.parent_kind = 0;
    n.parent_player = 0;
    n.local_offset = {1, 0, 0};
    n.local_rotation = collision::kIdentity3;
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(fx.node(0).world_position[k], c.world[k], 1e-5F) << c.vx;
      EXPECT_NEAR(fx.node(0).local_offset[k], c.local[k], 1e-5F) << c.vx;
    }
  }
}

// A wall at z = 4 across x, 6 tall, on a floor at y = 0.
Game wall_game(std::uint32_t wall_flags) {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -8, -8, 8, 8, 0.0F);
  testkit::CollisionNodeSpec spec;
  spec.flags = wall_flags;
  b.wall(b.node(spec), {8, 0, 4}, {-8, 0, 4}, 6.0F);
  // Taken from a temporary Fx to get the same headers and clocks; the walls are then put into that
  // game.
  Game game = Fx().game;
  game.collision.world = b.world();
  return game;
}

TEST(EffectWalls, StopRaiseAndBreak) {
  struct Case {
    std::uint32_t node_flags;
    float rise;
    bool breaks;
  };
  const Case cases[] = {{0x08, 0.0F, false}, {0x0C, 2.0F, false}, {0x08 | (2U << 17), 0.0F, true}};
  for (const Case& c : cases) {
    Fx fx;
    fx.game = wall_game(c.node_flags);
    Recorder r;
    // From z = 3.5 one frame at speed 30 would reach 4.5, which carries the effect through the
    // wall at z = 4.
    EffectSlot& e = fx.live(0, 1.0F, bit(2), {0, 2, 3.5F});
    e.set_f32(ef::kVelocity + 8, 30.0F);
    e.set_i32(ef::kDeathSound, 3);
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    EXPECT_TRUE(fx.ended(0));  // stopped: dies, no follow-up
    EXPECT_EQ(r.broken.size(), c.breaks ? 1U : 0U);
  }
  // The stopped position: at the wall, raised by 2.0 on a surface with bit 2.
  std::array<float, 2> ys{};
  for (std::size_t i = 0; i < 2; ++i) {
    Fx fx;
    fx.game = wall_game(i == 0 ? 0x08 : 0x0C);
    Recorder r;
    r.answer = {0, false};
    EffectSlot& e = fx.live(0, 1.0F, bit(2) | bit(14) | bit(19), {0, 2, 3.5F});
    e.set_f32(ef::kVelocity + 8, 30.0F);
    // A stopped effect would otherwise die in this step, and the test wants to read its position
    // afterwards.
    e.set_f32(ef::kHoldUntil, kNow + 5.0F);  // keep it to look at
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    EXPECT_EQ(fx.node(0).world_position[2], 4.0F);  // at the wall
    ys[i] = fx.node(0).world_position[1];
  }
  // Comparing the two heights cancels whatever else the stop does to y and leaves the raise of
  // 2.0.
  EXPECT_NEAR(ys[1] - ys[0], 2.0F, 1e-5F);
}

TEST(EffectWalls, BounceKeepsFortyPercentUpAndShortensTheLife) {
  struct Case {
    float remaining;
    float end_after;
  };
  // A life of 20 s is cut to 10 and one of 5 s to 4, so the cut is not the same fraction for both.
  const Case cases[] = {{20.0F, kNow + 10.0F}, {5.0F, kNow + 4.0F}};
  for (const Case& c : cases) {
    Fx fx;
    fx.game = wall_game(0x08);
    Recorder r;
    EffectSlot& e = fx.live(0, c.remaining, bit(2), {0, 0.5F, 0});
    // One frame at this speed would go from y = 0.5 to -0.5, so the effect meets the floor. With
    // no fall set, the speed afterwards is 40% of 30, that is 12 upwards.
    e.set_f32(ef::kVelocity + 4, -30.0F);
    e.set_f32(ef::kBaseRadius, 0.2F);
    e.set_u32(ef::kDamageFlags, bit(21));
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    const float vy = fx.rec(0).f32_at(ef::kVelocity + 4);
    EXPECT_NEAR(vy, 30.0F * 0.4F + 9.8F * 0.0F, 1e-3F);
    EXPECT_NEAR(fx.rec(0).f32_at(ef::kEndTime), c.end_after, 1e-4F);
  }
}

TEST(EffectWalls, LandingBelowATenthOnly) {
  struct Case {
    float vy;
    bool lands;
  };
  // The limit is strict and concerns the upward speed: 0.1 does not land, while 0.0999 does
  // although it is still rising.
  const Case cases[] = {{0.1F, false}, {0.0999F, true}, {-2.0F, true}};
  for (const Case& c : cases) {
    Fx fx;
    fx.game = wall_game(0x08);
    // With a frame of length 0 neither movement nor fall alters the speed, so the landing test
    // sees exactly the value from the table.
    fx.game.globals.spf = 0.0F;
    Recorder r;
    EffectSlot& e = fx.live(0, 1.0F, bit(6), {0, 0.15F, 0});
    e.set_f32(ef::kVelocity + 4, c.vy);
    e.set_f32(ef::kBaseRadius, 0.05F);
    e.set_f32(ef::kFall, 1.0F);
    ASSERT_EQ(update(fx, 0, r), std::nullopt);
    // Landing is recognised by the fall being switched off, which is why a fall other than 0 was
    // set first.
    EXPECT_EQ(fx.rec(0).f32_at(ef::kFall) == 0.0F, c.lands) << c.vy;
    if (c.lands) {
      EXPECT_EQ(fx.rec(0).f32_at(ef::kVelocity + 4), 0.0F);
      EXPECT_LT(fx.node(0).world_position[1], 0.15F);
    } else {
      EXPECT_EQ(fx.node(0).world_position[1], 0.15F);
    }
  }
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

TEST(EffectReplay, ThreeHundredTicksOfABusyTableAreByteEqual) {
  const Game start = testkit::busy_effect_game();
  Game a = start;
  Game b = start;
  std::size_t live_at_100 = 0;
  for (int tick = 0; tick < 300; ++tick) {
    // Both games take the same tick before the next begins, so any state shared between them
    // outside Game would show up as a difference.
    for (Game* g : {&a, &b}) {
      testkit::advance_clocks(*g);
      ASSERT_EQ(effects::process_effects(*g), std::nullopt) << tick;
    }
    if (tick == 100) {
      // The comparison yields 0 or 1, so the sum counts the effects alive at that tick.
      for (const EffectSlot& r : a.effects.records) live_at_100 += r.f32_at(ef::kEndTime) > 0.0F;
    }
  }
  EXPECT_EQ(a.effects, b.effects);
  EXPECT_EQ(a.rand_seed, b.rand_seed);
  EXPECT_EQ(a.events, b.events);
  // The run did work: fireworks drew, effects moved and some died.
  EXPECT_NE(a.rand_seed, start.rand_seed);
  EXPECT_GT(live_at_100, 0U);
  EXPECT_LT(live_at_100, kEffectSlots);
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// A game with a floor at y = 0 and an effect in slot 0 at (2, 3, 1) whose
// life ends this frame.
Game ending_game(std::uint32_t flags) {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), -16, -16, 16, 16, 0.0F);
  Fx fx;
  fx.game.collision.world = b.world();
  // 0.02 s is less than the frame of 1/30 s, so a single update brings the effect to its end.
  fx.live(0, 0.02F, flags, {2.0F, 3.0F, 1.0F});
  return fx.game;
}

TEST(EffectEndOfLife, GeneratorItemAtTheNode) {
  for (const bool named : {true, false}) {
    Game game = ending_game(bit(25));
    std::vector<ItemDef> defs = {
        testkit::ItemDefBuilder().kind(3).name(named ? "BOSSGEN" : "BOSSGEM").build()};
    game.items.defs = ItemDefs(std::move(defs));
    game.effects.nodes[0].world_rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const std::size_t before = game.items.instances.size();
    ASSERT_EQ(effects::update_effect_nodes(game, 0), std::nullopt);
    EXPECT_LE(game.effects.records[0].f32_at(ef::kEndTime), 0.0F);
    // The effect ends in both runs; without the matching definition it just leaves no item.
    if (!named) {
      EXPECT_EQ(game.items.instances.size(), before);
      continue;
    }
    ASSERT_EQ(game.items.instances.size(), before + 1);
    const ItemInstance& item = game.items.instances.back();
    EXPECT_TRUE(items::instance_is_live(item));
    const Vec3 at = items::instance_vec3(item, item_field::kPosition);
    EXPECT_EQ(at[0], 2.0F);
    EXPECT_EQ(at[2], 1.0F);
  }
}

TEST(EffectEndOfLife, CarriedItemIsReleasedWhereTheEffectEnds) {
  struct Case {
    std::int32_t kind;
    std::int16_t timer;  // i16 at 256 after the release
  };
  for (const Case c : {Case{1, 10}, Case{2, -7}}) {
    Game game = ending_game(0);
    game.items.defs = ItemDefs({testkit::ItemDefBuilder().kind(c.kind).build()});
    ItemInstance& item = game.items.instances.emplace_back();
    item.set_u32(item_field::kDefIndex, 0);
    item.set_u16(item_field::kStatus, 0);
    item.set_u8(225, 1);
    item.set_i16(256, -7);
    // The link holds the index plus one: 1 stands for instances[0].
    game.effects.records[0].set_i32(ef::kCarriedItem, 1);
    ASSERT_EQ(effects::update_effect_nodes(game, 0), std::nullopt);
    const ItemInstance& after = game.items.instances[0];
    EXPECT_EQ(after.u8_at(225), 0) << c.kind;
    // Kind 1 has its timer set to 10 on release, while kind 2 keeps the -7 written above. Byte 225
    // goes from 1 to 0 for both.
    EXPECT_EQ(after.i16_at(256), c.timer) << c.kind;
    const Vec3 at = items::instance_vec3(after, item_field::kPosition);
    EXPECT_EQ(at[0], 2.0F);
    EXPECT_EQ(at[2], 1.0F);
    EXPECT_NEAR(at[1], 0.1F, 1e-6F);  // put back on the floor
    EXPECT_LE(game.effects.records[0].f32_at(ef::kEndTime), 0.0F);
  }
}

TEST(EffectEndOfLife, BossMinionsAtAQuarterTurnEitherSide) {
  Game game = ending_game(bit(26));
  game.globals.boss_type = 44;
  // Starting from blank records makes the count below exact: a record whose state is not 0 was
  // created by this update.
  game.enemies.records.assign(kEnemyRecords, EnemyRecord{});
  enemies::size_side_tables(game);
  EnemyTables& t = game.enemies.tables;
  // The tuning tables are filled for the whole range of types, so the new enemies of type 27 find
  // an entry in each of them.
  for (auto* v : {&t.height, &t.width, &t.attn, &t.coll, &t.speed, &t.fight, &t.health, &t.armor}) {
    v->assign(kTunedEnemyTypes, 1.0F);
  }
  for (auto* v : {&t.logic_num, &t.damage_type, &t.armor_type}) v->assign(kTunedEnemyTypes, 0);
  game.enemies.load.model.assign(kTunedEnemyTypes, 0);
  game.enemy_models.variants[{27, 3}].words.assign(
      2, SequenceWord{.frame_count = 1, .ticks_per_frame = 1});
  for (const std::size_t at : {172U, 180U, 188U}) game.level_record.set_f32(at, 1.0F);

  ASSERT_EQ(effects::update_effect_nodes(game, 0), std::nullopt);
  std::vector<float> headings;
  for (const EnemyRecord& e : game.enemies.records) {
    if (e.i32_at(enemy_field::kState) == 0) continue;
    EXPECT_EQ(e.i32_at(enemy_field::kType), 27);
    headings.push_back(e.f32_at(608));
    // The heading is stored three times, at 600, 608 and 612, and the copies must agree; the
    // neighbours at 596 and 604 stay 0.
    EXPECT_EQ(e.f32_at(612), e.f32_at(608));
    EXPECT_EQ(e.f32_at(600), e.f32_at(608));
    EXPECT_EQ(e.f32_at(596), 0.0F);
    EXPECT_EQ(e.f32_at(604), 0.0F);
    EXPECT_EQ(record::read_vec3(e, 768), (Vec3{2.0F, 3.0F, 1.0F}));
  }
  // The order counts as well: the first record comes from the turn by +pi/4, the second from the
  // one by -pi/4.
  ASSERT_EQ(headings.size(), 2U);
  // The forward (0, 0, 1) turned by +pi/4 and -pi/4 faces -pi/4 and +pi/4.
  EXPECT_NEAR(headings[0], -0.785398F, 1e-4F);
  EXPECT_NEAR(headings[1], 0.785398F, 1e-4F);

  // Other bosses get none.
  Game other = ending_game(bit(26));
  // Bit 26 is still set, so the boss type alone decides that no enemy is created.
  other.globals.boss_type = 43;
  const auto enemies_before = other.enemies.records;
  ASSERT_EQ(effects::update_effect_nodes(other, 0), std::nullopt);
  EXPECT_EQ(other.enemies.records, enemies_before);
}

}  // namespace
}  // namespace zef::core
