// Keyboard bindings of player 1.
//
// Each of the 18 console pad controls (d-pad, face and shoulder buttons,
// start, select and the right stick's four directions) is an action with a
// list of keys. The "keys" map of the settings stores the lists by action
// name as the keys' W3C code names; only 83 keys can be bound or named there.
// Gamepads are not rebindable: their mapping is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zef/client/settings/settings.hpp"
#include "zef/engine/platform/keyboard.hpp"

namespace zef::client::controls {

using engine::KeyCode;

inline constexpr std::size_t kActionCount = 18;

struct Action {
  std::string_view name;   // the key in the settings' map
  std::string_view label;  // the keys page's text
  std::array<KeyCode, 2> default_keys;
  std::uint8_t default_key_count;
  std::uint8_t console_button;  // the button of the console pad record it presses
};

// The actions in their fixed order; the index is the action index.
std::span<const Action, kActionCount> actions();

// The 83 keys that can be bound, in their fixed order.
std::span<const KeyCode> bindable_keys();

bool is_bindable(KeyCode key);

// The keys of each action, in action order. A key may stand in several
// lists when the settings file put it there.
struct Bindings {
  std::array<std::vector<KeyCode>, kActionCount> keys;

  bool operator==(const Bindings&) const = default;
};

Bindings default_bindings();

// A copy of one action's default keys; an index above 17 is a fault.
std::vector<KeyCode> default_keys(std::size_t action);

// The bindable key of exactly that code name, or none.
std::optional<KeyCode> key_from_name(std::string_view name);

// The defaults, with each action named in the map whose names give at least
// one bindable key taking those keys (in order, duplicates kept). Unknown
// names and action names are dropped silently.
Bindings bindings_from_settings(const KeyMap& keys);

// All 18 actions with the code names of their keys.
KeyMap keys_map(const Bindings& bindings);

// The keys of the named action; an unknown name gives none.
std::span<const KeyCode> action_keys(const Bindings& bindings, std::string_view action);

// Makes `key` the action's only key and takes it from every other action;
// each action left without keys gets back those of its default keys that no
// action holds. An index above 17 is a fault.
void bind_key(Bindings& bindings, std::size_t action, KeyCode key);

// Gives the action its default keys and takes them from every other action;
// lists emptied by this stay empty. An index above 17 is a fault.
void reset_action(Bindings& bindings, std::size_t action);

}  // namespace zef::client::controls
