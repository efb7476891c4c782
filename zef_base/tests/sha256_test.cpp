/*
 * Checks SHA-256 against fixed answers, then checks that a Sha256 object fed in pieces agrees with
 * the one-shot function.
 */
#include "zef/base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zef {
namespace {

// Known answers from FIPS 180-2 and the empty input.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(std::string_view("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(
      sha256_hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecewiseEqualsWholeAndRestartsAfterDigest) {
  std::vector<std::uint8_t> data(100'000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  Sha256 d;
  d.update(std::span(data).first(1));
  // The pieces have 1, 65,535, 0 and 34,464 bytes, so the second starts in the middle of a 64-byte
  // block, and the empty one must change nothing.
  d.update(std::span(data).subspan(1, 65'535));
  d.update(std::span<const std::uint8_t>());
  d.update(std::span(data).subspan(65'536));
  EXPECT_EQ(d.hex_digest(), sha256_hex(data));
  d.update(std::string_view("abc"));
  // Taking the digest also resets the object, so this covers "abc" alone and not the data before
  // it.
  EXPECT_EQ(d.hex_digest(), sha256_hex(std::string_view("abc")));
}

}  // namespace
}  // namespace zef
