/*
 * Checks the stages that decide what each view draws. Propagation turns the Visibility settings of
 * a hierarchy into InheritedVisibility; the check then combines that with layers, bounds and each
 * active view's frustum, fills the view's VisibleEntities by class and sets ViewVisibility on the
 * entities. The check relies on up-to-date world transforms and inherited visibility, so both
 * propagations must come first, by direct calls in one test and by system sets in the app test.
 */
#include "zef/engine/visibility.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "zef/engine/app.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;

// Empty types that serve only as keys for the visibility classes.
struct Mesh {};
struct Sprite {};

// Dereferences the component unchecked, so the entity must already have InheritedVisibility.
bool inherited(World& world, Entity e) {
  return world.get<InheritedVisibility>(e)->visible;
}
bool in_view(World& world, Entity e) {
  return world.get<ViewVisibility>(e)->visible;
}

TEST(Visibility, InheritsDownTheHierarchy) {
  using V = Visibility;
  struct Case {
    std::optional<V> root, mid, leaf;
    bool root_shown, mid_shown, leaf_shown;
  };
  // kInherited takes the parent's result, while kHidden and kVisible override it in either
  // direction: a kVisible child shows even under a hidden parent.
  const Case cases[] = {
      {V::kInherited, V::kInherited, V::kInherited, true, true, true},
      {V::kHidden, V::kInherited, V::kInherited, false, false, false},
      {V::kHidden, V::kVisible, V::kInherited, false, true, true},
      {V::kVisible, V::kHidden, V::kInherited, true, false, false},
      {V::kInherited, V::kHidden, V::kVisible, true, false, true},
      {V::kInherited, V::kInherited, V::kHidden, true, true, false},
      // A node without Visibility hands its parent's on.
      {V::kHidden, std::nullopt, V::kInherited, false, false, false},
      {V::kInherited, std::nullopt, V::kInherited, true, true, true},
  };
  // One world for all cases: each pass must follow the new settings.
  World world;
  Entity root = world.spawn();
  Entity mid = world.spawn();
  Entity leaf = world.spawn();
  hierarchy::set_parent(world, mid, root);
  hierarchy::set_parent(world, leaf, mid);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i++);
    for (auto [e, v] : {std::pair(root, c.root), std::pair(mid, c.mid), std::pair(leaf, c.leaf)}) {
      if (v) {
        world.insert(e, *v);
      } else {
        // The last two cases both leave mid without Visibility, so the second removal finds
        // nothing to remove and must be harmless.
        world.remove<Visibility>(e);
      }
    }
    visibility::propagate(world);
    EXPECT_EQ(inherited(world, root), c.root_shown);
    // The middle node is asked for its result only when it has a Visibility of its own.
    if (c.mid) {
      EXPECT_EQ(inherited(world, mid), c.mid_shown);
    }
    EXPECT_EQ(inherited(world, leaf), c.leaf_shown);
  }
}

TEST(Frustum, SpheresAgainstAPerspectiveView) {
  // A camera at the origin looking down -z, 90 degrees wide, near 1, far 100.
  Frustum f =
      Frustum::from_clip_from_world(glm::perspective(glm::radians(90.0F), 1.0F, 1.0F, 100.0F));
  struct Case {
    Vec3 center;
    float radius;
    bool inside;
  };
  // At 90 degrees the side planes are |x| = |z| and |y| = |z|. The centre (20, 0, -10) is 10 /
  // sqrt(2), about 7.07, outside the right one, so radius 1 misses and radius 8 reaches in. Along
  // the axis, z = -0.5 is 0.5 short of the near plane and z = -105 is 5 past the far one.
  const Case cases[] = {
      {{0, 0, -10}, 0.0F, true},
      {{0, 0, 10}, 1.0F, false},
      {{0, 0, -0.5F}, 0.1F, false},
      {{0, 0, -0.5F}, 0.6F, true},
      {{0, 0, -150}, 10, false},
      {{0, 0, -105}, 10, true},
      {{20, 0, -10}, 1.0F, false},
      {{20, 0, -10}, 8.0F, true},
      {{0, -12, -10}, 1.0F, false},
      // Touching a plane from outside counts as outside.
      {{0, 0, 0}, 1.0F, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.intersects_sphere(c.center, c.radius), c.inside)
        << c.center.x << " " << c.center.y << " " << c.center.z << " r " << c.radius;
  }
}

