#include "zef/base/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zef/base/file_io.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef {
namespace {

std::filesystem::path from_u8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Names as arguments, documents and discs give them: the file made from the
// text is the one the system lists under the same text.
TEST(PathText, Utf8NamesReachTheSystemAndComeBackUnchanged) {
  const std::vector<std::string> names = {
      "plain.bin",
      "\xC3\x89T\xC3\x89.PSS",                              // Latin-1 range
      "\xE6\x97\xA5\xE6\x9C\xAC-\xCE\x94\xCE\xB9\xCE\xB1",  // CJK and Greek
      "\xF0\x9F\x8F\xB0 castle",                            // beyond the BMP
  };
  testkit::TempDir dir;
  for (const std::string& name : names) {
    const std::filesystem::path path = path_from_utf8(name);
    EXPECT_EQ(path, from_u8(name)) << name;
    EXPECT_EQ(path_to_utf8(path), name);
    ASSERT_TRUE(write_file_synced(dir.path() / path, std::vector<std::uint8_t>{1}).has_value())
        << name;
  }
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    listed.push_back(path_to_utf8(entry.path().filename()));
  }
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

#ifdef _WIN32
TEST(PathText, UnpairedSurrogatesBecomeReplacementCharacters) {
  // A name the system allows that no UTF-8 text spells.
  const std::filesystem::path name(std::wstring{L'a', wchar_t(0xD800), L'b'});
  EXPECT_EQ(path_to_utf8(name), std::string("a\xEF\xBF\xBD") + "b");
}
#endif

}  // namespace
}  // namespace zef
