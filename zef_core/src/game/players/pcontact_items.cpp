// Contacts with items, and the warp pads.

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"

namespace zef::core::pcontact {

namespace {

namespace pf = player_field;
namespace cf = contact_field;
using collision::detail::Exact;

// Item kinds.
constexpr std::int32_t kKindChained = 1;  // passed while it has a linked child
constexpr std::int32_t kKindAhead = 7;
constexpr std::int32_t kKindGate = 8;
constexpr std::int32_t kKindZone = 9;
constexpr std::int32_t kKindDoor = 10;
constexpr std::int32_t kKindWarpPad = 11;

// Item instance fields.
constexpr std::size_t kItemCentreX = 96;  // f32
constexpr std::size_t kItemCentreZ = 104;
constexpr std::size_t kItemGateState = 220;  // u8
constexpr std::size_t kItemHidden = 225;     // u8
constexpr std::size_t kItemLink = 248;       // u32: linked item + 1
constexpr std::size_t kItemChild = 252;      // i32
constexpr std::uint16_t kStatusWarpTarget = 0x4000;

constexpr std::int32_t kBossWideItems1 = 42;
constexpr std::int32_t kBossWideItems2 = 43;
// Widens the search for candidates alone; the contact test still uses the player's own radius.
constexpr float kBossItemMargin = 50.0F;

constexpr std::int32_t kWarpFrames = 60;
constexpr std::int32_t kWarpJump = 30;
constexpr float kProbeTop = 4.0F;
constexpr float kProbeBottom = -10.0F;
constexpr std::uint32_t kProbeExclusion = 1;
constexpr std::int32_t kTransportSound = 0;
constexpr std::uint32_t kHelpWarp = 9;

const ItemInstance& item_at(const Game& game, std::size_t index) {
  ZEF_ASSERT(index < game.items.instances.size(), "item instance " + std::to_string(index));
  return game.items.instances[index];
}

// Looks the definition up anew on each call, because touching an item can switch it to another
// definition.
std::int32_t item_kind(const Game& game, std::size_t index) {
  const std::uint32_t def = item_at(game, index).u32_at(item_field::kDefIndex);
  ZEF_ASSERT(def < game.items.defs->size(), "item definition " + std::to_string(def));
  return (*game.items.defs)[def].i32_at(item_field::kDefKind);
}

// The floor under a warp target: the probe's hit, if any.
collision::Outcome<std::optional<float>> floor_under(Game& game, float radius, const Vec3& at) {
  const collision::Outcome<SweepResult> probe = collision::probe_vertical(
      game.collision.world, radius, kProbeTop, kProbeBottom, at, 0, kProbeExclusion);
  if (!probe) return std::unexpected(probe.error());
  const SweepHit& hit = probe->hits[0];
  // An empty value means no floor and is kept apart from an error, since warp_check reacts to it
  // in two ways: it does not start a countdown, or it falls back to the target's own height.
  if (hit.kind == SweepHit::kNoHit) return std::optional<float>{};
  return std::optional<float>(hit.contact[1]);
}

// The item a warp pad links to, when it can take a warp.
std::expected<std::optional<std::size_t>, std::string> warp_target(const Game& game,
                                                                   std::int32_t touched) {
  if (touched == 0) return std::nullopt;
  const auto pad = static_cast<std::size_t>(touched - 1);
  if (item_kind(game, pad) != kKindWarpPad) return std::nullopt;
  const std::uint32_t link = item_at(game, pad).u32_at(kItemLink);
  if (link == 0) return std::nullopt;
  // The link comes from the level data: one that names no item is refused.
  if (link - 1 >= game.items.instances.size()) return std::unexpected(std::string("warp pad link"));
  const ItemInstance& target = game.items.instances[link - 1];
  const std::uint16_t status = target.u16_at(item_field::kStatus);
  // The target must be in use, not hidden, and carry the warp target bit; otherwise the pad acts
  // as if it had no link.
  if (status == item_field::kFree || target.u8_at(kItemHidden) != 0 ||
      (status & kStatusWarpTarget) == 0) {
    return std::nullopt;
  }
  return std::optional<std::size_t>(link - 1);
}

}  // namespace

// Answers how many touched items block the player. The chosen contact goes out separately through
// out, found and the player's kTouched field, so a result of 0 does not mean that nothing was
// touched.
std::expected<std::int32_t, std::string> item_contact(Game& game, float radius, float height,
                                                      std::size_t row, const Vec3& a, Vec3& b,
                                                      Vec3* out, bool stop_at_first,
                                                      ItemFound* found, bool update_b,
                                                      const ContactOps& ops) {
  float query = radius;
  if (game.globals.boss_type == kBossWideItems1 || game.globals.boss_type == kBossWideItems2) {
    const ps2fpu::Result wide = ps2fpu::add(radius, kBossItemMargin);
    if (!wide) return std::unexpected(errors::numeric_domain());
    query = *wide;
  }
  const std::expected<std::vector<std::uint64_t>, std::string> listed =
      item_collision::items_in_radius(game.enemies.grid, game, query, b);
  if (!listed) return std::unexpected(listed.error());

  const ItemContext every_kind{.test = {}, .count = game.globals.num_in_game_players};
  std::int32_t blocking = 0;
  bool taken = false;
  float taken_value = 0.0F;
  std::size_t taken_item = 0;
  for (const std::uint64_t index : *listed) {
    const auto i = static_cast<std::size_t>(index);
    const ItemInstance& item = item_at(game, i);
    std::int32_t kind = item_kind(game, i);
    // Chained items with a child are passed over before the contact test, so they are neither
    // touched nor counted.
    if (kind == kKindChained && item.i32_at(kItemChild) != 0) continue;
    if (kind == kKindGate) {
      const std::uint8_t gate = item.u8_at(kItemGateState);
      // A gate takes part in states 2 and 4 alone, and then just while the lowest status bit is
      // set.
      if (!((gate == 2 || gate == 4) && (item.u16_at(item_field::kStatus) & 1) != 0)) continue;
    }
    // Fresh copies for each item keep one test's output from leaking into the next. b itself
    // changes during the loop when update_b is set and out is given, and later items are then
    // tested against the new end point.
    Vec3 base = a;
    Vec3 reach = b;
    const ItemContact v = item_collision::collide_item(game, game.collision.world, every_kind,
                                                       index, base, b, &reach, radius, height);
    if (!v) return std::unexpected(v.error());
    // A negative value means no contact; 0 already counts as one.
    if (*v < 0.0F) continue;
    // Touching happens for each contact in list order, not just for the nearest, so its effects
    // are not undone when another item is chosen later.
    const std::expected<std::uint32_t, std::string> touched = ops.touch_item(game, row, i);
    if (!touched) return std::unexpected(touched.error());
    kind = item_kind(game, i);  // the pick-up may change the definition
    // Answer 1 alone blocks; other nonzero answers still count as touched for exits and doors.
    if (*touched == 1) ++blocking;
    if (*touched != 0 && (kind == kKindZone || kind == kKindWarpPad)) {
      // With several zones or pads in reach the last one in the list stays. Nothing here clears
      // the field, and warp_check reads it.
      game.players.at(row).set_i32(pf::kTouchedExit, static_cast<std::int32_t>(i + 1));
    }
    // The smallest value wins, except that a touched door takes over whatever its value. After 0.8
    // and 0.3 the second item is chosen; a touched door at 0.9 then replaces it, and a later item
    // at 0.5 replaces the door.
    if (!taken || *v < taken_value || (*touched != 0 && kind == kKindDoor)) {
      if (out != nullptr) {
        *out = reach;
        if (update_b) b = reach;
      }
      taken = true;
      taken_value = *v;
      taken_item = i;
      // Reached just after a contact has been chosen, so the output fields are filled before the
      // loop ends.
      if (stop_at_first && blocking > 0) break;
    }
  }
  // With stop_at_first the list may not have been searched to its end, and the player's kTouched
  // is left as it was.
  if (!stop_at_first) {
    game.players.at(row).set_i32(pf::kTouched,
                                 taken ? static_cast<std::int32_t>(taken_item + 1) : 0);
  }
  // item is 0 when nothing was found, which is also a valid index, so found has to be tested
  // first.
  if (found != nullptr) *found = ItemFound{.found = taken, .item = taken_item};
  return blocking;
}

std::expected<bool, std::string> item_ahead(const Game& game, std::size_t item, float x0, float z0,
                                            float dx, float dz) {
  if (item_kind(game, item) == kKindAhead) return true;
  const ItemInstance& it = item_at(game, item);
  Exact e;
  // Dot product of the direction and the way to the item's centre. From (0, 0) along (1, 0), an
  // item at (-2, 5) gives -2 and is behind; one exactly to the side gives 0 and counts as ahead.
  const float along = e.add(e.mul(e.sub(it.f32_at(kItemCentreX), x0), dx),
                            e.mul(e.sub(it.f32_at(kItemCentreZ), z0), dz));
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return along >= 0.0F;
}

// Answers 0 for no warp, 1 while a warp holds the player, and 2 on the call that moves them, when
// d is replaced by the jump. A countdown below 1 means idle; otherwise the call just advances the
// running warp.
std::expected<std::int32_t, std::string> warp_check(Game& game, float radius, std::size_t row,
                                                    float x0, float z0, Vec3& d,
                                                    const ContactOps& ops) {
  PlayerRecord& p = game.players.at(row);
  const std::int32_t countdown = p.i32_at(cf::kWarpCountdown);
  if (countdown < 1) {
    const auto target = warp_target(game, p.i32_at(pf::kTouchedExit));
    if (!target) return std::unexpected(target.error());
    const std::int32_t rearm = p.i32_at(cf::kWarpRearm);
    if (!target->has_value()) {
      // The jump sets this to 1, and it drops in a call that finds no usable target. A player who
      // arrives on a linked pad must therefore be off it for one call before warping again.
      if (rearm > 0) p.set_i32(cf::kWarpRearm, rearm - 1);
      return 0;
    }
    if (rearm > 0) return 0;
    const Vec3 at = record::read_vec3(game.items.instances[**target], item_field::kPosition);
    // Kept in the player record because the jump, many calls later, reads the target from there
    // and not from the item.
    record::write_vec3(p, cf::kWarpTarget, at);
    if (!game.camera.state) {
      return std::unexpected(std::string("PointVisible without a camera view"));
    }
    const std::expected<std::int32_t, std::string> side =
        ops.view_volume_test(game.camera.snapshot.volume, -radius, at);
    if (!side) return std::unexpected(side.error());
    if (*side != 0) return 0;
    const collision::Outcome<std::optional<float>> floor = floor_under(game, radius, at);
    if (!floor) return std::unexpected(std::string(floor.error()));
    // Without a floor under the target the countdown does not start, yet the answer is still 1.
    if (floor->has_value()) {
      if (StepError err = ops.play_world_contact(game, kTransportSound, at)) {
        return std::unexpected(*err);
      }
      p.set_i32(cf::kWarpCountdown, kWarpFrames);
    }
    return 1;
  }

  std::int32_t left = countdown - 2 * game.globals.vb_elapsed;
  if (left < 1) left = 0;
  p.set_i32(cf::kWarpCountdown, left);
  // True for the one call in which the count crosses 30. With vb_elapsed at 1 the count runs 60,
  // 58 and so on to 30, and the step from 30 to 28 jumps; a long step from 60 to 20 jumps too. The
  // remaining count keeps answering 1.
  if (countdown < kWarpJump || left >= kWarpJump) return 1;

  const Vec3 at = record::read_vec3(p, cf::kWarpTarget);
  const collision::Outcome<std::optional<float>> floor = floor_under(game, radius, at);
  if (!floor) return std::unexpected("unsupported collision path: " + std::string(floor.error()));
  const float height = floor->value_or(at[1]);
  game.player_state.one_shot_floor = OneShotFloor{.set = 1, .height = height};
  Exact e;
  // x and z are measured from the start passed in, but height from the player's stored
  // translation.
  const Vec3 jump{e.sub(at[0], x0), e.sub(height, p.f32_at(pf::kTranslation + 4)),
                  e.sub(at[2], z0)};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  d = jump;
  p.set_i32(cf::kWarpRearm, 1);
  ops.new_help_at_player(game, kHelpWarp, row);
  return 2;
}

}  // namespace zef::core::pcontact
