// Texture packs and the texture dump.
//
// A decoded texture is named by its texture key: the SHA-256 digest of its
// width and height (u16 little-endian each) and its RGBA8 bytes. A PNG named
// "<key>.png" in the texture-pack folder, or else in the HD-texture folder,
// replaces the texture, at its own size (1 to 4096 a side). With a dump
// folder (ZEF_TEXTURE_DUMP) every decoded texture is written there once as
// "<key>.png" and listed in "index.tsv" (key, label, WxH, flags; tab
// separated). Pixels passed in and out are on the console's alpha scale
// (0x80 opaque); PNG files hold ordinary alpha. Nothing here reports an
// error: a bad replacement is passed over, a failed dump leaves no file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::client::texture_pack {

std::string texture_key(std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> bytes);

struct Replacement {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA8, console alpha
  bool operator==(const Replacement&) const = default;
};

// The largest side of a replacement.
inline constexpr std::uint32_t kMaxReplacementSide = 4096;

// The folders, behind one reader-writer lock; a resolution holds the read
// lock for its whole run.
class TexturePackState {
 public:
  // Creates the dump folder (errors ignored); keeps the pack folder only
  // when it is an existing folder. The HD folder is kept.
  void set_folders(const std::optional<std::filesystem::path>& pack_folder,
                   const std::optional<std::string>& dump_folder);
  void set_hd_texture_dir(const std::optional<std::filesystem::path>& folder);
  bool any_folder_active() const;
  bool dump_active() const;
  // Dumps the texture when dumping, then looks for its replacement.
  std::optional<Replacement> resolve_texture(std::uint16_t width, std::uint16_t height,
                                             std::span<const std::uint8_t> bytes,
                                             std::string_view label, std::uint16_t flags) const;

 private:
  mutable std::shared_mutex mutex_;
  std::optional<std::filesystem::path> pack_folder_;
  std::optional<std::filesystem::path> hd_folder_;
  std::optional<std::filesystem::path> dump_folder_;
};

// The process's state, empty at first.
TexturePackState& state();

// The process state's operations; `set_folders` reads ZEF_TEXTURE_DUMP.
void set_folders(const std::optional<std::filesystem::path>& pack_folder);
void set_hd_texture_dir(const std::optional<std::filesystem::path>& folder);
bool dump_active();

// The "index.tsv" line of a dumped texture; control characters of the label
// become "?" so that a label cannot split or forge lines.
std::string index_line(std::string_view key, std::string_view label, std::uint16_t width,
                       std::uint16_t height, std::uint16_t flags);

}  // namespace zef::client::texture_pack
