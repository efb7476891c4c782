// Fuzzes the network message decoder: any bytes decode or fail with a text;
// a decoded message encodes to bytes that decode to the same message.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zef/client/net/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::client::net;
  auto decoded = decode_message(std::span(data, size));
  if (!decoded) {
    if (decoded.error().message.empty()) __builtin_trap();
    return 0;
  }
  const Bytes encoded = encode_message(*decoded);
  if (encoded.empty() || encoded[0] != data[0]) __builtin_trap();
  auto again = decode_message(encoded);
  if (!again || *again != *decoded) __builtin_trap();
  return 0;
}
