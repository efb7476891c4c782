/*
 * Plays scripted frames against the select screen and checks what the player's words, the HUD
 * texts, the sounds and the in-memory store hold afterwards. A test puts a `Screen` into a
 * numbered select state and, in most cases, runs a frame without input so that the state can set
 * itself up. It then writes a word or a menu cursor directly and sends the button. That order
 * matters, because the opening frame itself sets words such as the cursor letter. Frame counts are
 * part of what is tested: dialogs move on by a progress word, so one frame more or less fails a
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profile_fixtures.hpp"
#include "pselect_script.hpp"
#include "zef/core/game/frontend/pselect.hpp"

namespace zef::core {
namespace {

using namespace pselect_test;
namespace pf = player_field;
namespace w = pselect::word;
namespace btn = pselect::button;

// The value of the letter word when the cursor stands on the end mark instead of a character. It
// lies just below 'A' (65), so it can't be mistaken for a letter, a digit or the underscore.
constexpr std::int32_t kEndMark = 64;

// ---------------------------------------------------------------- name entry

TEST(PselectNameEntry, EnteringSplitsOffTheSixthLetter) {
  // `kept` is the name left in the profile and `letter` is what the cursor holds. A full name of
  // six gives up its last letter to the cursor, so "ABCDEF" becomes "ABCDE" with 'F' still open
  // for change. Shorter names stay whole and the cursor goes to the end mark.
  struct Case {
    std::string name;
    std::string kept;
    std::int32_t length;
    std::int32_t letter;
  };
  const std::vector<Case> cases = {
      {"ABCDEF", "ABCDE", 5, 'F'},
      {"ABC", "ABC", 3, kEndMark},
      {"", "", 0, kEndMark},
  };
  for (const Case& c : cases) {
    Screen s(3);
    s.set_name(c.name);
    // The split happens on the first frame, without a button. The comparison with 0 also fails if
    // the frame returns an error.
    ASSERT_EQ(s.frame(), 0) << c.name;
    EXPECT_EQ(s.name(), c.kept) << c.name;
    EXPECT_EQ(s.word(w::kNameLength), c.length) << c.name;
    EXPECT_EQ(s.word(w::kLetter), c.letter) << c.name;
    EXPECT_EQ(s.word(w::kDialogProgress), 2) << c.name;
  }
}

TEST(PselectNameEntry, CrossOnTheEndMarkFinishesWithADefaultName) {
  // Seed 0 advances to 12345, and 12345 mod 16 = 9.
  struct Case {
    const char* what;
    std::string name;
    // Default 9 exists only in a list of at least ten names, so 10 and 9 are the two sides of the
    // bound.
    std::size_t default_names;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an empty name takes the first 8 bytes of default 9", "", 10, "NAME9XYZ"},
      {"a list too short leaves it empty", "", 9, ""},
      {"a typed name stays", "BOB", 10, "BOB"},
  };
  for (const Case& c : cases) {
    Screen s(3);
    for (std::size_t i = 0; i < c.default_names; ++i)
      s.menus.default_names.push_back("NAME" + std::to_string(i) + "XYZWV");
    // The name must be in the profile before the first frame, which takes its length and cursor
    // letter from it.
    s.set_name(c.name);
    ASSERT_EQ(s.frame(), 0);
    ASSERT_EQ(s.frame({.pressed = btn::kCross}), 0);
    EXPECT_EQ(s.word(w::kNameDone), 1) << c.what;
    // The length word becomes 6 when the entry is finished, even for "BOB" or an empty name. From
    // here on it isn't the count of letters.
    EXPECT_EQ(s.word(w::kNameLength), 6) << c.what;
    EXPECT_EQ(s.name(), c.expected) << c.what;
    // The random seed moves on just for an empty name. It does so even when the list turns out too
    // short to give one.
    EXPECT_EQ(s.game.rand_seed, c.name.empty() ? 12345U : 0U) << c.what;
  }
}

TEST(PselectNameEntry, TypedCharactersFillTheNameAndEndTheEntry) {
  Screen s(3);
  const std::string typed = "abc1e";
  for (char ch : typed) {
    // Characters are taken from the very first frame, with no opening frame before them. Five of
    // them don't end the entry.
    ASSERT_EQ(s.frame({.typed = static_cast<std::uint32_t>(ch)}), 0);
    EXPECT_EQ(s.word(w::kNameDone), 0) << ch;
  }
  // Typed lower-case letters are stored as capitals, while the digit stays as it is.
  EXPECT_EQ(s.name(), "ABC1E");
  // A typed code above 255 keeps its low byte; it is the sixth and ends the entry.
  ASSERT_EQ(s.frame({.typed = 0x1C7}), 0);
  EXPECT_EQ(s.name(), "ABC1E\xC7");
  EXPECT_EQ(s.word(w::kNameLength), 6);
  EXPECT_EQ(s.word(w::kNameDone), 1);
  // Later typing is ignored while the finished name blinks.
  ASSERT_EQ(s.frame({.typed = 'z'}), 0);
  EXPECT_EQ(s.name(), "ABC1E\xC7");
}

// Going up, the ring runs 'A' to 'Z', '_', '0' to '9', the end mark and back to 'A'. Going down is
// the reverse. The cases cover the joints of the ring, where the next value isn't simply one more
// or one less.
TEST(PselectNameEntry, LetterCycle) {
  struct Case {
    std::int32_t from;
    std::uint32_t repeat;
    std::int32_t to;
  };
  const std::vector<Case> cases = {
      {'_', btn::kUp, '0'},        {'0', btn::kDown, '_'},
      {'9', btn::kUp, kEndMark},   {kEndMark, btn::kUp, 'A'},
      {'Z', btn::kUp, '_'},        {'A', btn::kDown, kEndMark},
      {kEndMark, btn::kDown, '9'}, {'_', btn::kDown, 'Z'},
      {'M', btn::kUp, 'N'},        {'M', btn::kUp | btn::kDown, 'M'},
  };
  for (const Case& c : cases) {
    Screen s(3);
    ASSERT_EQ(s.frame(), 0);
    // Set after the opening frame, which would otherwise put the cursor of the empty name back on
    // the end mark.
    s.rec().set_i32(w::kLetter, c.from);
    ASSERT_EQ(s.frame({.repeat = c.repeat}), 0);
    EXPECT_EQ(s.word(w::kLetter), c.to) << c.from;
    // Up and down in the same frame are both carried out: 'M' ends on 'M' again, but sound 13
    // plays twice. The expected count is therefore taken from the buttons and not from the change
    // of letter.
    const std::size_t moves = (c.repeat & btn::kUp ? 1U : 0U) + (c.repeat & btn::kDown ? 1U : 0U);
    EXPECT_EQ(count_of(sound_ids(s.game), 13), moves) << c.from;
  }
}

TEST(PselectNameEntry, PadEditing) {
  struct Case {
    const char* what;
    std::string name;
    std::int32_t letter;
    // These go in as new presses, while the letter cycle above is driven by the repeat word.
    std::uint32_t pressed;
    std::string after;
    std::int32_t letter_after;
  };
  const std::vector<Case> cases = {
      {"right adds the letter", "AB", 'Q', btn::kRight, "ABQ", kEndMark},
      {"right on the end mark does nothing", "AB", kEndMark, btn::kRight, "AB", kEndMark},
      {"cross adds the letter", "AB", 'Q', btn::kCross, "ABQ", kEndMark},
      {"'<' removes the last letter", "AB", '<', btn::kCross, "A", kEndMark},
      {"left deletes into the cursor", "AB", 'Q', btn::kLeft, "A", 'B'},
  };
  for (const Case& c : cases) {
    Screen s(3);
    s.set_name(c.name);
    ASSERT_EQ(s.frame(), 0);
    s.rec().set_i32(w::kLetter, c.letter);
    ASSERT_EQ(s.frame({.pressed = c.pressed}), 0);
    EXPECT_EQ(s.name(), c.after) << c.what;
    EXPECT_EQ(s.word(w::kNameLength), static_cast<std::int32_t>(c.after.size())) << c.what;
    // Adding a letter or using '<' leaves the cursor on the end mark. Left works differently: with
    // "AB" and 'Q', the 'B' leaves the name and replaces 'Q' in the cursor, so the name is "A" and
    // the letter 'B'.
    EXPECT_EQ(s.word(w::kLetter), c.letter_after) << c.what;
  }
}

TEST(PselectNameEntry, TheFinishedNameLeadsToTheClassChoice) {
  Screen s(3);
  s.set_name("ANNA");
  ASSERT_EQ(s.frame(), 0);
  ASSERT_EQ(s.frame({.pressed = btn::kCross}), 0);
  // After the cross, the finished name stays for 60 more frames and the 61st changes the state.
  // Checking both sides pins the exact length.
  ASSERT_TRUE(s.idle(60));
  EXPECT_EQ(s.word(w::kSelectState), 3) << "still blinking";
  ASSERT_TRUE(s.idle(1));
  EXPECT_EQ(s.word(w::kSelectState), 4);
  // By the time the class choice opens, the working profile and the snapshot profile must agree in
  // every byte of the record, not just in the name.
  const auto saved = s.rec().range(pf::kWorkingProfile, ProfileRecord::kSize);
  const auto live = s.rec().range(pf::kSnapshotProfile, ProfileRecord::kSize);
  EXPECT_TRUE(std::ranges::equal(saved, live));
}

// ---------------------------------------------------------------- class choice

// A player in the class choice with the menu of the first menu still kept.
Screen class_screen(std::int32_t klass, std::uint16_t unlock, bool demo = false) {
  // State 4 is the class choice. The words below stand in for what the earlier states would have
  // left behind.
  Screen s(4);
  s.game.globals.demo_mode = demo ? 1 : 0;
  s.rec().set_i32(w::kBrowsedClass, klass);
  s.rec().set_i32(w::kChoiceDrawn, 2);
  // Bits of this mask open the classes from 8 up. In these tests 0x2 opens class 9 and 0x100 opens
  // class 16, the summoner.
  s.rec().set_u16(w::kUnlockMask, unlock);
  // Slot 0 is the one of player 0, whom `Screen` uses by default.
  SelectSlot& slot = s.state.slots[0];
  slot.state = 1;
  slot.menu.items = {{.text = "New", .kind = 1000}};
  return s;
}

// The ring is 0 to 15, and 16 joins it only when bit 0x100 is set. Other locked classes can still
// be browsed. In demo mode the ring shrinks to 4 to 7, so 7 steps right to 4.
TEST(PselectClassChoice, StepsAndWraps) {
  struct Case {
    const char* what;
    std::int32_t from;
    std::uint16_t unlock;
    bool demo;
    std::uint32_t pressed;
    std::int32_t to;
  };
  const std::vector<Case> cases = {
      {"15 right with the summoner", 15, 0x1FF, false, btn::kRight, 16},
      {"15 right without it", 15, 0x0FF, false, btn::kRight, 0},
      {"0 left with the summoner", 0, 0x100, false, btn::kLeft, 16},
      {"0 left without it", 0, 0, false, btn::kLeft, 15},
      {"16 right", 16, 0x100, false, btn::kRight, 0},
      {"demo: 7 right", 7, 0, true, btn::kRight, 4},
      {"demo: 4 left", 4, 0, true, btn::kLeft, 7},
      {"a plain step", 5, 0, false, btn::kRight, 6},
  };
  for (const Case& c : cases) {
    Screen s = class_screen(c.from, c.unlock, c.demo);
    ASSERT_EQ(s.frame({.pressed = c.pressed}), 0) << c.what;
    EXPECT_EQ(s.word(w::kBrowsedClass), c.to) << c.what;
    // One step gives one sound, also when it wraps around the end.
    EXPECT_EQ(count_of(sound_ids(s.game), 15), 1U) << c.what;
    EXPECT_EQ(s.state.sprites[4].anim_mode, 2) << c.what;
  }
}

// Colours wrap as well: up from 3 gives 0 and down from 0 gives 3. Left goes from class 9 to 8,
// both locked and shown as shadows without a colour, and then to 7, which is open. There the
// sprite name ends in the colour, YEL for 0 and GRE for 3.
TEST(PselectClassChoice, ColourAndPreviewSprite) {
  Screen s = class_screen(9, 0);
  s.rec().set_i32(pf::kColourSlot, 3);
  ASSERT_EQ(s.frame({.pressed = btn::kUp}), 0);
  EXPECT_EQ(s.word(pf::kColourSlot), 0);
  EXPECT_EQ(s.state.sprites[4].name, "S12_FAL_shadw") << "a locked class shows its shadow";
  ASSERT_EQ(s.frame({.pressed = btn::kLeft}), 0);
  EXPECT_EQ(s.state.sprites[4].name, "S12_MIN_shadw");
  ASSERT_EQ(s.frame({.pressed = btn::kLeft}), 0);
  EXPECT_EQ(s.state.sprites[4].name, "S12_JES_YEL");
  ASSERT_EQ(s.frame({.pressed = btn::kDown}), 0);
  EXPECT_EQ(s.word(pf::kColourSlot), 3);
  EXPECT_EQ(s.state.sprites[4].name, "S12_JES_GRE");
}

// Sound 17 marks an accepted class and sound 10 a refusal. Accepting has two outcomes: a player
// without a character is confirmed at once, while one who already has a character goes back to the
// change menu and keeps choosing.
TEST(PselectClassChoice, CrossAcceptsOrRefuses) {
  struct Case {
    const char* what;
    std::int32_t klass;
    std::uint16_t unlock;
    std::int32_t has_character;
    std::int32_t play_state;
    std::int32_t select_state;
    std::int32_t sound;
  };
  const std::vector<Case> cases = {
      {"a locked class is refused", 9, 0, 0, pselect::kChoosing, 4, 10},
      {"a new character is confirmed", 6, 0, 0, pselect::kConfirmed, 4, 17},
      {"a changed character goes to the change menu", 9, 0x2, 1, pselect::kChoosing, 1, 17},
  };
  for (const Case& c : cases) {
    Screen s = class_screen(c.klass, c.unlock);
    s.rec().set_i32(w::kHasCharacter, c.has_character);
    ASSERT_EQ(s.frame({.pressed = btn::kCross}), 0) << c.what;
    EXPECT_EQ(s.word(pf::kPlayState), c.play_state) << c.what;
    EXPECT_EQ(s.word(w::kSelectState), c.select_state) << c.what;
    EXPECT_EQ(count_of(sound_ids(s.game), c.sound), 1U) << c.what;
    const bool accepted = c.sound == 17;
    // The two sprite animations and the "apply" call must come together with acceptance. A refused
    // class must cause none of them.
    EXPECT_EQ(s.state.sprites[2].anim_mode == 5, accepted) << c.what;
    EXPECT_EQ(s.state.sprites[3].anim_mode == 7, accepted) << c.what;
    EXPECT_EQ(std::ranges::any_of(s.calls.log,
                                  [](const std::string& l) { return l.starts_with("apply"); }),
              accepted)
        << c.what;
    if (c.select_state == 1) {
      EXPECT_EQ(s.state.slots[0].menu.kind, 1) << c.what;
      EXPECT_EQ(s.state.slots[0].cursor, 4) << "the cursor on done";
    }
  }
}

// Triangle goes to the stored return state. Going back to the first menu (0) also resets the
// player in full, while going back to the change menu (1) calls nothing.
TEST(PselectClassChoice, BackReturnsAndRejoinsFromTheFirstMenu) {
  struct Case {
    std::int32_t return_state;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {{0, {"reset 0 full"}}, {1, {}}};
  for (const Case& c : cases) {
    Screen s = class_screen(5, 0);
    s.rec().set_i32(w::kReturnState, c.return_state);
    s.state.sprites[3].hidden = 0;
    ASSERT_EQ(s.frame({.pressed = btn::kTriangle}), 0);
    EXPECT_EQ(s.word(w::kSelectState), c.return_state);
    EXPECT_EQ(s.calls.log, c.calls) << c.return_state;
    EXPECT_EQ(s.word(w::kBrowsedClass), 5) << "no class change";
    EXPECT_EQ(count_of(sound_ids(s.game), 15), 0U);
  }
  // When the reset fails, the frame must hand its error on to the caller.
  Screen failing = class_screen(5, 0);
  failing.calls.fail = "reset 0 full";
  auto r = failing.frame({.pressed = btn::kTriangle});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "profile: refused");
}

// ---------------------------------------------------------------- saving

// A player in the save-file list with files in slots 2 and 5 (on the card).
Screen save_screen() {
  Screen s(13);
  // State 1 is the change menu, where the screen goes once the save is over.
  s.rec().set_i32(w::kReturnState, 1);
  s.store.slots[2] = profile::test::region(3);
  s.store.slots[5] = profile::test::region(3);
  return s;
}

// Moves the save list's cursor to slot n and chooses it.
std::expected<std::uint8_t, std::string> choose_slot(Screen& s, std::int32_t n) {
  // Writes the cursor directly instead of stepping there with the pad. The list must already be
  // open, so callers run a frame first.
  s.state.slots[0].cursor = n;
  return s.frame({.pressed = btn::kCross});
}

TEST(PselectSave, OverwriteQuestionAndNo) {
  Screen s = save_screen();
  ASSERT_EQ(s.frame(), 0);
  // Slot 2 holds a file, so this leads to the question before anything is written.
  ASSERT_EQ(choose_slot(s, 2), 0);
  EXPECT_EQ(s.word(w::kSelectState), 14);
  EXPECT_EQ(s.word(w::kChosenSlot), 2);
  EXPECT_EQ(s.state.save_cooldown, 30);
  // The question and its menu appear on the frame after the choice. Its cursor starts at 1, which
  // is "No", so a second quick cross can't overwrite a file.
  ASSERT_EQ(s.frame(), 0);
  EXPECT_TRUE(s.shows("Overwrite"));
  EXPECT_EQ(s.state.slots[0].cursor, 1) << "the question starts on no";
  ASSERT_EQ(s.frame({.pressed = btn::kCross}), 0);
  EXPECT_EQ(s.word(w::kSelectState), 13);
  EXPECT_EQ(s.word(w::kSaveSlot), -1);
  EXPECT_TRUE(s.calls.log.empty()) << "nothing was saved";

  // The 30-frame cooldown ignores the next choices.
  ASSERT_EQ(s.frame(), 0);
  // Few frames have passed since the cooldown was set to 30, so this cross has no effect. After 30
  // idle frames the same choice is accepted.
  ASSERT_EQ(choose_slot(s, 0), 0);
  EXPECT_EQ(s.word(w::kSelectState), 13) << "cooldown " << s.state.save_cooldown;
  ASSERT_TRUE(s.idle(30));
  ASSERT_EQ(choose_slot(s, 0), 0);
  EXPECT_EQ(s.word(w::kSelectState), 14);
}

TEST(PselectSave, WritesOrShowsFailedForAHundredAndTwentyFrames) {
  for (const bool refuse : {false, true}) {
    Screen s = save_screen();
    s.store.refuse_saves = refuse;
    ASSERT_EQ(s.frame(), 0);
    ASSERT_EQ(choose_slot(s, 0), 0);  // an empty slot: no question
    ASSERT_TRUE(s.idle(3));           // progress 1, 2, 3
    ASSERT_EQ(s.word(w::kDialogProgress), 3);
    ASSERT_EQ(s.frame(), 0);  // the write
    // The write happens on the fourth frame after the choice. The progress word then tells the
    // outcome, 4 for a success and -1 for a failure.
    EXPECT_EQ(s.word(w::kDialogProgress), refuse ? -1 : 4);
    EXPECT_EQ(s.store.slots.contains(0), !refuse);
    EXPECT_EQ(s.state.card_directory.at(0).name.has_value(), !refuse) << "the directory is rebuilt";
    // Starts at 1 because the frame that wrote already shows the result. The limit of 200 ends the
    // loop if the dialog never closes.
    std::int32_t shown = 1;
    while (s.word(w::kSelectState) == 14 && shown < 200) {
      EXPECT_TRUE(s.shows(refuse ? "Failed!" : "Complete")) << shown;
      ASSERT_EQ(s.frame(), 0);
      ++shown;
    }
    // A success is at progress 4 on its first visible frame and closes at 120, which makes 4 to
    // 120, or 117 frames. A failure has no such head start and gets the full 120.
    EXPECT_EQ(shown, refuse ? 120 : 117) << refuse;
    EXPECT_EQ(s.word(w::kSelectState), 1);
    EXPECT_EQ(s.word(w::kDialogProgress), 0);
    if (!refuse) {
      EXPECT_EQ(s.state.slots[0].menu.kind, 1) << "the change menu reopens";
      EXPECT_EQ(s.state.slots[0].cursor, 4) << "on done";
    }
  }
}

// ---------------------------------------------------------------- loading

TEST(PselectLoad, CheckNameFollowsTheLoad) {
  Screen s(8);
  s.rec().set_i32(w::kReturnState, 1);
  s.store.slots[3] = profile::test::region(3);
  ASSERT_EQ(s.frame(), 0);
  ASSERT_EQ(choose_slot(s, 3), 0);
  ASSERT_EQ(s.word(w::kSelectState), 9);
  ASSERT_TRUE(s.idle(4));  // 0 -> 3, then the load
  // The file is read once, on the fourth frame, and not again while the dialog waits.
  EXPECT_EQ(s.store.loads, std::vector<std::int32_t>{3});
  ASSERT_EQ(s.word(w::kDialogProgress), 4);
  std::int32_t waited = 0;
  while (s.word(w::kHasCharacter) == 0 && waited < 300) {
    ASSERT_EQ(s.frame(), 0);
    ++waited;
  }
  EXPECT_EQ(waited, 116);  // progress 5 .. 120
  EXPECT_EQ(s.word(w::kDialogProgress), -1);
  EXPECT_EQ(s.word(w::kSelectState), 4) << "check_name opened the class choice";

  // A slot held by another player is ignored.
  Screen held(8);
  held.store.slots[3] = profile::test::region(3);
  held.game.players[1].set_i32(pf::kPlayState, 1);
  held.game.players[1].set_i32(w::kSaveSlot, 3);
  ASSERT_EQ(held.frame(), 0);
  // Switches the item on by hand (0 is enabled, -1 is not). The refusal must then come from the
  // check against player 1's save slot and not from a greyed-out item.
  held.state.slots[0].menu.items.at(3).enabled = 0;
  ASSERT_EQ(choose_slot(held, 3), 0);
  EXPECT_EQ(held.word(w::kSelectState), 8);
}

TEST(PselectCreate, NoRoomShowsForAHundredAndTwentyFrames) {
  Screen s(12);
  s.rec().set_i32(w::kReturnState, 1);
  // Progress 1000 puts the dialog straight into its "Insufficient" message, without the question.
  s.rec().set_i32(w::kDialogProgress, 1000);
  std::int32_t frames = 0;
  while (s.word(w::kSelectState) == 12 && frames < 300) {
    ASSERT_EQ(s.frame(), 0);
    ++frames;
    if (s.word(w::kSelectState) == 12) {
      EXPECT_TRUE(s.shows("Insufficient")) << frames;
    }
  }
  EXPECT_EQ(frames, 120);
  EXPECT_EQ(s.word(w::kSelectState), 1);
  EXPECT_EQ(s.word(w::kDialogProgress), 0);
}

TEST(PselectCreate, YesPreparesTheCardThenTheLocationList) {
  Screen s(12);
  s.rec().set_i32(w::kReturnState, 1);
  ASSERT_EQ(s.frame(), 0);
  s.state.slots[0].cursor = 0;  // yes
  ASSERT_EQ(s.frame({.pressed = btn::kCross}), 0);
  EXPECT_EQ(s.word(w::kDialogProgress), 1);
  // The cross left progress at 1, so three frames bring it to 4, with the card prepared. Another
  // 116 bring it to 120, where the location list opens with its eight entries.
  ASSERT_TRUE(s.idle(3));
  EXPECT_EQ(s.state.card_prepared, 1);
  EXPECT_EQ(s.word(w::kDialogProgress), 4);
  ASSERT_TRUE(s.idle(116));
  EXPECT_EQ(s.word(w::kSelectState), 13);
  EXPECT_EQ(s.state.save_lists[0].size(), 8U);
}

// ---------------------------------------------------------------- menus

TEST(PselectMenus, FirstAndChangeMenuChoices) {
  struct Case {
    const char* what;
    std::int32_t select_state;
    std::int64_t cursor;
    std::uint8_t saved;
    std::int32_t next_state;
    std::int32_t progress;
    std::int32_t play_state;
  };
  const std::vector<Case> cases = {
      {"create", 0, 0, 0, 3, 1, pselect::kChoosing},
      {"load from the first menu", 0, 1, 0, 5, 1, pselect::kChoosing},
      {"load of a saved character", 1, 0, 1, 5, 1, pselect::kChoosing},
      {"load of an unsaved character asks", 1, 0, 0, 5, 0, pselect::kChoosing},
      {"save", 1, 1, 0, 10, 0, pselect::kChoosing},
      {"quit", 1, 3, 0, 2, 0, pselect::kChoosing},
      {"done", 1, 4, 0, 1, 0, pselect::kConfirmed},
  };
  for (const Case& c : cases) {
    Screen s(c.select_state);
    s.rec().set_u8(w::kSavedFlag, c.saved);
    ASSERT_EQ(s.frame(), 0) << c.what;
    // Must follow the opening frame, which builds the menu the cursor points into.
    s.state.slots[0].cursor = c.cursor;
    ASSERT_EQ(s.frame({.pressed = btn::kCross}), 0) << c.what;
    EXPECT_EQ(s.word(w::kSelectState), c.next_state) << c.what;
    EXPECT_EQ(s.word(w::kDialogProgress), c.progress) << c.what;
    EXPECT_EQ(s.word(pf::kPlayState), c.play_state) << c.what;
    EXPECT_EQ(s.state.slots[0].active, 0) << c.what;
  }
}

// Item 0 has another kind, so the kind 1005 items start at index 1. With {-1, 0, 0} the first
// enabled one is at 2. If none is enabled the last match wins, here 3, and with no match the
// cursor stays at 0.
TEST(PselectMenus, SelectEntryPrefersTheFirstEnabledItem) {
  struct Case {
    std::vector<std::int32_t> enabled;  // of the items of kind 1005
    std::int64_t cursor;
  };
  const std::vector<Case> cases = {{{-1, 0, 0}, 2}, {{-1, -1, -1}, 3}, {{}, 0}};
  for (const Case& c : cases) {
    SelectState state = pselect::new_select_state();
    SelectSlot& slot = state.slots[1];
    slot.state = 1;
    slot.menu.items = {{.kind = 1001}};
    for (std::int32_t e : c.enabled) slot.menu.items.push_back({.kind = 1005, .enabled = e});
    pselect::select_entry(state, 1, 1005);
    EXPECT_EQ(slot.cursor, c.cursor);
  }
}

}  // namespace
}  // namespace zef::core
