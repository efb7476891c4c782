// Disc identification: whether an opened disc folder or image holds the one
// supported release, and the sentence the user sees about it. The check
// finds the boot executable through "SYSTEM.CNF", compares it by name, size
// and SHA-256 with the profile's record of it, and makes sure every file the
// profile lists is present. Every problem is a "not supported" verdict with
// its message; the check itself never fails.
//
// Outside files are read with care: only regular files are opened,
// "SYSTEM.CNF" is read no further than its first 64 KiB, and the
// executable's size is compared with the profile before any byte of it is
// read (and no more than one byte past that size is read), so a huge file, a
// FIFO or a device can neither exhaust memory nor block the check.
//
// The probe command reports the verdict as one "probe" event; an unreadable
// source or a foreign disc is such a verdict, not a failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "zef/install/event.hpp"
#include "zef/install/reference.hpp"
#include "zef/install/source.hpp"

namespace zef::install {

struct DiscVerdict {
  bool supported = false;
  std::string message;
  bool operator==(const DiscVerdict&) const = default;
};

// How much of "SYSTEM.CNF" is read.
inline constexpr std::uint64_t kSystemCnfLimit = 65'536;

namespace install {

// The executable a "SYSTEM.CNF" boots: the value of its first BOOT2 line
// (key compared without regard to ASCII case, blanks around key and value
// trimmed), from after its last "\", "/" or ":", cut at ";" and upper-cased.
// Empty when there is no BOOT2 line.
std::string boot_executable(std::span<const std::uint8_t> system_cnf);

// The verdict on the source against the profile.
DiscVerdict check_disc(DiscSource& source, const SupportedDiscProfile& profile);

// The "probe" event of the source path: {"event","kind","message",
// "supported","volume"}, or only "message" and "supported" when the source
// cannot be opened.
Event probe_event(const std::filesystem::path& source, const SupportedDiscProfile& profile);

}  // namespace install
}  // namespace zef::install
