/*
 * Connects SDL2 to the world: opens windows for entities that carry a Window, turns SDL events
 * into key, text, gamepad and window state, and plays rumble. start() initialises SDL and returns
 * a Platform whose Impl owns the SDL handles. update_windows() brings the SDL windows in line with
 * the components, pump_events() clears the last frame's presses and text before it dispatches
 * queued events, and update_rumble() merges the running requests into one pair of motor levels per
 * pad. Lists in Impl tie SDL ids to entities.
 */
#include "zef/engine/platform/platform.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sdl_keys.hpp"
#include "zef/base/text.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/query.hpp"

namespace zef::engine {

std::string PlatformError::display() const {
  return "platform: " + text;
}

namespace {

using std::chrono::nanoseconds;

// Call it straight after the failing SDL call, since SDL_GetError() reports the latest error and
// another call may replace it.
PlatformError sdl_error(std::string_view what) {
  return PlatformError{fmt::format("{}: {}", what, SDL_GetError())};
}

// Code points of a UTF-8 text; invalid bytes become U+FFFD.
void append_code_points(std::u32string& out, std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length, and the continuation bytes are then read without a bounds
    // check, which relies on utf8_lossy() returning well-formed text. For C3 A9 the length is 2, c
    // starts as 3, and (3 << 6) | 0x29 gives U+00E9.
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
}

// Buttons outside this list give no value, and handle() then ignores the event.
std::optional<GamepadButton> gamepad_button(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::kSouth;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::kEast;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::kWest;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::kNorth;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::kSelect;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return GamepadButton::kMode;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::kStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::kLeftThumb;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::kRightThumb;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::kLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::kRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::kDPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::kDPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::kDPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::kDPadRight;
    default:
      return std::nullopt;
  }
}

// A stick axis from SDL's -32768..32767 to -1..1.
float stick_value(Sint16 value) {
  // -32768 / 32767 lies slightly below -1, so the lower end is clamped; the upper end reaches
  // exactly 1.
  return std::max(-1.0f, static_cast<float>(value) / 32767.0f);
}

// Trigger travel at which a trigger counts as pressed, and below which a
// pressed trigger counts as released again.
constexpr float kTriggerPress = 0.5f;
// Between 0.4 and 0.5 the button keeps its state, so a trigger held near one threshold does not
// flicker between pressed and released.
constexpr float kTriggerRelease = 0.4f;

// A motor strength from 0 to 1; not a number counts as 0.
float clamp_intensity(float value) {
  // Written as a negated comparison because every comparison with NaN is false; `value <= 0` would
  // let it through.
  if (!(value > 0.0f)) return 0.0f;
  return std::min(value, 1.0f);
}

// Clamps again because update_rumble() passes in sums, which can exceed 1. A strength of 0.5 gives
// 32767.5, which lround takes to 32768.
Uint16 motor_level(float strength) {
  return static_cast<Uint16>(std::lround(clamp_intensity(strength) * 65535.0f));
}

// What tells two devices apart across unplugging: SDL's GUID (bus, vendor,
// product, version and name) and the serial number when the device has one.
struct DeviceIdentity {
  std::array<Uint8, 16> guid{};
  std::string serial;

  bool operator==(const DeviceIdentity&) const = default;
};

// One running request. `end` is a point on the same clock as the `now` given to update_rumble(),
// not a length of time.
struct Rumble {
  nanoseconds end;
  float strong;
  float weak;
};

}  // namespace

// Owns every SDL window and controller opened here, together with the subsystems they need.
struct Platform::Impl {
  struct OpenWindow {
    Entity entity;
    SDL_Window* window;
    Uint32 id;
    // The settings the SDL window is known to have. update_windows() compares the component with
    // them and calls SDL only for differences.
    Window applied;
  };
  struct Pad {
    Entity entity;
    SDL_GameController* controller;
    SDL_JoystickID id;
    std::vector<Rumble> rumbles;
    // The levels and end time last passed to SDL, kept so that update_rumble() can skip a pad
    // whose rumble has not changed.
    Uint16 sent_strong = 0;
    Uint16 sent_weak = 0;
    std::optional<nanoseconds> sent_end;
  };

