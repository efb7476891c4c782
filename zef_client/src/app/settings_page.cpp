/*
 * Runs the settings page: run_settings_page copies the page, settings and bindings out of the
 * world, applies scripted settings, function keys and overlay input to the copies, then writes
 * back what changed and stores the settings. overlay_events turns presses into the page's event
 * codes, or into a single raw key while the page is capturing one. The page must run before the
 * systems that would otherwise act on the same presses, because it clears them once it has read
 * them.
 */
#include "zef/client/app/settings_page.hpp"

#include <array>
#include <initializer_list>
#include <utility>

#include "zef/client/app/harness.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

using engine::GamepadButton;
using engine::KeyCode;
namespace enhance = client::enhance;

struct PadEvent {
  std::uint32_t event;
  std::initializer_list<GamepadButton> buttons;
};
struct KeyEvent {
  std::uint32_t event;
  std::initializer_list<KeyCode> keys;
};

const std::array<PadEvent, 6> kPadEvents{{
    {enhance::kInputUp, {GamepadButton::kDPadUp}},
    {enhance::kInputDown, {GamepadButton::kDPadDown}},
    {enhance::kInputLeft, {GamepadButton::kDPadLeft}},
    {enhance::kInputRight, {GamepadButton::kDPadRight}},
    {enhance::kInputActivate, {GamepadButton::kSouth}},
    {enhance::kInputBack, {GamepadButton::kEast, GamepadButton::kNorth}},
}};

const std::array<KeyEvent, 7> kKeyEvents{{
    {enhance::kInputUp, {KeyCode::kArrowUp, KeyCode::kKeyW}},
    {enhance::kInputDown, {KeyCode::kArrowDown, KeyCode::kKeyS}},
    {enhance::kInputLeft, {KeyCode::kArrowLeft, KeyCode::kKeyA}},
    {enhance::kInputRight, {KeyCode::kArrowRight, KeyCode::kKeyD}},
    {enhance::kInputActivate, {KeyCode::kEnter, KeyCode::kSpace, KeyCode::kNumpadEnter}},
    {enhance::kInputBack, {KeyCode::kEscape}},
    {enhance::kInputDefault, {KeyCode::kBackspace, KeyCode::kDelete}},
}};

// The search stops at the first button found, so East and North pressed together give one Back,
// unlike the keys, where each pressed key counts.
bool any_pad(engine::World& world, std::initializer_list<GamepadButton> buttons) {
  for (GamepadButton b : buttons) {
    if (any_pad_just_pressed(world, b)) return true;
  }
  return false;
}

// Nothing held: no key, and no button of an admitted gamepad.
bool all_released(engine::World& world, const std::optional<std::string>& gamepad_only) {
  // A world without a keyboard resource counts as having no key down.
  if (const auto* keys = world.get_resource<engine::KeyboardInput>();
      keys != nullptr && !keys->none_pressed()) {
    return false;
  }
  for (auto [pad] : world.query<const engine::Gamepad&>()) {
    if (gamepad_admitted(gamepad_only, pad.name) && !pad.buttons.none_pressed()) {
      return false;
    }
  }
  return true;
}

// The working copies of the settings and bindings, written back on change.
struct Working {
  client::Settings settings;
  client::controls::Bindings bindings;
  bool settings_changed = false;
  bool bindings_changed = false;
};

// The harness's "settings" objects due at `step`, merged one after another.
void apply_scripted(const TestHarness& harness, std::uint64_t step, Working& work) {
  for (const nlohmann::json* action : due_actions(harness, step, false)) {
    const auto member = action->find("settings");
    if (member == action->end() || !member->is_object()) continue;
    // The action's members are laid over the full current settings, so names it leaves out keep
    // their values. Each action starts from the result of the one before it.
    nlohmann::json merged = client::settings_to_json(work.settings);
    if (!merged.is_object()) continue;
    for (const auto& [name, value] : member->items()) merged[name] = value;
    // An object that cannot be read back as settings is skipped whole, leaving the working copies
    // as they were.
    auto read = client::settings_from_json(merged);
    if (!read) continue;
    read->normalise();
    // The bindings are derived from the new settings before these are moved from on the next line.
    work.bindings = client::controls::bindings_from_settings(read->keys);
    work.settings = std::move(*read);
    work.settings_changed = true;
    work.bindings_changed = true;
  }
}

void clear_presses(engine::World& world) {
  if (world.has_resource<engine::KeyboardInput>()) {
    world.resource_mut<engine::KeyboardInput>().clear_just_pressed();
  }
  for (auto [pad] : world.query<engine::Gamepad&>()) pad.buttons.clear_just_pressed();
}

}  // namespace

bool any_pad_just_pressed(engine::World& world, GamepadButton button) {
  for (auto [pad] : world.query<const engine::Gamepad&>()) {
    if (pad.buttons.just_pressed(button)) return true;
  }
  return false;
}

