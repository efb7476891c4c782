// One choosing player's frame of the select screen: the state machine of
// menus, name entry, class choice and the memory-card dialogs, kept in the
// player record's select words.

#include <algorithm>

#include "pselect_common.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/tables.hpp"

namespace zef::core::pselect {

namespace {

namespace pf = player_field;

// Select states.
enum State : std::int32_t {
  kFirstMenu = 0,
  kChangeMenu = 1,
  kQuitQuestion = 2,
  kNameEntry = 3,
  kClassChoice = 4,
  kLoad = 5,
  kFormatLoad = 6,
  kNoSaveData = 7,
  kLoadFile = 8,
  kLoading = 9,
  kSaveCard = 10,
  kFormatCreate = 11,
  kCreate = 12,
  kSaveFile = 13,
  kSaving = 14,
};

// Menu codes.
constexpr std::int32_t kBack = -1;
constexpr std::int32_t kLeft = 3;
constexpr std::int32_t kRight = 4;
constexpr std::int32_t kUp = 7;
constexpr std::int32_t kDown = 8;
constexpr std::int32_t kEntryCreate = 1000;
constexpr std::int32_t kEntryLoad = 1001;
constexpr std::int32_t kEntrySave = 1002;
constexpr std::int32_t kEntryChange = 1003;
constexpr std::int32_t kEntryQuit = 1004;
constexpr std::int32_t kEntryDone = 1005;
constexpr std::int32_t kEntryYes = 1006;
constexpr std::int32_t kEntryNo = 1007;
// Same value as kEntryCreate: file lists number their items from 1000 too, so a code has meaning
// only together with the state it was read in.
constexpr std::int32_t kFirstSlot = 1000;

// Dialog progress.
constexpr std::int32_t kResultFrames = 120;
constexpr std::int32_t kShownUntil = 119;
constexpr std::int32_t kNoRoom = 1000;
constexpr std::int32_t kSaveCooldown = 30;

// Name entry.
constexpr std::size_t kName = pf::kWorkingProfile + profile::kName;
constexpr std::size_t kNameBytes = 8;
constexpr std::int32_t kEndMark = 64;
constexpr std::int32_t kEraseLetter = '<';
constexpr std::int32_t kMaxLength = 6;
constexpr std::size_t kBlinkTimer = 464;
constexpr std::int16_t kBlinkStart = 60;
constexpr std::int32_t kNameY = 340;
constexpr std::uint32_t kNameFont = 7;
constexpr float kNameScale = 0.9F;
constexpr float kBlinkScale = 0.75F;
constexpr std::array<std::int32_t, 4> kColumnCentre = {64, 192, 320, 448};
constexpr std::array<std::int32_t, 4> kNameStart = {42, 172, 300, 425};
constexpr std::array<std::uint32_t, 4> kNameColour = {0xFFFF00, 0x87CEEB, 0xFF0000, 0x00FF00};
constexpr std::uint32_t kLetterLit = 0xFFFFFF;
constexpr std::uint32_t kLetterDim = 0x404040;
constexpr HudColour kWhite = {0x80, 0x80, 0x80, 0x80};

// Class choice.
constexpr std::int32_t kLastColour = 3;
constexpr std::int32_t kDemoFirst = 4;
constexpr std::int32_t kDemoLast = 7;
constexpr std::int32_t kLastPlainClass = 15;
constexpr std::int32_t kDrawn = 2;
constexpr std::size_t kWeapon = 2;
constexpr std::size_t kPortrait = 3;
constexpr std::size_t kPreview = 4;
constexpr std::size_t kGlowA = 5;
constexpr std::size_t kGlowB = 6;
constexpr std::int32_t kAnimHide = 1;
constexpr std::int32_t kAnimDrop = 2;
constexpr std::int32_t kAnimFadeIn = 5;
constexpr std::int32_t kAnimConfirm = 7;
constexpr std::int32_t kFadeHidden = 255;

// Sounds: the menus' short cues, and the accept and refusal cues.
void play_letter_change(Game& game) {
  detail::play_menu_sound(game, 13);
}
void play_letter_deleted(Game& game) {
  detail::play_menu_sound(game, 14);
}
void play_class_changed(Game& game) {
  detail::play_menu_sound(game, 15);
}
void play_letter_added(Game& game, std::size_t player) {
  if (!game.sound.tables) return;
  const SoundTables& t = *game.sound.tables;
  if (t.click.size() < 2 || t.click[1] < 0) return;
  const std::int32_t pan = player < t.player_pan.size() ? t.player_pan[player] : sound::kCentrePan;
  sound::play_with_pan(game, t.click[1], pan, 127, 125);
}

// One frame of a running step: the game, the state and the player's words.
struct Step {
  // The step borrows these for a single call of select_step. Whatever must last until the next
  // frame goes into the record, the state or the game, not into a member here.
  Game& game;
  SelectState& state;
  const MenuTemplate& menus;
  const SelectInput& input;
  const SelectOps& ops;
  std::size_t player;
  PlayerRecord& rec;

