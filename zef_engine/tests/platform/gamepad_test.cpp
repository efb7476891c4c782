/*
 * Drives virtual SDL controllers through the platform layer and checks the Gamepad components that
 * result. Input goes one way: a test sets a button or axis on a virtual pad, pump runs one frame,
 * and the pad's entity then shows the new state. Rumble goes the other way, from request messages
 * through update_rumble to the levels that the virtual pad records. Nothing shows up before the
 * matching pump or update_rumble call.
 */
#include "zef/engine/platform/gamepad.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "sdl_fixture.hpp"
#include "zef/engine/messages.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using testing::PlatformTest;
using testing::VirtualPad;
using Levels = std::pair<std::uint16_t, std::uint16_t>;

// Adds lookup of a pad's component and queueing of rumble requests to the platform fixture.
class GamepadTest : public PlatformTest {
 protected:
  // Returns a reference into the world, so it is looked up again after each pump. If the component
  // is missing, the test fails but gets an empty static Gamepad to go on with instead of a null
  // dereference.
  const Gamepad& state(Entity pad) {
    const Gamepad* g = world_.get<Gamepad>(pad);
    EXPECT_NE(g, nullptr);
    static const Gamepad kNone;
    return g != nullptr ? *g : kNone;
  }
  // Only queues the request; update_rumble acts on it. Tests call this several times before one
  // update and expect all the requests to count, so adding the message type again must keep what
  // is already queued.
  void rumble(GamepadRumbleRequest request) {
    world_.add_message<GamepadRumbleRequest>();
    world_.write_message(request);
  }
};

TEST_F(GamepadTest, ConnectedPadsAreEntitiesWithNameAndVendor) {
  VirtualPad first("First Pad", 0x054C);
  VirtualPad second("Second Pad", 0x045E);
  pump();
  std::vector<Entity> pads = gamepads();
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(state(pads[0]).name, "First Pad");
  EXPECT_EQ(state(pads[0]).vendor_id, 0x054C);
  EXPECT_EQ(state(pads[1]).name, "Second Pad");
  EXPECT_EQ(state(pads[1]).vendor_id, 0x045E);

  VirtualPad unknown("", 0);
  pump();
  pads = gamepads();
  ASSERT_EQ(pads.size(), 3u);
  // A vendor number of 0 means unknown and is reported as no value.
  EXPECT_EQ(state(pads[2]).vendor_id, std::nullopt);
}

TEST_F(GamepadTest, ButtonsByPlaceGiveHeldAndJustPressedSets) {
  struct Case {
    int sdl_button;
    GamepadButton button;
  };
  VirtualPad pad("Pad", 0x054C);
  pump();
  ASSERT_EQ(gamepads().size(), 1u);
  Entity e = gamepads()[0];
  // Buttons are named by where they sit on the pad: SDL's A is the south one and its Y the north
  // one, whatever is printed on them.
  for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_A, GamepadButton::kSouth},
                        Case{SDL_CONTROLLER_BUTTON_B, GamepadButton::kEast},
                        Case{SDL_CONTROLLER_BUTTON_Y, GamepadButton::kNorth},
                        Case{SDL_CONTROLLER_BUTTON_X, GamepadButton::kWest},
                        Case{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::kLeftShoulder},
                        Case{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::kRightShoulder},
                        Case{SDL_CONTROLLER_BUTTON_START, GamepadButton::kStart},
                        Case{SDL_CONTROLLER_BUTTON_BACK, GamepadButton::kSelect},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::kDPadUp},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::kDPadDown},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::kDPadLeft},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::kDPadRight}}) {
    SCOPED_TRACE(
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(c.sdl_button)));
    // Each button goes through three frames: the press frame has it in both sets, the next keeps
    // it held but no longer just pressed, and the release frame has it in the released set only.
    // Expecting exactly one element also catches a button left over from the case before.
    pad.set_button(c.sdl_button, true);
    pump();
    EXPECT_THAT(state(e).buttons.get_just_pressed(), ElementsAre(c.button));
    EXPECT_THAT(state(e).buttons.get_pressed(), ElementsAre(c.button));
    pump();
    EXPECT_THAT(state(e).buttons.get_just_pressed(), IsEmpty());
    EXPECT_THAT(state(e).buttons.get_pressed(), ElementsAre(c.button));
    pad.set_button(c.sdl_button, false);
    pump();
    EXPECT_THAT(state(e).buttons.get_just_released(), ElementsAre(c.button));
    EXPECT_THAT(state(e).buttons.get_pressed(), IsEmpty());
  }
}

