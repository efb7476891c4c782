// The text forms of SHA-256 digests; the digest itself is the system's.
#include "zef/base/sha256.hpp"

namespace zef {

// Views the characters as raw bytes, with no conversion, and feeds them to the span overload.
void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256::hex_digest() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  // digest() also resets the object, so a second call right away gives the digest of empty input.
  for (const std::uint8_t byte : digest()) {
    // High half first: 0x3c becomes "3c".
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xF]);
  }
  return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

}  // namespace zef
