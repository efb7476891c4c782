/*
 * Puts each player's ground piece at the player's x and z and decides whether it shows. Where the
 * water is higher than the floor, the piece lies on the water and its children take the SPLASH
 * image as overlay; on dry ground it lies on the floor and shows only while the shadows setting is
 * off. Nothing happens until PlayState, Settings and LookOverrides all exist. Overlays are written
 * in one pass after the pieces are placed.
 */
#include "zef/client/scene/player_splash.hpp"

#include <optional>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

namespace pf = core::player_field;

constexpr std::size_t kWaterHeight = 2212;  // f32: the water surface under the player
constexpr float kAboveGround = 0.1f;

// Player 0 counts as joined whatever the mask holds; for the others bit n of active_players
// decides, so a mask of 0x4 admits player 2 and not player 1.
bool joined(const core::Game& game, std::uint64_t player) {
  return player == 0 || ((game.globals.active_players >> player) & 1) != 0;
}

bool absent(std::int32_t play_state) {
  return play_state == 0 || play_state == 5 || play_state == 11;
}

}  // namespace

void update_player_splash(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  const auto* settings = world.get_resource<client::Settings>();
  if (play == nullptr || settings == nullptr || world.get_resource<LookOverrides>() == nullptr) {
    return;
  }
  std::optional<engine::ImageHandle> splash;
  if (const auto* packages = world.get_resource<PackageAssetMap>()) {
    // A missing package or image leaves splash empty: pieces are still placed and shown, only
    // without the overlay.
    if (const auto powerups = packages->packages.find("POWERUPS");
        powerups != packages->packages.end()) {
      if (const auto found = powerups->second.images_by_name.find("SPLASH");
          found != powerups->second.images_by_name.end()) {
        splash = found->second;
      }
    }
  }
  // Collected before the main loop because that loop may insert a Transform, which would change
  // the entities under a running query.
  std::vector<std::pair<engine::Entity, std::uint64_t>> pieces;
  for (auto [e, shadow] : world.query<engine::Entity, const PlayerShadow&>()) {
    pieces.emplace_back(e, shadow.player);
  }
  std::vector<engine::Entity> splashed;
  for (const auto& [e, player] : pieces) {
    ZEF_ASSERT(player < play->game.players.size(), "ground piece of no player");
    const core::PlayerRecord& record = play->game.players[player];
    const float floor = record.f32_at(pf::kFloorHeight);
    const float water = record.f32_at(kWaterHeight);
    const bool in_water = water > floor;
    if (!joined(play->game, player) || absent(record.i32_at(pf::kPlayState)) ||
        (!in_water && settings->shadows)) {
      engine::set_visibility(world, e, engine::Visibility::kHidden);
      continue;
    }
    const engine::Vec3 at(record.f32_at(pf::kTranslation),
                          (in_water ? water : floor) + kAboveGround,
                          record.f32_at(pf::kTranslation + 8));
    // A piece without a Transform gets one here; an existing one is written only when the position
    // differs, so a player standing still causes no write.
    if (const engine::Transform* transform = world.get<engine::Transform>(e)) {
      if (transform->translation != at) world.get_mut<engine::Transform>(e)->translation = at;
    } else {
      world.insert(e, engine::Transform::from_translation(at));
    }
    engine::set_visibility(world, e, engine::Visibility::kInherited);
    if (in_water && splash) {
      if (const auto* children = world.get<engine::Children>(e)) {
        splashed.insert(splashed.end(), children->begin(), children->end());
      }
    }
  }
  if (splashed.empty()) return;
  auto& looks = world.get_resource_mut<LookOverrides>()->entries;
  for (const engine::Entity child : splashed) looks[child].overlay_texture = splash;
}

}  // namespace zef::play
