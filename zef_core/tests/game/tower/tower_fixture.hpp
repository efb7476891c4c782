// A small tower level for the tower tests: named world nodes with node
// tables, effect trees for every shard and rune, and trigger and portal
// item definitions.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core::tower_test {

inline constexpr std::uint32_t kTriggerDef = 0;
inline constexpr std::uint32_t kPortalDef = 1;
inline constexpr std::size_t kTriggerId = 246;
inline constexpr std::size_t kNodeLink = 240;
inline constexpr std::size_t kNextLink = 248;
inline constexpr std::size_t kPortalCode = 240;
inline constexpr std::uint16_t kEffectFrames = 30;

// World nodes of the tower: the shard frame, the light ray, the rune places
// and two doors.
inline const std::vector<std::string>& node_names() {
  static const std::vector<std::string> names{"L1WINDOWFRAME", "L1XPLIGHTRAY01", "L1RUNEPLACE",
                                              "L1RUNE13",      "DOOR",           "DOOR2"};
  return names;
}

inline std::size_t node_of(const std::string& name) {
  const std::vector<std::string>& n = node_names();
  return static_cast<std::size_t>(std::find(n.begin(), n.end(), name) - n.begin());
}

inline testkit::GameBuilder tower_builder() {
  testkit::GameBuilder b;
  b.world(13)
      .mode(game_mode::kInPlay)
      .item_defs({testkit::ItemDefBuilder().kind(item_kind::kTrigger).build(),
                  testkit::ItemDefBuilder().kind(item_kind::kExitGate).build()});
  Game& game = b.game();
  testkit::CollisionWorldBuilder w;
  for (const std::string& name : node_names()) {
    testkit::CollisionNodeSpec spec;
    spec.name = name;
    spec.position = {1, 2, 3};
    w.node(spec);
  }
  game.collision.world = w.world();
  const std::size_t n = node_names().size();
  game.collision.nodes.names = node_names();
  game.collision.nodes.words_a.assign(n, 0);
  game.collision.nodes.words_b.assign(n, 0);
  game.collision.nodes.pairs.assign(n, {0, 0});
  game.items.object_words.assign(n, 0);
  game.items.node_flags.assign(n, 0);
  game.items.node_heights.assign(n, 0.0F);
  EffectTables& t = game.effects.tables;
  t.headers.resize(effects::kFirstDynamicHeader + effects::kDynamicHeaders);
  t.header_words.resize(t.headers.size());
  std::vector<std::string> trees;
  for (int i = 1; i <= 8; ++i) trees.push_back("SHARD" + std::to_string(i));
  for (int i = 1; i <= 13; ++i) trees.push_back("RUNE" + std::to_string(i));
  for (std::size_t i = 0; i < trees.size(); ++i) {
    t.trees.push_back({.name = trees[i], .tree = i, .frames = kEffectFrames, .timing = 1});
  }
  game.globals.atime = 100.0F;
  return b;
}

// Appends a kind-5 trigger with id `id` opening `node` (none when negative),
// linked to item `next` (none when negative); answers its index.
inline std::size_t add_trigger(testkit::GameBuilder& b, std::uint8_t id, std::int64_t node,
                               std::int64_t next = -1) {
  b.item(kTriggerDef);
  ItemInstance& it = b.game().items.instances.back();
  it.set_u8(kTriggerId, id);
  it.set_i32(kNodeLink, static_cast<std::int32_t>(node + 1));
  it.set_i32(kNextLink, static_cast<std::int32_t>(next + 1));
  return b.game().items.instances.size() - 1;
}

// Appends a portal with `code`; answers its index.
inline std::size_t add_portal(testkit::GameBuilder& b, std::int16_t code) {
  b.item(kPortalDef);
  b.game().items.instances.back().set_i16(kPortalCode, code);
  return b.game().items.instances.size() - 1;
}

}  // namespace zef::core::tower_test
