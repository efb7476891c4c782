/*
 * Drives the actions that menus send and checks what they leave behind in the world. A request
 * test builds a Fixture, calls enter_level if the action needs a running level, sends the action
 * through request and then reads resources such as FrontEnd, PlayState, LevelSession or NetPlay.
 * StartRequestSteps lets a test replace a single step, such as hosting or the shop's answer, so
 * that the outcome is fixed in advance. Other tests cover the address and environment parsing, the
 * menu bytes, queries and cues, and the tear-down of a level.
 */
#include "zef/client/session/start_requests.hpp"

#include <gtest/gtest.h>

#include "request_fixture.hpp"

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "zef/client/app/front_end_input.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/app/menu_cue.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/session/tear_down.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

namespace menu = client::menu;
namespace page = client::menu::page;
namespace action = client::menu::action;

// A bare IPv6 address is full of colons, so the last part of ::1 must not be read as a port: it
// gets brackets first, then the default port. A port already given is kept.
TEST(start_requests, JoinAddressGetsTheDefaultPortAndBrackets) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"example.net", "example.net:28780"},
      {"example.net:99", "example.net:99"},
      {"::1", "[::1]:28780"},
      {"[::1]:99", "[::1]:99"},
      {"[::1]", "[::1]:28780"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_address(c.in), c.out) << c.in;
}

// The whole text has to be a number that fits a byte. A leading plus is accepted, but 5a has a
// trailing letter, 256 is one too large and a lone minus has no digits, so these give 2.
TEST(start_requests, NetDelayIsAByteElseTwo) {
  const struct {
    std::optional<std::string> text;
    std::uint8_t delay;
  } cases[] = {{"+5", 5}, {"5a", 2}, {"256", 2}, {"-", 2}, {"255", 255}, {std::nullopt, 2}};
  for (const auto& c : cases) {
    std::map<std::string, std::string> vars;
    // The variable is left out of the map for nullopt, so that case tests an unset name and not an
    // empty value.
    if (c.text) vars["ZEF_NET_DELAY"] = *c.text;
    EXPECT_EQ(net_delay(env_of(vars)), c.delay) << c.text.value_or("(unset)");
  }
}

TEST(start_requests, AutostartRequestFromTheTestSwitches) {
  using CC = action::CreateCharacter;
  // The select switch wins even over a valid slot. Otherwise a valid slot comes first, then a
  // valid class pair, then class 6 with 0. A bad value is dropped whole: 2:256 does not keep its
  // 2, and slot -1 lets the class pair 2:1 decide.
  const struct {
    std::map<std::string, std::string> vars;
    menu::MenuAction expected;
  } cases[] = {
      {{{"ZEF_TEST_LOAD_SLOT", "+3"}}, action::PlayCharacter{3}},
      {{{"ZEF_TEST_LOAD_SLOT", "-1"}, {"ZEF_TEST_CLASS", "2:1"}}, CC{"TEST", 2, 1}},
      // Above the slot's 32 bits signed: malformed, not a negative slot.
      {{{"ZEF_TEST_LOAD_SLOT", "2147483648"}}, CC{"TEST", 6, 0}},
      {{{"ZEF_TEST_LOAD_SLOT", "2147483647"}}, action::PlayCharacter{2147483647}},
      {{{"ZEF_TEST_CLASS", "2"}}, CC{"TEST", 6, 0}},
      {{{"ZEF_TEST_CLASS", "2:256"}}, CC{"TEST", 6, 0}},
      {{}, CC{"TEST", 6, 0}},
      {{{"ZEF_TEST_AUTOSTART", "1"}}, CC{"TEST", 6, 0}},
      {{{"ZEF_TEST_AUTOSTART", "select"}, {"ZEF_TEST_LOAD_SLOT", "3"}}, action::StartGame{}},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_request(env_of(c.vars)), c.expected);
}

