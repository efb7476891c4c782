#include "zef/client/net/message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"

namespace zef::client::net {

namespace {

constexpr std::size_t kPadButtonBytes = kPadWireSize - 1;
static_assert(sizeof(core::PadSlot) * std::tuple_size_v<decltype(PadInput::slots)> ==
              kPadButtonBytes);

std::unexpected<NetError> ends_early() { return std::unexpected(NetError{std::string(kEndsEarly)}); }

bool has(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t n) {
  return pos <= bytes.size() && bytes.size() - pos >= n;
}

// --- encoding ---

void put_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }

void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_count(Bytes& out, std::size_t count) {
  ZEF_ASSERT(count <= 255, fmt::format("a network list of {} entries", count));
  out.push_back(static_cast<std::uint8_t>(count));
}

template <typename Range>
void put_bytes(Bytes& out, const Range& data) {
  ZEF_ASSERT(data.size() <= std::numeric_limits<std::uint32_t>::max(),
             fmt::format("a network byte string of {} bytes", data.size()));
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void encode_fields(const Hello& m, Bytes& out) {
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  put_u16(out, m.protocol);
  put_bytes(out, m.version);
  out.insert(out.end(), m.identity.begin(), m.identity.end());
}
void encode_fields(const Welcome&, Bytes&) {}
void encode_fields(const Refused& m, Bytes& out) { put_bytes(out, m.reason); }
void encode_fields(const Lobby& m, Bytes& out) { put_u8(out, m.count); }
void encode_fields(const Start& m, Bytes& out) {
  put_u8(out, m.machine_count);
  put_u8(out, m.machine_index);
  put_u8(out, m.input_delay);
  for (std::uint32_t v : m.values) put_u32(out, v);
  put_count(out, m.extras.size());
  for (const auto& extra : m.extras) {
    put_u8(out, extra ? 1 : 0);
    if (extra) put_bytes(out, *extra);
  }
}
void encode_fields(const Input& m, Bytes& out) {
  put_u32(out, m.step);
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
void encode_fields(const Goodbye& m, Bytes& out) { put_bytes(out, m.text); }
void encode_fields(const Ping& m, Bytes& out) { put_u32(out, m.sequence); }
void encode_fields(const Pong& m, Bytes& out) { put_u32(out, m.sequence); }
void encode_fields(const Lead& m, Bytes& out) {
  put_count(out, m.values.size());
  for (std::uint16_t v : m.values) put_u16(out, v);
}

// The exact encoded size, so that encoding allocates once.
std::size_t encoded_size(const Message& message) {
  return std::visit(
      [](const auto& m) -> std::size_t {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Hello>) {
          return 1 + kMagic.size() + 2 + 4 + m.version.size() + 32;
        } else if constexpr (std::is_same_v<T, Refused>) {
          return 1 + 4 + m.reason.size();
        } else if constexpr (std::is_same_v<T, Goodbye>) {
          return 1 + 4 + m.text.size();
        } else if constexpr (std::is_same_v<T, Start>) {
          std::size_t n = 1 + 3 + 32 + 1;
          for (const auto& e : m.extras) n += 1 + (e ? 4 + e->size() : 0);
          return n;
        } else if constexpr (std::is_same_v<T, Input>) {
          return 1 + 4 + 1 + kPadWireSize * m.pads.size() + 4 + m.actions.size();
        } else if constexpr (std::is_same_v<T, Step>) {
          std::size_t n = 1 + 4 + kPadWireSize * kStepPads + 1 + 2;
          for (const Bytes& a : m.actions) n += 4 + a.size();
          return n;
        } else if constexpr (std::is_same_v<T, Lead>) {
          return 2 + 2 * m.values.size();
        } else {
          return 1 + 32 + 4;  // an upper bound for the fixed-size messages
        }
      },
      message);
}

// --- decoding ---

// Reads a u8 count, then that many elements with `read`.
template <typename T, typename Read>
std::expected<std::vector<T>, NetError> read_list(std::span<const std::uint8_t> bytes,
                                                  std::size_t& pos, Read read) {
  auto count = read_u8(bytes, pos);
  if (!count) return std::unexpected(count.error());
  std::vector<T> out;
  out.reserve(*count);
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
  if (*marker == 0) return std::optional<Bytes>();
  auto data = read_bytes(bytes, pos);
  if (!data) return std::unexpected(data.error());
  return std::optional<Bytes>(std::move(*data));
}

// Sets `field` from `read`, or returns its error from the enclosing function.
#define ZEF_NET_READ(field, read)                            \
  do {                                                       \
    auto value_ = (read);                                    \
    if (!value_) return std::unexpected(value_.error());     \
    field = std::move(*value_);                              \
  } while (false)

std::expected<Message, NetError> decode_fields(std::uint8_t tag, std::span<const std::uint8_t> b,
                                               std::size_t& p) {
  switch (tag) {
    case 1: {
      if (b.size() < 1 + kMagic.size()) return ends_early();
      if (!std::equal(kMagic.begin(), kMagic.end(), b.begin() + 1)) {
        return std::unexpected(NetError{std::string(kBadMagic)});
      }
      p += kMagic.size();
      Hello m;
      ZEF_NET_READ(m.protocol, read_u16(b, p));
      ZEF_NET_READ(m.version, read_text(b, p));
      ZEF_NET_READ(m.identity, read_digest(b, p));
      return m;
    }
    case 2:
      return Welcome{};
    case 3: {
      Refused m;
      ZEF_NET_READ(m.reason, read_text(b, p));
      return m;
    }
    case 4: {
      Lobby m;
      ZEF_NET_READ(m.count, read_u8(b, p));
      return m;
    }
    case 5: {
      Start m;
      ZEF_NET_READ(m.machine_count, read_u8(b, p));
      ZEF_NET_READ(m.machine_index, read_u8(b, p));
      ZEF_NET_READ(m.input_delay, read_u8(b, p));
      for (std::uint32_t& v : m.values) ZEF_NET_READ(v, read_u32(b, p));
      ZEF_NET_READ(m.extras, read_list<std::optional<Bytes>>(b, p, read_extra));
      return m;
    }
    case 6: {
      Input m;
      ZEF_NET_READ(m.step, read_u32(b, p));
      ZEF_NET_READ(m.pads, read_list<PadInput>(b, p, read_pad_input));
      ZEF_NET_READ(m.actions, read_bytes(b, p));
      return m;
    }
    case 7: {
      Step m;
      ZEF_NET_READ(m.step, read_u32(b, p));
      for (PadInput& pad : m.pads) ZEF_NET_READ(pad, read_pad_input(b, p));
      ZEF_NET_READ(m.actions, read_list<Bytes>(b, p, read_bytes));
      ZEF_NET_READ(m.flags, read_u8(b, p));
      ZEF_NET_READ(m.left, read_u8(b, p));
      return m;
    }
    case 8: {
      Digest m;
      ZEF_NET_READ(m.step, read_u32(b, p));
      ZEF_NET_READ(m.digest, read_digest(b, p));
      return m;
    }
    case 9: {
      Goodbye m;
      ZEF_NET_READ(m.text, read_text(b, p));
      return m;
    }
    case 10: {
      Ping m;
      ZEF_NET_READ(m.sequence, read_u32(b, p));
      return m;
    }
    case 11: {
      Pong m;
      ZEF_NET_READ(m.sequence, read_u32(b, p));
      return m;
    }
    case 12: {
      Lead m;
      ZEF_NET_READ(m.values, read_list<std::uint16_t>(b, p, read_u16));
      return m;
    }
    default:
      return std::unexpected(NetError{fmt::format("unknown message type {}", tag)});
  }
}

#undef ZEF_NET_READ

}  // namespace

std::uint8_t message_tag(const Message& message) {
  return static_cast<std::uint8_t>(message.index() + 1);
}

void encode_pad_input(const PadInput& pad, Bytes& out) {
  out.push_back(static_cast<std::uint8_t>((pad.connected & 1) | ((pad.vectors_valid & 1) << 1) |
                                          ((pad.levels_valid & 1) << 2)));
  for (const core::PadSlot& slot : pad.slots) {
    out.push_back(slot.flags);
    out.push_back(slot.value);
  }
}

Bytes encode_message(const Message& message) {
  Bytes out;
  out.reserve(encoded_size(message));
  out.push_back(message_tag(message));
  std::visit([&out](const auto& m) { encode_fields(m, out); }, message);
  return out;
}

std::expected<Message, NetError> decode_message(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return ends_early();
  std::size_t pos = 1;
  return decode_fields(bytes[0], bytes, pos);
}

std::expected<std::uint8_t, NetError> read_u8(std::span<const std::uint8_t> bytes,
                                              std::size_t& pos) {
  if (!has(bytes, pos, 1)) return ends_early();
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
  auto length = read_u32(bytes, pos);
  if (!length) return std::unexpected(length.error());
  if (!has(bytes, pos, *length)) return ends_early();
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
  Bytes out(first, first + static_cast<std::ptrdiff_t>(*length));
  pos += *length;
  return out;
}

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

std::expected<PadInput, NetError> read_pad_input(std::span<const std::uint8_t> bytes,
                                                 std::size_t& pos) {
  if (!has(bytes, pos, kPadWireSize)) return ends_early();
  const std::uint8_t flags = bytes[pos];
  PadInput pad;
  pad.connected = flags & 1;
  pad.vectors_valid = (flags >> 1) & 1;
  pad.levels_valid = (flags >> 2) & 1;
  const std::uint8_t* button = bytes.data() + pos + 1;
  for (core::PadSlot& slot : pad.slots) {
    slot.flags = button[0];
    slot.value = button[1];
    button += 2;
  }
  pos += kPadWireSize;
  return pad;
}

}  // namespace zef::client::net
