// Platform tests run on SDL's dummy video driver, with synthetic events and
// virtual gamepads instead of devices.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/engine/platform/platform.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine::testing {

// A gamepad that exists only in SDL: the test sets its buttons and axes and
// sees the motor levels that reach it.
class VirtualPad {
 public:
  VirtualPad(std::string name, std::uint16_t vendor, std::uint16_t product = 0x0001);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // SDL_CONTROLLER_BUTTON_* and SDL_CONTROLLER_AXIS_* numbers; the values
  // reach the platform with its next pump.
  void set_button(int button, bool down);
  void set_axis(int axis, std::int16_t value);
  // Unplugs the pad (the destructor does it too).
  void detach();

  // Every (strong, weak) motor level the platform sent, in order.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>>& rumbles() const { return rumbles_; }

 private:
  static int on_rumble(void* self, Uint16 low, Uint16 high);

  std::string name_;
  int device_index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> rumbles_;
};

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { start({.gamepads = true, .vulkan = false}); }
  void TearDown() override { platform_.reset(); }

  // Restarts the platform with these options on SDL's dummy driver, which
  // has no Vulkan.
  void start(PlatformOptions options);
  // One frame of input.
  void pump() { platform_->pump_events(world_); }

  static void push_key(SDL_Scancode scancode, bool down, bool repeat = false);
  static void push_text(const char* utf8);
  static void push_window_event(Uint32 window_id, SDL_WindowEventID event, int data1 = 0,
                                int data2 = 0);

  // The entities with a Gamepad component, in ascending order.
  std::vector<Entity> gamepads();

  World world_;
  std::optional<Platform> platform_;
};

}  // namespace zef::engine::testing
