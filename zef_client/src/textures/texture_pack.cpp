/*
 * Swaps textures for PNG files from folders on disk, and can write the textures it meets out as
 * PNG files. resolve_texture names a texture by a hash of its size and bytes, dumps it if a dump
 * folder is set, then looks for that name in the pack folder and after it in the HD folder. Alpha
 * is scaled between the 0 to 0x80 range of the textures and the 0 to 0xFF range of the PNG files
 * on the way out and back. The folders are shared state under a reader-writer lock: the setters
 * take it alone, lookups share it.
 */
#include "zef/client/textures/texture_pack.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include "zef/base/file_io.hpp"
#include "zef/base/png.hpp"
#include "zef/base/sha256.hpp"

namespace zef::client::texture_pack {
namespace {

constexpr std::size_t kIoBuffer = 8 * 1024;
constexpr std::uint8_t kConsoleOpaque = 0x80;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::optional<std::filesystem::path> existing_folder(
    const std::optional<std::filesystem::path>& folder) {
  std::error_code error;
  if (folder && std::filesystem::is_directory(*folder, error)) return folder;
  return std::nullopt;
}

// Writes `bytes` to `path` through an 8 KiB buffer; false on any failure.
bool write_buffered(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    const char* mode) {
  File file(fopen_path(path, mode));
  if (!file) return false;
  std::array<char, kIoBuffer> buffer{};
  std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // The stream uses buffer until it is closed, so it is closed here while buffer still exists.
  // fclose stands first so that it also runs after a short write, and a failed final flush counts
  // as a failure.
  return std::fclose(file.release()) == 0 && written;
}

void dump(const std::filesystem::path& folder, const std::string& key, std::uint16_t width,
          std::uint16_t height, std::span<const std::uint8_t> bytes, std::string_view label,
          std::uint16_t flags) {
  // The name comes from the content, so a texture met again, even under another label, finds its
  // file and is not written twice.
  const std::filesystem::path target = folder / (key + ".png");
  std::error_code error;
  (void)std::filesystem::symlink_status(target, error);
  if (!error) return;  // already dumped
  Rgba8Image image{width, height, {bytes.begin(), bytes.end()}};
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    const std::uint8_t a = image.pixels[i];
    // Doubles alpha for the PNG: 0x40 becomes 0x80, 0x7F becomes 0xFE, and 0x80 or more becomes
    // 0xFF.
    image.pixels[i] = a >= kConsoleOpaque ? 0xFF : static_cast<std::uint8_t>(2 * a);
  }
  const auto encoded = png::encode(image);
  if (!encoded) return;
  // The PNG is written under a temporary name and then renamed, so a write that breaks off leaves
  // no partial file under the final name, where the check above would take it for done.
  const std::filesystem::path temporary = folder / (key + ".png.tmp");
  if (!write_buffered(temporary, *encoded, "wb")) return;
  std::filesystem::rename(temporary, target, error);
  if (error) return;
  // Added after the rename has succeeded, so a failed dump gets no line in the index.
  const std::string line = index_line(key, label, width, height, flags);
  write_buffered(folder / "index.tsv",
                 {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, "ab");
}

std::optional<Replacement> lookup(const std::filesystem::path& folder, const std::string& key) {
  auto image = png::read_file(folder / (key + ".png"), kPngDecodeLimit);
  if (!image) return std::nullopt;
  // An image with an empty side or one over the limit is treated like a missing file, so the
  // search goes on to the next folder.
  if (image->width == 0 || image->height == 0 || image->width > kMaxReplacementSide ||
      image->height > kMaxReplacementSide) {
    return std::nullopt;
  }
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) {
    // Reverses the doubling in dump with rounding: 0xFF gives 32767 / 255 = 128 and 0x80 gives
    // 16511 / 255 = 64. Alpha from 0 to 0x80 therefore survives a dump and reload unchanged.
    image->pixels[i] = static_cast<std::uint8_t>((image->pixels[i] * 128U + 127U) / 255U);
  }
  return Replacement{image->width, image->height, std::move(image->pixels)};
}

}  // namespace

// The size is hashed ahead of the bytes, low byte first, so 64x32 and 32x64 textures with equal
// bytes get different keys. Changing this layout would orphan the files already named by it.
std::string texture_key(std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> bytes) {
  const std::array<std::uint8_t, 4> size = {
      static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
      static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
  Sha256 digest;
  digest.update(size);
  digest.update(bytes);
  return digest.hex_digest();
}

std::string index_line(std::string_view key, std::string_view label, std::uint16_t width,
                       std::uint16_t height, std::uint16_t flags) {
  std::string safe(label);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    // A tab or line break in a label would shift the columns or split the line, so control
    // characters become '?'. Bytes from 0x80 up stay, which keeps UTF-8 text whole.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return fmt::format("{}\t{}\t{}x{}\t0x{:x}\n", key, safe, width, height, flags);
}

void TexturePackState::set_folders(const std::optional<std::filesystem::path>& pack_folder,
                                   const std::optional<std::string>& dump_folder) {
  if (dump_folder) {
    std::error_code ignored;
    // Done before the lock is taken, so lookups are not held up by it. An error is ignored here;
    // the writes in dump then fail and return quietly.
    std::filesystem::create_directories(*dump_folder, ignored);
  }
  const std::unique_lock lock(mutex_);
  pack_folder_ = existing_folder(pack_folder);
  dump_folder_.reset();
  if (dump_folder) dump_folder_ = std::filesystem::path(*dump_folder);
}

void TexturePackState::set_hd_texture_dir(const std::optional<std::filesystem::path>& folder) {
  const std::unique_lock lock(mutex_);
  hd_folder_ = existing_folder(folder);
}

bool TexturePackState::any_folder_active() const {
  const std::shared_lock lock(mutex_);
  return pack_folder_ || hd_folder_ || dump_folder_;
}

bool TexturePackState::dump_active() const {
  const std::shared_lock lock(mutex_);
  return dump_folder_.has_value();
}

std::optional<Replacement> TexturePackState::resolve_texture(std::uint16_t width,
                                                             std::uint16_t height,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::string_view label,
                                                             std::uint16_t flags) const {
  // Held through the file work below, so the folders cannot change midway; a setter waits until
  // running lookups are done.
  const std::shared_lock lock(mutex_);
  // Leaves before the hash, which reads the whole texture and would be wasted with no folder set.
  if (!pack_folder_ && !hd_folder_ && !dump_folder_) return std::nullopt;
  const std::string key = texture_key(width, height, bytes);
  if (dump_folder_) dump(*dump_folder_, key, width, height, bytes, label, flags);
  // The pack folder wins over the HD folder. A file that lookup rejects in the first does not stop
  // the search in the second.
  for (const auto* folder : {&pack_folder_, &hd_folder_}) {
    if (!*folder) continue;
    if (auto replacement = lookup(**folder, key)) return replacement;
  }
  return std::nullopt;
}

TexturePackState& state() {
  static TexturePackState process_state;
  return process_state;
}

void set_folders(const std::optional<std::filesystem::path>& pack_folder) {
  const char* dump = std::getenv("ZEF_TEXTURE_DUMP");
  state().set_folders(pack_folder,
                      dump == nullptr ? std::nullopt : std::optional<std::string>(dump));
}

void set_hd_texture_dir(const std::optional<std::filesystem::path>& folder) {
  state().set_hd_texture_dir(folder);
}

bool dump_active() {
  return state().dump_active();
}

}  // namespace zef::client::texture_pack
