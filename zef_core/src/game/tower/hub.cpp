// The tower's per-frame pass and its hub state machine: the sounds, fades and
// messages that follow a delivered shard or rune.

#include <algorithm>

#include "zef/core/game/event.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/game/tower.hpp"
#include "zef/core/game/tower/progress.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::tower {

namespace {

constexpr std::int32_t kTowerWorld = 13;
constexpr std::int32_t kFadeFrames = 180;
constexpr std::int32_t kFadeBase = 100;
constexpr std::int32_t kLastNamedState = 36;
constexpr std::int32_t kIdleFrames = 5;
constexpr std::int32_t kShardSound = 22;
constexpr std::int32_t kRuneSound = 0xE00A3;
constexpr float kStateMessage = 2.0F;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint8_t kInvisible = 255;
constexpr std::uint8_t kRune13Trigger = 255;

bool camera_idle(const Game& game) {
  return game.globals.trig_cam_delay < kIdleFrames && game.trigger_cam.hold_time < kIdleFrames;
}

void sound(Game& game, std::int32_t id) {
  if (!game.sound.tables) return;
  game.events.emplace_back(
      event::Sound{.id = id, .position = std::nullopt, .volume = 255, .priority = 10, .pan = 127});
}

void fade_to(TowerState& t, std::int32_t state) {
  t.hub_state = kFadeBase + state;
  t.hub_state_timer = kFadeFrames;
}

// Makes portal `code` the item fade target, hidden at first.
void fade_portal(Game& game, std::int16_t code) {
  TowerState& t = game.tower;
  const std::optional<std::size_t> portal = find_portal_item(game, code);
  t.fade_item_on = portal ? 1 : 0;
  t.fade_item = portal.value_or(game.items.instances.size());
  if (portal) game.items.fade_map[*portal] = kInvisible;
}

void fade_step(Game& game) {
  TowerState& t = game.tower;
  t.hub_state_timer -= game.globals.vb_elapsed;
  if (t.hub_state_timer <= 0) {
    t.hub_state -= kFadeBase;
    t.hub_state_timer = 0;
  }
  const std::int32_t v = t.hub_state_timer * 255 / kFadeFrames;
  if (t.fade_node_on == 1) set_node_fade(game, true, t.fade_node, v);
  if (t.fade_item_on != 0) {
    game.items.fade_map[t.fade_item] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
  }
}

}  // namespace

StepError hub_state_step(Game& game) {
  TowerState& t = game.tower;
  const std::int32_t run = game.trigger_cam.hold_time;
  switch (t.hub_state) {
    case 0:
      return std::nullopt;
    case 10:
    case 14:
      if (run < 250) {
        sound(game, kShardSound);
        ++t.hub_state;
      }
      return std::nullopt;
    case 11:
      if (!camera_idle(game)) return std::nullopt;
      fade_portal(game, 0x500);
      if (const std::optional<std::size_t> ray = find_node(game, "L1XPLIGHTRAY01")) {
        t.fade_node_on = 1;
        t.fade_node = *ray;
        clear_node_flag_at(game, *ray, kHidden);
        set_node_fade(game, true, *ray, kInvisible);
      } else {
        t.fade_node_on = 0;
      }
      fade_to(t, 16);
      return std::nullopt;
    case 15:
    case 16:
    case 25:
    case 26:
    case 36:
      if (!camera_idle(game)) return std::nullopt;
      start_message(game, t.hub_state > 16 ? t.hub_state + 100 : t.hub_state, kStateMessage);
      t.hub_state = 0;
      return std::nullopt;
    case 20:
    case 22:
    case 24:
    case 30:
    case 32:
      if (run < (t.hub_state >= 30 ? 220 : 250)) {
        sound(game, kRuneSound);
        ++t.hub_state;
      }
      return std::nullopt;
    case 21:
      fade_portal(game, 0x600);
      if (!camera_idle(game)) return std::nullopt;
      t.fade_node_on = 0;
      fade_to(t, 26);
      return std::nullopt;
    case 23:
    case 33:
      t.hub_state = 0;
      return std::nullopt;
    case 31:
      if (!camera_idle(game)) return std::nullopt;
      if (StepError e = fire_special_trigger(game, kRune13Trigger, false)) return e;
      fade_portal(game, 0x803);
      t.fade_node_on = 0;
      fade_to(t, kLastNamedState);
      return std::nullopt;
    default:
      break;
  }
  if (t.hub_state < 0) {
    t.hub_state = 0;
  } else {
    fade_step(game);
  }
  return std::nullopt;
}

StepError do_tower(Game& game, bool setup) {
  Globals& g = game.globals;
  if (g.cur_world != kTowerWorld) return std::nullopt;
  if (g.start_of_stage != 0 || g.cam_wait != 0) return std::nullopt;
  if (StepError e = hub_state_step(game)) return e;
  if (g.trig_cam_active != 0 || g.paused != 0) return std::nullopt;
  if (setup) return arrive_shards_and_runes(game);
  return std::nullopt;
}

}  // namespace zef::core::tower
