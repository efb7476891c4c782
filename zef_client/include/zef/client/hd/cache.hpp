// The HD texture cache: one folder per generator id, holding "<key>.png"
// per upscaled texture and "manifest.json" describing the run that filled
// it. Both are written under a temporary name and renamed into place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/base/png.hpp"
#include "zef/client/config/paths.hpp"

namespace zef::client::hd::generate {

// Why a texture is left as it is.
enum class Keep : std::uint8_t {
  Particle,
  Additive,
  SoftNoDepth,
  SoftFacing,
  EffectTree,
  EffectFrame,
  Sky,
};

// "Particle", "Additive", ..., "Sky".
std::string_view keep_name(Keep keep);
std::optional<Keep> keep_from_name(std::string_view name);

inline constexpr std::uint32_t kProcessingVersion = 1;

struct Manifest {
  std::string generator;
  std::string model_sha256;
  std::uint32_t processing = kProcessingVersion;
  bool complete = false;
  std::uint64_t textures = 0;
  std::uint64_t generated = 0;
  std::map<std::string, Keep> kept;
  std::string adapter;
  double seconds = 0.0;
  bool operator==(const Manifest&) const = default;
};

// The SHA-256 of the built-in weights, as hexadecimal.
std::string model_sha256();
// "realesr-general-x4v3-dn05-" + 12 digits of the model digest + "-p1".
std::string generator_id();

// $ZEF_HD_DIR, else the per-user folder / "zef-native" / "SLUS-39158" /
// "hd-textures"; joined with the generator id. Nothing is created.
std::expected<std::filesystem::path, FileError> hd_texture_dir();

// Whether the folder's manifest reads, is complete and names this generator.
bool manifest_is_current(const std::filesystem::path& folder);

using CacheError = std::variant<FileError, PngError>;

// Writes an RGBA8 PNG as "<path>.tmp" and renames it to `path`; a failed
// write leaves the temporary file to the caller.
std::expected<void, CacheError> write_png(const std::filesystem::path& path, std::uint32_t width,
                                          std::uint32_t height,
                                          std::span<const std::uint8_t> rgba);

// Writes "manifest.json.tmp" in the folder and renames it to "manifest.json".
std::expected<void, FileError> save_manifest(const std::filesystem::path& folder,
                                             const Manifest& manifest);

// The nine members as an object (other members ignored) or an array.
std::expected<Manifest, std::string> parse_manifest(std::string_view text);

std::string manifest_json(const Manifest& manifest);

}  // namespace zef::client::hd::generate