TEST(start_requests, InventoryTextLevelsAndHealth) {
  // Health rises by 100 from level 59 to 60. At that pace level 99 would reach 10300, but the text
  // stops at 9999.
  const struct {
    std::int32_t level;
    std::string_view next, health;
  } cases[] = {{59, "(next level at 165200)", "/ 6300\n"},
               {60, "(next level at 169800)", "/ 6400\n"},
               {99, "(next level at 349200)", "/ 9999\n"}};
  for (const auto& c : cases) {
    core::PlayerRecord record;
    record.set_i32(10'944, c.level);
    // Three bits are set in 0b1011, which is the count of 3 that the runestones line shows.
    record.set_u16(6694, 0b1011);
    // One timer above zero makes the count of timed powerups 1.
    record.set_f32(340, 1.0f);
    const std::string text = inventory_text(record);
    EXPECT_NE(text.find(c.next), std::string::npos) << text;
    EXPECT_NE(text.find(c.health), std::string::npos) << text;
    EXPECT_NE(text.find("runestones 3 "), std::string::npos) << text;
    EXPECT_NE(text.find("timed powerups 1\nlevels completed: none"), std::string::npos) << text;
  }
}

TEST(start_requests, RequestsWithoutALevel) {
  // There is no PlayState or LevelSession here, so these requests have to manage without them and
  // report failure through the menu's notice.
  Fixture f;
  f.request(action::ImportCharacter{});
  EXPECT_EQ(f.front().menu.notice, "ERROR: no capture to import");
  f.request(action::Begin{});
  EXPECT_EQ(f.front().menu.notice, "ERROR: not hosting");
  StartRequestSteps busy;
  // The replaced step fails with a fixed message, so the test needs no port that is really taken.
  busy.host =
      [](std::uint16_t, std::string_view,
         const std::array<std::uint8_t, 32>&) -> std::expected<client::net::Session, std::string> {
    return std::unexpected("Address already in use");
  };
  f.request(action::Host{4000}, busy);
  EXPECT_EQ(f.front().menu.notice, "Could not host on port 4000: Address already in use");
  // Without commit the offset must not reach the disk. This check has to come before the committed
  // request, since the file stays once it is written.
  f.request(action::ScreenOffset{.x = 5, .y = 6, .commit = false});
  EXPECT_FALSE(f.options_file());
  f.request(action::ScreenOffset{.x = 5, .y = 6, .commit = true});
  EXPECT_TRUE(f.options_file());
}

TEST(start_requests, ImportIntoAFullStore) {
  Fixture f;
  const std::vector<std::uint8_t> region(core::save::kRegionSize, 0);
  // Every slot's file written plainly (the store's own writes flush each one).
  for (std::uint32_t slot = 1; slot <= core::save::kLastFreeSlot; ++slot) {
    auto envelope = core::save::make_envelope(slot, "full", region);
    ASSERT_TRUE(envelope);
    std::ofstream(core::save::slot_path(*f.front().saves, slot))
        << core::save::envelope_json(*envelope);
  }
  // Without a capture the request would end at "no capture to import" and never get as far as
  // looking for a slot.
  f.front().capture = StartCapture{region, "00"};
  f.request(action::ImportCharacter{});
  EXPECT_EQ(f.front().menu.notice, "ERROR: no free save slot");
}

// The stored value can differ from the requested one: auto-aim turns 0 into 1, and auto-attack
// turns 3 into 0.
TEST(start_requests, AutoAimZeroStoresOne) {
  Fixture f;
  f.request(action::SetOption{"control_autoaim_options", 0});
  EXPECT_EQ(f.front().menu.auto_aim, 1u);
  f.request(action::SetOption{"control_autoattack_options", 3});
  EXPECT_EQ(f.front().menu.auto_attack, 0u);
}

TEST(start_requests, ControlOptionsOfThePausePlayer) {
  // A new Fixture for either player keeps the first round's values out of the second. Index 2
  // shows that the pad record and controller options follow pause_player and are not tied to index
  // 0.
  for (const std::size_t player : {0u, 2u}) {
    Fixture f;
    f.enter_level();
    f.front().pause_player = player;
    f.request(action::SetOption{"control_rumble_options", 3});
    const core::Game& game = f.world.resource<PlayState>().game;
    EXPECT_EQ(f.front().menu.rumble, 3u);
    EXPECT_EQ(game.player_state.pads.records[player].i32_at(48), 3);
    EXPECT_EQ(game.controller_options[player][1], 3);
    // The level session keeps player 1's options only.
    EXPECT_EQ(f.world.resource<LevelSession>().control_options[1], player == 0 ? 3 : 0);
  }
}

TEST(start_requests, OptionsInANetworkGameStayUnsaved) {
  Fixture f;
  f.enter_level();
  // With a game present in NetPlay the option still takes effect in the menu and in the running
  // level, but neither the front end's own block nor the file changes, so the choice does not
  // outlast the network game.
  f.world.resource_mut<NetPlay>().game = NetGame{};
  f.request(action::SetOption{"compass_options", 1});
  EXPECT_EQ(f.front().menu.options.compass, 1u);
  EXPECT_FALSE(f.options_file());
  EXPECT_EQ(f.world.resource<LevelSession>().options.at(24), 1);
  EXPECT_EQ(f.front().options_block.at(24), 0);
}

TEST(start_requests, ExitToTitleTwiceKeepsTheFirstTransition) {
  Fixture f;
  f.enter_level();
  int calls = 0;
  StartRequestSteps steps;
  // The count is part of the returned pair, so the stored transition shows which call it came
  // from: {240, 1} is the first.
  steps.begin_transition = [&](core::Game&) {
    ++calls;
    return std::pair<std::int32_t, std::int32_t>{240, calls};
  };
  f.request(action::QuitGame{}, steps);
  // Pausing again makes the last check speak for the second request: it starts no new transition
  // but still has to clear the pause.
  f.world.resource_mut<MenuFlags>().paused = true;
  f.request(action::QuitGame{}, steps);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.world.resource<PlayState>().exit_transition, (std::pair{240, 1}));
  EXPECT_FALSE(f.world.resource<MenuFlags>().paused);
}

