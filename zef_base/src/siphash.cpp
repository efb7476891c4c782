/*
 * Computes the keyed 64-bit SipHash-1-3: one round for each 8-byte word and three to finish. The
 * second function hashes a copy of the data with its byte count in front, using the default keys.
 */
#include "zef/base/siphash.hpp"

#include <algorithm>
#include <bit>
#include <vector>

namespace zef {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t le64(const std::uint8_t* p, std::size_t n) {
  std::uint64_t word = 0;
  // Each byte is widened before the shift, as an int would be too narrow for shifts of 32 and
  // more.
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t k0, std::uint64_t k1) {
  State s{k0 ^ 0x736f'6d65'7073'6575ULL, k1 ^ 0x646f'7261'6e64'6f6dULL,
          k0 ^ 0x6c79'6765'6e65'7261ULL, k1 ^ 0x7465'6462'7974'6573ULL};
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) s.compress(le64(data.data() + at, 8));
  // This last word goes in even when no bytes are left over. The tail has at most 7 bytes, so the
  // top byte is free for the size modulo 256: "abc" gives 0x0300000000636261.
  s.compress(le64(data.data() + whole, data.size() - whole) |
             (static_cast<std::uint64_t>(data.size() & 0xFF) << 56));
  s.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13_with_length(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> bytes(8 + data.size());
  const std::uint64_t length = data.size();
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::ranges::copy(data, bytes.begin() + 8);
  return siphash13(bytes);
}

}  // namespace zef
