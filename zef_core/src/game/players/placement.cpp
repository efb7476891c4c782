/*
 * Finds a place for a player near the others or at the level's placement point. get_player_pos
 * tries a formation spot, then rings around other players, then the placement point, and
 * try_spot_beside judges the spots beside a player. That check compares heights with the floor
 * height already in the player's record, so the searches must store one first. A spot refused just
 * because an enemy or critter stands there is kept as a fallback, shared by all the searches of
 * one call. place_joining_player wraps this search, while place_player_at puts a player straight
 * at a given point and records it as the placement point.
 */
#include "zef/core/game/players/placement.hpp"

#include <array>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/game/players/teammove.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core {

namespace {

namespace pf = player_field;
using collision::detail::abs;
using collision::detail::Exact;

constexpr std::size_t kCentreHeight = 2080;       // f32: collision centre above the feet
constexpr std::size_t kSecondFloorHeight = 2212;  // f32
constexpr std::size_t kCentreLocalY = pf::kLocalCentre + 4;
// try_spot_beside reads the centre height by its own offset; the build stops if that no longer
// matches the y part of the local centre.
static_assert(kCentreLocalY == kCentreHeight);

constexpr std::uint32_t kJoinMode = game_mode::kInLevel;
constexpr std::uint32_t kMovingObject = 0x1000;
// If the anchor's floor has at least one of these three bits, a step of up to kHighStep is
// accepted instead of kStep.
constexpr std::uint32_t kHighStepFloor = 0x38;
constexpr float kHighStep = 6.0F;
constexpr float kStep = 3.0F;
constexpr float kSpotMargin = 0.5F;
constexpr float kProbeRadius = 0.5F;
constexpr float kProbeTop = 4.0F;
constexpr float kProbeBottom = -10.0F;
constexpr std::uint8_t kProbeClass = 1;
constexpr std::uint32_t kProbeTag = 1;
constexpr float kWallProbeRadius = 1.0F;
constexpr float kLeftMargin = 30.0F;
constexpr float kRightMargin = 30.0F;
constexpr float kBottomMargin = 20.0F;
constexpr float kTopMargin = 40.0F;

constexpr std::int32_t kPlacingAttacker = -2;
constexpr float kEnemyKill = 9999.0F;
constexpr float kCritterKill = 99999.0F;
constexpr std::int32_t kPhysicalHit = 1;

// Formation slot (x, z) by row.
constexpr std::array<std::array<float, 2>, 4> kFormation = {{{0, 0}, {0, 2}, {-2, 2}, {-2, 0}}};
// Ring offsets around an anchor, in the order they are tried.
constexpr std::array<std::array<float, 2>, 16> kRing = {{{-2, -2},
                                                         {-2, 0},
                                                         {-2, 2},
                                                         {0, -2},
                                                         {0, 2},
                                                         {2, -2},
                                                         {2, 0},
                                                         {2, 2},
                                                         {-2, -1},
                                                         {-2, 1},
                                                         {-1, -2},
                                                         {-1, 2},
                                                         {1, -2},
                                                         {1, 2},
                                                         {2, -1},
                                                         {2, 1}}};

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

std::int32_t state_of(const PlayerRecord& p) {
  return p.i32_at(pf::kPlayState);
}

bool attached(const PlayerRecord& p) {
  return (p.u16_at(pf::kMotionBits) & motion_bit::kAttached) != 0;
}

std::uint32_t attributes(const Game& game, std::uint64_t object) {
  const std::vector<std::uint32_t>& words = game.collision.world.node_flags;
  ZEF_ASSERT(object < words.size(), "collision object " + std::to_string(object));
  return words[object];
}

// object is the plain index here, while the player's floor field stores it plus 1.
struct Floor {
  std::uint64_t object = 0;
  float height = 0.0F;
};

// The floor probe of the placement at `at`.
std::expected<std::optional<Floor>, std::string> probe_floor(Game& game, float radius,
                                                             const Vec3& at) {
  const collision::Outcome<SweepResult> probe = collision::probe_vertical(
      game.collision.world, radius, kProbeTop, kProbeBottom, at, kProbeClass, kProbeTag);
  if (!probe) return std::unexpected(std::string(probe.error()));
  const SweepHit& hit = probe->hits[0];
  if (hit.kind == SweepHit::kNoHit) return std::nullopt;
  return Floor{.object = hit.node, .height = hit.contact[1]};
}

void set_angles(PlayerRecord& p, float yaw) {
  record::write_vec3(p, pf::kAngles, {0.0F, yaw, 0.0F});
}

// The spot was taken: the request code cleared and the floor link refreshed;
// in the in-level mode the player also faces the placement yaw.
StepError take_spot(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  // Outside this mode the player keeps the pose copied from the anchor during the search.
  if (game.globals.game_mode == kJoinMode) {
    const float yaw = game.player_state.placement.yaw;
    if (StepError err = doplayers::set_pose_yaw(game, row, yaw, std::nullopt)) return err;
    set_angles(p, yaw);
  }
  p.set_i32(pf::kRequestCode, 0);
  return doplayers::attach_to_floor_object(game, row, 0);
}

// The yaw of the camera's current transmitter, 0 without one.
float transmitter_yaw(const Game& game) {
  if (!game.camera.state || !game.camera.state->current_transmitter) return 0.0F;
  const std::uint64_t t = *game.camera.state->current_transmitter;
  const std::vector<Transmitter>& table = game.camera.state->transmitters;
  // An index beyond the table falls back to yaw 0, which leaves the formation unrotated.
  return t < table.size() ? table[t].yaw : 0.0F;
}

// Step 4: the formation spot beside the first earlier row in play.
std::expected<bool, std::string> try_formation(Game& game, std::size_t row,
                                               std::optional<FallbackSpot>& fallback,
                                               const PlacementOps& ops) {
  std::optional<std::size_t> anchor;
  // Only earlier rows are looked at, so row 0 has no anchor and is never placed by formation. The
  // first match is final: if its spot is refused, no other row is tried here.
  for (std::size_t h = 0; h < row; ++h) {
    const PlayerRecord& p = game.players[h];
    const std::int32_t s = state_of(p);
    if ((s == 1 || s == 4) && !attached(p)) {
      anchor = h;
      break;
    }
  }
  if (!anchor) return false;
  const std::size_t h = *anchor;
  PlayerRecord& p = game.players[row];
  const PlayerRecord& a = game.players[h];
  // try_spot_beside measures the step from this height, so it has to be stored before that call.
  p.set_f32(pf::kFloorHeight, a.f32_at(pf::kTranslation + 4));
  doplayers::copy_player_pose(game, h, row, 4);

  Exact e;
  const float s = e.add(a.f32_at(pf::kReach), kSpotMargin);
  const Vec3 g = record::read_vec3(a, pf::kCentre);
  // The offset is the difference between the two slots. For row 2 beside row 0 with a reach of
  // 1.5, s is 2, u is -4 and w is 4.
  const float u = e.mul(e.sub(kFormation[row][0], kFormation[h][0]), s);
  const float w = e.mul(e.sub(kFormation[row][1], kFormation[h][1]), s);
  if (e.failed) return domain();
  const float yaw = transmitter_yaw(game);
  const libm::Result c = libm::cosf(yaw);
  if (!c) return std::unexpected(std::string("cosf"));
  const libm::Result sn = libm::sinf(yaw);
  if (!sn) return std::unexpected(std::string("sinf"));
  // Turns the offset by the transmitter's yaw. With u = -4 and w = 4, yaw 0 adds (-4, 4) to x and
  // z, and a quarter turn adds (4, 4).
  Vec3 spot{e.add(e.add(g[0], e.mul(u, *c)), e.mul(w, *sn)), g[1],
            e.add(e.sub(g[2], e.mul(u, *sn)), e.mul(w, *c))};
  if (e.failed) return domain();
  return doplayers::try_spot_beside(game, h, row, spot, fallback, ops);
}

// Step 5: the ring around other players, from a random row on. Answers
// whether a spot was taken and the last anchor tried.
struct AnchorSearch {
  bool placed = false;
  std::optional<std::size_t> last_anchor;
};

std::expected<AnchorSearch, std::string> search_anchors(Game& game, std::size_t row,
                                                        std::uint32_t first,
                                                        std::optional<FallbackSpot>& fallback,
                                                        const PlacementOps& ops) {
  AnchorSearch out;
  PlayerRecord& p = game.players[row];
  for (std::uint32_t k = 0; k < 4; ++k) {
    // Starts at a random row and wraps: first = 3 visits 3, 0, 1, 2. The rows are indexed
    // directly, so the game must hold four.
    const std::size_t e_row = (first + k) % 4;
    if (e_row == row) continue;
    const PlayerRecord& anchor = game.players[e_row];
    const std::int32_t s = state_of(anchor);
    // State 8 is accepted here, unlike in the formation search, but the anchor needs a class tree
    // that is not empty.
    if ((s != 1 && s != 4 && s != 8) || game.player_state.class_trees[e_row].empty()) continue;
    // Set before any spot is tried, so the caller still has someone to place the player beside
    // when the whole ring is refused.
    out.last_anchor = e_row;
    // For an attached anchor the search starts from its saved position, not its current one.
    const Vec3 q =
        record::read_vec3(anchor, attached(anchor) ? pf::kSavedPosition : pf::kTranslation);
    const std::expected<std::optional<Floor>, std::string> floor =
        probe_floor(game, kProbeRadius, q);
    if (!floor) return std::unexpected(floor.error());
    if (!floor->has_value()) {
      return std::unexpected(std::string(
          "get_player_pos beside a player without a floor (player_floor_col +0x34 stale)"));
    }
    // The floor under the anchor becomes the player's reference, and the step test for the whole
    // ring uses its height. An anchor with no floor ends the search with an error instead of
    // passing to the next row.
    p.set_i32(pf::kFloorObject, static_cast<std::int32_t>((*floor)->object + 1));
    p.set_u32(pf::kFloorAttributes, attributes(game, (*floor)->object));
    p.set_f32(pf::kFloorHeight, (*floor)->height);
    doplayers::copy_player_pose(game, e_row, row, 3);
    record::write_vec3(p, pf::kTranslation, q);

    Exact e;
    const float spacing = e.add(anchor.f32_at(pf::kReach), kSpotMargin);
    const Vec3 g = record::read_vec3(anchor, pf::kCentre);
    for (const auto& [dx, dz] : kRing) {
      // Built anew for each offset because try_spot_beside overwrites the height. With a spacing
      // of 2 the first try lies 4 back on both x and z.
      Vec3 spot{e.add(g[0], e.mul(dx, spacing)), g[1], e.add(g[2], e.mul(dz, spacing))};
      if (e.failed) return domain();
      const std::expected<bool, std::string> free =
          doplayers::try_spot_beside(game, e_row, row, spot, fallback, ops);
      if (!free) return std::unexpected(free.error());
      if (*free) {
        // The player takes over the anchor's parent and floor link, replacing the probed floor, so
        // both are carried by the same object.
        game.player_state.object_parents[row] = game.player_state.object_parents[e_row];
        p.set_i32(pf::kFloorObject, anchor.i32_at(pf::kFloorObject));
        out.placed = true;
        return out;
      }
    }
  }
  return out;
}

// Step 6: beside anchor `e` after every spot was refused.
StepError place_as_fallback(Game& game, std::size_t row, std::size_t e_row,
                            const std::optional<FallbackSpot>& fallback, const PlacementOps& ops) {
  doplayers::copy_player_pose(game, e_row, row, 4);
  PlayerRecord& p = game.players[row];
  const PlayerRecord& anchor = game.players[e_row];
  // With no fallback spot the player shares the anchor's place, and just the height is adjusted to
  // the floor found there, or kept if none is found.
  if (!fallback) {
    Vec3 at = record::read_vec3(p, pf::kTranslation);
    const std::expected<std::optional<Floor>, std::string> floor =
        probe_floor(game, kProbeRadius, at);
    if (!floor) return floor.error();
    if (floor->has_value()) at[1] = (*floor)->height;
    p.set_f32(pf::kFloorHeight, at[1]);
    p.set_f32(pf::kTranslation + 4, at[1]);
    game.player_state.object_parents[row] = game.player_state.object_parents[e_row];
    p.set_i32(pf::kFloorObject, anchor.i32_at(pf::kFloorObject));
  } else {
    record::write_vec3(p, pf::kTranslation, fallback->point);
    const std::int32_t blocker = fallback->contact;
    // One number names both kinds: from kCritter upward the low 16 bits are the critter's index,
    // and below it the value is the enemy's index. It is not negative, since try_spot_beside
    // records real contacts only.
    if (blocker >= contact_target::kCritter) {
      const auto r =
          ops.damage_critter(game, kCritterKill, static_cast<std::size_t>(blocker & 0xFFFF),
                             kPlacingAttacker, 0, std::nullopt, std::nullopt, kPhysicalHit);
      if (!r) return r.error();
    } else {
      // The blocker is hit with a very large amount because the player is being put on its spot.
      const auto r = ops.damage_enemy(game, kEnemyKill, static_cast<std::size_t>(blocker),
                                      kPlacingAttacker, 0, 0, HitVector{}, kPhysicalHit);
      if (!r) return r.error();
    }
  }
  p.set_i32(pf::kRequestCode, 0);
  return doplayers::attach_to_floor_object(game, row, 0);
}

// Step 8: at the level's placement point, on a ring around it, or at the
// game's fallback point.
StepError place_at_placement_point(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  const PlacementPoint& placement = game.player_state.placement;
  Exact e;
  const float spacing = e.add(p.f32_at(pf::kReach), kSpotMargin);
  if (e.failed) return errors::numeric_domain();
  Vec3 at = placement.position;
  std::expected<bool, std::string> found = doplayers::floor_near_point(game, spacing, at);
  if (!found) return found.error();
  // The exact point is tried first and the ring only if that fails. at is rebuilt from the
  // placement point each time, so a refused try leaves nothing behind.
  for (std::size_t k = 0; !*found && k < kRing.size(); ++k) {
    at = {e.add(placement.position[0], e.mul(kRing[k][0], spacing)), placement.position[1],
          e.add(placement.position[2], e.mul(kRing[k][1], spacing))};
    if (e.failed) return errors::numeric_domain();
    found = doplayers::floor_near_point(game, spacing, at);
    if (!found) return found.error();
  }
  // The last resort is used without the height limit that floor_near_point applies to the other
  // points.
  if (!*found) at = game.player_start_position;
  // Looks the floor up again for whichever point was chosen, so that all three ways end with the
  // same height handling.
  const std::expected<FloorHit, std::string> floor =
      collision::floor_below(game.collision.world, at[1], kProbeRadius, at, kProbeTag);
  if (!floor) return floor.error();
  p.set_f32(pf::kFloorHeight, floor->height);
  at[1] = floor->height;
  if (StepError err = doplayers::set_pose_yaw(game, row, placement.yaw, at)) return err;
  set_angles(p, placement.yaw);
  p.set_i32(pf::kRequestCode, 0);
  return doplayers::attach_to_floor_object(game, row, 0);
}

}  // namespace

