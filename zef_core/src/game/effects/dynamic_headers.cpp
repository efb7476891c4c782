/*
 * Hands out effect header numbers from a counter that only grows here and returns -1 once
 * kDynamicHeaders are taken; the header and a zeroed word pair are stored only where the tables
 * reach that number.
 */
#include "zef/core/game/effects/dynamic_headers.hpp"

#include <cstddef>

namespace zef::core::effects {

std::int32_t alloc_dynamic_header(EffectState& state, const EffectHeader& header) {
  if (state.dynamic_header_count >= kDynamicHeaders) return -1;
  const std::int32_t number =
      kFirstDynamicHeader + static_cast<std::int32_t>(state.dynamic_header_count);
  ++state.dynamic_header_count;
  const auto slot = static_cast<std::size_t>(number);
  if (slot < state.tables.headers.size()) state.tables.headers[slot] = header;
  if (slot < state.tables.header_words.size()) state.tables.header_words[slot] = {0, 0};
  return number;
}

}  // namespace zef::core::effects
