// Window tests: close the primary window as its user would.
#pragma once

#include <SDL2/SDL.h>

#include "zef/engine/platform/platform.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine::gpu::testing {

inline void close_primary_window(World& world) {
  for (auto [e] : world.query<Entity, With<PrimaryWindow>>()) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(world.resource<Platform>().native_window(e));
    SDL_PushEvent(&close);
  }
}

}  // namespace zef::engine::gpu::testing
