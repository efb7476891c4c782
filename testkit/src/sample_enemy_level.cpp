#include "zef/testkit/sample_enemy_level.hpp"

#include <array>

namespace zef::testkit {

namespace {

// The synthetic level's world has two lookouts of its own before A4's.
constexpr std::uint16_t kFirstLookout = 2;
constexpr std::uint8_t kLookoutKind = 8;
constexpr std::array<campaign::Spot, 4> kRing{
    {{-30.0F, 0.0F, 10.0F}, {-30.0F, 0.0F, 22.0F}, {-20.0F, 0.0F, 22.0F}, {-20.0F, 0.0F, 10.0F}}};

}  // namespace

std::span<const EnemyPost> a4_posts() {
  namespace c = campaign;
  // "ENEMY0" releases a grunt (type 1), "ENEMY12" a bomber (type 13),
  // "ENEMY26" a creeper (type 27, of variant 4).
  static constexpr std::array<EnemyPost, 9> posts{{
      {"ENEMY0", c::kA4Reaimer, 1, kTypeLogic},
      {"ENEMY0", c::kA4Wanderer, 1, 5},
      {"ENEMY0", c::kA4ZigZag, 1, 14},
      {"ENEMY0", c::kA4Walker, 1, 15},
      {"ENEMY0", c::kA4Ambusher, 1, 19},
      {"ENEMY0", c::kA4Stander, 1, 27},
      {"ENEMY0", c::kA4Burster, 1, 30},
      {"ENEMY12", c::kA4Bomber, 1, 18},
      {"ENEMY26", c::kA4Creeper, 4, 0},
  }};
  return posts;
}

std::vector<WorldTransmitterFields> a4_lookouts() {
  std::vector<WorldTransmitterFields> out;
  for (std::size_t i = 0; i < kRing.size(); ++i) {
    const auto next = static_cast<std::uint16_t>(kFirstLookout + (i + 1) % kRing.size());
    out.push_back({.kind = kLookoutKind,
                   .aux = 0,
                   .number = next,
                   .first_vector = {kRing[i].x, kRing[i].y, kRing[i].z},
                   .second_vector = {},
                   .patches = {}});
  }
  return out;
}

}  // namespace zef::testkit
