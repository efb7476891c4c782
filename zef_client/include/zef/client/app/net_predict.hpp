// The network game's prediction: a spare copy of the game state runs ahead
// of the confirmed one over the steps for which this machine already has its
// own input, the other machines assumed to keep their last inputs, and is
// shown instead of the confirmed state while it is ahead.
//
// Each run checks the steps the frame driver applied against the
// predictions made for them (inputs, and the state digest of the last one;
// each prediction keeps its state bytes, digested only when compared),
// rebuilds the spare from the confirmed state when they disagree, advances
// it by at most three steps, plays each predicted sound once per step, and
// at the end exchanges the spare with the shown state and sets the state-
// ready flag; the next frame's start exchanges them back, so the fixed step
// always advances the confirmed state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "zef/client/app/state_digest.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::engine {
class World;
}

namespace zef::play {

struct NetStats;
struct PlayState;
struct LevelSession;
struct FrontEnd;

// One step's pad records of the eight input positions; equal when every
// byte is.
using NetStepInputs = std::array<core::PadStatus, core::kPorts>;

// A step the frame driver applied to the confirmed state.
struct AppliedStep {
  NetStepInputs inputs{};
  std::uint32_t step = 0;
  std::uint8_t extras = 0;  // the step carried additional items from the machines
  std::uint8_t ticked = 0;  // the step ran a game tick
};

// This machine's own entries for one step, in the order of its slots.
struct LocalStepInput {
  std::vector<core::PadStatus> entries;
  bool end = false;  // nothing may be predicted past this step
};

struct Prediction {
  NetStepInputs inputs{};
  std::vector<std::uint8_t> state;  // the spare's state bytes after the step
};

// The prediction's part of a running network game.
struct NetPrediction {
  std::optional<core::Game> spare;
  std::uint32_t spare_step = 0;
  bool stop = false;
  std::vector<AppliedStep> applied;  // appended by the frame driver
  std::uint32_t confirmed_steps = 0;
  std::uint32_t local_steps = 0;
  NetStepInputs last_inputs{};
  std::map<std::uint32_t, LocalStepInput> local_inputs;
  std::map<std::uint32_t, Prediction> predictions;
  std::map<std::uint32_t, std::vector<core::GameEvent>> played_sounds;
};

inline constexpr std::uint32_t kMaxPredictedSteps = 3;
inline constexpr std::uint32_t kPlayedSoundSteps = 90;

// FNV-1a 64 over the bytes.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes);

// Whether the prediction digests (FNV-1a 64) of two state byte strings
// differ. Equal bytes have equal digests, so only unequal ones are digested.
bool prediction_digests_differ(std::span<const std::uint8_t> confirmed,
                               std::span<const std::uint8_t> predicted);

// Whether an applied step confirms the prediction made for it: the same
// inputs and no extra items. (The second flag byte is not consulted: the
// frame driver always writes it as 0.)
bool prediction_holds(const AppliedStep& applied, const Prediction& predicted);

// Whether a predicted step's events end prediction: the hint menu (kind 2)
// and the scroll messages (kinds 5 and 6).
bool ends_prediction(std::span<const core::GameEvent> events);

// What one predicted tick left: its events and whether prediction must stop
// after it.
struct PredictedTick {
  std::vector<core::GameEvent> events;
  bool stop = true;
};

// The operations one run calls that tests and benchmarks replace.
struct PredictSteps {
  // The game tick on the spare with the step's inputs.
  std::function<PredictedTick(core::Game&, const NetStepInputs&)> tick;
  // The state bytes a prediction keeps and the check digests.
  std::function<std::vector<std::uint8_t>(const core::Game&)> state_bytes = collect_state_bytes;
  // The step's sounds that were not played before.
  std::function<void(std::span<const core::GameEvent>)> play_sounds = [](auto) {};
};

// The tick as the frame driver runs it, with the spare's own checks: a
// latched long press, a screen saver that starts, or a failed pad update
// skips it; the screen saver's idle count runs first; in the tower hub
// (stage started, no help message) the pads go through the join check
// first, and a join or a failure there skips the tick; the level's end, a
// mode other than play, and events of kinds 2, 5 and 6 stop prediction; a
// player's inactivation (kind 7) resets that player's record from `pdat`.
PredictedTick predicted_tick(core::Game& spare, const NetStepInputs& inputs,
                             std::span<const core::ByteRecord> pdat);

// One run over a running network game. `shown` is the play state's game;
// `steady` whether play is steady; `slots` this machine's input slots.
// Returns true when the spare was exchanged into `shown`.
bool advance_prediction(NetPrediction& net, NetStats& stats, core::Game& shown, bool steady,
                        std::span<const std::uint8_t> slots, const PredictSteps& steps);

// Whether play is steady enough to predict: the confirmed game plays
// (mode 0x4010, no screen saver, no exit request, the level not finished,
// no lost controller), and no screen, box, notice, demo or pause is over it.
bool steady_play(const PlayState& play, const LevelSession& session, const FrontEnd& front,
                 bool paused);

// One run over the world when a play state, a level session and a running
// network game exist (the advance_net_state system); sets NetPlay's
// state-ready flag when it exchanged the states. ZEF_NET_PREDICT is read at
// the first call of the process.
void run_net_prediction(engine::World& world);

}  // namespace zef::play