  std::int32_t get(std::size_t at) const { return rec.i32_at(at); }
  void set(std::size_t at, std::int32_t v) { rec.set_i32(at, v); }
  // In saving and prepare_card, 0 waits for an answer, 1 to 3 are steps of the work, values from 4
  // up count a success and negative ones a failure. Name entry uses the word differently: there a
  // value below 2 means that set-up is due.
  std::int32_t progress() const { return get(word::kDialogProgress); }
  void set_progress(std::int32_t v) { set(word::kDialogProgress, v); }
  void go(std::int32_t select_state) { set(word::kSelectState, select_state); }
  // first_menu and change_menu store their own state in this word, so a screen opened from either
  // returns to the menu it came from.
  void go_back() { go(get(word::kReturnState)); }
  std::int32_t vb() const { return game.globals.vb_elapsed; }
  SelectSlot& slot() { return state.slots[player]; }

  // Opens menu `kind` unless one is open and active; whether it opened now.
  bool open(std::int32_t kind) {
    // The true result marks the opening frame, which lets a caller place the cursor once and not
    // undo the player's later moves.
    if (slot().state != 2 && slot().active != 0) return false;
    open_menu(game, state, menus, player, kind);
    return true;
  }
  void close() {
    if (slot().state == 2) return;
    slot().active = 0;
    slot().draw_value = 0;
  }
  std::int32_t input_code(bool moving = true) { return menu_input(game, state, player, moving); }
  void draw(std::int32_t kind) { draw_dialog(game, state, player, kind); }
  bool card_has_files() const {
    return state.card_prepared != 0 ||
           std::ranges::any_of(state.card_directory,
                               [](const CardEntry& e) { return e.name.has_value(); });
  }
  std::uint32_t pressed() const {
    return game.player_state.pads.records[player].u32_at(pad_word::kNewlyPressed);
  }
  std::uint32_t repeated() const {
    return game.player_state.pads.records[player].u32_at(pad_word::kPressedOrRepeat);
  }
  std::uint8_t name(std::size_t i) const { return rec.u8_at(kName + i); }
  void set_name(std::size_t i, std::uint8_t b) { rec.set_u8(kName + i, b); }

  // The yes/no question: 1006 sets progress 1; no or back runs `refuse`.
  template <class Refuse>
  void ask(Refuse refuse) {
    // Nothing happens here while a menu is already active, so ask can run frame after frame. The
    // menu is closed before refuse runs, which is then free to change the state.
    open(dialog::kYesNo);
    const std::int32_t code = input_code();
    if (code == kEntryYes) {
      close();
      set_progress(1);
    } else if (code == kEntryNo || code == kBack) {
      close();
      refuse();
    }
  }

  // Counts a result shown for 120 frames down; true when it ended.
  bool failure_shown() {
    // A failure starts at -1; with one tick a frame it reaches -120 on the 119th call. A longer
    // frame subtracts more ticks, so the time shown doesn't depend on the frame rate.
    set_progress(progress() - vb());
    return progress() <= -kResultFrames;
  }
  // Counts a success shown for 120 frames up; true when it ended.
  bool success_shown() {
    // From 4, as loading and saving set it, 116 ticks reach 120 and end the message. no_save_data
    // starts at 1 and takes 119.
    set_progress(progress() + vb());
    return progress() > kShownUntil;
  }

