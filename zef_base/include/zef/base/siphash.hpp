// SipHash-1-3: a 64-bit keyed hash (one compression round per word, three
// finalization rounds), for content keys that must be equal across runs.
#pragma once

#include <cstdint>
#include <span>

namespace zef {

// The hash of `data` under the keys k0 and k1.
std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t k0 = 0,
                        std::uint64_t k1 = 0);

// The hash, keys 0 and 0, of the data's length as a little-endian u64
// followed by the data.
std::uint64_t siphash13_with_length(std::span<const std::uint8_t> data);

}  // namespace zef
