// Helpers for tests of memory-card images: the spare-byte layout and where
// the plain synthetic images (one FAT cluster, allocation offset 8) keep
// their FAT entries and clusters, so that tests can break them on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zef::testkit {

// The image with 16 spare bytes (all `spare`) after every 512-byte page.
std::vector<std::uint8_t> with_ecc_spares(std::span<const std::uint8_t> plain,
                                          std::uint8_t spare = 0xEC);

// Image offset of relative cluster `cluster`'s FAT entry in a synthetic image.
constexpr std::size_t synthetic_fat_entry_offset(std::uint32_t cluster) {
  return 2048 + 4 * std::size_t{cluster};
}

// Image offset of relative cluster `cluster` in a synthetic image.
constexpr std::size_t synthetic_cluster_offset(std::uint32_t cluster) {
  return 8192 + 1024 * std::size_t{cluster};
}

// Image offset of entry `index` of the synthetic image's one directory
// (0 is ".", 1 is "..", then the files in order).
constexpr std::size_t synthetic_dir_entry_offset(std::uint32_t index) {
  return synthetic_cluster_offset(2) + 512 * std::size_t{index};
}

}  // namespace zef::testkit