  Impl(Uint32 subsystems, PlatformOptions options) : subsystems(subsystems), options(options) {}
  // Windows and controllers are closed while their subsystems still run. SDL counts subsystem
  // starts, so the same flags that start() used are given back, and a running motor is stopped
  // before its controller closes.
  ~Impl() {
    for (OpenWindow& w : windows) SDL_DestroyWindow(w.window);
    for (Pad& p : pads) {
      if (p.sent_strong != 0 || p.sent_weak != 0) SDL_GameControllerRumble(p.controller, 0, 0, 0);
      SDL_GameControllerClose(p.controller);
    }
    SDL_QuitSubSystem(subsystems);
  }
  // A copy would hold the same SDL handles and release them a second time.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The pointer leads into a vector and is valid only until a window is added or erased; the same
  // holds for find_pad() and `pads`.
  OpenWindow* find_window(Uint32 id) {
    for (OpenWindow& w : windows) {
      if (w.id == id) return &w;
    }
    return nullptr;
  }
  Pad* find_pad(SDL_JoystickID id) {
    for (Pad& p : pads) {
      if (p.id == id) return &p;
    }
    return nullptr;
  }
  Pad* find_pad(Entity entity) {
    for (Pad& p : pads) {
      if (p.entity == entity) return &p;
    }
    return nullptr;
  }

  void begin_frame(World& world);
  void handle(World& world, const SDL_Event& event);
  void handle_window_event(World& world, const SDL_WindowEvent& event);
  void add_pad(World& world, int device_index);
  void remove_pad(World& world, SDL_JoystickID id);
  // Null both for a pad that is not open and for one whose entity no longer carries a Gamepad, so
  // callers check one result.
  Gamepad* pad_state(World& world, SDL_JoystickID id) {
    Pad* pad = find_pad(id);
    return pad == nullptr ? nullptr : world.get_mut<Gamepad>(pad->entity);
  }
  void axis_motion(World& world, const SDL_ControllerAxisEvent& event);

  // Opens the window; returns the settings it got (a windowed window too
  // large for its screen gets a smaller size).
  std::expected<Window, PlatformError> open_window(Entity entity, const Window& settings);
  // The first display's usable area, when the driver has a real screen.
  static std::optional<ScreenRect> usable_area();
  // Sends the differing settings to SDL and then records them in open.applied.
  void apply_window(OpenWindow& open, const Window& settings);

  Uint32 subsystems;
  PlatformOptions options;
  std::vector<OpenWindow> windows;
  // The settings that failed to open, by entity. While they stay the same the entity is skipped,
  // so a failing window is not retried and reported on every update.
  std::vector<std::pair<Entity, Window>> failed_windows;
  std::vector<Pad> pads;
  // Every gamepad entity handed out, with the device it stands for.
  std::vector<std::pair<DeviceIdentity, Entity>> known_pads;
  // Remembers how far the request queue has been read, so that a request starts its rumble once.
  MessageCursor<GamepadRumbleRequest> rumble_cursor;
};

std::expected<Platform, PlatformError> Platform::start(PlatformOptions options) {
  // One close request per closed window: SDL would add a quit event after the
  // last one.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Buttons by place (South is always the lower face button), not by label.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // These flags are also stored in Impl, because its destructor must quit the same subsystems.
  Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
  if (options.gamepads) subsystems |= SDL_INIT_GAMECONTROLLER;
  if (SDL_InitSubSystem(subsystems) != 0) return std::unexpected(sdl_error("SDL start failed"));
  // SDL sends the SDL_TEXTINPUT events that fill TypedCharacters only while text input is active.
  SDL_StartTextInput();
  return Platform(std::make_unique<Impl>(subsystems, options));
}

Platform::Platform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Impl is complete only in this file, and unique_ptr needs the complete type to delete it, so
// these members are defined here. A moved-from Platform has a null impl_, which the other methods
// dereference without a check.
Platform::Platform(Platform&&) noexcept = default;
Platform& Platform::operator=(Platform&&) noexcept = default;
Platform::~Platform() = default;

