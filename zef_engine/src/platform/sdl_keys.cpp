/*
 * Maps SDL scancodes to the engine's KeyCode. Runs of keys that SDL numbers one after another are
 * converted by their offset from the first key, all others by a switch. A scancode names a
 * position on the keyboard and not the character printed there, so the result does not depend on
 * the user's layout. The function keeps no state, and it cannot be reversed, because several
 * scancodes share a code.
 */
#include "sdl_keys.hpp"

namespace zef::engine::sdl {

// The range tests come first and return, so the switch sees only what they leave over. On a German
// keyboard the key that types z sits where a US one has Y, and it gives kKeyY.
KeyCode key_code(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // Needs the letters in KeyCode to follow each other from A to Z as they do in SDL.
    // SDL_SCANCODE_C lies 2 after SDL_SCANCODE_A, so it becomes the code 2 after kKeyA. The ranges
    // below rest on the same rule.
    return static_cast<KeyCode>(static_cast<int>(KeyCode::kKeyA) + (scancode - SDL_SCANCODE_A));
  }
  // SDL numbers the digit row 1..9, 0.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::kDigit1) + (scancode - SDL_SCANCODE_1));
  }
  // The keypad follows the digit row's order, with 0 after 9, so KP_0 is left to the switch too.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::kNumpad1) +
                                (scancode - SDL_SCANCODE_KP_1));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::kF1) + (scancode - SDL_SCANCODE_F1));
  }
  // SDL does not number F13 directly after F12: F12 is 69 and F13 is 104. One range over F1 to F24
  // would also catch the keys between them, such as Insert and the arrows.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::kF13) + (scancode - SDL_SCANCODE_F13));
  }
  // Punctuation keys are named after the US layout, whatever they type elsewhere.
  switch (scancode) {
    case SDL_SCANCODE_0:
      return KeyCode::kDigit0;
    case SDL_SCANCODE_KP_0:
      return KeyCode::kNumpad0;
    // Only the main Enter key. The keypad's Enter has its own code further down, so a binding
    // meant for both has to test both.
    case SDL_SCANCODE_RETURN:
      return KeyCode::kEnter;
    case SDL_SCANCODE_ESCAPE:
      return KeyCode::kEscape;
    case SDL_SCANCODE_BACKSPACE:
      return KeyCode::kBackspace;
    case SDL_SCANCODE_TAB:
      return KeyCode::kTab;
    case SDL_SCANCODE_SPACE:
      return KeyCode::kSpace;
    case SDL_SCANCODE_MINUS:
      return KeyCode::kMinus;
    case SDL_SCANCODE_EQUALS:
      return KeyCode::kEqual;
    case SDL_SCANCODE_LEFTBRACKET:
      return KeyCode::kBracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET:
      return KeyCode::kBracketRight;
    // The key left of Enter: on ISO keyboards it is the "non-US hash" key.
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return KeyCode::kBackslash;
    case SDL_SCANCODE_SEMICOLON:
      return KeyCode::kSemicolon;
    case SDL_SCANCODE_APOSTROPHE:
      return KeyCode::kQuote;
    case SDL_SCANCODE_GRAVE:
      return KeyCode::kBackquote;
    case SDL_SCANCODE_COMMA:
      return KeyCode::kComma;
    case SDL_SCANCODE_PERIOD:
      return KeyCode::kPeriod;
    case SDL_SCANCODE_SLASH:
      return KeyCode::kSlash;
    case SDL_SCANCODE_CAPSLOCK:
      return KeyCode::kCapsLock;
    case SDL_SCANCODE_PRINTSCREEN:
      return KeyCode::kPrintScreen;
    case SDL_SCANCODE_SCROLLLOCK:
      return KeyCode::kScrollLock;
    case SDL_SCANCODE_PAUSE:
      return KeyCode::kPause;
    case SDL_SCANCODE_INSERT:
      return KeyCode::kInsert;
    case SDL_SCANCODE_HOME:
      return KeyCode::kHome;
    case SDL_SCANCODE_PAGEUP:
      return KeyCode::kPageUp;
    case SDL_SCANCODE_DELETE:
      return KeyCode::kDelete;
    case SDL_SCANCODE_END:
      return KeyCode::kEnd;
    case SDL_SCANCODE_PAGEDOWN:
      return KeyCode::kPageDown;
    case SDL_SCANCODE_RIGHT:
      return KeyCode::kArrowRight;
    case SDL_SCANCODE_LEFT:
      return KeyCode::kArrowLeft;
    case SDL_SCANCODE_DOWN:
      return KeyCode::kArrowDown;
    case SDL_SCANCODE_UP:
      return KeyCode::kArrowUp;
    // One physical key with two legends: Num Lock on PC keyboards, Clear on Mac ones. The separate
    // KP_CLEAR scancode further down is a different key.
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return KeyCode::kNumLock;
    case SDL_SCANCODE_KP_DIVIDE:
      return KeyCode::kNumpadDivide;
    case SDL_SCANCODE_KP_MULTIPLY:
      return KeyCode::kNumpadMultiply;
    case SDL_SCANCODE_KP_MINUS:
      return KeyCode::kNumpadSubtract;
    case SDL_SCANCODE_KP_PLUS:
      return KeyCode::kNumpadAdd;
    case SDL_SCANCODE_KP_ENTER:
      return KeyCode::kNumpadEnter;
    case SDL_SCANCODE_KP_PERIOD:
      return KeyCode::kNumpadDecimal;
    case SDL_SCANCODE_KP_EQUALS:
      return KeyCode::kNumpadEqual;
    case SDL_SCANCODE_KP_COMMA:
      return KeyCode::kNumpadComma;
    case SDL_SCANCODE_KP_LEFTPAREN:
      return KeyCode::kNumpadParenLeft;
    case SDL_SCANCODE_KP_RIGHTPAREN:
      return KeyCode::kNumpadParenRight;
    case SDL_SCANCODE_KP_BACKSPACE:
      return KeyCode::kNumpadBackspace;
    case SDL_SCANCODE_KP_HASH:
      return KeyCode::kNumpadHash;
    case SDL_SCANCODE_KP_CLEAR:
      return KeyCode::kNumpadClear;
    case SDL_SCANCODE_KP_CLEARENTRY:
      return KeyCode::kNumpadClearEntry;
    case SDL_SCANCODE_KP_MEMSTORE:
      return KeyCode::kNumpadMemoryStore;
    case SDL_SCANCODE_KP_MEMRECALL:
      return KeyCode::kNumpadMemoryRecall;
    case SDL_SCANCODE_KP_MEMCLEAR:
      return KeyCode::kNumpadMemoryClear;
    case SDL_SCANCODE_KP_MEMADD:
      return KeyCode::kNumpadMemoryAdd;
    case SDL_SCANCODE_KP_MEMSUBTRACT:
      return KeyCode::kNumpadMemorySubtract;
    // The extra key of ISO keyboards, between the left Shift and Z. It is not the key beside
    // Enter, which gives kBackslash above.
    case SDL_SCANCODE_NONUSBACKSLASH:
      return KeyCode::kIntlBackslash;
    // The keys found on Japanese keyboards: Ro, the kana switch, Yen, and the two conversion keys
    // next to the space bar.
    case SDL_SCANCODE_INTERNATIONAL1:
      return KeyCode::kIntlRo;
    case SDL_SCANCODE_INTERNATIONAL2:
      return KeyCode::kKanaMode;
    case SDL_SCANCODE_INTERNATIONAL3:
      return KeyCode::kIntlYen;
    case SDL_SCANCODE_INTERNATIONAL4:
      return KeyCode::kConvert;
    case SDL_SCANCODE_INTERNATIONAL5:
      return KeyCode::kNonConvert;
    // LANG1 and LANG2 are the Hangul and Hanja keys of Korean keyboards.
    case SDL_SCANCODE_LANG1:
      return KeyCode::kLang1;
    case SDL_SCANCODE_LANG2:
      return KeyCode::kLang2;
    case SDL_SCANCODE_LANG3:
      return KeyCode::kLang3;
    case SDL_SCANCODE_LANG4:
      return KeyCode::kLang4;
    case SDL_SCANCODE_LANG5:
      return KeyCode::kLang5;
    // The menu key, which opens a context menu on Windows keyboards.
    case SDL_SCANCODE_APPLICATION:
      return KeyCode::kContextMenu;
    case SDL_SCANCODE_POWER:
      return KeyCode::kPower;
    case SDL_SCANCODE_HELP:
      return KeyCode::kHelp;
    case SDL_SCANCODE_SELECT:
      return KeyCode::kSelect;
    case SDL_SCANCODE_AGAIN:
      return KeyCode::kAgain;
    case SDL_SCANCODE_UNDO:
      return KeyCode::kUndo;
    case SDL_SCANCODE_CUT:
      return KeyCode::kCut;
    case SDL_SCANCODE_COPY:
      return KeyCode::kCopy;
    case SDL_SCANCODE_PASTE:
      return KeyCode::kPaste;
    case SDL_SCANCODE_FIND:
      return KeyCode::kFind;
    // SDL has two mute scancodes, one from the keyboard keys and one from the media keys. Both
    // give the same code, so callers need not tell them apart.
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE:
      return KeyCode::kAudioVolumeMute;
    case SDL_SCANCODE_VOLUMEUP:
      return KeyCode::kAudioVolumeUp;
    case SDL_SCANCODE_VOLUMEDOWN:
      return KeyCode::kAudioVolumeDown;
    // Left and right modifiers stay separate, so code that accepts either Shift must check both
    // codes. GUI is the Windows key or, on a Mac, Command.
    case SDL_SCANCODE_LCTRL:
      return KeyCode::kControlLeft;
    case SDL_SCANCODE_LSHIFT:
      return KeyCode::kShiftLeft;
    case SDL_SCANCODE_LALT:
      return KeyCode::kAltLeft;
    case SDL_SCANCODE_LGUI:
      return KeyCode::kMetaLeft;
    case SDL_SCANCODE_RCTRL:
      return KeyCode::kControlRight;
    case SDL_SCANCODE_RSHIFT:
      return KeyCode::kShiftRight;
    case SDL_SCANCODE_RALT:
      return KeyCode::kAltRight;
    case SDL_SCANCODE_RGUI:
      return KeyCode::kMetaRight;
    case SDL_SCANCODE_AUDIONEXT:
      return KeyCode::kMediaTrackNext;
    case SDL_SCANCODE_AUDIOPREV:
      return KeyCode::kMediaTrackPrevious;
    case SDL_SCANCODE_AUDIOSTOP:
      return KeyCode::kMediaStop;
    // One key that switches between playing and pausing, hence the combined name.
    case SDL_SCANCODE_AUDIOPLAY:
      return KeyCode::kMediaPlayPause;
    case SDL_SCANCODE_MEDIASELECT:
      return KeyCode::kMediaSelect;
    case SDL_SCANCODE_MAIL:
      return KeyCode::kLaunchMail;
    // The codes follow the names browsers use, where LaunchApp2 is the calculator key and
    // LaunchApp1 the one for My Computer.
    case SDL_SCANCODE_CALCULATOR:
      return KeyCode::kLaunchApp2;
    case SDL_SCANCODE_COMPUTER:
      return KeyCode::kLaunchApp1;
    case SDL_SCANCODE_AC_SEARCH:
      return KeyCode::kBrowserSearch;
    case SDL_SCANCODE_AC_HOME:
      return KeyCode::kBrowserHome;
    case SDL_SCANCODE_AC_BACK:
      return KeyCode::kBrowserBack;
    case SDL_SCANCODE_AC_FORWARD:
      return KeyCode::kBrowserForward;
    case SDL_SCANCODE_AC_STOP:
      return KeyCode::kBrowserStop;
    case SDL_SCANCODE_AC_REFRESH:
      return KeyCode::kBrowserRefresh;
    case SDL_SCANCODE_AC_BOOKMARKS:
      return KeyCode::kBrowserFavorites;
    case SDL_SCANCODE_EJECT:
      return KeyCode::kEject;
    case SDL_SCANCODE_SLEEP:
      return KeyCode::kSleep;
    // Also reached by known keys that have no case here, such as SDL_SCANCODE_RETURN2 and the
    // function keys' neighbours on the keypad like KP_00. Callers cannot tell these apart from the
    // result.
    default:
      return KeyCode::kUnidentified;
  }
}

}  // namespace zef::engine::sdl
