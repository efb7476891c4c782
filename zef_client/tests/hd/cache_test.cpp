/*
 * Checks the on-disk cache of generated textures: how keys and the cache folder are derived, that
 * manifest text is exact and reads back equal, when a stored manifest counts as current, and what
 * a written PNG contains. sample() is the manifest that the text, round-trip and currency tests
 * start from and then alter. Tests that write files do so in a TempDir of their own.
 */
#include "zef/client/hd/cache.hpp"

#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zef/client/textures/texture_pack.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::hd::generate {
namespace {

// Binary mode matters because PNG bytes are read through here too. A file that cannot be opened
// gives an empty string, not an error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Manifest sample() {
  // The values strain the writer: a quote that needs escaping, a count of 2^64 - 1 that no signed
  // 64-bit or double value holds exactly, and kept entries listed out of order.
  return {.generator = "gen\"1",
          .model_sha256 = std::string(64, 'a'),
          .processing = 1,
          .complete = true,
          .textures = 18446744073709551615u,
          .generated = 2,
          .kept = {{"bb", Keep::Sky}, {"a", Keep::EffectFrame}},
          .adapter = "llvmpipe",
          .seconds = 0.1};
}

TEST(TextureKey, SizeAndTexels) {
  EXPECT_EQ(texture_pack::texture_key(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}),
            "99ed4f022c793cd70f7825067c7b2193beece8e5470921a434cf70490d789708");
  const std::vector<std::uint8_t> texels(32, 7);
  // Both calls pass the same 32 bytes (4 * 2 * 4), so only the swapped width and height can make
  // the keys differ.
  EXPECT_NE(texture_pack::texture_key(4, 2, texels), texture_pack::texture_key(2, 4, texels));
}

TEST(GeneratorId, NamesModelAndProcessing) {
  const std::string digest = model_sha256();
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(generator_id(), "realesr-general-x4v3-dn05-" + digest.substr(0, 12) + "-p1");
}

TEST(HdTextureDir, BaseFolders) {
  {
    testkit::ScopedEnv hd("ZEF_HD_DIR", "/no/such/base");
    testkit::ScopedEnv appdata("APPDATA", nullptr);
    EXPECT_EQ(*hd_texture_dir(), std::filesystem::path("/no/such/base") / generator_id());
  }
  testkit::ScopedEnv hd("ZEF_HD_DIR", nullptr);
  testkit::ScopedEnv appdata("APPDATA", "/users/me");
  EXPECT_EQ(*hd_texture_dir(),
            std::filesystem::path("/users/me/zef-native/SLUS-39158/hd-textures") / generator_id());
  // These hide the APPDATA value set above in the same scope. With no base folder left, the result
  // holds an error instead of a path.
  testkit::ScopedEnv no_appdata("APPDATA", nullptr);
  testkit::ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  testkit::ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(hd_texture_dir().error().message, "APPDATA is not set");
}

TEST(Manifest, Golden) {
  // The fields keep a fixed order, not an alphabetical one, while kept is sorted by key: "a" comes
  // before "bb" although sample() lists it second. The text ends without a newline.
  EXPECT_EQ(manifest_json(sample()),
            "{\n"
            "  \"generator\": \"gen\\\"1\",\n"
            "  \"model_sha256\": \"" + std::string(64, 'a') + "\",\n"
            "  \"processing\": 1,\n"
            "  \"complete\": true,\n"
            "  \"textures\": 18446744073709551615,\n"
            "  \"generated\": 2,\n"
            "  \"kept\": {\n"
            "    \"a\": \"EffectFrame\",\n"
            "    \"bb\": \"Sky\"\n"
            "  },\n"
            "  \"adapter\": \"llvmpipe\",\n"
            "  \"seconds\": 0.1\n"
            "}");
  Manifest empty = sample();
  empty.kept.clear();
  // JSON has no number for infinity, so it must come out as null.
  empty.seconds = std::numeric_limits<double>::infinity();
  const std::string json = manifest_json(empty);
  EXPECT_NE(json.find("\n  \"kept\": {},\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"seconds\": null\n}"), std::string::npos);
}

TEST(Manifest, ReadsBackObjectAndArray) {
  EXPECT_EQ(*parse_manifest(manifest_json(sample())), sample());
  // In the array form position alone names the field, in the order of the object's text. The final
  // integer 1 still reads as seconds 1.0.
  const auto array = parse_manifest(
      R"(["g", "d", 1, false, 3, 2, {"k": "Particle"}, "a", 1])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->kept.at("k"), Keep::Particle);
  EXPECT_EQ(array->seconds, 1.0);
  // In turn: eight elements instead of nine, 2^32 as processing, a negative count, an unknown Keep
  // name, cut-off text, and a bare number.
  for (const char* bad : {R"(["g", "d", 1, false, 3, 2, {}, "a"])",
                          R"(["g", "d", 4294967296, false, 3, 2, {}, "a", 1])",
                          R"(["g", "d", 1, false, 3, -2, {}, "a", 1])",
                          R"(["g", "d", 1, false, 3, 2, {"k": "Glow"}, "a", 1])", "{", "7"}) {
    EXPECT_FALSE(parse_manifest(bad)) << bad;
  }
}

TEST(Manifest, IsCurrent) {
  const testkit::TempDir dir;
  EXPECT_FALSE(manifest_is_current(dir.path()));
  Manifest m = sample();
  // Only the generator has to be swapped for the real one. The digest stays at 64 times 'a' and
  // the manifest still counts as current.
  m.generator = generator_id();
  ASSERT_TRUE(save_manifest(dir.path(), m));
  EXPECT_TRUE(manifest_is_current(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir / "manifest.json.tmp"));

  auto json = nlohmann::json::parse(read_text(dir / "manifest.json"));
  json["extra"] = 1;
  dir.write_text("manifest.json", json.dump());
  EXPECT_TRUE(manifest_is_current(dir.path()));
  const std::pair<const char*, nlohmann::json> changes[] = {
      {"complete", false}, {"generator", "other"}, {"adapter", nullptr}};
  for (const auto& [key, value] : changes) {
    // Each case starts from a fresh copy so that changes do not add up. A null value in the table
    // means the key is removed, not stored as null.
    auto changed = json;
    if (value.is_null()) {
      changed.erase(key);
    } else {
      changed[key] = value;
    }
    dir.write_text("manifest.json", changed.dump());
    EXPECT_FALSE(manifest_is_current(dir.path())) << key;
  }
}

TEST(WritePng, OnlyTheThreeChunks) {
  const testkit::TempDir dir;
  const auto path = dir / "key.png";
  const std::vector<std::uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(write_png(path, 2, 1, rgba));
  EXPECT_FALSE(std::filesystem::exists(dir / "key.png.tmp"));
  const std::string bytes = read_text(path);
  ASSERT_GE(bytes.size(), 8u);
  std::vector<std::string> chunks;
  // Chunks start after the 8-byte signature. Each takes 4 bytes of length, 4 of type, its data and
  // 4 of checksum, hence 12 + length; the bound still admits a final chunk with no data.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const auto u = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint32_t length = (u(at) << 24) | (u(at + 1) << 16) | (u(at + 2) << 8) | u(at + 3);
    chunks.push_back(bytes.substr(at + 4, 4));
    at += 12 + length;
  }
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(png::read_file(path)->pixels, rgba);

  // The parent folder does not exist and write_png does not create it, so the call returns a
  // FileError.
  const auto failed = write_png(dir / "missing" / "k.png", 2, 1, rgba);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<FileError>(failed.error()));
}

}  // namespace
}  // namespace zef::client::hd::generate
