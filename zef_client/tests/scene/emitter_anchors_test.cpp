/*
 * Tests the life of particle emitters tied to an anchor entity. Emitters wait in a pending list
 * until a MirrorRoot exists, and are then spawned as its children. After that,
 * follow_emitter_anchors copies the anchor's position with x mirrored, sets or clears the quiet
 * flag, and removes emitters whose anchor is gone.
 */
#include "zef/client/scene/emitter_anchors.hpp"

#include <gtest/gtest.h>

#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

TEST(EmitterAnchors, PendingEmittersWaitForTheMirrorRoot) {
  engine::World world;
  engine::MeshStore meshes;
  PendingEmitters pending;
  const engine::Entity anchor = world.spawn(engine::Transform{});
  core::PsysEmitter effect;
  effect.render_flags = 7;
  pending.emitters.emplace_back(anchor, effect);
  spawn_pending_emitters(world, pending, meshes);
  // Without a root the entry stays queued, so the call can be repeated until one appears.
  EXPECT_EQ(pending.emitters.size(), 1U);

  const engine::Entity root = world.spawn(engine::Transform{}, MirrorRoot{});
  spawn_pending_emitters(world, pending, meshes);
  EXPECT_TRUE(pending.emitters.empty());
  const auto* children = world.get<engine::Children>(root);
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->size(), 1U);
  const engine::Entity e = (*children)[0];
  const Emitter* emitter = world.get<Emitter>(e);
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->anchor, anchor);
  EXPECT_EQ(emitter->effect.render_flags, 7U);
  // The matrix starts as identity; only the follow step gives it the anchor's place.
  EXPECT_EQ(emitter->matrix, engine::Mat4(1.0F));
  EXPECT_TRUE(world.has<LevelEntity>(e));
  EXPECT_TRUE(world.has<engine::Mesh3d>(e));
  EXPECT_TRUE(world.has<engine::VisibilityClass>(e));  // drawn once it has particles
}

struct AnchorScene {
  engine::World world;
  core::ItemState items;
  // The slot names item instance 0, whose flags and animation decide whether the emitter is held
  // back.
  engine::Entity slot = world.spawn(Slot{std::nullopt, 0, SlotKind::Item});
  engine::Entity anchor = world.spawn(
      engine::GlobalTransform(glm::translate(engine::Mat4(1.0F), engine::Vec3(2, 3, 4))),
      engine::InheritedVisibility{true});
  engine::Entity emitter = world.spawn(Emitter{.anchor = anchor});

  AnchorScene() {
    // The anchor hangs under the slot, which is the only link from the emitter to its item.
    engine::hierarchy::set_parent(world, anchor, slot);
    items.instances.resize(1);
  }
  // Runs the follow step before it reads the flag, so each call answers for the world as it is
  // now.
  bool quiet() {
    follow_emitter_anchors(world, items);
    return (world.get<Emitter>(emitter)->effect.render_flags & kQuietEmitter) != 0;
  }
};

TEST(EmitterAnchors, FollowsTheAnchorMirroredInX) {
  AnchorScene s;
  EXPECT_FALSE(s.quiet());
  EXPECT_EQ(engine::Vec3(s.world.get<Emitter>(s.emitter)->matrix[3]), engine::Vec3(-2, 3, 4));
  // Hiding the anchor quiets the emitter without despawning it, and showing it again clears the
  // flag.
  s.world.get_mut<engine::InheritedVisibility>(s.anchor)->visible = false;
  EXPECT_TRUE(s.quiet());
  s.world.get_mut<engine::InheritedVisibility>(s.anchor)->visible = true;
  EXPECT_FALSE(s.quiet());
}

// Holding back takes all three: flag 4 in byte 151, an animation entry, and a clock whose low 16
// bits are zero. A clock of 1.2 has 0x999A there and lets the emitter run.
TEST(EmitterAnchors, ItemHoldBack) {
  const struct {
    std::uint8_t flags;
    bool entry;
    float clock;
    bool quiet;
  } cases[] = {
      // The clock word's low half: 0x0000 for 0, 1.0 (0x3F800000) and 1.5
      // (0x3FC00000), 0x999A for 1.2.
      {4, true, 0.0F, true},  {4, true, 1.0F, true},   {4, true, 1.5F, true},
      {4, true, 1.2F, false}, {4, false, 0.0F, false}, {0, true, 0.0F, false},
  };
  for (const auto& c : cases) {
    AnchorScene s;
    s.items.instances[0].set_u8(151, c.flags);
    // Without an entry the animation list stays empty, and the flag alone does not quiet the
    // emitter.
    if (c.entry) {
      s.items.anims.resize(1);
      s.items.anims[0] = core::ItemAnimEntry{};
      s.items.anims[0]->channel.clock = c.clock;
    }
    EXPECT_EQ(s.quiet(), c.quiet) << int{c.flags} << " " << c.entry << " " << c.clock;
  }
}

TEST(EmitterAnchors, EmittersOfAGoneAnchorGoToo) {
  AnchorScene s;
  // This emitter names no anchor, so it must outlive the cleanup and not be quieted.
  const engine::Entity level = s.world.spawn(Emitter{});
  s.world.despawn(s.anchor);
  follow_emitter_anchors(s.world, s.items);
  EXPECT_FALSE(s.world.contains(s.emitter));
  ASSERT_TRUE(s.world.contains(level));
  EXPECT_EQ(s.world.get<Emitter>(level)->effect.render_flags, 0U);
}

}  // namespace
}  // namespace zef::play
