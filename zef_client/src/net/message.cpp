/*
 * Turns messages into bytes and back. A message is one tag byte followed by its fields in a fixed
 * order, with integers in little-endian order and texts, byte strings and lists preceded by their
 * length. encode_message writes the tag and picks the encode_fields overload, while decode_message
 * hands the tag to decode_fields, which builds the message in place through readers that share one
 * position. The two sides must list the same fields in the same order, and encoded_size must
 * follow them. Malformed input comes back as a NetError, whereas a list too long to encode is an
 * assertion.
 */
#include "zef/client/net/message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"

namespace zef::client::net {

namespace {

// The first byte of a pad on the wire holds its flags; the rest is button data.
constexpr std::size_t kPadButtonBytes = kPadWireSize - 1;
// The button entries are copied whole: 22 two-byte slots, flags then value.
static_assert(sizeof(core::PadSlot) == 2 && offsetof(core::PadSlot, value) == 1);
static_assert(sizeof(PadInput::slots) == kPadButtonBytes);
// Copying with memcpy is defined only for such types.
static_assert(std::is_trivially_copyable_v<core::PadSlot>);

std::unexpected<NetError> ends_early() {
  return std::unexpected(NetError{std::string(kEndsEarly)});
}

// Compares by subtraction, since pos + n could overflow for a large n taken from the wire. The
// first test keeps the subtraction from wrapping. With 10 bytes and pos 8, 2 more fit and 3 do
// not.
bool has(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t n) {
  return pos <= bytes.size() && bytes.size() - pos >= n;
}

// --- encoding ---

void put_u8(Bytes& out, std::uint8_t v) {
  out.push_back(v);
}

// Low byte first: 0x1234 is written as 34 12.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// List lengths take one byte, so 255 entries is the limit; a longer list would be written with a
// wrong count.
void put_count(Bytes& out, std::size_t count) {
  ZEF_ASSERT(count <= 255, fmt::format("a network list of {} entries", count));
  out.push_back(static_cast<std::uint8_t>(count));
}

// Serves text and byte vectors alike: a four-byte length, then the raw content.
template <typename Range>
void put_bytes(Bytes& out, const Range& data) {
  ZEF_ASSERT(data.size() <= std::numeric_limits<std::uint32_t>::max(),
             fmt::format("a network byte string of {} bytes", data.size()));
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void encode_fields(const Hello& m, Bytes& out) {
  // The magic bytes and the identity have a fixed size and go out without a length.
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  put_u16(out, m.protocol);
  put_bytes(out, m.version);
  out.insert(out.end(), m.identity.begin(), m.identity.end());
}
// Welcome carries no fields, so the tag is the whole message.
void encode_fields(const Welcome&, Bytes&) {}
void encode_fields(const Refused& m, Bytes& out) {
  put_bytes(out, m.reason);
}
void encode_fields(const Lobby& m, Bytes& out) {
  put_u8(out, m.count);
}
void encode_fields(const Start& m, Bytes& out) {
  put_u8(out, m.machine_count);
  put_u8(out, m.machine_index);
  put_u8(out, m.input_delay);
  // The number of values is fixed, so no count is written, unlike for the extras.
  for (std::uint32_t v : m.values) put_u32(out, v);
  put_count(out, m.extras.size());
  for (const auto& extra : m.extras) {
    // The marker keeps a missing extra apart from an empty one: missing is a single 0, empty is a
    // 1 followed by a zero length.
    put_u8(out, extra ? 1 : 0);
    if (extra) put_bytes(out, *extra);
  }
}
void encode_fields(const Input& m, Bytes& out) {
  put_u32(out, m.step);
  // An Input carries as many pads as its machine has, so they are counted. A Step has a fixed
  // number and omits the count.
  put_count(out, m.pads.size());
  for (const PadInput& pad : m.pads) encode_pad_input(pad, out);
  put_bytes(out, m.actions);
}
void encode_fields(const Step& m, Bytes& out) {
  put_u32(out, m.step);
  for (const PadInput& pad : m.pads) encode_pad_input(pad, out);
  put_count(out, m.actions.size());
  for (const Bytes& a : m.actions) put_bytes(out, a);
  put_u8(out, m.flags);
  put_u8(out, m.left);
}
void encode_fields(const Digest& m, Bytes& out) {
  put_u32(out, m.step);
  out.insert(out.end(), m.digest.begin(), m.digest.end());
}
void encode_fields(const Goodbye& m, Bytes& out) {
  put_bytes(out, m.text);
}
void encode_fields(const Ping& m, Bytes& out) {
  put_u32(out, m.sequence);
}
void encode_fields(const Pong& m, Bytes& out) {
  put_u32(out, m.sequence);
}
void encode_fields(const Lead& m, Bytes& out) {
  put_count(out, m.values.size());
  for (std::uint16_t v : m.values) put_u16(out, v);
}

// The exact encoded size, so that encoding allocates once.
std::size_t encoded_size(const Message& message) {
  // Each sum starts with the tag byte and follows the matching encode_fields. A field added there
  // must be added here, or the buffer is grown and copied while encoding.
  return std::visit(
      [](const auto& m) -> std::size_t {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Hello>) {
          // Tag, magic, two bytes of protocol, the length and text of the version, and the 32-byte
          // identity.
          return 1 + kMagic.size() + 2 + 4 + m.version.size() + 32;
        } else if constexpr (std::is_same_v<T, Refused>) {
          return 1 + 4 + m.reason.size();
        } else if constexpr (std::is_same_v<T, Goodbye>) {
          return 1 + 4 + m.text.size();
        } else if constexpr (std::is_same_v<T, Start>) {
          // Tag, three single bytes, eight values of four bytes and the count of extras. Each
          // extra adds its marker and, when present, a length and its data.
          std::size_t n = 1 + 3 + 32 + 1;
          for (const auto& e : m.extras) n += 1 + (e ? 4 + e->size() : 0);
          return n;
        } else if constexpr (std::is_same_v<T, Input>) {
          return 1 + 4 + 1 + kPadWireSize * m.pads.size() + 4 + m.actions.size();
        } else if constexpr (std::is_same_v<T, Step>) {
          // The closing 1 is the count of action strings, and the 2 covers the flags and left
          // bytes.
          std::size_t n = 1 + 4 + kPadWireSize * kStepPads + 1 + 2;
          for (const Bytes& a : m.actions) n += 4 + a.size();
          return n;
        } else if constexpr (std::is_same_v<T, Lead>) {
          // The 2 is the tag plus the count.
          return 2 + 2 * m.values.size();
        } else {
          // Digest is the largest of them and fills this exactly: 1 + 4 + 32 = 37. Ping and Pong
          // take 5, Lobby 2 and Welcome 1.
          return 1 + 32 + 4;  // an upper bound for the fixed-size messages
        }
      },
      message);
}

}  // namespace

// --- field readers ---

namespace {

// Reads a pad record in place; false when it runs past the end.
bool read_pad_into(std::span<const std::uint8_t> bytes, std::size_t& pos, PadInput& pad) {
  // One check covers the whole record, so the reads below need none, and a record cut short leaves
  // the pad and the position untouched.
  if (!has(bytes, pos, kPadWireSize)) return false;
  const std::uint8_t flags = bytes[pos];
  // Bits 0, 1 and 2 in the order encode_pad_input writes them; the higher bits are not read.
  pad.connected = flags & 1;
  pad.vectors_valid = (flags >> 1) & 1;
  pad.levels_valid = (flags >> 2) & 1;
  std::memcpy(pad.slots.data(), bytes.data() + pos + 1, kPadButtonBytes);
  pos += kPadWireSize;
  return true;
}

// Reads a byte string in place; false when it runs past the end.
bool read_bytes_into(std::span<const std::uint8_t> bytes, std::size_t& pos, Bytes& out) {
  if (!has(bytes, pos, 4)) return false;
  const std::uint8_t* at = bytes.data() + pos;
  // The top byte is widened to unsigned first, because shifting a value of 128 or more left by 24
  // would not fit a signed int.
  const std::uint32_t length =
      at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
  // Checked before anything is allocated, so a length of billions in a short message fails here
  // and costs no memory.
  if (!has(bytes, pos + 4, length)) return false;
  const std::uint8_t* first = bytes.data() + pos + 4;
  out.assign(first, first + length);
  // Added as size_t, since 4 plus a length near the 32-bit limit would wrap.
  pos += 4 + std::size_t{length};
  return true;
}

}  // namespace

std::expected<std::uint8_t, NetError> read_u8(std::span<const std::uint8_t> bytes,
                                              std::size_t& pos) {
  if (!has(bytes, pos, 1)) return ends_early();
  // The position moves on only after the length check, as in the other fixed-size readers.
  return bytes[pos++];
}

std::expected<std::uint16_t, NetError> read_u16(std::span<const std::uint8_t> bytes,
                                                std::size_t& pos) {
  if (!has(bytes, pos, 2)) return ends_early();
  const auto v = static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
  pos += 2;
  return v;
}

std::expected<std::uint32_t, NetError> read_u32(std::span<const std::uint8_t> bytes,
                                                std::size_t& pos) {
  if (!has(bytes, pos, 4)) return ends_early();
  std::uint32_t v = 0;
  // Goes from the last byte to the first, so 78 56 34 12 becomes 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[pos + static_cast<std::size_t>(i)];
  pos += 4;
  return v;
}

std::expected<Digest32, NetError> read_digest(std::span<const std::uint8_t> bytes,
                                              std::size_t& pos) {
  Digest32 d;
  if (!has(bytes, pos, d.size())) return ends_early();
  std::memcpy(d.data(), bytes.data() + pos, d.size());
  pos += d.size();
  return d;
}

std::expected<Bytes, NetError> read_bytes(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  Bytes out;
  if (!read_bytes_into(bytes, pos, out)) return ends_early();
  return out;
}

// Like read_bytes, but the content must be valid UTF-8, so that text shown or logged later is well
// formed. On failure the position may already be past the length; the decoder gives up on the
// whole message then.
std::expected<std::string, NetError> read_text(std::span<const std::uint8_t> bytes,
                                               std::size_t& pos) {
  auto length = read_u32(bytes, pos);
  if (!length) return std::unexpected(length.error());
  if (!has(bytes, pos, *length)) return ends_early();
  const auto text = bytes.subspan(pos, *length);
  if (!utf8_valid(text)) return std::unexpected(NetError{std::string(kNotUtf8)});
  pos += *length;
  return std::string(text.begin(), text.end());
}

// --- decoding ---

namespace {

// Reads a u8 count, then that many elements with `read`.
template <typename T, typename Read>
std::expected<std::vector<T>, NetError> read_list(std::span<const std::uint8_t> bytes,
                                                  std::size_t& pos, Read read) {
  // The first failing element ends the list and its error is passed on; the elements read so far
  // are discarded.
  auto count = read_u8(bytes, pos);
  if (!count) return std::unexpected(count.error());
  std::vector<T> out;
  // The count is a single byte, so this reserves room for at most 255 elements before any of them
  // is checked.
  out.reserve(*count);
  // The one-byte index cannot run on forever: with a count of 255 it stops on reaching 255, before
  // it would wrap.
  for (std::uint8_t i = 0; i < *count; ++i) {
    auto element = read(bytes, pos);
    if (!element) return std::unexpected(element.error());
    out.push_back(std::move(*element));
  }
  return out;
}

std::expected<std::optional<Bytes>, NetError> read_extra(std::span<const std::uint8_t> bytes,
                                                         std::size_t& pos) {
  auto marker = read_u8(bytes, pos);
  if (!marker) return std::unexpected(marker.error());
  // Any marker other than 0 means that data follows; the encoder writes 1.
  if (*marker == 0) return std::optional<Bytes>();
  auto data = read_bytes(bytes, pos);
  if (!data) return std::unexpected(data.error());
  return std::optional<Bytes>(std::move(*data));
}

// Sets `field` from `read`, or returns its error from the enclosing function.
#define ZEF_NET_READ(field, read)                  \
  do {                                             \
    auto value_ = (read);                          \
    if (!value_) return std::move(value_.error()); \
    field = std::move(*value_);                    \
  } while (false)

// Decodes the fields of `tag` into `out` (built in place: a Step is large).
std::optional<NetError> decode_fields(std::uint8_t tag, std::span<const std::uint8_t> b,
                                      std::size_t& p, Message& out) {
  // The case numbers are the positions of the types in the Message variant plus one, as
  // message_tag computes them. A type inserted in the middle of the variant would shift every
  // number after it.
  switch (tag) {
    case 1: {
      // The position still stands at 1, just behind the tag, so the length needed is the tag plus
      // the magic.
      if (b.size() < 1 + kMagic.size()) return NetError{std::string(kEndsEarly)};
      // Checked before the other fields, so a peer speaking something else gets that error rather
      // than one about a later field.
      if (!std::equal(kMagic.begin(), kMagic.end(), b.begin() + 1)) {
        return NetError{std::string(kBadMagic)};
      }
      p += kMagic.size();
      auto& m = out.emplace<Hello>();
      ZEF_NET_READ(m.protocol, read_u16(b, p));
      ZEF_NET_READ(m.version, read_text(b, p));
      ZEF_NET_READ(m.identity, read_digest(b, p));
      return std::nullopt;
    }
    case 2:
      out.emplace<Welcome>();
      return std::nullopt;
    case 3: {
      auto& m = out.emplace<Refused>();
      ZEF_NET_READ(m.reason, read_text(b, p));
      return std::nullopt;
    }
    case 4: {
      auto& m = out.emplace<Lobby>();
      ZEF_NET_READ(m.count, read_u8(b, p));
      return std::nullopt;
    }
    case 5: {
      auto& m = out.emplace<Start>();
      ZEF_NET_READ(m.machine_count, read_u8(b, p));
      ZEF_NET_READ(m.machine_index, read_u8(b, p));
      ZEF_NET_READ(m.input_delay, read_u8(b, p));
      // Fills the fixed array in place and stops at the first value that is cut short.
      for (std::uint32_t& v : m.values) ZEF_NET_READ(v, read_u32(b, p));
      ZEF_NET_READ(m.extras, read_list<std::optional<Bytes>>(b, p, read_extra));
      return std::nullopt;
    }
    case 6: {
      auto& m = out.emplace<Input>();
      ZEF_NET_READ(m.step, read_u32(b, p));
      std::uint8_t count = 0;
      ZEF_NET_READ(count, read_u8(b, p));
      // At most 255 pads are created before their data is known to be there; the loop below stops
      // at the first one missing.
      m.pads.resize(count);
      for (PadInput& pad : m.pads) {
        if (!read_pad_into(b, p, pad)) return NetError{std::string(kEndsEarly)};
      }
      ZEF_NET_READ(m.actions, read_bytes(b, p));
      return std::nullopt;
    }
    case 7: {
      auto& m = out.emplace<Step>();
      ZEF_NET_READ(m.step, read_u32(b, p));
      // No count precedes these pads: the array's own size decides how many are read.
      for (PadInput& pad : m.pads) {
        if (!read_pad_into(b, p, pad)) return NetError{std::string(kEndsEarly)};
      }
      std::uint8_t count = 0;
      ZEF_NET_READ(count, read_u8(b, p));
      // One byte string per machine, in machine order, as release_steps builds them.
      m.actions.resize(count);
      for (Bytes& actions : m.actions) {
        if (!read_bytes_into(b, p, actions)) return NetError{std::string(kEndsEarly)};
      }
      ZEF_NET_READ(m.flags, read_u8(b, p));
      ZEF_NET_READ(m.left, read_u8(b, p));
      return std::nullopt;
    }
    case 8: {
      auto& m = out.emplace<Digest>();
      ZEF_NET_READ(m.step, read_u32(b, p));
      ZEF_NET_READ(m.digest, read_digest(b, p));
      return std::nullopt;
    }
    case 9: {
      auto& m = out.emplace<Goodbye>();
      ZEF_NET_READ(m.text, read_text(b, p));
      return std::nullopt;
    }
    case 10: {
      auto& m = out.emplace<Ping>();
      ZEF_NET_READ(m.sequence, read_u32(b, p));
      return std::nullopt;
    }
    case 11: {
      auto& m = out.emplace<Pong>();
      ZEF_NET_READ(m.sequence, read_u32(b, p));
      return std::nullopt;
    }
    case 12: {
      auto& m = out.emplace<Lead>();
      ZEF_NET_READ(m.values, read_list<std::uint16_t>(b, p, read_u16));
      return std::nullopt;
    }
    default:
      // Also the answer to tag 0, which no message uses.
      return NetError{fmt::format("unknown message type {}", tag)};
  }
}

#undef ZEF_NET_READ

}  // namespace

// The tag comes from the order of the variant's types, so Hello, the first, is 1. Reordering the
// types changes the wire format, and both machines must agree on it.
std::uint8_t message_tag(const Message& message) {
  return static_cast<std::uint8_t>(message.index() + 1);
}

// Packs the three flags into one byte and copies the slots as they lie in memory. A pad that is
// connected with valid levels but no valid vectors gets 1 + 4 = 5.
void encode_pad_input(const PadInput& pad, Bytes& out) {
  out.push_back(static_cast<std::uint8_t>((pad.connected & 1) | ((pad.vectors_valid & 1) << 1) |
                                          ((pad.levels_valid & 1) << 2)));
  const std::size_t at = out.size();
  // Room is made first because memcpy writes into existing elements only.
  out.resize(at + kPadButtonBytes);
  std::memcpy(out.data() + at, pad.slots.data(), kPadButtonBytes);
}

// The result is the bare message without framing; refuse_directly, for one, wraps it with
// frame_of.
Bytes encode_message(const Message& message) {
  Bytes out;
  out.reserve(encoded_size(message));
  out.push_back(message_tag(message));
  std::visit([&out](const auto& m) { encode_fields(m, out); }, message);
  return out;
}

// Decodes straight into the message held by the result, which avoids moving a large Step out of a
// temporary.
std::expected<Message, NetError> decode_message(std::span<const std::uint8_t> bytes) {
  std::expected<Message, NetError> result;
  // Starts behind the tag, which is read separately as the first byte.
  std::size_t pos = 1;
  if (bytes.empty()) {
    result = ends_early();
  } else if (auto error = decode_fields(bytes[0], bytes, pos, *result)) {
    // The error takes the place of the partly filled message, so the caller never sees half-read
    // fields.
    result = std::unexpected(std::move(*error));
  }
  return result;
}

}  // namespace zef::client::net
