// The dynamic effect headers: numbers 97 to 217, handed out in order for the
// level's per-type hit and death effects and the critters' effect trees.
#pragma once

#include <cstdint>

#include "zef/core/game/effects/effects.hpp"

namespace zef::core::effects {

inline constexpr std::int32_t kFirstDynamicHeader = 97;
inline constexpr std::uint32_t kDynamicHeaders = 121;

// Takes the next dynamic header for `header` (present, both words 0) and
// answers its number, or -1 once all 121 are handed out. A number past the
// header list or the word list is handed out but not written there.
std::int32_t alloc_dynamic_header(EffectState& state, const EffectHeader& header);

}  // namespace zef::core::effects
