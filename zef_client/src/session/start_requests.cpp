/*
 * Carries out what the menu asks for. try_start_session passes one action to apply_start_request,
 * which picks a handler by the action's type, and turns a returned error into the menu's notice.
 * The handlers work on the world's resources, mainly FrontEnd, PlayState and LevelSession, and
 * reach many of the larger game and network operations through StartRequestSteps, whose defaults
 * are set here. An option can live in the menu, in the saved options block, in the session's copy
 * and in the running game, so its handler has to keep these in step. The functions at the end turn
 * save slots, text tables, records and addresses into what the menu shows or the network needs.
 */
#include "zef/client/session/start_requests.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/session/client_texts.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/session/net_game.hpp"
#include "zef/client/session/tear_down.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/transition.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/shop_item.hpp"
#include "zef/core/game/tower/progress.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/messages.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {
namespace {

namespace action = client::menu::action;
using Fail = std::unexpected<std::string>;
using Done = std::expected<void, std::string>;

// The same values that a start without a save uses in session_start.cpp.
constexpr core::profile::ControlOptions kNewCharacterOptions = {0, 2, 1, 1};
// Appended by join_address when the player gives no port.
constexpr std::uint16_t kJoinPort = 28780;
constexpr std::size_t kPlayStateWord = 252;
constexpr std::size_t kSelectFlagWord = 10'964;
constexpr std::size_t kGoldWord = 6688;
constexpr std::size_t kShopPriceWord = 2;  // of a shop entry's words: its price in gold
// The furthest field that inventory_text reads is the i32 at 10,944, which ends here.
constexpr std::size_t kInventoryRecordSize = 10'948;
constexpr std::int32_t kTransitionFrames = 240;
// The shop's entry mode that restores every player's health.
constexpr std::int32_t kRestoringShop = 1;

// Stores the value low byte first, the order in which option_word in start_level.cpp reads it
// back. Positions count in words: word 5 fills bytes 20 to 23.
void write_word(std::vector<std::uint8_t>& block, std::size_t word, std::uint32_t value) {
  ZEF_ASSERT(block.size() >= (word + 1) * 4, "options block shorter than its words");
  for (std::size_t i = 0; i < 4; ++i)
    block[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> words_as_bytes(const std::array<std::int32_t, 8>& words) {
  std::vector<std::uint8_t> bytes(32, 0);
  for (std::size_t w = 0; w < words.size(); ++w)
    write_word(bytes, w, static_cast<std::uint32_t>(words[w]));
  return bytes;
}

// Writes the whole options block, so a handler must put its words into the block before calling
// this.
Done save_options(FrontEnd& front) {
  ZEF_ASSERT(front.saves != nullptr, "front end without a save store");
  auto written = core::save::write_options(*front.saves, front.options_block);
  if (!written) return Fail(std::move(written.error()));
  return {};
}

// The level session's options copy follows the menu's option words.
void copy_options(engine::World& world, const FrontEnd& front) {
  // Without a session there is nothing to update. The copy is made from the menu's words and not
  // from options_block, so the menu's values have to be set first.
  if (auto* session = world.get_resource_mut<LevelSession>()) {
    session->options = words_as_bytes(front.menu.options.words());
  }
}

void clear_paused(engine::World& world) {
  world.resource_mut<MenuFlags>().paused = false;
}

// NetPlay can be present without a game, as in the lobby, so both are tested.
bool net_game_running(engine::World& world) {
  const auto* net = world.get_resource<NetPlay>();
  return net != nullptr && net->game.has_value();
}

core::Game& game_of(engine::World& world) {
  return world.resource_mut<PlayState>().game;
}

std::size_t bit_count(std::uint32_t v) {
  return static_cast<std::size_t>(std::popcount(v));
}

std::string summary_label(const core::ProfileSummary& summary) {
  return fmt::format("{} level {}", summary.name, summary.level);
}

Done load_slot(engine::World& world, std::int32_t slot, const EnvLookup& env,
               const StartRequestSteps& steps) {
  // The null stream makes load_level_data print its debug line to std::cerr.
  return load_level_data(world, static_cast<std::uint32_t>(slot), env, nullptr, steps.session);
}

// Creates the character as a save first and then starts from that save, so a new character goes
// through the same loading path as an old one. If the start fails after the write, the new save
// stays in its slot.
Done new_character(engine::World& world, const action::CreateCharacter& c, const EnvLookup& env,
                   const StartRequestSteps& steps) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  const std::vector<core::ByteRecord> pdat = pdat_records(front.player_data);
  const auto* name = reinterpret_cast<const std::uint8_t*>(c.name.data());
  auto record = core::profile::new_player_record(0, std::span(name, c.name.size()),
                                                 static_cast<std::int32_t>(c.klass), c.colour, pdat,
                                                 front.class_tables);
  if (!record) return Fail(record.error().display());
  // The slot stores a profile, not the raw record, and the control options are captured along with
  // it.
  const core::ProfileRecord profile = core::profile::capture_profile(*record, kNewCharacterOptions);
  ZEF_ASSERT(front.saves != nullptr, "front end without a save store");
  auto slot = core::save::free_slot(*front.saves);
  if (!slot) return Fail(std::move(slot.error()));
  auto written = core::save::write_slot(*front.saves, *slot, "new", profile.bytes());
  if (!written) return Fail(std::move(written.error()));
  return load_level_data(world, *slot, env, nullptr, steps.session);
}

Done import_capture(engine::World& world) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  if (!front.capture) return Fail("no capture to import");
  ZEF_ASSERT(front.saves != nullptr, "front end without a save store");
  auto slot = core::save::free_slot(*front.saves);
  if (!slot) return Fail(std::move(slot.error()));
  // refresh_slot_list recognises a stored capture by this source text, so both places must build
  // it alike.
  auto written = core::save::write_slot(*front.saves, *slot,
                                        fmt::format("imported:capture:{}", front.capture->digest),
                                        front.capture->bytes);
  if (!written) return Fail(std::move(written.error()));
  front.menu.notice = fmt::format("imported into slot {} (the capture file is unchanged)", *slot);
  // Run after the write, so that the new slot is listed and the import offer disappears.
  refresh_slot_list(front);
  return {};
}

// Only raises the game's quit flag; the level is not removed here. Without a running level just
// the pause flag changes.
void quit_level(engine::World& world) {
  clear_paused(world);
  if (auto* play = world.get_resource_mut<PlayState>()) play->game.globals.quit_level = 1;
}

void exit_to_title(engine::World& world, const StartRequestSteps& steps) {
  clear_paused(world);
  if (auto* play = world.get_resource_mut<PlayState>()) {
    // A repeated request during the transition keeps the one under way; starting again would put
    // its countdown back to the full 240.
    if (!play->exit_transition) play->exit_transition = steps.begin_transition(play->game);
    return;
  }
  // Without a play state there is no game to run a transition, so the teardown happens at once.
  tear_down_level(world);
}

void quit_program(engine::World& world) {
  if (auto* exits = world.get_resource_mut<engine::Messages<engine::AppExit>>()) {
    // The exit is only a message to the engine; when no queue for it exists, the request can do no
    // more than warn.
    exits->write(engine::AppExit::success());
  } else {
    std::fprintf(stderr, "warning: no application exit messages; the exit is dropped\n");
  }
}

// Applies the volumes to the sound output and the game's music at once, then records them in the
// options block and the menu. Without commit they are in force but are not written to the save
// store.
Done set_volumes(engine::World& world, const action::SetVolumes& v) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    // Volume and stereo are set by the same call, so the current stereo choice has to be passed
    // along.
    client::audio::set_sfx_volume(*audio, v.sound, front.menu.options.stereo != 0);
  }
  if (auto* play = world.get_resource_mut<PlayState>())
    core::mod::set_music_volume(play->game, v.music);
  write_word(front.options_block, 0, v.sound);
  write_word(front.options_block, 1, v.music);
  front.menu.options.volumes = {v.sound, v.music};
  if (v.commit) {
    if (auto saved = save_options(front); !saved) return saved;
  }
  copy_options(world, front);
  return {};
}

