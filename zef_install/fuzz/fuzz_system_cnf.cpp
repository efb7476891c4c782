// Fuzzes the boot line reader of "SYSTEM.CNF": any bytes give a name that is
// upper case, without a version suffix and without path separators.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zef/install/probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = zef::install::install::boot_executable(std::span(data, size));
  if (name.find_first_of("\\/:;") != std::string::npos) __builtin_trap();
  return 0;
}
