// Names the HD texture census reads from the console executable's tables and
// from particle-system records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zef/core/particles/psys.hpp"

namespace zef::client::hd::census {

inline constexpr std::size_t kEffectInfoSize = 40;

// The upper-cased name in the first 32 bytes of an EffectInfo record; none
// when the record is short or its first byte is zero.
std::optional<std::string> effect_name(std::span<const std::uint8_t> record);

// The texture a particle-system record draws, upper-cased: its own, else
// "PARTICLE2_XP" (render flag 0x800000) or "PARTICLE2_A"; none when the
// record does not parse.
std::optional<std::string> particle_texture_name(std::span<const std::uint8_t> record,
                                                 std::span<const std::uint8_t> presets,
                                                 std::optional<core::Vec3> position, bool flag);

}  // namespace zef::client::hd::census