namespace doplayers {

// The table is built once, on the first call, and the same object is handed out from then on.
const PlacementOps& default_placement_ops() {
  static const PlacementOps ops{
      .get_screen_pos = camera::get_screen_pos,
      .screen_margins = camera::screen_margins,
      .collide_with_objects = enemies::collide_with_objects,
      .touch_item = pickups::touch_item,
      .damage_enemy = enemies::damage_enemy,
      .damage_critter = critter_hits::damage_critter,
      .contacts = pcontact::default_contact_ops(),
  };
  return ops;
}

StepError place_player_at(Game& game, std::size_t row, const Vec3& point, float yaw,
                          const PlacementOps&) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  // Stored for later as well: place_at_placement_point starts from this position, and take_spot
  // faces joining players along this yaw.
  game.player_state.placement = PlacementPoint{.position = point, .yaw = yaw};
  const std::expected<std::optional<Floor>, std::string> floor =
      probe_floor(game, kProbeRadius, point);
  if (!floor) return floor.error();
  // Without a floor the height of the given point is used as it is.
  const float y = floor->has_value() ? (*floor)->height : point[1];

  PlayerRecord& p = game.players[row];
  record::write_vec3(p, pf::kTranslation, {point[0], y, point[2]});
  set_angles(p, yaw);
  p.set_f32(pf::kFacingYaw, yaw);
  p.set_f32(pf::kFloorHeight, y);
  p.set_f32(kSecondFloorHeight, y);
  // The player starts with no floor link and no ride, whatever was there before.
  p.set_i32(pf::kFloorObject, 0);
  p.set_i32(pf::kPlayState, 1);
  p.set_i16(pf::kExitWait, 0);
  p.set_i16(pf::kExitCountdown, 0);
  game.player_state.object_parents[row].riding = 0;

