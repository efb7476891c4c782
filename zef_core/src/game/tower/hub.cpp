// The tower's per-frame pass and its hub state machine: the sounds, fades and
// messages that follow a delivered shard or rune.

#include <algorithm>

#include "zef/core/errors.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::tower {

namespace {

// Runs the tower's frame while the current world is 13. do_tower advances a running message first,
// then the animation channels and the hub state, and goes on to level greetings, arrivals and
// deliveries only when no camera move, pause or message box is in the way. finish_message picks
// the starting hub state; the states then wait on the camera, play a sound and, on some paths,
// fade a portal in and start a closing message. States 116, 126 and 136 are fades on their way to
// 16, 26 and 36.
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
constexpr std::int32_t kMoveRun = 300;
constexpr float kDeliveryInterval = 3.0F;

AnimPlay channel_request(const Globals& g, std::int32_t mode, std::int16_t sequence) {
  return AnimPlay{.mode = mode,
                  .lead_in = 0.0F,
                  .base_frame_time = 1.0F,
                  .clock = g.atime,
                  .speed = g.anim_time_scale,
                  .sequence = sequence};
}

// The message channel's and the idle channel's animation steps.
StepError advance_channels(Game& game) {
  const Globals& g = game.globals;
  HubMessageChannel& m = game.tower.message_channel;
  if (m.running == 1 && m.sequences && !m.sequences->empty()) {
    const std::vector<SequenceWord>& seq = *m.sequences;
    const SequenceWord& playing = m.index < seq.size() ? seq[m.index] : seq.front();
    const std::optional<AnimPlayResult> r =
        setup::play_anim(m.channel, playing, seq.front(), channel_request(g, 0, 0));
    if (!r) return errors::numeric_domain();
    m.channel = r->channel;
    if ((r->events & anim_event::kStarted) != 0) m.index = 0;
  }
  HubIdleChannel& idle = game.tower.idle_channel;
  if (idle.sequences && idle.current < idle.sequences->size() &&
      idle.next < idle.sequences->size()) {
    const std::vector<SequenceWord>& seq = *idle.sequences;
    const std::optional<AnimPlayResult> r =
        setup::play_anim(idle.channel, seq[idle.current], seq[idle.next],
                         channel_request(g, 2 * idle.mode, static_cast<std::int16_t>(idle.next)));
    if (!r) return errors::numeric_domain();
    idle.channel = r->channel;
    // The start event is handled before the end event, because current has to take over next
    // before next moves on.
    if ((r->events & anim_event::kStarted) != 0) idle.current = idle.next;
    if ((r->events & anim_event::kEnded) != 0) {
      // next runs 0, 1, 2 and back to 0. The welcome's sequence 6 also leads to 0, since 6 + 1 is
      // not below 3, and its mode ends with it.
      idle.next = idle.next + 1 >= 3 ? 0 : static_cast<std::uint16_t>(idle.next + 1);
      idle.mode = 0;
    }
  }
  return std::nullopt;
}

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
  // With no such portal the index is one past the last instance, and fade_item_on = 0 keeps
  // fade_step from using it.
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
  // The timer was set to 0 if it ran out, so the last step writes exactly 0. From 180 frames v
  // starts near 255, is 127 at 90 and ends at 0, which brings a hidden target into view.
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
      // The camera move before this state starts with hold_time 300, so the sound waits until it
      // is under 250. If the camera slot was unset, finish_message has left hold_time at 0 and the
      // sound comes on the next step.
      if (run < 250) {
        sound(game, kShardSound);
        ++t.hub_state;
      }
      return std::nullopt;
    case 11: {
      if (!camera_idle(game)) return std::nullopt;
      const bool second = game.camera.tower_cams.at(tower_cam::kSlots + 4).has_value();
      if (StepError e = camera_to_slot(game, tower_cam::kSlots + (second ? 4 : 3), 0, kMoveRun)) {
        return e;
      }
      fade_portal(game, 0x500);
      if (const std::optional<std::size_t> ray = find_node(game, "L1XPLIGHTRAY01")) {
        t.fade_node_on = 1;
        t.fade_node = *ray;
        // finish_message set this flag. The fade value goes to 255 as the flag is cleared, so the
        // ray comes in along with the portal.
        clear_node_flag_at(game, *ray, kHidden);
        set_node_fade(game, true, *ray, kInvisible);
      } else {
        t.fade_node_on = 0;
      }
      fade_to(t, 16);
      return std::nullopt;
    }
    case 15:
    case 16:
    case 25:
    case 26:
    case 36:
      if (!camera_idle(game)) return std::nullopt;
      // 15 and 16 are message kinds as they stand, while 25, 26 and 36 become 125, 126 and 136,
      // the kinds that kind_text knows.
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
      // Runs on each pass while the camera is busy, so the portal stays at 255 until the next move
      // and its fade begin.
      fade_portal(game, 0x600);
      if (!camera_idle(game)) return std::nullopt;
      if (StepError e = camera_to_slot(game, tower_cam::kSlots, 0, kMoveRun)) return e;
      t.fade_node_on = 0;
      fade_to(t, 26);
      return std::nullopt;
    case 23:
    case 33:
      t.hub_state = 0;
      return std::nullopt;
    case 31:
      if (!camera_idle(game)) return std::nullopt;
      if (StepError e = rune_camera(game, 2)) return e;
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
  TowerState& t = game.tower;
  if (g.cur_world != kTowerWorld) return std::nullopt;
  if (g.game_mode == game_mode::kInPlay) {
    if (t.message_timer > 0.0F && g.start_of_stage == 0 && g.cam_wait == 0) {
      if (StepError e = message_sequence(game)) return e;
    }
    if (StepError e = advance_channels(game)) return e;
  }
  // The animation channels above keep going through a stage start or camera wait; everything from
  // here on is held back.
  if (g.start_of_stage != 0 || g.cam_wait != 0) return std::nullopt;
  if (StepError e = hub_state_step(game)) return e;
  if (g.trig_cam_active != 0 || g.paused != 0 || game.hud.message_box.active != 0) {
    return std::nullopt;
  }
  // message_timer is above 0 while a greeting or message runs, so no new check can start over it.
  if (t.greet_player >= 0 && t.message_timer <= 0.0F) level_up_check(game);
  if (setup) {
    if (StepError e = arrive_shards_and_runes(game)) return e;
  }
  // deliver stamps delivery_time, so after a delivery the next check waits until 3.0 of game time
  // has gone by.
  const ps2fpu::Result since = ps2fpu::add(g.time, -t.delivery_time);
  if (!since) return errors::numeric_domain();
  if (*since >= kDeliveryInterval) return deliver_items(game);
  return std::nullopt;
}

}  // namespace zef::core::tower
