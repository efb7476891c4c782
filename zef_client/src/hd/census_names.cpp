/*
 * Reads names out of raw effect records and returns them in upper case, so that callers can
 * compare them without regard to case.
 */
#include "zef/client/hd/census_names.hpp"

#include <algorithm>

#include "zef/base/text.hpp"

namespace zef::client::hd::census {
namespace {

constexpr std::size_t kEffectNameSize = 32;
constexpr std::uint32_t kExtraParticle = 0x0080'0000;

}  // namespace

std::optional<std::string> effect_name(std::span<const std::uint8_t> record) {
  if (record.size() < kEffectNameSize || record[0] == 0) return std::nullopt;
  const auto field = record.first(kEffectNameSize);
  // A name that fills all 32 bytes has no closing zero; find then returns the end and the whole
  // field is used.
  const auto end = std::ranges::find(field, std::uint8_t{0});
  return zef::to_upper(utf8_lossy(std::span(field.begin(), end)));
}

std::optional<std::string> particle_texture_name(std::span<const std::uint8_t> record,
                                                 std::span<const std::uint8_t> presets,
                                                 std::optional<core::Vec3> position, bool flag) {
  const auto effect = core::psys::parse_effect(0, record, presets, position, flag);
  if (!effect) return std::nullopt;
  if (effect->texture) return zef::to_upper(*effect->texture);
  // An effect without its own texture falls back to one of two names, chosen by a single render
  // flag.
  return (effect->render_flags & kExtraParticle) != 0 ? "PARTICLE2_XP" : "PARTICLE2_A";
}

}  // namespace zef::client::hd::census
