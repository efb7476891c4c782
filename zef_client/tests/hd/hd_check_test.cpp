/*
 * Drives run_check, which upscales dumped textures and compares them with reference PNGs, over
 * small folders and a fake upscaler. The index in the dump folder names the textures; usable lines
 * are loaded, upscaled in batches and measured against the file of the same name in the reference
 * folder. Per-texture lines and a summary go to the stream, while a failure comes back as the
 * error text. The flat colours make each expected difference a simple subtraction.
 */
#include "zef/client/hd/hd_check.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <sstream>

#include "zef/base/png.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

// Upscales by repeating each source byte over a 4 x 4 block, two per batch.
class FakeUpscaler : public CheckUpscaler {
 public:
  std::string adapter_name() const override { return "Fake Adapter"; }
  std::uint32_t batch_size(std::uint32_t, std::uint32_t) const override { return 2; }
  std::expected<UpscaledBatch, std::string> upscale(std::span<const CheckTexture* const> batch,
                                                    std::uint32_t width,
                                                    std::uint32_t height) override {
    UpscaledBatch out;
    for (const CheckTexture* texture : batch) {
      std::vector<std::uint8_t> rgba;
      for (std::uint32_t y = 0; y < height * 4; ++y) {
        for (std::uint32_t x = 0; x < width * 4; ++x) {
          // Maps an output pixel back to its source pixel, four bytes each: with width 2, output x
          // = 5, y = 0 gives (0 * 2 + 1) * 4 = 4, the second source pixel.
          const auto at = (std::size_t{y / 4} * width + x / 4) * 4;
          rgba.insert(rgba.end(), texture->source.rgba.begin() + at,
                      texture->source.rgba.begin() + at + 4);
        }
      }
      out.rgba.push_back(std::move(rgba));
    }
    return out;
  }
};

MakeUpscaler fake() {
  // Ignores the weights bytes, so the comparison can be tested without a network or a graphics
  // device.
  return [](std::span<const std::uint8_t>)
             -> std::expected<std::unique_ptr<CheckUpscaler>, std::string> {
    return std::make_unique<FakeUpscaler>();
  };
}

void write_png(const std::filesystem::path& path, std::uint32_t size, std::uint8_t value) {
  std::filesystem::create_directories(path.parent_path());
  // The value fills all four channels, alpha included, so two such images differ by the same
  // amount everywhere.
  ASSERT_TRUE(
      png::write_file(path, {size, size, std::vector<std::uint8_t>(size * size * 4, value)}));
}

// An 8-bit RGB PNG (no alpha) made with the encoder directly.
void write_rgb_png(const std::filesystem::path& path) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  spng_set_png_file(ctx, file);
  spng_ihdr ihdr{};
  ihdr.width = 2;
  ihdr.height = 2;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  // Three channels for 2 x 2 pixels make 12 bytes.
  std::vector<std::uint8_t> pixels(12, 9);
  EXPECT_EQ(
      spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  spng_ctx_free(ctx);
  std::fclose(file);
}

// Dump images are 2 x 2 and references 8 x 8, as the upscaler enlarges four times. "d" has a dump
// but no reference, so its lines must be dropped or fail before a comparison.
struct CheckFolders {
  testkit::TempDir dir;
  CheckFolders() {
    dir.write_text("weights.bin", "ZEFSRVGG");
    // "a" is off by exactly 1 (not over), "c" by 2 (over).
    write_png(dir / "dump/a.png", 2, 10);
    write_png(dir / "ref/a.png", 8, 11);
    write_png(dir / "dump/c.png", 2, 20);
    write_png(dir / "ref/c.png", 8, 22);
    // Found beside the dump folder if names could leave it.
    write_png(dir / "evil.png", 2, 0);
    write_png(dir / "dump/d.png", 2, 0);
  }
  void index(std::string_view text) { dir.write_text("dump/index.tsv", text); }
  std::expected<void, std::string> run(std::optional<std::uint64_t> limit, std::string& out) {
    std::ostringstream stream;
    // The output is copied out before returning, so it is replaced even when the check fails.
    auto result = run_check(dir / "weights.bin", dir / "dump", dir / "ref", limit, fake(), stream);
    out = stream.str();
    return result;
  }
};

