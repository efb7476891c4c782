// The front end's screens played through on the sample disc: a new game's
// player select with its dialogs, driven by the menu script (a second
// controller's Start joins a second player there), read back from dumps
// taken at the menu script's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;

constexpr std::int32_t kTowerWorld = 13;
constexpr std::uint64_t kStart = 20;

// A menu script built tap by tap: each tap holds its buttons for one step.
struct MenuTaps {
  json script = json::array();
  std::uint64_t at = 0;

  // `buttons` tapped on `port` at the current step, then `gap` steps on.
  MenuTaps& tap(std::vector<std::uint64_t> buttons, std::uint64_t gap = 4, std::uint64_t port = 0) {
    script.push_back({at, at, buttons, port});
    at += gap;
    return *this;
  }
  MenuTaps& taps(std::uint64_t button, std::size_t n, std::uint64_t gap = 4) {
    for (std::size_t i = 0; i < n; ++i) tap({button}, gap);
    return *this;
  }
  MenuTaps& wait(std::uint64_t steps) {
    at += steps;
    return *this;
  }
};

// Dumps labelled so that they sort before the play dumps ("s-m" before
// "s0"), every `every` menu steps up to `last`.
json menu_dumps(std::uint64_t every, std::uint64_t last) {
  json out = json::array();
  for (std::uint64_t at = 0; at <= last; at += every) {
    char label[16];
    std::snprintf(label, sizeof label, "s-m%06llu", static_cast<unsigned long long>(at));
    out.push_back({{"menu_at", at}, {"dump", label}});
  }
  return out;
}

std::vector<const json*> menu_dumps_of(const Trace& t) {
  std::vector<const json*> out;
  for (const json& d : t.dumps) {
    if (d.contains("menu_step") && d["menu_step"].is_number()) out.push_back(&d);
  }
  std::ranges::sort(out, {}, [](const json* d) { return (*d)["menu_step"].get<std::uint64_t>(); });
  return out;
}

// The menu step of the first menu dump at or after `from` that holds.
std::optional<std::uint64_t> first_menu_dump(const Trace& t, std::uint64_t from,
                                             const std::function<bool(const json&)>& holds) {
  for (const json* d : menu_dumps_of(t)) {
    const auto step = (*d)["menu_step"].get<std::uint64_t>();
    if (step >= from && holds(*d)) return step;
  }
  return std::nullopt;
}

bool shows_text(const json& d, std::string_view text) {
  return std::ranges::any_of(d["texts"],
                             [&](const json& t) { return t.get<std::string>() == text; });
}

// The select screen's answers: the players' states and select steps.
constexpr std::int32_t kChoosing = 2;
constexpr std::int32_t kConfirmed = 3;
constexpr std::int32_t kInPlay = 1;
constexpr std::int32_t kClassChoice = 4;
constexpr std::int32_t kChangeMenu = 1;
constexpr std::uint64_t kSecondPort = 1;
constexpr std::uint64_t kMenuLast = 750;

// A new game's select: player 0 looks for a save on the empty card first,
// then creates a character, naming it letter by letter ("A" typed and
// taken back, then "RED": up steps each letter on from the end mark, cross
// takes it, cross on the end mark ends the name), browses the classes and
// colours and confirms one. A second controller's Start has joined player
// 1, who keeps the screen open while player 0, confirmed, presses Start
// for the change menu and saves the character over the card slot it was
// written to; player 1 then backs out, and player 0 plays in the tower.
MenuTaps select_taps() {
  MenuTaps m;
  m.wait(10).tap({kDown}).tap({kCross}, 10).tap({kCross}, 80);
  m.tap({kStart}, 10, kSecondPort);
  m.tap({kCross}, 10);
  m.tap({kUp}, 3).tap({kCross}, 3).tap({kLeft}, 3);
  m.taps(kUp, 17, 3).tap({kCross}, 3);
  m.taps(kUp, 5, 3).tap({kCross}, 3);
  m.taps(kUp, 4, 3).tap({kCross}, 3);
  m.tap({kCross}, 50);
  m.tap({kRight}, 6).tap({kLeft}, 6).tap({kUp}, 10).tap({kCross}, 10);
  // The prompt shows once the confirmation's pictures have settled.
  m.wait(40).tap({kStart}, 10);
  m.tap({kDown}, 6).tap({kCross}, 10).tap({kCross}, 10).tap({kCross}, 10);
  m.tap({kUp}, 6).tap({kCross}, 80);
  m.tap({kCross}, 10);
  m.tap({kTriangle}, 10, kSecondPort);
  return m;
}