bool Platform::gamepads_enabled() const {
  return impl_->options.gamepads;
}

// Null until update_windows() has opened a window for the entity, and again after it has destroyed
// it.
SDL_Window* Platform::native_window(Entity window) const {
  for (const Impl::OpenWindow& w : impl_->windows) {
    if (w.entity == window) return w.window;
  }
  return nullptr;
}

// ---- Events ----

void Platform::pump_events(World& world) {
  // Must come before the polling: begin_frame() clears the just-pressed marks and typed text, and
  // run afterwards it would wipe out what this call gathers.
  impl_->begin_frame(world);
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) impl_->handle(world, event);
}

void Platform::Impl::begin_frame(World& world) {
  world.add_message<WindowCloseRequested>();
  // handle() and the lines below fetch these resources without checking, so they are set up before
  // any event is dispatched.
  world.init_resource<KeyboardInput>();
  world.init_resource<TypedCharacters>();
  // Only what had presses or text is touched, so that change detection sees
  // a quiet keyboard as unchanged.
  const KeyboardInput& keys = world.resource<KeyboardInput>();
  if (!keys.none_just_pressed() || !keys.none_just_released()) {
    world.resource_mut<KeyboardInput>().begin_frame();
  }
  if (!world.resource<TypedCharacters>().chars.empty()) {
    world.resource_mut<TypedCharacters>().chars.clear();
  }
  // Pads follow the same rule: read first, and take mutable access only when there are marks to
  // clear.
  for (const Pad& pad : pads) {
    const Gamepad* state = world.get<Gamepad>(pad.entity);
    if (state != nullptr &&
        (!state->buttons.none_just_pressed() || !state->buttons.none_just_released())) {
      world.get_mut<Gamepad>(pad.entity)->buttons.begin_frame();
    }
  }
}

void Platform::Impl::handle(World& world, const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Repeats of a held key are dropped, so press() sees just the first one. Repeated text still
      // arrives through SDL_TEXTINPUT.
      if (event.key.repeat != 0) return;
      KeyCode code = sdl::key_code(event.key.keysym.scancode);
      if (code == KeyCode::kUnidentified) return;
      KeyboardInput& keys = world.resource_mut<KeyboardInput>();
      if (event.type == SDL_KEYDOWN) {
        keys.press(code);
      } else {
        keys.release(code);
      }
      return;
    }
    case SDL_TEXTINPUT: {
      // The length is bounded by SDL's fixed-size array, so the read stays inside it even without
      // a terminating zero.
      std::string_view text(event.text.text, strnlen(event.text.text, sizeof event.text.text));
      append_code_points(world.resource_mut<TypedCharacters>().chars, text);
      return;
    }
    case SDL_WINDOWEVENT:
      handle_window_event(world, event.window);
      return;
    case SDL_QUIT:
      // The system asks the program to end: a close request for every window.
      for (const OpenWindow& w : windows) world.write_message(WindowCloseRequested{w.entity});
      return;
    case SDL_CONTROLLERDEVICEADDED:
      // In this event `which` is a device index, as SDL_GameControllerOpen() expects; in the
      // removal event below it is an instance id, as stored in Pad::id.
      add_pad(world, event.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      remove_pad(world, event.cdevice.which);
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      std::optional<GamepadButton> button = gamepad_button(event.cbutton.button);
      // An unmapped button, an unknown pad and a missing Gamepad component all end in null here.
      Gamepad* state = button ? pad_state(world, event.cbutton.which) : nullptr;
      if (state == nullptr) return;
      if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        state->buttons.press(*button);
      } else {
        state->buttons.release(*button);
      }
      return;
    }
    case SDL_CONTROLLERAXISMOTION:
      axis_motion(world, event.caxis);
      return;
    default:
      return;
  }
}

