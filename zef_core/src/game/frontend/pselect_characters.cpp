// Characters on the select screen: giving a player a class, confirming a
// character, the name check with its character and bonus codes, loading
// and saving through the profile store, and the panel's portraits.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "pselect_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/game/sound/tables.hpp"

namespace zef::core::pselect {

namespace {

namespace pf = player_field;

// The saved copy is the one that commits write to and that save_profile hands to the store. The
// live copy holds the profile as it was loaded.
constexpr std::size_t kSaved = pf::kWorkingProfile;
constexpr std::size_t kLive = pf::kSnapshotProfile;
constexpr std::size_t kProfileSize = ProfileRecord::kSize;
constexpr std::size_t kSavedTail = kSaved + profile::kOptionTail;
constexpr std::size_t kSavedTailSize = kProfileSize - profile::kOptionTail;
constexpr std::uint8_t kTailKeep = 0xF0;
constexpr std::uint8_t kSavedOnCard = 1;

constexpr std::int32_t kSummonerCharacter = 2;
constexpr std::uint32_t kSummonerUnlockBit = 1U << 8;
constexpr std::int32_t kLastClass = 16;
constexpr std::int32_t kLastColour = 3;
// The variant word marking character code n while it is applied.
constexpr std::int32_t kCodeVariantBase = 0x221038;
constexpr std::int32_t kCodeVariantStride = 36;
constexpr std::int32_t kCodesAlways = 2;  // codes_enabled from this on: flagged codes count

// Bonus code kinds that set a word; any other kind is a power-up.
constexpr std::int32_t kBonusCoins = 1;
constexpr std::int32_t kBonusKeys = 2;
constexpr std::int32_t kBonusPotions = 4;
constexpr float kPowerUpTime = -1.0F;

// Select states.
constexpr std::int32_t kStateName = 1;
constexpr std::int32_t kStateClassChoice = 4;
constexpr std::int32_t kStateMenu = 0;
constexpr std::int32_t kStateMenuAgain = 3;

// The demo's class choice lies within 4-7.
constexpr std::int32_t kDemoFirst = 4;
constexpr std::int32_t kDemoLast = 7;

// The confirmation lines.
constexpr std::int32_t kConfirmLine = 0xC0083;
constexpr float kConfirmWait = 10.0F;
constexpr std::int32_t kConfirmVolume = 224;
constexpr std::int32_t kConfirmPriority = 2;

// Panel sprites.
constexpr std::size_t kWeapon = 2;
constexpr std::size_t kPortrait = 3;
constexpr std::size_t kGlowA = 5;
constexpr std::size_t kGlowB = 6;
constexpr std::size_t kQuestion = 7;
constexpr std::size_t kClassName = 8;
constexpr std::int32_t kWeaponHeight = 320;

// Animation modes the confirmation starts.
constexpr std::int32_t kAnimFadeIn = 5;
constexpr std::int32_t kAnimConfirm = 7;
constexpr std::int32_t kAnimGlow = 1;
constexpr std::int32_t kAnimPulse = 3;
constexpr std::int32_t kFadeHidden = 255;

using detail::colour_code;
using detail::is_summoner;
using detail::upper_code;

// Classes 8-15 take the kind of the class eight below, so 11 gives 3. Both words are written
// together because stats are derived from the kind.
void set_class_words(PlayerRecord& rec, std::int32_t klass) {
  rec.set_i32(pf::kCharacter, klass);
  rec.set_i32(pf::kClassKind, klass < 8 ? klass : klass - 8);
}

// The committed options replace the player's when they came from the profile.
StepError commit(Game& game, std::size_t player, profile::PlayerDataTable pdat,
                 const SelectOps& ops) {
  const profile::ControlOptions options = game.controller_options[player];
  const PlayerClassTables tables = game.player_state.class_tables;
  auto committed = ops.commit_profile(game.players[player], options, pdat, tables);
  if (!committed) return describe_profile(committed.error());
  if (committed->from_profile) game.controller_options[player] = committed->options;
  return std::nullopt;
}

// Hides sprites 2 to 8, from the weapon to the class name, shows the rest and stops each sprite's
// animation.
void reset_panel(SelectState& state, std::size_t player) {
  for (std::size_t k = 0; k < kSpritesPerPlayer; ++k) {
    SelectSprite& s = detail::sprite(state, player, k);
    s.hidden = k >= kWeapon && k <= kClassName ? 1 : 0;
    s.anim_mode = 0;
  }
}

void hide(SelectState& state, std::size_t player, std::initializer_list<std::size_t> sprites) {
  for (std::size_t k : sprites) detail::sprite(state, player, k).hidden = 1;
}

// Saturates, so a float beyond the integer range ends at the nearest limit.
void set_word(PlayerRecord& rec, std::size_t at, float value) {
  rec.set_i32(at, saturating_cast<std::int32_t>(value));
}

// The amount is stored as float bits in the second value. Coins, keys and potions replace the
// player's count and do not add to it. Other kinds go to give_power_up, the only case that uses
// the third value.
StepError apply_bonus(Game& game, std::size_t player, const PselectRecord& code,
                      const SelectOps& ops) {
  const std::int32_t kind = code.values[0];
  const float value = std::bit_cast<float>(code.values[1]);
  PlayerRecord& rec = game.players[player];
  switch (kind) {
    case kBonusCoins:
      set_word(rec, pf::kGold, value);
      return std::nullopt;
    case kBonusKeys:
      set_word(rec, pf::kKeys, value);
      return std::nullopt;
    case kBonusPotions:
      set_word(rec, pf::kPotions, value);
      return std::nullopt;
    default: {
      // A copy, because give_power_up also receives the game it comes from and may change it.
      const ClassData settings = game.class_data[player];
      return ops.give_power_up(game, value, kPowerUpTime, player, kind,
                               static_cast<std::uint32_t>(code.values[2]), settings);
    }
  }
}

// Where the class choice starts from character word `h`.
std::int32_t first_choice(const Game& game, const PlayerRecord& rec, std::int32_t h) {
  if (game.globals.demo_mode != 0) {
    if (h < kDemoFirst) return kDemoLast;
    if (h > kDemoLast) return kDemoFirst;
    return h;
  }
  if (h > kLastClass) return 0;
  if (h == kLastClass || h < 0) {
    // Without the summoner's unlock bit the choice starts at the first class.
    return (rec.u16_at(word::kUnlockMask) & kSummonerUnlockBit) != 0 ? kLastClass : 0;
  }
  return h;
}

}  // namespace

// Stores the player's current progress, then switches to klass and loads its progress. The commit
// must come first, since it relies on the old character and variant words. The summoner is a
// select class of its own but plays as character 2 with the special variant.
StepError apply_class(Game& game, std::size_t player, std::int32_t klass,
                      profile::PlayerDataTable pdat, const SelectOps& ops) {
  PlayerRecord& rec = detail::player_record(game, player);
  if (StepError e = commit(game, player, pdat, ops)) return e;
  const bool summoner = klass == kSummonerClass;
  const std::int32_t k = summoner ? kSummonerCharacter : klass;
  // Set before the apply, which uses the variant to tell the summoner from ordinary class 2.
  rec.set_i32(pf::kVariant, summoner ? pf::kSpecialVariant : 0);
  set_class_words(rec, k);
  const PlayerClassTables tables = game.player_state.class_tables;
  auto applied = ops.apply_profile(rec, true, k, pdat, tables);
  if (!applied) return describe_profile(applied.error());
  game.events.emplace_back(event::PlayerModel{.player = player});
  return std::nullopt;
}

// Confirms a character: marks the player, takes over a companion's location, applies the class,
// shows its weapon and announces it.
StepError finish_choice(Game& game, SelectState& state, std::size_t player, std::int32_t klass,
                        profile::PlayerDataTable pdat, const SelectOps& ops) {
  PlayerRecord& rec = detail::player_record(game, player);
  rec.set_i32(pf::kPlayState, kConfirmed);
  rec.set_i32(word::kLocation, companion_location(game, player));
  // Applying a profile overwrites the colour slot, so the colour chosen on the screen is held here
  // and put back afterwards.
  const std::int32_t colour = rec.i32_at(pf::kColourSlot);
  if (StepError e = apply_class(game, player, klass, pdat, ops)) return e;
  rec.set_i32(pf::kColourSlot, colour);
  set_weapon_sprite(state, player, klass);
  if (rec.i32_at(pf::kExperience) != 0) {
    announce_choice(game, player, 1, rec.i32_at(pf::kVariant) == 0);
  } else {
    announce_choice(game, player, 0, false);
  }
  return std::nullopt;
}

// Takes the location of the first other player whose play state is 1, 4 or 5, and keeps the
// player's own if there is none.
std::int32_t companion_location(const Game& game, std::size_t player) {
  for (std::size_t p = 0; p < game.players.size(); ++p) {
    if (p == player) continue;
    const std::int32_t s = detail::play_state(game, p);
    if (s == 1 || s == 4 || s == 5) return game.players[p].i32_at(word::kLocation);
  }
  return detail::player_record(game, player).i32_at(word::kLocation);
}

void announce_choice(Game& game, std::size_t player, std::int32_t line, bool with_name) {
  const std::int32_t handle = kConfirmLine + (line & 0xFF);
  if (with_name) {
    sound::queue_player_announcement(game, kConfirmWait, handle, player, -1, -1);
    return;
  }
  if (!game.sound.tables) return;
  const HandleTable& pans = game.sound.tables->player_pan;
  const QueuedSound speech{.positional = 0,
                           .handle = handle,
                           .volume = kConfirmVolume,
                           .pan = player < pans.size() ? pans[player] : sound::kCentrePan,
                           .priority = kConfirmPriority};
  audio_queue::push_speech(game, kConfirmWait, speech);
}

// Compares all six bytes, treating a shorter text as padded with zeros: "ABC" matches A, B, C and
// three zeros but not "ABCD". A longer text is compared by its first six characters. An empty text
// is refused, as it would otherwise match a blank name.
bool name_matches(std::span<const std::uint8_t, 6> name, std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto expected = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
    if (name[i] != expected) return false;
  }
  return true;
}