TEST(HdCheck, ComparesTheUsableLinesOfTheIndex) {
  CheckFolders f;
  // Two of the eight lines count, the first "a" and "c". The second "a" is dropped before its
  // flags are read, or "zz" would end the check. In the last line the middle fields are not
  // numbers and don't matter, and the flags may carry a plus sign, mixed case and a carriage
  // return after them.
  f.index(
      "a\t0\t0\t0x0001\n"
      "a\t0\t0\tzz\n"       // a repeated name: the first wins
      "../evil\t0\t0\t1\n"  // leaves the folder
      "dump/a\t0\t0\t1\n"
      "b\t0\t0\n"           // three fields
      "missing\t0\t0\t1\n"  // no PNG
      "d\t0\t0\t1\t5\n"     // five fields
      "c\tx\ty\t+fF\r\n");
  std::string out;
  ASSERT_TRUE(f.run({}, out));
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "adapter Fake Adapter");
  std::getline(lines, line);
  // "c" gets its own line because 22 - 20 = 2 is over 1; "a" with 11 - 10 = 1 does not.
  EXPECT_EQ(line, "c 2x2 mean 2.000 max 2");
  std::getline(lines, line);
  // The mean is (1 + 2) / 2 = 1.5. The seconds vary from run to run, so just the start and end of
  // the line are compared.
  EXPECT_TRUE(line.starts_with("2 textures: mean 1.5000 / 255, max 2, 1 over 1 / 255 mean; "))
      << line;
  EXPECT_TRUE(line.ends_with(" s in the network")) << line;

  // A limit of 1 keeps the first usable line, "a", and leaves "c" out of the summary.
  ASSERT_TRUE(f.run(1, out));
  EXPECT_NE(out.find("\n1 textures: mean 1.0000 / 255, max 1, 0 over"), std::string::npos) << out;
}

TEST(HdCheck, FailuresEndTheCheck) {
  CheckFolders f;
  std::string out;
  // Flags are hexadecimal even without a prefix: 10000 is 65536, one more than 16 bits hold.
  f.index("a\t0\t0\t10000\n");
  EXPECT_EQ(f.run({}, out).error(), "number too large to fit in target type");
  f.index("a\t0\t0\t0x\n");
  EXPECT_EQ(f.run({}, out).error(), "cannot parse integer from empty string");
  // One prefix is removed, and the "x" of the remaining 0x1 is no digit.
  f.index("d\t0\t0\t0x0x1\n");
  EXPECT_EQ(f.run({}, out).error(), "invalid digit found in string");

  // A reference of another size is an error, not a smaller comparison.
  write_png(f.dir / "ref/c.png", 4, 20);
  f.index("c\t0\t0\t1\n");
  EXPECT_EQ(f.run({}, out).error(), "c: the reference is 4x4, the upscaled texture 8x8");

  // The reference is still 4 x 4 here, so the colour type of the dump is rejected before the sizes
  // are compared.
  write_rgb_png(f.dir / "dump/c.png");
  EXPECT_EQ(f.run({}, out).error(), (f.dir / "dump/c.png").string() + ": Rgb");

  // No textures are listed, yet the check fails: the weights are read regardless, and the eight
  // letters in the file are not enough for the real upscaler.
  f.index("");
  std::ostringstream stream;
  EXPECT_EQ(run_check(f.dir / "weights.bin", f.dir / "dump", f.dir / "ref", {}, default_upscaler(),
                      stream)
                .error(),
            "not a ZEFSRVGG weights file");
}

TEST(HdCheck, LimitAndNameRules) {
  EXPECT_EQ(parse_limit("12"), 12U);
  EXPECT_EQ(parse_limit("+3"), 3U);
  // The long row of nines is beyond 64 bits; the other texts are not plain digits from start to
  // end.
  for (const char* bad : {"", "+", "-1", "1.5", "0x10", "99999999999999999999", "1 "}) {
    EXPECT_FALSE(parse_limit(bad)) << bad;
  }
  EXPECT_TRUE(plain_file_name("tex_0001"));
  EXPECT_TRUE(plain_file_name("..a"));
  // std::string with an explicit length is needed for the last name, since a C string would end at
  // its zero byte. Dots are refused just when they are the whole name, so "..a" above is fine.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(plain_file_name(bad));
  }
}

}  // namespace
}  // namespace zef::play
