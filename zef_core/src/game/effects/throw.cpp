// A player's usual shot: aim, launch and the throw sound.
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/effects/missile_launch.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/sound/cues.hpp"

namespace zef::core::effects {

namespace {
constexpr std::size_t kLaunchFlags = 304;  // u32 of the player record
}  // namespace

// The launch flags are read once, before aiming, so the aim and the launch work from the same
// word. The aim parameter is const, so a local copy goes to the aiming call, and that same copy
// then gives the launch its direction.
std::expected<std::int32_t, std::string> player_throw(Game& game, std::size_t player,
                                                      const Vec3& facing, const Vec3& aim,
                                                      std::int32_t target, std::int32_t locked,
                                                      float strength, float damage_factor,
                                                      std::int32_t origin) {
  const std::uint32_t flags = game.players.at(player).u32_at(kLaunchFlags);
  Vec3 turned = aim;
  const std::expected<float, std::string> range =
      aim_player_missile(game, strength, player, facing, turned, flags, target, locked);
  if (!range) return std::unexpected(range.error());
  const std::expected<std::int32_t, std::string> count =
      launch_missile(game, *range, damage_factor, player, turned, flags, origin);
  if (!count) return count;
  // The sound comes last so that a failed aim or launch stays silent. If the sound itself fails,
  // its error replaces the count although the launch has already run.
  if (StepError e = sound::play_player_throw(game, player)) return std::unexpected(*e);
  return count;
}

}  // namespace zef::core::effects
