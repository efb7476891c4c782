/*
 * Starts a clip on an enemy's animation clock and reports whether it really started. The request
 * is timed by the game's clock and animation speed and run through play_anim. A start also updates
 * the clock's sequence and the frame count in the enemy record, which must therefore stay in step.
 */
#include "zef/core/game/enemies/anim_clock.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::enemy_ai {

namespace {

constexpr std::uint8_t kKeyedState = 2;

}  // namespace

std::expected<bool, std::string> play_enemy_clip(Game& game, std::size_t slot, std::uint16_t clip,
                                                 std::int32_t mode) {
  if (slot >= game.enemy_anims.size() || !game.enemy_anims[slot])
    return std::unexpected(std::string("enemy animation clock not initialised"));
  EnemyAnim& anim = *game.enemy_anims[slot];
  // A clock without a word list counts as having no clips, so the check on the current clip fails.
  const std::vector<SequenceWord> clips = anim.words.value_or(std::vector<SequenceWord>{});
  const auto current = static_cast<std::uint16_t>(anim.sequence);
  if (current >= clips.size()) return std::unexpected(std::string("current clip"));
  if (clip >= clips.size()) return std::unexpected(std::string("requested clip"));

  // Worked on as a copy, so a failed play leaves the stored channel as it was.
  AnimChannel channel = anim.channel;
  const AnimPlay request{.mode = mode,
                         .lead_in = 0.0F,
                         .base_frame_time = 1.0F,
                         .clock = game.globals.atime,
                         .speed = game.globals.anim_time_scale,
                         .sequence = static_cast<std::int16_t>(clip),
                         .start_frame = 0};
  const std::optional<AnimPlayResult> played =
      setup::play_anim(channel, clips[current], clips[clip], request);
  if (!played) return std::unexpected(errors::numeric_domain());

  anim.channel = played->channel;
  // A running channel goes to the keyed state when the key map has an entry for this type and
  // level.
  if (anim.channel.state != 0 &&
      record::find_key(game.anim_key_map, KeyPair{.a = anim.type, .b = anim.level}))
    anim.channel.state = kKeyedState;
  // A request that is not taken up is no error: the channel is still stored, but the sequence
  // keeps naming the clip last started.
  const bool started = (played->events & anim_event::kStarted) != 0;
  if (started) {
    ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot " + std::to_string(slot));
    anim.sequence = static_cast<std::int16_t>(clip);
    game.enemies.records[slot].set_i16(enemy_field::kClipWord, clips[clip].frame_count);
  }
  return started;
}

}  // namespace zef::core::enemy_ai