// The hint menu shows what the game's hint step answers: the listed lines of
// the definition the answer names, under its title line.
TEST(start_requests, AHintShowsTheAnsweredLinesOfItsDefinition) {
  Fixture f;
  f.enter_level();
  formats::TextRom& rom = f.front().text_tables;
  rom.definitions.push_back({.name = "TITLE", .lines = {"Rune\r"}});
  rom.definitions.push_back({.name = "HINT",
                             .lines = {"one\r", "two", "three"},
                             .extra_bytes = {0x00, 0x00, 0x40, 0x3F}});  // 0.75
  // The answer's list and item lead to a definition: list 1 is B, and its item 0 names definition
  // 1, HINT.
  rom.lists = {{.name = "A", .members = {}}, {.name = "B", .members = {1}}};
  struct Case {
    HintAnswer answer;
    HintPage page;
  };
  const Case cases[] = {
      {{.list = 1,
        .item = 0,
        .lines = {2, 9, 0},
        .title = std::pair<std::size_t, std::size_t>{0, 0}},
       {.title = "Rune", .body = "three\n\none", .scale = 0.75f}},
      {{.list = 1, .item = 3, .lines = {0}, .title = std::nullopt},
       {.title = std::nullopt, .body = "", .scale = 1.0f}},
  };
  for (const Case& c : cases) {
    StartRequestSteps steps;
    steps.select_hint = [&](core::Game&, HintContext& context, std::uint64_t list,
                            const formats::TextRom& tables) -> std::optional<HintAnswer> {
      EXPECT_EQ(list, 2u);
      // The address is compared to show that the step sees the front end's own tables and not a
      // copy.
      EXPECT_EQ(&tables, &rom);
      // The step changes the context through a reference. The check at the end of the loop shows
      // that the change lands in the front end, where a later hint request can find it.
      context.words[2] = 7;
      return c.answer;
    };
    f.request(action::ShowHints{2}, steps);
    const menu::Menu& m = f.front().menu;
    // Showing list 2 needs an entry at index 2, so the menu has to grow to three lists even though
    // two of them were not asked for.
    ASSERT_EQ(m.hint_lists.size(), 3u);
    EXPECT_EQ(m.hint_lists[2], std::vector<std::string>{c.page.body});
    EXPECT_EQ(m.hint_title, c.page.title);
    EXPECT_EQ(m.hint_scale, c.page.scale);
    const auto* shown = std::get_if<page::HintText>(&m.screen.kind);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, (page::HintText{.list = 2, .at = 0}));
    EXPECT_EQ(f.front().hint_context.words[2], 7);
  }
}

