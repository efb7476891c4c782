// Weapon trails: the ribbon of recent weapon poses behind each player's
// weapon, and the trail effect headers that a player's missiles drag.

#include <string>

#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/teammove.hpp"

namespace zef::core {

namespace {

constexpr std::size_t kRibbonOn = 128;       // u32 of the player record
constexpr std::size_t kRibbonHead = 2008;    // i32: highest point in use, -1 none
constexpr std::size_t kRibbonSwitch = 2012;  // i32: nonzero while the weapon leaves a trail
// Lies just above the highest alpha a living point can have, so an expired point ranks as older
// than any living one.
constexpr std::int32_t kGone = 255;
constexpr std::int32_t kLastAlpha = 254;
constexpr std::int32_t kLastPoint = static_cast<std::int32_t>(kTrailPoints) - 1;
// The square of 0.1, so no root has to be taken when comparing.
constexpr float kMinMove = 0.01F;  // squared distance
// Joined with the player's row to form the header's source: row 2 gives 0x42.
constexpr std::uint8_t kClassTreeSource = 0x40;

// A rig that is absent, not in state 1 or fails to pose falls back on the player's own matrix; the
// pose error is dropped.
Mat4 weapon_pose(const Game& game, std::size_t row) {
  const std::optional<PlayerRig>& rig = game.player_state.rigs[row];
  if (rig && rig->state == 1) {
    std::expected<Mat4, std::string> m = teammove::pose_player_rig(game, row, rig->weapon_node);
    if (m) return *m;
  }
  return doplayers::player_matrix(game.players[row]);
}

// Compares the translation parts alone, so a weapon that turns on the spot counts as not having
// moved.
float squared_distance(const Mat4& a, const Mat4& b) {
  const float dx = a[12] - b[12];
  const float dy = a[13] - b[13];
  const float dz = a[14] - b[14];
  return (dy * dy + dx * dx) + dz * dz;
}

// The first tree of that name wins, and its index refers to this class's own list, which the
// source byte records.
std::optional<EffectHeader> class_tree(const ClassData& data, std::string_view name,
                                       std::size_t player) {
  for (std::size_t i = 0; i < data.sfx_trees.size(); ++i) {
    const SfxTree& t = data.sfx_trees[i];
    if (t.name != name) continue;
    return EffectHeader{.tree = i,
                        .frames = static_cast<std::uint16_t>(t.frames),
                        .timing = static_cast<std::uint16_t>(t.timing),
                        .repeat = t.repeat,
                        .source = static_cast<std::uint8_t>(kClassTreeSource | player)};
  }
  return std::nullopt;
}

}  // namespace

namespace weaptrail {

StepError update_weapon_trail(Game& game, std::size_t row) {
  PlayerRecord& p = game.players.at(row);
  const std::int32_t vb = game.globals.vb_elapsed;
  if (p.u32_at(kRibbonOn) == 0 || vb == 0) return std::nullopt;
  std::int32_t h = p.i32_at(kRibbonHead);
  const std::int32_t on = p.i32_at(kRibbonSwitch);
  if (h < 0 && on == 0) return std::nullopt;
  WeaponRibbon& ribbon = game.effects.ribbons[row];

  std::int32_t youngest = 0;
  std::int32_t oldest = 0;
  if (h >= 0) {
    // Multiplied as unsigned, so a large product wraps instead of being undefined signed overflow.
    const std::int32_t step = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(vb) * static_cast<std::uint32_t>(game.weaptrail_dalpha));
    std::int32_t smallest = kGone;
    std::int32_t largest = 0;
    const std::int32_t last = std::min(h, kLastPoint);
    for (std::int32_t i = 0; i <= last; ++i) {
      TrailPoint& pt = ribbon[static_cast<std::size_t>(i)];
      std::int32_t t = kGone;
      if (pt.state != 2) {
        // State 0 is a fresh point that ages from alpha 0, 1 a fading one and 2 an expired one.
        // With a step of 8, alpha 240 becomes 248 and lives on, while 250 would reach 258 and
        // expires.
        t = static_cast<std::int32_t>(static_cast<std::uint32_t>(pt.state == 1 ? pt.alpha : 0) +
                                      static_cast<std::uint32_t>(step));
        if (t <= kLastAlpha) {
          pt.alpha = t;
          pt.state = t > 0 ? 1 : 0;
        } else {
          pt.state = 2;
          t = kGone;
        }
      }
      // The strict comparisons keep the lowest index on a tie, so the first expired slot becomes
      // the oldest.
      if (t < smallest) {
        smallest = t;
        youngest = i;
      }
      if (t > largest) {
        largest = t;
        oldest = i;
      }
    }
    // Drops expired points from the top of the array. States 1, 2, 1, 2, 2 bring the head from 4
    // down to 2; the gap at index 1 stays.
    if (ribbon[static_cast<std::size_t>(last)].state == 2) {
      h = last - 1;
      while (h >= 0 && ribbon[static_cast<std::size_t>(h)].state == 2) --h;
    }
    p.set_i32(kRibbonHead, h);
  }
  // Tested after the ageing, so the ribbon of a switched-off weapon still fades out.
  if (on == 0) return std::nullopt;

  const Mat4 pose = weapon_pose(game, row);
  const TrailPoint& young = ribbon[static_cast<std::size_t>(youngest)];
  // A new point is added when no living point is left or the weapon has moved at least 0.1 from
  // the youngest. An emptied ribbon has h at -1, below youngest, and so takes a first point.
  if (h < youngest || young.state == 2 || squared_distance(young.pose, pose) >= kMinMove) {
    // A full ribbon overwrites its oldest point. Otherwise the point goes into an expired slot
    // just trimmed off the top, or right after the head.
    const std::int32_t at = (h >= kLastPoint || oldest > h) ? oldest : h + 1;
    ribbon[static_cast<std::size_t>(at)] = TrailPoint{.alpha = 0, .pose = pose, .state = 0};
    if (p.i32_at(kRibbonHead) < at) p.set_i32(kRibbonHead, at);
  }
  return std::nullopt;
}

}  // namespace weaptrail

namespace effects {

void find_weapon_trails(Game& game, std::size_t player) {
  EffectState& s = game.effects;
  std::array<std::int32_t, 5>& row = s.trail_headers.at(player);
  for (std::size_t k = 0; k < row.size(); ++k) {
    const std::string& kind = s.tables.damage_type_names[k];
    if (kind.empty()) {
      row[k] = -1;
      continue;
    }
    // A damage type whose name starts with F looks for WEAP_TW_F. The player's class trees are
    // searched before the shared tables, and -1 marks a type without a trail.
    const std::string name = std::string("WEAP_TW_") + kind.front();
    std::optional<EffectHeader> h = class_tree(game.class_data[player], name, player);
    if (!h) h = find_tree(s.tables, name);
    row[k] = h ? alloc_dynamic_header(s, *h) : -1;
  }
}

}  // namespace effects

}  // namespace zef::core