struct Scene {
  World world;
  Entity camera, overlay;
  Entity ahead, behind, behind_unculled, under_hidden, on_layer_1, no_class, no_bounds, hidden_root;
};

// Gives each entity one reason to be seen or not. Positions and visibility are only set here; the
// caller must run both propagations before the check.
void build(Scene& s) {
  World& w = s.world;
  Mat4 clip = glm::perspective(glm::radians(90.0F), 1.0F, 1.0F, 100.0F);
  s.camera = w.spawn(View{true, Frustum::from_clip_from_world(clip)});
  // Entities without RenderLayers are seen by the camera but not by this view.
  s.overlay = w.spawn(View{}, RenderLayers::layer(1).with(2));
  auto mesh = [&](Vec3 at) {
    return w.spawn(Transform::from_translation(at), Visibility::kInherited,
                   Aabb{Vec3(0), Vec3(0.5F)}, VisibilityClass::of<Mesh>());
  };
  s.ahead = mesh({0, 0, -5});
  s.behind = mesh({0, 0, 5});
  s.behind_unculled = mesh({0, 0, 5});
  w.insert(s.behind_unculled, NoFrustumCulling{});
  s.hidden_root = w.spawn(Transform{}, Visibility::kHidden);
  s.under_hidden = mesh({0, 0, -5});
  hierarchy::set_parent(w, s.under_hidden, s.hidden_root);
  s.on_layer_1 = mesh({0, 0, 5});
  // The insert replaces the Mesh class. The entity is also behind the camera, but the overlay
  // shares its layer and has no frustum to cull it.
  w.insert(s.on_layer_1, RenderLayers::layer(1), VisibilityClass::of<Sprite>());
  s.no_class = mesh({0, 0, -5});
  w.remove<VisibilityClass>(s.no_class);
  s.no_bounds = mesh({0, 0, 5});
  // Still behind the camera, but without bounds there is nothing to test against the frustum, so
  // it counts as seen.
  w.remove<Aabb>(s.no_bounds);
}

// Copies the list, so the result stays as it was when a later check refills the view.
std::vector<Entity> listed(World& w, Entity view, TypeKey kind) {
  auto list = w.get<VisibleEntities>(view)->get(kind);
  return {list.begin(), list.end()};
}

TEST(Visibility, EachViewListsWhatItSees) {
  Scene s;
  build(s);
  transform::propagate(s.world);
  visibility::propagate(s.world);
  visibility::check(s.world);
  World& w = s.world;

  // The comparison is exact, so the order in the list matters as well as its contents.
  EXPECT_EQ(listed(w, s.camera, type_key<Mesh>()),
            (std::vector<Entity>{s.ahead, s.behind_unculled, s.no_bounds}));
  EXPECT_EQ(listed(w, s.camera, type_key<Sprite>()), std::vector<Entity>{});
  // The overlay has no frustum and sees layers 1 and 2 only.
  EXPECT_EQ(listed(w, s.overlay, type_key<Sprite>()), std::vector<Entity>{s.on_layer_1});
  EXPECT_EQ(listed(w, s.overlay, type_key<Mesh>()), std::vector<Entity>{});

  // ViewVisibility is true when at least one view sees the entity. no_class is true although it
  // appears in neither list, because the class decides only where an entity is listed.
  for (auto [e, shown] : {std::pair(s.ahead, true), std::pair(s.behind, false),
                          std::pair(s.behind_unculled, true), std::pair(s.under_hidden, false),
                          std::pair(s.on_layer_1, true), std::pair(s.no_class, true),
                          std::pair(s.no_bounds, true), std::pair(s.hidden_root, false)}) {
    EXPECT_EQ(in_view(w, e), shown) << e.display();
  }

  // An inactive view sees nothing; nothing else sees `ahead` or `no_class`.
  w.get_mut<View>(s.camera)->active = false;
  // Only the view changed, so neither propagation has to run again.
  visibility::check(w);
  EXPECT_EQ(listed(w, s.camera, type_key<Mesh>()), std::vector<Entity>{});
  EXPECT_FALSE(in_view(w, s.ahead));
  EXPECT_FALSE(in_view(w, s.no_class));
  EXPECT_TRUE(in_view(w, s.on_layer_1));
}

