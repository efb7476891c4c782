// Shared pieces of the select-screen tests: a recording table of operations,
// an in-memory profile store and a game with sound on.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::pselect_test {

// The calls of the fake operations as "name player" texts; `fail` names the
// call that fails, with a text or the numeric-domain error.
struct Calls {
  std::vector<std::string> log{};
  std::string fail{};
  bool numeric = false;
};
inline Calls* g_calls = nullptr;

inline std::optional<SetupError> record_call(const std::string& call) {
  g_calls->log.push_back(call);
  if (call != g_calls->fail) return std::nullopt;
  if (g_calls->numeric) return SetupError{UnsupportedNumericDomain{}};
  return SetupError{std::string("refused")};
}

inline std::string row_of(const PlayerRecord& r) {
  return std::to_string(r.i32_at(player_field::kNumber));
}

// Operations that record their calls and change nothing; the player record's
// number word tells the player.
inline SelectOps fake_ops() {
  SelectOps ops;
  ops.reset_player_record = [](PlayerRecord& r, bool full, bool demo,
                               profile::PlayerDataTable) -> profile::Result<void> {
    if (auto e = record_call("reset " + row_of(r) + (full ? " full" : "") + (demo ? " demo" : "")))
      return std::unexpected(*e);
    return {};
  };
  ops.commit_profile = [](PlayerRecord& r, const profile::ControlOptions&, profile::PlayerDataTable,
                          const PlayerClassTables&) -> profile::Result<profile::Committed> {
    if (auto e = record_call("commit " + row_of(r))) return std::unexpected(*e);
    return profile::Committed{};
  };
  ops.apply_profile = [](PlayerRecord& r, bool given, std::int32_t k, profile::PlayerDataTable,
                         const PlayerClassTables&) -> profile::Result<profile::ControlOptions> {
    if (auto e = record_call("apply " + row_of(r) + (given ? " class " + std::to_string(k) : "")))
      return std::unexpected(*e);
    return profile::ControlOptions{};
  };
  ops.drop_player = [](Game&, std::size_t p, profile::PlayerDataTable) -> StepError {
    if (auto e = record_call("drop " + std::to_string(p))) return e->display();
    return std::nullopt;
  };
  ops.give_power_up = [](Game&, float level, float time, std::size_t p, std::int32_t kind,
                         std::uint32_t flags, const ClassData&) -> StepError {
    const std::string call = "power " + std::to_string(p) + " kind " + std::to_string(kind) +
                             " level " + std::to_string(static_cast<int>(level)) + " time " +
                             std::to_string(static_cast<int>(time)) + " flags " +
                             std::to_string(flags);
    if (auto e = record_call(call)) return e->display();
    return std::nullopt;
  };
  return ops;
}

// Eight slots in memory.
class MemoryStore final : public ProfileStore {
 public:
  std::map<std::int32_t, std::vector<std::uint8_t>> slots;
  std::vector<std::int32_t> loads;
  bool refuse_saves = false;

  std::array<CardEntry, kSaveSlots> list() override {
    std::array<CardEntry, kSaveSlots> out{};
    for (const auto& [slot, bytes] : slots) {
      if (slot >= 0 && slot < static_cast<std::int32_t>(kSaveSlots))
        out[static_cast<std::size_t>(slot)].name = "SAVE" + std::to_string(slot);
    }
    return out;
  }
  std::optional<std::vector<std::uint8_t>> load(std::int32_t slot) override {
    loads.push_back(slot);
    auto it = slots.find(slot);
    if (it == slots.end()) return std::nullopt;
    return it->second;
  }
  bool save(std::int32_t slot, std::span<const std::uint8_t> bytes) override {
    if (refuse_saves) return false;
    slots[slot].assign(bytes.begin(), bytes.end());
    return true;
  }
};

// A game with sound on and each player record numbered by its row.
inline Game select_game() {
  Game game = testkit::GameBuilder().sound_on().mode(game_mode::kPlayerSelect).build();
  for (std::size_t p = 0; p < 4; ++p)
    game.players[p].set_i32(player_field::kNumber, static_cast<std::int32_t>(p));
  return game;
}

// The ids of the Sound events pushed.
inline std::vector<std::int32_t> sound_ids(const Game& game) {
  std::vector<std::int32_t> ids;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&e)) ids.push_back(s->id);
  }
  return ids;
}

}  // namespace zef::core::pselect_test
