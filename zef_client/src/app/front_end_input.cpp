/*
 * Runs one frame of the front end: the test autostart, the ageing of notices, the gathering of
 * input, then either menus and attract steps or the rules of a running level. In front_end_input a
 * branch that deals with the frame returns, so the order of the checks is their priority. Menu
 * codes pass through code_loop, which may start a session, and after_codes then handles held
 * directions and the pause flag. In a networked level local input is queued as bytes, and only the
 * bytes handed back in step_actions are acted on.
 */
#include "zef/client/app/front_end_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/client/app/debug_keys.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/menu_cue.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/menu/menu_input.hpp"
#include "zef/client/session/demo_level.hpp"
#include "zef/client/session/tear_down.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/time.hpp"

namespace zef::play {
namespace {

namespace menu = client::menu;
namespace page = client::menu::page;
namespace action = client::menu::action;

constexpr std::int32_t kTestClass = 6;
constexpr std::int32_t kTowerWorld13 = 13;
constexpr std::int32_t kWorldTwelve = 12;
constexpr float kDefaultNoticeFrames = 30.0f;
constexpr std::size_t kPlayStateWord = 252;
constexpr std::int32_t kPadHold = 2;
constexpr std::size_t kPortCount = 8;

// The special codes in network byte order (byte = index + 1).
constexpr std::uint32_t kNetCodes[] = {menu::kUp,     menu::kDown,    menu::kLeft,
                                       menu::kRight,  menu::kConfirm, menu::kBack,
                                       menu::kCentre, menu::kStart,   menu::kBackspace};

// The bound lets callers narrow the result without loss: text that does not parse and a value
// above max both give nullopt.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t max) {
  auto n = parse_limit(text);
  if (!n || *n > max) return std::nullopt;
  return n;
}

bool has_confirm(const std::vector<std::uint32_t>& codes) {
  return std::ranges::find(codes, menu::kConfirm) != codes.end();
}

bool is_text_page(const menu::Screen& s) {
  return std::holds_alternative<page::Name>(s.kind) ||
         std::holds_alternative<page::NetHost>(s.kind) ||
         std::holds_alternative<page::NetJoin>(s.kind);
}

// Kinds 2-4 and 9-19 may stay open over a running level.
bool stays_over_level(const menu::Screen& s) {
  const std::size_t n = s.number();
  return (n >= 2 && n <= 4) || (n >= 9 && n <= 19);
}

// Tells code_loop whether to compare the menu with its snapshot for a cue. action::None counts as
// a change, since a code can alter the menu without requesting anything.
bool changes_menu(const menu::MenuAction& request) {
  return !(std::holds_alternative<action::PlayCharacter>(request) ||
           std::holds_alternative<action::CreateCharacter>(request) ||
           std::holds_alternative<action::ImportCharacter>(request) ||
           std::holds_alternative<action::StartGame>(request) ||
           std::holds_alternative<action::ManageCharacter>(request) ||
           std::holds_alternative<action::OpenShop>(request) ||
           std::holds_alternative<action::OpenInventory>(request));
}

// Drops the attract step and its items and refills the idle count, so the title starts afresh. It
// serves both a press during an attract step and the return from a level.
void to_press_start(FrontEnd& front) {
  front.attract_step.reset();
  front.attract_items.clear();
  front.menu.screen = menu::Screen{page::PressStart{}};
  front.attract_idle = kAttractIdleFrames;
}

void age_front_end(FrontEnd& front, float frames) {
  const float limit = front.optmenu_layout ? static_cast<float>(front.optmenu_layout->finish_frames)
                                           : kDefaultNoticeFrames;
  for (Notice& n : front.notices) n.age += frames;
  // The test is strict: with the default limit of 30 a notice aged exactly 30 stays, and one aged
  // 30.5 goes. The banner below goes as soon as its whole frames reach kBannerFrames.
  std::erase_if(front.notices, [&](const Notice& n) { return n.age > limit; });
  if (front.banner) {
    front.banner_age += frames;
    if (saturating_cast<std::int32_t>(front.banner_age) >= kBannerFrames) front.banner.reset();
  }
}

// Opens the pause menu for the player whose pad pressed start, loads that player's control options
// into the menu and silences the level.
void open_pause(engine::World& world, std::size_t start_pad) {
  PlayState& play = world.resource_mut<PlayState>();
  core::Game& game = play.game;
  const bool tower = world.resource<LevelSession>().world == kTowerWorld13;
  std::size_t player = 0;
  // A port outside 0 to 7, or one mapped to no player from 0 to 3, falls back to player 0.
  if (start_pad < kPortCount) {
    const std::int32_t mapped = game.player_state.pads.port_player[start_pad];
    if (mapped >= 0 && mapped < 4) player = static_cast<std::size_t>(mapped);
  }
  FrontEnd& front = world.resource_mut<FrontEnd>();
  front.pause_player = player;
  const core::PadRecord& pad = game.player_state.pads.records[player];
  // The furthest option read below is the four bytes at offset 56, which end at 60.
  ZEF_ASSERT(pad.size() >= 60, "pad record shorter than its control options");
  front.menu.control_style = static_cast<std::uint32_t>(pad.i32_at(44));
  front.menu.rumble = static_cast<std::uint32_t>(pad.i32_at(48));
  front.menu.auto_attack = static_cast<std::uint32_t>(pad.i32_at(56));
  front.menu.auto_aim = static_cast<std::uint32_t>(pad.i32_at(52));
  front.menu.notice.clear();
  menu::open_pause(front.menu, tower);
  // The pause menu of world 12 offers no "Quit Level".
  front.menu.quit_level_blocked = game.globals.cur_world == kWorldTwelve;
  world.resource_mut<MenuFlags>().paused = true;
  core::pad::reset_pads(game.player_state.pads, kPadHold);
  core::audio_queue::clear(game);
  // The audio output is optional, so the pause also works in a world that has none.
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    client::audio::stop_all_sounds(*audio);
  }
}