Done set_stereo(engine::World& world, const action::SetStereo& s) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  const std::uint32_t stereo = s.stereo ? 1 : 0;
  front.menu.options.stereo = stereo;
  write_word(front.options_block, 2, stereo);
  // A failed save ends the request here, before the session's copy and the sound output are
  // changed.
  if (auto saved = save_options(front); !saved) return saved;
  copy_options(world, front);
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    client::audio::set_sfx_volume(*audio, front.menu.options.volumes[0], s.stereo);
  }
  return {};
}

Done new_game(engine::World& world, const EnvLookup& env, const StartRequestSteps& steps) {
  // Cleared first, so that the new game does not carry on the hint state of the one before.
  world.resource_mut<FrontEnd>().hint_context = HintContext{};
  return load_level_data(world, std::nullopt, env, nullptr, steps.session);
}

// Opens the player select over the running game. Pause is lifted in either case, but the first
// player's words change only once the select has been prepared, so a failure leaves that player as
// it was and shows the reason in error_line.
void return_to_select(engine::World& world, const StartRequestSteps& steps) {
  clear_paused(world);
  const auto& session = world.resource<LevelSession>();
  PlayState& play = world.resource_mut<PlayState>();
  auto select = steps.enter_select(play.game, 1, session.player_data);
  if (!select) {
    play.error_line = fmt::format("init_player_select: {}", select.error());
    return;
  }
  play.game.players[0].set_i32(kPlayStateWord, 2);
  play.game.players[0].set_i32(kSelectFlagWord, 1);
  play.select = std::move(*select);
}

