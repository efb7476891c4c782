/*
 * Runs one fixed step of the game. frame_driver gathers the engine's resources into StepInputs,
 * and drive_step takes them through a fixed order: pads, harness, lost controller, screen saver,
 * menus and boxes, mode screens, player select and finally the tick. The first stage that claims
 * the step ends it, so later stages may assume plain play. In a network game the pads and end
 * flags come from the shared step, so that every machine decides alike. An error is stored as the
 * error line, which stops the steps that follow.
 */
#include "zef/client/app/frame_driver.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zef/base/float_text.hpp"
#include "zef/base/text.hpp"
#include "zef/client/app/audio_handoff.hpp"
#include "zef/client/app/debug_switches.hpp"
#include "zef/client/app/driver_utils.hpp"
#include "zef/client/app/local_pad.hpp"
#include "zef/client/app/memory_card.hpp"
#include "zef/client/app/message_box.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/client/app/test_actions.hpp"
#include "zef/client/app/tick_reactions.hpp"
#include "zef/client/session/client_texts.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/menu/page_text.hpp"
#include "zef/client/movie/movie.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/core/game/frontend/shopflow.hpp"
#include "zef/core/game/hud/transition.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/select_entry.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {

namespace {

using PadBlock = std::array<core::PadStatus, core::kPorts>;

// The message-box clock's time of one network step.
constexpr float kNetStepSeconds = 1.0F / 30.0F;

// The game mode bit of the play modes.
constexpr std::uint32_t kModeBitPlay = 0x4000;

// The lost-controller mask's ports.
constexpr std::uint32_t kPortBits = 0xF;

// A network step's flags: the host's audio stream ended, its movie ended.
constexpr std::uint8_t kStreamEndedFlag = 1;
constexpr std::uint8_t kMovieEndedFlag = 2;

// The in-game menu clock: the page whose clock is held, and the lead the
// other named pages get.
constexpr std::string_view kAudioOptionsPage = "audio_options";
constexpr float kMenuClockLead = 0.1F;

// The pad hold that an ending waiting to begin leaves on the pads.
constexpr std::int32_t kEndingPadHold = 2;

// Runs and ticks slower than this are reported with ZEF_SLOW_STEP.
constexpr double kSlowMs = 8.0;
constexpr std::size_t kEventTextLimit = 80;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The fixed steps counted while no game exists, so that ZEF_EXIT_AFTER also
// ends a run that never starts one. A run with a menu script is on its way
// into a game: only the game's ticks count for it.
struct FrontEndSteps {
  std::uint64_t steps = 0;
};

void hand_over_events(core::Game& game, client::audio::AudioOutput* audio) {
  // Emptying the queue while copying it means each event is handed over once. The stages that end
  // a step before the tick use this; events from here do not reach react_to_events.
  const std::vector<core::GameEvent> events = std::exchange(game.events, {});
  apply_audio_requests(audio, events);
}

std::span<const std::string> font_names(const formats::TextRom* rom) {
  return rom != nullptr ? std::span<const std::string>(rom->fonts) : std::span<const std::string>{};
}

// Shows the saves the background save job recovered, one page each; without
// the box's definition the list is dropped.
void show_recovered_saves(PlayState& play, const StepInputs& in) {
  const std::vector<core::RecoveryNotice> recovered = core::save::take_recovery_notices(*in.saves);
  if (recovered.empty() || in.save_recovered == nullptr) return;
  std::vector<std::string> texts;
  for (const core::RecoveryNotice& n : recovered) texts.push_back(save_recovered_notice(n));
  play.notice = save_recovered_status(recovered);
  play.message_box =
      build_message_box(play.game, font_names(in.scroll_text), *in.save_recovered, texts, 1);
  core::mod::reset_input(play.game);
}

// Takes the next network step into `pads`: the game's bookkeeping of the
// applied step, and its digest at every 30th step but the first. False when
// the step has not arrived or one was taken this frame.
bool take_net_step(const NetLink& link, const core::Game& game, PadBlock& pads,
                   std::uint8_t& flags) {
  NetPlay& net = link.net;
  NetGame& running = *net.game;
  // One network step per frame, unless drive_step clears the flag again after a plain tick to let
  // a late machine catch up.
  if (net.stepped) return false;
  const std::uint32_t n = running.predict.confirmed_steps;
  std::optional<client::net::StepInputs> step = link.take_step(n);
  if (!step) return false;
  net.stepped = true;
  // Taken before step n is applied, so the digest describes the state after steps 0 to n - 1.
  // Moving it below the tick would make machines compare different states.
  if (n != 0 && n % client::net::kDigestInterval == 0) link.send_digest(n, state_digest(game));
  running.sent_inputs.erase(n);
  running.last_pads = step->pads;
  const bool had_actions =
      std::ranges::any_of(step->actions, [](const auto& bytes) { return !bytes.empty(); });
  // The entry starts out as not ticked. drive_step marks the last entry once it reaches the tick,
  // which holds because nothing else is appended in between.
  running.predict.applied.push_back(AppliedStep{
      .inputs = step->pads, .step = n, .extras = had_actions ? std::uint8_t{1} : std::uint8_t{0}});
  running.predict.last_inputs = step->pads;
  running.predict.local_inputs.erase(n);
  // Moves on as soon as the step is taken, even if a menu or a box then uses it up. From here to
  // the end of drive_step the step being applied is confirmed_steps - 1.
  running.predict.confirmed_steps = n + 1;
  running.stats.applied += 1;
  pads = step->pads;
  net.step_actions = std::move(step->actions);
  flags = step->flags;
  return true;
}

// A card without saves, for a select screen that has no save store.
class EmptyCard final : public core::ProfileStore {
 public:
  // Every slot comes back without a name, which reads as empty, and since save answers false no
  // indicator is raised for it.
  std::array<core::CardEntry, core::kSaveSlots> list() override { return {}; }
  std::optional<std::vector<std::uint8_t>> load(std::int32_t /*slot*/) override {
    return std::nullopt;
  }
  bool save(std::int32_t /*slot*/, std::span<const std::uint8_t> /*bytes*/) override {
    return false;
  }
};

void clear_frame_texts(core::Game& game) {
  game.hud.overlay.clear();
  game.hud.texts.clear();
}

// Processes the step's pads; an error becomes the error line with `prefix`.
bool pads_processed(PlayState& play, const PadBlock& pads, std::string_view prefix) {
  if (const auto error = core::mod::process_pads(play.game, pads)) {
    play.error_line = std::string(prefix) + *error;
    return false;
  }
  return true;
}

// The title movie's playback began and is gone or finished.
bool movie_played(const PlayState& play) {
  // A request that has not started yet is still ahead, not finished. After the start a missing
  // movie counts as finished, so a playback that was dropped does not hold the game up.
  if (!play.movie_request || !play.movie_request->started) return false;
  const auto& movie = play.movie_request->movie;
  return movie == nullptr || movie->finished;
}

// The screen saver: true when it ran or started this step, which then ends.
bool run_screen_saver(PlayState& play, const PadBlock& pads, client::audio::AudioOutput* audio) {
  core::Game& game = play.game;
  const std::int32_t elapsed = game.globals.vb_elapsed;
  // A running saver's frame ends the step whatever it answers.
  const bool was_active = game.saver.active != 0;
  // Whether the saver was active is remembered beforehand, because running its frame can end it,
  // and that last frame must still use up the step.
  std::expected<bool, std::string> ran = was_active
                                             ? core::saver::run_saver_frame(game, elapsed, pads)
                                             : core::saver::update_timers(game, elapsed);
  if (!ran) {
    // Answers false, so the current call goes on; the error line keeps the next one from starting.
    play.error_line = "screen saver: " + ran.error();
    return false;
  }
  if (!was_active && !*ran) return false;
  // Only while a stream is playing is the output silenced, so later saver frames do not stop it
  // again and again.
  if (audio != nullptr && game.saver.active != 0 && client::audio::stream_status(*audio)) {
    client::audio::stop_all(*audio);
  }
  return true;
}

// The card of one select frame, noting whether a save was written.
class SavingCard final : public core::ProfileStore {
 public:
  // Holds a reference, so the wrapped card must outlive it; select_frame keeps both as locals.
  explicit SavingCard(core::ProfileStore& card) : card_(card) {}
  std::array<core::CardEntry, core::kSaveSlots> list() override { return card_.list(); }
  std::optional<std::vector<std::uint8_t>> load(std::int32_t slot) override {
    return card_.load(slot);
  }
  bool save(std::int32_t slot, std::span<const std::uint8_t> bytes) override {
    const bool stored = card_.save(slot, bytes);
    // One success is remembered for the frame, and a later failed save does not take it back.
    saved_ = saved_ || stored;
    return stored;
  }
  bool saved() const { return saved_; }

