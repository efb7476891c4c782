/*
 * Puts parts of the game into their starting state and offers small steps for running it: the
 * tower wizard, the boss, the lighting, node collision and a frame without players. Each routine
 * works directly on the Game passed in. Those that can fail return a StepError, and the matrix and
 * spawn work is delegated to callbacks supplied by the caller.
 */
#include "zef/core/game/setup/setup_routines.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::setup {

namespace {

// The level record's fade scale (f32) and the length that holds it.
constexpr std::size_t kLevelFadeScale = 236;
// The f32 at 236 occupies bytes 236 to 239, so a record must have at least 240 bytes.
constexpr std::size_t kLevelFadeScaleEnd = 240;

}  // namespace

HudState default_hud_state() {
  return HudState{};
}

SetupBlock default_setup_block() {
  return SetupBlock{};
}

// The wizard stands at the first lookout of column 0, or at the identity pose if there is none.
// The matrix is computed first, so a failing callback leaves game.tower unchanged.
StepError init_tower_wizard(Game& game, std::vector<SequenceWord> gwiz,
                            std::optional<std::vector<SequenceWord>> wizard,
                            ObjectMatrixFn object_matrix) {
  Mat4 pose = kIdentity4;
  const auto column0 =
      std::ranges::find_if(game.lookouts, [](const Lookout& l) { return l.column == 0; });
  if (column0 != game.lookouts.end()) {
    auto m = object_matrix(PlacedObject{.position = column0->position, .angles = column0->angles});
    if (!m) return std::move(m.error());
    pose = *m;
  }

  TowerState& t = game.tower;
  // A channel with no sequence chosen and its ended flags set, so the idle animation begins
  // stopped.
  AnimChannel stopped;
  stopped.sequence = -1;
  stopped.running_sequence = -1;
  stopped.flags = anim_flag::kEndedMask;
  stopped.state = 0;
  t.idle_channel = HubIdleChannel{};
  t.idle_channel.sequences = std::move(gwiz);
  t.idle_channel.channel = stopped;
  t.idle_channel.placement = pose;
  t.message_channel = HubMessageChannel{};
  t.message_channel.sequences = std::move(wizard);
  t.greet_player = 0;
  t.message_timer = 0.0F;
  t.message_frames = 0;
  t.message_kind = -1;
  t.message_delay = 60;
  t.message_speech = -1;
  t.text_line = 0;
  t.text_line_start = 0;
  t.text_line_wait = 60;
  t.greet_effect = {-1, -1};
  t.hub_state = 0;
  t.intro_done = 0;
  return std::nullopt;
}

// The boss position is taken from the locator's translation, elements 12 to 14, even if no critter
// is spawned.
StepError add_boss(Game& game, const Mat4& locator, SpawnCritterFn spawn) {
  game.enemies.boss.position = {locator[12], locator[13], locator[14]};
  // Cleared before the early return and the spawn, so that neither leaves an old instance behind.
  game.extra.boss_crit_inst = 0;
  if (!game.critters.spawns[kBossSpawnRow][0]) return std::nullopt;
  auto spawned = spawn(game, kBossSpawnRow, locator);
  if (!spawned) return std::move(spawned.error());
  // Stored as the index plus one, because 0 means no instance: a spawn at index 4 is stored as 5.
  if (*spawned) game.extra.boss_crit_inst = static_cast<std::int32_t>(**spawned + 1);
  return std::nullopt;
}

void init_lighting(Game& game) {
  // A level record too short to hold the scale falls back to 1.
  game.fade_scale = game.level_record.size() < kLevelFadeScaleEnd
                        ? 1.0F
                        : game.level_record.f32_at(kLevelFadeScale);
  game.stage_end_fade = 1.0F;
  game.fade_level = 0.0F;
  game.stage_end_start = 0.0F;
  game.fade_out = 0.0F;
  game.fade_out_level = 0.0F;
  game.lighting.lightning.clear();
  game.lighting.flash_end = 0.0F;
  game.lighting.flash_intensity = 0.0F;
  // Comes last so that the fade is computed from the values just reset.
  mod::update_fade(game);
}

// Copies one node's words and flags from the item state to the collision world. It must be called
// again after either changes, since the world holds its own copies.
void sync_node_collision(Game& game, std::size_t node) {
  const ItemState& items = game.items;
  CollisionWorld& world = game.collision.world;
  ZEF_ASSERT(node < items.object_words.size() && node < items.node_flags.size() &&
                 node < world.node_flags.size() && node < world.node_flag_bytes.size(),
             "world node " + std::to_string(node));
  world.node_flags[node] = static_cast<std::uint32_t>(items.object_words[node]);
  world.node_flag_bytes[node] = items.node_flags[node];
  const bool animated = std::ranges::any_of(game.collision.world_anims.entries,
                                            [node](const WorldAnim& a) { return a.node == node; });
  // Heights are copied only for nodes listed in the world animations, so the height arrays need to
  // cover just those nodes.
  if (animated) {
    ZEF_ASSERT(node < items.node_heights.size() && node < world.node_heights.size(),
               "animated world node " + std::to_string(node));
    world.node_heights[node] = items.node_heights[node];
  }
}

void sync_collision_all(Game& game) {
  items::sync_collision(game, game.collision.world);
}

std::vector<ProfileEntry> tick_without_players(Game& game, const EnemyVisibilityTest* view_test) {
  // Reports success without touching the game, so the rest of the frame runs as usual.
  const PlayersCallback no_players = [](Game&) -> StepError { return std::nullopt; };
  return mod::do_frame(game, view_test, no_players);
}

}  // namespace zef::core::setup
