/*
 * Runs the start of a stage and puts a saved stage back. While in a level, update_stage_start
 * waits out a short delay, then once places an effect at the players' centre with a sound, and
 * later lowers the camera hold. collect_link_states reduces item slots to status and kind, and
 * restore_stage writes such entries back, so both rely on the same slot order and the same kind
 * lookup. The view tests at the end judge an enemy against the camera snapshot.
 */
#include "zef/core/game/tick/stage.hpp"

#include <algorithm>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

namespace {

// The stage start waits this long after `stage_start_time`; the camera is
// held until the second time.
constexpr float kStartDelay = 0.1F;
constexpr float kCameraDelay = 3.0F;

// The stage start sound.
constexpr std::int32_t kStartSound = 2;
constexpr std::int32_t kStartVolume = 224;
constexpr std::int32_t kStartPriority = 9;
constexpr std::int32_t kStartPan = 0;

// The players-centre query of the stage start: player positions.
constexpr std::uint32_t kCentreOfPositions = 2;

// Item instance bytes written when a snapshot frees a kind-3 item.
constexpr std::size_t kItemByte220 = 220;
constexpr std::size_t kItemByte227 = 227;
constexpr std::size_t kItemByte246 = 246;

// The node's 16-bit state word: bytes 6 and 7 of its item-state word.
constexpr unsigned kNodeStateShift = 48;

// The entry for an item that is no longer there. On restore, a slot of any kind but 1 is freed by
// the kind mismatch, while one of kind 1 ends with status -1.
constexpr LinkState kGone{.status = -1, .kind = 1};

void free_slot(ItemInstance& it) {
  it.set_u16(item_field::kStatus, item_field::kFree);
}

}  // namespace

namespace stage {

// A definition index past the table gives kind 0, both when saving and when restoring, so such an
// item still matches its entry.
std::int32_t item_kind(const ItemInstance& instance, std::span<const ItemDef> defs) {
  const std::uint32_t def = instance.u32_at(item_field::kDefIndex);
  return def < defs.size() ? defs[def].i32_at(item_field::kDefKind) : 0;
}

StepError update_stage_start(Game& game) {
  Globals& g = game.globals;
  if (g.help != 0 || g.paused != 0) return std::nullopt;
  if (g.game_mode != game_mode::kInLevel && g.game_mode != game_mode::kInPlay) return std::nullopt;
  if (g.start_of_stage == 0) return std::nullopt;

  // The stage clock stands still only as far as `time` does: the tests above skip ticks, they do
  // not move stage_start_time.
  const ps2fpu::Result elapsed = ps2fpu::add(g.time, -game.stage_start_time);
  if (!elapsed) return errors::numeric_domain();
  if (*elapsed < kStartDelay) return std::nullopt;

  if (g.start_of_stage == 1) {
    // The state advances before anything can fail, so a missing camera or player is reported once
    // and not again on each tick.
    g.start_of_stage = 2;
    if (!game.camera.state) return std::string(kNoValidPlayer);
    const auto centre =
        camera::players_centre(*game.camera.state, game.players, kCentreOfPositions);
    if (!centre) return centre.error();
    if (!centre->found) return std::string(kNoValidPlayer);
    if (StepError e = start_stage_effect(game, centre->centre)) return e;
    sound::play_with_pan(game, kStartSound, kStartPan, kStartVolume, kStartPriority);
  }

  // From 3 seconds on, a hold above 1 drops to 1, not to 0; do_frame's exit countdown goes on
  // waiting until cam_wait is 0.
  if (*elapsed >= kCameraDelay && g.cam_wait > 1) g.cam_wait = 1;
  return std::nullopt;
}

// A missing header is no error: the stage then starts without the effect.
StepError start_stage_effect(Game& game, const Vec3& position) {
  const auto& headers = game.effects.tables.headers;
  if (headers.size() <= kStageEffectHeader || !headers[kStageEffectHeader]) return std::nullopt;
  const EffectHeader header = *headers[kStageEffectHeader];
  const auto slot =
      effects::alloc_effect(game, 0.0F, effect_source::Header{.header = kStageEffectHeader},
                            static_cast<std::int16_t>(header.frames),
                            static_cast<std::int16_t>(header.timing), position, 0);
  if (!slot) return slot.error();
  // A negative slot is no error either; there is just no record to write the header number into.
  if (*slot >= 0) {
    const auto index = static_cast<std::size_t>(*slot);
    ZEF_ASSERT(index < game.effects.records.size(),
               "effect slot " + std::to_string(index) + " outside the effect table");
    game.effects.records[index].set_i32(effect_field::kHeader,
                                        static_cast<std::int32_t>(kStageEffectHeader));
  }
  return std::nullopt;
}

// The steps build on each other: the reset sets up the view, update_view works on it, and
// publish_view comes last with the result. Without camera state nothing is done and the call
// succeeds; without a start pose the mode is 0.
StepError reset_stage_camera(Game& game) {
  if (!game.camera.state) return std::nullopt;
  CameraState& state = *game.camera.state;
  if (StepError e = camera::reset_camera(state, camera::player_cam_input(game), true)) return e;
  if (StepError e = camera::update_view(state.view, state.window)) return e;
  const std::int32_t mode = game.camera.start_pose ? game.camera.start_pose->newcam_mode : 0;
  camera::publish_view(game, mode);
  return std::nullopt;
}

// Moves each player in play to the saved position, whereas restore_stage moves just the first. An
// error ends the loop with earlier rows already moved.
StepError move_players_to_start(Game& game, const StageSave& save) {
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    PlayerRecord& p = game.players[row];
    if (p.i32_at(player_field::kPlayState) != play_state::kInPlay) continue;
    record::write_vec3(p, player_field::kTranslation, save.player_position);
    if (StepError e = doplayers::attach_to_floor_object(game, row, 1)) return e;
  }
  return std::nullopt;
}