// Reports the entities whose ViewVisibility was written since this registered system last ran.
std::vector<Entity> changed_view_visibility(Query<Entity, Changed<ViewVisibility>> query) {
  std::vector<Entity> out;
  for (auto [e] : query) out.push_back(e);
  return out;
}

TEST(Visibility, TheCheckFollowsThisFramesTransformsAndVisibility) {
  App app;
  // Added in an order the sets must correct.
  app.add_plugin(VisibilityPlugin{});
  app.add_plugin(TransformPlugin{});
  Entity camera = app.world().spawn(View{true, Frustum::from_clip_from_world(glm::perspective(
                                                   glm::radians(90.0F), 1.0F, 1.0F, 100.0F))});
  Entity box = app.world().spawn(Transform::from_translation({0, 0, 5}), Visibility::kHidden,
                                 Aabb{Vec3(0), Vec3(0.5F)}, VisibilityClass::of<Mesh>());
  struct Frame {
    int number = 0;
    std::vector<std::vector<Entity>> sorted_lists;
  };
  app.insert_resource(Frame{});
  // Update comes before PostUpdate, so each edit must show in the same frame's check if the sets
  // are ordered correctly.
  app.add_systems(Stage::kUpdate, [box](World& world) {
    int frame = ++world.resource_mut<Frame>().number;
    if (frame == 2) *world.get_mut<Visibility>(box) = Visibility::kInherited;
    if (frame == 3) world.get_mut<Transform>(box)->translation.z = -5;
  });
  auto changed = systems::register_system(app.world(), changed_view_visibility);
  app.add_systems(Stage::kPostUpdate,
                  system(
                      [camera](Query<VisibleEntities&> views, ResMut<Frame> frame) {
                        auto [lists] = *views.get(camera);
                        // Sorting in place needs mutable access, and it makes the recorded list
                        // independent of the order in which the check found the entities.
                        std::vector<Entity>& list = lists.get_mut(type_key<Mesh>());
                        std::sort(list.begin(), list.end());
                        frame->sorted_lists.push_back(list);
                      },
                      "after check")
                      .after(kCheckVisibility));

  // Frame 1 has the box hidden and behind the camera, and frame 2 shows it but leaves it behind.
  // Frame 3 moves it to z = -5, so it is listed from then on.
  const std::vector<std::vector<Entity>> expected = {{}, {}, {box}, {box}};
  for (int frame = 1; frame <= 4; ++frame) {
    app.update(16ms);
    EXPECT_EQ(app.world().get<ViewVisibility>(box)->visible, frame >= 3) << frame;
  }
  EXPECT_EQ(app.world().resource<Frame>().sorted_lists, expected);
  // ViewVisibility was written when it turned true, not every frame.
  EXPECT_EQ(systems::run(app.world(), changed), std::vector<Entity>{box});
  app.update(16ms);
  // The box stays visible through the fifth frame, so a check that wrote the value unconditionally
  // would report it here.
  EXPECT_EQ(systems::run(app.world(), changed), std::vector<Entity>{});
}

}  // namespace
}  // namespace zef::engine
