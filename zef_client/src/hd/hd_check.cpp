/*
 * Measures how closely freshly upscaled textures match a folder of reference PNGs and writes the
 * differences as text. Control runs through run_check: it builds the upscaler from the weights,
 * reads a tab-separated index of textures, decodes their PNGs, groups them by size and sends them
 * to the network in batches. The output is then compared byte by byte with the reference of the
 * same name. Failures travel back as strings and end the run at the first one, whereas a large
 * difference is reported but still counts as success.
 */
#include "zef/client/hd/hd_check.hpp"

#include <spng.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "zef/base/file_io.hpp"
#include "zef/base/png.hpp"
#include "zef/client/hd/check_upscaler.hpp"
#include "zef/client/config/paths.hpp"

namespace zef::play {
namespace {

using Clock = std::chrono::steady_clock;

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Zero from spng_get_trns means the chunk was found. A missing chunk and a failed lookup both come
// back as false.
bool has_chunk_trns(spng_ctx* ctx) {
  spng_trns trns{};
  return spng_get_trns(ctx, &trns) == 0;
}

// The colour type after palettes and low bit depths are expanded.
std::string expanded_type(const spng_ihdr& ihdr, bool trns) {
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      return trns ? "GrayscaleAlpha" : "Grayscale";
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return trns ? "Rgba" : "Rgb";
    // A palette image passes read_png only if it has a transparency chunk; an opaque one expands
    // to "Rgb" and is refused.
    case SPNG_COLOR_TYPE_INDEXED:
      return trns ? "Rgba" : "Rgb";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return "GrayscaleAlpha";
    default:
      return "Rgba";
  }
}

constexpr std::string_view kDigitError = "invalid digit found in string";

}  // namespace

// Accepts 8-bit images that expand to RGBA and refuses the rest by naming the type found, since
// the byte comparison in run_check needs four channels on both sides. A 16-bit RGBA file yields
// "<path>: Rgba (16-bit)".
std::expected<PngPixels, std::string> read_png(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileClose> file(fopen_path(path, "rbe"));
  if (!file) return std::unexpected(system_text(errno));
  // Declared after the file so that it is destroyed first: the decoder reads through the FILE,
  // which must stay open as long as the context lives.
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
  if (!ctx) return std::unexpected(std::string("png decoder"));
  spng_set_chunk_limits(ctx.get(), kPngDecodeLimit, kPngDecodeLimit);
  if (const int err = spng_set_png_file(ctx.get(), file.get())) {
    return std::unexpected(std::string(spng_strerror(err)));
  }
  spng_ihdr ihdr{};
  if (const int err = spng_get_ihdr(ctx.get(), &ihdr)) {
    return std::unexpected(std::string(spng_strerror(err)));
  }
  const bool trns = has_chunk_trns(ctx.get());
  const std::string type = expanded_type(ihdr, trns);
  const bool sixteen = ihdr.bit_depth == 16;
  if (type != "Rgba" || sixteen) {
    return std::unexpected(path.string() + ": " + type + (sixteen ? " (16-bit)" : ""));
  }
  // The width is widened before multiplying, so the row length is not computed in 32 bits.
  // Dividing the product back checks it for wrap-around: 64x32 gives a row of 256 and a size of
  // 8192, and 8192 / 64 / 4 is 32 again. The limit is tested before the buffer is allocated.
  const std::uint64_t row = std::uint64_t{ihdr.width} * 4;
  const std::uint64_t size = row * ihdr.height;
  if (ihdr.width != 0 && (size / ihdr.width / 4 != ihdr.height)) {
    return std::unexpected(std::string("png size"));
  }
  if (size > kPngDecodeLimit) return std::unexpected(std::string("png size"));
  PngPixels out{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
  // SPNG_DECODE_TRNS makes the decoder apply the transparency chunk. Without it the palette and
  // truecolour images admitted above would come out fully opaque.
  if (const int err = spng_decode_image(ctx.get(), out.rgba.data(), out.rgba.size(), SPNG_FMT_RGBA8,
                                        SPNG_DECODE_TRNS)) {
    return std::unexpected(std::string(spng_strerror(err)));
  }
  return out;
}

MakeUpscaler default_upscaler() {
  return esrgan_upscaler();
}

// Reads a decimal number with an optional leading plus. Empty text, a lone "+", any other
// character and a value beyond 64 bits all give nullopt, so "+12" is 12 and "-1" is nothing.
std::optional<std::uint64_t> parse_limit(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return {};
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because the product itself could wrap. With value
    // 1844674407370955161 a digit of 5 still fits and gives the 64-bit maximum, while a 6 is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return {};
    value = value * 10 + digit;
  }
  return value;
}

// Reads a hexadecimal word, with or without "0x". The prefix is removed before the plus sign, so
// "0x+1F" gives 31 but "+0x1F" fails at the "x". "0x" alone counts as empty.
std::expected<std::uint16_t, std::string> parse_flag_word(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  std::uint32_t value = 0;
  bool too_large = false;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::unexpected(std::string(kDigitError));
    }
    // Once the value passes 0xFFFF it stops growing, so 32 bits suffice: the largest it can reach
    // is 0xFFFFF. The loop still runs to the end, which lets a bad digit later in the text win
    // over the size error, as in "12345g".
    if (!too_large) value = value * 16 + digit;
    if (value > 0xFFFF) too_large = true;
  }
  if (too_large) return std::unexpected(std::string("number too large to fit in target type"));
  return static_cast<std::uint16_t>(value);
}

