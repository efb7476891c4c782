// The game's sound cues by delivery: attenuated, panned, with the player's
// pan, voice lines and announcements.

#include "zef/core/game/sound/cues.hpp"

#include <array>

#include "cue_common.hpp"

namespace zef::core::sound {

using namespace detail;

namespace {

constexpr std::int32_t kLevelSoundVolume = 224;    // for a level sound's volume 0
constexpr std::int32_t kLevelSoundPriority = 126;  // for its priority 0
constexpr float kVoiceWait = 1.0F;
constexpr std::uint32_t kSpecialShots = 0x58'0000;
constexpr std::uint32_t kNoSevereCry = 0x1'0000;
// Besides skipping the prefix, this value makes queue_player_announcement choose the form of the
// name that stands alone.
constexpr std::int32_t kPrefixNone = -1;
constexpr std::int32_t kGolemTypeA = 29;
constexpr std::int32_t kGolemTypeB = 32;

// Fixed voices of the players whose voice flag is set.
constexpr std::int32_t kFixedPain = 96;
constexpr std::int32_t kFixedEat = 97;
// Shared by play_player_death and queue_player_poisoned, so changing it alters both cues.
constexpr std::int32_t kFixedCry = 98;
constexpr std::int32_t kFixedName = 0x1002A;
constexpr std::int32_t kFixedNameAlone = 0x1002B;

// A per-world table's entry for the current world.
std::int32_t world_entry(const Game& game, HandleTable SoundTables::*table) {
  return entry_of(game, table, world(game));
}

// A player past the pan table gets pan -1 here, not the centre pan.
void with_player_pan(Game& game, std::size_t player, std::int32_t handle, std::int32_t volume,
                     std::int32_t priority) {
  if (!sound_on(game)) return;
  play_with_pan(game, handle, player_pan(game, player, -1), volume, priority);
}

// A level sound entry played attenuated with its own volume and priority.
StepError play_level_sound(Game& game, std::int64_t index, const Vec3& at) {
  if (!sound_on(game) || index < 0) return std::nullopt;
  const std::vector<LevelSoundEntry>& list = tables(game).level_sounds;
  // The negative case was ruled out above, so the cast keeps the value. An index past the level's
  // list is silently ignored, which lets callers pass indices from level data unchecked.
  if (static_cast<std::uint64_t>(index) >= list.size()) return std::nullopt;
  const LevelSoundEntry& e = list[static_cast<std::size_t>(index)];
  // Zero in an entry means unset: volume 0 plays at 224 and priority 0 at 126, so an entry cannot
  // ask for either to be zero.
  return play_at(game, e.handle, at, e.volume != 0 ? e.volume : kLevelSoundVolume,
                 e.priority != 0 ? e.priority : kLevelSoundPriority);
}

// The level music's sound entry, when the level has a music entry.
StepError play_music_sound(Game& game, const Vec3& at) {
  if (!sound_on(game) || !tables(game).level_music) return std::nullopt;
  return play_level_sound(game, tables(game).level_music->sound_index, at);
}

// The words of one enemy, read once by enemy_cue so that a cue can choose its row before
// play_enemy_row does the playing. The column stays -1 until a known type is looked up.
struct EnemyCue {
  std::int32_t column = -1;
  std::int16_t hurt_word = 0;
  std::int16_t variant_word = 0;
  Vec3 position{};
};

// The enemy's column and words; column -1 for a type outside enemy_column.
EnemyCue enemy_cue(const Game& game, std::size_t enemy) {
  const EnemyRecord& e = game.enemies.records.at(enemy);
  const std::int32_t type = e.i32_at(kEnemyType);
  EnemyCue c{.hurt_word = e.i16_at(kEnemyHurtWord),
             .variant_word = e.i16_at(kEnemyVariant),
             .position = record::read_vec3(e, kEnemyPosition)};
  // The tables are read only with sound on. With sound off the column stays -1, and play_enemy_row
  // then returns before it touches the tables, so the attack, death and hurt cues need no sound
  // test of their own.
  if (type >= 0 && static_cast<std::size_t>(type) < kEnemyTypes && sound_on(game)) {
    c.column = tables(game).enemy_column[static_cast<std::size_t>(type)];
  }
  return c;
}

// Rows are chosen by the callers: 0 to 3 for death, 4 to 9 for hurt, 10 and 11 for attack. The row
// is not checked here, so a new caller must stay within the table.
StepError play_enemy_row(Game& game, const EnemyCue& c, std::size_t row, std::int32_t volume,
                         std::int32_t priority) {
  if (c.column < 0 || static_cast<std::size_t>(c.column) >= kEnemyColumns) return std::nullopt;
  return play_at(game, tables(game).enemy_rows[row][static_cast<std::size_t>(c.column)], c.position,
                 volume, priority);
}

}  // namespace

// Four entries per world, with a negative n taken as 0: world 3 with n 2 reads entry 14.
StepError play_door(Game& game, const Vec3& position, std::int32_t n) {
  if (!sound_on(game)) return std::nullopt;
  return play_at(game, entry_of(game, &SoundTables::door, world(game) * 4 + std::max(n, 0)),
                 position, 127, 64);
}

// Kinds 1 to 12 are translated to a handle, a table entry or the level music's sound. Any other
// kind is itself the handle, so kind 100 plays handle 100.
StepError play_effect_kind(Game& game, std::int32_t kind, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  switch (kind) {
    case 1:
      return play_at(game, 0x30000B, position, 224, 14);
    case 2:
      return play_at(game, 57, position, 224, 54);
    case 3:
      return play_at(game, 0x30000D, position, 224, 14);
    case 4:
      return play_at(game, 56, position, 224, 50);
    case 5:
      return play_music_sound(game, position);
    case 6:
      return play_at(game, 63, position, 127, 40);
    case 7:
      return play_at(game, 64, position, 127, 40);
    case 8:
    case 9:
    case 10:
    case 11:
      // Kinds 8 to 11 read potion entries 1 to 4, which play_potion reaches as kind 0 with n 1 to
      // 4.
      return play_at(game, entry_of(game, &SoundTables::potion, kind - 7), position, 127, 15);
    case 12:
      return play_at(game, 0x310011, position, 127, 14);
    default:
      return play_at(game, kind, position, 224, 126);
  }
}

void play_purchase(Game& game, std::size_t player) {
  with_player_pan(game, player, 38, 127, 66);
}

// Five entries per potion kind, so kind 2 with n 3 reads entry 13.
StepError play_potion(Game& game, std::int32_t n, const Vec3& position, std::int32_t kind) {
  if (!sound_on(game)) return std::nullopt;
  return panned_at(game, entry_of(game, &SoundTables::potion, std::int64_t{kind} * 5 + n), position,
                   127, 15);
}

StepError play_rotator(Game& game, std::int32_t state, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  const Globals& g = game.globals;
  const std::int32_t loop = world_entry(game, &SoundTables::rotator_loop);
  // The loop runs in state 0, and also in any state while the stage is starting or ending.
  // Otherwise it is stopped, and only states from 2 up add the stop sound; state 1 ends the loop
  // without one.
  if (state == 0 || g.start_of_stage != 0 || g.end_of_stage != 0) {
    if (loop < 0) return std::nullopt;
    return start_loop(game, loop, request_at(position), 224, 114);
  }
  stop_loop(game, loop);
  if (state < 2) return std::nullopt;
  return panned_at(game, world_entry(game, &SoundTables::rotator_stop), position, 224, 0);
}

StepError play_leaf(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  return play_at(game, world_entry(game, &SoundTables::leaf), position, 224, 18);
}

// Each kind has its own line and its own limit on the wait. Kinds other than 1, 2 and 3 all share
// the last line, which may wait longest.
void announce_low_health(Game& game, std::int32_t kind, std::size_t player) {
  struct Line {
    std::int32_t handle;
    float wait;
  };
  const Line line = kind == 1   ? Line{0x10005, 1.0F}
                    : kind == 2 ? Line{0x10003, 1.0F}
                    : kind == 3 ? Line{0x20000, 0.5F}
                                : Line{0x10004, 2.0F};
  queue_player_announcement(game, line.wait, kPrefixNone, player, line.handle, -1);
}

StepError play_rock(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  const Globals& g = game.globals;
  // The world's own entry applies unless one of the two named levels replaces it.
  std::int32_t handle = world_entry(game, &SoundTables::rock);
  if (g.cur_world == 9 && g.cur_level == 4) handle = 0x32000D;
  if (g.cur_world == 6 && g.cur_level == 1) handle = 0x390000;
  return play_at(game, handle, position, 224, 18);
}

// Builds one announcement from up to four lines in the order prefix, name, phrase, second, where a
// negative handle leaves its part out. The name comes from the player's record, or from the fixed
// pair when the voice flag is set.
void queue_player_announcement(Game& game, float max_wait, std::int32_t prefix, std::size_t player,
                               std::int32_t phrase, std::int32_t second) {
  if (!game.sound.tables) return;
  const std::int32_t pan = player_pan(game, player, -1);
  std::int32_t name = -1;
  if (fixed_voice(game, player)) {
    name = prefix == kPrefixNone ? kFixedNameAlone : kFixedName;
  } else {
    const std::int32_t colour = word(game, player, kColour);
    const std::int32_t cls = word(game, player, kNameClass);
    // A colour or class outside the name table leaves the name at -1, so the phrase is still
    // spoken, just without a name.
    if (colour >= 0 && colour < static_cast<std::int32_t>(kNameColours) && cls >= 0 &&
        cls < static_cast<std::int32_t>(kNameClasses)) {
      const SoundTables& t = tables(game);
      const PlayerNames& names = t.sound_state != 0 ? t.player_names_short : t.player_names;
      const std::size_t variant = prefix == kPrefixNone ? 1 : 0;
      // The table has two blocks, names that follow a prefix and then names that stand alone, each
      // ordered by colour and then class. Colour 1 and class 3 without a prefix is the second
      // block, one row of kNameClasses in, fourth entry.
      name = names[variant * kNameColours * kNameClasses +
                   static_cast<std::size_t>(colour) * kNameClasses + static_cast<std::size_t>(cls)];
    }
  }
  float wait = max_wait;
  for (const std::int32_t part : std::array{prefix, name, phrase, second}) {
    if (part < 0) continue;
    if (!may_speak(game, true)) return;
    // A refused part ends the announcement, so a phrase is not queued after its name was turned
    // down. Parts already accepted stay in the queue.
    if (offer_speech(game, part, pan, wait) == 0.0F) return;
    // The caller's limit applies until one part is accepted; the parts after it are offered with
    // -1, the value the other cues name kNoLimit.
    wait = -1.0F;
  }
}

StepError play_enemy_attack(Game& game, std::size_t enemy) {
  const EnemyCue c = enemy_cue(game, enemy);
  return play_enemy_row(game, c, c.variant_word < 2 ? 10 : 11, 180, 75);
}

StepError play_enemy_death(Game& game, std::size_t enemy, std::int32_t range) {
  const EnemyCue c = enemy_cue(game, enemy);
  // Variants from 2 up take the odd row and any range other than 1 adds 2, so variant 2 at range 3
  // plays row 3.
  const std::size_t row = (c.variant_word >= 2 ? 1 : 0) + (range == 1 ? 0 : 2);
  return play_enemy_row(game, c, row, 224, range == 1 ? 25 : 85);
}

StepError play_enemy_hurt(Game& game, std::size_t enemy, std::int32_t range) {
  const EnemyCue c = enemy_cue(game, enemy);
  const bool close = range == 1;
  std::size_t row = close ? 4 : 5;
  // Variants below 2 have one row per range, 4 or 5. From 2 up the hurt word matters as well,
  // giving rows 6 and 7 at range 1 and 8 and 9 beyond: hurt word 3 at range 2 plays row 9.
  if (c.variant_word >= 2) row = (c.hurt_word < 2 ? 6 : 7) + (close ? 0 : 2);
  return play_enemy_row(game, c, row, 224, close ? 35 : 95);
}

StepError play_enemy_special(Game& game, std::size_t enemy) {
  if (!sound_on(game)) return std::nullopt;
  const EnemyRecord& e = game.enemies.records.at(enemy);
  const std::int32_t type = e.i32_at(kEnemyType);
  // Only these two enemy types have a special sound; the rest return without an error.
  if (type != kGolemTypeA && type != kGolemTypeB) return std::nullopt;
  return play_at(game, tables(game).golem_stomp, record::read_vec3(e, kEnemyPosition), 127, 28);
}

StepError play_world_special(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  return panned_at(game, tables(game).golem_born, position, 224, 13);
}

// Silent for a player who is not in play. The dmg table holds one entry per player for each kind,
// so player 2 with kind 3 reads entry 2 + 3 * 4 = 14; a negative kind counts as 0.
StepError play_player_damage(Game& game, std::size_t player, std::int32_t kind) {
  if (!sound_on(game) || !in_play(game, player)) return std::nullopt;
  const std::int64_t index =
      static_cast<std::int64_t>(player) + std::int64_t{std::max(kind, 0)} * 4;
  return panned_at(game, entry_of(game, &SoundTables::dmg, index),
                   player_point(game, player, player_field::kTranslation), 127, 74);
}

StepError play_table_sound(Game& game, std::int32_t n, const Vec3& position) {
  return play_level_sound(game, n, position);
}

StepError play_tile(Game& game, const Vec3& position, std::int32_t kind) {
  if (!sound_on(game) || kind < 0 || kind > 6) return std::nullopt;
  // Seven entries per world, which is why the kind is held to 0..6: kind 7 would read the next
  // world's first entry.
  std::int32_t handle = entry_of(game, &SoundTables::tile, world(game) * 7 + kind);
  // Done before the volume is chosen, so that the volume follows the handle really played.
  if (handle == 0x260027 && game.globals.boss_type == 34) handle = 0x2E0009;
  const std::int32_t volume = handle == 0x28002E || handle == 0x250002 ? 180 : 127;
  return panned_at(game, handle, position, volume, 50);
}

void play_tally_sound(Game& game, std::size_t player, std::int32_t amount) {
  std::int32_t handle = 38;
  if (game.globals.cur_world == 12) {
    // Amounts other than 50 and 100 share the third step.
    const std::int32_t step = amount == 50 ? 0 : amount == 100 ? 1 : 2;
    // Three consecutive handles per player: player 2 with amount 100 gives 0x3B0000 + 2 * 3 + 1 =
    // 0x3B0007. The mask keeps the player part within 0..3.
    handle = 0x3B0000 + static_cast<std::int32_t>(player & 3) * 3 + step;
  }
  with_player_pan(game, player, handle, 127, 66);
}

StepError play_player_death(Game& game, std::size_t player) {
  if (!sound_on(game) || !in_play(game, player)) return std::nullopt;
  const Vec3 at = player_point(game, player, player_field::kTranslation);
  // Two sounds are played at the same point, first the common one and then the player's cry. An
  // error from the first returns at once and the cry is not tried.
  if (StepError e = panned_at(game, 1, at, 127, 8)) return e;
  const std::int32_t cry = fixed_voice(game, player)
                               ? kFixedCry
                               : entry_of(game, &SoundTables::dievox, voice(game, player));
  return panned_at(game, cry, at, 224, 7);
}

void queue_player_pain(Game& game, std::size_t player) {
  if (!game.sound.tables || !in_play(game, player)) return;
  // Drawn before the fixed voice is considered, so the random sequence advances equally for both
  // kinds of player. Moving it into the table branch would change later random results.
  const std::uint32_t seed = next_seed(game);
  const std::int32_t handle =
      fixed_voice(game, player)
          ? kFixedPain
          : entry_of(game, &SoundTables::pain, voice(game, player) * 4 + (seed & 3));
  queue_player_voice(game, player, handle, 224, 100);
}

StepError play_barrel(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  return play_at(game, world_entry(game, &SoundTables::barrel), position, 224, 85);
}

StepError play_chest_sound(Game& game, const Vec3& position, std::int32_t count) {
  if (!sound_on(game)) return std::nullopt;
  // A count below 1 has its own sound. Otherwise the level music's sound entry is used, and
  // nothing plays in a level without one.
  if (count < 1) return play_at(game, 46, position, 127, 24);
  return play_music_sound(game, position);
}

StepError play_player_throw(Game& game, std::size_t player) {
  if (!sound_on(game)) return std::nullopt;
  const std::uint32_t shot = player_record(game, player).u32_at(kShotFlags);
  std::int32_t handle = 0;
  std::int32_t priority = 40;
  // Any one of these bits decides the sound, even when the low four bits also hold a throw kind
  // from 1 to 4.
  if ((shot & kSpecialShots) != 0) {
    handle = 66;
  } else if (const std::uint32_t k = shot & 0xF; k >= 1 && k <= 4) {
    // Throw kind k reads element k - 1, so kind 2 plays 70. Kind 0 and kinds above 4 fall through
    // to the character's own throw sound at priority 42.
    handle = std::array{68, 70, 69, 67}[k - 1];
  } else {
    handle = entry_of(game, &SoundTables::throws, voice(game, player));
    priority = 42;
  }
  return play_at(game, handle, player_point(game, player, player_field::kTranslation), 127,
                 priority);
}

void queue_player_poisoned(Game& game, std::size_t player) {
  if (!game.sound.tables) return;
  const std::int32_t handle = fixed_voice(game, player)
                                  ? kFixedCry
                                  : entry_of(game, &SoundTables::poison, voice(game, player));
  if (handle >= 0) queue_player_voice(game, player, handle, 192, 66);
}

void queue_player_stolen(Game& game, std::size_t player) {
  // There is no fixed line for this cue, so players with the fixed voice stay silent.
  if (!game.sound.tables || fixed_voice(game, player)) return;
  queue_player_voice(game, player, entry_of(game, &SoundTables::stolen, voice(game, player)), 192,
                     110);
}

StepError play_poison_barrel(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  return play_at(game, world_entry(game, &SoundTables::poison_barrel), position, 224, 85);
}

StepError play_barrel_explode(Game& game, const Vec3& position) {
  if (!sound_on(game)) return std::nullopt;
  return play_at(game, world_entry(game, &SoundTables::barrel_explode), position, 224, 85);
}

StepError play_generator_die(Game& game, const Vec3& position, std::int32_t kind) {
  // Silent whenever boss_type is 0 or more; play_generator_hit has no such condition.
  if (!sound_on(game) || game.globals.boss_type >= 0) return std::nullopt;
  const std::int32_t handle = game.globals.cur_world == 10 && kind == 24
                                  ? 0x2C0025
                                  : world_entry(game, &SoundTables::gen_die);
  return play_at(game, handle, position, 127, 81);
}

void play_pickup(Game& game, std::size_t player, std::int32_t item_type, std::uint32_t flags) {
  std::int32_t handle = 39;
  std::int32_t volume = 127;
  if (item_type == 6 && (flags & 0x20'0000) != 0) handle = 41;
  if (item_type == 15) handle = 38;
  // For item type 9 the first matching flag wins: flags 0x300 hold both 0x100 and 0x200 and play
  // 86 at volume 180. With no match the defaults 39 and 127 stand.
  if (item_type == 9) {
    if ((flags & 0x1) != 0) {
      handle = 88;
    } else if ((flags & 0x100) != 0) {
      handle = 86;
      volume = 180;
    } else if ((flags & 0x200) != 0) {
      handle = 84;
      volume = 180;
    } else if ((flags & 0x400) != 0) {
      handle = 94;
    }
  }
  with_player_pan(game, player, handle, volume, 66);
}

void queue_player_eat(Game& game, std::size_t player, std::int32_t kind) {
  if (!game.sound.tables) return;
  const std::uint32_t seed = next_seed(game);
  const bool fixed = fixed_voice(game, player);
  const std::int64_t c = voice(game, player);
  // Three of the four values of the low seed bits lead to the eating sound, the fourth to a spoken
  // line from the character's four entries.
  if ((seed & 3) != 0) {
    const std::int32_t sfx = entry_of(game, &SoundTables::eatsfx, c);
    // The character's own entry must exist even for a player with the fixed voice, although 97 is
    // then queued in its place.
    if (sfx >= 0) queue_player_voice(game, player, fixed ? kFixedEat : sfx, 192, 66);
    return;
  }
  const std::int32_t line = entry_of(game, &SoundTables::eat, c * 4 + std::max(kind, 0));
  // Fixed voices have no spoken line, so for them this quarter of the draws is silent.
  if (line >= 0 && !fixed) queue_player_voice(game, player, line, 192, 66);
}

StepError play_generator_hit(Game& game, const Vec3& position, std::int32_t kind) {
  if (!sound_on(game)) return std::nullopt;
  const std::int32_t handle = game.globals.cur_world == 10 && kind == 24
                                  ? 0x2C0024
                                  : world_entry(game, &SoundTables::gen_hit);
  return play_at(game, handle, position, 180, 91);
}

StepError play_player_severe(Game& game, std::size_t player) {
  if (!sound_on(game) || !in_play(game, player)) return std::nullopt;
  // One bit of the guard word suppresses the cry, for a player with the fixed voice as well.
  if ((player_record(game, player).u32_at(kGuardFlags) & kNoSevereCry) != 0) return std::nullopt;
  const std::int32_t handle = fixed_voice(game, player)
                                  ? kFixedPain
                                  : entry_of(game, &SoundTables::severe, voice(game, player));
  return panned_at(game, handle, player_point(game, player, player_field::kTranslation), 224, 62);
}

// Does not consult the good wizard's phase, so these voices can be queued where may_speak would
// hold back speech.
void queue_player_voice(Game& game, std::size_t player, std::int32_t handle, std::int32_t volume,
                        std::int32_t priority) {
  if (!sound_on(game) || (game.globals.game_mode & kFrontEndModes) != 0) return;
  const Vec3 at = player_point(game, player, player_field::kTranslation);
  // The position is copied when the line is queued, so a line that waits keeps the place where the
  // player stood at that moment. The pan is set to the centre and the position is carried with it.
  const QueuedSound line{.positional = 1,
                         .x = at[0],
                         .y = at[1],
                         .z = at[2],
                         .handle = handle,
                         .volume = volume,
                         .pan = kCentrePan,
                         .priority = priority,
                         .length = sound_length(*audio_table(game), handle)};
  audio_queue::push(game.sound.queue, static_cast<float>(game.extra.vb_counter), kVoiceWait,
                    kVoiceRow, line);
}

}  // namespace zef::core::sound
