/*
 * Runs the game ahead of the confirmed steps, so that local input shows before its confirmation
 * arrives. run_net_prediction collects the world's state and calls advance_prediction, which
 * checks newly applied steps against earlier predictions, copies the shown game to a spare when
 * one fails, ticks the spare through the recorded local inputs and swaps it into view.
 * predicted_tick performs one such tick. NetPrediction carries the spare, the predictions and the
 * sounds already played from one frame to the next.
 */
#include "zef/client/app/net_predict.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/client/app/audio_handoff.hpp"
#include "zef/client/app/driver_utils.hpp"
#include "zef/client/app/frame_driver.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/hud/transition.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr std::uint32_t kModeBitPlay = 0x4000;

// Event tags: the kinds that end a prediction run, a player's inactivation
// and a sound.
constexpr std::uint8_t kHintMenu = 2;
constexpr std::uint8_t kScrollMessage = 5;
constexpr std::uint8_t kScrollNamed = 6;
constexpr std::uint8_t kPlayerInactivated = 7;
constexpr std::uint8_t kPlaySound = 9;

// The step's sounds less those `played` already holds (each played entry
// cancels one equal new one); the rest are appended to `played`.
std::vector<core::GameEvent> unplayed_sounds(std::span<const core::GameEvent> events,
                                             std::vector<core::GameEvent>& played) {
  std::vector<core::GameEvent> sounds;
  std::ranges::copy_if(events, std::back_inserter(sounds),
                       [](const core::GameEvent& e) { return core::event::tag(e) == kPlaySound; });
  // Matching works on a copy, so `played` keeps its entries for another rebuild of the same step.
  // With A played before and A, A, C now, A and C are returned and `played` grows to A, A, C.
  std::vector<core::GameEvent> pool = played;
  std::vector<core::GameEvent> fresh = drop_predicted_sounds(sounds, pool);
  played.insert(played.end(), fresh.begin(), fresh.end());
  return fresh;
}

}  // namespace

// The multiplication wraps modulo 2^64, which unsigned arithmetic defines. Empty input returns
// kFnvOffset.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = kFnvOffset;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= kFnvPrime;
  }
  return h;
}

// Equal bytes settle the question without hashing; the digests are computed only when the bytes
// differ.
bool prediction_digests_differ(std::span<const std::uint8_t> confirmed,
                               std::span<const std::uint8_t> predicted) {
  if (std::ranges::equal(confirmed, predicted)) return false;
  return fnv1a64(confirmed) != fnv1a64(predicted);
}

// Equal inputs are not enough: a prediction covers a plain tick, so a step with extras, or one
// that did not tick, also fails.
bool prediction_holds(const AppliedStep& applied, const Prediction& predicted) {
  return applied.inputs == predicted.inputs && applied.extras == 0 && applied.ticked != 0;
}

bool ends_prediction(std::span<const core::GameEvent> events) {
  return std::ranges::any_of(events, [](const core::GameEvent& e) {
    const std::uint8_t kind = core::event::tag(e);
    return kind == kHintMenu || kind == kScrollMessage || kind == kScrollNamed;
  });
}

