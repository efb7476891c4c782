/*
 * Covers two jobs done around a network frame: turning the game's queued vibrations into gamepad
 * rumble requests, and exchanging the live game with the spare at the start of a frame. Rumble
 * requests are built from the queue, the connected gamepads and, in a network game, the list of
 * ports this machine owns. The exchange tests mark the spare with a known itime and watch which
 * side holds that value after each call.
 */
#include "zef/client/app/net_frame.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {
namespace {

using engine::Entity;
using engine::GamepadRumbleRequest;
using Request = core::VibrationRequest;

// The entity indices differ from the positions 0 and 1 in the pad list, so a port number used
// directly as an entity would fail the comparison.
constexpr Entity kPad0{.index = 4, .generation = 0};
constexpr Entity kPad1{.index = 9, .generation = 0};

GamepadRumbleRequest add(Entity pad, float strength) {
  // Only the strong motor gets the strength; the rest of the intensity stays at its default.
  return GamepadRumbleRequest::add(pad, kRumbleDuration,
                                   engine::GamepadRumbleIntensity{.strong_motor = strength});
}

TEST(pad_rumble, VibrationsBecomeRequestsForTheRightGamepad) {
  using Owned = std::optional<std::vector<std::uint8_t>>;
  // A start becomes a stop followed by an add, so a new strength takes the place of the old one.
  // Without owned ports, the port number is the position in the gamepad list. With owned ports 1
  // and 3, the position in that list counts instead: port 3 stands at position 1 and goes to the
  // second gamepad, while port 0 is not in the list and is dropped.
  const struct {
    const char* name;
    std::vector<Request> queue;
    Owned owned;
    bool new_play;
    std::vector<GamepadRumbleRequest> want;
  } cases[] = {
      {"start then stop",
       {{.port = 1, .on = 1, .strength = 0.5f}, {.port = 0, .on = 0, .strength = 0.0f}},
       {},
       false,
       {GamepadRumbleRequest::stop(kPad1), add(kPad1, 0.5f), GamepadRumbleRequest::stop(kPad0)}},
      {"two starts, the last strength wins",
       {{.port = 0, .on = 1, .strength = 0.2f}, {.port = 0, .on = 1, .strength = 0.9f}},
       {},
       false,
       {GamepadRumbleRequest::stop(kPad0), add(kPad0, 0.2f), GamepadRumbleRequest::stop(kPad0),
        add(kPad0, 0.9f)}},
      {"port without a gamepad or negative",
       {{.port = 2, .on = 1}, {.port = -1, .on = 1}},
       {},
       false,
       {}},
      {"network: owned port 3 is gamepad 1, port 0 is not ours",
       {{.port = 3, .on = 1, .strength = 1.0f}, {.port = 0, .on = 1, .strength = 1.0f}},
       Owned{{1, 3}},
       false,
       {GamepadRumbleRequest::stop(kPad1), add(kPad1, 1.0f)}},
      {"a new play stops every gamepad first",
       {{.port = 0, .on = 1, .strength = 0.3f}},
       {},
       true,
       {GamepadRumbleRequest::stop(kPad0), GamepadRumbleRequest::stop(kPad1),
        GamepadRumbleRequest::stop(kPad0), add(kPad0, 0.3f)}},
  };
  const std::vector<Entity> pads = {kPad0, kPad1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call drains the queue it is given and the cases are const, so it works on a copy.
    std::vector<Request> queue = c.queue;
    EXPECT_EQ(rumble_requests(queue, pads, c.owned, c.new_play), c.want);
    EXPECT_TRUE(queue.empty());
  }
}

TEST(pad_rumble, TheQueueEmptiesWithoutGamepads) {
  std::vector<Request> queue = {{.port = 0, .on = 1, .strength = 1.0f}};
  EXPECT_TRUE(rumble_requests(queue, {}, std::nullopt, true).empty());
  // Requests left in the queue would still be waiting when a gamepad appeared later, and would
  // rumble for something long past.
  EXPECT_TRUE(queue.empty());
}

// ---- frame-start exchange ----

struct Exchange {
  engine::World world;
  Exchange(bool game, bool play) {
    NetPlay net;
    // Set beforehand, so that the tests can see the call clear it, even where no exchange takes
    // place.
    net.stepped = true;
    if (game) {
      net.game.emplace();
      net.game->predict.spare.emplace();
      net.game->predict.spare->globals.itime = 7;
      net.state_ready = true;
    }
    world.insert_resource(std::move(net));
    if (play) world.insert_resource(PlayState{});
  }
  NetPlay& net() { return world.resource_mut<NetPlay>(); }
  // itime is the field by which the tests tell the two game states apart.
  std::int32_t live_mode() { return world.resource<PlayState>().game.globals.itime; }
};

TEST(swap_in_net_state, AReadySpareBecomesTheLiveState) {
  Exchange e(true, true);
  const std::int32_t first = e.live_mode();
  swap_in_net_state(e.world);
  EXPECT_FALSE(e.net().stepped);
  EXPECT_EQ(e.live_mode(), 7);
  // The old live state must end up in the spare: the two are swapped, not copied.
  EXPECT_EQ(e.net().game->predict.spare->globals.itime, first);
  // Clearing the flag makes each ready state count once. Otherwise the next frame would swap the
  // old state straight back.
  EXPECT_FALSE(e.net().state_ready);
  // Not ready: no exchange.
  swap_in_net_state(e.world);
  EXPECT_EQ(e.live_mode(), 7);
  // Ready again: the first state is live again.
  e.net().state_ready = true;
  swap_in_net_state(e.world);
  EXPECT_EQ(e.live_mode(), first);
}

TEST(swap_in_net_state, WithoutAGameOrPlayStateOnlyFlagsAreCleared) {
  Exchange no_game(false, true);
  swap_in_net_state(no_game.world);
  EXPECT_FALSE(no_game.net().stepped);

  Exchange no_play(true, false);
  swap_in_net_state(no_play.world);
  EXPECT_FALSE(no_play.net().stepped);
  EXPECT_FALSE(no_play.net().state_ready);
  // With no live state to exchange with, the spare keeps its contents although its ready flag is
  // gone.
  EXPECT_EQ(no_play.net().game->predict.spare->globals.itime, 7);
}

}  // namespace
}  // namespace zef::play
