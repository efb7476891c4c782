/*
 * Converts between 8-bit RGBA images and PNG data, in memory or in files, through libspng. Writing
 * a file encodes in memory first; both ways of reading set up a context and share one decoder,
 * which applies the caller's size limit before allocating pixels. Contexts, files and buffers have
 * owning pointers, so early error returns release them. Failures are returned as text.
 */
#include "zef/base/png.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <spng.h>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"

namespace zef {

// The prefix is added only for display and is not part of text, so callers can put more context in
// front of text without repeating it.
std::string PngError::display() const {
  return fmt::format("PNG: {}", text);
}

namespace png {
namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// libspng allocates the encoded buffer with malloc by default, so it is released with free and not
// delete.
struct BufferFree {
  void operator()(void* p) const { std::free(p); }
};

std::unexpected<PngError> fail(std::string text) {
  return std::unexpected(PngError{std::move(text)});
}

std::unexpected<PngError> spng_fail(std::string_view what, int err) {
  return fail(fmt::format("{}: {}", what, spng_strerror(err)));
}

std::string system_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// Decodes from a context whose input is already set.
std::expected<Rgba8Image, PngError> decode_ctx(spng_ctx* ctx, std::size_t max_decoded_bytes) {
  // Bounds the memory spent on ancillary chunks as well as on the image.
  if (int err = spng_set_chunk_limits(ctx, max_decoded_bytes, max_decoded_bytes)) {
    return spng_fail("decoder set-up", err);
  }
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx, &ihdr)) return spng_fail("header", err);
  // Widening before multiplying matters: 65536 x 65536 x 4 is 2^34, which would wrap to 0 in 32
  // bits. PNG dimensions stay below 2^31, so the product fits in 64 bits.
  const std::uint64_t rgba_size = std::uint64_t{ihdr.width} * ihdr.height * 4;
  // Checked from the header alone, before the pixel vector exists, so a tiny file declaring huge
  // dimensions cannot cause a large allocation.
  if (rgba_size > max_decoded_bytes) {
    return fail(fmt::format("{} x {} image exceeds the decoding limit of {} bytes", ihdr.width,
                            ihdr.height, max_decoded_bytes));
  }
  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size)) {
    return spng_fail("image size", err);
  }
  Rgba8Image image{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
  // Whatever the colour type stored in the file, the output is RGBA8. SPNG_DECODE_TRNS applies a
  // tRNS chunk, so transparency of palette or plain colour images ends up in the alpha channel.
  if (int err =
          spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return spng_fail("image data", err);
  }
  return image;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, PngError> encode(const Rgba8Image& image) {
  // PNG does not permit a zero width or height.
  if (image.width == 0 || image.height == 0) {
    return fail(fmt::format("cannot encode an image of {} x {} pixels", image.width, image.height));
  }
  const std::uint64_t expected_size = std::uint64_t{image.width} * image.height * 4;
  // Rows are packed without padding, four bytes per pixel: a 2 x 3 image needs exactly 24 bytes.
  if (image.pixels.size() != expected_size) {
    return fail(fmt::format("{} pixel bytes for a {} x {} RGBA image", image.pixels.size(),
                            image.width, image.height));
  }
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return fail("out of memory");
  // Has the encoder collect its output in memory; spng_get_png_buffer below depends on it.
  if (int err = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1)) {
    return spng_fail("encoder set-up", err);
  }
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return spng_fail("header", err);
  // SPNG_FMT_PNG says the pixels already have the layout described by the header set above.
  // SPNG_ENCODE_FINALIZE also writes the closing chunk, which completes the file.
  if (int err = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE)) {
    return spng_fail("encoding", err);
  }
  std::size_t length = 0;
  int err = 0;
  // Ownership of the buffer passes to this function, so it outlives the context's claim on it and
  // is freed after the copy below.
  std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!buffer) return spng_fail("encoding", err);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

std::expected<Rgba8Image, PngError> decode(std::span<const std::uint8_t> bytes,
                                           std::size_t max_decoded_bytes) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return fail("out of memory");
  // The context refers to the caller's bytes, which therefore have to stay alive until decoding is
  // done; it is within this call.
  if (int err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
    return spng_fail("input", err);
  }
  return decode_ctx(ctx.get(), max_decoded_bytes);
}

std::expected<void, PngError> write_file(const std::filesystem::path& path,
                                         const Rgba8Image& image) {
  // Encoding comes before opening, so an image that cannot be encoded leaves an existing file
  // untouched.
  auto encoded = encode(image);
  if (!encoded) return std::unexpected(encoded.error());
  File file(fopen_path(path, "wb"));
  if (!file) {
    return fail(fmt::format("cannot create {}: {}", path_to_utf8(path), system_text(errno)));
  }
  if (std::fwrite(encoded->data(), 1, encoded->size(), file.get()) != encoded->size()) {
    return fail(fmt::format("cannot write {}: {}", path_to_utf8(path), system_text(errno)));
  }
  // Buffered data may only reach the file on closing, so the result counts as a write error.
  // release() keeps the deleter from closing the file a second time.
  if (std::fclose(file.release()) != 0) {
    return fail(fmt::format("cannot write {}: {}", path_to_utf8(path), system_text(errno)));
  }
  return {};
}

std::expected<Rgba8Image, PngError> read_file(const std::filesystem::path& path,
                                              std::size_t max_decoded_bytes) {
  // Declared before the context, so that it is destroyed after it: the context reads from this
  // file and does not close it.
  File file(fopen_path(path, "rb"));
  if (!file) return fail(fmt::format("cannot open {}: {}", path_to_utf8(path), system_text(errno)));
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return fail("out of memory");
  if (int err = spng_set_png_file(ctx.get(), file.get())) return spng_fail("input", err);
  auto image = decode_ctx(ctx.get(), max_decoded_bytes);
  if (!image) {
    // Uses the bare text and not display(), so the "PNG: " prefix appears once, in front of the
    // path.
    return fail(fmt::format("{}: {}", path_to_utf8(path), image.error().text));
  }
  return image;
}

}  // namespace png
}  // namespace zef