// "Player 1" of the requests is the first record (index 0); the second is
// left alone.
TEST(start_requests, ManageAndInventoryActOnTheFirstPlayer) {
  constexpr std::size_t kPlayState = 252;
  constexpr std::size_t kSelectFlag = 10964;
  constexpr std::size_t kGold = 6688;
  Fixture f;
  f.enter_level();
  core::Game& game = f.world.resource_mut<PlayState>().game;
  // Both players are in play and hold different gold, so acting on the wrong record, or on both,
  // would show up.
  game.players[0].set_i32(kPlayState, 1);
  game.players[1].set_i32(kPlayState, 1);
  game.players[0].set_i32(kGold, 321);
  game.players[1].set_i32(kGold, 5);
  StartRequestSteps steps;
  steps.enter_select = [](core::Game&, std::int32_t, const std::vector<formats::PlayerData>&)
      -> std::expected<SelectState, std::string> { return SelectState{}; };
  // The first player's play state goes from 1 to 2 and the select flag from 0 to 1, while the
  // second record stays as it was.
  f.request(action::ManageCharacter{}, steps);
  EXPECT_EQ(game.players[0].i32_at(kPlayState), 2);
  EXPECT_EQ(game.players[0].i32_at(kSelectFlag), 1);
  EXPECT_EQ(game.players[1].i32_at(kPlayState), 1);
  EXPECT_EQ(game.players[1].i32_at(kSelectFlag), 0);
  EXPECT_TRUE(f.world.resource<PlayState>().select.has_value());

  f.request(action::OpenInventory{});
  EXPECT_NE(f.front().menu.inventory_text.find("gold 321 "), std::string::npos)
      << f.front().menu.inventory_text;
}

TEST(start_requests, PurchasesByAnswer) {
  // The answer of the shop step decides the outcome: 0 is a purchase and names the row, 1 closes
  // the shop and returns to the pause page without a notice, and 2 is a refusal that keeps the
  // shop open.
  const struct {
    std::int32_t answer;
    std::string notice;
    bool closes;
  } cases[] = {{0, "bought Potion", false},
               {1, "", true},
               {2, "not available (gold, room or full health)", false}};
  for (const auto& c : cases) {
    Fixture f;
    f.enter_level();
    f.front().shop_table.resize(2);
    f.front().shop_table[0].text = "Potion";
    f.front().shop_table[1].text = "Key";
    f.world.resource_mut<PlayState>().game.players[0].set_i32(6688, 77);
    StartRequestSteps steps;
    steps.apply_shop_item = [&](core::Game&, std::size_t, const std::vector<core::ShopItem>&,
                                std::size_t) -> std::expected<std::int32_t, std::string> {
      return c.answer;
    };
    f.request(action::Buy{0}, steps);
    EXPECT_EQ(f.front().menu.notice, c.notice);
    EXPECT_EQ(std::holds_alternative<page::Paused>(f.front().menu.screen.kind), c.closes);
    // The replaced step takes no gold, so 77 shows that the menu reads the player's record again
    // whatever the answer was.
    EXPECT_EQ(f.front().menu.gold, 77u);
    EXPECT_EQ(f.front().menu.shop_rows.size(), 2u);
  }
}

