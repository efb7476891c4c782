/*
 * Feeds SDL by hand so that platform code can be tested without devices. Virtual joysticks act as
 * gamepads and made-up events go onto SDL's own queue; the platform meets both when it next pumps.
 * Rumble takes the opposite way: SDL calls back into the pad, which stores the levels for the test
 * to read.
 */
#include "sdl_fixture.hpp"

#include <cstring>

#include "zef/engine/query.hpp"

namespace zef::engine::testing {

VirtualPad::VirtualPad(std::string name, std::uint16_t vendor, std::uint16_t product)
    : name_(std::move(name)) {
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  // One bit for each axis, from the lowest up: with SDL's 6 axes, (1 << 6) - 1 is 63, six set
  // bits. The button mask is built the same way.
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name_.c_str();
  // SDL hands this pointer back to on_rumble as self, so the pad must stay at its address while
  // attached; the class cannot be copied for that reason too.
  desc.userdata = this;
  desc.Rumble = &VirtualPad::on_rumble;
  device_index_ = SDL_JoystickAttachVirtualEx(&desc);
  EXPECT_GE(device_index_, 0) << SDL_GetError();
  joystick_ = SDL_JoystickOpen(device_index_);
  EXPECT_NE(joystick_, nullptr) << SDL_GetError();
}

VirtualPad::~VirtualPad() {
  detach();
}

void VirtualPad::detach() {
  // Lets the destructor run after a test has already detached the pad.
  if (joystick_ == nullptr) return;
  // Read before the close, since the handle cannot be used afterwards.
  SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  // Device indices shift as pads come and go: find ours by its instance.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      return;
    }
  }
}

void VirtualPad::set_button(int button, bool down) {
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0), 0) << SDL_GetError();
}

void VirtualPad::set_axis(int axis, std::int16_t value) {
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, axis, value), 0) << SDL_GetError();
}

int VirtualPad::on_rumble(void* self, Uint16 low, Uint16 high) {
  static_cast<VirtualPad*>(self)->rumbles_.emplace_back(low, high);
  return 0;
}

void PlatformTest::start(PlatformOptions options) {
  // SDL's state is global to the process, so the old platform is shut down before the new one
  // starts.
  platform_.reset();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  auto started = Platform::start(options);
  ASSERT_TRUE(started) << started.error().display();
  platform_.emplace(std::move(*started));
}

void PlatformTest::push_key(SDL_Scancode scancode, bool down, bool repeat) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PlatformTest::push_text(const char* utf8) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_TEXTINPUT;
  // Copies at most 31 of the 32 bytes; the last stays zero from the memset and ends the string.
  // Longer text is cut, even inside a character.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PlatformTest::push_window_event(Uint32 window_id, SDL_WindowEventID kind, int data1,
                                     int data2) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = window_id;
  event.window.event = static_cast<Uint8>(kind);
  event.window.data1 = data1;
  event.window.data2 = data2;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

std::vector<Entity> PlatformTest::gamepads() {
  std::vector<Entity> out;
  for (auto [e] : world_.query<Entity, With<Gamepad>>()) out.push_back(e);
  return out;
}

}  // namespace zef::engine::testing
