// A world with a primary window, the follow and HUD cameras and the
// resources the presentation systems read.
#pragma once

#include <memory>
#include <utility>

#include "zef/client/app/resources.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/render/camera.hpp"

namespace zef::play::test {

// The accessors dereference their lookups unchecked, so the three entities must keep the
// components given to them in the constructor.
struct PresentWorld {
  engine::World world;
  engine::Entity window;
  engine::Entity follow;
  engine::Entity hud;

  explicit PresentWorld(std::uint32_t width = 1920, std::uint32_t height = 1080) {
    engine::Window w;
    w.width = width;
    w.height = height;
    window = world.spawn(std::move(w), engine::PrimaryWindow{});
    // The follow camera gets its own ConsoleProjection, held by a shared pointer as a custom
    // projection; console() relies on that exact type.
    follow = world.spawn(engine::Camera{},
                         engine::Projection{std::make_shared<ConsoleProjection>()}, FollowCamera{});
    hud = world.spawn(engine::Camera{}, engine::Projection{engine::FixedOrthographic{}},
                      HudCamera{}, client::render::DisplayToLinear{});
    world.insert_resource(InLevel{});
    world.insert_resource(client::Settings{});
    world.insert_resource(MenuFlags{});
    world.insert_resource(FrontEnd{});
    world.insert_resource(HudWidth{});
  }

  // Runs a system made of `f` once, as the schedule would.
  template <class F>
  void run(F&& f) {
    // A new system is made for each call, so nothing a system keeps for itself lasts from one run
    // to the next. Whatever it queued is applied before run() returns, so a test can read the
    // results at once.
    auto system = engine::make_system(std::forward<F>(f));
    system->run(world);
    system->apply_deferred(world);
  }

  const engine::Camera& camera(engine::Entity e) { return *world.get<engine::Camera>(e); }
  const client::render::DisplayToLinear& pass() {
    return *world.get<client::render::DisplayToLinear>(hud);
  }
  const ConsoleProjection& console() {
    const auto& kind = world.get<engine::Projection>(follow)->kind;
    // Either step throws if the projection has been replaced by another kind, so a test fails
    // there instead of reading the wrong type.
    return dynamic_cast<const ConsoleProjection&>(
        *std::get<std::shared_ptr<engine::CustomProjection>>(kind));
  }
  const engine::FixedOrthographic& hud_area() {
    return std::get<engine::FixedOrthographic>(world.get<engine::Projection>(hud)->kind);
  }
};

}  // namespace zef::play::test
