// A breakable world object hit by an effect: the blast, the break sound,
// and the node with its ancestors marked broken and hidden.
#include "zef/core/game/effects/header_switch.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core::effects {

namespace {

constexpr std::uint32_t kBroken = 0x1000'0000;
constexpr std::int32_t kDebrisHeader = 22;
constexpr std::int32_t kMagicDebrisHeader = 94;
constexpr std::uint32_t kDebrisFlags = 43;
constexpr std::int32_t kDebrisWord = 4;
constexpr float kDebrisDamage = 50.0F;
constexpr std::int32_t kBreakSound = 1;  // the world's explosion sound

}  // namespace

StepError break_world_object(Game& game, std::uint64_t node, const Vec3& point) {
  std::int32_t header = kDebrisHeader;
  std::uint32_t damage_flags = 33;
  float radius = 5.0F;
  // Setting bit 1 lets one comparison match both 9 and 11.
  if ((game.globals.cur_world | 2) == 11) {
    radius = 6.0F;
    // Without the magic header the wider radius of 6 still applies, but the usual header and
    // damage flags stay.
    if (header_exists(game.effects.tables, kMagicDebrisHeader)) {
      header = kMagicDebrisHeader;
      damage_flags = 2048;
    }
  }
  const auto slot =
      start_effect_moving(game, 0.0F, header, point, Vec3{}, kDebrisFlags, kDebrisWord);
  if (!slot) return slot.error();
  // No slot is not an error: the sound and the marking below go ahead without a blast.
  if (*slot) {
    set_effect_params(game.effects.records, static_cast<std::size_t>(**slot), kDebrisDamage, radius,
                      0.0F, damage_flags, 0);
  }
  // A sound error returns here, before any node is marked or hidden.
  if (StepError e = sound_cues::play_world_contact(game, kBreakSound, point)) return e;

  CollisionWorld& world = game.collision.world;
  const std::vector<CollisionNode>& nodes = *world.nodes;
  std::vector<std::uint64_t>& words = game.items.object_words;
  std::optional<std::uint64_t> at = node;
  for (std::size_t marked = 0; at; ++marked) {
    // A chain without a repeat cannot be longer than the node list, so going past that count means
    // a loop. The nodes met by then stay marked.
    if (marked > nodes.size()) return "object parent cycle";
    const std::uint64_t k = *at;
    // The broken bit is kept in both the object words and the collision flags. Either table may be
    // too short for the index, so each is checked by itself.
    if (k < words.size())
      words[k] = items::with_object_flags(words[k], items::object_flags(words[k]) | kBroken);
    if (k < world.node_flags.size()) world.node_flags[k] |= kBroken;
    game.events.emplace_back(event::ObjectHidden{.object = k});
    at.reset();
    if (k < nodes.size() && nodes[k].parent) at = *nodes[k].parent;
  }
  return std::nullopt;
}

}  // namespace zef::core::effects
