/*
 * Turns the world file's transmitter records into the camera's table and keeps track of which
 * start is in use. add_transmitters builds the table and start list that new_camera moves into the
 * camera state; select_transmitter and link_trigger_cameras then work on that state. Table
 * positions serve as the common key: the start list, the current transmitter, the tower slots and
 * the item links all store them, so the table must not be reordered once built. pose_from_angles
 * turns a pitch and yaw into the three orientation rows.
 */
#include "zef/core/game/camera/transmitters.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/formats/world.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;

constexpr float kPi = bits(0x40490FDB);
constexpr std::size_t kStartListSize = 14;

// The transmitter record: kind (u8 at 0), radius (u8 at 1), id (u16 at 2),
// position (vec3 at 4), pitch, yaw and roll (vec3 at 16). The locator word
// is the record's first four bytes.
constexpr std::size_t kRecordLocator = 0;

// Transmitter roles.
constexpr std::uint8_t kOrdinary = 0;
constexpr std::uint8_t kFlyby = 1;
constexpr std::uint8_t kTrigger = 2;
constexpr std::uint8_t kStart = 3;

// Item fields used by the trigger links.
constexpr std::size_t kItemDefIndex = 0;
constexpr std::size_t kItemStatus = 216;
constexpr std::size_t kItemCameraId = 246;
constexpr std::size_t kItemTransmitter = 258;
constexpr std::uint32_t kCameraTriggerKind = 5;

// The slot of a tower camera id; -1 for an ignored id, -2 for a trigger link.
int tower_slot(std::int16_t id) {
  // The ranges fill slots 0 to 47 without gaps: 198 takes 0, 201 to 205 take 1 to 5, and the three
  // groups of 14 start at 6, 20 and 34. Thus 241 gives 7, 210 gives -1 and 199 gives -2.
  if (id == 198) return 0;
  if (id >= 201 && id <= 205) return 1 + (id - 201);
  if (id >= 240 && id <= 253) return 6 + (id - 240);
  if (id >= 220 && id <= 233) return 20 + (id - 220);
  if (id >= 170 && id <= 183) return 34 + (id - 170);
  if ((id >= 206 && id <= 219) || (id >= 234 && id <= 239) || id > 253) return -1;
  return -2;
}

}  // namespace

// What get_transmitter returns for index -1. It differs from the blank Transmitter{} returned for
// unused table positions.
Transmitter default_transmitter() {
  return Transmitter{.flag = 0,
                     .radius = 80,
                     .word_02 = 0,
                     .pos = {},
                     .pitch = 0.0F,
                     .yaw = -100000.0F,
                     .roll = 0.0F,
                     .locator = 0xFFFF'FFFFU,
                     .id = -1};
}

std::expected<AddTransmitter, std::string> add_transmitters(const formats::World& world,
                                                            std::int32_t cur_world) {
  AddTransmitter out;
  for (const formats::WorldTransmitter& record : world.transmitters) {
    const std::uint8_t kind = record.kind;
    // Skipped records take up no table position, so an index here can differ from the record's
    // place in the world file: kinds 1, 7, 3 become entry 0, nothing, entry 1.
    if (!(kind >= 1 && kind <= 4) && kind != 9) continue;
    if (out.transmitters.size() >= kTransmitterTableSize) {
      return std::unexpected(std::string(kTooManyTransmitters));
    }
    const float pitch_src = record.second_vector[0];
    const float yaw_src = record.second_vector[1];
    float pitch = pitch_src;
    float yaw = yaw_src;
    // Kinds 3 and 4 keep their yaw and have the pitch negated. The others keep their pitch and
    // have the yaw turned by half a turn, so a source yaw of 0 enters FixAngle as kPi.
    if (kind == 3 || kind == 4) {
      pitch = -pitch_src;
    } else {
      detail::Exact e;
      if (!std::isfinite(yaw_src)) return std::unexpected(errors::numeric_domain());
      const float sum = e.add(yaw_src, kPi);
      if (e.failed || !std::isfinite(sum)) return std::unexpected(errors::numeric_domain());
      const std::expected<float, std::string> fixed = enemy_ai::FixAngle(sum);
      if (!fixed) return std::unexpected(fixed.error());
      yaw = *fixed;
    }
    // Copies the raw bytes unchanged, so the word's numeric value follows the machine's byte
    // order.
    std::array<std::uint8_t, 4> locator{};
    std::copy_n(record.raw.begin() + kRecordLocator, 4, locator.begin());
    Transmitter t{.flag = kOrdinary,
                  .radius = record.aux,
                  .word_02 = 1,
                  .pos = record.first_vector,
                  .pitch = pitch,
                  .yaw = yaw,
                  .roll = record.second_vector[2],
                  .locator = std::bit_cast<std::uint32_t>(locator),
                  .id = static_cast<std::int16_t>(record.number)};
    // Kind 2 matches none of these role changes and stays ordinary, although it is counted as a
    // start below.
    if (kind == 3 || kind == 4) t.flag = kFlyby;
    if (kind == 9) t.flag = kTrigger;
    // Taken before push_back, so this is the position the record is about to get.
    const std::uint64_t index = out.transmitters.size();
    // Counts kinds 1 and 2, but only kind 1 enters the start list. A positive count therefore does
    // not mean that a start entry is filled.
    if (kind == 1 || kind == 2) ++out.start_count;
    if (kind == 1) {
      std::size_t entry = 0;
      // In the tower the record's id picks the start entry and must be below 14. Elsewhere every
      // kind 1 record writes entry 0, so the last one wins.
      if (cur_world == kTowerWorld) {
        const std::uint16_t id = record.number;
        if (id >= kStartListSize) return std::unexpected(std::string(kStartIdOutside));
        entry = id;
      }
      out.start_list[entry] = index;
      t.flag = kStart;
    }
    // The last kind 3 record wins; kind 4 gets the flyby role without being stored here.
    if (kind == 3) out.flyby_transmitter = index;
    out.transmitters.push_back(t);
  }
  return out;
}