void Platform::Impl::handle_window_event(World& world, const SDL_WindowEvent& event) {
  // Events can still be queued for a window that update_windows() has already destroyed, so an
  // unknown id is ignored.
  OpenWindow* open = find_window(event.windowID);
  if (open == nullptr) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // Only a message is written; the SDL window stays until its entity or Window component is
      // gone and update_windows() runs.
      world.write_message(WindowCloseRequested{open->entity});
      return;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      const Window* window = world.get<Window>(open->entity);
      if (window == nullptr) return;
      auto logical = [&](Sint32 pixels) {
        // Turns pixels into logical units: 1280 pixels at a scale of 1.5 give 853.33, stored as
        // 853. A result outside 1 to 65535, or not a number, becomes 1.
        double value = std::round(static_cast<double>(std::max<Sint32>(pixels, 1)) /
                                  static_cast<double>(window->scale_factor));
        return value >= 1.0 && value <= 65535.0 ? static_cast<std::uint32_t>(value) : 1u;
      };
      std::uint32_t width = logical(event.data1);
      std::uint32_t height = logical(event.data2);
      // `applied` is changed along with the component. Otherwise update_windows() would take the
      // user's resize for a new setting and resize the window again, to the rounded size.
      open->applied.width = width;
      open->applied.height = height;
      // Mutable access is taken only when the size differs, so an event that repeats the current
      // size does not mark the Window as changed.
      if (window->width != width || window->height != height) {
        Window* live = world.get_mut<Window>(open->entity);
        live->width = width;
        live->height = height;
      }
      return;
    }
    default:
      return;
  }
}

// ---- Gamepads ----

void Platform::Impl::add_pad(World& world, int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (controller == nullptr) {
    world.warn(fmt::format("gamepad {} could not be opened: {}", device_index, SDL_GetError()));
    return;
  }
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
  SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  if (find_pad(id) != nullptr) {
    // Already open (SDL reports the pads present at start once more).
    SDL_GameControllerClose(controller);
    return;
  }

  DeviceIdentity identity;
  SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
  std::memcpy(identity.guid.data(), guid.data, identity.guid.size());
  // SDL returns null when the device has no serial; the GUID then has to identify it alone.
  if (const char* serial = SDL_GameControllerGetSerial(controller)) identity.serial = serial;

  Gamepad state;
  if (const char* name = SDL_GameControllerName(controller); name != nullptr && *name != '\0') {
    state.name = name;
  }
  // SDL reports 0 for an unknown vendor, in which case vendor_id is left as it was.
  if (Uint16 vendor = SDL_GameControllerGetVendor(controller); vendor != 0) {
    state.vendor_id = vendor;
  }

  // The same device plugged in again gets its entity back, unless that
  // entity is gone or stands for another connected pad.
  Entity entity{};
  // Two pads of one model without serials share an identity. While the first is connected its
  // entity is passed over, so the second takes another matching entry or a new entity.
  for (const auto& [known, e] : known_pads) {
    if (known == identity && world.contains(e) && find_pad(e) == nullptr &&
        !world.has<Gamepad>(e)) {
      entity = e;
      break;
    }
  }
  if (entity.is_null()) {
    entity = world.spawn();
    known_pads.emplace_back(identity, entity);
  }
  world.insert(entity, std::move(state));
  pads.push_back(Pad{entity, controller, id, {}, 0, 0, std::nullopt});
}

void Platform::Impl::remove_pad(World& world, SDL_JoystickID id) {
  auto it = std::find_if(pads.begin(), pads.end(), [&](const Pad& p) { return p.id == id; });
  if (it == pads.end()) return;
  // Only the component goes; the entity lives on so that add_pad() can hand it out again through
  // known_pads.
  if (world.contains(it->entity)) world.remove<Gamepad>(it->entity);
  SDL_GameControllerClose(it->controller);
  pads.erase(it);
}