  const std::expected<Mat4, std::string> r = enemy_ai::rotation_matrix(0.0F, yaw, 0.0F);
  if (!r) return r.error();
  Mat4 m = *r;
  // Clears the last column and then writes the position into elements 12 to 14, so the result is a
  // pure rotation plus a move.
  for (std::size_t k : {3U, 7U, 11U}) m[k] = 0.0F;
  m[12] = point[0];
  m[13] = y;
  m[14] = point[2];
  m[15] = 1.0F;
  doplayers::set_player_matrix(p, m);
  if (StepError err = update_world_points(game, row)) return err;
  // Reads the matrix back from the record, so this has to follow set_player_matrix.
  game.player_state.attachments[row] = Attachment{.valid = 1, .matrix = player_matrix(p)};
  return std::nullopt;
}

StepError place_joining_player(Game& game, std::size_t row, const PlacementOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  const std::uint32_t mode = game.globals.game_mode;
  // Forces the in-level mode for the search: this turns on the formation attempt, skips the screen
  // test and makes take_spot apply the placement yaw. The old mode is put back before the result
  // is looked at, so an error does not leave the game in the wrong mode.
  game.globals.game_mode = kJoinMode;
  const StepError placed = get_player_pos(game, row, true, ops);
  game.globals.game_mode = mode;
  if (placed) return placed;

  PlayerRecord& p = game.players[row];
  const Vec3 angles = record::read_vec3(p, pf::kAngles);
  const std::expected<Mat4, std::string> r =
      enemy_ai::rotation_matrix(angles[0], angles[1], angles[2]);
  if (!r) return r.error();
  Mat4 m = player_matrix(p);
  for (std::size_t row_index = 0; row_index < 3; ++row_index) {
    // Replaces the 3 by 3 rotation alone; the position in the last row is kept from the search.
    for (std::size_t c = 0; c < 3; ++c) m[4 * row_index + c] = (*r)[4 * row_index + c];
  }
  set_player_matrix(p, m);
  p.set_f32(pf::kFacingYaw, angles[1]);
  p.set_f32(pf::kFloorHeight, p.f32_at(pf::kTranslation + 4));
  // Makes the previous position equal to the new one, so that the move to the spot does not look
  // like motion.
  record::write_vec3(p, pf::kPrevious, record::read_vec3(p, pf::kTranslation));
  return attach_to_floor_object(game, row, 1);
}