// Reads the executable's WorldOrder words as signed numbers. An executable or symbol that cannot
// be read gives an empty list, not an error.
std::vector<std::int32_t> world_order(std::span<const std::uint8_t> executable) {
  std::vector<std::int32_t> order;
  auto elf = formats::elf::parse(executable);
  if (!elf) return order;
  auto symbol = formats::elf::read_symbol(*elf, "WorldOrder");
  if (!symbol) return order;
  for (const std::uint32_t word : le_words(*symbol)) {
    order.push_back(static_cast<std::int32_t>(word));
  }
  return order;
}

// Sets up the shop and remembers the nearest open section of the tower, so that the next tower
// start puts the player there.
Done open_shop(engine::World& world, const StartRequestSteps& steps) {
  const std::vector<core::ShopItem> table = world.resource<FrontEnd>().shop_table;
  auto& session = world.resource_mut<LevelSession>();
  PlayState& play = world.resource_mut<PlayState>();
  const std::vector<std::int32_t> order = world_order(session.executable);
  // Stays empty when the session has no world data, and the section step then gets no
  // transmitters.
  std::span<const formats::WorldTransmitter> records;
  if (session.world_data) records = session.world_data->transmitters;
  const std::int32_t section = steps.nearest_open_section(play.game, records, order);
  // The first word marks the second as valid; tower_start in start_level.cpp looks at the section
  // only when the first is not 0.
  session.tower_words = {1, static_cast<std::uint16_t>(section)};
  play.shop_state = steps.init_shop(play.game, table);
  play.shop = session.level;
  clear_paused(world);
  return {};
}

// Buys for the first player. An answer of 2 is a refusal, 1 switches to the tower's pause page,
// and anything else is a purchase. After each of these the shop's rows and the gold are read
// again, because a purchase can change both what is left and what can still be bought.
Done buy_item(engine::World& world, const action::Buy& b, const StartRequestSteps& steps) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  core::Game& game = game_of(world);
  auto answer = steps.apply_shop_item(game, 0, front.shop_table, b.row);
  if (!answer) return Fail(std::move(answer.error()));
  if (*answer == 2) {
    front.menu.notice = "not available (gold, room or full health)";
  } else if (*answer == 1) {
    front.menu.screen = client::menu::Screen{client::menu::page::Paused{.tower = true, .at = 2}};
  } else {
    // Only this branch uses the row as an index of its own, so the range is checked here.
    ZEF_ASSERT(b.row < front.shop_table.size(), "bought an entry outside the shop table");
    front.menu.notice = fmt::format("bought {}", front.shop_table[b.row].text);
  }
  auto eligible = steps.eligible_items(game, 0, front.shop_table);
  if (!eligible) return Fail(std::move(eligible.error()));
  std::vector<ShopEntry> entries;
  entries.reserve(front.shop_table.size());
  for (const core::ShopItem& item : front.shop_table) {
    entries.push_back({item.text, static_cast<std::int32_t>(item.words[kShopPriceWord])});
  }
  front.menu.shop_rows = shop_page_lines(entries, 0, *eligible);
  front.menu.gold = game.players[0].u32_at(kGoldWord);
  return {};
}

// The text is made once, when the page opens, and does not follow later changes of the record.
void show_inventory(engine::World& world) {
  const core::PlayerRecord& record = game_of(world).players[0];
  FrontEnd& front = world.resource_mut<FrontEnd>();
  front.menu.inventory_text = inventory_text(record);
  front.menu.screen = client::menu::Screen{client::menu::page::Inventory{}};
}