// Decides what follows the entered name. A character code, or a variant that is already set and
// not special, confirms the character at once. Otherwise the player goes on to the class choice,
// and the special variant starts there from character 2.
StepError check_name(Game& game, SelectState& state, std::size_t player, const MenuTemplate& menus,
                     profile::PlayerDataTable pdat, const SelectOps& ops) {
  PlayerRecord& rec = detail::player_record(game, player);
  const std::int32_t variant = rec.i32_at(pf::kVariant);
  std::optional<std::int32_t> confirm;
  std::int32_t h = 0;
  if (variant == pf::kSpecialVariant) {
    set_class_words(rec, kSummonerCharacter);
    h = kSummonerCharacter;
  } else if (variant != 0) {
    confirm = rec.i32_at(pf::kCharacter);
  } else {
    std::array<std::uint8_t, 6> name{};
    std::ranges::copy(rec.range(kSaved + profile::kName, name.size()), name.begin());
    const bool all_codes = game.globals.codes_enabled >= kCodesAlways;
    // The first matching code wins and ends the search. A code with a nonzero flag counts only
    // when codes_enabled is 2 or more.
    for (std::size_t i = 0; i < menus.character_codes.size() && !confirm; ++i) {
      const PselectRecord& code = menus.character_codes[i];
      const auto [colour, klass, flag] = code.values;
      // A code whose class or colour lies outside the tables is never applied.
      if (klass < 0 || klass > kLastClass || colour < 0 || colour > kLastColour) continue;
      if (!name_matches(name, code.name) || (!all_codes && flag != 0)) continue;
      rec.set_i32(pf::kColourSlot, colour);
      rec.set_i32(pf::kCharacter, klass);
      // The variant depends on the position in the list, so the third code (i = 2) gives 0x221038
      // + 72 = 0x221080.
      rec.set_i32(pf::kVariant,
                  kCodeVariantBase + kCodeVariantStride * static_cast<std::int32_t>(i));
      confirm = klass;
    }
    if (!confirm) {
      // Reached only without a character code. There is no stop after a match, so several codes
      // with the same name all apply, and the flag is not looked at.
      for (const PselectRecord& code : menus.bonus_codes) {
        if (!name_matches(name, code.name)) continue;
        if (StepError e = apply_bonus(game, player, code, ops)) return e;
      }
      h = rec.i32_at(pf::kCharacter);
    }
  }
  if (!confirm) {
    rec.set_i32(word::kBrowsedClass, first_choice(game, rec, h));
    rec.set_i32(word::kSelectState, kStateClassChoice);
    return std::nullopt;
  }
  if (StepError e = finish_choice(game, state, player, *confirm, pdat, ops)) return e;
  SelectSprite& weapon = detail::sprite(state, player, kWeapon);
  weapon.anim_mode = kAnimFadeIn;
  weapon.anim_timer = 0;
  weapon.hidden = 0;
  weapon.fade = kFadeHidden;
  SelectSprite& portrait = detail::sprite(state, player, kPortrait);
  portrait.anim_mode = kAnimConfirm;
  portrait.anim_timer = 0;
  for (std::size_t k : {kGlowB, kGlowA}) {
    detail::sprite(state, player, k).anim_mode = kAnimGlow;
    detail::sprite(state, player, k).anim_timer = 0;
  }
  return std::nullopt;
}