void open_hint_menu(engine::World& world) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  const HintContext taken = std::exchange(front.hint_context, HintContext{});
  HintContext stored = taken;
  // Words 0 and 1 survive only from a valid context and otherwise become -1. Of the rest, 2, 3, 5,
  // 6 and 9 are zeroed, 8 becomes -1, and 4 and 7 keep what they held.
  if (!taken.valid) stored.words[0] = stored.words[1] = -1;
  for (std::size_t w : {2, 3, 5, 6, 9}) stored.words[w] = 0;
  stored.words[8] = -1;
  stored.valid = true;
  front.hint_context = stored;
  front.menu.screen = menu::Screen{page::Hints{.at = 0}};
  world.resource_mut<MenuFlags>().paused = true;
  core::pad::reset_pads(world.resource_mut<PlayState>().game.player_state.pads, kPadHold);
}

// Any one of these conditions stops the start button from opening the pause menu.
bool pause_blocked(engine::World& world) {
  const auto& session = world.resource<LevelSession>();
  const PlayState& play = world.resource<PlayState>();
  const core::Game& game = play.game;
  // welcome_flag blocks from zero upwards, so only a negative value clears it, while the counters
  // beside it block when they are not zero.
  return session.notice.has_value() || session.end_message.has_value() || play.shop ||
         play.level_map || game.globals.welcome_flag >= 0 || game.globals.start_of_stage != 0 ||
         game.input_hold != 0 || game.globals.good_wizard != 0;
}

bool game_over(const PlayState& play) {
  // Without this test the transition would begin anew on each frame, because the players' state
  // words can stay zero while it runs.
  if (play.exit_transition || play.select) return false;
  return std::ranges::all_of(
      play.game.players, [](const core::PlayerRecord& r) { return r.i32_at(kPlayStateWord) == 0; });
}

// Steps 8.1-8.7; true ends the frame.
bool level_rules(engine::World& world, const FrameInput& input, const FrontEndInputSteps& steps) {
  // The checks run in priority order and the first that applies decides the frame.
  PlayState& play = world.resource_mut<PlayState>();
  if (play.flyby) {
    const bool interrupted = input.start || has_confirm(input.codes);
    // An interruption is reported even when the fly-by is also done. With neither, the function
    // still returns true, so a fly-by never reaches the pause or debug-key handling.
    if (interrupted || play.flyby_done) steps.end_demo(world, interrupted);
    return true;
  }
  if (play.select_exit != SelectExit::kNone) {
    tear_down_level(world);
    to_press_start(world.resource_mut<FrontEnd>());
    return true;
  }
  if (play.game.long_press != 0 &&
      play.game.globals.game_mode != core::game_mode::kMovie) {
    tear_down_level(world);
    // Sets the screen alone; unlike to_press_start it leaves the attract step and the idle count
    // untouched.
    world.resource_mut<FrontEnd>().menu.screen = menu::Screen{page::PressStart{}};
    return true;
  }
  if (play.exit_done) {
    tear_down_level(world);
    FrontEnd& front = world.resource_mut<FrontEnd>();
    // Must be set before advance_attract, which passes this state to the core to choose the next
    // step.
    front.attract.after_game = true;
    advance_attract(front, 0x8002);
    return true;
  }
  if (game_over(play)) {
    // Storing the transition is what keeps game_over false on the following frames.
    play.exit_transition = steps.requests.begin_transition(play.game);
    return true;
  }
  // Placed before the hint request is taken, so a hint raised under a message box stays pending
  // until the box is gone.
  if (play.message_box) return true;
  // Cleared even if the game turns out to be paused, in which case the hint is dropped rather than
  // shown later.
  const bool hint = std::exchange(play.hint_request, false);
  if (hint && !world.resource<MenuFlags>().paused) {
    open_hint_menu(world);
    return true;
  }
  return false;
}