  StepError first_menu();
  StepError change_menu();
  StepError quit_question();
  StepError name_entry();
  StepError class_choice(std::uint32_t& busy);
  void load_question();
  void prepare_card(std::int32_t kind);
  void no_save_data();
  void load_file();
  StepError loading();
  void save_file();
  StepError saving();
};

StepError Step::first_menu() {
  set(word::kReturnState, kFirstMenu);
  if ((game.globals.aux_levels & 4U) != 0) {
    set(pf::kPlayState, kConfirmed);
    // The fourth turn copies the literal's own closing zero, so the name is ended.
    for (std::size_t i = 0; i < 4; ++i) set_name(i, static_cast<std::uint8_t>("QEX"[i]));
    return std::nullopt;
  }
  if (open(dialog::kFirstMenu) && card_has_files()) select_entry(state, player, kEntryLoad);
  const std::int32_t code = input_code();
  draw(dialog::kFirstMenu);
  if (code == kBack) return leave_select(game, state, player, input.pdat, ops);
  if (code == kEntryCreate || code == kEntryLoad) {
    close();
    // One value suits both targets: below 2 makes name_entry do its set-up, and non-zero takes
    // load_question past its yes/no question.
    set_progress(1);
    go(code == kEntryCreate ? kNameEntry : kLoad);
    sound_cues::play_cue_17(game);
  }
  return std::nullopt;
}

StepError Step::change_menu() {
  set(word::kReturnState, kChangeMenu);
  if (open(dialog::kSecondMenu)) {
    if (!card_has_files()) select_entry(state, player, kEntryDone);
    const Globals& g = game.globals;
    // refresh_entry_states has already barred some entries for this level, and these are added on
    // top. Entries that are disabled keep their value. If the cursor was on a barred one,
    // menu_input moves it on below.
    if (g.last_finished_world == 8 && g.last_finished_level == 3 && slot().state != 2) {
      for (MenuItem& item : slot().menu.items) {
        const bool barred =
            item.kind == kEntryChange || item.kind == kEntryLoad || item.kind == kEntryQuit;
        if (barred && item.enabled == 0) item.enabled = -1;
      }
    }
  }
  const std::int32_t code = input_code();
  draw(dialog::kSecondMenu);
  // 1 skips the question in quit_question and load_question; a saved flag of 0 makes both ask
  // first.
  const std::int32_t saved = rec.u8_at(word::kSavedFlag) != 0 ? 1 : 0;
  switch (code) {
    case kEntryLoad:
      close();
      set_progress(saved);
      go(kLoad);
      break;
    case kEntrySave:
      close();
      go(kSaveCard);
      break;
    case kEntryChange:
      close();
      return check_name(game, state, player, menus, input.pdat, ops);
    case kEntryQuit:
      close();
      set_progress(saved);
      go(kQuitQuestion);
      break;
    case kEntryDone:
      sound_cues::play_cue_17(game);
      close();
      set(pf::kPlayState, kConfirmed);
      break;
    default:
      break;
  }
  return std::nullopt;
}

StepError Step::quit_question() {
  // Yes in ask sets progress to 1, so the leaving itself happens on the next call. change_menu may
  // also have set it to 1 from the start.
  if (progress() != 0) return leave_select(game, state, player, input.pdat, ops);
  ask([this] { go(kChangeMenu); });
  draw(dialog::kQuit);
  return std::nullopt;
}

// The letter cycle: 0-9, the end mark, A-Z, _.
std::int32_t next_letter(std::int32_t g) {
  // The runs lie apart in ASCII, so their ends need cases: '9' (57) jumps to 64 and 'Z' (90) to
  // '_' (95). Within a run, 'C' simply becomes 'D'.
  switch (g) {
    case '9':
      return kEndMark;
    case kEndMark:
      return 'A';
    case 'Z':
      return '_';
    case '_':
      return '0';
    default:
      return g + 1;
  }
}

std::int32_t previous_letter(std::int32_t g) {
  switch (g) {
    // The reverse of next_letter, so Up and then Down returns to the same letter of the cycle; a
    // change to one needs the matching change in the other.
    case '0':
      return '_';
    case kEndMark:
      return '9';
    case 'A':
      return kEndMark;
    case '_':
      return 'Z';
    default:
      return g - 1;
  }
}

StepError Step::name_entry() {
  if (progress() < 2) {
    set(word::kNameDone, 0);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < 7; ++i) count += name(i) != 0 ? 1 : 0;
    if (count < 5) {
      set(word::kNameLength, count);
      set(word::kLetter, kEndMark);
    } else {
      // A six-letter name such as ABCDEF is reopened as ABCDE with F as the letter being picked,
      // because a length of 6 would end the entry at once.
      const std::uint8_t last = name(5);
      set_name(5, 0);
      set(word::kNameLength, 5);
      set(word::kLetter, last);
    }
    set_progress(2);
  }
  if (get(word::kNameDone) == 1) {
    // From 60 the timer falls below 0 after 61 ticks; until then the finished name blinks and no
    // letters are read.
    const auto timer = static_cast<std::int16_t>(rec.i16_at(kBlinkTimer) - vb());
    rec.set_i16(kBlinkTimer, timer);
    if (timer < 0) {
      rec.set_i16(kBlinkTimer, 0);
      if (StepError e = check_name(game, state, player, menus, input.pdat, ops)) return e;
      const auto saved = rec.range(pf::kWorkingProfile, ProfileRecord::kSize);
      // Both ranges lie in the same record, so the bytes are taken out first and then written to
      // the snapshot.
      const std::vector<std::uint8_t> copy(saved.begin(), saved.end());
      std::ranges::copy(copy, rec.range_mut(pf::kSnapshotProfile, ProfileRecord::kSize).begin());
    } else if ((timer & 16) != 0) {
      // Bit 16 is set for 59 to 48 and for 31 to 16 on the way down from 60, so the name shows
      // twice with a gap between.
      std::string text;
      for (std::size_t i = 0; i < kNameBytes && name(i) != 0; ++i)
        text.push_back(static_cast<char>(name(i)));
      hud::push_text(game.hud, kBlinkScale, -kColumnCentre[player], kNameY, kNameFont,
                     kNameColour[player], std::move(text));
    }
  } else {
    std::int32_t length = get(word::kNameLength);
    std::int32_t letter = get(word::kLetter);
    const std::uint32_t typed = input.typed[player];
    if (typed != kNothingTyped) {
      // A typed 'c' becomes 99 - 97 + 65 = 67, which is 'C'; other characters pass unchanged. A
      // typed character takes the frame, and the pad's letter buttons aren't read in it.
      letter = static_cast<std::int32_t>(typed >= 'a' && typed <= 'z' ? typed - 'a' + 'A' : typed);
      if (length + 1 <= kMaxLength) {
        set_name(static_cast<std::size_t>(length), static_cast<std::uint8_t>(letter & 0xFF));
        // Clears the next byte so that the name stays closed by a zero: with length 5 the letter
        // goes to byte 5 and the zero to byte 6, within the 8 bytes.
        set_name(static_cast<std::size_t>(length) + 1, 0);
      }
      ++length;
      letter = kEndMark;
      play_letter_added(game, player);
    } else {
      const std::uint32_t now = pressed();
      const std::uint32_t rep = repeated();
      const bool cross = (now & button::kCross) != 0;
      // While Cross is pressed the letter can't change, so the one accepted is the one last shown.
      if (!cross) {
        if ((rep & button::kUp) != 0) {
          letter = next_letter(letter);
          play_letter_change(game);
        }
        if ((rep & button::kDown) != 0) {
          letter = previous_letter(letter);
          play_letter_change(game);
        }
      }
      if ((now & (button::kTriangle | button::kLeft)) != 0 && length > 0) {
        --length;
        // The letter taken off becomes the current one, so a later press of Right can put it back.
        letter = name(static_cast<std::size_t>(length));
        set_name(static_cast<std::size_t>(length), 0);
        play_letter_deleted(game);
      }
      bool took = false;
      if (cross && letter == kEndMark) {
        // Accepting the end mark writes no letter; it just raises the length to 6, which triggers
        // the finish below. A name of AB stays AB with its zero after it. Right does nothing on
        // the end mark.
        length = kMaxLength;
        took = true;
      } else if (cross || ((now & button::kRight) != 0 && letter != kEndMark)) {
        if (letter == kEraseLetter) {
          if (length > 0) {
            --length;
            set_name(static_cast<std::size_t>(length), 0);
            took = true;
          }
        } else if (length < kMaxLength) {
          set_name(static_cast<std::size_t>(length), static_cast<std::uint8_t>(letter & 0xFF));
          set_name(static_cast<std::size_t>(length) + 1, 0);
          ++length;
          took = true;
        }
      }
      if (took) {
        letter = kEndMark;
        play_letter_added(game, player);
      }
    }
    set(word::kNameLength, length);
    set(word::kLetter, letter);
    draw_name_field(game, player);
    if (length > 5) {
      set(word::kNameDone, 1);
      rec.set_i16(kBlinkTimer, kBlinkStart);
      if (name(0) == 0) {
        // Advances the game's own random seed, so picking a default name also shifts later draws
        // from it. If the table has fewer than 16 names and the index falls past its end, the name
        // stays all zeros.
        game.rand_seed = game.rand_seed * 1103515245U + 12345U;
        const std::size_t i = game.rand_seed % 16;
        std::array<std::uint8_t, kNameBytes> chosen{};
        if (i < menus.default_names.size()) {
          const std::string& d = menus.default_names[i];
          std::copy_n(d.begin(), std::min(d.size(), kNameBytes), chosen.begin());
        }
        for (std::size_t k = 0; k < kNameBytes; ++k) set_name(k, chosen[k]);
      }
    }
  }
  // moving is false because Up and Down pick letters here, not items. The call still reports Back.
  const std::int32_t code = input_code(false);
  draw(dialog::kNameEntry);
  if (code == kBack) go_back();
  return std::nullopt;
}

// The browsed class after a step of `delta`.
std::int32_t normalised_class(const Game& game, const PlayerRecord& rec, std::int32_t b,
                              std::int32_t delta) {
  // Demo mode browses classes 4 to 7 in a ring: Left from 4 gives 3, which becomes 7, and Right
  // from 7 gives 8, which becomes 4.
  if (game.globals.demo_mode != 0) {
    if (b < kDemoFirst) return kDemoLast;
    if (b >= 8) return kDemoFirst;
    return b;
  }
  if (b > kSummonerClass) return 0;
  if (b == kSummonerClass || b < 0) {
    // The summoner is reached from either end of the ring. While locked, it is skipped in the
    // direction of travel: Left from 0 gives -1 and then 15, and a step up onto it gives 0.
    if (!detail::class_locked(rec, kSummonerClass)) return kSummonerClass;
    return delta < 0 ? kLastPlainClass : 0;
  }
  return b;
}

void start(SelectSprite& s, std::int32_t mode) {
  s.anim_mode = mode;
  s.anim_timer = 0;
}

StepError Step::class_choice(std::uint32_t& busy) {
  const std::int32_t code = input_code(false);
  draw(dialog::kCharacter);
  std::int32_t h = get(pf::kColourSlot);
  const std::int32_t a = get(word::kBrowsedClass);
  std::int32_t delta = 0;
  bool changed = true;
  switch (code) {
    case kLeft:
      delta = -1;
      break;
    case kRight:
      delta = 1;
      break;
    case kUp:
      h = h >= kLastColour ? 0 : h + 1;
      break;
    case kDown:
      h = h <= 0 ? kLastColour : h - 1;
      break;
    case kBack:
      go_back();
      if (get(word::kReturnState) == kFirstMenu) {
        // Going back to the first menu resets the player as a fresh join does; going back to the
        // change menu keeps the record.
        if (StepError e = join_player(game, state, player, input.pdat, ops)) return e;
      }
      detail::sprite(state, player, kPortrait).hidden = 1;
      [[fallthrough]];
    default:
      changed = false;
      break;
  }
  // The drawn mark makes the first frame go through here without a press. In demo mode a browsed
  // class of 0 then becomes 7, so the preview is set although no button was pressed.
  if (changed || get(word::kChoiceDrawn) != kDrawn) {
    set(word::kChoiceDrawn, kDrawn);
    const std::int32_t b = normalised_class(game, rec, a + delta, delta);
    if (b != a || changed) {
      set(word::kBrowsedClass, b);
      play_class_changed(game);
      const std::string suffix =
          detail::class_locked(rec, b) ? std::string("shadw") : std::string(detail::colour_code(h));
      set_sprite(state, player, kPreview,
                 b == kSummonerClass ? std::string("S12_SUM")
                                     : "S12_" + detail::upper_code(b) + "_" + suffix);
      start(detail::sprite(state, player, kPreview), kAnimDrop);
      if (animate_sprites(game, state, player) > 0) busy |= 1U << player;
    }
    set(word::kBrowsedClass, b);
    set(pf::kColourSlot, h);
  }
  // Cross is read from the pad because the code from menu_input depends on the item under the
  // cursor, not on the browsed class.
  if ((pressed() & button::kCross) == 0) return std::nullopt;
  const std::int32_t klass = get(word::kBrowsedClass);
  if (detail::class_locked(rec, klass)) {
    detail::play_refusal(game);
    return std::nullopt;
  }
  sound_cues::play_cue_17(game);
  // A player with a character just changes class and returns to the second menu with the cursor
  // sent to the done entry; one without goes through finish_choice.
  if (get(word::kHasCharacter) == 1) {
    if (StepError e = apply_class(game, player, klass, input.pdat, ops)) return e;
    set(word::kHasCharacter, 1);
    go(kChangeMenu);
    open_menu(game, state, menus, player, dialog::kSecondMenu);
    select_entry(state, player, kEntryDone);
    set_weapon_sprite(state, player, klass);
    announce_choice(game, player, get(pf::kExperience) != 0 ? 1 : 0,
                    klass != kSummonerClass && get(pf::kVariant) == 0);
  } else if (StepError e = finish_choice(game, state, player, klass, input.pdat, ops)) {
    return e;
  }
  SelectSprite& weapon = detail::sprite(state, player, kWeapon);
  start(weapon, kAnimFadeIn);
  weapon.hidden = 0;
  weapon.fade = kFadeHidden;
  start(detail::sprite(state, player, kPortrait), kAnimConfirm);
  start(detail::sprite(state, player, kGlowA), kAnimHide);
  start(detail::sprite(state, player, kGlowB), kAnimHide);
  return std::nullopt;
}

void Step::load_question() {
  if (progress() == 0) {
    ask([this] { go_back(); });
    draw(dialog::kLoadCard);
    // Yes may have set progress to 1 a moment ago; then the card choice starts in this same frame.
    if (progress() == 0) return;
  }
  card_choice_step(game, state, menus, player, dialog::kLoadCard);
}

void Step::prepare_card(std::int32_t kind) {
  const bool loading = kind == kFormatLoad;
  const auto to_list = [this, loading] {
    // Refusing while loading goes on to the card choice, with progress 1 so that load_question
    // doesn't ask its own question again.
    if (loading) {
      go(kLoad);
      set_progress(1);
    } else {
      go(kSaveCard);
    }
  };
  const std::int32_t g = progress();
  if (g == 0) {
    ask(to_list);
  } else if (g == 1 || g == 2) {
    // Progress 1 and 2 let two frames go by with the dialog up before the card is marked as
    // prepared at 3.
    set_progress(g + 1);
  } else if (g == 3) {
    state.card_prepared = 1;
    set_progress(4);
  } else if (g >= kNoRoom) {
    set_progress(g + vb());
    if (progress() >= kNoRoom + kResultFrames) {
      set_progress(0);
      go_back();
    }
  } else if (g < 0) {
    if (failure_shown()) {
      go_back();
      set_progress(0);
    }
  } else if (success_shown()) {
    if (loading) {
      go(kLoad);
      set_progress(1);
    } else {
      go(kSaveFile);
      refresh_save_slots(game, state, player, true);
      set_progress(0);
    }
  }
  draw(kind);
}

void Step::no_save_data() {
  draw(dialog::kNoSaveData);
  if (success_shown()) {
    go_back();
    set_progress(0);
  }
}

void Step::load_file() {
  if (slot().state == 2 || slot().active == 0)
    open_menu(game, state, menus, player, dialog::kLoadFile);
  slot().count = 0;
  const std::int32_t code = input_code();
  // The code above came from the list before this refresh, so slot_free is asked again below:
  // another player may have taken the slot since.
  refresh_save_slots(game, state, player, false);
  draw(dialog::kLoadFile);
  if (code == kBack) {
    close();
    go(kLoad);
  } else if (code >= kFirstSlot && slot_free(game, player, code - kFirstSlot)) {
    close();
    // Storing the number in kSaveSlot claims the slot, so slot_free refuses it to the other
    // players from now on.
    go(kLoading);
    set(word::kChosenSlot, code - kFirstSlot);
    set(word::kSaveSlot, code - kFirstSlot);
    set_progress(0);
  }
}

StepError Step::loading() {
  const std::int32_t g = progress();
  if (g < 0) {
    if (failure_shown()) go_back();
  } else if (g <= 2) {
    // Progress 0, 1 and 2 each pass one frame, so the dialog is drawn three times before the load
    // runs on the fourth call.
    set_progress(g + 1);
  } else if (g == 3) {
    auto loaded = load_profile(game, player, get(word::kChosenSlot), input, ops);
    if (!loaded) return std::move(loaded.error());
    set_progress(*loaded ? 4 : -1);
  } else if (success_shown()) {
    if (StepError e = check_name(game, state, player, menus, input.pdat, ops)) return e;
    set(word::kHasCharacter, 1);
    set_progress(-1);
  }
  draw(dialog::kLoading);
  return std::nullopt;
}

void Step::save_file() {
  open(dialog::kSaveFile);
  // Refreshed before the input is read, so a slot another player has just taken can't be chosen.
  refresh_save_slots(game, state, player, true);
  const std::int32_t code = input_code();
  draw(dialog::kSaveFile);
  if (code == kBack) {
    close();
    go(kSaveCard);
  } else if (code >= kFirstSlot && state.save_cooldown == 0) {
    close();
    go(kSaving);
    set(word::kChosenSlot, code - kFirstSlot);
    set(word::kSaveSlot, code - kFirstSlot);
    set_progress(0);
    // The cooldown lies in the shared state, so starting one save holds back the other players too
    // until it is back at 0.
    state.save_cooldown = kSaveCooldown;
  }
}

StepError Step::saving() {
  const std::int32_t g = progress();
  if (g == 0) {
    const std::int32_t chosen = get(word::kChosenSlot);
    const auto& dir = state.card_directory;
    // A slot without a named file needs no question and goes straight to progress 1.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= dir.size() ||
        !dir[static_cast<std::size_t>(chosen)].name) {
      set_progress(1);
    } else {
      ask([this] {
        // Refusing returns to the file list and gives up the slot with -1, so that another player
        // can take it.
        go(kSaveFile);
        set(word::kSaveSlot, -1);
      });
    }
  } else if (g < 0) {
    if (failure_shown()) {
      go_back();
      set_progress(0);
    }
  } else if (g <= 2) {
    set_progress(g + 1);
  } else if (g == 3) {
    auto saved = save_profile(game, player, get(word::kChosenSlot), input, ops);
    if (!saved) return std::move(saved.error());
    set_progress(*saved ? 4 : -1);
    // The listing is fetched again after a successful save, so that later slot lists can show the
    // file just written.
    if (*saved) state.card_directory = copy_listing(input.store.list());
  } else if (success_shown()) {
    set_progress(0);
    go_back();
    // The return state is passed on as the dialog kind here, so the two numberings have to agree
    // for these menus.
    open_menu(game, state, menus, player, get(word::kReturnState));
    select_entry(state, player, kEntryDone);
  }
  draw(dialog::kSaving);
  return std::nullopt;
}

}  // namespace