// Handles two kinds of option by key: three are words of the options block, four are controls of a
// single player. An unknown key changes nothing and still counts as success.
Done set_option(engine::World& world, const action::SetOption& o) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  client::menu::OptionBlock& options = front.menu.options;
  const auto value = static_cast<std::uint32_t>(o.value);
  // The menu's field is set first because copy_options reads it. During a network game the value
  // reaches the menu and the session, but neither the options block nor the save store.
  const auto set_word = [&](std::uint32_t& target, std::size_t word) -> Done {
    target = value;
    if (!net_game_running(world)) {
      write_word(front.options_block, word, value);
      if (auto saved = save_options(front); !saved) return saved;
    }
    copy_options(world, front);
    return {};
  };
  // Words 5 and 7 are read by edit_document in start_level.cpp, so a change to them takes effect
  // when the session next starts a level.
  if (o.key == "difficulty_options") return set_word(options.difficulty, 5);
  if (o.key == "compass_options") return set_word(options.compass, 6);
  if (o.key == "multiplayer_options") return set_word(options.multiplayer, 7);

  // Ties a menu key to the menu's field, the pad record's byte and the index in the control
  // options. The last two do not run in parallel: option 2 is at byte 56 and option 3 at byte 52.
  // The member pointer lets one loop serve all four fields.
  struct Control {
    std::string_view key;
    std::uint32_t client::menu::Menu::*field;
    std::size_t pad_byte;
    std::size_t option;
    bool inverted;
  };
  static constexpr Control kControls[] = {
      {"controlstyle_options", &client::menu::Menu::control_style, 44, 0, false},
      {"control_rumble_options", &client::menu::Menu::rumble, 48, 1, false},
      {"control_autoattack_options", &client::menu::Menu::auto_attack, 56, 2, true},
      {"control_autoaim_options", &client::menu::Menu::auto_aim, 52, 3, true},
  };
  for (const Control& c : kControls) {
    if (o.key != c.key) continue;
    // Inverted controls store 1 for a menu value of 0, and 0 for any other. The rest are stored
    // unchanged, so a rumble value of 2 stays 2.
    const std::uint32_t stored = c.inverted ? (value == 0 ? 1 : 0) : value;
    // In a level the change goes to the player who paused; outside one it goes to the first
    // player.
    const std::size_t p = world.resource<InLevel>().value ? front.pause_player : 0;
    ZEF_ASSERT(p < 4, "pause player outside 0-3");
    front.menu.*c.field = stored;
    // The session holds a single set of control options, the first player's, so another player's
    // change must not reach it.
    if (p == 0) {
      if (auto* session = world.get_resource_mut<LevelSession>()) {
        session->control_options[c.option] = static_cast<std::int32_t>(stored);
      }
    }
    if (auto* play = world.get_resource_mut<PlayState>()) {
      core::PadRecord& pad = play->game.player_state.pads.records[p];
      ZEF_ASSERT(pad.size() >= 60, "pad record shorter than its control options");
      pad.set_i32(c.pad_byte, static_cast<std::int32_t>(stored));
      // The game has its own copy beside the pad record, and both must agree.
      play->game.controller_options[p][c.option] = static_cast<std::int32_t>(stored);
    }
  }
  return {};
}

// Without commit this reports success and stores nothing.
Done set_screen(engine::World& world, const action::ScreenOffset& s) {
  if (!s.commit) return {};
  FrontEnd& front = world.resource_mut<FrontEnd>();
  write_word(front.options_block, 3, static_cast<std::uint32_t>(s.x));
  // The two words differ in form: x is stored as an integer, y as the bits of a float. An x of 1
  // is stored as 1, a y of 1 as 0x3F800000.
  write_word(front.options_block, 4, std::bit_cast<std::uint32_t>(static_cast<float>(s.y)));
  return save_options(front);
}

// Asks the hint step for an answer and shows it as a page. Without an answer the menu stays as it
// is.
void show_hint(engine::World& world, const action::ShowHints& h, const StartRequestSteps& steps) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  HintContext context = std::exchange(front.hint_context, HintContext{});
  auto answer = steps.select_hint(game_of(world), context, h.list, front.text_tables);
  // Put back before the answer is tested, so that the step's changes to the context are kept even
  // when it finds no hint.
  front.hint_context = context;
  if (!answer) return;
  HintPage shown = hint_page(front.text_tables, *answer);
  const auto list = static_cast<std::size_t>(h.list);
  // Lists are made on demand: asking for list 3 when there are none grows the vector to four.
  if (front.menu.hint_lists.size() < list + 1) front.menu.hint_lists.resize(list + 1);
  front.menu.hint_lists[list] = {std::move(shown.body)};
  front.menu.hint_title = std::move(shown.title);
  front.menu.hint_scale = shown.scale;
  front.menu.screen = client::menu::Screen{client::menu::page::HintText{.list = h.list, .at = 0}};
}

