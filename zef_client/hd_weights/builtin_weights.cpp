// The trained weights document (tools/upscaler_weights.bin), embedded as it
// is. This file is compiled without a compiler cache, which would not see the
// bytes that .incbin reads.
#include <cstdint>
#include <span>

#include "zef/client/hd/esrgan.hpp"

#if defined(_WIN32)
// PE objects: read-only data, no symbol types or sizes, no section stack.
#define ZEF_WEIGHTS_SECTION ".section .rdata,\"dr\"\n"
#define ZEF_WEIGHTS_TYPE ""
#define ZEF_WEIGHTS_SIZE ""
#define ZEF_WEIGHTS_END ".text\n"
#else
#define ZEF_WEIGHTS_SECTION ".pushsection .rodata\n"
#define ZEF_WEIGHTS_TYPE ".type zef_hd_weights_begin, @object\n"
#define ZEF_WEIGHTS_SIZE ".size zef_hd_weights_begin, zef_hd_weights_end - zef_hd_weights_begin\n"
#define ZEF_WEIGHTS_END ".popsection\n"
#endif

asm(ZEF_WEIGHTS_SECTION ".balign 16\n" ZEF_WEIGHTS_TYPE
                        "zef_hd_weights_begin:\n"
                        ".incbin \"" ZEF_HD_WEIGHTS_FILE
                        "\"\n"
                        "zef_hd_weights_end:\n" ZEF_WEIGHTS_SIZE ZEF_WEIGHTS_END);

extern "C" const std::uint8_t zef_hd_weights_begin[];
extern "C" const std::uint8_t zef_hd_weights_end[];

namespace zef::client::hd::esrgan {

std::span<const std::uint8_t> builtin_weights() {
  return {zef_hd_weights_begin, zef_hd_weights_end};
}

}  // namespace zef::client::hd::esrgan