// Feeds the codes to the menu one at a time, starting a session whenever the menu asks for one.
// in_level is the state the codes were gathered in.
void code_loop(engine::World& world, const std::vector<std::uint32_t>& codes, bool in_level,
               const EnvLookup& env, const FrontEndInputSteps& steps) {
  for (std::uint32_t code : codes) {
    // Taken before the code is handled, because cue_menu_change needs the menu as it was.
    const std::optional<MenuQuery> snapshot = current_menu_query(world);
    const menu::MenuAction request = steps.handle_input(world.resource_mut<FrontEnd>().menu, code);
    if (!std::holds_alternative<action::None>(request)) {
      try_start_session(world, request, env, steps.requests);
    }
    if (changes_menu(request)) cue_menu_change(world, snapshot);
    // A code that started or left a level makes the remaining codes stale, so they are dropped.
    if (world.resource<InLevel>().value != in_level) break;
  }
}

// Runs after the codes even when there were none, because a held direction produces no new code of
// its own.
void after_codes(engine::World& world, float frames, const EnvLookup& env,
                 const FrontEndInputSteps& steps) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  if (std::holds_alternative<page::Audio>(front.menu.screen.kind)) {
    const auto [left, right] = steps.held_directions(world);
    front.hold_frames += frames;
    // Whole frames are spent and the fraction is carried over. Two frames of 0.7 add up to 1.4,
    // which gives a count of 1 and leaves 0.4.
    const float whole = std::floor(front.hold_frames);
    const std::int32_t count = saturating_cast<std::int32_t>(whole);
    front.hold_frames -= whole;
    const menu::MenuAction request = menu::hold_adjust(front.menu, left, right, count);
    if (!std::holds_alternative<action::None>(request)) {
      try_start_session(world, request, env, steps.requests);
    }
  } else {
    // Keeps a leftover fraction from carrying into the next visit to the audio page.
    front.hold_frames = 0.0f;
  }
  // Read afresh, since a session may have started above. A level must not stay paused under a
  // screen that cannot lie over it, so leaving the pause pages for such a screen resumes play.
  if (world.resource<InLevel>().value &&
      !stays_over_level(world.resource<FrontEnd>().menu.screen)) {
    world.resource_mut<MenuFlags>().paused = false;
  }
}

// Reports whether left and right are held on the keyboard or on an admitted gamepad; both can be
// true together.
std::pair<bool, bool> held_from_world(engine::World& world) {
  const auto* page = world.get_resource<client::enhance::SettingsPage>();
  // The settings page takes the keys while it is open, and the frame in which it closes is
  // excluded too.
  if (page != nullptr && (page->open || page->just_closed)) return {false, false};
  const auto* bindings = world.get_resource<client::controls::Bindings>();
  // A named local, so that keys_of has an object to refer to when no bindings resource exists.
  const client::controls::Bindings defaults = client::controls::default_bindings();
  const client::controls::Bindings& keys_of = bindings != nullptr ? *bindings : defaults;
  const auto* keys = world.get_resource<engine::KeyboardInput>();
  const auto held_action = [&](std::string_view name, engine::KeyCode arrow) {
    if (keys == nullptr) return false;
    // The arrow key works whatever the bindings say.
    if (keys->pressed(arrow)) return true;
    const auto actions = client::controls::actions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
      // The bindings' key lists run parallel to actions(), so the index of the name selects the
      // keys.
      if (actions[i].name != name) continue;
      for (engine::KeyCode k : keys_of.keys[i]) {
        if (keys->pressed(k)) return true;
      }
    }
    return false;
  };
  bool left = held_action("left", engine::KeyCode::kArrowLeft);
  bool right = held_action("right", engine::KeyCode::kArrowRight);
  for (auto [pad] : world.query<const engine::Gamepad&>()) {
    if (!gamepad_admitted(pad.name)) continue;
    left = left || pad.buttons.pressed(engine::GamepadButton::kDPadLeft);
    right = right || pad.buttons.pressed(engine::GamepadButton::kDPadRight);
  }
  return {left, right};
}

}  // namespace

