/*
 * Gives a critter an on-screen health meter when its TYPE asks for one, then moves the shown value
 * toward the real health as time passes. attach_meter appends to a meter list shared by the whole
 * game and stores the new index in the critter's live record, with -1 for no meter. update_meter
 * finds its meter through that index, so entries must keep their places in the list while critters
 * refer to them.
 */
#include "zef/core/game/critters/healthmeter.hpp"

#include <algorithm>
#include <cmath>

#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core::healthmeter {

namespace {

namespace cf = critter_field;
namespace tf = critter_type_field;

constexpr std::size_t kMostMeters = 3;
constexpr std::size_t kShortestType = 96;     // a shorter TYPE has no flags word
constexpr std::size_t kMeterFieldsEnd = 250;  // the kind's end; the margins need 256
constexpr std::size_t kNameLength = 16;
constexpr std::int32_t kUnitsPerBlank = 3;

std::int16_t type_i16_or_zero(const ByteRecord& type, std::size_t offset) {
  return type.size() >= offset + 2 ? type.i16_at(offset) : std::int16_t{0};
}

void start_gauge(Game& game, std::size_t slot) {
  const CritterType& set = critters::set_of(game, slot);
  // A set without animation, or without a GMETER tree, leaves the critter's meter channel as it
  // was.
  if (!set.anim) return;
  const auto& trees = set.anim->file.trees;
  const auto it = std::find_if(trees.begin(), trees.end(),
                               [](const formats::AnimTree& t) { return t.name == "GMETER"; });
  if (it == trees.end()) return;
  std::optional<SequenceWord> first;
  if (!it->sequences.empty()) {
    const formats::AnimSequence& q = it->sequences.front();
    first = SequenceWord{q.frame_count, q.ticks_per_frame, q.looping, q.flags};
  }
  const std::expected<AnimChannel, std::string> channel =
      setup::start_first_sequence(first, game.globals.atime, game.globals.anim_time_scale);
  if (!channel) return;
  setup::write_anim_state(critters::live_record(game, slot), cf::kMeterChannel, *channel,
                          static_cast<std::int16_t>(it->sequences.size()),
                          static_cast<std::uint32_t>(it->nodes.size()));
}

}  // namespace

void attach_meter(Game& game, std::size_t slot) {
  const ByteRecord type = critters::type_record(game, slot);
  std::int16_t index = -1;
  if (type.size() >= kShortestType) {
    const std::uint32_t flags = type.u32_at(tf::kFlags);
    CritterState& state = game.critters;
    std::vector<HealthMeter>& meters = state.health_meters.meters;
    if ((flags & tf::kMeterFlag) != 0 && meters.size() < kMostMeters) {
      const bool stacked = (flags & tf::kStackedMeter) != 0;
      if (stacked) {
        // The meter takes the running offset and then advances it by its own height: from 40 with
        // height 12, this one sits at 40 and the next stacked one at 52. An unstacked meter reuses
        // the last meter_offset and advances nothing.
        state.meter_offset = state.meter_running_offset;
        state.meter_running_offset += type_i16_or_zero(type, tf::kMeterHeight);
      }
      const float life = critters::live_record(game, slot).f32_at(cf::kHealth);
      meters.push_back(HealthMeter{
          .name = record::latin1_string(type.range(tf::kName, kNameLength), kNameLength),
          .segments = type.size() >= kMeterFieldsEnd ? type.i16_at(tf::kMeterKind) : 0,
          .x = state.meter_offset,
          .left_margin = type_i16_or_zero(type, tf::kMeterMargins),
          .right_margin = type_i16_or_zero(type, tf::kMeterMargins + 2),
          .maximum = life,
          .current = life,
          .background = static_cast<std::uint8_t>(stacked ? 1 : 0)});
      index = static_cast<std::int16_t>(meters.size() - 1);
    }
    critters::live_record(game, slot).set_i16(cf::kHealthMeter, index);
    if ((flags & tf::kGaugeFlag) != 0) start_gauge(game, slot);
    return;
  }
  critters::live_record(game, slot).set_i16(cf::kHealthMeter, index);
}

void update_meter(Game& game, std::size_t slot) {
  const CritterRecord& rec = critters::live_record(game, slot);
  const std::int16_t i = rec.i16_at(cf::kHealthMeter);
  std::vector<HealthMeter>& meters = game.critters.health_meters.meters;
  if (i < 0 || static_cast<std::size_t>(i) >= meters.size()) return;
  const float target = std::max(rec.f32_at(cf::kHealth), 0.0F);
  // Three units per elapsed blank. With 2 blanks the step is 6, so a shown 100 falls to 94 for a
  // target of 50, but stops at 97 for a target of 97.
  const auto step = static_cast<float>(game.globals.vb_elapsed * kUnitsPerBlank);
  float& shown = meters[static_cast<std::size_t>(i)].current;
  if (shown > target) {
    shown = std::max(target, shown - step);
  } else if (shown < target) {
    shown = std::min(target, shown + step);
  }
  // A NaN fails both comparisons above and would otherwise stay in the meter for good.
  if (std::isnan(shown)) shown = target;
}

}  // namespace zef::core::healthmeter