// The first menu dump from `from` on of player `p` that holds.
std::optional<std::uint64_t> player_dump(const Trace& t, std::uint64_t from, std::size_t p,
                                         const std::function<bool(const json&)>& holds) {
  return first_menu_dump(t, from, [&](const json& d) { return holds(d["players"][p]); });
}

TEST_F(Playthrough, ThePlayerSelectsDialogs) {
  Script s;
  s.menu = select_taps().script;
  s.actions = menu_dumps(2, kMenuLast);
  for (const json& d : dump_actions(kDumpEvery, 3000)) s.actions.push_back(d);
  std::vector<Milestone> m;
  m.push_back({"1 the load finds no save on the empty card", 100, [](const Seen& s) {
                 return first_menu_dump(
                     s.trace, 0, [](const json& d) { return shows_text(d, "save data on"); });
               }});
  m.push_back({"2 a second controller's Start joins player 1", 120, [](const Seen& s) {
                 return player_dump(s.trace, 0, 1,
                                    [](const json& p) { return p["state"] == kChoosing; });
               }});
  m.push_back({"3 the name entered letter by letter", 300, [](const Seen& s) {
                 return player_dump(s.trace, 0, 0, [](const json& p) {
                   return p["name"] == "RED" && p["select"] == kClassChoice;
                 });
               }});
  m.push_back({"4 the class confirmed, Start opens the change menu", 400, [](const Seen& s) {
                 const auto confirmed = player_dump(
                     s.trace, 0, 0, [](const json& p) { return p["state"] == kConfirmed; });
                 if (!confirmed) return confirmed;
                 return player_dump(s.trace, *confirmed, 0, [](const json& p) {
                   return p["state"] == kChoosing && p["select"] == kChangeMenu;
                 });
               }});
  m.push_back({"5 the save asks before it overwrites the card's file", 440, [](const Seen& s) {
                 return first_menu_dump(s.trace, 0,
                                        [](const json& d) { return shows_text(d, "Overwrite"); });
               }});
  m.push_back({"6 the save completes", 520, [](const Seen& s) {
                 const auto asked = first_menu_dump(
                     s.trace, 0, [](const json& d) { return shows_text(d, "Overwrite"); });
                 if (!asked) return asked;
                 return first_menu_dump(s.trace, *asked, [](const json& d) {
                   return shows_text(d, "Save") && shows_text(d, "Complete");
                 });
               }});
  m.push_back({"7 player 1 backs out and player 0 plays in the tower", 3000, [](const Seen& s) {
                 return first_dump(s.trace, [](const json& d) {
                   return !d["menu_step"].is_number() && d["world"] == kTowerWorld &&
                          d["players"][0]["state"] == kInPlay && d["players"][0]["name"] == "RED" &&
                          d["players"][1]["state"] == 0;
                 });
               }});
  play_script(dir_, config_, {{"ZEF_TEST_AUTOSTART", "select"}}, s, m, 3000);
}

// A card that takes no save: each slot's temporary file, which a save is
// written to first, is a folder.
void block_card_slots(const fs::path& user) {
  const fs::path saves = user / "zef-native" / "SLUS-39158" / "saves";
  for (int slot = 1; slot <= 8; ++slot) {
    char name[32];
    std::snprintf(name, sizeof name, "save%04d.tmp", slot);
    fs::create_directories(saves / name);
  }
}