TEST_F(GamepadTest, TriggersPressFromHalfTravelAndReleaseBelowFortyPercent) {
  VirtualPad pad("Pad", 0x054C);
  pump();
  Entity e = gamepads().at(0);
  struct Step {
    double travel;
    bool held;
    bool just_pressed;
  };
  // The two thresholds keep a trigger that hovers near the middle from flickering. 0.45 is not
  // enough to press, 0.55 is, 0.42 stays held though it is below the press point, and 0.38
  // releases. 1.0 then has to count as a new press.
  for (const Step& s : {Step{0.45, false, false}, Step{0.55, true, true}, Step{0.42, true, false},
                        Step{0.38, false, false}, Step{1.0, true, true}, Step{0.0, false, false}}) {
    SCOPED_TRACE(s.travel);
    // A virtual pad's trigger spans the whole axis range, at rest at its minimum.
    auto raw = static_cast<std::int16_t>(std::lround(s.travel * 65535.0 - 32768.0));
    // For example, a travel of 0.55 gives 36044.25 - 32768, which rounds to 3276; 0 and 1 give the
    // ends of the range, -32768 and 32767.
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, raw);
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, raw);
    pump();
    for (GamepadButton b : {GamepadButton::kLeftTrigger, GamepadButton::kRightTrigger}) {
      EXPECT_EQ(state(e).buttons.pressed(b), s.held);
      EXPECT_EQ(state(e).buttons.just_pressed(b), s.just_pressed);
    }
  }
}

TEST_F(GamepadTest, SticksRunFromMinusOneToOneWithYUpwards) {
  VirtualPad pad("Pad", 0x054C);
  pump();
  Entity e = gamepads().at(0);
  pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -16384);  // SDL: pushed up
  pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // SDL: pushed down
  pump();
  // Both ends of the raw range have to come out as exactly -1 and 1, although the negative side
  // has one more step than the positive.
  EXPECT_EQ(state(e).left_stick.x, -1.0f);
  EXPECT_NEAR(state(e).left_stick.y, 0.5f, 1e-4);
  EXPECT_EQ(state(e).right_stick.x, 1.0f);
  EXPECT_EQ(state(e).right_stick.y, -1.0f);
  // Stick movement does not count as a button press.
  EXPECT_TRUE(state(e).buttons.none_pressed());
}

TEST_F(GamepadTest, AReplugGetsTheSameEntityBack) {
  auto first = std::make_unique<VirtualPad>("Pad A", 0x054C, 1);
  VirtualPad second("Pad B", 0x045E, 2);
  pump();
  std::vector<Entity> before = gamepads();
  ASSERT_EQ(before.size(), 2u);

  // Held while the pad is unplugged, so no release is ever sent for it.
  first->set_button(SDL_CONTROLLER_BUTTON_A, true);
  pump();
  first.reset();
  pump();
  // The list holds connected pads only, while the entity of the unplugged one stays in the world,
  // waiting for it.
  EXPECT_THAT(gamepads(), ElementsAre(before[1]));
  EXPECT_TRUE(world_.contains(before[0]));

  // A different pad is plugged in before the first returns, so the old entity cannot simply go to
  // whichever pad connects next; it has to be matched to the device.
  VirtualPad third("Pad C", 0x0E6F, 3);
  first = std::make_unique<VirtualPad>("Pad A", 0x054C, 1);
  pump();
  std::vector<Entity> after = gamepads();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(state(before[0]).name, "Pad A");
  // The button held when the pad went away is not held any more.
  EXPECT_TRUE(state(before[0]).buttons.none_pressed());
  EXPECT_EQ(state(after[2]).name, "Pad C");
}

