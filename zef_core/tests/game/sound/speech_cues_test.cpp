/*
 * Checks which handles the speech and voice cues put on the two rows of the sound queue, and when
 * they stay silent. The cases are table rows: run builds a fresh game for each, applies its setup,
 * fills the target row with earlier lines, makes the call and compares what was added. Setup comes
 * before the call because it changes the player, globals, tables or seed that the cue reads.
 * Further tests look at whole queue entries and at the random seed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cue_fixture.hpp"

namespace zef::core {
namespace {

using namespace sound_test;
using T = SoundTables;

// Flag bit that replaces table lookups with fixed handles: 0x1002A after a prefix and 0x1002B
// without one in announcements, and 96, 97 and 98 for pain, eating and poison. Spoken eat lines
// and stolen lines fall silent instead.
constexpr std::uint32_t kFixedVoice = 0x400;

// The handles queued on a row.
std::vector<std::int32_t> row_handles(const Game& game, std::size_t row) {
  std::vector<std::int32_t> out;
  for (const QueuedSound& q : game.sound.queue.rows[row]) out.push_back(q.handle);
  return out;
}

// Fills a row with `n` lines of 60 units.
void busy(Game& game, std::size_t row, int n) {
  for (int i = 0; i < n; ++i) {
    // The limit of -1.0F lets each line in however long the row already is. At 60 units a second,
    // two lines keep the row busy for 2 s.
    audio_queue::push(game.sound.queue, 0.0F, -1.0F, row,
                      QueuedSound{.handle = 0x500, .length = 60.0F});
  }
}

// One table row. The handles in queued are those that follow the busy lines, in order; an empty
// list means the cue must add nothing.
struct SpeechCase {
  std::string name;
  std::function<void(Game&)> call;
  std::vector<std::int32_t> queued;       // the handles added to the row
  std::function<void(Game&)> setup = {};  // may be empty
  std::size_t busy_lines = 0;             // lines already in the row
};

void run(const std::vector<SpeechCase>& cases, std::size_t row) {
  for (const SpeechCase& c : cases) {
    Game game = cue_game();
    if (c.setup) c.setup(game);
    busy(game, row, static_cast<int>(c.busy_lines));
    c.call(game);
    std::vector<std::int32_t> added = row_handles(game, row);
    // Dropping the front entries relies on cues appending behind the busy lines without removing
    // them.
    added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(c.busy_lines));
    EXPECT_EQ(added, c.queued) << c.name;
    // The rows are numbered 0 and 1, so 1 - row is the other one. A cue must leave it alone and
    // send no event straight away.
    EXPECT_TRUE(game.sound.queue.rows[1 - row].empty()) << c.name;
    EXPECT_TRUE(game.events.empty()) << c.name;
  }
}

// Setup for the good wizard value and the game mode. With 3, announcements, bank 1 lines and runes
// go silent while gwiz and pain lines still queue. The function runs later, inside run, so it
// captures by value.
std::function<void(Game&)> globals(std::int32_t good_wizard,
                                   std::uint32_t mode = game_mode::kInPlay) {
  return [=](Game& g) {
    g.globals.good_wizard = good_wizard;
    g.globals.game_mode = mode;
  };
}
// Setup that writes one word of player 0. The cases also pass raw offsets: 12 for the class and 8
// for the character.
std::function<void(Game&)> player_word(std::size_t offset, std::int32_t value) {
  return [=](Game& g) { g.players[0].set_i32(offset, value); };
}

// An announcement is an optional prefix, the player's name and one or two lines; a part given as
// -1 is left out. Colour 4 and classes 17 and -1 have no name, so just the line remains. Without
// that check, class 17 of colour 0 would land on class 0 of colour 1, as each colour has 17
// classes.
TEST(SpeechCues, AnnouncementsQueueThePartsInOrder) {
  using sound::queue_player_announcement;
  // The rune cases show how much a row holds: 14 busy lines leave room for both parts and 15 for
  // the first alone, so the limit is 16 entries.
  const std::vector<SpeechCase> cases = {
      {"prefix",
       [](Game& g) { queue_player_announcement(g, 2.0F, 0x10010, 0, 0x10001, 0x10000); },
       {0x10010, 0x10006, 0x10001, 0x10000}},
      {"no prefix",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x10007, 0x10001}},
      {"short names",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x10008, 0x10001},
       [](Game& g) { g.sound.tables->sound_state = 1; }},
      {"fixed voice",
       [](Game& g) { queue_player_announcement(g, 2.0F, 0x10010, 0, 0x10001, -1); },
       {0x10010, 0x1002A, 0x10001},
       player_word(pf::kFlags, kFixedVoice)},
      {"fixed voice alone",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x1002B, 0x10001},
       player_word(pf::kFlags, kFixedVoice)},
      {"colour 4",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x10001},
       player_word(pf::kColourSlot, 4)},
      {"class 17",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x10001},
       player_word(12, 17)},
      {"class -1",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x10001},
       player_word(12, -1)},
      {"good wizard",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {},
       globals(3)},
      {"front end",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {},
       globals(0, game_mode::kAttract)},
      // The row is busy for 120 units: the first part waits too long at 1 s,
      // while at 2 s it is queued and the later parts wait without limit.
      {"first part too late",
       [](Game& g) { queue_player_announcement(g, 1.0F, -1, 0, 0x10001, -1); },
       {},
       {},
       2},
      {"later parts unlimited",
       [](Game& g) { queue_player_announcement(g, 2.0F, -1, 0, 0x10001, -1); },
       {0x10007, 0x10001},
       {},
       2},
      {"low health 1", [](Game& g) { sound::announce_low_health(g, 1, 0); }, {0x10007, 0x10005}},
      {"low health 3", [](Game& g) { sound::announce_low_health(g, 3, 0); }, {0x10007, 0x20000}},
      {"low health other",
       [](Game& g) { sound::announce_low_health(g, 9, 0); },
       {0x10007, 0x10004}},
      {"level line",
       [](Game& g) {
         // The check sits inside the call because SpeechCase has no slot for a return value. The
         // cue returns the level line it chose; when that is -1, the player's name is still queued
         // alone.
         EXPECT_EQ(sound_cues::announce_level_sound(g, 0, 1, 25), entry_at(&T::lvl_snd, 10));
       },
       {0x10007, entry_at(&T::lvl_snd, 10)}},
      {"level line -1",
       [](Game& g) { EXPECT_EQ(sound_cues::announce_level_sound(g, 0, 0, 5), -1); },
       {0x10007}},
      {"level line 99",
       [](Game& g) { EXPECT_EQ(sound_cues::announce_level_sound(g, 0, 7, 99), 0x1003F); },
       {0x10007, 0x1003F}},
      {"bank 1", [](Game& g) { sound_cues::queue_bank1_line(g, true, 0); }, {0x10001}},
      {"bank 1 good wizard",
       [](Game& g) { sound_cues::queue_bank1_line(g, false, 0); },
       {},
       globals(3)},
      {"bank 1 late", [](Game& g) { sound_cues::queue_bank1_line(g, false, 0); }, {}, {}, 4},
      {"gwiz",
       [](Game& g) { sound_cues::queue_gwiz_line(g, 35, 2); },
       {entry_at(&T::gwiz, 10)},
       globals(3),
       4},
      {"gwiz negative index", [](Game& g) { sound_cues::queue_gwiz_line(g, 33, 0); }, {}},
      {"gwiz too late", [](Game& g) { sound_cues::queue_gwiz_line(g, 34, 0); }, {}, {}, 11},
      {"rune 1", [](Game& g) { sound_cues::announce_rune(g, 1); }, {0x10030}},
      {"rune 5",
       [](Game& g) { sound_cues::announce_rune(g, 5); },
       {entry_at(&T::runes, 3), 0x10031},
       {},
       14},
      {"rune placeholder",
       [](Game& g) { sound_cues::announce_rune(g, 5); },
       {-1, 0x10031},
       [](Game& g) { g.sound.tables->runes[3] = -1; }},
      {"rune 13", [](Game& g) { sound_cues::announce_rune(g, 13); }, {}},
      {"rune good wizard", [](Game& g) { sound_cues::announce_rune(g, 5); }, {}, globals(3)},
      {"rune full row",
       [](Game& g) { sound_cues::announce_rune(g, 5); },
       {entry_at(&T::runes, 3)},
       {},
       15},
      {"transition",
       [](Game& g) {
         // Here a -1 is queued as it stands, unlike in announcements, where it drops the part.
         sound_cues::queue_transition_speech(g, {1, 0x10000, -1});
       },
       {0x10000, -1}},
      {"transition kind 2",
       [](Game& g) {
         sound_cues::queue_transition_speech(g, {2, 0x10000, 0x10001});
       },
       {}},
  };
  run(cases, kSpeechRow);
}

// A length is the sound's seconds times 60, or -1 when the handle leads to no sound, as with
// 0x10030; the entry is queued all the same. The bank 1 line for index 1 takes pan 20, while the
// rune keeps 127.
TEST(SpeechCues, SpeechLinesCarryTheirPanAndLength) {
  Game game = cue_game();
  sound_cues::queue_bank1_line(game, true, 1);
  sound_cues::announce_rune(game, 1);
  const std::vector<QueuedSound> expected{
      {.handle = 0x10001, .volume = 224, .pan = 20, .priority = 2, .length = 60.0F},
      {.handle = 0x10030, .volume = 224, .pan = 127, .priority = 2, .length = -1.0F},
  };
  EXPECT_EQ(game.sound.queue.rows[kSpeechRow], expected);
}

// The expected entries fit character 1 with four entries per character: pain takes 1 * 4 + 1 = 5
// from the seed's low bits, and eat takes 1 * 4 + 2 = 6 from kind 2, a negative kind counting as
// 0. When eating, low bits 1 pick the effect and low bits 0 the spoken line. Character -1 queues
// -1 for pain but nothing for poison.
TEST(SpeechCues, VoiceLinesQueueAtThePlayer) {
  using namespace sound;
  // Seed 0 advances to 12345 (low bits 1); seed 3 to a value with low bits 0.
  const std::vector<SpeechCase> cases = {
      {"pain", [](Game& g) { queue_player_pain(g, 0); }, {entry_at(&T::pain, 5)}},
      {"pain fixed voice",
       [](Game& g) { queue_player_pain(g, 0); },
       {96},
       player_word(pf::kFlags, kFixedVoice)},
      {"pain character -1", [](Game& g) { queue_player_pain(g, 0); }, {-1}, player_word(8, -1)},
      {"pain character 100", [](Game& g) { queue_player_pain(g, 0); }, {-1}, player_word(8, 100)},
      {"pain not in play",
       [](Game& g) { queue_player_pain(g, 0); },
       {},
       player_word(pf::kPlayState, 2)},
      {"pain good wizard",
       [](Game& g) { queue_player_pain(g, 0); },
       {entry_at(&T::pain, 5)},
       globals(3)},
      {"pain front end",
       [](Game& g) { queue_player_pain(g, 0); },
       {},
       globals(0, game_mode::kAttract)},
      {"pain too late", [](Game& g) { queue_player_pain(g, 0); }, {}, {}, 2},
      {"eat sfx", [](Game& g) { queue_player_eat(g, 0, 2); }, {entry_at(&T::eatsfx, 1)}},
      {"eat sfx fixed voice",
       [](Game& g) { queue_player_eat(g, 0, 2); },
       {97},
       player_word(pf::kFlags, kFixedVoice)},
      {"eat line",
       [](Game& g) { queue_player_eat(g, 0, 2); },
       {entry_at(&T::eat, 6)},
       [](Game& g) { g.rand_seed = 3; }},
      {"eat line kind<0",
       [](Game& g) { queue_player_eat(g, 0, -5); },
       {entry_at(&T::eat, 4)},
       [](Game& g) { g.rand_seed = 3; }},
      {"eat line fixed voice",
       [](Game& g) { queue_player_eat(g, 0, 2); },
       {},
       [](Game& g) {
         // Both settings are needed: with the default seed the call would take the effect branch
         // and queue 97, and the spoken line would not be reached.
         g.rand_seed = 3;
         g.players[0].set_u32(pf::kFlags, kFixedVoice);
       }},
      {"poisoned", [](Game& g) { queue_player_poisoned(g, 0); }, {entry_at(&T::poison, 1)}},
      {"poisoned fixed voice",
       [](Game& g) { queue_player_poisoned(g, 0); },
       {98},
       player_word(pf::kFlags, kFixedVoice)},
      {"poisoned character -1",
       [](Game& g) { queue_player_poisoned(g, 0); },
       {},
       player_word(8, -1)},
      {"stolen", [](Game& g) { queue_player_stolen(g, 0); }, {entry_at(&T::stolen, 1)}},
      {"stolen fixed voice",
       [](Game& g) { queue_player_stolen(g, 0); },
       {},
       player_word(pf::kFlags, kFixedVoice)},
  };
  run(cases, kVoiceRow);

  Game game = cue_game();
  record::write_vec3(game.players[0], pf::kTranslation, {1, 2, 3});
  // The line is placed where the player stands, so the translation has to be written before this
  // call.
  sound::queue_player_voice(game, 0, 0x10000, 150, 40);
  const std::vector<QueuedSound> expected{{.positional = 1,
                                           .x = 1,
                                           .y = 2,
                                           .z = 3,
                                           .handle = 0x10000,
                                           .volume = 150,
                                           .pan = 127,
                                           .priority = 40,
                                           .length = 60.0F}};
  EXPECT_EQ(game.sound.queue.rows[kVoiceRow], expected);
}

// Each draw is seed * 1103515245 + 12345 in unsigned 32-bit arithmetic, which wraps. A call for an
// absent player must not draw, or the random results that follow would shift.
TEST(SpeechCues, ThePainSeedAdvancesOnlyForAPlayerInPlay) {
  Game game = cue_game();
  sound::queue_player_pain(game, 0);
  EXPECT_EQ(game.rand_seed, 12345U);
  sound::queue_player_pain(game, 1);  // absent
  EXPECT_EQ(game.rand_seed, 12345U);
  sound::queue_player_eat(game, 0, 0);
  EXPECT_EQ(game.rand_seed, 12345U * 1103515245U + 12345U);
}

}  // namespace
}  // namespace zef::core
