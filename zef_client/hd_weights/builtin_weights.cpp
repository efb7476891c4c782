// The trained weights document (tools/upscaler_weights.bin), embedded as it
// is. This file is compiled without a compiler cache, which would not see the
// bytes that .incbin reads.
#include <cstdint>
#include <span>

#include "zef/client/hd/esrgan.hpp"

asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".type zef_hd_weights_begin, @object\n"
    "zef_hd_weights_begin:\n"
    ".incbin \"" ZEF_HD_WEIGHTS_FILE
    "\"\n"
    "zef_hd_weights_end:\n"
    ".size zef_hd_weights_begin, zef_hd_weights_end - zef_hd_weights_begin\n"
    ".popsection\n");

extern "C" const std::uint8_t zef_hd_weights_begin[];
extern "C" const std::uint8_t zef_hd_weights_end[];

namespace zef::client::hd::esrgan {

std::span<const std::uint8_t> builtin_weights() {
  return {zef_hd_weights_begin, zef_hd_weights_end};
}

}  // namespace zef::client::hd::esrgan