void open_graphics_settings(engine::World& world) {
  auto& page = world.resource_mut<client::enhance::SettingsPage>();
  // Toggling would close a page that is already open, hence the test before it.
  if (!page.open) client::enhance::toggle_page(page);
}

// Opens the new session before the old one is dropped, so a failure shows a notice and leaves an
// existing session alone.
void host(engine::World& world, const action::Host& h, const StartRequestSteps& steps) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  // The network version and the digest of the executable are the same pair that join sends.
  auto session = steps.host(h.port, kNetVersion, data_digest(front.executable));
  if (!session) {
    front.menu.notice = fmt::format("Could not host on port {}: {}", h.port, session.error());
    return;
  }
  // Port 0 asks the system for one: the texts name the port it chose.
  const std::string where = client::net::address_text(*session);
  std::fprintf(stderr, "network game: hosting on %s\n", where.c_str());
  front.menu.lobby_text = fmt::format("Hosting on {}.\nWaiting for other players to join.", where);
  front.menu.notice.clear();
  front.menu.screen = client::menu::Screen{client::menu::page::NetLobby{.host = true}};
  auto& net = world.resource_mut<NetPlay>();
  // Ends the old session before the new one takes its place, so the old one's cleanup has finished
  // by then.
  net.session.reset();
  net.session = std::move(*session);
}

// The join step returns a session and no error, so the lobby opens at once with the text
// "Connecting to" and the completed address.
void join(engine::World& world, const action::Join& j, const StartRequestSteps& steps) {
  FrontEnd& front = world.resource_mut<FrontEnd>();
  const std::string address = join_address(j.address);
  client::net::Session session = steps.join(address, kNetVersion, data_digest(front.executable));
  front.menu.lobby_text = fmt::format("Connecting to {}\u2026", address);
  front.menu.notice.clear();
  front.menu.screen = client::menu::Screen{client::menu::page::NetLobby{.host = false}};
  auto& net = world.resource_mut<NetPlay>();
  net.session.reset();
  net.session = std::move(session);
}

// Gathers the host's saves, options and delay, starts the game on the open session and hands the
// result to begin_net_game. A missing session and a refused start both end as "not hosting".
Done start_net_game(engine::World& world, const EnvLookup& env, const StartRequestSteps& steps) {
  const FrontEnd& front = world.resource<FrontEnd>();
  ZEF_ASSERT(front.saves != nullptr, "front end without a save store");
  const auto saves = host_save_slots(*front.saves);
  const std::array<std::int32_t, 8> options = front.menu.options.words();
  const std::uint8_t delay = net_delay(env);
  auto& net = world.resource_mut<NetPlay>();
  if (!net.session) return Fail("not hosting");
  auto started = steps.start_game(*net.session, delay, options, saves);
  if (!started) return Fail("not hosting");
  return steps.begin_net_game(world, std::move(*started));
}

void leave_net_game(engine::World& world) {
  auto& net = world.resource_mut<NetPlay>();
  // Taken out of the resource first, so NetPlay holds no session while this one is being left.
  std::optional<client::net::Session> session = std::exchange(net.session, std::nullopt);
  // Has to be read before the session is destroyed. It sets the position on the network page: 1
  // after joining, 0 after hosting or when there was no session.
  const bool joined = session && !session->is_host();
  if (session) client::net::leave(*session, "the host left");
  session.reset();
  FrontEnd& front = world.resource_mut<FrontEnd>();
  front.menu.lobby_text.clear();
  front.menu.screen = client::menu::Screen{client::menu::page::Network{.at = joined ? 1u : 0u}};
}

}  // namespace

// The screen's countdown and the first number returned come from the same constant, so they cannot
// drift apart.
std::pair<std::int32_t, std::int32_t> begin_exit_transition(core::Game& game) {
  core::saver::begin_transition(game);
  core::TransitionScreen screen;
  screen.countdown = kTransitionFrames;
  screen.plain = true;
  core::hud::set_transition_screen(game, std::move(screen), {}, {});
  return {kTransitionFrames, 0};
}

