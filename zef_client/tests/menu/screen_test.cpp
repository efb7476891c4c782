/*
 * Pins the printed form of a page, the number of its kind and the ownership of nested back pages.
 * Other menu tests compare pages through this text, so its field order and escapes matter beyond
 * this test.
 */
#include "zef/client/menu/screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zef::client::menu {
namespace {

Screen of(ScreenKind kind) {
  return Screen{std::move(kind)};
}

TEST(MenuScreen, TextFormsListFieldsInTheirOrderWithNestedBackPages) {
  struct Case {
    Screen screen;
    const char* text;
  };
  const Case cases[] = {
      {of(page::PressStart{}), "PressStart"},
      {of(page::Name{.klass = 3, .colour = 2, .name = "Ab\"c\\\n"}),
       "Name { class: 3, colour: 2, name: \"Ab\\\"c\\\\\\n\" }"},
      {of(page::ConfirmQuit{.at = 1, .tower = true}), "ConfirmQuit { at: 1, tower: true }"},
      {of(page::Paused{.tower = false, .at = 2}), "Paused { tower: false, at: 2 }"},
      {of(page::Screen{.saved = {-128, 40},
                       .back = Back(of(page::Options{.at = 4, .back = Back(of(page::Title{}))}))}),
       "Screen { saved: (-128, 40), back: Options { at: 4, back: Title { at: 0 } } }"},
      {of(page::Submenu{.key = "audio_options", .at = 0, .back = Back()}),
       "Submenu { key: \"audio_options\", at: 0, back: PressStart }"},
      {of(page::NetHost{.port = std::string("28\x01", 3)}), "NetHost { port: \"28\\u{1}\" }"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_form(c.screen), c.text);
}

// Samples from both ends and the middle reveal a kind inserted or moved between them, which would
// shift the later numbers.
TEST(MenuScreen, KindNumbersFollowTheFixedOrder) {
  EXPECT_EQ(of(page::PressStart{}).number(), 0U);
  EXPECT_EQ(of(page::NotPorted{}).number(), 4U);
  EXPECT_EQ(of(page::Paused{}).number(), 9U);
  EXPECT_EQ(of(page::Screen{}).number(), 19U);
  EXPECT_EQ(of(page::NetLobby{}).number(), 23U);
}

// The sanitizer tree reports a page freed twice or never.
TEST(MenuScreen, ANestedChainIsCopiedDeepAndFreedOnceWhenReplaced) {
  Screen page = of(page::Options{
      .at = 1,
      .back = Back(of(page::Submenu{.key = "game_options",
                                    .at = 2,
                                    .back = Back(of(page::Paused{.tower = true, .at = 0}))}))});
  Screen copy = page;
  // Replacing the original frees its chain. The copy is read afterwards, so sharing pages with the
  // original would fail here.
  page = of(page::PressStart{});
  EXPECT_EQ(text_form(page), "PressStart");
  EXPECT_EQ(text_form(copy),
            "Options { at: 1, back: Submenu { key: \"game_options\", at: 2, back: Paused { "
            "tower: true, at: 0 } } }");
  copy = std::move(page);
  EXPECT_EQ(text_form(copy), "PressStart");
}

}  // namespace
}  // namespace zef::client::menu