// Restores in the order player, items, animation nodes, camera. A failed floor attachment returns
// before any item has changed. The item definitions must be loaded, as the kinds are looked up in
// them.
StepError restore_stage(Game& game, const StageSave& save) {
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    PlayerRecord& p = game.players[row];
    if (p.i32_at(player_field::kPlayState) != play_state::kInPlay) continue;
    record::write_vec3(p, player_field::kTranslation, save.player_position);
    if (StepError e = doplayers::attach_to_floor_object(game, row, 1)) return e;
    // One player is enough here; the other rows keep their positions.
    break;
  }

  const std::vector<ItemDef>& defs = *game.items.defs;
  std::vector<ItemInstance>& instances = game.items.instances;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    ItemInstance& it = instances[i];
    // Slots past the end of the saved list have no state to take back, so they are freed.
    if (i >= save.item_states.size()) {
      free_slot(it);
      continue;
    }
    const LinkState saved = save.item_states[i];
    const std::int32_t kind = item_kind(it, defs);
    // Another kind means that the slot does not hold the item that was saved, so the saved status
    // would not fit it.
    if (kind != saved.kind) {
      free_slot(it);
      continue;
    }
    // An item already at -1 stays there, even if the save has a live status for it.
    if (it.i16_at(item_field::kStatus) == -1) continue;
    it.set_i16(item_field::kStatus, saved.status);
    // Bit 0 of the saved status decides: 2 frees a kind-3 item, 3 keeps it. Freeing comes last, as
    // it overwrites the status set above.
    if (kind == 3 && (saved.status & 1) == 0) {
      it.set_u8(kItemByte227, 255);
      it.set_u8(kItemByte246, 0);
      free_slot(it);
    }
  }

  const std::vector<WorldAnim>& anims = game.collision.world_anims.entries;
  std::vector<std::uint64_t>& nodes = game.items.object_words;
  // The lists may differ in length; only animations that have both a node and a saved state are
  // written.
  const std::size_t count = std::min(anims.size(), save.animation_states.size());
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint64_t node = anims[j].node;
    if (node >= nodes.size()) continue;
    std::uint64_t& word = nodes[node];
    // Only the top 16 bits change. State 2 written over 0x00010000000000FF gives
    // 0x00020000000000FF.
    word = (word & ~(std::uint64_t{0xFFFF} << kNodeStateShift)) |
           (std::uint64_t{save.animation_states[j]} << kNodeStateShift);
  }

  return reset_stage_camera(game);
}

