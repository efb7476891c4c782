// The research tool behind "--hd-check": upscales the textures of a dump
// folder (listed in its "index.tsv") and compares each result with the PNG
// of the same name in a reference folder, printing the textures whose mean
// difference is over 1 / 255 and a summary line.
//
// Texture names come from the index file and are joined to both folders, so
// only a plain file name is accepted (no "/", "\", NUL, "." or ".."); other
// lines are skipped like lines with the wrong number of fields. A reference
// of another size than the upscaled texture ends the check naming both sizes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zef::play {

struct PngPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes a PNG file of 8-bit RGBA (palettes and low bit depths expanded, at
// most 64 MiB decoded). Any other colour type fails with "<path>: <type>".
std::expected<PngPixels, std::string> read_png(const std::filesystem::path& path);

// One texture of the dump: its name, flag word and source pixels.
struct CheckTexture {
  std::string name;
  std::uint16_t flags = 0;
  PngPixels source;
};

struct UpscaledBatch {
  std::vector<std::vector<std::uint8_t>> rgba;  // one finished image per texture, in order
  double network_seconds = 0.0;
};

// The GPU upscaler as the check drives it: prepare, run the network and
// assemble one batch of textures of one size.
class CheckUpscaler {
 public:
  virtual ~CheckUpscaler() = default;
  virtual std::string adapter_name() const = 0;
  // Textures of this size per batch, never 0.
  virtual std::uint32_t batch_size(std::uint32_t width, std::uint32_t height) const = 0;
  virtual std::expected<UpscaledBatch, std::string> upscale(
      std::span<const CheckTexture* const> batch, std::uint32_t width, std::uint32_t height) = 0;
};

// Makes the upscaler from a weights file's bytes.
using MakeUpscaler = std::function<std::expected<std::unique_ptr<CheckUpscaler>, std::string>(
    std::span<const std::uint8_t> weights)>;

// The upscaler of the HD-texture subsystem.
MakeUpscaler default_upscaler();

// The count limit of the fifth argument: an unsigned decimal number (one
// optional leading "+"); anything else means no limit.
std::optional<std::uint64_t> parse_limit(std::string_view text);

// A 16-bit hexadecimal flag word (one leading "0x" removed, then an optional
// "+"); the error is the integer reader's text.
std::expected<std::uint16_t, std::string> parse_flag_word(std::string_view text);

// A texture name that names one file inside a folder.
bool plain_file_name(std::string_view name);

// The check: weights file, dump folder, reference folder, optional limit.
std::expected<void, std::string> run_check(const std::filesystem::path& weights,
                                           const std::filesystem::path& dump,
                                           const std::filesystem::path& reference,
                                           std::optional<std::uint64_t> limit,
                                           const MakeUpscaler& make_upscaler, std::ostream& out);

}  // namespace zef::play