// Fills the steps with their defaults. Functions that already fit are stored directly; the others
// are wrapped in lambdas that fix an argument or convert errors and containers to the types used
// here.
StartRequestSteps::StartRequestSteps()
    : begin_transition(begin_exit_transition),
      enter_select(enter_player_select),
      nearest_open_section(core::tower::nearest_open_section),
      init_shop([](core::Game& game, std::span<const core::ShopItem> table) {
        return core::shopflow::init_shop(game, kRestoringShop, table);
      }),
      apply_shop_item([](core::Game& game, std::size_t player,
                         const std::vector<core::ShopItem>& table, std::size_t index) {
        return core::powerups::apply_shop_item(game, player, table, index);
      }),
      eligible_items(
          [](core::Game& game, std::size_t player, const std::vector<core::ShopItem>& table)
              -> std::expected<std::vector<std::uint8_t>, std::string> {
            return core::powerups::eligible_items(game, player, table);
          }),
      select_hint(
          [](core::Game&, HintContext&, std::uint64_t,
             const formats::TextRom&) -> std::optional<HintAnswer> { return std::nullopt; }),
      host([](std::uint16_t port, std::string_view version,
              const std::array<std::uint8_t, 32>& identity)
               -> std::expected<client::net::Session, std::string> {
        auto session = client::net::host(port, version, identity);
        if (!session) return Fail(std::move(session.error().message));
        return std::move(*session);
      }),
      join([](std::string address, std::string_view version,
              const std::array<std::uint8_t, 32>& identity) {
        return client::net::join(std::move(address), version, identity);
      }),
      start_game([](client::net::Session& session, std::uint8_t delay,
                    const std::array<std::int32_t, 8>& options,
                    const std::array<std::optional<std::vector<std::uint8_t>>, 8>& saves) {
        std::array<std::uint32_t, 8> values{};
        // The casts keep the bits, so an option of -1 travels as 0xFFFFFFFF.
        for (std::size_t i = 0; i < values.size(); ++i)
          values[i] = static_cast<std::uint32_t>(options[i]);
        return client::net::start_game(
            session, delay, values,
            std::vector<std::optional<client::net::Bytes>>(saves.begin(), saves.end()));
      }),
      begin_net_game([](engine::World& world, client::net::GameStart start) -> Done {
        // The qualifier is needed: inside this constructor the bare name would find the member
        // being initialised, not the function.
        return play::begin_net_game(world, std::move(start));
      }) {}

// Chooses the handler by the action's type, and the unused branches are dropped at compile time.
// Handlers that can fail return their own result. The others fall through to the success at the
// end, as does an action type without a branch.
std::expected<void, std::string> apply_start_request(engine::World& world,
                                                     const client::menu::MenuAction& request,
                                                     const EnvLookup& env,
                                                     const StartRequestSteps& steps) {
  return std::visit(
      [&](const auto& r) -> Done {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, action::PlayCharacter>) {
          return load_slot(world, r.slot, env, steps);
        } else if constexpr (std::is_same_v<R, action::CreateCharacter>) {
          return new_character(world, r, env, steps);
        } else if constexpr (std::is_same_v<R, action::ImportCharacter>) {
          return import_capture(world);
        } else if constexpr (std::is_same_v<R, action::Resume>) {
          clear_paused(world);
        } else if constexpr (std::is_same_v<R, action::QuitLevel>) {
          quit_level(world);
        } else if constexpr (std::is_same_v<R, action::QuitGame>) {
          exit_to_title(world, steps);
        } else if constexpr (std::is_same_v<R, action::Exit>) {
          quit_program(world);
        } else if constexpr (std::is_same_v<R, action::SetVolumes>) {
          return set_volumes(world, r);
        } else if constexpr (std::is_same_v<R, action::SetStereo>) {
          return set_stereo(world, r);
        } else if constexpr (std::is_same_v<R, action::StartGame>) {
          return new_game(world, env, steps);
        } else if constexpr (std::is_same_v<R, action::ManageCharacter>) {
          return_to_select(world, steps);
        } else if constexpr (std::is_same_v<R, action::OpenShop>) {
          return open_shop(world, steps);
        } else if constexpr (std::is_same_v<R, action::Buy>) {
          return buy_item(world, r, steps);
        } else if constexpr (std::is_same_v<R, action::OpenInventory>) {
          show_inventory(world);
        } else if constexpr (std::is_same_v<R, action::SetOption>) {
          return set_option(world, r);
        } else if constexpr (std::is_same_v<R, action::ScreenOffset>) {
          return set_screen(world, r);
        } else if constexpr (std::is_same_v<R, action::ShowHints>) {
          show_hint(world, r, steps);
        } else if constexpr (std::is_same_v<R, action::OpenDisplay>) {
          open_graphics_settings(world);
        } else if constexpr (std::is_same_v<R, action::Host>) {
          host(world, r, steps);
        } else if constexpr (std::is_same_v<R, action::Join>) {
          join(world, r, steps);
        } else if constexpr (std::is_same_v<R, action::Begin>) {
          return start_net_game(world, env, steps);
        } else if constexpr (std::is_same_v<R, action::Leave>) {
          leave_net_game(world);
        }
        return {};
      },
      request);
}

