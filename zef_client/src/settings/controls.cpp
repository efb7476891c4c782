/*
 * Holds the table of pad actions with their default keys and edits the key lists a player assigns
 * to them. An action is known by its row index in memory and by its name in settings, so the two
 * conversion functions translate between indexes with key codes and names with key names. Loading
 * starts from the defaults and overrides them, while rebinding and resetting take a key away from
 * its former action.
 */
#include "zef/client/settings/controls.hpp"

#include <algorithm>
#include <string>

#include "zef/base/fault.hpp"

namespace zef::client::controls {

namespace {

using K = KeyCode;

// Row order is the action index, and bindings.keys uses the same order. The first string is the
// settings key, so changing it makes saved entries for that action go unfound. The number after
// the key list says how many of its slots are used.
constexpr Action kActions[kActionCount] = {
    {"up", "Up", {K::kArrowUp, K::kKeyW}, 2, 2},
    {"down", "Down", {K::kArrowDown, K::kKeyS}, 2, 3},
    {"left", "Left", {K::kArrowLeft, K::kKeyA}, 2, 0},
    {"right", "Right", {K::kArrowRight, K::kKeyD}, 2, 1},
    {"cross", "Cross (attack)", {K::kSpace, K::kKeyK}, 2, 13},
    {"circle", "Circle (magic)", {K::kKeyE, K::kKeyL}, 2, 11},
    {"triangle", "Triangle (turbo)", {K::kShiftLeft, K::kKeyI}, 2, 12},
    {"square", "Square", {K::kKeyQ, K::kKeyJ}, 2, 10},
    {"l1", "L1 (dash)", {K::kKeyZ}, 1, 8},
    {"l2", "L2 (team move)", {K::kKeyX}, 1, 9},
    {"r1", "R1 (strafe)", {K::kControlLeft}, 1, 18},
    {"r2", "R2", {K::kKeyV}, 1, 19},
    {"start", "Start", {K::kEnter}, 1, 20},
    {"select", "Select", {K::kTab}, 1, 21},
    {"rstick_up", "Right stick up", {K::kNumpad8}, 1, 16},
    {"rstick_down", "Right stick down", {K::kNumpad2}, 1, 17},
    {"rstick_left", "Right stick left", {K::kNumpad4}, 1, 14},
    {"rstick_right", "Right stick right", {K::kNumpad6}, 1, 15},
};

constexpr KeyCode kBindable[] = {
    K::kKeyA,         K::kKeyB,          K::kKeyC,         K::kKeyD,           K::kKeyE,
    K::kKeyF,         K::kKeyG,          K::kKeyH,         K::kKeyI,           K::kKeyJ,
    K::kKeyK,         K::kKeyL,          K::kKeyM,         K::kKeyN,           K::kKeyO,
    K::kKeyP,         K::kKeyQ,          K::kKeyR,         K::kKeyS,           K::kKeyT,
    K::kKeyU,         K::kKeyV,          K::kKeyW,         K::kKeyX,           K::kKeyY,
    K::kKeyZ,         K::kDigit0,        K::kDigit1,       K::kDigit2,         K::kDigit3,
    K::kDigit4,       K::kDigit5,        K::kDigit6,       K::kDigit7,         K::kDigit8,
    K::kDigit9,       K::kArrowUp,       K::kArrowDown,    K::kArrowLeft,      K::kArrowRight,
    K::kSpace,        K::kEnter,         K::kTab,          K::kBackspace,      K::kShiftLeft,
    K::kShiftRight,   K::kControlLeft,   K::kControlRight, K::kAltLeft,        K::kAltRight,
    K::kComma,        K::kPeriod,        K::kSlash,        K::kSemicolon,      K::kQuote,
    K::kBracketLeft,  K::kBracketRight,  K::kBackslash,    K::kMinus,          K::kEqual,
    K::kBackquote,    K::kInsert,        K::kDelete,       K::kHome,           K::kEnd,
    K::kPageUp,       K::kPageDown,      K::kNumpad0,      K::kNumpad1,        K::kNumpad2,
    K::kNumpad3,      K::kNumpad4,       K::kNumpad5,      K::kNumpad6,        K::kNumpad7,
    K::kNumpad8,      K::kNumpad9,       K::kNumpadAdd,    K::kNumpadSubtract, K::kNumpadMultiply,
    K::kNumpadDivide, K::kNumpadDecimal, K::kNumpadEnter,
};
// Catches a key dropped or added by accident; change the number together with the list.
static_assert(std::size(kBindable) == 83);

void check_action(std::size_t action) {
  ZEF_ASSERT(action < kActionCount, "action index " + std::to_string(action) + " above 17");
}

bool holds(std::span<const KeyCode> list, KeyCode key) {
  return std::ranges::find(list, key) != list.end();
}

bool held_by_any(const Bindings& bindings, KeyCode key) {
  return std::ranges::any_of(bindings.keys, [&](const auto& list) { return holds(list, key); });
}

}  // namespace

std::span<const Action, kActionCount> actions() {
  return kActions;
}

std::span<const KeyCode> bindable_keys() {
  return kBindable;
}

bool is_bindable(KeyCode key) {
  return holds(kBindable, key);
}

std::vector<KeyCode> default_keys(std::size_t action) {
  check_action(action);
  const Action& a = kActions[action];
  // The count cuts off unused slots: l1 has a count of 1, so the result is just Z, while up gives
  // ArrowUp and W.
  return {a.default_keys.begin(), a.default_keys.begin() + a.default_key_count};
}

Bindings default_bindings() {
  Bindings bindings;
  for (std::size_t i = 0; i < kActionCount; ++i) {
    bindings.keys[i] = default_keys(i);
  }
  return bindings;
}

// Searches only the bindable keys, so the name of any other key gives nullopt, just like an
// unknown name.
std::optional<KeyCode> key_from_name(std::string_view name) {
  for (const KeyCode key : kBindable) {
    if (engine::keyboard::key_name(key) == name) return key;
  }
  return std::nullopt;
}

Bindings bindings_from_settings(const KeyMap& keys) {
  Bindings bindings = default_bindings();
  for (std::size_t i = 0; i < kActionCount; ++i) {
    const auto found = keys.find(std::string(kActions[i].name));
    // An action missing from the settings keeps its defaults.
    if (found == keys.end()) continue;
    std::vector<KeyCode> list;
    for (const std::string& name : found->second) {
      if (const auto key = key_from_name(name)) list.push_back(*key);
    }
    // Unknown names were skipped above. If none was usable, or the saved list was empty, the
    // defaults stay: {"bogus", name of F} gives just F, {"bogus"} changes nothing.
    if (!list.empty()) bindings.keys[i] = std::move(list);
  }
  return bindings;
}

KeyMap keys_map(const Bindings& bindings) {
  KeyMap map;
  for (std::size_t i = 0; i < kActionCount; ++i) {
    // Indexing creates the entry, so an action with no keys is still written, as an empty list.
    std::vector<std::string>& names = map[std::string(kActions[i].name)];
    for (const KeyCode key : bindings.keys[i]) {
      names.emplace_back(engine::keyboard::key_name(key));
    }
  }
  return map;
}

// The span views the list inside bindings and owns nothing, so it must not outlive bindings or be
// used after that list changes. An unknown action name gives an empty span.
std::span<const KeyCode> action_keys(const Bindings& bindings, std::string_view action) {
  for (std::size_t i = 0; i < kActionCount; ++i) {
    if (kActions[i].name == action) return bindings.keys[i];
  }
  return {};
}

void bind_key(Bindings& bindings, std::size_t action, KeyCode key) {
  check_action(action);
  // The key leaves every list first, including the target's own, which is then replaced as a
  // whole: binding F to up drops both ArrowUp and W.
  for (auto& list : bindings.keys) {
    std::erase(list, key);
  }
  bindings.keys[action] = {key};
  for (std::size_t i = 0; i < kActionCount; ++i) {
    // Losing the key may have emptied another action, which then gets back those defaults that no
    // action holds. If l1 had only F and F goes to cross, l1 returns to Z, provided Z is free.
    // Checking against the live bindings keeps a fallback from taking a key in use, the new one
    // included.
    if (!bindings.keys[i].empty()) continue;
    for (const KeyCode fallback : default_keys(i)) {
      if (!held_by_any(bindings, fallback)) bindings.keys[i].push_back(fallback);
    }
  }
}

void reset_action(Bindings& bindings, std::size_t action) {
  check_action(action);
  bindings.keys[action] = default_keys(action);
  for (std::size_t i = 0; i < kActionCount; ++i) {
    // The action itself is skipped, or the loop would erase the defaults just restored. Elsewhere
    // they are removed: if W had moved to square, resetting up takes it back from there.
    if (i == action) continue;
    for (const KeyCode key : bindings.keys[action]) {
      std::erase(bindings.keys[i], key);
    }
  }
}

}  // namespace zef::client::controls
