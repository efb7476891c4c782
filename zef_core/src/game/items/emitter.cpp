// Sound emitters and music zones (kind 13).

#include <algorithm>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

constexpr std::size_t kRadius = 240;       // f32
constexpr std::size_t kHandle = 244;       // i32, negative silent
constexpr std::size_t kZone = 252;         // i16, 1 and up a music zone
constexpr std::size_t kPlayState = 254;    // i16: 0 idle, negative just started, 1 playing
constexpr std::size_t kFlags = 256;        // i16
constexpr std::size_t kVolumeScale = 152;  // level record f32
constexpr std::int16_t kMaxSerial = 0x3FFF;
constexpr std::int32_t kQuietVolume = 16;
constexpr float kFullGainRadius = 2.0F;

}  // namespace

// Handles one item per update. An item with a zone number competes for the music zone and leaves
// early; the rest work out a gain from the nearest player's distance and start, keep or stop their
// sound through events. The matrix is refreshed before the position is read, so an emitter on an
// animated node is measured from the node's current place.
StepError update_sound_emitter(Game& game, std::size_t index, std::array<std::int32_t, 2>& zone) {
  ItemState& s = game.items;
  if (index < s.anim_nodes.size() && s.anim_nodes[index]) {
    collision::Outcome<Mat4> m = collision::node_world_matrix(
        game.collision.world, static_cast<std::size_t>(*s.anim_nodes[index]));
    if (!m) return "sound item node: " + std::string(m.error());
    items::set_instance_matrix(s.instances[index], *m);
  }
  ItemInstance& it = s.instances[index];
  const Vec3 position = items::instance_position(it);
  std::expected<float, std::string> near = nearest_player_distance(game, position);
  if (!near) return std::move(near.error());
  const float n = *near;
  const float radius = it.f32_at(kRadius);
  const std::int16_t z = it.i16_at(kZone);
  if (z >= 1) {
    // The caller's zone carries over between calls, so the highest zone number in range wins and a
    // tie keeps the earlier item. Zone 3 is stored as 2, next to its flags.
    if (radius > n && zone[0] < z - 1) zone = {z - 1, it.i16_at(kFlags)};
    return std::nullopt;
  }

  const std::int16_t state = it.i16_at(kPlayState);
  // True just for the negative, freshly started state; state 1 does not count here.
  const bool playing = state < 0;
  float gain = 1.0F;
  Exact x;
  // Inside the radius the gain is 1, then it falls in a straight line to 0 at one and a half
  // radii: radius 10 and distance 12.5 give (15 - 12.5) * 2 / 10 = 0.5. A radius of 2 or less
  // keeps full gain at any distance, which also keeps zero out of the division.
  if (!(radius <= kFullGainRadius || radius > n)) {
    gain = x.div(x.mul(x.sub(x.mul(1.5F, radius), n), 2.0F), radius);
    if (x.failed) return errors::numeric_domain();
  }
  // A freshly started sound passes this test even at zero gain, so it reaches state 1 first and is
  // stopped an update later.
  if (!playing && gain <= 0.0F) {
    if (state != 0) {
      game.events.emplace_back(event::ItemSoundStop{.slot = index});
      it.set_i16(kPlayState, 0);
    }
    return std::nullopt;
  }
  const std::int32_t handle = it.i32_at(kHandle);
  if (handle < 0) {
    if (playing) it.set_i16(kPlayState, 0);
    return std::nullopt;
  }
  const Globals& g = game.globals;
  const float v = x.mul(x.mul(gain, 224.0F), game.level_record.f32_at(kVolumeScale));
  if (x.failed) return errors::numeric_domain();
  std::int32_t volume = collision::detail::sat(v);
  const bool hub_message = g.cur_world == kTowerWorld && game.tower.message_timer > 0.0F;
  // These conditions replace the computed volume, so a fainter sound is raised to 16 too.
  if (hub_message || g.trig_cam_active != 0 || game.extra.stop_time != 0) volume = kQuietVolume;
  if (g.game_mode == game_mode::kInLevel || g.game_mode == game_mode::kTransition ||
      g.end_of_stage != 0) {
    game.events.emplace_back(event::ItemSoundStop{.slot = index});
    it.set_i16(kPlayState, 0);
    return std::nullopt;
  }
  volume = std::max(volume, 0);
  // Here the quiet volume 16 becomes 64, and anything from 64 up is held at 255.
  if (g.cur_world == 12 && g.cur_level == 0) volume = std::clamp(4 * volume, 64, 255);
  const std::int16_t flags = it.i16_at(kFlags);
  if (state <= 0) {
    // A start takes two updates: 0 becomes a negative serial, then that becomes 1. With sound
    // tables loaded, both send the sound event; state 1 sends no more.
    if (playing) {
      it.set_i16(kPlayState, 1);
    } else {
      std::int16_t& serial = s.runtime.emitter_serial;
      // Runs from 1 to 0x3FFF and back to 1, so the negated serial is never 0, which would read as
      // idle.
      serial = serial >= kMaxSerial ? 1 : static_cast<std::int16_t>(serial + 1);
      it.set_i16(kPlayState, static_cast<std::int16_t>(-serial));
    }
    if (game.sound.tables) {
      std::expected<std::int32_t, std::string> pan =
          sound::pan_for(game, sound::request_at(position));
      if (!pan) return std::move(pan.error());
      game.events.emplace_back(event::ItemSound{.slot = index,
                                                .id = handle,
                                                .volume = volume,
                                                .position = position,
                                                .priority = (flags & 2) != 0 ? 3 : 112,
                                                .pan = *pan});
    }
  }
  if ((flags & 1) != 0) {
    const float until = x.add(g.time, 0.5F);
    // Full gain dips the music to 0.5, half gain to 0.75. The deadline is pushed on at each
    // audible update, so the dip outlasts the sound by 0.5.
    const float level = x.sub(1.0F, x.mul(gain, 0.5F));
    if (x.failed) return errors::numeric_domain();
    game.music_dip_until = until;
    game.music_dip_factor = level < 0.0F ? 0.0F : std::clamp(level, 0.2F, 1.0F);
  }
  return std::nullopt;
}

}  // namespace zef::core::item_runtime
