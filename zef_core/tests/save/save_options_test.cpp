/*
 * Tests of how the store keeps the 32-byte GameOpts block in options.json: the exact text written,
 * the backup left by a second write, the rules a file must meet to load, and the size limit.
 * block() supplies the bytes, and kBlockHex and kBlockSha are their expected forms, so the three
 * must change together. Writing reports an error text, but loading gives an optional, so a refused
 * file shows up as no value, without a reason.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "save_fixture.hpp"
#include "zef/core/save/save.hpp"

namespace zef::core {
namespace {

using save_test::Buffer;
using save_test::StoreFolder;
using testkit::read_text;

constexpr std::string_view kBlockHex =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr std::string_view kBlockSha =
    "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";

Buffer block() {
  Buffer b(32);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// write_options takes a Buffer and load_options gives a GameOpts, so comparing them needs this
// copy. The buffer must not be longer than the array, as std::copy does not check.
GameOpts opts_of(const Buffer& b) {
  GameOpts o{};
  std::copy(b.begin(), b.end(), o.begin());
  return o;
}

// An options file with the given field texts (already JSON values); an
// empty text leaves the key out.
std::string options_text(std::string_view format, std::string_view hex, std::string_view sha,
                         std::string_view revision, std::string_view schema) {
  std::string out = "{";
  auto add = [&](std::string_view key, std::string_view value) {
    if (value.empty()) return;
    // The text is a lone brace until a key has been added, so the comma is right even when the
    // first key is left out.
    if (out.size() > 1) out += ",";
    out += "\n  \"" + std::string(key) + "\": " + std::string(value);
  };
  add("format", format);
  add("game_opts_hex", hex);
  add("game_opts_sha256", sha);
  add("revision", revision);
  add("schema", schema);
  return out + "\n}";
}

// Nothing is escaped, so the text must hold no quote, backslash or control character.
std::string json_text(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

TEST(SaveOptions, FileTextIsByteExact) {
  StoreFolder f;
  ASSERT_TRUE(save::write_options(f.store, block()));
  // The keys are in alphabetical order, and no newline follows the closing brace.
  EXPECT_EQ(read_text(f / "options.json"),
            "{\n"
            "  \"format\": \"zef-native-options\",\n"
            "  \"game_opts_hex\": \"" +
                std::string(kBlockHex) +
                "\",\n"
                "  \"game_opts_sha256\": \"" +
                std::string(kBlockSha) +
                "\",\n"
                "  \"revision\": \"SLUS-39158\",\n"
                "  \"schema\": 1\n"
                "}");
  EXPECT_EQ(save::load_options(f.store), opts_of(block()));
}

// One byte short, one too many and none at all. The length is checked before a file is made, so
// not even a temporary one may remain.
TEST(SaveOptions, WrongLengthTouchesNoFile) {
  StoreFolder f;
  for (const std::size_t n : {31, 33, 0}) {
    EXPECT_EQ(save::write_options(f.store, Buffer(n)).error(), "GameOpts length") << n;
  }
  EXPECT_TRUE(std::filesystem::is_empty(f.dir.path()));
}

// Both writes store the same block, so the backup and the main file must be equal as text.
TEST(SaveOptions, SecondWriteKeepsTheFirstAsBackup) {
  StoreFolder f;
  ASSERT_TRUE(save::write_options(f.store, block()));
  ASSERT_TRUE(save::write_options(f.store, block()));
  EXPECT_EQ(read_text(f / "options.bak"), read_text(f / "options.json"));
  EXPECT_FALSE(std::filesystem::exists(f / "options.tmp"));
}

TEST(SaveOptions, LoadingChecksEveryField) {
  std::string upper_hex(kBlockHex);
  for (char& c : upper_hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string upper_sha(kBlockSha);
  for (char& c : upper_sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Buffer full = block();
  // The hex and digest made from these 30 bytes agree with each other, so the length is the one
  // reason to refuse the block.
  const Buffer thirty(full.begin(), full.begin() + 30);
  const std::string thirty_hex = save::hex_encode(thirty);
  const std::string thirty_sha = save::sha256(thirty);

  const std::string fmt = json_text("zef-native-options");
  const std::string hex = json_text(kBlockHex);
  const std::string sha = json_text(kBlockSha);
  const std::string rev = json_text("SLUS-39158");
  struct Case {
    const char* what;
    std::string text;
    bool loads;
  };
  // The block may be in either letter case, but the digest must be lower case. The revision may
  // differ or be absent, while format and schema are required and schema must be the integer 1,
  // not 1.0 or "1". The extra key gets in through the schema argument, because options_text pastes
  // its values as they are.
  const std::vector<Case> cases = {
      {"as written", options_text(fmt, hex, sha, rev, "1"), true},
      {"upper-case block", options_text(fmt, json_text(upper_hex), sha, rev, "1"), true},
      {"other revision", options_text(fmt, hex, sha, json_text("SLES-00001"), "1"), true},
      {"no revision", options_text(fmt, hex, sha, "", "1"), true},
      {"extra key", options_text(fmt, hex, sha, rev, "1, \"x\": [1]"), true},
      {"upper-case digest", options_text(fmt, hex, json_text(upper_sha), rev, "1"), false},
      {"fractional schema", options_text(fmt, hex, sha, rev, "1.0"), false},
      {"text schema", options_text(fmt, hex, sha, rev, "\"1\""), false},
      {"schema 2", options_text(fmt, hex, sha, rev, "2"), false},
      {"no schema", options_text(fmt, hex, sha, rev, ""), false},
      {"no format", options_text("", hex, sha, rev, "1"), false},
      {"save format", options_text(json_text("zef-native-save"), hex, sha, rev, "1"), false},
      {"30-byte block", options_text(fmt, json_text(thirty_hex), json_text(thirty_sha), rev, "1"),
       false},
      {"odd hex", options_text(fmt, json_text(std::string(kBlockHex) + "0"), sha, rev, "1"), false},
      {"trailing text", options_text(fmt, hex, sha, rev, "1") + " x", false},
      {"array", "[" + options_text(fmt, hex, sha, rev, "1") + "]", false},
  };
  for (const Case& c : cases) {
    StoreFolder f;
    f.put("options.json", c.text);
    const auto loaded = save::load_options(f.store);
    EXPECT_EQ(loaded.has_value(), c.loads) << c.what;
    if (loaded) {
      EXPECT_EQ(*loaded, opts_of(block())) << c.what;
    }
  }
}

// Options have no fallback, unlike save slots: with options.json gone, a good options.bak is not
// used.
TEST(SaveOptions, NoFallbackAndNoOversizedFile) {
  StoreFolder f;
  ASSERT_TRUE(save::write_options(f.store, block()));
  std::filesystem::rename(f / "options.json", f / "options.bak");
  EXPECT_EQ(save::load_options(f.store), std::nullopt);

  const std::string text = read_text(f / "options.bak");
  // JSON allows trailing spaces, so the padding changes the size and nothing else. A file of
  // 65,536 bytes loads and one of 65,537 does not.
  f.put("options.json", text + std::string(65'536 - text.size(), ' '));
  EXPECT_EQ(save::load_options(f.store), opts_of(block()));
  f.put("options.json", text + std::string(65'537 - text.size(), ' '));
  EXPECT_EQ(save::load_options(f.store), std::nullopt);
}

}  // namespace
}  // namespace zef::core
