// The frame driver: one fixed step of the game. It builds the step's pad
// records from the keyboard and gamepads, applies the test harness (due
// actions, scripted input, the disconnect sequence), runs a menu frame or at
// most one game tick, records the tick's fingerprint and ends a harness run,
// looks at the debug switches, and hands the tick's events to audio output
// and to the client's reactions.
//
// Before the tick it handles a lost controller (a message box until the
// controller returns) and the saves the background save job recovered (one
// box page per save). A shown message box is worked by the pads on its own
// input clock while no tick runs.
//
// In a network game the step's pads are the released inputs of all
// machines for the next step to play: without them the run ends at once,
// and a state digest goes to the session at every 30th step before its
// tick. At most one network step runs per frame, unless a step without
// action bytes left plain play behind it.
//
// A menu frame runs in place of the tick while the in-game menu is open,
// the ending sequence runs, an overlay page pauses single play or a box is
// shown. The host of a network game tells the others when its audio
// stream or its title movie ended; the game counts the stream's end.
//
// Outside plain play one mode screen runs in place of the tick: the
// attract fly-by, a title movie, the level map, the shop or the player
// select; the end of each becomes the play state's next request. The screen
// saver runs before them. In the tower hub a player pressing Start opens
// the player select; the save indicator counts down after each tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/harness_ops.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/net/message.hpp"
#include "zef/client/net/session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct NetPlay;
struct NetGame;

// What one step reads besides the play state and the harness.
struct StepInputs {
  const engine::KeyboardInput& keys;
  std::span<const engine::Gamepad* const> gamepads;  // connected, sorted by entity
  const client::controls::Bindings& bindings;
  bool overlay_open = false;      // an overlay page is open: paused
  bool overlay_captured = false;  // the overlay owns the keyboard
  bool menu_open = false;         // the in-game menu is open
  const core::SaveStore* saves = nullptr;
  // The main text ROM (the lost-controller box), the scroll text ROM (pages
  // and the recovered-save box), the recovered-save box's definition and the
  // current level's name; none of the boxes shows without its text.
  const formats::TextRom* main_text = nullptr;
  const formats::TextRom* scroll_text = nullptr;
  const formats::TextDef* save_recovered = nullptr;
  std::string_view level_name{};
  bool session_busy = false;   // a level load is pending: no step runs
  bool session_ended = false;  // the session shows its end message
  // The time one fixed step stands for: the fixed clock's period (a slow
  // frame runs several steps, each of one period).
  float step_seconds = 1.0F / 30.0F;
  // When the program started: the first tick of a play state writes the
  // load-time line under ZEF_FRAME_LOG.
  std::optional<std::chrono::steady_clock::time_point> process_start{};
  bool screen_active = true;  // the game screen is up; else no step runs
  // The select screens' menus, the level session's per-class player data,
  // the memory card they load from and save to (none: an empty card), and
  // the key typed this frame (name entry of a local game).
  const core::MenuTemplate* select_menus = nullptr;
  std::span<const core::ByteRecord> select_table{};
  core::ProfileStore* card = nullptr;
  std::optional<char> typed{};
  std::span<const core::ShopItem> shop_items{};  // the shop's entries
  // The front end's current menu page by its console name, when it has one
  // (the menu clock), and its ending sequence.
  std::optional<std::string> menu_page{};
  EndingSequence ending{};
};

// What a step asks of the program.
struct StepResult {
  bool exit = false;               // the harness run ended: exit with success
  std::vector<std::string> lines;  // for standard error, without line feeds
};

// Whether the play state shows none of its modes (player select, shop,
// level map, movie) and no message box: the game itself plays.
bool play_condition(const PlayState& play);

// The eight ports' records of a single-play step: ports 0-3 from the local
// input (keys only when no overlay is open or owns them, gamepads when no
// overlay page is open), ports 0 and 1 present, port 2 with three gamepads
// or more, port 3 with four, and each port of `test_ports` (bits 0-3): a
// test player's port, which counts as a controller holding no button.
std::array<core::PadStatus, core::kPorts> local_pads(const StepInputs& in,
                                                     std::uint32_t test_ports = 0);