// Runs one request and shows a failure as a notice starting with "ERROR:". On success a notice set
// by the handler itself stays.
void try_start_session(engine::World& world, const client::menu::MenuAction& request,
                       const EnvLookup& env, const StartRequestSteps& steps) {
  ZEF_ASSERT(world.get_resource<FrontEnd>() != nullptr, "start request without a front end");
  if (auto done = apply_start_request(world, request, env, steps); !done) {
    world.resource_mut<FrontEnd>().menu.notice = fmt::format("ERROR: {}", done.error());
  }
}

// Gives the SHA-256 of the bytes as 32 raw bytes, decoded from its hexadecimal text. Each byte
// takes two characters, the high half first: "a3" becomes 10 * 16 + 3 = 163. The letters have to
// be lower case for this arithmetic.
std::array<std::uint8_t, 32> data_digest(std::span<const std::uint8_t> bytes) {
  const std::string hex = sha256_hex(bytes);
  std::array<std::uint8_t, 32> out{};
  const auto nibble = [](char c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return out;
}

// Returns a copy of one line without its carriage returns, or nothing when the definition or the
// line is out of range.
std::optional<std::string> text_entry(const formats::TextRom& rom, std::size_t d, std::size_t l) {
  if (d >= rom.definitions.size() || l >= rom.definitions[d].lines.size()) return std::nullopt;
  std::string line = rom.definitions[d].lines[l];
  std::erase(line, '\r');
  return line;
}

// Builds the title and the body separately, so an answer with a bad list or item still returns its
// title, with an empty body.
HintPage hint_page(const formats::TextRom& rom, const HintAnswer& answer) {
  HintPage page;
  if (answer.title) page.title = text_entry(rom, answer.title->first, answer.title->second);
  if (answer.list >= rom.lists.size() || answer.item >= rom.lists[answer.list].members.size()) {
    return page;
  }
  const std::size_t d = rom.lists[answer.list].members[answer.item];
  // The list's member is itself an index into the definitions, so it needs a check of its own.
  if (d >= rom.definitions.size()) return page;
  const formats::TextDef& def = rom.definitions[d];
  bool first = true;
  for (const std::size_t l : answer.lines) {
    const std::optional<std::string> line = text_entry(rom, d, l);
    if (!line) continue;
    // The blank line goes only between lines that were found; a skipped first line therefore
    // leaves no gap at the top.
    if (!first) page.body += "\n\n";
    page.body += *line;
    first = false;
  }
  std::array<std::uint8_t, 4> value{};
  // The definition's first four extra bytes are a float's bits. On a little-endian machine 00 00
  // 80 3F gives a scale of 1.0.
  std::copy_n(def.extra_bytes.begin(), value.size(), value.begin());
  page.scale = std::bit_cast<float>(value);
  return page;
}

// Rebuilds the menu's character list from the store and decides whether to offer the capture for
// import. Slots that cannot be loaded or summarised are left out without an error.
void refresh_slot_list(FrontEnd& front) {
  ZEF_ASSERT(front.saves != nullptr, "front end without a save store");
  front.menu.characters.clear();
  bool capture_stored = false;
  const std::string capture_source =
      front.capture ? fmt::format("imported:capture:{}", front.capture->digest) : std::string();
  for (const core::SlotListing& listing : core::save::list_slots(*front.saves)) {
    auto loaded = core::save::load_slot(*front.saves, listing.slot);
    if (!loaded) continue;
    // Tested before the summary, so a stored capture counts as stored even when its slot cannot be
    // summarised.
    if (front.capture && loaded->envelope.source == capture_source) capture_stored = true;
    auto summary = core::save::summarize_envelope(loaded->envelope);
    if (!summary) continue;
    front.menu.characters.push_back(
        {.label = summary_label(*summary), .slot = static_cast<std::int32_t>(listing.slot)});
  }
  // Withdrawn first and made again only if a capture exists, is in no slot and can be summarised.
  front.menu.import_offer = std::nullopt;
  if (front.capture && !capture_stored) {
    if (auto summary = core::profile::summarize(front.capture->bytes)) {
      front.menu.import_offer = fmt::format("{} (PS2 savestate capture)", summary_label(*summary));
    }
  }
}

// Adds the default port where none is given, telling the forms apart by their colons. "myhost"
// becomes "myhost:28780" and "myhost:5000" stays. "[a::b]" becomes "[a::b]:28780", and the bare
// "a::b" gets brackets as well.
std::string join_address(std::string_view address) {
  const auto colons = std::count(address.begin(), address.end(), ':');
  const std::string text(address);
  if (colons == 0) return fmt::format("{}:{}", text, kJoinPort);
  if (address.starts_with('[')) {
    if (address.find("]:") != std::string_view::npos || colons == 1) return text;
    return fmt::format("{}:{}", text, kJoinPort);
  }
  if (colons == 1) return text;
  // Several colons without brackets mean an IPv6 address; the brackets keep its last group from
  // being read as the port.
  return fmt::format("[{}]:{}", text, kJoinPort);
}

std::uint8_t net_delay(const EnvLookup& env) {
  const auto text = env("ZEF_NET_DELAY");
  if (!text) return kDefaultNetDelay;
  const auto number = parse_limit(*text);
  // Compared before the cast, because 256 would otherwise wrap to 0. Unreadable numbers and those
  // above 255 give the default.
  if (!number || *number > std::numeric_limits<std::uint8_t>::max()) return kDefaultNetDelay;
  return static_cast<std::uint8_t>(*number);
}

std::string inventory_text(const core::PlayerRecord& record) {
  ZEF_ASSERT(record.size() >= kInventoryRecordSize, "player record shorter than its stats");
  const std::int32_t level = record.i32_at(10'944);
  // Experience for the next level: a quadratic below level 60, a straight line of 4600 per level
  // from there. Level 10 gives (300 + 1030) * 10 = 13,300. Both formulas give 169,800 at level 60,
  // so the curve has no jump. The 64-bit arithmetic keeps large levels from overflowing.
  const std::int64_t next = level >= 60 ? std::int64_t{level} * 4600 - 106'200
                                        : (std::int64_t{level} * 30 + 1030) * level;
  std::size_t powerups = 0;
  // Eight timers, 16 bytes apart from 324 to 436; one that is not zero counts as a running
  // powerup.
  for (std::size_t at = 324; at <= 436; at += 16) {
    if (record.f32_at(at) != 0.0f) ++powerups;
  }
  // The order is part of the record's layout: a name's position is the offset of its byte in the
  // loop below.
  static constexpr std::string_view kWorlds[] = {"castle", "mount", "desert", "forest",
                                                 "temple", "hell",  "town",   "battle",
                                                 "ice",    "dream", "sky"};
  const std::int64_t cls = record.i32_at(12);
  std::string completed;
  for (std::size_t w = 0; w < std::size(kWorlds); ++w) {
    // Each class has 14 bytes, one per world: class 2 in "forest", position 3, reads byte 28 +
    // 6189 + 3 = 6220. A byte's set bits are the completed levels, so 0b0111 shows as 3.
    const std::int64_t at = cls * 14 + 6189 + static_cast<std::int64_t>(w);
    // The class comes from the record, so an odd value could point outside it; such worlds are
    // skipped.
    if (at < 0 || static_cast<std::size_t>(at) >= record.size()) continue;
    const std::uint8_t b = record.u8_at(static_cast<std::size_t>(at));
    if (b == 0) continue;
    if (!completed.empty()) completed += ", ";
    completed += fmt::format("{} {}", kWorlds[w], bit_count(b));
  }
  if (completed.empty()) completed = "none";
  // 500 at level 1 and 100 more per level, capped at 9999: level 10 has 1400, and level 96 would
  // reach 10,000 and shows 9999.
  const float max_health =
      static_cast<float>(std::min<std::int64_t>((std::int64_t{level} - 1) * 100 + 500, 9999));
  // Runestones and shards are bit masks in the record, the same words that the debug masks in
  // start_level.cpp extend, so their set bits are counted for display.
  return fmt::format(
      "level {}   experience {} (next level at {})\nhealth {:.0f} / {:.0f}\nstrength {:.0f}  "
      "armor {:.0f}  magic {:.0f}  speed {:.0f}\ngold {}   keys {}   potions {}\nrunestones {}   "
      "shards {}   timed powerups {}\nlevels completed: {}",
      level, record.i32_at(6684), next, record.f32_at(6672), max_health, record.f32_at(264),
      record.f32_at(268), record.f32_at(272), record.f32_at(276), record.i32_at(6688),
      record.i32_at(6676), record.i32_at(6680), bit_count(record.u16_at(6694)),
      bit_count(record.u16_at(6692)), powerups, completed);
}

}  // namespace zef::play
