// Decoding a package's textures on worker threads.
//
// Every texture decodes on its own, so workers take texture indices from one
// shared counter (fetch-and-add) and each keeps its own list of results; the
// lists are combined by index once every worker has finished. With one usable
// thread or at most one texture the same work runs in order on the calling
// thread. The decode function is a parameter: the material builder passes the
// texture decoder, tests a fake. It is called from several threads at once
// and must only read the job.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/formats/texdef.hpp"

namespace zef::client {

// One texture of a package's OBJECTS data.
struct TextureEntry {
  std::uint32_t number = 0;
  std::uint32_t data_offset = 0;  // in the TEXTURES data; the record's payload offset
  std::uint16_t flags = 0;        // 0x04 clamp U, 0x08 clamp V, 0x20 no texture
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t format = 0;
};

enum class AlphaClass : std::uint8_t {
  Opaque = 0,       // every texel opaque
  Cutout = 1,       // on/off transparency only
  Translucent = 2,  // partial transparency
};

struct DecodedTexture {
  std::vector<std::vector<std::uint8_t>> levels;  // RGBA texels per level
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t source_levels = 0;  // levels decoded from the console data
  AlphaClass alpha_class = AlphaClass::Opaque;
  bool operator==(const DecodedTexture&) const = default;
};

// None: the texture is absent or the decoder found nothing.
using DecodeResult = std::optional<DecodedTexture>;

// What the workers share, read-only while they run.
struct DecodeJob {
  std::span<const formats::TexDef> records;  // the package's texture definitions
  std::span<const std::uint8_t> textures;    // the package's TEXTURES data
  std::span<const TextureEntry> entries;     // one per texture
  // Per texture the name of its first matching record; none marks a texture
  // without one, which is not decoded.
  std::span<const std::optional<std::string>> labels;
  bool sharp = false;  // the texture filter is in its sharp mode
};

// Decodes one texture: the records, the TEXTURES data, its entry, its label
// and the sharp flag.
using DecodeTexture = std::function<DecodeResult(
    std::span<const formats::TexDef> records, std::span<const std::uint8_t> textures,
    const TextureEntry& entry, std::string_view label, bool sharp)>;

// Takes indices from `counter` until it reaches `count`; the (index, result)
// pairs in the order this worker made them.
std::vector<std::pair<std::size_t, DecodeResult>> decode_worker(std::atomic<std::size_t>& counter,
                                                                std::size_t count,
                                                                const DecodeJob& job,
                                                                const DecodeTexture& decode);

// Decodes indices [first, first + out.size()) in order into `out`.
void decode_serial(std::size_t first, const DecodeJob& job, std::span<DecodeResult> out,
                   const DecodeTexture& decode);

// The most workers one decode starts.
inline constexpr std::size_t kMaxDecodeWorkers = 16;

// The usable hardware threads, none when they cannot be found.
std::optional<std::size_t> usable_threads();

// One result per texture, in texture order: min(threads, 16) workers when
// both `threads` and the texture count are above 1, else the serial loop.
std::vector<DecodeResult> decode_textures(const DecodeJob& job, const DecodeTexture& decode,
                                          std::optional<std::size_t> threads);

// The length of a full mip chain: floor(log2(max(width, height, 1))) + 1.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);

}  // namespace zef::client