StepError select_step(Game& game, SelectState& state, const MenuTemplate& menus,
                      const SelectInput& input, std::size_t player, std::uint32_t& busy,
                      const SelectOps& ops) {
  Step step{game, state, menus, input, ops, player, detail::player_record(game, player)};
  switch (step.get(word::kSelectState)) {
    case kFirstMenu:
      return step.first_menu();
    case kChangeMenu:
      return step.change_menu();
    case kQuitQuestion:
      return step.quit_question();
    case kNameEntry:
      return step.name_entry();
    case kClassChoice:
      return step.class_choice(busy);
    case kLoad:
      step.load_question();
      return std::nullopt;
    case kFormatLoad:
    case kFormatCreate:
    case kCreate:
      // The select state doubles as the dialog kind in this call: prepare_card compares it with
      // kFormatLoad and also draws with it.
      step.prepare_card(step.get(word::kSelectState));
      return std::nullopt;
    case kNoSaveData:
      step.no_save_data();
      return std::nullopt;
    case kLoadFile:
      step.load_file();
      return std::nullopt;
    case kLoading:
      return step.loading();
    case kSaveCard:
      card_choice_step(game, state, menus, player, dialog::kSaveCard);
      return std::nullopt;
    case kSaveFile:
      step.save_file();
      return std::nullopt;
    case kSaving:
      return step.saving();
    default:
      return std::nullopt;
  }
}

