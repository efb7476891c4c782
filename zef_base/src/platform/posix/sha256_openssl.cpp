// SHA-256 through OpenSSL.
#include <openssl/evp.h>

#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"

namespace zef {

// Owns the OpenSSL context; freeing a null one is harmless, so a failed allocation needs no
// special case.
struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {

// Initializing a context again discards its previous input, which lets digest() reuse the same
// one.
void start(EVP_MD_CTX* ctx) {
  ZEF_ASSERT(EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1, "SHA-256 init failed");
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  ZEF_ASSERT(state_->ctx != nullptr, "SHA-256 context allocation failed");
  start(state_->ctx);
}

// Defaulted here and not in the header, because unique_ptr can only delete State where the type is
// complete.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // A moved-from object has no state and can only be destroyed or assigned to.
  ZEF_ASSERT(state_ != nullptr, "SHA-256 used after move");
  if (bytes.empty()) return;
  ZEF_ASSERT(EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) == 1,
             "SHA-256 update failed");
}

std::array<std::uint8_t, 32> Sha256::digest() {
  ZEF_ASSERT(state_ != nullptr, "SHA-256 used after move");
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  ZEF_ASSERT(EVP_DigestFinal_ex(state_->ctx, out.data(), &length) == 1 && length == out.size(),
             "SHA-256 final failed");
  // A finished context accepts no more input until it is initialized again.
  start(state_->ctx);
  return out;
}

}  // namespace zef