TEST_F(GamepadTest, RumbleRequestsReachTheMotors) {
  VirtualPad pad("Pad", 0x054C);
  pump();
  Entity e = gamepads().at(0);

  // The time given to update_rumble is the current time, not a step. This request starts at 0s and
  // so runs until 10s.
  rumble(GamepadRumbleRequest::add(e, 10s, {0.5f, 0.25f}));
  platform_->update_rumble(world_, 0s);
  // Strengths scale to 16 bits and round: 0.5 times 65535 is 32767.5, sent as 32768, and 0.25
  // gives 16383.75, sent as 16384.
  EXPECT_THAT(pad.rumbles(), ElementsAre(Pair(32768, 16384)));

  // Overlapping rumbles add up, each motor at most at full strength.
  rumble(GamepadRumbleRequest::add(e, 2s, {0.75f, 0.25f}));
  platform_->update_rumble(world_, 1s);
  // The first motor's 0.5 + 0.75 is cut to 1, and the second's 0.25 + 0.25 makes 0.5.
  EXPECT_EQ(pad.rumbles().back(), Levels(65535, 32768));

  // Nothing new: nothing sent.
  std::size_t sent = pad.rumbles().size();
  platform_->update_rumble(world_, 2s);
  EXPECT_EQ(pad.rumbles().size(), sent);

  // The short one has run out; the long one goes on.
  platform_->update_rumble(world_, 3s);
  // The second rumble began at 1s for 2s, so it is already over at exactly 3s.
  EXPECT_EQ(pad.rumbles().back(), Levels(32768, 16384));

  rumble(GamepadRumbleRequest::stop(e));
  platform_->update_rumble(world_, 4s);
  // Stopping sends explicit zero levels; the motors are not left to run out by themselves.
  EXPECT_EQ(pad.rumbles().back(), Levels(0, 0));

  // Stop then add in one batch: the add wins.
  rumble(GamepadRumbleRequest::add(e, 10s, {0.2f, 0.0f}));
  rumble(GamepadRumbleRequest::stop(e));
  rumble(GamepadRumbleRequest::add(e, 10s, {1.0f, 0.0f}));
  // These levels last until 15s, so the update at 20s below has to send zeros.
  platform_->update_rumble(world_, 5s);
  EXPECT_EQ(pad.rumbles().back(), Levels(65535, 0));

  // Everything has run out.
  platform_->update_rumble(world_, 20s);
  EXPECT_EQ(pad.rumbles().back(), Levels(0, 0));
}

TEST_F(GamepadTest, OddRumbleRequestsAreClampedOrDropped) {
  VirtualPad pad("Pad", 0x054C);
  pump();
  Entity e = gamepads().at(0);
  float nan = std::numeric_limits<float>::quiet_NaN();

  rumble(GamepadRumbleRequest::add(Entity{42, 0}, 10s, {1.0f, 1.0f}));  // not a gamepad
  rumble(GamepadRumbleRequest::add(e, 0s, {1.0f, 1.0f}));               // no duration
  rumble(GamepadRumbleRequest::add(e, -1s, {1.0f, 1.0f}));
  platform_->update_rumble(world_, 0s);
  // Dropped requests send nothing at all, not even a pair of zeros.
  EXPECT_THAT(pad.rumbles(), IsEmpty());

  rumble(GamepadRumbleRequest::add(e, 10s, {nan, 7.0f}));
  rumble(GamepadRumbleRequest::add(e, 10s, {-3.0f, 0.0f}));
  platform_->update_rumble(world_, 0s);
  // NaN counts as 0 and 7 is cut to 1. The negative strength becomes 0, so it cannot take anything
  // away from another rumble.
  EXPECT_THAT(pad.rumbles(), ElementsAre(Pair(0, 65535)));

  // The longest duration there is runs on rather than wrapping into the past.
  rumble(GamepadRumbleRequest::stop(e));
  rumble(GamepadRumbleRequest::add(e, std::chrono::nanoseconds::max(), {1.0f, 0.0f}));
  platform_->update_rumble(world_, 5s);
  platform_->update_rumble(world_, 3600s);
  // Just two sends: an hour later the level is still the same, so the second update adds nothing.
  EXPECT_THAT(pad.rumbles(), ElementsAre(Pair(0, 65535), Pair(65535, 0)));
}

TEST_F(GamepadTest, GamepadsCanBeLeftOut) {
  start({.gamepads = false, .vulkan = false});
  // The platform was started without gamepads, so the test brings up the joystick subsystem that
  // virtual pads need. With a real pad attached and pressed, an empty list then shows that the
  // platform ignores it.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  {
    // The pad lives in its own block so that it is destroyed before the joystick subsystem is shut
    // down.
    VirtualPad pad("Pad", 0x054C);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    EXPECT_THAT(gamepads(), IsEmpty());
    EXPECT_FALSE(platform_->gamepads_enabled());
    rumble(GamepadRumbleRequest::add(Entity{0, 0}, 10s, {1.0f, 1.0f}));
    platform_->update_rumble(world_, 0s);
    EXPECT_THAT(pad.rumbles(), IsEmpty());
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
}  // namespace zef::engine