// The game's own shop: a key for 10 gold bought by the first player.
TEST(start_requests, TheShopSellsWhatThePlayerCanPayFor) {
  constexpr std::size_t kGold = 6688;
  constexpr std::size_t kKeys = 6676;
  const struct {
    std::int32_t gold;
    std::string notice;
    std::int32_t gold_after;
    std::int32_t keys_after;
  } cases[] = {{50, "bought Key", 40, 1}, {5, "not available (gold, room or full health)", 5, 0}};
  for (const auto& c : cases) {
    Fixture f;
    f.enter_level();
    core::Game& game = f.world.resource_mut<PlayState>().game;
    // A refusal can also mean a lack of room. With a limit of 9 keys and none held, gold is what
    // decides these two cases.
    game.globals.max_keys_per_player = 9;
    game.players[0].set_i32(kGold, c.gold);
    f.front().shop_table.resize(2);
    f.front().shop_table[0].text = "Leave";
    f.front().shop_table[1].text = "Key";
    // The third word is the price: 50 - 10 leaves 40 and adds a key, while 5 does not cover it, so
    // gold and keys stay as they are.
    f.front().shop_table[1].words = {0, 1, 10, 0};
    // No steps are passed, so the answer comes from the real shop code and not from a fixed value.
    f.request(action::Buy{1});
    EXPECT_EQ(f.front().menu.notice, c.notice) << c.gold;
    EXPECT_EQ(game.players[0].i32_at(kGold), c.gold_after) << c.gold;
    EXPECT_EQ(game.players[0].i32_at(kKeys), c.keys_after) << c.gold;
    // The gold shown is the buyer's, player 1 (index 0).
    EXPECT_EQ(f.front().menu.gold, static_cast<std::uint32_t>(c.gold_after)) << c.gold;
    // Row 0 is "Done"; an entry the player cannot buy is marked "-".
    EXPECT_EQ(f.front().menu.shop_rows,
              (std::vector<std::string>{"Done", std::string("Key                     10 ") +
                                                    (c.gold_after >= 10 ? " " : "-")}))
        << c.gold;
  }

  // Opening the shop from the menu gives it its screen, and the tower start
  // of the section nearest to the players.
  Fixture f;
  f.enter_level();
  auto world_data = std::make_shared<formats::World>();
  // Three entries make it visible that the level's own transmitters are handed to the search: the
  // replaced step notes how many it was given.
  world_data->transmitters.resize(3);
  f.world.resource_mut<LevelSession>().world_data = world_data;
  StartRequestSteps steps;
  std::size_t records = 0;
  steps.nearest_open_section = [&](const core::Game&, std::span<const formats::WorldTransmitter> r,
                                   std::span<const std::int32_t>) {
    records = r.size();
    return 5;
  };
  f.request(action::OpenShop{}, steps);
  EXPECT_TRUE(f.world.resource<PlayState>().shop);
  EXPECT_TRUE(f.world.resource<PlayState>().shop_state);
  EXPECT_EQ(records, 3U);
  // The 5 is the section the replaced step answered.
  EXPECT_EQ(f.world.resource<LevelSession>().tower_words, (std::array<std::uint16_t, 2>{1, 5}));
}

