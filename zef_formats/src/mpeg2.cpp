// MPEG-2 video: start codes, sequence, extension, group and picture headers,
// reference pictures and display order.
#include "zef/formats/mpeg2.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "mpeg2_internal.hpp"
#include "zef/base/fault.hpp"

namespace zef::formats {

std::string Mpeg2Error::display() const {
  return fmt::format("MPEG-2: {}", text);
}

namespace mpeg2 {
namespace detail {

std::unexpected<Mpeg2Error> fail(std::string text) {
  return std::unexpected(Mpeg2Error{std::move(text)});
}

std::unexpected<Mpeg2Error> invalid_code(const VlcTable& table, std::uint64_t pos) {
  return fail(fmt::format("invalid {} code at bit {}", table.name, pos));
}

namespace {

// Slice start codes run up to 0xAF = 175, one per macroblock row, and 175 * 16 = 2800 lines.
// Taller pictures would need an extra row field in the slice header.
constexpr std::uint64_t kMaxHeight = 2800;

// Values of the byte that follows the 00 00 01 prefix.
constexpr std::uint32_t kPictureStart = 0x00;
constexpr std::uint32_t kSliceFirst = 0x01;
constexpr std::uint32_t kSliceLast = 0xAF;
constexpr std::uint32_t kSequenceHeader = 0xB3;
constexpr std::uint32_t kExtensionStart = 0xB5;
constexpr std::uint32_t kSequenceEnd = 0xB7;
constexpr std::uint32_t kGroupStart = 0xB8;

// Values of the first four bits after an extension start code.
constexpr std::uint32_t kSequenceExtension = 1;
constexpr std::uint32_t kQuantMatrixExtension = 3;
constexpr std::uint32_t kPictureCodingExtension = 8;

constexpr std::uint32_t kTypeP = 2;
constexpr std::uint32_t kTypeB = 3;

// A P picture needs this for the forward pair alone, a B picture for both pairs. The 0 left by
// picture_header does not pass.
bool f_code_valid(std::uint32_t f) {
  return f >= 1 && f <= 9;
}

// The values arrive in zigzag order, so the k-th byte goes to position kZigzag[k] rather than k.
void read_matrix(BitReader& bits, std::array<std::uint8_t, 64>& matrix) {
  for (std::uint32_t k = 0; k < 64; ++k)
    matrix[kZigzag[k]] = static_cast<std::uint8_t>(bits.read(8));
}

// Sizes are rounded up to whole macroblocks: 1920x1080 gives 1920x1088, or 120 * 68 = 8160
// macroblocks. A recycled buffer keeps its old pixels, and just the written flags are reset;
// clear_unwritten later blanks what no slice covered.
std::unique_ptr<PictureBuffer> take_buffer(DecoderState& s) {
  const auto w = static_cast<std::uint32_t>((s.horizontal_size + 15) / 16 * 16);
  const auto h = static_cast<std::uint32_t>((s.vertical_size + 15) / 16 * 16);
  std::unique_ptr<PictureBuffer> p;
  if (!s.spare.empty()) {
    p = std::move(s.spare.back());
    s.spare.pop_back();
  } else {
    p = std::make_unique<PictureBuffer>();
  }
  const std::size_t luma = std::size_t{w} * h;
  const std::size_t chroma = std::size_t{w / 2} * (h / 2);
  p->y.resize(luma);
  p->cb.resize(chroma);
  p->cr.resize(chroma);
  p->width = w;
  p->height = h;
  const std::uint32_t macroblocks = (w / 16) * (h / 16);
  p->written.assign(macroblocks, 0);
  p->unwritten = macroblocks;
  return p;
}

// A picture reads as zero-filled where no slice wrote it.
void clear_unwritten(PictureBuffer& p) {
  // Relies on unwritten being the number of zero flags in written, so a fully decoded picture
  // costs nothing here.
  if (p.unwritten == 0) return;
  const std::uint32_t mb_width = p.width / 16;
  const std::size_t cw = p.width / 2;
  for (std::uint32_t a = 0; a < p.written.size(); ++a) {
    if (p.written[a] != 0) continue;
    const std::size_t x = a % mb_width;
    const std::size_t y = a / mb_width;
    for (std::size_t r = 0; r < 16; ++r) {
      std::memset(p.y.data() + (16 * y + r) * p.width + 16 * x, 0, 16);
    }
    for (std::size_t r = 0; r < 8; ++r) {
      std::memset(p.cb.data() + (8 * y + r) * cw + 8 * x, 0, 8);
      std::memset(p.cr.data() + (8 * y + r) * cw + 8 * x, 0, 8);
    }
  }
  // Marks the blanked macroblocks as written, which keeps the flags and the counter in agreement.
  p.written.assign(p.written.size(), 1);
  p.unwritten = 0;
}

// Accepts null, which finish_picture passes while there is no older reference yet.
void release(DecoderState& s, std::unique_ptr<PictureBuffer> p) {
  if (p) s.spare.push_back(std::move(p));
}

// Crops a picture to the sequence size.
VideoFrame output_frame(const DecoderState& s, const PictureBuffer& p) {
  // The pixels are copied, so a reference picture can be output and still serve for prediction. Of
  // the 1088 lines decoded for a 1080-line picture, the last 8 are dropped here.
  VideoFrame f;
  f.width = s.horizontal_size;
  f.height = s.vertical_size;
  const std::size_t w = f.width;
  const std::size_t h = f.height;
  const std::size_t cw = w / 2;
  const std::size_t ch = h / 2;
  // Appended row by row: the planes are written once, never zero-filled first.
  const auto crop = [](std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& plane,
                       std::size_t stride, std::size_t width, std::size_t rows) {
    out.reserve(width * rows);
    for (std::size_t r = 0; r < rows; ++r) {
      const auto row = plane.begin() + static_cast<std::ptrdiff_t>(r * stride);
      out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(width));
    }
  };
  crop(f.y, p.y, p.width, w, h);
  crop(f.cb, p.cb, p.width / 2, cw, ch);
  crop(f.cr, p.cr, p.width / 2, cw, ch);
  return f;
}

// Closes the picture in progress, if there is one, and turns decoding order into display order. B
// pictures are queued at once, while a reference waits in newer until the next reference arrives.
// Decoding I1 P4 B2 B3 P7 thus queues I1 when P4 ends, then B2, B3, and P4 when P7 ends.
// picture_coding_type must still describe the finished picture, so callers run this before reading
// a new header.
void finish_picture(DecoderState& s) {
  // Cleared even without a current picture, as a skipped picture has none, and the skip must not
  // carry over to the next one.
  s.skip = false;
  if (!s.current) return;
  std::unique_ptr<PictureBuffer> done = std::move(s.current);
  clear_unwritten(*done);
  if (s.picture_coding_type == kTypeB) {
    s.queue.push_back(output_frame(s, *done));
    release(s, std::move(done));
    return;
  }
  // newer is output before the references shift. The oldest one then goes back to the spare list,
  // because later pictures predict from the two most recent references.
  if (s.newer) s.queue.push_back(output_frame(s, *s.newer));
  release(s, std::move(s.older));
  s.older = std::move(s.newer);
  s.newer = std::move(done);
}

Status sequence_header(DecoderState& s) {
  BitReader& b = s.bits;
  const std::uint64_t width = b.read(12);
  const std::uint64_t height = b.read(12);
  b.skip(38);
  // Defaults are restored before the optional matrices are read, so a repeated header also undoes
  // matrices loaded by an earlier quant matrix extension.
  std::copy(kDefaultIntraMatrix.begin(), kDefaultIntraMatrix.end(), s.intra_matrix.begin());
  s.non_intra_matrix.fill(16);
  if (b.read_bit()) read_matrix(b, s.intra_matrix);
  if (b.read_bit()) read_matrix(b, s.non_intra_matrix);
  if (width == 0 || height == 0 || height > kMaxHeight) {
    return fail(fmt::format("picture size {}x{}", width, height));
  }
  // The first header fixes the size for the whole stream, since references and spare buffers are
  // shared between pictures. A repeated header leaves the state at ExtensionSeen if the extension
  // has already come.
  if (s.sequence == SequenceState::None) {
    s.horizontal_size = width;
    s.vertical_size = height;
    s.chroma_format = 0;
    s.sequence = SequenceState::HeaderSeen;
  } else if (width != s.horizontal_size || height != s.vertical_size) {
    return fail("the picture size changes within the stream");
  }
  return {};
}

// Unknown extensions and unread trailing fields need no skipping here, because next_unit searches
// for the next start code from wherever reading stopped.
Status extension(DecoderState& s) {
  BitReader& b = s.bits;
  switch (b.read(4)) {
    case kPictureCodingExtension:
      // The first index is the direction, forward then backward; the second is horizontal then
      // vertical.
      s.f_code[0][0] = b.read(4);
      s.f_code[0][1] = b.read(4);
      s.f_code[1][0] = b.read(4);
      s.f_code[1][1] = b.read(4);
      s.intra_dc_precision = b.read(2);
      s.picture_structure = b.read(2);
      b.skip(1);  // top_field_first
      s.frame_pred_frame_dct = b.read_bit();
      s.concealment_motion_vectors = b.read_bit();
      s.q_scale_type = b.read_bit();
      s.intra_vlc_format = b.read_bit();
      s.alternate_scan = b.read_bit();
      s.coding_extension = true;
      break;
    case kQuantMatrixExtension:
      if (b.read_bit()) read_matrix(b, s.intra_matrix);
      if (b.read_bit()) read_matrix(b, s.non_intra_matrix);
      break;
    case kSequenceExtension: {
      b.skip(9);  // profile_and_level_indication, progressive_sequence
      const std::uint32_t chroma_format = b.read(2);
      // These are the high bits of width and height. Requiring zero means that the 12-bit sizes
      // from the sequence header are complete.
      if (b.read(4) != 0) return fail("size extension bits");
      if (s.sequence == SequenceState::None) {
        return fail("sequence extension before a sequence header");
      }
      s.sequence = SequenceState::ExtensionSeen;
      s.chroma_format = chroma_format;
      break;
    }
    default:
      break;
  }
  return {};
}

// Resets what the picture coding extension sets, so values from the previous picture cannot leak
// into one that lacks the extension; start_picture detects that case through coding_extension.
void picture_header(DecoderState& s, std::uint32_t type) {
  s.picture_coding_type = type;
  std::memset(s.f_code, 0, sizeof s.f_code);
  s.intra_dc_precision = 0;
  s.picture_structure = 0;
  s.coding_extension = false;
  s.frame_pred_frame_dct = false;
  s.concealment_motion_vectors = false;
  s.q_scale_type = false;
  s.intra_vlc_format = false;
  s.alternate_scan = false;
}

// Checks made by the first slice of a picture; may set the skip flag instead.
Status start_picture(DecoderState& s) {
  if (s.sequence == SequenceState::None) return fail("a slice before a sequence header");
  // Tested before chroma_format, which is still 0 in this state and would otherwise give a
  // misleading message. MPEG-1 has no sequence extension, so a slice arriving without one
  // identifies it.
  if (s.sequence == SequenceState::HeaderSeen) return fail("MPEG-1 video");
  if (s.chroma_format != 1) {
    return fail(fmt::format("chroma_format {} (only 4:2:0)", s.chroma_format));
  }
  // next_unit refuses type 0, so a 0 here means that no picture header has been read.
  if (s.picture_coding_type == 0 || !s.coding_extension) {
    return fail("a slice without a picture header and its coding extension");
  }
  // Structure 3 is a frame picture; 1 and 2 are single fields.
  if (s.picture_structure != 3 || !s.frame_pred_frame_dct) {
    return fail("field pictures or field prediction");
  }
  if (s.picture_coding_type == kTypeP) {
    if (!s.newer) return fail("a P picture without a reference");
    if (!f_code_valid(s.f_code[0][0]) || !f_code_valid(s.f_code[0][1])) return fail("f_code");
  } else if (s.picture_coding_type == kTypeB) {
    if (!s.newer || (!s.older && !s.closed_gop)) {
      s.skip = true;
      return {};
    }
    for (const auto& direction : s.f_code) {
      for (std::uint32_t f : direction) {
        if (!f_code_valid(f)) return fail("f_code");
      }
    }
  } else if (s.picture_coding_type != 1) {
    // Types 4 to 7 have no macroblock_type table.
    return fail(fmt::format("picture_coding_type {}", s.picture_coding_type));
  }
  // Taken after the checks have passed. A non-null current also tells next_unit that later slices
  // belong to a picture already started.
  s.current = take_buffer(s);
  return {};
}

// Index of the next start code at or after byte `from`, or nullopt.
std::optional<std::uint64_t> find_start_code(const DecoderState& s, std::uint64_t from) {
  const std::uint8_t* d = s.stream.data();
  const std::uint64_t n = s.bits.size;
  std::uint64_t i = from;
  // Four bytes must remain so that the code byte after the prefix can be read; a bare 00 00 01 at
  // the very end is not reported.
  while (i + 4 <= n) {
    // A byte above 1 cannot be part of a prefix, so none can start at i, i + 1 or i + 2 and the
    // search moves on by three.
    if (d[i + 2] > 1) {
      i += 3;
    } else if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      return i;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

// Handles the next start code after the bit position, or the end of the stream.
Status next_unit(DecoderState& s) {
  BitReader& b = s.bits;
  // Start codes are byte-aligned, so the position is rounded up: bit 33 continues the search at
  // byte 5.
  const auto found = find_start_code(s, (b.pos + 7) / 8);
  if (!found) {
    b.pos = b.size * 8;
    finish_picture(s);
    // No later reference will push out the last one, so it is queued here, after the picture that
    // finish_picture may just have added.
    if (s.newer) {
      s.queue.push_back(output_frame(s, *s.newer));
      release(s, std::move(s.newer));
    }
    s.end = true;
    return {};
  }
  const std::uint32_t code = s.stream[*found + 3];
  // Moves past the code byte before any handling, so each call makes progress even when the unit
  // is ignored.
  b.pos = (*found + 4) * 8;
  if (code == kPictureStart) {
    finish_picture(s);
    b.skip(10);  // temporal_reference
    const std::uint32_t type = b.read(3);
    if (type == 0) return fail(fmt::format("picture_coding_type {}", type));
    picture_header(s, type);
  } else if (code == kSequenceHeader) {
    finish_picture(s);
    return sequence_header(s);
  } else if (code == kExtensionStart) {
    return extension(s);
  } else if (code == kSequenceEnd) {
    finish_picture(s);
  } else if (code == kGroupStart) {
    finish_picture(s);
    b.skip(25);  // time_code
    s.closed_gop = b.read_bit();
  } else if (code >= kSliceFirst && code <= kSliceLast) {
    // Slices of a skipped picture are passed over until finish_picture clears the flag.
    if (s.skip) return {};
    if (!s.current) {
      // Success may also mean that the picture is to be skipped, in which case current stays null,
      // so the flag is tested again before decoding.
      if (auto st = start_picture(s); !st) return st;
      if (s.skip) return {};
    }
    return decode_slice(s, code);
  }
  return {};
}

}  // namespace
}  // namespace detail

// Parses units until a frame is queued and hands out one frame per call. The end of the stream can
// queue two at once, the previous reference and the last one, so the queue is served before the
// end flag is tested.
std::expected<std::optional<VideoFrame>, Mpeg2Error> decode_picture(Mpeg2Decoder& decoder) {
  ZEF_ASSERT(decoder.state_ != nullptr, "MPEG-2 decoder used after a move");
  detail::DecoderState& s = *decoder.state_;
  for (;;) {
    if (!s.queue.empty()) {
      VideoFrame f = std::move(s.queue.front());
      s.queue.pop_front();
      return f;
    }
    if (s.end) return std::nullopt;
    if (auto st = detail::next_unit(s); !st) {
      // An error is reported once, and later calls return nullopt. Frames queued by the failing
      // unit itself are dropped.
      s.end = true;
      s.queue.clear();
      s.current.reset();
      return std::unexpected(std::move(st.error()));
    }
  }
}

}  // namespace mpeg2

Mpeg2Decoder::Mpeg2Decoder(std::vector<std::uint8_t> stream, Mpeg2Kernels kernels)
    : state_(std::make_unique<mpeg2::detail::DecoderState>()) {
  auto& s = *state_;
  s.stream = std::move(stream);
  // The reader points into s.stream, so the stream has to be moved in first. Moving the decoder
  // later transfers just the pointer to the state, which leaves these addresses valid.
  s.bits = mpeg2::detail::BitReader{s.stream.data(), s.stream.size(), 0};
  std::copy(mpeg2::detail::kDefaultIntraMatrix.begin(), mpeg2::detail::kDefaultIntraMatrix.end(),
            s.intra_matrix.begin());
  s.non_intra_matrix.fill(16);
  s.tables = &mpeg2::vlc_tables();
  s.dct = &mpeg2::detail::dct_tables();
  s.dsp = &mpeg2::detail::dsp_kernels(kernels);
}

// Defaulted where DecoderState is a complete type, which unique_ptr needs in order to delete it.
Mpeg2Decoder::~Mpeg2Decoder() = default;
// The source is left with a null state_, which decode_picture asserts against.
Mpeg2Decoder::Mpeg2Decoder(Mpeg2Decoder&&) noexcept = default;
Mpeg2Decoder& Mpeg2Decoder::operator=(Mpeg2Decoder&&) noexcept = default;

}  // namespace zef::formats