void Platform::Impl::axis_motion(World& world, const SDL_ControllerAxisEvent& event) {
  Pad* pad = find_pad(event.which);
  if (pad == nullptr) return;
  Gamepad* state = world.get_mut<Gamepad>(pad->entity);
  if (state == nullptr) return;
  float value = stick_value(event.value);
  // A value between the two thresholds calls neither press nor release, which keeps the earlier
  // state.
  auto trigger = [&](GamepadButton button) {
    if (value >= kTriggerPress) {
      state->buttons.press(button);
    } else if (value < kTriggerRelease) {
      state->buttons.release(button);
    }
  };
  switch (event.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      state->left_stick.x = value;
      return;
    case SDL_CONTROLLER_AXIS_LEFTY:
      // SDL's vertical axis grows downwards; the sign is turned so that pushing the stick up gives
      // a positive y.
      state->left_stick.y = -value;
      return;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      state->right_stick.x = value;
      return;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      state->right_stick.y = -value;
      return;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      trigger(GamepadButton::kLeftTrigger);
      return;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      trigger(GamepadButton::kRightTrigger);
      return;
    default:
      return;
  }
}

// Collects new requests, drops finished ones and sends each pad the sum of the rest. It has to be
// called repeatedly, since a short strong request ending inside a longer weak one lowers the level
// only when a later call recomputes it.
void Platform::update_rumble(World& world, nanoseconds now) {
  Impl& impl = *impl_;
  if (const Messages<GamepadRumbleRequest>* queue =
          world.get_resource<Messages<GamepadRumbleRequest>>()) {
    for (const GamepadRumbleRequest& request : impl.rumble_cursor.read(*queue)) {
      Impl::Pad* pad = impl.find_pad(request.gamepad);
      if (pad == nullptr) continue;
      // Clearing the list is enough to stop the motors: the loop below then computes levels of 0
      // and sends them.
      if (request.kind == GamepadRumbleRequest::Kind::kStop) {
        pad->rumbles.clear();
      } else if (request.duration > nanoseconds::zero()) {
        // A duration too long for the clock lasts as long as the clock can count.
        nanoseconds end = request.duration < nanoseconds::max() - now ? now + request.duration
                                                                      : nanoseconds::max();
        // Requests with a zero or negative duration never get here. The others are added beside
        // those already running, not put in their place.
        pad->rumbles.push_back(Rumble{end, clamp_intensity(request.intensity.strong_motor),
                                      clamp_intensity(request.intensity.weak_motor)});
      }
    }
  }
  for (Impl::Pad& pad : impl.pads) {
    std::erase_if(pad.rumbles, [&](const Rumble& r) { return r.end <= now; });
    float strong = 0.0f;
    float weak = 0.0f;
    std::optional<nanoseconds> end;
    for (const Rumble& r : pad.rumbles) {
      strong += r.strong;
      weak += r.weak;
      // The pad rumbles until the last request ends; with no request left, `end` stays empty and
      // the levels are 0.
      end = std::max(end.value_or(r.end), r.end);
    }
    Uint16 strong_level = motor_level(strong);
    Uint16 weak_level = motor_level(weak);
    // The end time is compared too, so a request that only prolongs the rumble at full strength is
    // still sent.
    if (strong_level == pad.sent_strong && weak_level == pad.sent_weak && end == pad.sent_end) {
      continue;
    }
    Uint32 millis = 0;
    if (end) {
      // Finished requests were erased above, so the difference is positive. Rounding up keeps a
      // remainder of 0.3 ms from becoming 0, and the cap keeps a very long one from wrapping round
      // in 32 bits.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(*end - now).count();
      millis = static_cast<Uint32>(std::min<decltype(ms)>(ms, std::numeric_limits<Uint32>::max()));
    }
    // A device without motors refuses; the request is then simply without effect.
    SDL_GameControllerRumble(pad.controller, strong_level, weak_level, millis);
    // Recorded whether or not SDL accepted the call, so a pad without motors is not asked again
    // until its levels or end time change.
    pad.sent_strong = strong_level;
    pad.sent_weak = weak_level;
    pad.sent_end = end;
  }
}

// ---- Windows ----