 private:
  core::ProfileStore& card_;
  bool saved_ = false;
};

// A written save shows the indicator from its first frame on.
void show_save_indicator(PlayState& play) {
  play.save_indicator = core::SaveIndicator{.countdown = kSaveIndicatorFields, .frames = 0};
  // Cleared with the new countdown; a flag left over from an earlier indicator would make
  // drive_step remove this one at once.
  play.save_indicator_done = false;
}

// A player who confirmed a character that no card slot holds yet (made on
// this screen: never loaded nor saved) has it written to the first empty
// card slot, which becomes the character's slot.
std::expected<void, std::string> save_new_characters(core::Game& game, core::SelectState& screen,
                                                     const std::array<bool, 4>& choosing,
                                                     const core::SelectInput& input) {
  namespace word = core::pselect::word;
  // The choosing flags were noted before player_select ran, so this catches just the step in which
  // a player goes from choosing to confirmed. A loaded or already saved character is passed over
  // by its slot or its flag.
  for (std::size_t p = 0; p < choosing.size(); ++p) {
    const core::PlayerRecord& rec = game.players[p];
    if (!choosing[p] || rec.i32_at(core::player_field::kPlayState) != core::pselect::kConfirmed ||
        rec.i32_at(word::kSaveSlot) >= 0 || rec.u8_at(word::kSavedFlag) == 1) {
      continue;
    }
    // Listed afresh for each player: when two confirm in the same step, the second must see the
    // slot the first has just filled.
    const auto listed = input.store.list();
    const auto empty = std::ranges::find_if(
        listed, [](const core::CardEntry& e) { return !e.name.has_value(); });
    // With a full card the character simply stays unsaved, and the screen goes on without an
    // error.
    if (empty == listed.end()) continue;
    const auto slot = static_cast<std::int32_t>(empty - listed.begin());
    auto saved = core::pselect::save_profile(game, p, slot, input);
    if (!saved) return std::unexpected(std::move(saved.error()));
    if (*saved) {
      // The screen keeps its own copy of the card's directory, which would go on showing the slot
      // as empty without this refresh.
      const auto now = input.store.list();
      screen.card_directory.assign(now.begin(), now.end());
    }
  }
  return {};
}

// One frame of the player select.
void select_frame(PlayState& play, const PadBlock& pads, const StepInputs& in,
                  const std::array<std::uint32_t, 4>& typed) {
  core::Game& game = play.game;
  clear_frame_texts(game);
  core::audio_queue::advance(game, game.globals.vb_elapsed);
  EmptyCard no_card;
  // Wrapped for this frame so that any save, the player's own or that of a new character, is
  // noticed in one place below.
  SavingCard card(in.card != nullptr ? *in.card : no_card);
  static const core::MenuTemplate kNoMenus;
  const core::MenuTemplate& menus = in.select_menus != nullptr ? *in.select_menus : kNoMenus;
  core::mod::update_time_scale(game);
  // Taken out of the play state for the frame and put back only when the answer is to stay. Every
  // other outcome, errors included, leaves the select closed.
  SelectState select = std::move(*play.select);
  play.select.reset();
  std::expected<std::uint8_t, std::string> r = std::unexpected(std::string());
  if (const auto error = core::mod::process_pads(game, pads)) {
    r = std::unexpected(*error);
  } else if (core::StepError e =
                 game.globals.paused == 0 ? core::doplayers::update_players(game) : std::nullopt) {
    r = std::unexpected(std::move(*e));
  } else {
    // The input refers to the wrapped card, so saves made inside player_select count as well.
    core::SelectInput input{.typed = typed, .pdat = in.select_table, .store = card};
    std::array<bool, 4> choosing{};
    for (std::size_t p = 0; p < choosing.size(); ++p) {
      choosing[p] =
          game.players[p].i32_at(core::player_field::kPlayState) == core::pselect::kChoosing;
    }
    r = core::pselect::player_select(game, select.screen, menus, input);
    if (r) {
      if (auto saved = save_new_characters(game, select.screen, choosing, input); !saved) {
        r = std::unexpected(std::move(saved.error()));
      }
    }
  }
  // Tested before the result, so a save that succeeded shows its indicator even if a later part of
  // the frame failed.
  if (card.saved()) show_save_indicator(play);
  std::vector<core::HudItem> items = core::pselect::screen_items(game, select.screen, menus);
  // Added in every case, so the last frame of a closing screen is still drawn.
  game.hud.overlay.insert(game.hud.overlay.end(), std::make_move_iterator(items.begin()),
                          std::make_move_iterator(items.end()));
  if (!r) {
    play.error_line = "do_player_select: " + r.error();
  } else if (*r == core::pselect::result::kStay) {
    play.select = std::move(select);
  } else if (*r == core::pselect::result::kStart) {
    play.select_finished = true;
  } else {
    play.select_exit =
        *r == core::pselect::result::kNobody ? SelectExit::kEnded : SelectExit::kEndedOther;
  }
}

// One frame of the screen that runs in place of the tick; false in plain play.
bool mode_screen(PlayState& play, const PadBlock& pads, const StepInputs& in,
                 const std::array<std::uint32_t, 4>& typed, bool net_step, std::uint8_t flags,
                 client::audio::AudioOutput* audio) {
  // The screens are tried in a fixed order and the first one present takes the whole step; if two
  // are set, the later one waits. Each leaves its outcome in the play state, such as shop_then,
  // for the level flow to pick up.
  core::Game& game = play.game;
  const std::int32_t elapsed = game.globals.vb_elapsed;
  if (play.flyby_state) {
    pads_processed(play, pads, "controls: ");
    // The flyby is given a constant count of 2, so its pace does not depend on how much time the
    // step measured.
    game.globals.vb_elapsed = 2;
    if (core::flyby::run_flyby_frame(game, *play.flyby_state)) play.flyby_done = true;
    hand_over_events(game, audio);
    return true;
  }
  if (play.exit_transition) {
    clear_frame_texts(game);
    core::audio_queue::advance(game, elapsed);
    core::mod::update_time_scale(game);
    // Without a screen in the HUD the exit has nothing to show.
    if (!game.hud.transition || core::hud::transition_screen(game, *game.hud.transition)) {
      play.exit_done = true;
    }
    hand_over_events(game, audio);
    return true;
  }
  if (play.movie.first != MovieKind::kNone) {
    core::audio_queue::advance(game, elapsed);
    pads_processed(play, pads, "controls: ");
    core::mod::update_time_scale(game);
    // In a network game the movie's end is taken from the host's flag, because each machine's own
    // playback finishes at a slightly different moment and they would leave the screen in
    // different steps.
    const bool playing = net_step ? (flags & kMovieEndedFlag) == 0 : !movie_played(play);
    if (core::saver::clear_pending_request(game, play.saver_movie, playing)) {
      // The kind is carried over by its number, so the values of MovieKind and ShopThen must stay
      // in line.
      play.shop_then = {static_cast<ShopThen>(play.movie.first), play.movie.second};
      play.movie = {MovieKind::kNone, 0};
      play.saver_movie = {};
      play.movie_request.reset();
    }
    return true;
  }
  if (play.level_map) {
    clear_frame_texts(game);
    core::audio_queue::advance(game, elapsed);
    core::mod::update_time_scale(game);
    // The players are updated only while the map stays up; on the step that finishes it the map is
    // removed and its level passed on.
    if (core::hud::transition_screen(game, play.level_map->screen)) {
      play.shop_then = {ShopThen::kLevel, play.level_map->level};
      play.level_map.reset();
    } else if (core::StepError e = core::doplayers::update_players(game)) {
      play.error_line = "do_players: " + *e;
    }
    hand_over_events(game, audio);
    return true;
  }
  if (play.shop) {
    clear_frame_texts(game);
    core::audio_queue::advance(game, elapsed);
    core::mod::update_time_scale(game);
    // A shop without its screen state waits.
    if (play.shop_state) {
      std::optional<std::string> error = core::mod::process_pads(game, pads);
      if (!error) {
        // The parts run in turn and each needs the one before it: pads, then the shop's screen,
        // then the players. The first error ends the chain and closes the shop below.
        auto shown = core::shopflow::shop_screen(game, *play.shop_state, in.shop_items);
        if (!shown) {
          error = std::move(shown.error());
        } else if (*shown != core::shopflow::kScreenGoesOn) {
          // The level number is read before the reset on the next line clears it.
          play.shop_then = {ShopThen::kLevel, *play.shop};
          play.shop.reset();
          play.shop_state.reset();
        } else {
          error = core::doplayers::update_players(game);
        }
      }
      if (error) {
        play.error_line = "do_shop: " + *error;
        play.shop.reset();
        play.shop_state.reset();
      }
    }
    hand_over_events(game, audio);
    return true;
  }
  if (play.select) {
    select_frame(play, pads, in, typed);
    hand_over_events(game, audio);
    return true;
  }
  return false;
}

// In the tower hub a player pressing Start opens the player select: true
// when it opened.
bool select_check(PlayState& play, const PadBlock& pads, const StepInputs& in, bool& processed) {
  core::Game& game = play.game;
  // Waiting for the save indicator keeps the select from reopening while the notice of the last
  // save is still up.
  if (!tower_join_check_due(game) || play.save_indicator) return false;
  // Set before the outcome is known, because tower_joins processes the pads first. The tick then
  // leaves that out; doing it twice in one step would treat the same input as two samples.
  processed = true;
  const auto joined = tower_joins(game, pads, in.select_table);
  if (!joined) {
    play.error_line = "check_active_players: " + joined.error();
    return false;
  }
  if (!*joined) return false;
  auto entry = core::pad::enter_select(game, 1, in.select_table);
  if (!entry) {
    play.error_line = "init_player_select: " + entry.error();
    return false;
  }
  play.select = std::move(*entry);
  return true;
}

// A player other than player 0 in one of `states`, or any state but 0.
bool other_player(const core::Game& game, std::initializer_list<std::int32_t> states) {
  // Starts at 1 to leave out player 0. An empty list asks for anyone who is not absent.
  for (std::size_t i = 1; i < game.players.size(); ++i) {
    const std::int32_t s = game.players[i].i32_at(core::player_field::kPlayState);
    if (states.size() == 0 ? s != core::play_state::kAbsent
                           : std::ranges::find(states, s) != states.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::array<std::uint32_t, 4> net_typed_characters(
    std::span<const std::vector<std::uint8_t>> actions, const core::Game& game,
    std::size_t machine_count) {
  std::array<std::uint32_t, 4> typed{core::kNothingTyped, core::kNothingTyped, core::kNothingTyped,
                                     core::kNothingTyped};
  constexpr std::uint8_t kTypedBit = 0x80;
  for (std::size_t machine = 0; machine < actions.size(); ++machine) {
    // The slots are worked out from the machine's number and the count of machines, so all
    // machines arrive at the same assignment without sending it. A machine with several slots
    // types for its first.
    const std::vector<std::uint8_t> slots = client::net::machine_player_slots(
        static_cast<std::uint8_t>(machine), static_cast<std::uint8_t>(machine_count));
    const std::int32_t slot = slots.empty() ? -2 : slots.front();
    const auto& bytes = actions[machine];
    // Searches from the back for the newest byte with the top bit set. For the bytes 0xC1, 0x05,
    // 0xC2 it finds 0xC2, and removing the bit gives 0x42. Bytes without the bit are other actions
    // and are passed over.
    const auto last = std::ranges::find_if(bytes.rbegin(), bytes.rend(),
                                           [](std::uint8_t b) { return (b & kTypedBit) != 0; });
    if (last == bytes.rend()) continue;
    const auto& ports = game.player_state.pads.player_port;
    // The result is indexed by the player row that holds this slot as its port, not by the
    // machine's number. A slot that no row holds is ignored.
    const auto row = std::ranges::find(ports, slot);
    if (row != ports.end()) {
      typed[static_cast<std::size_t>(row - ports.begin())] = *last & 0x7FU;
    }
  }
  return typed;
}

// The functions keep a reference to the NetPlay, which must outlive the link. Each looks at the
// session when it is called, so one that has closed answers with nothing; the host flag, in
// contrast, is fixed when the link is made.
NetLink session_link(NetPlay& net) {
  return NetLink{.net = net,
                 .take_step = [&net](std::uint32_t step) -> std::optional<client::net::StepInputs> {
                   if (!net.session) return std::nullopt;
                   return client::net::take_step_inputs(*net.session, step);
                 },
                 .send_digest =
                     [&net](std::uint32_t step, const client::net::Digest32& digest) {
                       if (net.session) client::net::send_digest(*net.session, step, digest);
                     },
                 .timing = [&net]() -> std::optional<client::net::Timing> {
                   if (!net.session) return std::nullopt;
                   return client::net::timing(*net.session);
                 },
                 .add_flags =
                     [&net](std::uint8_t bits) {
                       if (net.session) client::net::add_step_flags(*net.session, bits);
                     },
                 .host = net.session&& net.session->is_host()};
}

// Allows another network step within the same frame, which is how a machine that fell behind
// catches up. Anything that a frame must show or the session must handle first, such as a box, a
// menu, a flyby or an error, says no.
bool net_step_may_continue(const PlayState& play, bool menu_open, bool session_busy,
                           const EndingSequence& ending) {
  const core::Game& game = play.game;
  if (play.error_line || !play_condition(play) || play.save_indicator || play.flyby ||
      play.controller_missing || play.hint_request || menu_open || ending.running() ||
      session_busy) {
    return false;
  }
  if (game.globals.game_mode != core::game_mode::kInPlay || game.saver.active != 0 ||
      game.long_press != 0 || game.player_state.pads.free_players != 0) {
    return false;
  }
  constexpr std::int32_t kWaiting = 4;
  constexpr std::int32_t kReturning = 8;
  // Player 0 gone is no obstacle if someone else plays on: when it is absent any other present
  // player will do, but when it has quit another must be in play, waiting or returning.
  switch (game.players[0].i32_at(core::player_field::kPlayState)) {
    case core::play_state::kAbsent:
      return other_player(game, {});
    case core::play_state::kQuit:
      return other_player(game, {core::play_state::kInPlay, kWaiting, kReturning});
    default:
      return true;
  }
}

std::string net_stats_line(const NetGame& game, const client::net::Timing& timing) {
  const auto opt = [](const std::optional<float>& v) {
    return v ? fmt::format("Some({})", debug_float(*v)) : std::string("None");
  };
  return fmt::format(
      "NETSTATS {} machine {} of {} delay {} timing Timing {{ rtt_ms: {}, early_ms: {} }}",
      debug_text(game.stats), game.machine_index + 1, game.machine_count, game.input_delay,
      opt(timing.rtt_ms), opt(timing.early_ms));
}

std::chrono::steady_clock::time_point process_start() {
  // The time is fixed by the first call and every later call returns the same value, so an early
  // first call is needed for it to stand for the start of the process.
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

std::string load_time_line(double ms) {
  return fmt::format("PERF load_to_first_update_ms {}", fixed_float(ms, 1));
}

std::string controller_missing_text(const formats::TextDef& def, std::uint32_t player) {
  std::vector<std::string> lines;
  const std::string number = std::to_string(player);
  for (std::string line : def.lines) {
    // Continues behind the inserted number, so each mark is replaced once and the loop ends.
    for (std::size_t at = line.find("%d"); at != std::string::npos;
         at = line.find("%d", at + number.size())) {
      line.replace(at, 2, number);
    }
    lines.push_back(std::move(line));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

std::string slow_step_line(double tick_ms, std::span<const core::ProfileEntry> profile,
                           std::span<const core::GameEvent> events) {
  std::vector<std::string> phases;
  for (const core::ProfileEntry& e : profile) {
    phases.push_back(fmt::format("({}, {})", debug_quoted(e.step), debug_float(e.ms)));
  }
  std::vector<std::string> texts;
  for (const core::GameEvent& e : events) {
    std::string text = event_text(e);
    // Cut to 80 bytes each, since a tick with many events would otherwise make the line unreadably
    // long.
    if (text.size() > kEventTextLimit) text.resize(kEventTextLimit);
    texts.push_back(std::move(text));
  }
  return fmt::format("SLOWSTEP {} ms phases [{}] events [{}]", fixed_float(tick_ms, 1),
                     fmt::join(phases, ", "), fmt::join(texts, ", "));
}

std::string slow_sim_line(std::uint64_t update, double total_ms, std::span<const StepMark> marks) {
  std::vector<std::string> pairs;
  for (const StepMark& m : marks) {
    pairs.push_back(fmt::format("({}, {})", debug_quoted(m.name), debug_float(m.ms)));
  }
  return fmt::format("SLOWSIM update {} total {} ms marks [{}]", update, fixed_float(total_ms, 1),
                     fmt::join(pairs, ", "));
}

// The pads are captured by reference and must live until the tick has run; the flag is copied.
// With the flag set the players are updated directly, because the pads of this step have already
// been processed.
core::PlayersCallback players_step_callback(const PadBlock& pads, bool pads_processed) {
  return [&pads, pads_processed](core::Game& g) -> core::StepError {
    if (pads_processed) return core::doplayers::update_players(g);
    return core::doplayers::players_step(g, pads);
  };
}

bool tower_join_check_due(const core::Game& game) {
  return game.globals.cur_world == kTowerWorld && game.globals.start_of_stage == 0;
}

std::expected<bool, std::string> tower_joins(core::Game& game, const PadBlock& pads,
                                             core::profile::PlayerDataTable pdat) {
  // The pads must come first, as the joins are polled from the input just processed.
  if (auto error = core::mod::process_pads(game, pads)) return std::unexpected(std::move(*error));
  return core::pselect::poll_joins(game, pdat);
}

bool play_condition(const PlayState& play) {
  return !play.select && !play.shop && !play.level_map && !play.message_box &&
         play.movie.first == MovieKind::kNone;
}

std::array<core::PadStatus, core::kPorts> local_pads(const StepInputs& in,
                                                     std::uint32_t test_ports) {
  std::array<core::PadStatus, core::kPorts> pads{};
  // The overlay owns the keyboard while it captures keys; an open overlay
  // page takes the gamepads too.
  const bool keyboard = !in.overlay_open && !in.overlay_captured;
  for (std::size_t port = 0; port < 4; ++port) {
    pads[port] =
        local_player_pad(port, in.keys, in.gamepads, in.bindings, keyboard, !in.overlay_open);
    // A test port counts as connected even without a device, so scripted input has a pad to act
    // on.
    if ((test_ports >> port & 1U) != 0) pads[port].connected = 1;
  }
  return pads;
}

// One fixed step. The order of the stages matters: each may assume that those before it let the
// step pass. The caller prints the returned lines and ends the program if exit is set; everything
// else is left in the play state, the harness and the network state.
StepResult drive_step(PlayState& play, TestHarness& harness, const StepInputs& in,
                      client::audio::AudioOutput* audio, const EnvLookup& env,
                      const HarnessOps& ops, const NetLink* net) {
  StepResult result;
  core::Game& game = play.game;
  // These tests come before the pads, so while a level loads or an error stands no network step is
  // taken, and it remains available for later.
  if (play.error_line || in.session_busy || !in.screen_active) return result;
  // A level whose end the last tick signalled waits for the level flow to
  // take it: the fixed steps of one slow frame do not play on past it.
  if (game.player_state.players_done && game.globals.game_mode == core::game_mode::kInPlay &&
      !in.session_ended) {
    return result;
  }
  const auto run_start = std::chrono::steady_clock::now();
  const std::uint64_t update_at_start = play.update_counter;
  std::vector<StepMark> marks;
  // Each mark stores the time since the start of the step, not since the previous mark; the cost
  // of a stage is the difference between two neighbours.
  const auto mark = [&](std::string_view name) { marks.push_back({name, ms_since(run_start)}); };
  const auto finish = [&] {
    const double total = ms_since(run_start);
    // The time is compared first, so the environment is looked up only for slow steps.
    if (total > kSlowMs && env("ZEF_SLOW_STEP")) {
      result.lines.push_back(slow_sim_line(update_at_start, total, marks));
    }
    // Moves the result out, so finish is called just once, in a return.
    return std::move(result);
  };

  // The pads: this machine's, or the network step's of every machine.
  const bool net_game = net != nullptr && net->net.game;
  PadBlock pads{};
  std::uint8_t step_flags = 0;
  if (net_game) {
    // If the step has not arrived nothing below runs: the game stands still and does not advance
    // on guessed input.
    if (!take_net_step(*net, game, pads, step_flags)) return finish();
  } else {
    pads = local_pads(in, play.test_ports);
  }
  const bool net_step = net_game;

  // The harness: due actions and the scripts, then the disconnect sequence.
  const bool playing = play_condition(play);
  DumpSources dump;
  dump.update = play.update_counter;
  dump.last_event = play.notice;
  // Runs the due actions; whether a "save" wrote its slot.
  const auto run_due = [&](const std::vector<const nlohmann::json*>& due) {
    // The dump sources are held by reference, so the step numbers filled in further down are seen
    // when the actions run.
    ActionTargets targets{harness, play.error_line, in.saves, dump};
    for (const nlohmann::json* action : due) run_test_action(*action, game, targets, ops);
    return targets.saved;
  };
  if (playing && !harness.actions.empty()) {
    if (net_game) {
      dump.net_step = static_cast<std::uint32_t>(net->net.game->predict.confirmed_steps);
    }
    if (run_due(due_actions(harness, play.update_counter, net_step))) show_save_indicator(play);
  }
  if (!playing && !net_step && harness.menu_script) {
    dump.menu_step = harness.menu_step;
    run_due(due_menu_dumps(harness));
  }
  // Scripts and the disconnect sequence alter this machine's pads. In a network step that would
  // make its game differ from the others, so they are left out.
  if (!net_step) {
    apply_scripts(harness, pads, play.update_counter, playing, false, play.test_ports);
    run_disconnect(harness, pads, game.player_state.pads.free_players);
  }

  // A lost controller: its box stays up, and no tick runs, until it returns.
  const std::uint32_t lost = game.player_state.pads.free_players & kPortBits;
  if (lost != 0 || play.controller_missing) {
    // Runs even while a controller is missing, so that the pad state goes on being updated. The
    // lost mask was read before this, so a change made here counts from the next step.
    if (const auto error = core::mod::process_pads(game, pads)) {
      play.error_line = "controls: " + *error;
    }
    if (lost != 0) {
      // The box was built in the first step of the loss; later steps just keep waiting.
      if (play.controller_missing) return finish();
      // The lowest lost port is named, counted from 1: a mask of 0100 gives 2 trailing zeros and
      // so player 3.
      const auto player = static_cast<std::uint32_t>(std::countr_zero(lost)) + 1;
      const formats::TextDef* def =
          in.main_text != nullptr ? formats::textrom::find_def(*in.main_text, "CONTROLLERMISSING")
                                  : nullptr;
      if (def != nullptr) {
        play.message_box = build_message_box(game, font_names(in.main_text), *def,
                                             {controller_missing_text(*def, player)}, 0);
      }
      // Set even if the text has no definition and no box could be built, so the game is held in
      // that case too.
      play.controller_missing = true;
      play.notice = fmt::format("controller removed (player {})", player);
      return finish();
    }
    // Reached when nothing is lost any more but the flag is still up. Except during a scripted
    // disconnect, the same step then carries on as usual.
    play.message_box.reset();
    play.controller_missing = false;
    play.notice = "controller reassigned";
    if (harness.pending_disconnect) return finish();
  }

  // Not done over an open box, so that the recovered saves stay in the store until it closes, and
  // not in a network game, where a box on one machine alone would hold back that machine.
  if (!play.message_box && in.saves != nullptr && !net_step) show_recovered_saves(play, in);

  // Start and select held long: latched in the play modes and under a box.
  if ((game.globals.game_mode & kModeBitPlay) != 0 || play.message_box) {
    core::hud::latch_long_press(game);
  }

  // The screen saver.
  if (!play.message_box && run_screen_saver(play, pads, audio)) {
    hand_over_events(game, audio);
    return finish();
  }

  // Menus, the ending, overlays and message boxes: no tick.
  const bool paused = !net_step && in.overlay_open;
  const bool ending = in.ending.running();
  if (in.menu_open || ending || paused || play.message_box) {
    if (in.menu_open && in.menu_page) {
      const bool held = *in.menu_page == kAudioOptionsPage;
      // The held page sees the game's time exactly; any other named page sees it 0.1 ahead. With
      // the game at 12.0 that is 12.0 and 12.1.
      game.menu_clock_time = game.globals.time + (held ? 0.0F : kMenuClockLead);
      game.menu_clock_flag = held ? 1.0F : 0.0F;
    }
    if (play.message_box || game.globals.game_mode == core::game_mode::kInPlay) {
      core::mod::update_music_volume(game);
    }
    // No tick runs on this path, so the sound queue has to be advanced here or queued sounds would
    // stop for as long as the menu is open.
    core::audio_queue::advance(game, game.globals.vb_elapsed);
    if (!paused && (in.menu_open || ending)) {
      if (const auto error = core::mod::process_pads(game, pads)) {
        play.error_line = "controls: " + *error;
      } else if (in.ending.burn) {
        // Comes after the pads are processed, since processing them afterwards could replace the
        // hold.
        core::pad::reset_pads(game.player_state.pads, kEndingPadHold);
      }
    } else if (!paused) {
      // What is left here is a message box without menu or ending. A network step uses a constant
      // 1/30 second, so the box's clock moves equally on all machines.
      run_input_ticks(play, pads, net_step ? kNetStepSeconds : in.step_seconds);
    }
    hand_over_events(game, audio);
    return finish();
  }
  // The end of the audio stream the game waits for: the host's word in a
  // network step, else this machine's audio output.
  const bool stream_ended = net_step ? (step_flags & kStreamEndedFlag) != 0
                                     : audio != nullptr && !client::audio::stream_status(*audio);
  // An end counts only if the game waits for one, and clearing the wait keeps a silent output from
  // being counted again in each step.
  if (stream_ended && game.stream_wait != 0) {
    game.stream_end_count += 1;
    game.stream_wait = 0;
  }
  // The host tells the other machines when its stream or title movie ended.
  if (net_game && net->host) {
    // The host does not act on its own output here; it sends the flag and waits for it to return
    // in a step, as the others do. With the count at 3 it reports once and notes 3. When the flag
    // arrives the count becomes 4, and the next wait can be reported.
    if (game.stream_wait != 0 && audio != nullptr && !client::audio::stream_status(*audio) &&
        net->net.stream_end_reported != game.stream_end_count) {
      if (net->add_flags) net->add_flags(kStreamEndedFlag);
      net->net.stream_end_reported = game.stream_end_count;
    }
    if (play.movie.first == MovieKind::kNone) {
      // Made ready again whenever no movie is up, so each movie's end is sent once.
      net->net.movie_end_reported = false;
    } else if (!net->net.movie_end_reported && movie_played(play)) {
      if (net->add_flags) net->add_flags(kMovieEndedFlag);
      net->net.movie_end_reported = true;
    }
  }

  // The mode screens, then the player select the tower hub opens.
  std::array<std::uint32_t, 4> typed{core::kNothingTyped, core::kNothingTyped, core::kNothingTyped,
                                     core::kNothingTyped};
  // Every machine must see the same characters, so they come out of the step's actions; a local
  // game gives its typed key to player 0.
  if (net_step) {
    typed = net_typed_characters(net->net.step_actions, game, net->net.game->machine_count);
  } else if (in.typed) {
    typed[0] = static_cast<unsigned char>(*in.typed);
  }
  if (mode_screen(play, pads, in, typed, net_step, step_flags, audio)) return finish();
  // An indicator that has run its course goes before the tower may reopen the select.
  if (play.save_indicator_done) {
    // Has to come before select_check, which refuses to open the select while an indicator exists.
    play.save_indicator.reset();
    play.save_indicator_done = false;
  }
  bool pads_done = false;
  if (select_check(play, pads, in, pads_done)) return finish();

  // The tick.
  play.freeze_configured = harness.freeze_at.has_value();
  // A frozen game still gets its pads, boxes and mode screens; only the tick and what follows it
  // is held back.
  if (!tick_may_run(harness, play.update_counter)) {
    play.frozen = true;
    return finish();
  }
  mark("before_step");
  // The entry at the back is the one take_net_step appended for this very step.
  if (net_step) net->net.game->predict.applied.back().ticked = 1;
  const core::PlayersCallback players = players_step_callback(pads, pads_done);
  const std::size_t events_before = game.events.size();
  const auto tick_start = std::chrono::steady_clock::now();
  const auto& profile = core::mod::do_frame(game, nullptr, players);
  const double tick_ms = ms_since(tick_start);
  if (tick_ms > kSlowMs && env("ZEF_SLOW_STEP")) {
    // Only the events the tick itself added are reported. The start is capped by the present size
    // in case the tick left fewer events than there were.
    result.lines.push_back(slow_step_line(
        tick_ms, profile,
        std::span(game.events).subspan(std::min(events_before, game.events.size()))));
  }
  mark("after_step");
  // Counts ticks, not steps: time spent in menus, boxes or mode screens does not bring scripted
  // actions or debug switches nearer.
  play.update_counter += 1;
  if (play.update_counter == 1 && in.process_start && env("ZEF_FRAME_LOG")) {
    result.lines.push_back(load_time_line(ms_since(*in.process_start)));
  }
  // Asking for the exit does not cut the step short; its sounds and reactions are still carried
  // out before the caller ends the program.
  if (finish_tick(harness, game, play.update_counter, env)) {
    if (net_game) {
      if (const auto timing = net->timing()) {
        result.lines.push_back(net_stats_line(*net->net.game, *timing));
      }
    }
    if (env("ZEF_FRAME_LOG")) {
      if (const auto line = peak_memory_line()) result.lines.push_back(*line);
    }
    result.exit = true;
  }
  mark("after_harness");
  // Counts down only with a tick. The indicator is not removed here but at the start of a later
  // step, so its last state can still be drawn.
  if (play.save_indicator && core::saver::tick_save_indicator(game, *play.save_indicator)) {
    play.save_indicator_done = true;
  }
  auto switch_lines =
      run_debug_switches(game, play.update_counter, {play.hint_request, play.error_line}, env, ops);
  result.lines.insert(result.lines.end(), switch_lines.begin(), switch_lines.end());

  // The tick's events: audio, then the client's reactions.
  const std::vector<core::GameEvent> events = std::exchange(game.events, {});
  mark("before_audio");
  if (net_step) {
    // The sounds the prediction played for this step are not played again.
    auto& played = net->net.game->predict.played_sounds;
    std::vector<core::GameEvent> predicted;
    // take_net_step has already moved confirmed_steps on, so the step just played is one less:
    // after step 41 the counter is 42. Extracting removes the entry, so the map does not grow.
    if (auto node = played.extract(net->net.game->predict.confirmed_steps - 1)) {
      predicted = std::move(node.mapped());
    }
    // Only the audio gets the shortened list; react_to_events below sees every event, including
    // sounds that were already heard.
    apply_audio_requests(audio, drop_predicted_sounds(events, predicted));
  } else {
    apply_audio_requests(audio, events);
  }
  mark("after_audio");
  react_to_events(game, events,
                  {play.hint_request, play.notice, play.error_line, play.event_total,
                   play.player_event_flags, play.message_box},
                  {in.scroll_text, in.level_name}, [&in](core::Game& g, std::size_t row) {
                    return clear_player(g, row, in.select_table);
                  });
  // Uses the game's own time for the tick, and therefore stands still whenever no tick runs.
  age_timed_notices(play.timed_notices, game.globals.spf);
  // A step that carried actions ends the frame's run, as does one that left plain play. Clearing
  // the flag lets take_net_step accept one more in the same frame.
  if (net_step &&
      std::ranges::all_of(net->net.step_actions, [](const auto& bytes) { return bytes.empty(); }) &&
      net_step_may_continue(play, in.menu_open, in.session_busy, in.ending)) {
    net->net.stepped = false;
  }
  return finish();
}

namespace {

void drive_frame_step(engine::World& world) {
  auto& harness = world.resource_mut<TestHarness>();
  auto* play = world.get_resource_mut<PlayState>();
  if (play == nullptr) {
    if (world.get_resource<FrontEndSteps>() == nullptr) world.insert_resource(FrontEndSteps{});
    auto& counted = world.resource_mut<FrontEndSteps>();
    counted.steps += 1;
    // Compared for equality, so the exit is requested once, in the step that reaches the number.
    if (!harness.menu_script && harness.exit_after && *harness.exit_after == counted.steps) {
      world.write_message(engine::AppExit::success());
    }
    return;
  }
  const engine::KeyboardInput no_keys;
  const auto* keys = world.get_resource<engine::KeyboardInput>();
  std::vector<std::pair<engine::Entity, const engine::Gamepad*>> found;
  for (auto [entity, pad] : world.query<engine::Entity, const engine::Gamepad&>()) {
    if (gamepad_admitted(pad.name)) found.emplace_back(entity, &pad);
  }
  // The query's order is not relied on: sorting by entity keeps each gamepad at the same place
  // from step to step, so it does not jump to another player.
  std::ranges::sort(found, {}, &std::pair<engine::Entity, const engine::Gamepad*>::first);
  std::vector<const engine::Gamepad*> gamepads;
  for (const auto& [entity, pad] : found) gamepads.push_back(pad);
  const auto* bindings = world.get_resource<client::controls::Bindings>();
  const client::controls::Bindings defaults = client::controls::default_bindings();
  const auto* page = world.get_resource<client::enhance::SettingsPage>();
  const auto* flags = world.get_resource<MenuFlags>();
  const auto* front_end = world.get_resource<FrontEnd>();
  const auto* session = world.get_resource<LevelSession>();
  const auto* fixed = world.get_resource<engine::FixedClock>();
  const auto* in_level = world.get_resource<InLevel>();
  auto* net = world.get_resource_mut<NetPlay>();
  // The select screens' card, player data and typed key, while they may run.
  std::optional<LocalCard> local_card;
  std::optional<NetCard> net_card;
  std::vector<core::ByteRecord> select_table;
  // Includes the tower because select_check can open the select there during this very step, when
  // it is too late to build the card and the table.
  const bool select_may_run = play->select || play->game.globals.cur_world == kTowerWorld;
  if (select_may_run) {
    core::SaveStore* saves = front_end != nullptr ? front_end->saves.get() : nullptr;
    if (net != nullptr && net->game) {
      const bool host = net->session && net->session->is_host();
      // Only the host's card gets the save store; the other machines are given null and work from
      // the shared profiles.
      net_card.emplace(net->game->profiles, host ? saves : nullptr);
    } else if (saves != nullptr) {
      local_card.emplace(*saves);
    }
    // Kept in a local variable because the step's inputs refer to it until drive_step returns.
    if (session != nullptr) select_table = pdat_records(session->player_data);
  }
  // Points into one of the two locals above, with the network card first; null when neither was
  // made, in which case select_frame uses its empty card.
  core::ProfileStore* card = net_card ? static_cast<core::ProfileStore*>(&*net_card)
                                      : (local_card ? &*local_card : nullptr);
  std::optional<std::string> menu_page;
  if (front_end != nullptr) {
    if (auto page = menu_page_name(front_end->menu.screen)) menu_page = std::move(page->first);
  }
  const StepInputs in{
      .keys = keys != nullptr ? *keys : no_keys,
      .gamepads = gamepads,
      .bindings = bindings != nullptr ? *bindings : defaults,
      .overlay_open = page != nullptr && page->open,
      .overlay_captured = page != nullptr && page->capturing,
      .menu_open = flags != nullptr && flags->paused,
      .saves = front_end != nullptr ? front_end->saves.get() : nullptr,
      .main_text = front_end != nullptr ? &front_end->english_text : nullptr,
      .scroll_text = front_end != nullptr ? &front_end->scroll_text : nullptr,
      .save_recovered =
          front_end != nullptr && front_end->save_recovered ? &*front_end->save_recovered : nullptr,
      .level_name = session != nullptr && session->level < session->levels.size()
                        ? std::string_view(session->levels[session->level].name)
                        : std::string_view{},
      .session_busy = session != nullptr && session->pending_load.has_value(),
      .session_ended = session != nullptr && session->end_message.has_value(),
      .step_seconds = fixed != nullptr ? fixed->step_secs() : 1.0F / 30.0F,
      .process_start = process_start(),
      .screen_active = in_level == nullptr || in_level->value,
      .select_menus = front_end != nullptr ? &front_end->select_menus : nullptr,
      .select_table = select_table,
      .card = card,
      .typed = keys != nullptr && play->select ? typed_character(*keys) : std::nullopt,
      .shop_items = front_end != nullptr ? std::span<const core::ShopItem>(front_end->shop_table)
                                         : std::span<const core::ShopItem>{},
      .menu_page = std::move(menu_page),
      .ending = front_end != nullptr ? front_end->ending : EndingSequence{},
  };
  const std::optional<NetLink> link =
      net != nullptr ? std::optional<NetLink>(session_link(*net)) : std::nullopt;
  const StepResult result =
      drive_step(*play, harness, in, world.get_resource_mut<client::audio::AudioOutput>(),
                 process_env, {}, link ? &*link : nullptr);
  // Sent to the error stream, apart from anything written to standard output.
  for (const std::string& line : result.lines) std::fprintf(stderr, "%s\n", line.c_str());
  if (result.exit) world.write_message(engine::AppExit::success());
}

}  // namespace

void frame_driver(engine::World& world) {
  // The driver has to read the keys before the sample is closed below, otherwise a tap would be
  // gone before the step saw it.
  drive_frame_step(world);
  // Each fixed step is a sample of the keys, whether or not it read them
  // (the menus, a level loading): a tap counts for the next step only. A
  // network game samples them as it sends its steps.
  const auto* net = world.get_resource<NetPlay>();
  if (net == nullptr || !net->game) end_key_sample(world);
}

}  // namespace zef::play