// Returns true when a profile was loaded, false when the slot is negative or its data is missing
// or refused, and an error when applying fails. The slot is recorded in each case.
std::expected<bool, std::string> load_profile(Game& game, std::size_t player, std::int32_t slot,
                                              const SelectInput& input, const SelectOps& ops) {
  PlayerRecord& rec = detail::player_record(game, player);
  rec.set_i32(word::kSaveSlot, slot);
  if (slot < 0) return false;
  const std::optional<std::vector<std::uint8_t>> bytes = input.store.load(slot);
  // A record whose class lies outside the class tables is refused like a
  // damaged one: its class would index the profile's blocks later.
  if (!bytes || bytes->size() != kProfileSize || !profile::summarize(*bytes)) return false;
  std::ranges::copy(*bytes, rec.range_mut(kSaved, kProfileSize).begin());
  const PlayerClassTables tables = game.player_state.class_tables;
  auto applied = ops.apply_profile(rec, false, 0, input.pdat, tables);
  if (!applied) return std::unexpected(describe_profile(applied.error()));
  // Must precede apply_class below: its commit writes the player's options into the profile, and
  // the old ones would replace those just loaded.
  game.controller_options[player] = *applied;
  rec.set_u8(word::kSavedFlag, kSavedOnCard);
  // Copied from the loaded bytes, so this copy keeps the full option tail while the saved copy
  // loses the low four bits of each tail byte.
  std::ranges::copy(*bytes, rec.range_mut(kLive, kProfileSize).begin());
  for (std::uint8_t& b : rec.range_mut(kSavedTail, kSavedTailSize)) b &= kTailKeep;
  if (StepError e = apply_class(game, player, rec.i32_at(pf::kCharacter), input.pdat, ops))
    return std::unexpected(std::move(*e));
  return true;
}

