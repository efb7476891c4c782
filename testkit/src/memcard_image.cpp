/*
 * Copies plain card data page by page and puts 16 spare bytes after each 512-byte page, all set to
 * the caller's one value, so 1024 bytes become 1056 and empty input stays empty.
 */
#include "zef/testkit/memcard_image.hpp"

#include "zef/base/fault.hpp"

namespace zef::testkit {

std::vector<std::uint8_t> with_ecc_spares(std::span<const std::uint8_t> plain, std::uint8_t spare) {
  constexpr std::size_t kPage = 512;
  constexpr std::size_t kSpare = 16;
  ZEF_ASSERT(plain.size() % kPage == 0, "with_ecc_spares: not whole pages");
  std::vector<std::uint8_t> out;
  out.reserve(plain.size() / kPage * (kPage + kSpare));
  for (std::size_t at = 0; at < plain.size(); at += kPage) {
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
               plain.begin() + static_cast<std::ptrdiff_t>(at + kPage));
    out.insert(out.end(), kSpare, spare);
  }
  return out;
}

}  // namespace zef::testkit