namespace {

// The display a full-screen window should cover, or none for "where it is".
std::optional<int> chosen_display(MonitorSelection monitor) {
  switch (monitor.kind) {
    case MonitorSelection::Kind::kCurrent:
      return std::nullopt;
    case MonitorSelection::Kind::kPrimary:
      return 0;
    case MonitorSelection::Kind::kIndex:
      // SDL returns a negative count on failure; raised to 0, it makes every index out of range.
      // An index with no display behind it leaves the window where it is.
      if (monitor.index < static_cast<std::uint32_t>(std::max(SDL_GetNumVideoDisplays(), 0))) {
        return static_cast<int>(monitor.index);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// Full-screen modes take effect on the display the window is on, so a window meant for another
// display is moved there first.
void set_mode(SDL_Window* window, WindowMode mode) {
  if (mode.kind == WindowMode::Kind::kWindowed) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  if (std::optional<int> display = chosen_display(mode.monitor);
      display && *display != SDL_GetWindowDisplayIndex(window)) {
    // Leaves full screen before the move, so that the new position applies to an ordinary window.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(*display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(*display));
  }
  if (mode.kind == WindowMode::Kind::kBorderlessFullscreen) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // Exclusive full screen asks for the display's own desktop mode, so the resolution is not
  // switched to fit the window's size.
  SDL_DisplayMode desktop;
  int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
    SDL_SetWindowDisplayMode(window, &desktop);
  }
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

}  // namespace

// Shrinks a size to the usable area, keeping its proportions, and centres it; a size that fits is
// only centred. 2560x1440 in 1920x1040 is limited by its height, as 2560 * 1040 < 1440 * 1920: the
// width becomes 2560 * 1040 / 1440 = 1848, and the 72 spare pixels put x 36 to the right of the
// area's edge.
ScreenRect fit_window(std::uint32_t width, std::uint32_t height, ScreenRect usable) {
  if (usable.width == 0 || usable.height == 0) return {usable.x, usable.y, width, height};
  // 64 bits hold the products of two 32-bit sides below, and a minimum of 1 keeps the divisors
  // from being 0.
  std::uint64_t w = std::max<std::uint32_t>(width, 1);
  std::uint64_t h = std::max<std::uint32_t>(height, 1);
  if (w > usable.width || h > usable.height) {
    // The side that overflows the most decides the scale.
    if (w * usable.height >= h * usable.width) {
      // The height is scaled before w is overwritten, because the formula needs the old width.
      h = std::max<std::uint64_t>(h * usable.width / w, 1);
      w = usable.width;
    } else {
      w = std::max<std::uint64_t>(w * usable.height / h, 1);
      h = usable.height;
    }
  }
  const auto centred = [](std::int32_t start, std::uint32_t room, std::uint64_t size) {
    const std::int64_t spare = static_cast<std::int64_t>(room) - static_cast<std::int64_t>(size);
    return static_cast<std::int32_t>(start + std::max<std::int64_t>(spare, 0) / 2);
  };
  return {centred(usable.x, usable.width, w), centred(usable.y, usable.height, h),
          static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// Destroys windows whose entity or component is gone, then applies changes to open ones and opens
// those still absent. One failure does not stop the others from being handled.
std::expected<void, PlatformError> Platform::update_windows(World& world) {
  Impl& impl = *impl_;
  std::erase_if(impl.windows, [&](const Impl::OpenWindow& w) {
    if (world.contains(w.entity) && world.has<Window>(w.entity)) return false;
    SDL_DestroyWindow(w.window);
    return true;
  });
  // A window that failed to open is tried again once its settings change.
  std::erase_if(impl.failed_windows, [&](const std::pair<Entity, Window>& f) {
    const Window* now = world.contains(f.first) ? world.get<Window>(f.first) : nullptr;
    return now == nullptr || !(*now == f.second);
  });
  std::expected<void, PlatformError> result;
  // Corrected sizes are collected here and written after the query, so components are not modified
  // while it walks them.
  std::vector<std::pair<Entity, Window>> fitted;
  world.query<Entity, const Window&>().each([&](Entity entity, const Window& settings) {
    for (Impl::OpenWindow& open : impl.windows) {
      if (open.entity == entity) {
        if (!(open.applied == settings)) impl.apply_window(open, settings);
        return;
      }
    }
    for (const auto& f : impl.failed_windows) {
      if (f.first == entity) return;
    }
    std::expected<Window, PlatformError> opened = impl.open_window(entity, settings);
    if (!opened) {
      impl.failed_windows.emplace_back(entity, settings);
      // The first error is the one returned; later ones leave only their entry in failed_windows.
      if (result) result = std::unexpected(std::move(opened.error()));
    } else if (!(*opened == settings)) {
      fitted.emplace_back(entity, *opened);
    }
  });
  // A window opened smaller than asked (to fit its screen) reports the size
  // it got, as a resize by the user would.
  for (auto& [entity, window] : fitted) *world.get_mut<Window>(entity) = std::move(window);
  return result;
}

std::expected<Window, PlatformError> Platform::Impl::open_window(Entity entity,
                                                                 const Window& settings) {
  // Created hidden and shown at the end, so the window does not appear before its full-screen mode
  // is set.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (options.vulkan) flags |= SDL_WINDOW_VULKAN;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  Window opened = settings;
  if (settings.mode.kind != WindowMode::Kind::kWindowed) {
    if (std::optional<int> display = chosen_display(settings.mode.monitor)) {
      x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(*display));
    }
  } else if (std::optional<ScreenRect> area = usable_area()) {
    // A window larger than its screen would show only part of the picture.
    const ScreenRect place =
        fit_window(settings.physical_width(), settings.physical_height(), *area);
    if (place.width != settings.physical_width() || place.height != settings.physical_height()) {
      const auto logical = [&](std::uint32_t pixels) {
        // Rounds down, because rounding up could exceed the area again: 1041 pixels at a scale of
        // 2 give 520, which is 1040 pixels, while 521 would need 1042.
        const double value = std::floor(static_cast<double>(pixels) /
                                        static_cast<double>(settings.scale_factor));
        return value >= 1.0 && value <= 65535.0 ? static_cast<std::uint32_t>(value) : 1u;
      };
      opened.width = logical(place.width);
      opened.height = logical(place.height);
    }
    x = place.x;
    y = place.y;
  }
  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), x, y,
                                        static_cast<int>(opened.physical_width()),
                                        static_cast<int>(opened.physical_height()), flags);
  if (window == nullptr) {
    return std::unexpected(sdl_error(fmt::format("could not open window \"{}\"", settings.title)));
  }
  if (settings.mode.kind != WindowMode::Kind::kWindowed) set_mode(window, settings.mode);
  SDL_ShowWindow(window);
  // Stores the size actually opened, not the one asked for. update_windows() writes the same
  // values to the component, so its next comparison finds nothing to apply.
  windows.push_back(OpenWindow{entity, window, SDL_GetWindowID(window), opened});
  return opened;
}

std::optional<ScreenRect> Platform::Impl::usable_area() {
  // The drivers without a screen report a made-up desktop: nothing to fit.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) == "dummy" ||
      std::string_view(driver) == "offscreen") {
    return std::nullopt;
  }
  SDL_Rect area;
  // Asks about display 0, the one that also counts as primary in chosen_display(). A failed call
  // or an empty rectangle means no fitting, and SDL centres the window.
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) return std::nullopt;
  return ScreenRect{area.x, area.y, static_cast<std::uint32_t>(area.w),
                    static_cast<std::uint32_t>(area.h)};
}

void Platform::Impl::apply_window(OpenWindow& open, const Window& settings) {
  Window& applied = open.applied;
  if (applied.title != settings.title) SDL_SetWindowTitle(open.window, settings.title.c_str());
  if (applied.resizable != settings.resizable) {
    SDL_SetWindowResizable(open.window, settings.resizable ? SDL_TRUE : SDL_FALSE);
  }
  if (applied.mode != settings.mode) set_mode(open.window, settings.mode);
  // Compared in physical pixels, so a new scale factor resizes the window even when the logical
  // width and height stay the same.
  if (applied.physical_width() != settings.physical_width() ||
      applied.physical_height() != settings.physical_height()) {
    SDL_SetWindowSize(open.window, static_cast<int>(settings.physical_width()),
                      static_cast<int>(settings.physical_height()));
  }
  // Without this copy the same differences would be found and sent again on the next update.
  applied = settings;
}

}  // namespace zef::engine