// The card refuses the character: the new character's own save fails
// unseen, so the change menu's save finds an empty card, offers to create
// the save file (the name left empty takes one of the default names), and
// the write then fails.
MenuTaps failing_save_taps() {
  MenuTaps m;
  m.wait(10).tap({kStart}, 10, kSecondPort);
  m.tap({kCross}, 10).tap({kCross}, 50);
  m.tap({kCross}, 50);
  m.tap({kStart}, 10);
  m.taps(kUp, 3, 6).tap({kCross}, 10).tap({kCross}, 10);
  m.tap({kUp}, 6).tap({kCross}, 90);
  m.tap({kCross}, 90);
  // The change menu opens on its first entry: four down is Done.
  m.taps(kDown, 4, 6).tap({kCross}, 10);
  m.tap({kTriangle}, 10, kSecondPort);
  return m;
}

TEST_F(Playthrough, TheSelectsSaveOnACardThatTakesNone) {
  block_card_slots(dir_ / "run" / "user");
  Script s;
  s.menu = failing_save_taps().script;
  s.actions = menu_dumps(2, kMenuLast);
  for (const json& d : dump_actions(kDumpEvery, 3000)) s.actions.push_back(d);
  const auto texts_show = [](std::string_view a, std::string_view b) {
    return [=](const Seen& s) {
      return first_menu_dump(s.trace, 0,
                             [&](const json& d) { return shows_text(d, a) && shows_text(d, b); });
    };
  };
  std::vector<Milestone> m;
  m.push_back({"1 an empty name takes a default name", 100, [](const Seen& s) {
                 return player_dump(s.trace, 0, 0, [](const json& p) {
                   return !p["name"].get<std::string>().empty() && p["select"] == kClassChoice;
                 });
               }});
  m.push_back({"2 the save finds no file and offers to create one", 200,
               texts_show("Create", "Save File?")});
  m.push_back({"3 the save file created", 220, texts_show("Save File", "Created.")});
  m.push_back({"4 the write to the card fails", 320, texts_show("Save", "Failed!")});
  // Back at the change menu, done: the tower, with nothing on the card.
  const fs::path saves = dir_ / "run" / "user" / "zef-native" / "SLUS-39158" / "saves";
  m.push_back({"5 done, the character plays in the tower unsaved", 3000, [saves](const Seen& s) {
                 const auto tower = first_dump(s.trace, [](const json& d) {
                   return !d["menu_step"].is_number() && d["world"] == kTowerWorld &&
                          d["players"][0]["state"] == kInPlay && d["players"][1]["state"] == 0;
                 });
                 if (!tower || fs::exists(saves / "save0001.json"))
                   return std::optional<std::uint64_t>();
                 return tower;
               }});
  play_script(dir_, config_, {{"ZEF_TEST_AUTOSTART", "select"}}, s, m, 3000);
}

// Quit from the change menu: the character saved on its confirmation, the
// player leaves at once; the second player backs out too, and with nobody
// left the select ends at the title.
TEST_F(Playthrough, TheSelectsQuitLeadsBackToTheTitle) {
  MenuTaps taps;
  taps.wait(10).tap({kStart}, 10, kSecondPort);
  taps.tap({kCross}, 10).tap({kCross}, 50);
  taps.tap({kCross}, 50);
  taps.tap({kStart}, 10);
  taps.taps(kDown, 3, 6).tap({kCross}, 20);
  taps.tap({kTriangle}, 10, kSecondPort);
  Script s;
  s.menu = taps.script;
  s.actions = menu_dumps(2, 300);
  std::vector<Milestone> m;
  m.push_back({"1 quit leaves player 0 while player 1 chooses", 200, [](const Seen& s) {
                 return first_menu_dump(s.trace, 100, [](const json& d) {
                   return d["players"][0]["state"] == 0 && d["players"][1]["state"] == kChoosing;
                 });
               }});
  m.push_back({"2 with nobody left the title comes back", 3000, [](const Seen& s) {
                 const auto left = first_menu_dump(s.trace, 100, [](const json& d) {
                   return d["players"][0]["state"] == 0 && d["players"][1]["state"] == kChoosing;
                 });
                 if (!left) return left;
                 for (const UiLine& line : s.trace.ui) {
                   if (line.text.starts_with("ended") &&
                       line.text.find("PressStart") != std::string::npos) {
                     return std::optional<std::uint64_t>(*left);
                   }
                 }
                 return std::optional<std::uint64_t>();
               }});
  play_script(dir_, config_, {{"ZEF_TEST_AUTOSTART", "select"}}, s, m, 3000);
}

