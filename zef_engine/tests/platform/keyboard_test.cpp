/*
 * Checks the path from SDL key and text events to the KeyboardInput and TypedCharacters resources.
 * Tests push events onto SDL's queue and then call pump, which handles one frame's worth and
 * refreshes the just-pressed, just-released and typed-text state. Held keys carry over from frame
 * to frame until their release arrives. Key codes have fixed numbers and names, and those are
 * tested on their own without a platform.
 */
#include "zef/engine/platform/keyboard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sdl_fixture.hpp"

namespace zef::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PlatformTest;

// Gives the numeric value of a key, so codes can be compared with the numbers in the tables below.
int number(KeyCode key) {
  return static_cast<int>(key);
}

std::vector<int> numbers(const std::vector<KeyCode>& keys) {
  std::vector<int> out;
  for (KeyCode k : keys) out.push_back(number(k));
  return out;
}

// Samples entries across the range. Inserting or removing a key in the enum would shift the
// numbers after it and break these pairs.
TEST(KeyNames, NumbersAndNamesFollowTheFixedList) {
  struct Case {
    int code;
    const char* name;
  };
  for (const Case& c :
       {Case{0, "Unidentified"}, Case{1, "Backquote"}, Case{6, "Digit0"}, Case{20, "KeyA"},
        Case{45, "KeyZ"}, Case{51, "AltLeft"}, Case{58, "Enter"}, Case{61, "ShiftLeft"},
        Case{63, "Space"}, Case{83, "ArrowUp"}, Case{93, "Numpad8"}, Case{102, "NumpadEnter"},
        Case{115, "Escape"}, Case{156, "Select"}, Case{160, "F1"}, Case{161, "F2"}, Case{168, "F9"},
        Case{194, "F35"}}) {
    EXPECT_EQ(keyboard::key_name(static_cast<KeyCode>(c.code)), c.name) << c.code;
  }
}

// Spells out the names a binding may use and looks for each among the names of all key codes.
TEST(KeyNames, EveryBindableKeyHasItsCodeNameOnce) {
  std::vector<std::string> bindable;
  for (char c = 'A'; c <= 'Z'; ++c) bindable.push_back(std::string("Key") + c);
  for (char c = '0'; c <= '9'; ++c) bindable.push_back(std::string("Digit") + c);
  for (char c = '0'; c <= '9'; ++c) bindable.push_back(std::string("Numpad") + c);
  for (const char* n : {"ArrowUp",
                        "ArrowDown",
                        "ArrowLeft",
                        "ArrowRight",
                        "Space",
                        "Enter",
                        "Tab",
                        "Backspace",
                        "ShiftLeft",
                        "ShiftRight",
                        "ControlLeft",
                        "ControlRight",
                        "AltLeft",
                        "AltRight",
                        "Comma",
                        "Period",
                        "Slash",
                        "Semicolon",
                        "Quote",
                        "BracketLeft",
                        "BracketRight",
                        "Backslash",
                        "Minus",
                        "Equal",
                        "Backquote",
                        "Insert",
                        "Delete",
                        "Home",
                        "End",
                        "PageUp",
                        "PageDown",
                        "NumpadAdd",
                        "NumpadSubtract",
                        "NumpadMultiply",
                        "NumpadDivide",
                        "NumpadDecimal",
                        "NumpadEnter"}) {
    bindable.push_back(n);
  }
  // A multiset keeps duplicates, so its size differs from that of the set below as soon as two
  // codes share a name. It also lets the count for each name be exactly one.
  std::multiset<std::string> names;
  for (std::size_t i = 0; i < kKeyCodeCount; ++i) {
    names.insert(std::string(keyboard::key_name(static_cast<KeyCode>(i))));
  }
  EXPECT_EQ(names.size(), std::set<std::string>(names.begin(), names.end()).size());
  for (const std::string& n : bindable) EXPECT_EQ(names.count(n), 1u) << n;
}