// Succeeds when a floor lies within 3 of the point's height, and then moves the point onto it. For
// a point at 10, a floor at 12.5 is accepted and one at 6 is refused; a refused point keeps its
// height.
std::expected<bool, std::string> floor_near_point(Game& game, float size, Vec3& point) {
  const ps2fpu::Result radius = ps2fpu::mul(size, 0.5F);
  if (!radius) return domain();
  const std::expected<std::optional<Floor>, std::string> floor = probe_floor(game, *radius, point);
  if (!floor) return std::unexpected(floor.error());
  if (!floor->has_value()) return false;
  const ps2fpu::Result rise = ps2fpu::add((*floor)->height, -point[1]);
  if (!rise) return domain();
  if (abs(*rise) > kStep) return false;
  point[1] = (*floor)->height;
  return true;
}

// Runs its tests in turn: floor, step height, screen, wall, players, items and last enemies. The
// player's record is moved to the spot before the later tests, so a false answer does not mean
// that the record is unchanged; the caller has to place the player again.
std::expected<bool, std::string> try_spot_beside(Game& game, std::size_t anchor, std::size_t row,
                                                 Vec3& spot, std::optional<FallbackSpot>& fallback,
                                                 const PlacementOps& ops) {
  PlayerRecord& b = game.players.at(row);
  const PlayerRecord& a = game.players.at(anchor);
  Exact e;
  const float probe_radius = e.mul(b.f32_at(pf::kReach), 0.5F);
  if (e.failed) return domain();
  const std::expected<std::optional<Floor>, std::string> floor =
      probe_floor(game, probe_radius, spot);
  if (!floor) return std::unexpected(floor.error());
  if (!floor->has_value()) return false;
  const Floor f = **floor;

  const std::int32_t anchor_floor = a.i32_at(pf::kFloorObject);
  if (anchor_floor != 0) {
    const auto u = static_cast<std::uint64_t>(anchor_floor - 1);
    // Beside an anchor on a moving object the spot must be on that same object, or the two would
    // drift apart.
    if (u != f.object && (attributes(game, u) & kMovingObject) != 0) return false;
  }
  const float step = abs(e.sub(f.height, b.f32_at(pf::kFloorHeight)));
  if (e.failed) return domain();
  // A step of 4 passes only if the anchor's floor allows high steps; one of 7 is refused on any
  // floor.
  if (step > kHighStep ||
      ((a.u32_at(pf::kFloorAttributes) & kHighStepFloor) == 0 && step > kStep)) {
    return false;
  }
  spot[1] = f.height;
  record::write_vec3(b, pf::kTranslation, spot);
  // Has to follow the new translation, because the screen test below reads the player's position
  // from the record.
  if (StepError err = doplayers::update_world_points(game, row)) return std::unexpected(*err);

  const bool held = game.camera.hold && *game.camera.hold != 0;
  // The spot must be visible unless the mode is in-level, the camera is held or the bypass is set.
  // In the other cases a missing camera is an error, not a refusal.
  if (game.globals.game_mode != kJoinMode && !held && game.camera.screen_test_bypass == 0) {
    if (!game.camera.state) return std::unexpected(std::string("get_screen_pos without a camera"));
    const auto screen = ops.get_screen_pos(*game.camera.state, record::read_vec3(b, pf::kPosition));
    if (!screen) return std::unexpected(screen.error());
    const auto margins = ops.screen_margins(*game.camera.state);
    if (!margins) return std::unexpected(margins.error());
    const auto [sx, sy] = *screen;
    const auto [m0, m1, m2, m3] = *margins;
    // With margins of 0 and 640 for m0 and m1, sx has to lie from 30 to 610. The vertical limits
    // work the same way, with 20 taken off m2 and 40 added to m3.
    if (sx < static_cast<float>(m0) + kLeftMargin || sx > static_cast<float>(m1) - kRightMargin ||
        sy > static_cast<float>(m2) - kBottomMargin || sy < static_cast<float>(m3) + kTopMargin) {
      return false;
    }
  }
  // From here on the spot is at the height of the body's centre, as the wall and contact tests
  // need, and no longer at the feet.
  spot[1] = e.add(f.height, b.f32_at(kCentreHeight));
  if (e.failed) return domain();

  // Sweeps from the anchor's centre to the spot; a hit means that a wall separates the two.
  const auto wall = player_collision::sweep_with_normal(game.collision.world, kWallProbeRadius,
                                                        record::read_vec3(a, pf::kCentre), spot);
  if (!wall) return std::unexpected(std::string(wall.error()));
  if (wall->has_value()) return false;

  const float radius = b.f32_at(pf::kReach);
  const float height = b.f32_at(pf::kReach2);
  Vec3 out = spot;
  const std::expected<std::int32_t, std::string> player =
      pcontact::player_contact(game, radius, height, row, spot, spot, out, true, ops.contacts);
  if (!player) return std::unexpected(player.error());
  // Negative means no contact. Start and end are the same point, so this tests standing there, not
  // moving there.
  if (*player >= 0) return false;

  const std::expected<enemies::ObjectHit, std::string> item =
      ops.collide_with_objects(game, radius, spot, spot, nullptr, false);
  if (!item) return std::unexpected(item.error());
  game.players[row].set_i32(pf::kTouched,
                            item->hit ? static_cast<std::int32_t>(item->item + 1) : 0);
  if (item->hit) {
    const std::expected<std::uint32_t, std::string> touched =
        ops.touch_item(game, row, static_cast<std::size_t>(item->item));
    if (!touched) return std::unexpected(touched.error());
    // An item in the way refuses the spot only if touching it answers nonzero. The touch has
    // already happened by then, even if the enemy test goes on to refuse the spot.
    if (*touched != 0) return false;
  }

  const std::expected<std::int32_t, std::string> body =
      pcontact::enemy_contact(game, radius, height, row, spot, spot, out, ops.contacts);
  if (!body) return std::unexpected(body.error());
  if (*body < 0) return true;
  // Reached when an enemy or critter is the one thing in the way, so clearing it would free the
  // spot. A later spot of this kind replaces an earlier one.
  fallback = FallbackSpot{.point = spot, .contact = *body};
  return false;
}

}  // namespace doplayers

