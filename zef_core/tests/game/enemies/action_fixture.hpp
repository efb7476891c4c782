// Enemy models with one clip per action, for the action machine tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::action_fixture {

inline constexpr std::int32_t kActionCount = 33;
inline constexpr std::int16_t kClipFrames = 4;

// Gives slot `slot` a model whose clip n belongs to action n, except the
// actions in `missing`, which have none. Every clip is a one-shot of four
// frames; the clock starts at 0 on the clip of action `current`, which has
// already ended when `ended` is set.
inline void give_clips(Game& game, std::size_t slot, std::int32_t current,
                       std::initializer_list<std::int32_t> missing = {}, bool ended = false) {
  EnemyAnim anim;
  anim.words = std::vector<SequenceWord>(kActionCount, SequenceWord{kClipFrames, 1, 0, 0});
  anim.type = 5;
  anim.level = 1;
  const AnimStart start{.clock = 0.0F,
                        .sequence = static_cast<std::int16_t>(current < 0 ? 0 : current),
                        .frame_count = kClipFrames,
                        .ticks_per_frame = 1};
  EXPECT_TRUE(setup::init_anim(anim.channel, start).has_value());
  anim.sequence = start.sequence;
  if (ended) anim.channel.flags |= anim_flag::kEndedMask;
  if (game.enemy_anims.size() <= slot) game.enemy_anims.resize(slot + 1);
  game.enemy_anims[slot] = anim;
  EnemyRecord& e = game.enemies.records[slot];
  for (std::int32_t n = 0; n < kActionCount; ++n) {
    e.set_i32(enemy_field::kActionClips + 8 * static_cast<std::size_t>(n), n);
  }
  for (std::int32_t n : missing) {
    e.set_i32(enemy_field::kActionClips + 8 * static_cast<std::size_t>(n), -1);
  }
  e.set_i32(enemy_field::kAction, current);
}

}  // namespace zef::core::action_fixture