// Commits first so that the bytes handed to the store include the current progress. That happens
// even for a negative slot, which then returns false. The saved flag is set only after the store
// reports success.
std::expected<bool, std::string> save_profile(Game& game, std::size_t player, std::int32_t slot,
                                              const SelectInput& input, const SelectOps& ops) {
  PlayerRecord& rec = detail::player_record(game, player);
  rec.set_i32(word::kSaveSlot, slot);
  if (StepError e = commit(game, player, input.pdat, ops)) return std::unexpected(std::move(*e));
  const auto saved = rec.range(kSaved, kProfileSize);
  const std::vector<std::uint8_t> copy(saved.begin(), saved.end());
  if (slot < 0 || !input.store.save(slot, copy)) return false;
  rec.set_u8(word::kSavedFlag, kSavedOnCard);
  return true;
}

void set_weapon_sprite(SelectState& state, std::size_t player, std::int32_t klass) {
  SelectSprite& s = detail::sprite(state, player, kWeapon);
  // The mask keeps the index within the first eight tags, so class 10 shows the weapon of class 2.
  s.name =
      "S12_WEAP_" + std::string(player_class::kClassTags[static_cast<std::uint32_t>(klass) & 7U]);
  s.hidden = 0;
  s.width = -1;
  s.height = kWeaponHeight;
  s.fade = 0;
}

