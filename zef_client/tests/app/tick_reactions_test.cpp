#include "zef/client/app/tick_reactions.hpp"

#include <gtest/gtest.h>

#include "zef/testkit/game_factory.hpp"

namespace zef::play {
namespace {

namespace ev = core::event;

struct Reacted {
  bool hints = false;
  std::string status;
  std::optional<std::string> error;
  std::uint64_t total = 0;
  std::array<std::uint8_t, 4> flags{};
  std::vector<std::size_t> cleared;

  void run(std::vector<core::GameEvent> events, bool clear_fails = false) {
    core::Game game = testkit::make_game();
    react_to_events(game, events, {hints, status, error, total, flags},
                    [&](core::Game&, std::size_t row) -> std::expected<void, std::string> {
                      cleared.push_back(row);
                      if (clear_fails) return std::unexpected("bad record");
                      return {};
                    });
  }
};

TEST(TickReactions, StatusLineTakesTheLastOfTheTick) {
  const struct {
    std::vector<core::GameEvent> events;
    const char* status;
  } cases[] = {
      {{ev::GotIt{0, 3, -5}}, "picked up (kind 3, amount -5)"},
      {{ev::PlayerDied{1}}, "YOU DIED"},
      {{ev::LevelUp{0, 12}}, "LEVEL UP! now level 12"},
      {{ev::GeneratorHit{4, true}}, "generator destroyed"},
      {{ev::GeneratorHit{4, false}}, ""},
      {{ev::PlayerDied{1}, ev::LevelUp{0, -1}}, "LEVEL UP! now level -1"},
  };
  for (const auto& c : cases) {
    Reacted r;
    r.run(c.events);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(TickReactions, TotalsHintsFlagsAndClearing) {
  Reacted r;
  r.run({ev::Exp{0, 5, false}, ev::Exp{1, -2, true}, ev::HintMenu{2},
         ev::PlayerTreeFlags{2, 0x2, true}, ev::PlayerTreeFlags{3, 0x1, true},
         ev::PlayerTreeFlags{4, 0x2, true}, ev::PlayerInactivated{1}, ev::PlayerInactivated{4}});
  EXPECT_EQ(r.total, 3u);
  EXPECT_TRUE(r.hints);
  EXPECT_EQ(r.flags, (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
  EXPECT_EQ(r.cleared, std::vector<std::size_t>{1});  // index 4 is ignored
  EXPECT_FALSE(r.error);

  Reacted failing;
  failing.run({ev::PlayerInactivated{0}}, true);
  EXPECT_EQ(failing.error, "clear_player: bad record");

  Reacted negative;
  negative.run({ev::Exp{0, -2, false}});
  EXPECT_EQ(negative.total, ~std::uint64_t{0} - 1);  // wraps as a u64
}

}  // namespace
}  // namespace zef::play
