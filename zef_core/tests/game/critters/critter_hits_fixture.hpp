// The beast with DAMG and SFXX records, and a recorder of what the attacks
// ask of other modules, for the tests of the critter attacks.
#pragma once

#include <algorithm>
#include <vector>

#include "critter_ai_fixture.hpp"
#include "zef/core/game/critters/critter_hits.hpp"

namespace zef::core::critter_test {

// What the attacks asked of other modules. Effects are started in slots
// 0, 1, 2, ... (round the table); players take every hit unless `ignore_hits`.
struct AttackLog {
  struct Effect {
    std::uint64_t header = 0;
    Vec3 at{};
    std::uint32_t flags = 0;
  };
  struct PlayerHit {
    float amount = 0.0F;
    std::size_t row = 0;
    std::uint32_t flags = 0;
    HitVector push;
  };
  struct EnemyHit {
    std::size_t enemy = 0;
    float amount = 0.0F;
    HitVector push;
  };
  std::vector<Effect> effects;
  std::vector<PlayerHit> player_hits;
  std::vector<EnemyHit> enemy_hits;
  std::vector<float> loot_angles;
  std::int32_t blocker = -1;
  bool ignore_hits = false;

  critter_hits::AttackOps ops() {
    critter_hits::AttackOps o = critter_hits::default_attack_ops();
    o.alloc_effect = [this](Game&, float, const EffectSourceRef& source, std::int16_t, std::int16_t,
                            std::optional<Vec3> at, std::uint32_t flags) {
      effects.push_back(
          {std::get<effect_source::Header>(source).header, at.value_or(Vec3{}), flags});
      return std::expected<std::int32_t, std::string>(
          static_cast<std::int32_t>((effects.size() - 1) % kEffectSlots));
    };
    o.damage_player = [this](Game&, float amount, std::size_t row, std::int32_t,
                             std::uint32_t flags, const HitVector& push) {
      player_hits.push_back({amount, row, flags, push});
      return std::expected<bool, std::string>(false);
    };
    o.damage_enemy = [this](Game&, float amount, std::size_t enemy, std::int32_t, std::uint32_t,
                            std::uint32_t, const HitVector& push, std::int32_t) {
      enemy_hits.push_back({enemy, amount, push});
      return std::expected<std::int32_t, std::string>(0);
    };
    o.item_between = [this](Game&, const Vec3&, const Vec3&, float) {
      return std::expected<std::int32_t, std::string>(blocker);
    };
    o.drop_boss_loot = [this](Game&, float angle, const Vec3&, const Vec3&) -> StepError {
      loot_angles.push_back(angle);
      return std::nullopt;
    };
    return o;
  }
};

// The effect header every SFXX record of these tests starts.
inline constexpr std::int32_t kSparkHeader = 5;

// A game whose effect header 5 exists.
inline void with_spark_header(Game& game) {
  game.effects.tables.headers.at(kSparkHeader) = EffectHeader{.frames = 12, .timing = 1};
}

// An SFXX record of `flags` starting the spark, chaining to `next`.
inline testkit::CritterSfxxFields spark(std::uint32_t flags = 0, std::int32_t next = -1,
                                        std::vector<testkit::BytePatch> patches = {}) {
  return {.flags = flags, .next = next, .effect = kSparkHeader, .patches = std::move(patches)};
}

// A DAMG record of `kind` launching SFXX `launch`, with more fields by patch.
inline testkit::CritterDamgFields damg_of(std::uint16_t kind, std::int16_t launch = -1,
                                          std::vector<testkit::BytePatch> patches = {}) {
  return {.kind = kind, .sfxx = {launch, -1, -1, -1}, .patches = std::move(patches)};
}

// Slots 1..members copy the critter in slot 0 and hang from it in order.
inline void chain_copies(Game& game, std::size_t members) {
  game.critters.table.resize(std::max(game.critters.table.size(), members + 1));
  for (std::size_t m = 1; m <= members; ++m) {
    game.critters.table[m] = game.critters.table[0];
    game.critters.table[m]->parent = 0;
    game.critters.table[m]->child.reset();
    game.critters.table[m - 1]->child = m;
  }
}

}  // namespace zef::core::critter_test
