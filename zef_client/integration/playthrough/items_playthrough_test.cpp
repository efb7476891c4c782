// The items level A6 played from the tower: the player's blows break the
// barrels and the urn, magic shakes the box that holds a ghost into a box
// of apples (before the ghost it lets out once in view comes), a strong hit
// bursts the keg, a hit opens the chest of a
// random content, a walk sets the rock rolling, walks touch a post and two
// triggers; meanwhile the level's clock runs, the gear turns to its limit,
// the banner's world animation sways it and the generators send out their
// grunts. Last the screen saver starts on an idle pad (the harness's steps
// rest while it runs: the run ends there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "playthrough_script.hpp"
#include "zef/testkit/sample_game_data.hpp"

namespace zef::play::playthrough {
namespace {

using nlohmann::json;
using testkit::campaign::Spot;

constexpr std::int32_t kRealmWorld = 1;

constexpr std::uint64_t kEnterAt = 130;
constexpr std::uint64_t kPlayFrom = kEnterAt + 300;
// Each blow visit: a teleport this far south of the thing, a short walk
// north (the player then faces it) and blows.
constexpr float kApproach = 2.5F;
constexpr std::uint64_t kWalkSteps = 4;
constexpr std::uint64_t kVisit = 90;
constexpr std::uint64_t kPress = 3;
constexpr std::uint64_t kBlowEvery = 8;
constexpr std::uint64_t kHitsFrom = kPlayFrom + 3 * kVisit;
// Each hit: a teleport beside the thing (the items in view are the ones
// that run), and the hit a few steps later.
constexpr std::uint64_t kHitEvery = 25;
constexpr std::uint64_t kWalksFrom = kHitsFrom + 3 * kHitEvery + 20;
// Each walk onto a thing: a teleport short of it and a walk north.
constexpr std::uint64_t kWalkEvery = 45;
constexpr std::uint64_t kWalkOnto = 30;
constexpr std::uint64_t kSaverFrom = kWalksFrom + 4 * kWalkEvery;
// The idle count the saver starts at: its limit (36000) less a frame's.
constexpr std::int64_t kNearlyIdle = 35'990;
// The frames the saver is watched for: its flyers appear within a hundred
// and live some hundreds.
constexpr std::uint64_t kSaverFrames = 400;
constexpr std::uint64_t kCap = 5000;
constexpr float kFullHealth = 400.0F;

// Damage flags of a hit: strong (0x400), magic (0x200).
constexpr std::uint32_t kStrong = 0x400;
constexpr std::uint32_t kMagic = 0x200;
// An item's flags: used (0x1); a rotator's limit reached (0x1000).
constexpr std::uint32_t kUsed = 0x1;
constexpr std::uint32_t kTurnDone = 0x1000;

std::int32_t level_a6() {
  return testkit::castle_level_number("A6");
}

json hit(std::uint64_t at, const char* name, double amount, std::uint32_t flags) {
  return {{"at", at},
          {"damage_item", {testkit::a6_item_slot(name), amount, flags}},
          {"health", kFullHealth}};
}

Script a6_script() {
  namespace c = testkit::campaign;
  Script s;
  s.actions.push_back({{"at", kEnterAt}, {"enter", {kRealmWorld, level_a6()}}});
  std::uint64_t at = kPlayFrom;
  for (const Spot& thing : {c::kA6ExplosiveBarrel, c::kA6PoisonBarrel, c::kA6Urn}) {
    s.actions.push_back(teleport(at, {thing.x, thing.y, thing.z - kApproach}));
    s.actions.push_back({{"at", at + 1}, {"health", kFullHealth}});
    s.input.push_back({at + 2, at + 2 + kWalkSteps, {kUp}});
    for (std::uint64_t t = at + kWalkSteps + 6; t + kPress < at + kVisit - 10; t += kBlowEvery) {
      s.input.push_back({t, t + kPress, {kSquare}});
    }
    at += kVisit;
  }
  at = kHitsFrom;
  for (const auto& [thing, name, amount, flags] :
       {std::tuple{c::kA6AppleBox, "APPLE_BOX", 20.0, kMagic},
        std::tuple{c::kA6Keg, "KEG", 10.0, kStrong},
        std::tuple{c::kA6RandomChest, "CHEST_R", 5.0, 0U}}) {
    s.actions.push_back(teleport(at, {thing.x, thing.y, thing.z - 2.0F * kApproach}));
    s.actions.push_back(hit(at + 5, name, amount, flags));
    at += kHitEvery;
  }
  at = kWalksFrom;
  for (const Spot& thing : {c::kA6Rock, c::kA6Post, c::kA6Fader, c::kA6GargTrigger}) {
    s.actions.push_back(teleport(at, {thing.x, 0.0F, thing.z - kApproach}));
    s.actions.push_back({{"at", at + 1}, {"health", kFullHealth}});
    s.input.push_back({at + 2, at + kWalkOnto, {kUp}});
    at += kWalkEvery;
  }
  // The pads rest from here: the saver starts and keeps the step; the run
  // ends as the UI trace shows it.
  s.actions.push_back({{"at", kSaverFrom}, {"saver_idle", kNearlyIdle}, {"health", kFullHealth}});
  for (const json& d : dump_actions(kDumpEvery, kCap)) s.actions.push_back(d);
  return s;
}

std::uint32_t flags_of(const json& item) {
  return item.value("flags", 0U);
}

std::vector<Milestone> a6_milestones() {
  const auto in_a6 = [](const Seen& s) { return s.in(kRealmWorld, level_a6()); };
  // The first dump after `from` where `holds` holds of the item `name`, or
  // where it is gone when `gone` counts.
  const auto item_check = [in_a6](const char* name, std::uint64_t from, bool gone,
                                  std::function<bool(const json&)> holds) {
    return [=](const Seen& s) {
      return first_dump(in_a6(s), [&](const json& d) {
        if (step_of(d) < from) return false;
        const json* item = item_named(d, name);
        return item == nullptr ? gone : holds(*item);
      });
    };
  };
  const auto never = [](const json&) { return false; };
  return {
      {"A6 entered from the tower", kEnterAt + 150,
       [in_a6](const Seen& s) {
         return first_dump(in_a6(s), [](const json& d) { return d["players"][0]["state"] == 1; });
       }},
      {"the level's clock counts down", kPlayFrom,
       [in_a6](const Seen& s) {
         return first_dump(in_a6(s), [](const json& d) {
           const double t = d["secret"]["wave_timer"].get<double>();
           return t > 0.0 && t < 890.0;
         });
       }},
      {"the gear turns to its limit", kPlayFrom,
       item_check("GEAR_TURN", 0, false,
                  [](const json& i) { return (flags_of(i) & kTurnDone) != 0; })},
      {"the banner's world animation runs", kPlayFrom,
       [in_a6](const Seen& s) {
         return first_dump(in_a6(s), [](const json& d) {
           for (const json& a : d["world_anims"]) {
             if (a["node"] == testkit::campaign::kA6BannerNode && a["frame"].get<double>() > 1.0) {
               return true;
             }
           }
           return false;
         });
       }},
      {"the generators send out their grunts", kPlayFrom + 200,
       [in_a6](const Seen& s) {
         return first_dump(in_a6(s), [](const json& d) { return d["enemies"].size() >= 3; });
       }},
      {"the explosive barrel blows up", kPlayFrom + kVisit,
       item_check("BARREL_X", kPlayFrom, true,
                  [](const json& i) { return (flags_of(i) & kUsed) != 0; })},
      {"the poison barrel bursts", kPlayFrom + 2 * kVisit,
       item_check("BARREL_P", kPlayFrom, true,
                  [](const json& i) { return (flags_of(i) & kUsed) != 0; })},
      {"the urn breaks", kPlayFrom + 3 * kVisit, item_check("URN", kPlayFrom, true, never)},
      {"magic shakes the ghost's box into a box of apples", kHitsFrom + 40,
       [in_a6](const Seen& s) -> std::optional<std::uint64_t> {
         const std::vector<const json*> dumps = in_a6(s);
         std::optional<json> before;
         for (const json* d : dumps) {
           const json* box = item_named(*d, "APPLE_BOX");
           if (box == nullptr) continue;
           if (!before) before = (*box)["axis"];
           if (step_of(*d) > kHitsFrom && (*box)["axis"] != *before &&
               (*box)["subtype"] == 1) {
             return step_of(*d);
           }
         }
         return std::nullopt;
       }},
      {"a strong hit bursts the keg", kHitsFrom + kHitEvery + 40,
       item_check("KEG", kHitsFrom + kHitEvery, true, never)},
      {"a hit opens the chest of a random content", kHitsFrom + 2 * kHitEvery + 40,
       item_check("CHEST_R", kHitsFrom + 2 * kHitEvery, true,
                  [](const json& i) { return (flags_of(i) & kUsed) != 0; })},
      {"a walk sets the rock rolling", kWalksFrom + kWalkEvery,
       item_check("ROCK", kWalksFrom, true,
                  [](const json& i) { return (flags_of(i) & kUsed) != 0; })},
      // The saver keeps the step (no dump comes while it runs): the UI trace
      // shows it.
      {"the screen saver starts on an idle pad", kSaverFrom + 40,
       [](const Seen& s) { return ui_shows(s.trace, "saver world", kSaverFrom); }, "", "saver"},
      {"the saver's flyers fly while the game rests", kSaverFrom + 40,
       [](const Seen& s) -> std::optional<std::uint64_t> {
         const auto line = std::ranges::find_if(s.trace.ui, [](const UiLine& l) {
           return l.step >= kSaverFrom && l.text.find("saver world") != std::string::npos;
         });
         if (line == s.trace.ui.end()) return std::nullopt;
         // Frames drawn since the saver began, none of them with a tick.
         std::uint64_t frames = 0;
         for (auto f = s.trace.frame_steps.lower_bound(line->frame); f != s.trace.frame_steps.end();
              ++f) {
           if (f->second != line->step) return std::nullopt;
           ++frames;
         }
         return frames >= kSaverFrames ? std::optional(line->step) : std::nullopt;
       }},
  };
}

TEST_F(Playthrough, TheItemsLevelsThingsBreakTurnSwayAndSpawn) {
  play_script(dir_, config_, {}, a6_script(), a6_milestones(), kCap);
}

}  // namespace
}  // namespace zef::play::playthrough
