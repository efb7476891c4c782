/*
 * Holds small helpers for the frame driver and its debug switches. They remove sounds that
 * prediction has already played, count down timed notices, spell the live effects as trace text
 * and answer the memory card probe. The effect names go from live_effect_names through
 * effect_trace_text, which formats one slot from a view of its visual, tree and position. None of
 * them keeps state between calls; what they change is passed in by the caller.
 */
#include "zef/client/app/driver_utils.hpp"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "zef/base/float_text.hpp"

namespace zef::play {

namespace {

constexpr std::size_t kEffectEndTime = 104;  // f32 of the effect slot record
constexpr std::int32_t kCardPresent = 2;

bool same_position(const std::optional<core::Vec3>& a, const std::optional<core::Vec3>& b) {
  // Two absent positions count as equal, while an absent one and a present one do not.
  if (a.has_value() != b.has_value()) return false;
  return !a || ((*a)[0] == (*b)[0] && (*a)[1] == (*b)[1] && (*a)[2] == (*b)[2]);
}

// Every field must be exactly equal, with no tolerance: a sound predicted at a slightly different
// position does not match, so the confirmed one is played as well.
bool matches(const core::event::Sound& s, const core::GameEvent& entry) {
  const auto* p = std::get_if<core::event::Sound>(&entry);
  return p != nullptr && p->id == s.id && p->volume == s.volume && p->priority == s.priority &&
         p->pan == s.pan && same_position(p->position, s.position);
}

std::string vec3_text(const core::Vec3& v) {
  return fmt::format("[{}, {}, {}]", debug_float(v[0]), debug_float(v[1]), debug_float(v[2]));
}

std::string visual_text(const client::VisualClassData& visual) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, client::VisualClassData::Missile>) {
          return fmt::format("Missile {{ player: {} }}", v.player);
        } else if constexpr (std::is_same_v<T, client::VisualClassData::Header>) {
          return fmt::format("Header({})", v.header);
        } else if constexpr (std::is_same_v<T, client::VisualClassData::EnemyMissile>) {
          return fmt::format("EnemyMissile {{ t: {}, kind: {} }}", v.t, v.kind);
        } else if constexpr (std::is_same_v<T, client::VisualClassData::Familiar>) {
          return fmt::format("Familiar {{ player: {}, phoenix: {} }}", v.player, v.phoenix);
        } else {
          const client::EffectHeader& h = v.header;
          return fmt::format(
              "Tree(EffectHeader {{ source: {}, tree: {}, frames: {}, timing: {}, repeat: {} }})",
              h.source, h.tree, h.frames, h.timing, h.repeat);
        }
      },
      visual.source);
}

std::string some(const std::string& text) {
  return "Some(" + text + ")";
}

}  // namespace

// Keeps the order of the events that remain, and lets those that are not sounds through. The
// predicted list is used up as matches are found.
std::vector<core::GameEvent> drop_predicted_sounds(std::span<const core::GameEvent> events,
                                                   std::vector<core::GameEvent>& predicted) {
  std::vector<core::GameEvent> out;
  for (const core::GameEvent& event : events) {
    const auto* sound = std::get_if<core::event::Sound>(&event);
    if (sound != nullptr) {
      const auto it = std::ranges::find_if(
          predicted, [&](const core::GameEvent& entry) { return matches(*sound, entry); });
      if (it != predicted.end()) {
        *it = std::move(predicted.back());
        // Each predicted entry cancels one event: if a sound occurs twice and was predicted once,
        // the second is kept. Filling the gap with the last entry changes the list's order, which
        // is harmless because the search covers the whole list.
        predicted.pop_back();
        continue;
      }
    }
    out.push_back(event);
  }
  return out;
}

void age_timed_notices(std::vector<TimedNotice>& notices, float spf) {
  for (TimedNotice& notice : notices) {
    notice.set_f32(kNoticeRemaining, notice.f32_at(kNoticeRemaining) - spf);
  }
  // The negated test removes a notice at exactly zero, and also one whose time became NaN and
  // would otherwise stay for good.
  std::erase_if(
      notices, [](const TimedNotice& notice) { return !(notice.f32_at(kNoticeRemaining) > 0.0F); });
}

std::string effect_trace_text(std::size_t slot, const std::optional<EffectSideView>& side) {
  if (!side) return fmt::format("{}:None/None/None", slot);
  return fmt::format("{}:{}/{}/{}", slot, some(visual_text(side->visual)),
                     side->tree ? some(std::to_string(*side->tree)) : "None",
                     some(vec3_text(side->position)));
}

std::vector<std::string> live_effect_names(const core::Game& game) {
  std::vector<std::string> names;
  // The used count is capped by the records there are, so neither number alone can lead past the
  // table.
  const std::size_t count = std::min(game.effects.used_slots, game.effects.records.size());
  for (std::size_t i = 0; i < count; ++i) {
    // A slot counts as live while its end time is above zero; it is not compared with the game's
    // clock.
    if (!(game.effects.records[i].f32_at(kEffectEndTime) > 0.0F)) continue;
    // A live record may have no node yet. Its slot is still listed, as in \"3:None/None/None\", so
    // that the trace shows it.
    if (i >= game.effects.nodes.size()) {
      names.push_back(effect_trace_text(i, std::nullopt));
      continue;
    }
    const core::EffectNode& node = game.effects.nodes[i];
    const auto* tree = std::get_if<core::effect_source::Tree>(&node.source);
    names.push_back(effect_trace_text(
        i, EffectSideView{client::visual_class_data(node.source),
                          tree != nullptr ? std::optional(tree->tree) : std::nullopt,
                          node.world_position}));
  }
  return names;
}

core::CardStatus memory_card_probe_answer(std::int32_t port, std::int32_t slot) {
  // Port 0, slot 0 is the one place that reports a card; anything else answers as empty.
  if (port == 0 && slot == 0) return {kCardPresent, true};
  return {0, false};
}

}  // namespace zef::play
