// Small helpers of the frame driver: removing sounds that the network
// prediction already played, ageing timed notices, the text list of live
// effects for the effects trace, and the answer the front end gives the
// game's memory-card probe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/client/config/records.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/frontend/attract.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::play {

// Copies of `events` in order without the sounds already played: each entry
// of `predicted` cancels the first sound event with the same id, volume,
// priority and pan and either the same position or none on both (a
// coordinate that is not a number never matches). Matched entries are
// removed from `predicted` (the last entry moves into their place).
std::vector<core::GameEvent> drop_predicted_sounds(std::span<const core::GameEvent> events,
                                                   std::vector<core::GameEvent>& predicted);

// A timed notice: 16 bytes, the remaining seconds an f32 at byte 12.
using TimedNotice = core::FixedRecord<16>;
inline constexpr std::size_t kNoticeRemaining = 12;

// Takes `spf` seconds from every notice and removes those left at 0 or
// below (or not a number), keeping the order of the rest.
void age_timed_notices(std::vector<TimedNotice>& notices, float spf);

// What the trace shows of an effect's side entry.
struct EffectSideView {
  client::VisualClassData visual;
  std::optional<std::uint64_t> tree;  // the effect's visual tree, when known
  core::Vec3 position{};
};

// "<i>:Some(<visual>)/Some(<tree>)/Some([x, y, z])"; all three "None"
// without a side entry, the second also when it holds no tree.
std::string effect_trace_text(std::size_t slot, const std::optional<EffectSideView>& side);

// One text per live effect slot (end time above 0) below the game's effect
// count, in slot order: its node's source, the tree of a tree source, and its
// world position.
std::vector<std::string> live_effect_names(const core::Game& game);

// Card present and formatted in port 0 slot 0; no card anywhere else.
core::CardStatus memory_card_probe_answer(std::int32_t port, std::int32_t slot);

}  // namespace zef::play