// Each early return gives a default PredictedTick without running do_frame. advance_prediction
// still counts the step as predicted and stores the spare's state as it then stands.
PredictedTick predicted_tick(core::Game& spare, const NetStepInputs& inputs,
                             std::span<const core::ByteRecord> pdat) {
  PredictedTick out;
  if ((spare.globals.game_mode & kModeBitPlay) != 0) core::hud::latch_long_press(spare);
  if (spare.long_press != 0) return out;
  // The idle count runs on the spare as on the shown game; a saver that
  // starts (or fails) skips the tick.
  const auto saver = core::saver::update_timers(spare, spare.globals.vb_elapsed);
  if (!saver || *saver) return out;
  // The pads go through the tower hub's join check when the frame driver's
  // would; a join opens the player select there, so it (or a failure) skips
  // the tick here.
  const bool join_check = tower_join_check_due(spare);
  if (join_check) {
    const auto joined = tower_joins(spare, inputs, pdat);
    if (!joined || *joined) return out;
  }
  core::mod::do_frame(spare, nullptr, players_step_callback(inputs, join_check));
  // Taking the events empties the spare's list, so the next predicted tick does not report them
  // again.
  out.events = std::exchange(spare.events, {});
  // A tick that leaves ordinary play ends the run: advance_prediction keeps its result but ticks
  // no further step until a rebuild clears the stop.
  out.stop = spare.player_state.flow.request.flag != 0 || spare.player_state.players_done ||
             spare.globals.game_mode != core::game_mode::kInPlay;
  out.stop = out.stop || ends_prediction(out.events);
  for (const core::GameEvent& e : out.events) {
    if (core::event::tag(e) == kPlayerInactivated) {
      const std::uint64_t n = std::get<core::event::PlayerInactivated>(e).player;
      // The player number comes from the event, so it is checked against the player list before it
      // is used as an index.
      if (n < spare.players.size()) {
        // A failed reset leaves the record as it was, as on the console.
        (void)core::profile::reset_player_record(spare.players[n], true,
                                                 spare.globals.demo_mode != 0, pdat);
      }
    }
  }
  spare.vibration_queue.clear();
  return out;
}

// On entry `shown` must be the game as of confirmed_steps, since it is both compared with the last
// prediction and copied for a rebuild. When the result is true the two games have changed places
// and the spare holds the confirmed one, while spare_step still names the predicted step; they
// must be swapped back before the next call.
bool advance_prediction(NetPrediction& net, NetStats& stats, core::Game& shown, bool steady,
                        std::span<const std::uint8_t> slots, const PredictSteps& steps) {
  const std::uint32_t confirmed = net.confirmed_steps;

  // Verify the applied steps against their predictions.
  bool rebuild = false;
  bool all_held = true;
  std::vector<std::uint8_t> last_state;
  const std::vector<AppliedStep> applied = std::exchange(net.applied, {});
  for (const AppliedStep& entry : applied) {
    // Extracting removes the prediction whether it holds or not, so each is checked once. An
    // applied step without a prediction forces a rebuild but does not count as mispredicted.
    auto node = net.predictions.extract(entry.step);
    if (node.empty()) {
      rebuild = true;
      all_held = false;
      continue;
    }
    if (!prediction_holds(entry, node.mapped())) {
      stats.mispredicted += 1;
      rebuild = true;
      all_held = false;
      continue;
    }
    last_state = std::move(node.mapped().state);
  }
  // The last stored state can be compared only if it belongs to the newest confirmed step. With
  // steps 7, 8 and 9 applied and 10 confirmed, the state after step 9 is what `shown` should
  // equal; the 64-bit sum keeps the highest step number from wrapping to 0.
  if (!applied.empty() && all_held &&
      static_cast<std::uint64_t>(applied.back().step) + 1 == confirmed &&
      prediction_digests_differ(steps.state_bytes(shown), last_state)) {
    stats.digest_mismatches += 1;
    rebuild = true;
  }

  std::erase_if(net.played_sounds, [confirmed](const auto& entry) {
    return static_cast<std::uint64_t>(entry.first) + kPlayedSoundSteps < confirmed;
  });

  // This comes after the checks, so applied steps are still drained and counted while play is not
  // steady. With the spare gone, the next steady frame has to rebuild.
  if (!steady) {
    net.spare.reset();
    net.predictions.clear();
    return false;
  }

  // Old predictions started from the abandoned spare, so they go with it. A spare behind the
  // confirmed steps is replaced as well, even if its predictions held.
  if (rebuild || !net.spare || net.spare_step < confirmed) {
    net.spare = shown;
    net.spare_step = confirmed;
    net.predictions.clear();
    net.stop = false;
    stats.rebuilds += 1;
  }

  // After a rebuild at confirmed step 10 with local inputs up to 13, local_steps is 14: steps 10
  // to 13 are ticked if kMaxPredictedSteps allows, spare_step ends at 14 and the depth is 4.
  for (std::uint32_t n = 0; n < kMaxPredictedSteps && net.spare_step < net.local_steps && !net.stop;
       ++n) {
    const std::uint32_t p = net.spare_step;
    const auto local = net.local_inputs.find(p);
    if (local == net.local_inputs.end()) break;
    // The other machines' players are assumed to repeat their last known inputs; only this
    // machine's slots are overwritten. With slots {2}, the first local entry goes to position 2.
    NetStepInputs inputs = net.last_inputs;
    const std::size_t count = std::min(local->second.entries.size(), slots.size());
    for (std::size_t k = 0; k < count; ++k) {
      ZEF_ASSERT(slots[k] < inputs.size(), "input slot beyond the eight positions");
      inputs[slots[k]] = local->second.entries[k];
    }
    const PredictedTick tick = steps.tick(*net.spare, inputs);
    // The state is taken after the tick, to match the confirmed game once the same step has been
    // applied.
    net.predictions[p] = Prediction{.inputs = inputs, .state = steps.state_bytes(*net.spare)};
    const std::vector<core::GameEvent> fresh = unplayed_sounds(tick.events, net.played_sounds[p]);
    if (!fresh.empty()) steps.play_sounds(fresh);
    net.stop = tick.stop || local->second.end;
    net.spare_step += 1;
    stats.predicted_steps += 1;
  }

  const std::uint32_t q = net.spare_step;
  // With nothing ticked beyond the confirmed steps there is nothing newer to show, and `shown`
  // stays as it is.
  if (q <= confirmed) return false;
  const std::uint32_t depth = q - confirmed;
  stats.depth_sum += depth;
  stats.depth_frames += 1;
  stats.depth_max = std::max(stats.depth_max, depth);
  std::swap(shown, *net.spare);
  return true;
}