// Keeps index names inside the folders they are joined to in run_check. The explicit length 3
// matters: without it the set of refused characters would end before the NUL.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::expected<void, std::string> run_check(const std::filesystem::path& weights,
                                           const std::filesystem::path& dump,
                                           const std::filesystem::path& reference,
                                           std::optional<std::uint64_t> limit,
                                           const MakeUpscaler& make_upscaler, std::ostream& out) {
  auto weight_bytes = client::read_file_bounded(weights);
  if (!weight_bytes) return std::unexpected(weight_bytes.error().message);
  auto upscaler = make_upscaler(*weight_bytes);
  if (!upscaler) return std::unexpected(upscaler.error());
  out << "adapter " << (*upscaler)->adapter_name() << '\n';

  auto index = client::read_file_bounded(dump / "index.tsv");
  if (!index) return std::unexpected(index.error().message);
  const std::string_view text(reinterpret_cast<const char*>(index->data()), index->size());

  struct Listed {
    std::string name;
    std::uint16_t flags;
  };
  std::vector<Listed> listed;
  std::set<std::string, std::less<>> taken;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> fields;
    // Splits on tabs and keeps empty fields, so n tabs give n + 1 fields. The last one is taken
    // with a length of npos, meaning the rest of the line.
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    // Lines of another shape, such as blank ones, are skipped without a message, and the first
    // usable line for a name wins over later ones.
    if (fields.size() != 4 || !plain_file_name(fields[0]) || taken.contains(fields[0])) continue;
    std::error_code ec;
    // Checked before the flags are parsed, so a malformed flag word stops the run only when its
    // texture was dumped.
    if (!std::filesystem::exists(dump / (std::string(fields[0]) + ".png"), ec)) continue;
    auto flags = parse_flag_word(fields[3]);
    if (!flags) return std::unexpected(flags.error());
    taken.emplace(fields[0]);
    listed.push_back({std::string(fields[0]), *flags});
  }
  // Cuts the list in index order, after unusable lines are gone and before any PNG is decoded. A
  // limit of 0 leaves nothing to compare.
  if (limit && *limit < listed.size()) listed.resize(static_cast<std::size_t>(*limit));

  // Batches hold textures of one size, hence the grouping. The map's order also makes the report
  // run by width, then height, rather than in index order.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<CheckTexture>> groups;
  for (Listed& entry : listed) {
    auto source = read_png(dump / (entry.name + ".png"));
    if (!source) return std::unexpected(source.error());
    // Taken before the image is moved into the group on the next line.
    const auto size = std::pair(source->width, source->height);
    groups[size].push_back({std::move(entry.name), entry.flags, std::move(*source)});
  }

  const auto started = Clock::now();
  double network_seconds = 0.0;
  std::uint64_t count = 0, over = 0, total_sum = 0, total_length = 0;
  std::uint32_t largest = 0;
  for (const auto& [size, textures] : groups) {
    const auto [width, height] = size;
    // The loop below advances by this number, so it has to be at least 1.
    const std::size_t batch = (*upscaler)->batch_size(width, height);
    for (std::size_t first = 0; first < textures.size(); first += batch) {
      std::vector<const CheckTexture*> members;
      for (std::size_t i = first; i < std::min(textures.size(), first + batch); ++i) {
        members.push_back(&textures[i]);
      }
      auto upscaled = (*upscaler)->upscale(members, width, height);
      if (!upscaled) return std::unexpected(upscaled.error());
      network_seconds += upscaled->network_seconds;
      for (std::size_t i = 0; i < members.size(); ++i) {
        const CheckTexture& texture = *members[i];
        // Result i belongs to member i; at() throws if the upscaler returned fewer images than it
        // was given.
        const std::vector<std::uint8_t>& made = upscaled->rgba.at(i);
        auto expected = read_png(reference / (texture.name + ".png"));
        if (!expected) return std::unexpected(expected.error());
        // Equal lengths are what keep the index into the reference in range in the loop below.
        if (expected->rgba.size() != made.size()) {
          return std::unexpected(
              fmt::format("{}: the reference is {}x{}, the upscaled texture {}x{}", texture.name,
                          expected->width, expected->height, width * 4, height * 4));
        }
        std::uint32_t max = 0;
        std::uint64_t sum = 0;
        for (std::size_t b = 0; b < made.size(); ++b) {
          // Both bytes are widened to int so that the difference may be negative before abs. Alpha
          // bytes count just like colour bytes.
          const int diff = std::abs(int{made[b]} - int{expected->rgba[b]});
          max = std::max(max, static_cast<std::uint32_t>(diff));
          sum += static_cast<std::uint64_t>(diff);
        }
        const double mean =
            made.empty() ? 0.0 : static_cast<double>(sum) / static_cast<double>(made.size());
        // Textures with a mean of at most one step are left out of the listing, though their peaks
        // still feed the overall maximum.
        if (mean > 1.0) {
          ++over;
          out << fmt::format("{} {}x{} mean {:.3f} max {}\n", texture.name, width, height, mean,
                             max);
        }
        ++count;
        largest = std::max(largest, max);
        total_sum += sum;
        total_length += made.size();
      }
    }
  }
  // The clock started after the source PNGs were decoded, so this covers upscaling, reading the
  // references and comparing.
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Weighted by bytes rather than averaged per texture: a sum of 100 over 100 bytes and 0 over 300
  // bytes gives 0.25, not 0.5. The divisor of 1 avoids 0 / 0 when nothing was compared.
  const double overall =
      static_cast<double>(total_sum) / static_cast<double>(total_length == 0 ? 1 : total_length);
  out << fmt::format(
      "{} textures: mean {:.4f} / 255, max {}, {} over 1 / 255 mean; {:.1f} s in all, {:.1f} s "
      "in the network\n",
      count, overall, largest, over, seconds, network_seconds);
  return {};
}

}  // namespace zef::play
