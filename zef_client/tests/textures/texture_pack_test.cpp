/*
 * Drives TexturePackState through real temporary folders: textures go in by size and pixels, and
 * come out as dumped PNG files, index rows or replacements. The dump and the replacement lookup
 * both run inside resolve_texture and share one file name, the texture's key plus ".png". Folders
 * must be set first, since they decide which of the two happens. Two results are checked with
 * outside programs, pngcheck and sha256sum, so that the code is not only compared with itself.
 */
#include "zef/client/textures/texture_pack.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zef/base/png.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::texture_pack {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so a missing index shows up as a failed
  // comparison.
  return {std::istreambuf_iterator<char>(file), {}};
}

// The command's standard output, or none when it cannot run.
std::optional<std::string> run(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  // popen starts a shell and so succeeds even for an unknown command; the shell's non-zero exit
  // status is what reveals it. Any other failing exit also gives nothing.
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

std::vector<std::uint8_t> texture(std::uint8_t seed) {
  // Four RGBA pixels, 2 x 2, with alphas 0x80, 0x40, 0 and 0x90 at bytes 3, 7, 11 and 15. The seed
  // changes only the first red byte, which is enough for another key.
  return {seed, 2, 3, 0x80, 4, 5, 6, 0x40, 7, 8, 9, 0, 10, 11, 12, 0x90};
}

TEST(client_texture_pack, DumpWritesEachTextureOnce) {
  const testkit::TempDir dir;
  const auto dump = dir / "a/b/dump";
  TexturePackState state;
  state.set_folders(std::nullopt, dump.string());
  ASSERT_TRUE(std::filesystem::is_directory(dump));
  EXPECT_TRUE(state.dump_active());

  const auto first = texture(1);
  const auto other = texture(2);
  // With no pack folder there is no replacement, so each call returns nothing and the dump is its
  // only effect. "copy" has the pixels of "wall" and adds no row: the first name and number stay.
  // Tab, carriage return and newline each become '?', since they would otherwise split the row.
  EXPECT_FALSE(state.resolve_texture(2, 2, first, "wall", 0));
  EXPECT_FALSE(state.resolve_texture(2, 2, first, "copy", 0x24));
  EXPECT_FALSE(state.resolve_texture(2, 2, other, "tab\there\r\nforged", 0x24));
  const std::string key = texture_key(2, 2, first);
  const std::string other_key = texture_key(2, 2, other);
  const std::string index = read_text(dump / "index.tsv");
  EXPECT_EQ(index, key + "\twall\t2x2\t0x0\n" + other_key + "\ttab?here??forged\t2x2\t0x24\n");

  // PNG alpha: 0x80 and above opaque, the rest doubled.
  const auto png = png::read_file(dump / (key + ".png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 2U);
  EXPECT_EQ(png->pixels[3], 0xFF);
  EXPECT_EQ(png->pixels[7], 0x80);
  EXPECT_EQ(png->pixels[11], 0);
  EXPECT_EQ(png->pixels[15], 0xFF);

  // A second run over the same folder writes nothing.
  const auto before = std::filesystem::last_write_time(dump / (key + ".png"));
  // A new state remembers nothing of the first run, so the textures must be recognised from what
  // is already in the folder. The new name "x" does not replace the indexed one.
  TexturePackState again;
  again.set_folders(std::nullopt, dump.string());
  EXPECT_FALSE(again.resolve_texture(2, 2, first, "wall", 0));
  EXPECT_FALSE(again.resolve_texture(2, 2, other, "x", 0));
  EXPECT_EQ(read_text(dump / "index.tsv"), index);
  EXPECT_EQ(std::filesystem::last_write_time(dump / (key + ".png")), before);
  // The index and one PNG for each of the two keys.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dump), {}), 3);

  if (const auto check = run("pngcheck " + (dump / (key + ".png")).string() + " 2>&1")) {
    EXPECT_NE(check->find("32-bit RGB+alpha"), std::string::npos) << *check;
  } else {
    ADD_FAILURE() << "pngcheck is missing (scripts/setup installs it)";
  }
}

TEST(client_texture_pack, KeyIsTheDigestOfSizeAndBytes) {
  const testkit::TempDir dir;
  // The digest covers width and height as 16-bit little-endian numbers, then the pixels: 0x0103 is
  // 259. The size need not fit the 16 pixel bytes, and two unequal bytes in the width expose a
  // swapped order.
  std::vector<std::uint8_t> file = {0x03, 0x01, 0x02, 0x00};  // 259 x 2
  const auto pixels = texture(7);
  file.insert(file.end(), pixels.begin(), pixels.end());
  const auto path = dir.write("keyed", file);
  const auto sum = run("sha256sum " + path.string());
  ASSERT_TRUE(sum);
  // sha256sum prints 64 hex digits before the file name.
  EXPECT_EQ(sum->substr(0, 64), texture_key(259, 2, pixels));
}

TEST(client_texture_pack, UnwritableDumpIsNoFault) {
  const testkit::TempDir dir;
  const auto file = dir.write_text("not-a-folder", "x");
  TexturePackState state;
  // A regular file stands where both folders should be. The dump still counts as active, but the
  // call returns nothing and leaves the file as it was.
  state.set_folders(file, file.string());
  EXPECT_TRUE(state.dump_active());
  EXPECT_FALSE(state.resolve_texture(2, 2, texture(1), "wall", 0));
  EXPECT_EQ(read_text(file), "x");
}

TEST(client_texture_pack, Replacements) {
  const testkit::TempDir pack;
  const testkit::TempDir hd;
  const auto small = texture(3);
  const std::string key = texture_key(2, 2, small);
  const auto write = [&](const testkit::TempDir& folder, std::uint32_t w, std::uint32_t h,
                         std::uint8_t alpha) {
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 0x33);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = alpha;
    ASSERT_TRUE(png::write_file(folder / (key + ".png"), {w, h, pixels}));
  };

  TexturePackState state;
  state.set_folders(pack.path(), std::nullopt);
  state.set_hd_texture_dir(hd.path());
  struct Case {
    std::uint32_t pack_w, pack_h;
    std::uint8_t alpha;
    std::optional<std::uint32_t> width;  // of the replacement
    std::uint8_t console_alpha;
  };
  // PNG alpha is brought back to the console's range, where 0x80 is opaque: 0xFF gives 0x80, 0x80
  // gives 0x40. A side of 4096 is still accepted, while 4097 falls through to the 16 x 16 HD file.
  const Case cases[] = {
      {256, 128, 0xFF, 256, 0x80},    {8, 8, 0x80, 8, 0x40},
      {8, 8, 0x00, 8, 0x00},          {4097, 16, 0xFF, 16, 0x80},  // too wide: the HD one
      {4096, 4096, 0xFF, 4096, 0x80},
  };
  write(hd, 16, 16, 0xFF);
  for (const Case& c : cases) {
    write(pack, c.pack_w, c.pack_h, c.alpha);
    const auto replacement = state.resolve_texture(2, 2, small, "t", 0);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->width, c.width);
    EXPECT_EQ(replacement->pixels.size(),
              std::size_t{replacement->width} * replacement->height * 4);
    EXPECT_EQ(replacement->pixels[0], 0x33);
    EXPECT_EQ(replacement->pixels[3], c.console_alpha);
  }
  // No pack file: the HD one; neither: nothing.
  std::filesystem::remove(pack / (key + ".png"));
  EXPECT_EQ(state.resolve_texture(2, 2, small, "t", 0)->width, 16U);
  state.set_hd_texture_dir(std::nullopt);
  EXPECT_FALSE(state.resolve_texture(2, 2, small, "t", 0));
}

TEST(client_texture_pack, FoldersMustExist) {
  const testkit::TempDir dir;
  const auto file = dir.write_text("file.png", "x");
  TexturePackState state;
  // A path that is a file or does not exist leaves its folder inactive.
  state.set_folders(file, std::nullopt);
  state.set_hd_texture_dir(dir / "missing");
  EXPECT_FALSE(state.any_folder_active());
  state.set_hd_texture_dir(dir.path());
  EXPECT_TRUE(state.any_folder_active());
  EXPECT_FALSE(state.dump_active());
}

TEST(client_texture_pack, ProcessStateTakesTheDumpSwitch) {
  const testkit::TempDir dir;
  const auto dump = dir / "new/dump";
  ::setenv("ZEF_TEXTURE_DUMP", dump.c_str(), 1);
  // The variable is read during this call, so it must be set before and can be removed right after
  // without ending the dump.
  set_folders(dir.path());
  ::unsetenv("ZEF_TEXTURE_DUMP");
  EXPECT_TRUE(std::filesystem::is_directory(dump));
  EXPECT_TRUE(dump_active());
  EXPECT_FALSE(state().resolve_texture(2, 2, texture(5), "five", 0));
  EXPECT_TRUE(std::filesystem::exists(dump / (texture_key(2, 2, texture(5)) + ".png")));
  // This state belongs to the whole process, so it is cleared for whatever runs next.
  set_folders(std::nullopt);
  EXPECT_FALSE(state().any_folder_active());
}

}  // namespace
}  // namespace zef::client::texture_pack
