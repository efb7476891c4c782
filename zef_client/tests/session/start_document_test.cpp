// The built-in start document's camera drives the view volume that enemy
// posts open in.

#include "zef/client/session/start_document.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zef/client/config/start_records.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::play {
namespace {

namespace pf = core::player_field;

// A synthetic level whose cameras look down at the floor (pitch 0.6) and a
// post of creature code 29, ready to open, at `post`; the start state's
// camera is the built-in document's.
core::Game level_with_post(const testkit::Float3& post) {
  testkit::SyntheticLevel level;
  level.world = testkit::WorldBuilder{};
  level.world.node({.name = "root", .first_child = 1})
      .node({.name = "door", .position = testkit::kSyntheticDoor, .next_sibling = 2})
      .node({.name = "lift", .position = testkit::kSyntheticLift});
  testkit::add_synthetic_world_records(level.world, 0.6F);
  level.world.item_def({.name = "POST", .kind = core::item_kind::kPost, .radius = 1.0F})
      .item_instance({.def_index = 1, .first_vector = post});

  auto document = builtin_start_document(std::vector<std::uint8_t>(512, 0));
  EXPECT_TRUE(document) << document.error();
  auto camera = client::start_camera_from_json((*document)["camera"]);
  EXPECT_TRUE(camera) << camera.error();
  level.start.camera = *camera;
  level.start.extra.mode_950 = 3;

  auto built = core::setup::build_game(level.input());
  EXPECT_TRUE(built.has_value()) << built.error().display();
  core::Game game = std::move(*built);
  // One player in play at the start, the camera following it.
  core::PlayerRecord& p = game.players[0];
  p.set_i32(pf::kPlayState, 1);
  for (std::size_t k : {pf::kTranslation, pf::kPosition, pf::kSavedPosition}) {
    for (std::size_t a = 0; a < 3; ++a) p.set_f32(k + 4 * a, testkit::kSyntheticStartPosition[a]);
  }
  for (core::ItemInstance& it : game.items.instances) {
    if (!core::items::instance_is_live(it)) continue;
    it.set_i16(240, 29);  // creature code
    it.set_i32(248, 1);   // allowed to open
    it.set_i16(258, -1);  // no linked item
  }
  return game;
}

std::optional<std::size_t> post_index(const core::Game& game) {
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    if (core::items::instance_is_live(game.items.instances[i]) &&
        core::items::def_kind(core::items::instance_def(game.items, i)) == core::item_kind::kPost) {
      return i;
    }
  }
  return std::nullopt;
}

// The client's level start and its first ticks: the camera's view reaches the
// ambush trigger, and a post beside the player opens while one behind the
// camera waits.
TEST(StartDocument, ThePlayersPostOpensUnderACameraLookingDown) {
  const testkit::Float3 start = testkit::kSyntheticStartPosition;
  const struct {
    const char* what;
    testkit::Float3 post;
    bool opens;
  } cases[] = {
      {"beside the player", {start[0] + 2.0F, 0.0F, start[2]}, true},
      {"at the player's feet", {start[0], 0.0F, start[2] + 1.0F}, true},
      {"far behind every camera", {start[0], 0.0F, -90.0F}, false},
  };
  for (const auto& c : cases) {
    core::Game game = level_with_post(c.post);
    const std::optional<std::size_t> post = post_index(game);
    ASSERT_TRUE(post.has_value()) << c.what;
    ASSERT_EQ(core::camera::init_level_camera(game), std::nullopt) << c.what;
    const core::PlayersCallback players = [](core::Game&) { return core::StepError{}; };
    // Ticks through the title banner and the camera's zoom in to the
    // player; then the ambush step reads the view the camera left.
    int after = 0;
    for (int tick = 0; tick < 600 && after < 5; ++tick) {
      core::mod::do_frame(game, nullptr, players);
      if (game.globals.start_of_stage == 0) ++after;
    }
    ASSERT_EQ(after, 5) << c.what;
    std::string errors;
    for (const auto& [text, count] : game.step_errors) errors += text + "\n";
    ASSERT_EQ(game.camera.snapshot.valid, 1) << c.what << "\n" << errors;
    ASSERT_EQ(core::item_runtime::update_ambush(game, *post), std::nullopt) << c.what;
    const core::ItemInstance& it = game.items.instances[*post];
    EXPECT_EQ((it.u16_at(core::item_field::kStatus) & 1) != 0, c.opens) << c.what << "\n" << errors;
  }
}

}  // namespace
}  // namespace zef::play