TEST(start_requests, LeavingANetGameChoosesThePage) {
  const struct {
    const char* name;
    std::optional<bool> host;
    std::uint32_t at;
  } cases[] = {{"no session", std::nullopt, 0}, {"host", true, 0}, {"joined", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // This asks whether a value is present, not whether it is true: the joined case holds false
    // and still needs a session.
    if (c.host) {
      f.world.resource_mut<NetPlay>().session =
          *c.host ? loopback_host() : client::net::join("127.0.0.1:1", kNetVersion, {});
    }
    // The text is filled beforehand, so finding it empty afterwards proves that leaving clears it.
    f.front().menu.lobby_text = "x";
    f.request(action::Leave{});
    EXPECT_EQ(f.front().menu.screen, menu::Screen{page::Network{.at = c.at}});
    EXPECT_TRUE(f.front().menu.lobby_text.empty());
    EXPECT_FALSE(f.world.resource<NetPlay>().session);
  }
}

TEST(start_requests, JoinShowsTheLobby) {
  Fixture f;
  StartRequestSteps steps;
  std::string joined;
  // The step notes the address it is given and then joins a fixed one, so the test can check the
  // completed address without depending on it being reachable.
  steps.join = [&joined](std::string address, std::string_view version,
                         const std::array<std::uint8_t, 32>& identity) {
    joined = address;
    return client::net::join("127.0.0.1:1", version, identity);
  };
  f.request(action::Join{"::1"}, steps);
  EXPECT_EQ(f.front().menu.lobby_text, "Connecting to [::1]:28780\u2026");
  EXPECT_EQ(f.front().menu.screen, menu::Screen{page::NetLobby{.host = false}});
  EXPECT_EQ(joined, "[::1]:28780");
  EXPECT_TRUE(f.world.resource<NetPlay>().session);
}

TEST(menu_bytes, NetworkBytesRoundTrip) {
  // Start travels as byte 16 and the typed A as 65 + 128 = 193, while the x among the codes adds
  // no byte. In the next call 0x4E00 does not fit this scheme and gives nothing.
  EXPECT_EQ(encode_menu_bytes({menu::kUp, menu::kConfirm, 'x'}, true, 'A'),
            (std::vector<std::uint8_t>{1, 5, 16, 193}));
  EXPECT_EQ(encode_menu_bytes({}, false, 0x4E00), (std::vector<std::uint8_t>{}));
  // The bytes of both lists end up in one run of codes in the order given, and a start in either
  // list sets the flag for the whole.
  const auto [codes, start] = decode_menu_bytes({{5, 193}, {16, 0, 9}});
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{menu::kConfirm, menu::kBackspace}));
  EXPECT_TRUE(start);
}

TEST(menu_query, PageDepths) {
  Fixture f;
  for (const char* name : {"title_menu", "title_options", "screen_options", "tower_options"}) {
    f.front().rom_menus[name] = core::MenuLayout{};
  }
  const menu::Screen title{page::Title{.at = 0}};
  // A screen carries the one it returns to in back. The depth is the number of such steps down to
  // the title: 0 for the title, 1 for these options, and 2 for the screen page opened from them.
  const menu::Screen options_on_title{page::Options{.at = 1, .back = menu::Back(title)}};
  const struct {
    menu::Screen screen;
    std::optional<MenuQuery> expected;
  } cases[] = {
      {title, MenuQuery{"title_menu", 0, 0}},
      {options_on_title, MenuQuery{"title_options", 1, 1}},
      {menu::Screen{page::Screen{.saved = {}, .back = menu::Back(options_on_title)}},
       MenuQuery{"screen_options", 0, 2}},
      // Not in a chain of console pages: named, without a depth.
      {menu::Screen{page::Options{.at = 1, .back = menu::Back(menu::Screen{page::PressStart{}})}},
       MenuQuery{"tower_options", 1, std::nullopt}},
      {menu::Screen{page::PressStart{}}, std::nullopt},
  };
  for (const auto& c : cases) {
    f.front().menu.screen = c.screen;
    EXPECT_EQ(current_menu_query(f.world), c.expected);
  }
}

