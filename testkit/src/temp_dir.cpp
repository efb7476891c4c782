/*
 * Creates a uniquely named folder under the system's temporary directory, fills it on request and
 * deletes it with its contents when the TempDir is destroyed. The free functions read results back
 * as bytes, text, sorted names or a whole tree keyed by relative path. Creating, writing and
 * opening check their outcome with ZEF_ASSERT, while the cleanup ignores errors.
 */
#include "zef/testkit/temp_dir.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/platform.hpp"

namespace zef::testkit {

namespace {

// A relative path's text with "/" between its parts, as UTF-8.
std::string generic_utf8(const std::filesystem::path& path) {
  using Char = std::filesystem::path::value_type;
  // The text stays in the platform's native character type until path_to_utf8 encodes it, so on
  // Windows no name passes through a narrow code page.
  return path_to_utf8(std::filesystem::path(path.generic_string<Char>()));
}

}  // namespace

#ifdef _WIN32
// Windows has no mkdtemp: a random name, created only if it is new.
TempDir::TempDir(std::string_view prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto name = fmt::format("{}-{:08x}", prefix, random());
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    // An existing folder makes this return false, so a name clash costs one attempt and a folder
    // made by someone else is not adopted.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  ZEF_ASSERT(false, "cannot create a temporary folder");
}
#else
TempDir::TempDir(std::string_view prefix) {
  // mkdtemp needs a template ending in six X characters and overwrites them in place, hence the
  // mutable string; the result points into it, so path_ must copy it before returning.
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  ZEF_ASSERT(made != nullptr, "mkdtemp failed");
  path_ = made;
}
#endif

TempDir::~TempDir() {
  std::error_code ec;
  // Without owner rights the folder could not be listed or emptied, so they are added back first,
  // on the top folder alone. The error_code overloads keep file system errors from throwing out of
  // the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::operator/(std::string_view name) const {
  return path_ / path_from_utf8(name);
}

std::filesystem::path TempDir::write(std::string_view relative,
                                     std::span<const std::uint8_t> bytes) const {
  const std::filesystem::path p = *this / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ZEF_ASSERT(out.good(), "TempDir::write failed");
  return p;
}

std::filesystem::path TempDir::write_text(std::string_view relative, std::string_view text) const {
  return write(relative, std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::map<std::string, std::string> file_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  // A missing root gives the same empty map as an empty folder.
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[generic_utf8(std::filesystem::relative(entry.path(), root))] = read_text(entry.path());
    }
  }
  return files;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(path_to_utf8(entry.path().filename()));
  }
  // Directory iteration order is unspecified, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  ZEF_ASSERT(in.good(), "read_file: cannot open " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  ZEF_ASSERT(in.good(), "read_text: cannot open " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace zef::testkit
