// SHA-256 digests, written as 64 lower-case hexadecimal digits.
//
// Every digest the system stores or compares (reference files, manifests,
// saves, texture caches) uses this text form and compares it exactly, so an
// upper-case digest never matches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zef {

// A digest fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything fed so far; the object starts over afterwards.
  std::string hex_digest();
  // The same as 32 raw bytes.
  std::array<std::uint8_t, 32> digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace zef