// Fills in the steps that act on the real world. Since each is a stored function, a caller can put
// its own in place.
FrontEndInputSteps::FrontEndInputSteps()
    : menu_inputs([](engine::World& world, bool text_mode) {
        MenuInput in = menu_input(world, text_mode);
        return FrameInput{.codes = std::move(in.codes),
                          .start = in.pause,
                          .start_pad = in.gamepad};
      }),
      held_directions(held_from_world),
      typed_character([](engine::World& world) -> std::optional<std::uint32_t> {
        const auto* typed = world.get_resource<engine::TypedCharacters>();
        if (typed == nullptr || typed->chars.empty()) return std::nullopt;
        // Only the first character typed is taken; the others are not passed on by this step.
        return static_cast<std::uint32_t>(typed->chars.front());
      }),
      start_demo([](engine::World& world, std::size_t level) { play::start_demo(world, level); }),
      end_demo([](engine::World& world, bool interrupted) { play::end_demo(world, interrupted); }) {
}

// Chooses the test start in order of priority: player select, then a saved slot, then a new
// character named TEST.
menu::MenuAction autostart_request(const EnvLookup& env) {
  // A new game's player select, which the menu script answers.
  if (env("ZEF_TEST_AUTOSTART") == "select") return action::StartGame{};
  if (const auto text = env("ZEF_TEST_LOAD_SLOT")) {
    // A slot that is not a number, or does not fit an int32, falls through to the new character.
    if (auto slot = decimal(*text, std::numeric_limits<std::int32_t>::max())) {
      return action::PlayCharacter{.slot = static_cast<std::int32_t>(*slot)};
    }
  }
  std::uint32_t klass = kTestClass;
  std::uint8_t colour = 0;
  if (const auto text = env("ZEF_TEST_CLASS")) {
    // The form is class, colon, colour: "3:7" gives class 3 and colour 7. Unless both parts parse,
    // both defaults stay, so "3:300" still gives class 6 and colour 0.
    const auto colon = text->find(':');
    if (colon != std::string::npos) {
      const auto c = decimal(std::string_view(*text).substr(0, colon),
                             std::numeric_limits<std::uint32_t>::max());
      const auto k = decimal(std::string_view(*text).substr(colon + 1), 255);
      if (c && k) {
        klass = static_cast<std::uint32_t>(*c);
        colour = static_cast<std::uint8_t>(*k);
      }
    }
  }
  return action::CreateCharacter{.name = "TEST", .klass = klass, .colour = colour};
}

// Packs one frame's local input into bytes for the network; decode_menu_bytes reads back the menu
// codes and start.
std::vector<std::uint8_t> encode_menu_bytes(const std::vector<std::uint32_t>& codes, bool start,
                                            std::optional<std::uint32_t> typed) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t code : codes) {
    const auto* at = std::ranges::find(kNetCodes, code);
    // The position in kNetCodes is the wire value, so its order must agree between peers. kUp
    // becomes 1 and kBackspace 9; a code not in the table is left out.
    if (at != std::end(kNetCodes)) bytes.push_back(static_cast<std::uint8_t>(at - kNetCodes + 1));
  }
  if (start) bytes.push_back(kNetStartByte);
  // Characters go above the menu bytes: 'A', 65, is sent as 193. Anything beyond ASCII would not
  // fit and is dropped.
  if (typed && *typed < 128) bytes.push_back(static_cast<std::uint8_t>(*typed + 128));
  return bytes;
}

// Joins the received lists in their order. A start byte in any of them counts as start for all.
std::pair<std::vector<std::uint32_t>, bool> decode_menu_bytes(
    const std::vector<std::vector<std::uint8_t>>& received) {
  std::pair<std::vector<std::uint32_t>, bool> out{{}, false};
  for (const auto& list : received) {
    for (std::uint8_t b : list) {
      // Typed characters arrive as 128 and up, so they give no menu code here.
      if (b >= 1 && b <= 9) out.first.push_back(kNetCodes[b - 1]);
      if (b == kNetStartByte) out.second = true;
    }
  }
  return out;
}

