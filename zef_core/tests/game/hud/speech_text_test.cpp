#include "zef/core/game/hud/speech_text.hpp"

#include <gtest/gtest.h>

#include "hud_fixture.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;
using hud_test::text_def;

// A HUD whose text resource holds message 2 (two lines in font F3, first
// float 1.5) and whose name list holds the font names backwards.
Game speech_game() {
  Game game = hud_game();
  formats::TextRom& rom = *game.hud.text;
  rom.definitions = {text_def({"zero"}), text_def({}, 40), text_def({"HELLO.", "BYE"}, 3)};
  const float scale = 1.5F;
  std::memcpy(rom.definitions[2].extra_bytes.data(), &scale, 4);
  game.hud.names = std::vector<std::string>{"F11", "F10", "F9", "F8", "F7", "F6",
                                            "F5",  "F4",  "F3", "F2", "F1", "F0"};
  return game;
}

TEST(SpeechText, MessagesAreTheTextDefinitionsByNumber) {
  const Game game = speech_game();
  const std::optional<hud::SpeechMessage> m = hud::find_speech_message(game.hud, 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->lines, (std::vector<std::string>{"HELLO.", "BYE"}));
  EXPECT_EQ(m->speaker, 8U);  // "F3" in the name list
  EXPECT_EQ(m->duration, 1.5F);

  // A font index past the font names, or no name list: no speaker.
  EXPECT_EQ(hud::find_speech_message(game.hud, 1)->speaker, std::nullopt);
  Game unnamed = speech_game();
  unnamed.hud.names.reset();
  EXPECT_EQ(hud::find_speech_message(unnamed.hud, 2)->speaker, std::nullopt);

  for (const std::int32_t missing : {-1, 3}) {
    EXPECT_EQ(hud::find_speech_message(game.hud, missing), std::nullopt) << missing;
  }
  Game untexted = speech_game();
  untexted.hud.text.reset();
  EXPECT_EQ(hud::find_speech_message(untexted.hud, 2), std::nullopt);
}

TEST(SpeechText, TheLineIsRevealedAsFarAsTheBudgetGoes) {
  struct Case {
    std::int32_t revealed;
    bool whole;
    const char* shown;
  };
  // Letters take 1.75 of the budget; the full stop 3.75.
  const Case cases[] = {
      {0, false, nullptr}, {4, false, "HEL"}, {8, false, "HELLO"}, {9, true, "HELLO."}};
  for (const Case& c : cases) {
    Game game = speech_game();
    EXPECT_EQ(hud::show_speech_line(game.hud, 1.0F, "HELLO.", 8, c.revealed, 16), c.whole)
        << c.revealed;
    if (c.shown == nullptr) {
      EXPECT_TRUE(game.hud.texts.empty());
      continue;
    }
    ASSERT_EQ(game.hud.texts.size(), 2U) << c.revealed;  // shadow, then the line
    const TextItem& line = game.hud.texts[1];
    EXPECT_EQ(line.text, c.shown);
    EXPECT_EQ(line.font, 8U);
    EXPECT_EQ(line.y, 16);
  }
  Game game = speech_game();
  ASSERT_TRUE(hud::show_speech_line(game.hud, 2.0F, "A", std::nullopt, 9, 16));
  EXPECT_EQ(game.hud.texts[1].font, 0U);
  EXPECT_EQ(game.hud.texts[1].scale_x, 2.0F);
}

}  // namespace
}  // namespace zef::core
