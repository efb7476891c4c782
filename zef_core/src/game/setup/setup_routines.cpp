#include "zef/core/game/setup/setup_routines.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::setup {

namespace {

// The level record's fade scale (f32) and the length that holds it.
constexpr std::size_t kLevelFadeScale = 236;
constexpr std::size_t kLevelFadeScaleEnd = 240;

// Item kinds that the touch test looks at.
constexpr std::int32_t kKindKey = 1;
constexpr std::int32_t kKindGate = 8;
constexpr std::int32_t kKindExit = 9;
constexpr std::int32_t kKindExit2 = 11;
// Item instance fields read here.
constexpr std::size_t kItemTaken = 252;      // u32: non-zero once a kind-1 item is taken
constexpr std::size_t kItemGateState = 220;  // u8: 2 or 4 while a gate can be touched

}  // namespace

HudState default_hud_state() {
  return HudState{};
}

SetupBlock default_setup_block() {
  return SetupBlock{};
}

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

StepError add_boss(Game& game, const Mat4& locator, SpawnCritterFn spawn) {
  game.enemies.boss.position = {locator[12], locator[13], locator[14]};
  game.extra.boss_crit_inst = 0;
  if (!game.critters.spawns[kBossSpawnRow][0]) return std::nullopt;
  auto spawned = spawn(game, kBossSpawnRow, locator);
  if (!spawned) return std::move(spawned.error());
  if (*spawned) game.extra.boss_crit_inst = static_cast<std::int32_t>(**spawned + 1);
  return std::nullopt;
}

void init_lighting(Game& game) {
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
  mod::update_fade(game);
}

StepError player_touch_items(Game& game, std::size_t row, const Vec3& motion,
                             const TouchSteps& steps) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  const Vec3 position = record::read_vec3(game.players[row], player_field::kTranslation);
  const float radius = game.players[row].f32_at(player_field::kReach);
  const float reach2 = game.players[row].f32_at(player_field::kReach2);

  auto found = steps.items_in_radius(game.enemies.grid, game, radius, position);
  if (!found) return std::move(found.error());

  const ItemContext query{
      .test = [](std::uint8_t, CollisionWorld&, const ItemContext&) { return false; },
      .count = game.globals.num_in_game_players};
  std::optional<std::uint64_t> best;
  float best_contact = 0.0F;
  for (const std::uint64_t h : *found) {
    ZEF_ASSERT(h < game.items.instances.size(), "item instance " + std::to_string(h));
    const ItemInstance& item = game.items.instances[h];
    const std::uint32_t def = item.u32_at(item_field::kDefIndex);
    ZEF_ASSERT(def < game.items.defs->size(), "item definition " + std::to_string(def));
    const std::int32_t kind = (*game.items.defs)[def].i32_at(item_field::kDefKind);
    if (kind == kKindKey && item.u32_at(kItemTaken) != 0) continue;
    if (kind == kKindGate) {
      const std::uint8_t gate = item.u8_at(kItemGateState);
      if (!((gate == 2 || gate == 4) && (item.u8_at(item_field::kStatus) & 1) != 0)) continue;
    }

    Vec3 base = motion;
    const ItemContact contact = steps.collide_item(game, game.collision.world, query, h, base,
                                                   position, nullptr, radius, reach2);
    if (!contact) return contact.error();
    if (*contact < 0.0F) continue;

    const auto touched = steps.touch_item(game, row, static_cast<std::size_t>(h));
    if (!touched) return touched.error();
    if (*touched != 0 && (kind == kKindExit || kind == kKindExit2)) {
      game.players[row].set_i32(player_field::kTouchedExit, static_cast<std::int32_t>(h + 1));
    }
    if (!best || *contact < best_contact) {
      best = h;
      best_contact = *contact;
    }
  }

  PlayerRecord& player = game.players[row];
  player.set_i32(player_field::kTouched, best ? static_cast<std::int32_t>(*best + 1) : 0);
  const std::int32_t pick_up = player.i32_at(player_field::kPickUp);
  if (pick_up != 0) {
    if (player.i32_at(player_field::kPlayState) == play_state::kInPlay) {
      const ClassData class_data = game.class_data[row];
      const auto index = static_cast<std::uint32_t>(wrapping_sub(pick_up, 1));
      if (StepError e = steps.pick_up_item(game, row, index, class_data)) {
        return e;
      }
    }
    game.players[row].set_i32(player_field::kPickUp, 0);
  }
  return std::nullopt;
}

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
  const PlayersCallback no_players = [](Game&) -> StepError { return std::nullopt; };
  return mod::do_frame(game, view_test, no_players);
}

}  // namespace zef::core::setup