// The players' step of a tick (`mod::do_frame`'s "do_players"): the pads,
// unless `pads_processed` (the tower's join check took them this step),
// then the players' update.
core::PlayersCallback players_step_callback(const std::array<core::PadStatus, core::kPorts>& pads,
                                            bool pads_processed);

// Whether a step runs the tower hub's join check (in the tower, once the
// stage started); the frame driver and the network prediction both ask.
bool tower_join_check_due(const core::Game& game);

// The tower hub's join check: the pads, then whether a Start press joined a
// player (the player select opens); the error text of either.
std::expected<bool, std::string> tower_joins(core::Game& game,
                                             const std::array<core::PadStatus, core::kPorts>& pads,
                                             core::profile::PlayerDataTable pdat);

// A phase mark of one run: its name and the milliseconds since the run began.
struct StepMark {
  std::string_view name;
  double ms = 0.0;
};

// "SLOWSTEP <ms, one decimal> ms phases [("step", ms), ...] events [...]":
// the tick's profile and the events it appended, each cut to 80 characters.
std::string slow_step_line(double tick_ms, std::span<const core::ProfileEntry> profile,
                           std::span<const core::GameEvent> events);
// "SLOWSIM update <counter> total <ms, one decimal> ms marks [("name", ms), ...]".
std::string slow_sim_line(std::uint64_t update, double total_ms, std::span<const StepMark> marks);

// The program's start, taken at the first call: the program's main routine
// calls it first.
std::chrono::steady_clock::time_point process_start();

// "PERF load_to_first_update_ms <ms, one decimal>".
std::string load_time_line(double ms);

// The lost-controller box's one text: the definition's lines with every
// "%d" replaced by the player number, joined by line feeds.
std::string controller_missing_text(const formats::TextDef& def, std::uint32_t player);

// A running network game as one step sees it; tests replace the session's
// calls.
struct NetLink {
  NetPlay& net;
  // The released inputs of exactly that step, once they are here.
  std::function<std::optional<client::net::StepInputs>(std::uint32_t)> take_step;
  std::function<void(std::uint32_t, const client::net::Digest32&)> send_digest;
  // None without a session.
  std::function<std::optional<client::net::Timing>()> timing;
  // Flag bits for the next step this machine releases (the host's).
  std::function<void(std::uint8_t)> add_flags;
  bool host = false;  // this machine hosts the game
};

// The four player rows' typed characters of a network step: per machine
// the low 7 bits of the last action byte with bit 7 set go to the row
// whose port is the machine's first player slot; none is 0x110000.
std::array<std::uint32_t, 4> net_typed_characters(
    std::span<const std::vector<std::uint8_t>> actions, const core::Game& game,
    std::size_t machine_count);

// The link over NetPlay's session.
NetLink session_link(NetPlay& net);

// Whether the next network step may run in the same frame: plain play with
// no screen, box, save indicator, notice or menu over it and no level load
// pending, the game in play with no screen saver, lost controller or long
// press, no ending sequence running, and a player live.
bool net_step_may_continue(const PlayState& play, bool menu_open, bool session_busy,
                           const EndingSequence& ending);

// "NETSTATS <counters> machine <index + 1> of <count> delay <steps> timing
// Timing { rtt_ms: Some(..) or None, early_ms: .. }".
std::string net_stats_line(const NetGame& game, const client::net::Timing& timing);

// One fixed step. With ZEF_SLOW_STEP set, a tick over 8 ms and a run over
// 8 ms leave their slow lines. `net` with a running game makes it a network
// step.
StepResult drive_step(PlayState& play, TestHarness& harness, const StepInputs& in,
                      client::audio::AudioOutput* audio, const EnvLookup& env = process_env,
                      const HarnessOps& ops = {}, const NetLink* net = nullptr);

// The engine system: one step over the world's resources; without a play
// state only the harness's step count for ZEF_EXIT_AFTER.
void frame_driver(engine::World& world);

}  // namespace zef::play
