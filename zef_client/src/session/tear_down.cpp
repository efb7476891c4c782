/*
 * Ends a running level and puts the menu back on its title page. The network session ends first,
 * then the scene entities are despawned and the session resources removed, after which sound stops
 * and the menu state is reset. The steps share no locals, only the world passed through them.
 */
#include "zef/client/session/tear_down.hpp"

#include <vector>

#include "zef/engine/query.hpp"

#include "zef/client/app/resources.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/entity_assets.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/session/start_requests.hpp"
#include "zef/client/session/session_helpers.hpp"

namespace zef::play {

void remove_session_resources(engine::World& world) {
  world.remove_resource<PlayState>();
  world.remove_resource<LevelSession>();
  world.remove_resource<PackageStore>();
  world.remove_resource<PackageBindings>();
  // Emptied rather than removed, and not created if absent, so its presence stays as it was.
  if (world.has_resource<PlayerCharacters>()) world.insert_resource(PlayerCharacters{});
}

void despawn_scene_roots(engine::World& world) {
  // Both lists are gathered before the first despawn, so no query runs over a world that is
  // changing.
  const std::vector<engine::Entity> roots =
      collect_entities(world.query<engine::Entity, engine::With<MirrorRoot>>());
  // Level entities outside the roots (the texture animations) go as well.
  const std::vector<engine::Entity> level =
      collect_entities(world.query<engine::Entity, engine::With<LevelEntity>>());
  for (engine::Entity entity : roots) world.despawn(entity);
  for (engine::Entity entity : level) {
    // An entity can be in both lists, or already gone with a root.
    if (world.contains(entity)) world.despawn(entity);
  }
  free_gone_entity_assets(world);
}

void tear_down_level(engine::World& world) {
  end_net_session(world);
  despawn_scene_roots(world);
  remove_session_resources(world);
  // Audio may be absent; the menu resources below are fetched without a check and must exist.
  if (auto* audio = world.get_resource_mut<client::audio::AudioOutput>()) {
    client::audio::stop_all(*audio);
  }
  auto& flags = world.resource_mut<MenuFlags>();
  flags = MenuFlags{};
  world.resource_mut<InLevel>().value = false;
  FrontEnd& front = world.resource_mut<FrontEnd>();
  front.menu.screen = client::menu::Screen{client::menu::page::Title{.at = 0}};
  refresh_slot_list(front);
}

}  // namespace zef::play