// Each key is pressed in one frame and released in the next, and its code has to be the only one
// reported each time.
TEST_F(PlatformTest, KeyEventsGiveTheFixedKeyCodes) {
  struct Case {
    SDL_Scancode scancode;
    int code;
  };
  // The mapping is not a constant offset: SDL puts 0 after 9, while here 0 is 6, just before 1 at
  // 7. Up is 83 and down is 80, though SDL has them next to each other.
  for (const Case& c : {Case{SDL_SCANCODE_LSHIFT, 61},     Case{SDL_SCANCODE_RSHIFT, 62},
                        Case{SDL_SCANCODE_F1, 160},        Case{SDL_SCANCODE_F2, 161},
                        Case{SDL_SCANCODE_F9, 168},        Case{SDL_SCANCODE_F12, 171},
                        Case{SDL_SCANCODE_F13, 172},       Case{SDL_SCANCODE_F24, 183},
                        Case{SDL_SCANCODE_A, 20},          Case{SDL_SCANCODE_Z, 45},
                        Case{SDL_SCANCODE_0, 6},           Case{SDL_SCANCODE_1, 7},
                        Case{SDL_SCANCODE_9, 15},          Case{SDL_SCANCODE_KP_0, 85},
                        Case{SDL_SCANCODE_KP_8, 93},       Case{SDL_SCANCODE_KP_ENTER, 102},
                        Case{SDL_SCANCODE_KP_PERIOD, 100}, Case{SDL_SCANCODE_RETURN, 58},
                        Case{SDL_SCANCODE_SPACE, 63},      Case{SDL_SCANCODE_ESCAPE, 115},
                        Case{SDL_SCANCODE_UP, 83},         Case{SDL_SCANCODE_DOWN, 80},
                        Case{SDL_SCANCODE_LCTRL, 56},      Case{SDL_SCANCODE_GRAVE, 1},
                        Case{SDL_SCANCODE_APOSTROPHE, 48}, Case{SDL_SCANCODE_NONUSBACKSLASH, 17},
                        Case{SDL_SCANCODE_NONUSHASH, 2},   Case{SDL_SCANCODE_SELECT, 156},
                        Case{SDL_SCANCODE_PAGEDOWN, 78}}) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    push_key(c.scancode, true);
    pump();
    const KeyboardInput& keys = world_.resource<KeyboardInput>();
    // Expecting exactly one element also shows that the key of the previous case has left the set.
    EXPECT_THAT(numbers(keys.get_just_pressed()), ElementsAre(c.code));
    EXPECT_THAT(numbers(keys.get_pressed()), ElementsAre(c.code));
    push_key(c.scancode, false);
    pump();
    EXPECT_THAT(numbers(keys.get_just_released()), ElementsAre(c.code));
    EXPECT_THAT(keys.get_pressed(), IsEmpty());
  }
}

TEST_F(PlatformTest, KeysWithoutACodeNameAreNotReported) {
  // Neither of these keys has a code here. They must not fall back to Unidentified either, since
  // that would leave something pressed.
  push_key(SDL_SCANCODE_KP_XOR, true);
  push_key(SDL_SCANCODE_APP1, true);
  pump();
  EXPECT_TRUE(world_.resource<KeyboardInput>().none_pressed());
  EXPECT_TRUE(world_.resource<KeyboardInput>().none_just_pressed());
}

TEST_F(PlatformTest, HeldKeysStayHeldWhileJustPressedLastsOneFrame) {
  push_key(SDL_SCANCODE_A, true);
  pump();
  // The reference is kept across the later pumps, so this test relies on pump changing the
  // resource in place.
  const KeyboardInput& keys = world_.resource<KeyboardInput>();
  EXPECT_TRUE(keys.just_pressed(KeyCode::kKeyA));

  // Held, with the system's key repeat: no new press.
  push_key(SDL_SCANCODE_A, true, true);
  pump();
  EXPECT_TRUE(keys.pressed(KeyCode::kKeyA));
  EXPECT_FALSE(keys.just_pressed(KeyCode::kKeyA));

  // Tapped within one frame: pressed and released in that frame, not held.
  push_key(SDL_SCANCODE_B, true);
  push_key(SDL_SCANCODE_B, false);
  pump();
  EXPECT_TRUE(keys.just_pressed(KeyCode::kKeyB));
  EXPECT_TRUE(keys.just_released(KeyCode::kKeyB));
  EXPECT_FALSE(keys.pressed(KeyCode::kKeyB));
  EXPECT_THAT(keys.get_pressed(), ElementsAre(KeyCode::kKeyA));

  // With no events waiting, a frame still has to empty the two one-frame sets, and it must leave A
  // held.
  pump();
  EXPECT_TRUE(keys.none_just_pressed());
  EXPECT_TRUE(keys.none_just_released());
  EXPECT_TRUE(keys.pressed(KeyCode::kKeyA));
}

TEST_F(PlatformTest, QuietFramesLeaveTheKeyboardUnchanged) {
  pump();
  // The first pump may write to the resource, so the change baseline is moved past it; from here
  // on only later writes count as changes.
  world_.clear_trackers();
  world_.set_last_change_tick(world_.increment_change_tick());
  pump();
  // A pump with no keys to report and nothing to clear must not take the resource for writing, or
  // systems that wait for a change would run every frame.
  EXPECT_FALSE(world_.is_resource_changed<KeyboardInput>());
  push_key(SDL_SCANCODE_Q, true);
  pump();
  EXPECT_TRUE(world_.is_resource_changed<KeyboardInput>());
}

TEST_F(PlatformTest, TypedTextLastsOneFrame) {
  // Three text events arrive in one frame and are joined in order. Together they cover UTF-8
  // sequences of one, two, three and four bytes.
  push_text("a\xC3\xA9");
  push_text("\xE2\x82\xAC\xF0\x9F\x98\x80");
  // The byte FF cannot occur in UTF-8. It becomes one replacement character, and decoding goes on
  // with the y after it.
  push_text("x\xFFy");
  pump();
  // Characters are stored as whole code points, so the three events give seven elements however
  // many bytes each one took.
  EXPECT_EQ(world_.resource<TypedCharacters>().chars, U"a\u00e9\u20ac\U0001F600x\uFFFDy");
  pump();
  EXPECT_THAT(world_.resource<TypedCharacters>().chars, IsEmpty());
}

}  // namespace
}  // namespace zef::engine
