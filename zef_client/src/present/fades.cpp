/*
 * Turns the game's fade states for critters, enemies, items and world nodes into fade factors in
 * LookOverrides. apply_fades copies the node pairs out of the play state and calls fade_entities,
 * which first collects the affected entities and their factors and then multiplies them in.
 * Critter and slot fades spread to all descendants of the entity, while node fades touch just the
 * entity itself. Factors multiply onto what LookOverrides already holds, so the entries have to be
 * reset elsewhere between runs.
 */
#include "zef/client/present/fades.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "zef/client/present/console_alpha.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kEnemyFadeActive = 0;  // u32, 1 = fading
constexpr std::size_t kEnemyFadeAmount = 4;  // i32

// Fades stack: two factors of 0.5 leave 0.25. An entity without a fade starts from 1.
void multiply(LookOverrides& looks, engine::Entity e, float factor) {
  LookOverride& look = looks.entries[e];
  look.fade = look.fade.value_or(1.0f) * factor;
}

// The fade factor of a slot's model, none for no fade.
std::optional<float> slot_factor(const core::Game& game, const Slot& slot) {
  if (slot.kind == SlotKind::Enemy) {
    const auto& fades = game.enemies.fade;
    if (slot.index >= fades.size()) return std::nullopt;
    const core::EnemyFadeRecord& fade = fades[slot.index];
    // The record counts as fading when its active word is exactly 1; other values give no factor.
    if (fade.u32_at(kEnemyFadeActive) != 1) return std::nullopt;
    return fade_factor(fade.i32_at(kEnemyFadeAmount));
  }
  if (slot.kind == SlotKind::Item) {
    const auto& fades = game.items.fade_map;
    if (fades.empty()) return std::nullopt;
    const auto found = fades.find(slot.index);
    // Amounts below 1 mean no fade, so no override entry is made for them.
    if (found == fades.end() || found->second < 1) return std::nullopt;
    return fade_factor(found->second);
  }
  return std::nullopt;
}

}  // namespace

// The amount counts how much is taken away: 0 passes 255 to console_alpha, 100 passes 155, and 255
// or more passes 0. Negative amounts act like 0.
float fade_factor(std::int32_t amount) {
  return console_alpha(static_cast<float>(255 - std::clamp(amount, 0, 255)));
}

// The root itself gets no entry; the walk starts at its children.
void fade_below(engine::World& world, LookOverrides& looks, engine::Entity root, float factor) {
  const engine::Children* top = world.get<engine::Children>(root);
  if (top == nullptr) return;
  fade_from(world, looks, std::vector<engine::Entity>(top->begin(), top->end()), factor);
}

// Walks the hierarchy with an explicit stack, so depth costs no recursion. The entities passed in
// are faded too, and a subtree listed twice would be faded twice.
void fade_from(engine::World& world, LookOverrides& looks, std::vector<engine::Entity> stack,
               float factor) {
  while (!stack.empty()) {
    const engine::Entity e = stack.back();
    stack.pop_back();
    multiply(looks, e, factor);
    if (const engine::Children* children = world.get<engine::Children>(e)) {
      stack.insert(stack.end(), children->begin(), children->end());
    }
  }
}

void fade_entities(engine::World& world, const core::Game& game,
                   std::span<const NodeFade> node_fades) {
  std::vector<std::pair<engine::Entity, float>> roots;
  const auto& critters = game.critters.table;
  for (auto [e, slot] :
       world.query<engine::Entity, const CritterSlot&, engine::With<engine::Children>>()) {
    if (slot.index >= critters.size() || !critters[slot.index]) continue;
    const core::CritterInstance& critter = *critters[slot.index];
    if (critter.fade_flag != 1) continue;
    roots.emplace_back(e, fade_factor(critter.fade_alpha));
  }
  for (auto [e, slot] :
       world.query<engine::Entity, const Slot&, engine::With<engine::Children>>()) {
    if (const auto factor = slot_factor(game, slot)) roots.emplace_back(e, *factor);
  }
  std::vector<std::pair<engine::Entity, float>> nodes;
  // Spares the query over world nodes when no node has an active word of 1.
  const bool nodes_fade =
      std::ranges::any_of(node_fades, [](const NodeFade& f) { return f.active == 1; });
  if (nodes_fade) {
    for (auto [e, chain] :
         world.query<engine::Entity, const NodeChain&, engine::With<WorldNode>>()) {
      // The first link with an active fade decides, and later links are not looked at. An active
      // node with amount 0 therefore ends the search without a fade.
      for (const auto& [node, word] : chain.links) {
        (void)word;
        if (node >= node_fades.size() || node_fades[node].active == 0) continue;
        if (node_fades[node].amount != 0)
          nodes.emplace_back(e, fade_factor(node_fades[node].amount));
        break;
      }
    }
  }
  if (roots.empty() && nodes.empty()) return;
  // The pointer is not tested here: a direct caller must make sure LookOverrides exists, as
  // apply_fades does.
  LookOverrides& looks = *world.get_resource_mut<LookOverrides>();
  for (const auto& [root, factor] : roots) fade_below(world, looks, root, factor);
  for (const auto& [e, factor] : nodes) multiply(looks, e, factor);
}

void apply_fades(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr || world.get_resource<LookOverrides>() == nullptr) return;
  const auto& pairs = play->game.collision.nodes.pairs;
  std::vector<NodeFade> node_fades;
  node_fades.reserve(pairs.size());
  for (const auto& [active, amount] : pairs) node_fades.push_back({active, amount});
  fade_entities(world, play->game, node_fades);
}

}  // namespace zef::play
