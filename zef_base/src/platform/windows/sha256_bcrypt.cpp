// SHA-256 through the system's CNG (BCrypt).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"

namespace zef {

// Owns one hash handle, but not the algorithm provider behind it, which all hashes share.
struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool ok(NTSTATUS status) {
  return status >= 0;
}

// The algorithm provider, opened once and kept for the process.
BCRYPT_ALG_HANDLE provider() {
  // A local static is initialized once even when several threads make their first call together.
  static const BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    ZEF_ASSERT(ok(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)),
               "SHA-256 provider unavailable");
    return opened;
  }();
  return handle;
}

// With a null buffer of size 0, CNG allocates the memory of the hash object itself and frees it in
// BCryptDestroyHash.
BCRYPT_HASH_HANDLE start() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ZEF_ASSERT(ok(::BCryptCreateHash(provider(), &hash, nullptr, 0, nullptr, 0, 0)),
             "SHA-256 init failed");
  return hash;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->hash = start();
}

// Defaulted here, where State is complete, as unique_ptr needs for deleting it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // Moving from an object leaves state_ null.
  ZEF_ASSERT(state_ != nullptr, "SHA-256 used after move");
  while (!bytes.empty()) {
    // BCryptHashData takes a 32-bit length, so large input goes in pieces of at most 1 GiB: 2.5
    // GiB takes three calls. Splitting does not change the digest, and empty input makes no call.
    const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    ZEF_ASSERT(ok(::BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()), piece, 0)),
               "SHA-256 update failed");
    bytes = bytes.subspan(piece);
  }
}

std::array<std::uint8_t, 32> Sha256::digest() {
  ZEF_ASSERT(state_ != nullptr, "SHA-256 used after move");
  std::array<std::uint8_t, 32> out{};
  ZEF_ASSERT(ok(::BCryptFinishHash(state_->hash, out.data(), out.size(), 0)),
             "SHA-256 final failed");
  ::BCryptDestroyHash(state_->hash);
  // A finished hash cannot be fed again, so a new one takes its place and the object starts over
  // empty.
  state_->hash = start();
  return out;
}

}  // namespace zef