// Appends one entry for each slot in [first, end), and `end` must not pass the item table. Gone
// items get an entry too, because restore_stage matches entries to slots by index. An `excluded`
// outside the range leaves nothing out.
void collect_link_states(std::vector<LinkState>& out, std::span<const ItemInstance> instances,
                         std::span<const ItemDef> defs, std::size_t first, std::size_t end,
                         std::size_t excluded) {
  for (std::size_t e = first; e < end; ++e) {
    ZEF_ASSERT(e < instances.size(), "item slot " + std::to_string(e) + " outside the item table");
    if (e == excluded) {
      out.push_back(kGone);
      continue;
    }
    const ItemInstance& it = instances[e];
    const std::int16_t status = it.i16_at(item_field::kStatus);
    const std::int32_t kind = item_kind(it, defs);
    // A kind-2 item whose byte 220 is above 0 is saved as gone, whatever its status. The byte is
    // read as signed, so 128 to 255 do not count as above 0.
    if (status == -1 || (kind == 2 && it.i8_at(kItemByte220) > 0)) {
      out.push_back(kGone);
    } else {
      out.push_back({.status = status, .kind = kind});
    }
  }
}

std::vector<LinkState> collect_link_states(std::span<const ItemInstance> instances,
                                           std::span<const ItemDef> defs, std::size_t first,
                                           std::size_t end, std::size_t excluded) {
  std::vector<LinkState> out;
  // The test keeps the unsigned difference from wrapping when `end` lies before `first`; the
  // result is then empty.
  if (end > first) out.reserve(end - first);
  collect_link_states(out, instances, defs, first, end, excluded);
  return out;
}

}  // namespace stage

namespace setup {

std::pair<bool, bool> default_view_test(const Game& game, std::size_t row) {
  return enemy_in_view(game, row, item_runtime::view_volume_test);
}

// The first flag uses a margin of twice the radius, the second one 15 more: radius 2 tests with 4
// and 19. The second thus turns true earlier as an enemy comes near the view.
std::pair<bool, bool> enemy_in_view(const Game& game, std::size_t row, ViewVolumeTest volume_test) {
  const CameraSnapshot& snap = game.camera.snapshot;
  // Without a valid snapshot each enemy counts as in view, so none is ruled out before the camera
  // has published.
  if (snap.valid != 1) return {true, true};
  ZEF_ASSERT(row < game.enemies.records.size(),
             "enemy " + std::to_string(row) + " outside the enemy table");
  const EnemyRecord& enemy = game.enemies.records[row];
  const float radius = enemy.f32_at(enemy_field::kRadius);
  const Vec3 position = record::read_vec3(enemy, enemy_field::kPosition);
  // Ordinary float sums, not console-exact ones.
  const float near_margin = radius + radius;
  const float far_margin = near_margin + 15.0F;
  const auto inside = [&](float margin) {
    const auto side = volume_test(snap.volume, margin, position);
    // Only a result of 0 counts as inside; an empty result counts as outside.
    return side && *side == 0;
  };
  return {inside(near_margin), inside(far_margin)};
}

std::pair<bool, bool> flyby_view_test(const Game& game, std::size_t row) {
  return default_view_test(game, row);
}

}  // namespace setup

}  // namespace zef::core