// One open screen, pending notice or pause is enough to make play unsteady, and so is an active
// saver, a flow request, finished players or a nonzero free_players.
bool steady_play(const PlayState& play, const LevelSession& session, const FrontEnd& front,
                 bool paused) {
  const core::Game& game = play.game;
  const bool screens = play.select || play.shop || play.level_map || play.movie_then_level ||
                       play.movie.first != MovieKind::kNone || play.exit_transition || play.flyby ||
                       play.message_box || play.controller_missing || play.hint_request;
  const bool notices = !front.notices.empty() || front.banner || session.notice ||
                       session.end_message || session.pending_load;
  const bool game_plays = game.globals.game_mode == core::game_mode::kInPlay &&
                          game.saver.active == 0 && game.player_state.flow.request.flag == 0 &&
                          !game.player_state.players_done &&
                          game.player_state.pads.free_players == 0;
  return !screens && !paused && !notices && game_plays;
}

void run_net_prediction(engine::World& world) {
  auto* net = world.get_resource_mut<NetPlay>();
  auto* play = world.get_resource_mut<PlayState>();
  const auto* session = world.get_resource<LevelSession>();
  if (net == nullptr || play == nullptr || session == nullptr || !net->game) return;
  const bool enabled = !net_predict_disabled();
  const auto* front = world.get_resource<FrontEnd>();
  const auto* flags = world.get_resource<MenuFlags>();
  // A missing FrontEnd counts as unsteady, a missing MenuFlags as not paused. Even with prediction
  // disabled, advance_prediction is called, so that it drains the applied steps and drops the
  // spare.
  const bool steady = enabled && front != nullptr &&
                      steady_play(*play, *session, *front, flags != nullptr && flags->paused);
  NetGame& game = *net->game;
  const auto slots = client::net::machine_player_slots(
      static_cast<std::uint8_t>(game.machine_index), static_cast<std::uint8_t>(game.machine_count));
  const std::vector<core::ByteRecord> pdat = pdat_records(session->player_data);
  auto* audio = world.get_resource_mut<client::audio::AudioOutput>();
  const PredictSteps steps{
      .tick = [&pdat](core::Game& spare,
                      const NetStepInputs& inputs) { return predicted_tick(spare, inputs, pdat); },
      .play_sounds =
          [audio](std::span<const core::GameEvent> sounds) {
            apply_audio_requests(audio, sounds);
          }};
  // state_ready is set only when a predicted game was swapped into view.
  if (advance_prediction(game.predict, game.stats, play->game, steady, slots, steps)) {
    net->state_ready = true;
  }
}

}  // namespace zef::play
