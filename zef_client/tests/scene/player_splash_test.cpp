/*
 * Runs update_player_splash on a table of cases, each in a new world that holds the resources it
 * reads: the look overrides, the settings, the packages and the play state. A player record is
 * filled by byte offset, and a piece tied to that player gets one mesh child. After a single
 * update the test reads back the piece's visibility and place, then the overlay stored for the
 * child.
 */
#include "zef/client/scene/player_splash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr engine::ImageHandle kSplash{5, 0};

struct Case {
  std::string name;
  std::uint64_t player;
  std::int32_t play_state;
  float floor;
  float water;
  bool shadows;
  bool powerups;
  std::optional<float> height;  // none: hidden
  bool overlay;
};

TEST(PlayerSplash, GroundPieceAndSplash) {
  // Water above the floor shows the piece whatever the shadow setting; dry ground shows it only
  // with shadows off. The expected height is the higher surface plus 0.1, so water 1.5 over floor
  // 0 gives 1.6.
  const std::vector<Case> cases = {
      {"in water with shadows on", 0, 1, 0.0f, 1.5f, true, true, 1.6f, true},
      {"on the ground, shadows off", 0, 1, 2.0f, 0.0f, false, true, 2.1f, false},
      {"on the ground, shadows on", 0, 1, 2.0f, 0.0f, true, true, std::nullopt, false},
      {"in water without POWERUPS", 0, 1, 0.0f, 1.5f, false, false, 1.6f, false},
      {"player 2 not joined", 2, 1, 0.0f, 1.5f, false, true, std::nullopt, false},
      {"player 1 joined", 1, 1, 0.0f, 1.5f, false, true, 1.6f, true},
      {"play state 5", 0, 5, 0.0f, 1.5f, false, true, std::nullopt, false},
      {"play state 11", 0, 11, 2.0f, 0.0f, false, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    world.insert_resource(LookOverrides{});
    client::Settings settings;
    settings.shadows = c.shadows;
    world.insert_resource(settings);
    PackageAssetMap packages;
    if (c.powerups) packages.packages["POWERUPS"].images_by_name["SPLASH"] = kSplash;
    world.insert_resource(std::move(packages));
    PlayState play;
    // One bit per player: player 2 stays hidden although its record is filled like the others.
    play.game.globals.active_players = 0b0011;  // players 0 and 1
    core::PlayerRecord& p = play.game.players[c.player];
    p.set_f32(80, 3.0f);
    // The 9.0 appears in no expected height, which shows that y comes from the floor or water and
    // not from here.
    p.set_f32(84, 9.0f);
    p.set_f32(88, -4.0f);
    p.set_i32(252, c.play_state);
    p.set_f32(2188, c.floor);
    p.set_f32(2212, c.water);
    world.insert_resource(std::move(play));
    const engine::Entity piece =
        world.spawn(PlayerShadow{c.player}, engine::Transform{}, engine::Visibility::kHidden);
    const engine::Entity mesh = world.spawn();
    engine::hierarchy::set_parent(world, mesh, piece);

    update_player_splash(world);
    const engine::Visibility shown = *world.get<engine::Visibility>(piece);
    if (c.height) {
      EXPECT_EQ(shown, engine::Visibility::kInherited);
      EXPECT_EQ(world.get<engine::Transform>(piece)->translation,
                engine::Vec3(3.0f, *c.height, -4.0f));
    } else {
      EXPECT_EQ(shown, engine::Visibility::kHidden);
    }
    const auto& looks = world.resource<LookOverrides>().entries;
    // Overrides are keyed by the mesh child, not the piece. Without the image there is no entry at
    // all, even while the piece is shown.
    EXPECT_EQ(looks.contains(mesh), c.overlay);
    if (c.overlay) {
      EXPECT_EQ(looks.at(mesh).overlay_texture, kSplash);
    }
  }
}

}  // namespace
}  // namespace zef::play
