// Effect headers as the effect update uses them: a header's length and
// pointing a live slot at another header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/effects/effects.hpp"

namespace zef::core::effects {

// Whether header h exists.
bool header_exists(const EffectTables& tables, std::int32_t h);

// Header h's frames x timing in seconds; "effect header h not loaded" when absent.
std::expected<float, std::string> header_duration(const EffectTables& tables, std::int32_t h);

// Points slot `slot` at header `h` (when it exists): its linked child stops,
// and a live node takes the header as its source, start time and look.
void switch_effect_header(Game& game, std::size_t slot, std::int32_t h);

}  // namespace zef::core::effects
