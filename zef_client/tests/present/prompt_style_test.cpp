/*
 * Exercises pick_prompt_style, which settles the PromptStyle resource from the gamepads in the
 * world, the button prompt setting and an optional restriction on which pads count. The fixture
 * keeps the remembered pad and the restriction beside the world and hands both back in on each
 * frame, so a choice can carry over from one call to the next. In the expected values 1 is the
 * Xbox style and 0 the other one.
 */
#include "zef/client/present/prompt_style.hpp"

#include <gtest/gtest.h>

#include "zef/client/app/resources.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/platform/gamepad.hpp"

namespace zef::play {
namespace {

engine::Gamepad pad(const char* name, std::optional<std::uint16_t> vendor = std::nullopt) {
  engine::Gamepad g;
  g.name = name;
  g.vendor_id = vendor;
  return g;
}

struct Pads {
  engine::World world;
  std::optional<engine::Entity> remembered;
  std::optional<std::string> only;
  engine::Entity xbox;
  engine::Entity sony;

  Pads() {
    world.insert_resource(client::Settings{});
    world.insert_resource(PromptStyle{});
    // The Xbox pad is spawned first so that it has the lower entity, which the tie cases rely on.
    xbox = world.spawn(pad("Xbox Wireless Controller", 0x045E));
    sony = world.spawn(pad("Wireless Controller", 0x054C));
  }
  void press(engine::Entity e) {
    world.get_mut<engine::Gamepad>(e)->buttons.press(engine::GamepadButton::kSouth);
  }
  std::uint8_t frame() {
    pick_prompt_style(world, remembered, only);
    // The new input frame begins after the pick, so a press made before frame() is seen by that
    // one call.
    for (auto [g] : world.query<engine::Gamepad&>()) g.buttons.begin_frame();
    return world.resource<PromptStyle>().style;
  }
};

TEST(ChoosePromptStyle, FollowsTheLastPressedPadLowerEntityFirst) {
  Pads f;
  EXPECT_EQ(f.frame(), 1) << "before a press: the lower entity, the Xbox pad";
  f.press(f.sony);
  EXPECT_EQ(f.frame(), 0);
  EXPECT_EQ(f.frame(), 0) << "kept without presses";
  // The button is still held from the earlier press, so it is let go first to make the next press
  // a new one.
  f.world.get_mut<engine::Gamepad>(f.sony)->buttons.release_all();
  f.press(f.sony);
  f.press(f.xbox);
  EXPECT_EQ(f.frame(), 1) << "both in one frame: the lower entity";
}

TEST(ChoosePromptStyle, UnpluggedPadIsRememberedUntilItComesBack) {
  Pads f;
  f.press(f.sony);
  EXPECT_EQ(f.frame(), 0);
  // Only the component is taken away. The entity stays alive, so the remembered entity matches
  // again once the pad is put back.
  engine::Gamepad unplugged = *f.world.remove<engine::Gamepad>(f.sony);
  EXPECT_EQ(f.frame(), 1) << "the first remaining pad";
  f.world.insert(f.sony, std::move(unplugged));
  EXPECT_EQ(f.frame(), 0) << "replugged: its style without a press";
}

TEST(ChoosePromptStyle, SettingAndAdmission) {
  struct Case {
    client::Prompts setting;
    std::optional<std::string> only;
    bool pads;
    std::uint8_t style;
  };
  const Case cases[] = {
      {client::Prompts::kAuto, std::nullopt, false, 0},  // no gamepad
      {client::Prompts::kAuto, "Nothing", true, 0},      // none admitted
      {client::Prompts::kAuto, "Xbox", true, 1},
      {client::Prompts::kXbox, std::nullopt, false, 1},
      {client::Prompts::kPlayStation, "Xbox", true, 0},
  };
  for (const Case& c : cases) {
    Pads f;
    if (!c.pads) {
      f.world.despawn(f.xbox);
      f.world.despawn(f.sony);
    }
    f.only = c.only;
    // Starts from the opposite style, for example 1 when 0 is expected, so a pick that writes
    // nothing fails the case.
    f.world.resource_mut<PromptStyle>().style = 1 - c.style;
    f.world.resource_mut<client::Settings>().button_prompts = c.setting;
    EXPECT_EQ(f.frame(), c.style) << static_cast<int>(c.setting) << " " << c.only.value_or("-");
  }
}

TEST(ChoosePromptStyle, SameStyleIsNotWrittenAgain) {
  Pads f;
  auto changed =
      engine::make_system([](engine::Res<PromptStyle> style) { return style.is_changed(); });
  f.frame();
  // The first run only sets the point from which the system measures later changes, so its result
  // is dropped.
  changed->run(f.world);
  f.frame();
  EXPECT_FALSE(changed->run(f.world));
  f.world.resource_mut<client::Settings>().button_prompts = client::Prompts::kPlayStation;
  f.frame();
  EXPECT_TRUE(changed->run(f.world));
}

}  // namespace
}  // namespace zef::play