TEST(menu_cue, LeavingAMenu) {
  // This menu has closing text and the flag, so leaving it for the title gives one cue, one notice
  // and the banner "bye". A banner that is still waiting is not replaced: "older" stays.
  core::MenuLayout leave;
  leave.aux_text = "bye";
  leave.flags = kKeepClosedFlag;
  const struct {
    std::optional<MenuQuery> snapshot;
    bool banner_pending;
    std::size_t cues, notices;
    std::optional<std::string> banner;
  } cases[] = {
      {std::nullopt, false, 0, 0, std::nullopt},
      // The same menu: a cursor move.
      {MenuQuery{"title_menu", 1, 0}, false, 0, 0, std::nullopt},
      {MenuQuery{"game_menu", 2, 0}, false, 1, 1, "bye"},
      {MenuQuery{"game_menu", 2, 0}, true, 1, 1, "older"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.front().rom_menus["title_menu"] = core::MenuLayout{};
    f.front().rom_menus["game_menu"] = leave;
    f.front().optmenu_layout = core::MenuStyle{};
    f.front().menu.screen = menu::Screen{page::Title{.at = 1}};
    // Three billion is beyond a signed 32-bit number, and converting such a float directly is
    // undefined in C++. The stamp is therefore expected to stop at 2147483647.
    f.front().page_clock = 3e9f;
    if (c.banner_pending) f.front().banner = "older";
    cue_menu_change(f.world, c.snapshot);
    EXPECT_EQ(f.front().cues.size(), c.cues);
    // The test has to stop here on a wrong count, because the first notice is read next.
    ASSERT_EQ(f.front().notices.size(), c.notices);
    if (c.notices) {
      EXPECT_EQ(f.front().notices[0].stamp, 2147483647);
    }
    EXPECT_EQ(f.front().banner, c.banner);
  }
}

TEST(menu_cue, OpeningASubmenuFromPausePlaysNoCue) {
  Fixture f;
  core::MenuLayout pause;
  pause.aux_text = "resume";
  f.front().rom_menus["game_menu"] = pause;
  f.front().rom_menus["game_options"] = core::MenuLayout{};
  f.front().optmenu_layout = core::MenuStyle{};
  f.world.resource_mut<InLevel>().value = true;
  f.world.resource_mut<MenuFlags>().paused = true;
  f.front().menu.screen = menu::Screen{page::Options{
      .at = 0, .back = menu::Back(menu::Screen{page::Paused{.tower = false, .at = 0}})}};
  // The move goes from game_menu to an options page that returns to it. Although the pause layout
  // has closing text, no cue may sound and no banner may appear.
  cue_menu_change(f.world, MenuQuery{"game_menu", 0, 0});
  EXPECT_TRUE(f.front().cues.empty());
  EXPECT_FALSE(f.front().banner);
}

TEST(tear_down, WithoutALevelAndWithNestedRoots) {
  Fixture f;
  const engine::Entity outer = f.world.spawn(MirrorRoot{});
  const engine::Entity inner = f.world.spawn(MirrorRoot{});
  // Both entities are roots, but one is also the other's child. If removing the outer one takes
  // the inner one along, the tear-down must cope with a root that is already gone.
  engine::hierarchy::set_parent(f.world, inner, outer);
  // Both flags, and a page other than the title, are set beforehand so that the resets can be
  // seen.
  f.world.resource_mut<MenuFlags>() = MenuFlags{true, true};
  f.front().menu.screen = menu::Screen{page::Shop{.at = 3}};
  tear_down_level(f.world);
  EXPECT_FALSE(f.world.contains(outer));
  EXPECT_FALSE(f.world.contains(inner));
  EXPECT_FALSE(f.world.resource<InLevel>().value);
  const MenuFlags& flags = f.world.resource<MenuFlags>();
  EXPECT_FALSE(flags.paused || flags.debug_toggle);
  EXPECT_EQ(f.front().menu.screen, menu::Screen{page::Title{.at = 0}});
}

}  // namespace
}  // namespace zef::play