// Shows a sprite under a new name with size and fade at their defaults. The animation fields are
// left alone, so a caller that wants motion sets them afterwards.
void set_sprite(SelectState& state, std::size_t player, std::size_t sprite, std::string name) {
  SelectSprite& s = detail::sprite(state, player, sprite);
  s.name = std::move(name);
  s.hidden = 0;
  s.width = -1;
  s.height = -1;
  s.fade = 0;
}

// Rebuilds the panel from the player's words. The weapon is shown and the overlays hidden first;
// outside the select screen, or once confirmed, that is the final picture. While choosing, the
// select state decides what is added or hidden.
void class_portraits(const Game& game, SelectState& state, std::size_t player) {
  const PlayerRecord& rec = detail::player_record(game, player);
  const std::int32_t m = rec.i32_at(pf::kCharacter);
  set_weapon_sprite(state, player, m);
  hide(state, player, {kQuestion, kGlowB, kGlowA, kClassName});
  if (game.globals.game_mode != game_mode::kPlayerSelect) return;
  const std::int32_t play = rec.i32_at(pf::kPlayState);
  if (play == kConfirmed) return;
  if (play != kChoosing) {
    reset_panel(state, player);
    return;
  }
  switch (rec.i32_at(word::kSelectState)) {
    case kStateMenu:
    case kStateMenuAgain:
      reset_panel(state, player);
      return;
    case kStateName:
      set_sprite(state, player, kClassName,
                 is_summoner(rec) ? "SUM_NAME" : upper_code(m) + "_NAME");
      return;
    case kStateClassChoice: {
      const std::int32_t b = rec.i32_at(word::kBrowsedClass);
      const bool locked = detail::class_locked(rec, b);
      hide(state, player, {kWeapon});
      // The summoner has one portrait, locked or not. Other classes use the shadow picture while
      // locked and otherwise the picture in the player's colour.
      std::string portrait =
          b == kSummonerClass ? std::string("S12_SUM")
                              : "S12_" + upper_code(b) + "_" +
                                    std::string(locked ? std::string_view("shadw")
                                                       : colour_code(rec.i32_at(pf::kColourSlot)));
      set_sprite(state, player, kPortrait, std::move(portrait));
      if (!locked) {
        set_sprite(state, player, kClassName, upper_code(b) + "_NAME");
        hide(state, player, {kQuestion});
      } else {
        // A locked class shows a pulsing question mark in place of its name.
        hide(state, player, {kGlowB, kGlowA, kClassName});
        set_sprite(state, player, kQuestion, "selscrn_questmark");
        SelectSprite& q = detail::sprite(state, player, kQuestion);
        q.anim_mode = kAnimPulse;
        q.anim_timer = 0;
      }
      hide(state, player, {kWeapon});
      return;
    }
    default:
      return;
  }
}

// Classes below 8 are always available. Class b from 8 to 23 needs bit b - 8 of the unlock mask,
// so class 10 needs bit 2 and class 16 bit 8. From 24 on the answer is no, as the mask has only 16
// bits.
bool class_available(const Game& game, std::size_t player) {
  const PlayerRecord& rec = detail::player_record(game, player);
  const std::int32_t b = rec.i32_at(word::kBrowsedClass);
  if (b < 8) return true;
  if (b - 8 >= 16) return false;
  return ((rec.u16_at(word::kUnlockMask) >> (b - 8)) & 1U) != 0;
}

}  // namespace zef::core::pselect
