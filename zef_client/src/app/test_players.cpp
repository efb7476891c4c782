/*
 * Adds copies of player 0 to a running level, once, when ZEF_TEST_PLAYERS asks for two or more
 * players. join_test_players handles one slot at a time: it loads the character, fills in clips
 * and class data, clones the record, places the player, marks the slot active, and has spawn_rig
 * build the visible model. Later steps read what earlier ones stored, so their order matters. A
 * failure ends the whole loop, and slots that joined before it stay in the game.
 */
#include "zef/client/app/test_players.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "zef/client/app/harness.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/level_characters.hpp"
#include "zef/client/session/scene_setup.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/player_fx.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/placement.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

// Counts player 0 too, so at most slots 1 to 3 are filled.
constexpr std::uint64_t kMostPlayers = 4;
// This and the next three are byte offsets into the player record, as taken by set_u32.
constexpr std::size_t kIndexWord = 0;
constexpr std::size_t kColourWord = 4;
constexpr std::size_t kMotionWord = 480;
constexpr std::size_t kMotionNextWord = 484;

// The rig of slot `slot` under the first mirror root, with the assets of
// the packages it uses; nothing without a mirror root or the renderer's
// stores.
void spawn_rig(engine::World& world, const LevelData& level, std::size_t slot) {
  std::optional<engine::Entity> mirror;
  for (auto [e] : world.query<engine::Entity, engine::With<MirrorRoot>>()) {
    mirror = e;
    break;
  }
  auto* images = world.get_resource_mut<engine::ImageStore>();
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  if (!mirror || images == nullptr || meshes == nullptr || materials == nullptr) return;
  AssetStores stores{*images, *materials, *meshes};
  // The slot's model must be loaded already, as it is dereferenced without a test.
  // join_test_players returns before this call if it is empty.
  const CharacterModel& model = *world.resource<PlayerCharacters>().slots[slot];
  auto& assets = world.init_resource<PackageAssetMap>();
  const PackageStore& store = world.resource<PackageStore>();
  for (const std::string& name : {model.model_package, model.effects_package}) {
    const auto package = store.packages.find(name);
    // Assets are built once per package name. Copies with the same look reuse them, and a package
    // that is not in the store is passed over.
    if (package != store.packages.end() && !assets.packages.contains(name)) {
      assets.packages.emplace(name, build_package_assets(package->second, stores));
    }
  }
  // The rig's commands are only recorded at first and take effect in queue.apply, so the world is
  // not changed while the rig is being built.
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  build_player_rig(commands, *mirror, slot, model, level.executable, stores);
  queue.apply(world);
}

}  // namespace

void join_test_players(engine::World& world, TestPlayers& state, const EnvLookup& env) {
  if (state.done) return;
  PlayState* play = world.get_resource_mut<PlayState>();
  // Returns without setting done, so the next call tries again until the level has run more than
  // one update.
  if (play == nullptr || play->update_counter <= 1) return;
  // Set before the checks below, so any later return is final and a failed join is not repeated on
  // each call.
  state.done = true;
  const auto text = text_switch(env, "ZEF_TEST_PLAYERS");
  const std::optional<std::uint64_t> wanted = text ? parse_limit(*text) : std::nullopt;
  if (!wanted || *wanted < 2) return;
  const LevelSession* session = world.get_resource<LevelSession>();
  const FrontEnd* front = world.get_resource<FrontEnd>();
  if (session == nullptr || front == nullptr || !world.has_resource<PackageStore>()) return;
  auto level = session_level_data(*session, *front);
  if (!level) {
    play->notice = fmt::format("test player 2: {}", level.error());
    return;
  }
  const LevelEntry& entry = session->levels.at(session->level);
  PackageStore& store = world.resource_mut<PackageStore>();
  PlayerCharacters& characters = world.init_resource<PlayerCharacters>();
  core::Game& game = play->game;
  core::PlayersState& ps = game.player_state;
  // A wish for 9 becomes 4, which runs the loop for slots 1, 2 and 3.
  const std::size_t count = std::min(*wanted, kMostPlayers);
  for (std::size_t slot = 1; slot < count; ++slot) {
    const Appearance look = appearance_of(game.players[0]);
    if (auto loaded =
            load_level_packages(*level, session->packages, entry, store, characters, slot, look);
        !loaded) {
      play->notice = fmt::format("test player {}: {}", slot + 1, loaded.error());
      return;
    }
    const auto& model = characters.slots[slot];
    // Ends the join for the remaining slots as well, not just for this one.
    if (!model) return;
    if (!model->clips.trees.empty())
      ps.anims[slot].clips = core::setup::node_words(model->clips.trees, 0);
    // Class data is optional here: if it fails to load, the slot keeps what it had and the join
    // goes on. The class number is clamped to the last class before the lookup.
    if (auto data = load_class_data(*level, std::min(look.class_number, kLastClass))) {
      Appearances appearances;
      appearances[slot] = CharacterAppearance{model->model_package, model->effects_package};
      const PlayerClassRecord record = player_class_record(
          *level, attach_character_trees(std::move(*data), appearances, store, slot), *model);
      game.class_data[slot] = record.data;
      ps.class_trees[slot] = record.class_tree;
    }
    core::PlayerRecord copy = game.players[0];
    // The clone still carries player 0's index and colour, so both are set to the new slot before
    // the record is stored. The calls that follow are given only the game and the slot, so the
    // record has to be in place by then.
    copy.set_u32(kIndexWord, static_cast<std::uint32_t>(slot));
    copy.set_u32(kColourWord, static_cast<std::uint32_t>(slot));
    game.players[slot] = std::move(copy);
    core::effects::find_weapon_trails(game, slot);
    core::psfx::init_player_fx(game, slot);
    ps.rigs[slot] = ps.rigs[0];
    core::StepError error =
        core::doplayers::place_player_at(game, slot, ps.placement.position, ps.placement.yaw);
    // Each step runs only if none before it has failed, so the first error is the one reported.
    if (!error) error = core::doplayers::place_joining_player(game, slot);
    // Clears the motion words cloned from player 0 before the idle sequence is started for this
    // slot.
    game.players[slot].set_u32(kMotionWord, 0);
    game.players[slot].set_u32(kMotionNextWord, 0);
    if (!error) error = core::doplayers::start_idle_sequence(game, slot);
    if (error) {
      play->error_line = fmt::format("test player {}: {}", slot + 1, *error);
      return;
    }
    core::pad::assign_pad(ps.pads, slot, slot);
    // One bit per slot: slots 1, 2 and 3 give 2, 4 and 8, so three joined players make 14. Bits
    // already set are kept.
    play->test_ports |= 1U << slot;
    game.globals.active_players |= 1 << slot;
    spawn_rig(world, *level, slot);
  }
}

}  // namespace zef::play