void draw_name_field(Game& game, std::size_t player) {
  ZEF_ASSERT(player < 4, "draw_name_field: player index above 3");
  const PlayerRecord& rec = game.players[player];
  const std::int32_t length = rec.i32_at(word::kNameLength);
  const std::int32_t letter = rec.i32_at(word::kLetter);
  HudState& hud = game.hud;
  const std::uint32_t colour = kNameColour[player];
  std::int32_t x = kNameStart[player];
  if (length >= 1) {
    // Player 0 with two letters: 42 - 34 = 8, so the letters go to 8 and 26; x becomes 44, then
    // 48, and the current letter is drawn at 44. Three underscores follow at 62, 80 and 98, which
    // makes six places.
    x -= 34;
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::min(length, 7)); ++i) {
      hud::push_text(hud, kNameScale, x, kNameY, kNameFont, colour,
                     std::string(1, static_cast<char>(rec.u8_at(kName + i))));
      x += 18;
    }
    if (length > 5) return;
    x += 4;
  } else {
    x -= 30;
  }
  // Switches between bright and dim every 16 ticks of the counter.
  const bool lit = (game.extra.vb_counter & 16U) != 0;
  hud::push_text(hud, kNameScale, x - 4, kNameY, kNameFont, lit ? kLetterLit : kLetterDim,
                 std::string(1, static_cast<char>(letter & 0xFF)));
  // With five letters the current one fills the sixth place and no underscore is left.
  if (length > 4) return;
  x += 14;
  for (std::int32_t i = 0; i < 5 - length; ++i, x += 18) {
    std::optional<TextItem> item = hud::make_text(hud.fonts, kNameScale, kNameScale, x, kNameY,
                                                  kNameFont, kWhite, hud.text_depth, 0, "_");
    if (item) hud.texts.push_back(std::move(*item));
  }
}

void select_entry(SelectState& state, std::size_t player, std::int32_t kind) {
  ZEF_ASSERT(player < 4, "select_entry: player index above 3");
  SelectSlot& slot = state.slots[player];
  if (slot.state == 2) return;
  const std::vector<MenuItem>& items = slot.menu.items;
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != kind) continue;
    if (items[i].enabled == 0) {
      slot.cursor = static_cast<std::int64_t>(i);
      return;
    }
    // Remembers a disabled match, which is used if no enabled one turns up. With no match at all
    // the cursor stays where it was.
    last = i;
  }
  if (last) slot.cursor = static_cast<std::int64_t>(*last);
}

}  // namespace zef::core::pselect
