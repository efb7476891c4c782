/*
 * Works out a fade factor for each player from raw fields of the player record and applies it to
 * the entities below the character root. One motion state gives a fixed level; otherwise a timed
 * effect drives a pulse that turns into blinking near its end. The factors are gathered before any
 * look is changed.
 */
#include "zef/client/scene/player_fade.hpp"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/client/present/fades.hpp"
#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kEffectFlags = 312;     // u8; bit 2: the timed effects are in use
constexpr std::size_t kTimedEffects = 324;    // eight slots of 16 bytes
constexpr std::size_t kTimedEffectSize = 16;  // f32 time left, i32 kind, word, u32 flags
constexpr std::size_t kTimedEffectKind = 4;
constexpr std::size_t kTimedEffectFlags = 12;
constexpr std::size_t kTimedEffectCount = 8;
constexpr std::size_t kMotionState = 480;  // i32
constexpr std::uint32_t kSlotsInUse = 4;
constexpr std::uint32_t kSlotActive = 4;
constexpr std::int32_t kFadingEffect = 9;
constexpr std::int32_t kFadedMotion = 146;
constexpr std::int32_t kFadedMotionLevel = 95;
constexpr float kBlinkEnd = 3.0f;
constexpr float kBlinksPerUnit = 8.0f;
constexpr float kPulseTurn = 6.2831855f;
constexpr std::int32_t kPulseLevel = 160;
constexpr float kPulseDepth = 16.0f;

bool left_out(engine::World& world, engine::Entity e) {
  return world.has<HandObject>(e) || world.has<ItSign>(e) || world.has<HeldWeapon>(e);
}

}  // namespace

// nullopt means that no fade applies right now. The fixed motion level is tested first and
// bypasses the timed effects.
std::optional<float> player_fade(const core::PlayerRecord& player) {
  std::int32_t level = kFadedMotionLevel;
  if (player.i32_at(kMotionState) != kFadedMotion) {
    if ((player.u8_at(kEffectFlags) & kSlotsInUse) == 0) return std::nullopt;
    float m = 0.0f;
    for (std::size_t k = 0; k < kTimedEffectCount; ++k) {
      const std::size_t slot = kTimedEffects + k * kTimedEffectSize;
      const float value = player.f32_at(slot);
      // Picks the largest time left, except that a negative time replaces whatever came before it.
      // A positive time in a later slot is greater than that and replaces it in turn.
      if (value != 0.0f && player.i32_at(slot + kTimedEffectKind) == kFadingEffect &&
          (player.u32_at(slot + kTimedEffectFlags) & kSlotActive) != 0 &&
          (value < 0.0f || value > m)) {
        m = value;
      }
    }
    // Over the last 3 units the fade switches on and off every eighth of a unit: 2.9 gives 23,
    // which is odd, and fades, while 2.8 gives 22 and does not. With no matching slot m is still
    // 0, which is even and also ends here. A negative time skips the blinking.
    if (m >= 0.0f && m <= kBlinkEnd && saturating_cast<std::int32_t>(m * kBlinksPerUnit) % 2 == 0) {
      return std::nullopt;
    }
    // Swings around 160 by up to 16, one full cycle per unit of time.
    level = kPulseLevel + saturating_cast<std::int32_t>(kPulseDepth * std::sin(m * kPulseTurn));
  }
  return fade_factor(level);
}

void fade_players(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr || world.get_resource<LookOverrides>() == nullptr) return;
  // fade_from takes the world itself, so the query is finished first and its results are kept
  // here.
  std::vector<std::pair<std::vector<engine::Entity>, float>> rigs;
  for (auto [root, children] : world.query<const CharacterRoot&, const engine::Children&>()) {
    ZEF_ASSERT(root.player < play->game.players.size(), "character root of no player");
    const std::optional<float> factor = player_fade(play->game.players[root.player]);
    if (!factor) continue;
    std::vector<engine::Entity> start;
    for (const engine::Entity child : children) {
      // Fading starts at the children, not at the root, so that these kinds of child can be left
      // out.
      if (!left_out(world, child)) start.push_back(child);
    }
    rigs.emplace_back(std::move(start), *factor);
  }
  if (rigs.empty()) return;
  LookOverrides& looks = *world.get_resource_mut<LookOverrides>();
  for (auto& [start, factor] : rigs) fade_from(world, looks, std::move(start), factor);
}

}  // namespace zef::play
