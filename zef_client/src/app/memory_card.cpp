/*
 * Implements the save card in two ways: LocalCard works on a slot store, while NetCard keeps the
 * profiles in memory and can also write them to the host's store. Both refuse slots outside 0 to
 * kSaveSlots - 1 when loading or saving, and both build their lists through entry_of.
 */
#include "zef/client/app/memory_card.hpp"

#include "zef/client/session/client_texts.hpp"
#include "zef/client/session/session_helpers.hpp"

namespace zef::play {
namespace {

using core::CardEntry;
using core::kSaveSlots;

// What the load and save lists show for a save that does not load: a slot
// that holds something, so saving there asks first.
constexpr std::string_view kDamagedName = "Damaged";

// Packs two 16-bit numbers into one value, the first in the high half: 2 and 5 give 2 x 65536 + 5
// = 131077. An empty slot gives a default entry.
CardEntry entry_of(const std::optional<SlotSummary>& summary) {
  if (!summary) return {};
  if (summary->damaged) return CardEntry{.name = std::string(kDamagedName), .value = 0};
  const auto high = static_cast<std::uint16_t>(summary->first);
  const auto low = static_cast<std::uint16_t>(summary->second);
  return CardEntry{.name = summary->name, .value = std::uint64_t{high} << 16 | low};
}

bool on_card(std::int32_t slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < kSaveSlots;
}

// Card slots count from 0 and write_slot is given numbers from 1, so card slot 0 becomes 1. The
// slot must have passed on_card.
std::uint32_t store_slot(std::int32_t slot) {
  return static_cast<std::uint32_t>(slot) + 1;
}

}  // namespace

std::array<CardEntry, kSaveSlots> LocalCard::list() {
  std::array<CardEntry, kSaveSlots> out;
  for (std::uint32_t i = 0; i < kSaveSlots; ++i) out[i] = entry_of(slot_summary(store_, i));
  return out;
}

std::optional<std::vector<std::uint8_t>> LocalCard::load(std::int32_t slot) {
  if (!on_card(slot)) return std::nullopt;
  return load_card_slot(store_, static_cast<std::uint32_t>(slot));
}

bool LocalCard::save(std::int32_t slot, std::span<const std::uint8_t> bytes) {
  if (!on_card(slot)) return false;
  return core::save::write_slot(store_, store_slot(slot), "", bytes).has_value();
}

std::array<CardEntry, kSaveSlots> NetCard::list() {
  std::array<CardEntry, kSaveSlots> out;
  for (std::size_t i = 0; i < kSaveSlots; ++i) out[i] = entry_of(slot_summary(profiles_, i));
  return out;
}

std::optional<std::vector<std::uint8_t>> NetCard::load(std::int32_t slot) {
  if (!on_card(slot)) return std::nullopt;
  return profiles_[static_cast<std::size_t>(slot)];
}

// Once the slot is in range the result is true, even when the host's write fails.
bool NetCard::save(std::int32_t slot, std::span<const std::uint8_t> bytes) {
  if (!on_card(slot)) return false;
  profiles_[static_cast<std::size_t>(slot)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  // The copy every machine plays on is saved; the host's file is a bonus.
  if (host_store_ != nullptr)
    (void)core::save::write_slot(*host_store_, store_slot(slot), "network", bytes);
  return true;
}

}  // namespace zef::play
