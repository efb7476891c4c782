// SDL scancodes to key codes.
#pragma once

#include <SDL2/SDL_scancode.h>

#include "zef/engine/platform/keyboard.hpp"

namespace zef::engine::sdl {

// kUnidentified for scancodes without a code name.
KeyCode key_code(SDL_Scancode scancode);

}  // namespace zef::engine::sdl