std::vector<std::uint32_t> overlay_events(engine::World& world, bool capturing) {
  // The reference below may bind to this empty keyboard, so the code after it needs no null
  // checks.
  static const engine::KeyboardInput no_keys;
  const auto* found = world.get_resource<engine::KeyboardInput>();
  const engine::KeyboardInput& keys = found != nullptr ? *found : no_keys;
  std::vector<std::uint32_t> events;
  // While capturing, at most one event is returned. Escape, East and North mean Back and are
  // tested first, so Escape is not delivered as a captured key; otherwise the first pressed key
  // goes out as its raw key code, not as an event code.
  if (capturing) {
    if (keys.just_pressed(KeyCode::kEscape) ||
        any_pad(world, {GamepadButton::kEast, GamepadButton::kNorth})) {
      events.push_back(enhance::kInputBack);
    } else if (const auto pressed = keys.get_just_pressed(); !pressed.empty()) {
      events.push_back(static_cast<std::uint32_t>(pressed.front()));
    }
    return events;
  }
  for (const PadEvent& e : kPadEvents) {
    if (any_pad(world, e.buttons)) events.push_back(e.event);
  }
  // One event for each of its keys pressed: arrow up and W give two Ups.
  for (const KeyEvent& e : kKeyEvents) {
    for (KeyCode key : e.keys) {
      if (keys.just_pressed(key)) events.push_back(e.event);
    }
  }
  return events;
}

void run_settings_page(engine::World& world, SettingsPageMemory& memory,
                       const std::optional<std::string>& gamepad_only, std::ostream& err) {
  const auto* page_now = world.get_resource<enhance::SettingsPage>();
  const auto* settings_now = world.get_resource<client::Settings>();
  const auto* bindings_now = world.get_resource<client::controls::Bindings>();
  if (page_now == nullptr || settings_now == nullptr || bindings_now == nullptr) return;
  // Working on copies lets the end of the function touch the world's resources only where
  // something changed.
  enhance::SettingsPage page = *page_now;
  Working work{*settings_now, *bindings_now};

  // 1: just_closed lasts until every key and button is up.
  if (page.just_closed && all_released(world, gamepad_only)) page.just_closed = false;

  // 2: the harness's settings for a new step.
  if (const PlayState* play = world.get_resource<PlayState>();
      play != nullptr && memory.last_step != play->update_counter) {
    memory.last_step = play->update_counter;
    if (const auto* harness = world.get_resource<TestHarness>()) {
      apply_scripted(*harness, play->update_counter, work);
    }
  }

  // 3: the function keys.
  const auto* keys = world.get_resource<engine::KeyboardInput>();
  const auto pressed = [&](KeyCode key) { return keys != nullptr && keys->just_pressed(key); };
  // F11 and F3 work whether the page is open or not, and their changes are stored like those made
  // on the page.
  if (pressed(KeyCode::kF11)) {
    work.settings.fullscreen = !work.settings.fullscreen;
    work.settings_changed = true;
  }
  if (pressed(KeyCode::kF3)) {
    work.settings.show_fps = !work.settings.show_fps;
    work.settings_changed = true;
  }
  // In the frame where F10 toggles the page the overlay reads no events, and that frame's presses
  // are not cleared.
  if (pressed(KeyCode::kF10)) {
    enhance::toggle_page(page);
  } else if (page.open) {
    // 5-6: the overlay's events; their presses reach no later system.
    for (const std::uint32_t event : overlay_events(world, page.capturing)) {
      // The result does not tell whether the settings or the bindings changed, so both are written
      // back.
      if (enhance::handle_input(page, event, work.settings, work.bindings) ==
          enhance::PageResult::kChanged) {
        work.settings_changed = true;
        work.bindings_changed = true;
      }
    }
    clear_presses(world);
  }

  if (page != *page_now) world.resource_mut<enhance::SettingsPage>() = page;
  if (work.bindings_changed) world.resource_mut<client::controls::Bindings>() = work.bindings;
  // Returning here loses no binding change: bindings_changed is set only together with
  // settings_changed, and the bindings were written just above.
  if (!work.settings_changed) return;
  client::Settings& stored = world.resource_mut<client::Settings>();
  stored = std::move(work.settings);

  // 7: the store.
  const SettingsFolder* folder = world.get_resource<SettingsFolder>();
  // Without a folder the new settings hold in the world but are not stored.
  if (folder == nullptr || !folder->folder) return;
  // A failed save is only reported; the changed settings stay in effect.
  if (auto saved = client::save_settings(stored, *folder->folder); !saved) {
    err << "settings: not stored (" << saved.error().message << ")\n";
  }
}

}  // namespace zef::play