// Handles one frame. InLevel is read once at the top, so the frame keeps to one branch even if a
// session starts midway.
void front_end_input(engine::World& world, const EnvLookup& env, const FrontEndInputSteps& steps) {
  // 1-2: the test start.
  const bool in_level = world.resource<InLevel>().value;
  if (!in_level && env("ZEF_TEST_AUTOSTART")) {
    auto& harness = world.resource_mut<TestHarness>();
    if (!harness.autostart_done) {
      // Set before the attempt, so a failed start is reported once and not repeated each frame.
      harness.autostart_done = true;
      // As try_start_session, and on standard error for the test's log.
      if (auto done = apply_start_request(world, autostart_request(env), env, steps.requests);
          !done) {
        world.resource_mut<FrontEnd>().menu.notice = "ERROR: " + done.error();
        std::fprintf(stderr, "test autostart: %s\n", done.error().c_str());
      }
      return;
    }
  }

  // 3-4: the frames that passed; ageing.
  auto* net = world.get_resource_mut<NetPlay>();
  const bool net_level = net != nullptr && net->game && in_level;
  float frames = 0.0f;
  if (net_level) {
    // A networked level ages by two frames for a step and by none between steps, which ties the
    // timers to the shared steps rather than to each machine's clock.
    frames = net->stepped ? 2.0f : 0.0f;
  } else if (const auto* time = world.get_resource<engine::Time>()) {
    frames = time->delta_secs() * kConsoleFramesPerSecond;
  }
  age_front_end(world.resource_mut<FrontEnd>(), frames);

  // 5-6: the input.
  FrameInput input;
  if (net_level) {
    // Text mode stays off; typed characters are fetched separately and sent as bytes of their own.
    FrameInput local = steps.menu_inputs(world, false);
    const auto typed = steps.typed_character(world);
    auto& play_net = world.resource_mut<NetPlay>();
    const auto bytes = encode_menu_bytes(local.codes, local.start, typed);
    // Appended rather than replaced, so presses from frames without a step wait their turn.
    play_net.pending_actions.insert(play_net.pending_actions.end(), bytes.begin(), bytes.end());
    // The exchange empties the list, so a step's actions are handled once even if several frames
    // pass before the next step.
    auto [codes, start] = decode_menu_bytes(std::exchange(play_net.step_actions, {}));
    // The bytes do not say which pad pressed start, so a networked pause goes by port 0's mapping.
    input = FrameInput{.codes = std::move(codes), .start = start, .start_pad = 0};
  } else {
    input = steps.menu_inputs(world, is_text_page(world.resource<FrontEnd>().menu.screen));
  }
  const bool no_notice = world.resource<FrontEnd>().notices.empty();
  // A visible notice swallows start, except while paused, where start must still be able to
  // resume.
  input.start = input.start && (no_notice || world.resource<MenuFlags>().paused);

  if (!in_level) {
    // 7: demos and the attract sequence.
    FrontEnd& front = world.resource_mut<FrontEnd>();
    if (front.demo_request) {
      // Cleared before the demo starts, so the request runs once.
      const std::size_t level = *std::exchange(front.demo_request, std::nullopt);
      steps.start_demo(world, level);
      return;
    }
    if (!front.attract_step) {
      if (input.start || !input.codes.empty()) {
        // Any press refills the idle count, while after_codes below runs with or without one.
        front.attract_idle = kAttractIdleFrames;
        code_loop(world, input.codes, in_level, env, steps);
      }
      after_codes(world, frames, env, steps);
      return;
    }
    // A fly-by shows the title's Press Start page: a press there ends the
    // fly-by and is the page's too, as it is with no attract step.
    if (std::holds_alternative<attract_step::FlybyStep>(front.attract_step->kind) &&
        (input.start || !input.codes.empty())) {
      to_press_start(front);
      code_loop(world, input.codes, in_level, env, steps);
      after_codes(world, frames, env, steps);
      return;
    }
    // The other attract steps end on start or confirm only, and that press is used up here instead
    // of reaching the menu.
    if (input.start || has_confirm(input.codes)) to_press_start(front);
    return;
  }

  // 8-9: inside a level.
  if (level_rules(world, input, steps)) return;
  if (world.resource<MenuFlags>().paused) {
    // Start resumes only from the top pause page; on the pages below it the codes are handled as
    // usual.
    if (input.start &&
        std::holds_alternative<page::Paused>(world.resource<FrontEnd>().menu.screen.kind)) {
      const std::optional<MenuQuery> snapshot = current_menu_query(world);
      // Pushed between the snapshot and the cue, so that cue_menu_change sees the step back.
      world.resource_mut<FrontEnd>().menu.events.push_back({menu::event_kind::kWentBack, 0});
      world.resource_mut<MenuFlags>().paused = false;
      cue_menu_change(world, snapshot);
      return;
    }
    code_loop(world, input.codes, in_level, env, steps);
    after_codes(world, frames, env, steps);
    return;
  }
  if (input.start && !pause_blocked(world)) {
    open_pause(world, input.start_pad);
  }
  // Reached only if the level was not paused when the frame got here, which includes the frame
  // that has just opened the pause menu.
  serve_debug_keys(world);
}

}  // namespace zef::play