// Accepts -1 to 255 and returns a copy. With 20 loaded transmitters, index 25 reads table_rest[5];
// positions beyond that list come back blank, and anything outside the range is an error.
std::expected<Transmitter, std::string> get_transmitter(const CameraState& state,
                                                        std::int64_t index) {
  const auto n = static_cast<std::int64_t>(state.transmitters.size());
  if (index >= 0 && index < n) return state.transmitters[static_cast<std::size_t>(index)];
  if (index == -1) return default_transmitter();
  if (index < 0 || index > 255) return std::unexpected(std::string(kPastTable));
  const auto rest = static_cast<std::size_t>(index - n);
  if (rest < state.table_rest.size()) return state.table_rest[rest];
  return Transmitter{};
}

std::optional<std::uint64_t> select_transmitter(CameraState& state, std::uint64_t start_id) {
  std::optional<std::uint64_t> choice;
  if (start_id < state.start_list.size()) choice = state.start_list[start_id];
  // An unknown or empty start id falls back to entry 0, which may be empty too.
  if (!choice && !state.start_list.empty()) choice = state.start_list[0];
  // Two empty values also compare equal. Returning here leaves the word_02 marks untouched.
  if (choice == state.current_transmitter) return choice;
  if (state.start_count > 0) {
    auto mark = [&](const std::optional<std::uint64_t>& index, std::uint16_t value) {
      if (!index) return;
      ZEF_ASSERT(*index < state.transmitters.size(),
                 "start transmitter " + std::to_string(*index) + " outside the level's list");
      state.transmitters[*index].word_02 = value;
    };
    // The old start is released with 1 before the new one is marked with 0; an empty index on
    // either side is skipped.
    mark(state.current_transmitter, 1);
    mark(choice, 0);
  }
  state.current_transmitter = choice;
  return choice;
}

// Works in two passes: trigger transmitters are first sorted into tower slots or a list of links,
// then each link is matched against the items. Outside the tower every trigger becomes a link.
void link_trigger_cameras(Game& game) {
  if (!game.camera.state) return;
  const CameraState& state = *game.camera.state;
  const bool tower = game.globals.cur_world == kTowerWorld;
  TowerCams slots{};
  std::vector<std::pair<std::uint64_t, std::int16_t>> links;
  for (std::uint64_t i = 0; i < state.transmitters.size(); ++i) {
    const Transmitter& t = state.transmitters[i];
    if (t.flag != kTrigger) continue;
    const int slot = tower ? tower_slot(t.id) : -2;
    if (slot >= 0) {
      slots[static_cast<std::size_t>(slot)] = i;
    } else if (slot == -2) {
      links.emplace_back(i, t.id);
    }
  }
  // Replaces the whole slot table, so slots from an earlier call do not survive, even outside the
  // tower.
  game.camera.tower_cams = slots;

  const std::vector<ItemDef>& defs = *game.items.defs;
  for (const auto& [index, id] : links) {
    for (ItemInstance& item : game.items.instances) {
      if (item.i16_at(kItemStatus) == -1) continue;
      // A definition index outside the table names no camera trigger.
      const std::uint32_t def = item.u32_at(kItemDefIndex);
      if (def >= defs.size()) continue;
      if (defs[def].u32_at(0) != kCameraTriggerKind) continue;
      if (item.i8_at(kItemCameraId) != id) continue;
      // The search continues after a match, so several items can share one transmitter. If two
      // transmitters have the same id, the later one in the table overwrites the link.
      item.set_u16(kItemTransmitter, static_cast<std::uint16_t>(index));
    }
  }
}

std::expected<std::array<float, 9>, std::string> pose_from_angles(float pitch, float yaw) {
  detail::Exact e;
  // The angle runs opposite to the yaw from half a turn: a yaw of kPi gives 0 and leaves the start
  // vector along +z.
  const float a = e.add(-yaw, kPi);
  if (e.failed || !std::isfinite(a)) return std::unexpected(errors::numeric_domain());
  const std::expected<Vec3, std::string> v = critter_ai::rotate_y(a, {0.0F, 0.0F, 1.0F});
  if (!v) return std::unexpected(v.error());
  const std::expected<Vec3, std::string> d = critter_ai::pitch_vector(pitch, *v);
  if (!d) return std::unexpected(d.error());
  CamRecord cam;
  // A temporary record is used only because set_cam_basis writes its result into one.
  if (StepError err = set_cam_basis(cam, *d)) return std::unexpected(std::move(*err));
  std::array<float, 9> rows{};
  for (std::size_t r = 0; r < 3; ++r) {
    // Rows lie 16 bytes apart in the record but are packed by threes here: row 1, column 2 is read
    // from byte 24 into rows[5], and the fourth word of each row is left out.
    for (std::size_t c = 0; c < 3; ++c) rows[r * 3 + c] = cam.f32_at(r * 16 + c * 4);
  }
  return rows;
}

}  // namespace zef::core::camera