// The experience of level 10, as a long play would bring it: in the tower
// a new tenth level is greeted with a hub message of its own (the level's
// title, the announcer's line and the player's glow), which holds the hub
// until it is through.
constexpr std::int32_t kLevel10 = 11700;
constexpr std::uint64_t kTenthAt = 200;

std::optional<std::uint64_t> greeted(const Seen& s, std::uint64_t from, std::int32_t level) {
  const auto shown = first_dump(s.trace, [&](const json& d) {
    return step_of(d) >= from && d["tower"]["greet_level"][0] == level &&
           d["tower"]["greet_player"] == 0 && d["tower"]["message_timer"].get<double>() > 0.0;
  });
  if (!shown) return shown;
  return first_dump(s.trace, [&](const json& d) {
    return step_of(d) > *shown && d["tower"]["greet_player"] == -1 &&
           d["tower"]["message_timer"].get<double>() <= 0.0;
  });
}

TEST_F(Playthrough, TheTowerGreetsAPlayersTenthLevel) {
  Script s;
  s.actions.push_back({{"at", kTenthAt}, {"exp", kLevel10}});
  for (const json& d : dump_actions(kDumpEvery, 1500)) s.actions.push_back(d);
  std::vector<Milestone> m;
  m.push_back({"level 10 greeted in the tower", kTenthAt + 450,
               [](const Seen& s) { return greeted(s, kTenthAt, 10); }});
  play_script(dir_, config_, {}, s, m, 1500);
}

// In the tower a second controller's Start opens the select for a second
// player while the first stands in play: it creates a character of a
// default name, and both play in the tower.
constexpr std::uint64_t kJoinAt = 200;
TEST_F(Playthrough, ASecondControllerJoinsInTheTower) {
  Script s;
  s.input.push_back({kJoinAt, kJoinAt + 2, {kStart}, kSecondPort});
  MenuTaps taps;
  taps.wait(20).tap({kUp}, 6, kSecondPort).tap({kCross}, 10, kSecondPort);
  taps.tap({kCross}, 50, kSecondPort).tap({kCross}, 10, kSecondPort);
  s.menu = taps.script;
  s.actions = menu_dumps(2, 300);
  for (const json& d : dump_actions(kDumpEvery, 2000)) s.actions.push_back(d);
  // The steps stand still while the select shows, at the tower's step when
  // it opened (the welcome's end).
  std::vector<Milestone> m;
  m.push_back(
      {"1 the Start opens the select over the player in play", kJoinAt + 200, [](const Seen& s) {
         return first_menu_dump(s.trace, 0, [](const json& d) {
           return d["players"][0]["state"] == kConfirmed && d["players"][1]["state"] == kChoosing;
         });
       }});
  m.push_back({"2 the second player's new character confirmed", kJoinAt + 200, [](const Seen& s) {
                 return player_dump(s.trace, 0, 1, [](const json& p) {
                   return p["state"] == kConfirmed && !p["name"].get<std::string>().empty();
                 });
               }});
  m.push_back({"3 both play in the tower", kJoinAt + 300, [](const Seen& s) {
                 return first_dump(s.trace, [](const json& d) {
                   return !d["menu_step"].is_number() && d["world"] == kTowerWorld &&
                          d["players"][0]["state"] == kInPlay &&
                          d["players"][1]["state"] == kInPlay &&
                          !d["players"][1]["name"].get<std::string>().empty();
                 });
               }});
  play_script(dir_, config_, {}, s, m, 2000);
}

}  // namespace
}  // namespace zef::play::playthrough
