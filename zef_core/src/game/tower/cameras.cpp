// The tower's camera moves: the request the game camera carries out, and the
// choice of a tower camera slot for the rune place, the shard window, the
// lookouts and the crystal camera.

#include <algorithm>

#include "zef/core/game/camera/transmitters.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tower/tower.hpp"

namespace zef::core::tower {

namespace {

// Turns a rune, shard or lookout choice into a camera slot and starts the move that shows it. The
// choosers fall back to a lower slot when the wanted one is unset, then call camera_to_slot, which
// reads the slot's transmitter and hands its position and angles to start_tower_camera. The
// request is kept in the trig_cam globals and in game.trigger_cam; the hub states poll both and
// finish_message clears their timers.
constexpr std::int32_t kHeldUntilReleased = 1000000;
constexpr std::int32_t kDefaultHold = 40;
constexpr std::int32_t kHoldUnit = 6;
constexpr std::int32_t kTowerMove = 2;
constexpr std::int32_t kMoveRun = 300;
constexpr std::int32_t kCrystalHold = 50;
constexpr std::int32_t kLookoutHold = -1;

bool slot_set(const Game& game, std::size_t slot) {
  return game.camera.tower_cams.at(slot).has_value();
}

// Choice 0 takes entry 0; else entry min(choice, 2) when set, else entry 1
// (unless the choice was 1) when set, else entry 0.
std::size_t pick(const Game& game, std::int32_t choice, auto entry) {
  if (choice == 0) return entry(0);
  // Choice 5 wants entry 2; if that is unset it gets entry 1, and if that is unset too, entry 0.
  // Entry 0 comes back untested, as camera_to_slot passes over an unset slot.
  const std::size_t wanted = entry(std::min(choice, 2));
  if (slot_set(game, wanted)) return wanted;
  if (choice != 1 && slot_set(game, entry(1))) return entry(1);
  return entry(0);
}

}  // namespace

StepError start_tower_camera(Game& game, std::uint64_t node_present, std::uint64_t node,
                             const Vec3& position, float yaw, float pitch, std::int32_t hold,
                             std::int32_t value, std::int32_t run) {
  Globals& g = game.globals;
  // A hold of -1 gives 1000000, enough to last until finish_message writes 0; a hold of 0 gives
  // 40, and 50 gives 50 * 6 = 300.
  g.trig_cam_delay = hold < 0 ? kHeldUntilReleased : (hold > 0 ? hold * kHoldUnit : kDefaultHold);
  g.trig_cam_active = kTowerMove;
  pad_lock(game);
  std::expected<std::array<float, 9>, std::string> pose = camera::pose_from_angles(pitch, yaw);
  if (!pose) return std::move(pose.error());
  const std::array<float, 9>& r = *pose;
  game.trigger_cam = TriggerCamRequest{.node_present = node_present,
                                       .node = node,
                                       .right = {r[0], r[1], r[2]},
                                       .up = {r[3], r[4], r[5]},
                                       .forward = {r[6], r[7], r[8]},
                                       .eye = position,
                                       .start_delay = value,
                                       .hold_time = run};
  // Clearing the record alone would tell the pad nothing, so an entry with on = 0 is queued for
  // the port of each active vibration.
  for (std::size_t p = 0; p < game.vibrations.size(); ++p) {
    if (game.vibrations[p].active == 0) continue;
    game.vibrations[p] = Vibration{};
    game.vibration_queue.push_back(
        {.port = game.player_state.pads.player_port[p], .on = 0, .strength = 0.0F});
  }
  return std::nullopt;
}

StepError camera_to_slot(Game& game, std::size_t slot, std::int32_t hold, std::int32_t run) {
  const std::optional<std::uint64_t> index = game.camera.tower_cams.at(slot);
  // An unset slot or a missing camera state is no error: no move starts, and hold_time keeps the
  // value it had.
  if (!index || !game.camera.state) return std::nullopt;
  const std::expected<Transmitter, std::string> t =
      camera::get_transmitter(*game.camera.state, static_cast<std::int64_t>(*index));
  if (!t) return t.error();
  return start_tower_camera(game, 0, 0, t->pos, t->yaw, t->pitch, hold, 0, run);
}

StepError rune_camera(Game& game, std::int32_t choice) {
  const std::size_t slot = pick(
      game, choice, [](std::int32_t k) { return tower_cam::kSlots + static_cast<std::size_t>(k); });
  return camera_to_slot(game, slot, 0, kMoveRun);
}

StepError shard_camera(Game& game, std::int32_t choice) {
  // Choice 1 wants kSlots + 4, choice 0 or less kSlots + 3; from 2 up the result is kSlots + 3 as
  // well.
  const std::size_t second = tower_cam::kSlots + 3 + static_cast<std::size_t>(std::max(choice, 0));
  const std::size_t slot = choice < 2 && slot_set(game, second) ? second : tower_cam::kSlots + 3;
  return camera_to_slot(game, slot, 0, kMoveRun);
}

StepError lookout_camera(Game& game, std::int32_t row, std::int32_t column) {
  if (column > 13) return std::nullopt;
  const auto col = static_cast<std::size_t>(std::max(column, 0));
  const std::size_t slot = pick(game, row, [col](std::int32_t r) {
    return tower_cam::kLookoutRows[static_cast<std::size_t>(r)] + col;
  });
  return camera_to_slot(game, slot, kLookoutHold, 0);
}

StepError crystal_cam_activate(Game& game) {
  // The other moves pass over an unset slot in silence; here it is reported, so the test has to
  // come before camera_to_slot.
  if (!slot_set(game, tower_cam::kCrystal)) {
    return std::string("CrystalCamActivate without CrystalCam");
  }
  return camera_to_slot(game, tower_cam::kCrystal, kCrystalHold, 0);
}

}  // namespace zef::core::tower
