#include "zef/base/sha256.hpp"

#include <openssl/evp.h>

#include "zef/base/fault.hpp"

namespace zef {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {

void start(EVP_MD_CTX* ctx) {
  ZEF_ASSERT(EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1, "SHA-256 init failed");
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  ZEF_ASSERT(state_->ctx != nullptr, "SHA-256 context allocation failed");
  start(state_->ctx);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  ZEF_ASSERT(state_ != nullptr, "SHA-256 used after move");
  if (bytes.empty()) return;
  ZEF_ASSERT(EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) == 1,
             "SHA-256 update failed");
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256::hex_digest() {
  ZEF_ASSERT(state_ != nullptr, "SHA-256 used after move");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ZEF_ASSERT(EVP_DigestFinal_ex(state_->ctx, digest, &length) == 1 && length == 32,
             "SHA-256 final failed");
  start(state_->ctx);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 0xF]);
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