// Succeeds without moving the player when no world is loaded or the player is in a state other
// than 1 or 4. In the second case the floor link has already been cleared.
StepError get_player_pos(Game& game, std::size_t row, bool joining, const PlacementOps& ops) {
  ZEF_ASSERT(row < game.players.size(), "player row " + std::to_string(row));
  if (game.globals.cur_world < 0) return std::nullopt;
  PlayerRecord& p = game.players[row];
  p.set_i32(pf::kFloorObject, 0);
  const std::int32_t state = state_of(p);
  if (state != 1 && state != 4) return std::nullopt;
  if (StepError err = teammove::team_parent(game, row)) return err;

  // Drawn even if the formation spot is then taken, so the random sequence advances by the same
  // amount on each path. The mask gives a row from 0 to 3.
  const std::uint32_t first = effects::next_seed(game) & 3U;
  std::optional<FallbackSpot> fallback;

  const bool formation = game.globals.game_mode == kJoinMode || game.globals.start_of_stage != 0;
  // Joining counts only together with the formation attempt; in other modes it is dropped, and the
  // search around other players goes ahead.
  if (!formation) joining = false;
  if (formation) {
    const std::expected<bool, std::string> placed = try_formation(game, row, fallback, ops);
    if (!placed) return placed.error();
    if (*placed) return take_spot(game, row);
  }
  if (!joining) {
    const std::expected<AnchorSearch, std::string> search =
        search_anchors(game, row, first, fallback, ops);
    if (!search) return search.error();
    if (search->placed) return take_spot(game, row);
    // Some anchor was found but its ring was full, so the player is placed beside it regardless.
    if (search->last_anchor)
      return place_as_fallback(game, row, *search->last_anchor, fallback, ops);
  }
  // Reached by a joining player whose formation spot failed, or when no other player can serve as
  // an anchor.
  return place_at_placement_point(game, row);
}

}  // namespace zef::core
