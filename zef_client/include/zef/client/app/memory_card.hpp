// The memory card that the player-select screens load characters from and
// save them to. Locally its eight slots are the save store's slots 1-8. In a
// network game they are the eight profile copies the host sent, so that
// every machine sees the same card; a save changes the copy and, on the
// host, its save store slot as well.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/save/save.hpp"

namespace zef::play {

using ProfileCopies = std::array<std::optional<std::vector<std::uint8_t>>, 8>;

// A slot's listing is the profile's name (none: an empty slot) and its two
// signed 16-bit values, the first in the upper half of `value`.

// Card slot i is save store slot i + 1.
class LocalCard final : public core::ProfileStore {
 public:
  explicit LocalCard(core::SaveStore& store) : store_(store) {}
  std::array<core::CardEntry, core::kSaveSlots> list() override;
  std::optional<std::vector<std::uint8_t>> load(std::int32_t slot) override;
  bool save(std::int32_t slot, std::span<const std::uint8_t> bytes) override;

 private:
  core::SaveStore& store_;
};

// The network game's profile copies; `host_store` (the host only) also
// receives every save, labelled "network".
class NetCard final : public core::ProfileStore {
 public:
  NetCard(ProfileCopies& profiles, core::SaveStore* host_store)
      : profiles_(profiles), host_store_(host_store) {}
  std::array<core::CardEntry, core::kSaveSlots> list() override;
  std::optional<std::vector<std::uint8_t>> load(std::int32_t slot) override;
  bool save(std::int32_t slot, std::span<const std::uint8_t> bytes) override;

 private:
  ProfileCopies& profiles_;
  core::SaveStore* host_store_;
};

}  // namespace zef::play
