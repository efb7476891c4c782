// The camera step of the game tick: the trigger camera, the dispatch per game
// mode, the level title banner, and the view refresh after it.

#include <algorithm>

#include "zef/base/numeric.hpp"
#include "zef/base/text.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/boss.hpp"
#include "zef/core/game/camera/follow.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core::camera {

namespace {

constexpr std::uint32_t kInPlay = 0x4010;
constexpr std::uint32_t kFrontEndBit = 0x8000;
constexpr std::uint8_t kHoldNodeBit = 0x08;  // of the node flags' byte 3
constexpr std::size_t kBossRadius = 120;     // TYPE f32: the boss's framing margin

constexpr std::string_view kFrontEndFixed = "front-end fixed camera (MBCameraUpdate of 0x2a1e40)";
constexpr std::string_view kFrontEndMode = "do_camera (game_mode & 0x8000)";
constexpr std::string_view kNoBossState = "no boss camera state";
constexpr std::string_view kBossSpfZero = "BossCameraUpdate with SPF 0";
constexpr std::string_view kBossWithoutBcam = "do_camera (boss level without BCAM)";

// Level title banner.
constexpr float kBannerFull = 2.0F;
// Added per unit of vb_elapsed. From a start of 0.025, full size takes 40 units.
constexpr float kBannerGrowth = 0.05F;
constexpr std::size_t kLevelName = 20;
constexpr std::int32_t kBannerFont = 6;
constexpr std::uint32_t kBannerColour = 0x80808080;

// What differs between the two banner kinds: `line` becomes the speech handle, `entry` is the text
// that is measured and drawn, and `wait_limit` is passed on to push_speech.
struct BannerKind {
  std::int32_t line;
  std::int32_t entry;
  float wait_limit;
};

// Modes that use the boss camera even when no boss critter is recorded.
bool boss_mode(std::uint32_t mode) {
  return mode == 0x400D || mode == 0x4013 || mode == 0x4017;
}

// The level's name: the record's bytes from 20 to the first zero, as UTF-8.
std::string level_name(const ByteRecord& level) {
  if (level.size() <= kLevelName) return {};
  const std::span<const std::uint8_t> rest = level.bytes().subspan(kLevelName);
  // If there is no zero byte, the name runs to the end of the record.
  const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  return latin1_to_utf8(rest.first(static_cast<std::size_t>(end - rest.begin())));
}

// Draws one step of the level title and updates the caller's cam_wait. The scale grows while the
// wait is at least 2 and jumps to full size below that; at zero or less the box is switched off
// and nothing is drawn.
void title_banner(Game& game, std::int32_t& cam_wait) {
  // Kept so that the end of the function can tell whether full size was reached in this very step.
  const float before = game.banner_scale;
  if (cam_wait >= 2) {
    const float grown =
        game.banner_scale + static_cast<float>(game.globals.vb_elapsed) * kBannerGrowth;
    game.banner_scale = std::min(kBannerFull, grown);
  } else {
    game.banner_scale = kBannerFull;
  }
  // Capping at 2 still satisfies the growth test above, so the banner goes on growing until
  // something else lowers the wait.
  cam_wait = std::min(cam_wait, 2);
  if (cam_wait <= 0) {
    game.banner_box = 0;
    return;
  }
  HudState& hud = game.hud;
  const float scale = game.banner_scale;
  // The text moves up as it grows: y is 48 at scale 0.025 and 16 at scale 2.
  const std::int32_t y = 48 - saturating_cast<std::int32_t>(16.0F * scale);
  hud::add_text(hud, scale, hud.text_spacing, -256, y, kBannerFont, kBannerColour,
                level_name(game.level_record));

  const std::uint32_t first = game.level_record.u32_at(0);
  BannerKind kind{};
  // Bit 0 wins when both bits are set. With neither, only the level name is shown, without box,
  // second line or speech.
  if ((first & 0x1U) != 0) {
    kind = {.line = 0x10006, .entry = 175, .wait_limit = 10.0F};
  } else if ((first & 0x4U) != 0) {
    kind = {.line = 0x10029, .entry = 176, .wait_limit = 1.0F};
  } else {
    return;
  }
  if (game.banner_box != 0) {
    const std::int32_t w = hud::entry_width(hud, 1.0F, kind.entry, -1);
    const std::int32_t h = hud::entry_height(hud, 1.0F, kind.entry, -1, 0);
    if (w > 0) {
      // The box is centred on (256, 108) with 30 to spare at each side and 8 above and below. Text
      // of 200 by 40 gives a box at (126, 80) sized 260 by 56.
      hud::add_overlay_sprite(hud, hud::find_sprite(hud, "SCROLL_A"), 256 - (w + 60) / 2,
                              108 - (h + 16) / 2, w + 60, h + 16);
    }
  }
  hud::draw_line_args(hud, -256, 4204, -1, 0x160C03, kind.entry, 0, {});
  // True only in the step that reaches full size, so the speech is queued once rather than on
  // every later step.
  if (game.banner_scale != before && game.banner_scale == kBannerFull) {
    audio_queue::push_speech(
        game, kind.wait_limit,
        QueuedSound{
            .positional = 0, .handle = kind.line, .volume = 224, .pan = 127, .priority = 2});
  }
}

enum class Trigger { kGoOn, kHeld };

// The trigger camera; kHeld ends the step with `result`.
Trigger trigger_camera(Game& game, StepError& result) {
  Globals& g = game.globals;
  TriggerCamRequest& req = game.trigger_cam;
  // While the start delay runs, the normal camera keeps working; the trigger pose is not applied
  // until a later step.
  if (req.start_delay > 0) {
    req.start_delay = wrapping_sub(req.start_delay, g.vb_elapsed);
    return Trigger::kGoOn;
  }
  // The step ends without an error here, since `result` is still empty.
  if (!game.camera.state) return Trigger::kHeld;
  CameraState& state = *game.camera.state;
  state.restore_view = 1;
  ByteRecord matrix(64);
  record::write_vec3(matrix, cam_field::kRight, req.right);
  record::write_vec3(matrix, cam_field::kUp, req.up);
  record::write_vec3(matrix, cam_field::kForward, req.forward);
  record::write_vec3(matrix, cam_field::kEye, req.eye);
  set_view_matrix(state, matrix);
  // Eye and focus are the same point, because the request gives an orientation and no target.
  state.eye_point = req.eye;
  state.focus_point = req.eye;

  // Three holds follow one another: the delay, the hold time, then the node flag. With a delay of
  // 2, a hold time of 2, one unit per step and no node, steps 1 to 3 hold and step 4 releases,
  // because the hold time starts in the step that uses up the delay.
  g.trig_cam_delay = wrapping_sub(g.trig_cam_delay, g.vb_elapsed);
  bool hold = g.trig_cam_delay > 0;
  if (!hold && req.hold_time > 0) {
    req.hold_time = wrapping_sub(req.hold_time, g.vb_elapsed);
    hold = true;
  }
  if (!hold && req.node_present != 0) {
    const std::vector<std::uint32_t>& flags = game.collision.world.node_flags;
    // The flag is bit 27 of the node's word. An index past the end of the list does not hold, so
    // the trigger camera cannot get stuck on a missing node.
    hold = req.node < flags.size() && ((flags[req.node] >> 24) & kHoldNodeBit) != 0;
  }
  if (!hold) {
    if (g.trig_cam_active == 2) mod::reset_input_camera(game);
    g.trig_cam_active = 0;
    // The normal camera runs in this same step, starting from a state whose view matrix has just
    // been overwritten.
    return Trigger::kGoOn;
  }
  if (StepError err = update_view(state.view, state.window)) {
    result = std::move(err);
    return Trigger::kHeld;
  }
  publish_view(game, game.camera.newcam_mode);
  return Trigger::kHeld;
}

// Runs the boss camera on a record moved out of the game. Each way out below the move must put it
// back, or the next step would report that there is no boss camera.
StepError boss_camera(Game& game, CameraState& state, std::int32_t& cam_wait,
                      std::int32_t& start_of_stage) {
  if (!game.camera.boss) return std::string(kNoBossState);
  BossCamState boss = std::move(*game.camera.boss);
  game.camera.boss.reset();
  if (game.globals.spf <= 0.0F) {
    game.camera.boss = std::move(boss);
    return std::string(kBossSpfZero);
  }
  const Globals& g = game.globals;
  const std::expected<bool, std::string> ran =
      BossCameraUpdate(boss, state, boss_cam_inputs(game),
                       BossCamWords{.paused = g.paused,
                                    .help = g.help,
                                    .vb_elapsed = g.vb_elapsed,
                                    .cam_wait = cam_wait,
                                    .start_of_stage = start_of_stage});
  // Published before the outcome is examined, so the transmitter index is updated even when the
  // boss camera fails.
  game.globals.cur_transmitter = boss.transmitter;
  game.camera.boss = std::move(boss);
  if (!ran) return ran.error();
  // A false result is not a failure inside the update but a level without boss camera data, and it
  // gets its own message.
  if (!*ran) return std::string(kBossWithoutBcam);
  return std::nullopt;
}

}  // namespace

// What the boss camera reads of the Game. The boss record and its framing
// radius (TYPE f32 120) are the live boss critter's, else the ones kept at
// its removal; the good wizard counts while he is on stage; the event point
// is the boss key's. The critter code keeps no hold word: it reads as 0.
BossCamInputs boss_cam_inputs(const Game& game) {
  const Globals& g = game.globals;
  BossCamInputs in{.players = game.players};
  const CritterBossState& kept = game.critters.boss;
  const std::int32_t stored = game.extra.boss_crit_inst;
  // The stored number is one-based: 5 means slot 4. For 0 the cast wraps to a huge index, which
  // the `stored > 0` test below keeps from being used.
  const auto slot = static_cast<std::size_t>(stored - 1);
  const auto& table = game.critters.table;
  if (stored > 0 && slot < table.size() && table[slot]) {
    // Refers to bytes owned by the critter table, so the inputs should be used before that table
    // changes.
    in.boss = table[slot]->record.bytes();
    in.boss_radius = critters::read_type_f32(game, slot, kBossRadius);
  } else {
    if (!kept.kept_record.empty()) in.boss = std::span<const std::uint8_t>(kept.kept_record);
    in.boss_radius = kept.kept_type_value;
  }
  const GoodWizard& wizard = game.player_state.good_wizard;
  in.good_wizard_present = wizard.present != 0;
  // Elements 12 to 14 are the translation part of the matrix.
  in.good_wizard_pos = {wizard.matrix[12], wizard.matrix[13], wizard.matrix[14]};
  if (kept.key_focus) {
    in.event_point_set = 1;
    in.event_point = *kept.key_focus;
  }
  in.spf = g.spf;
  in.game_mode = static_cast<std::int32_t>(g.game_mode);
  in.boss_active = g.boss_active;
  in.good_wizard = g.good_wizard;
  return in;
}

// Runs one camera step. An active trigger camera comes first and may end the step; otherwise the
// mode selects the player camera, the boss camera or an error, and the view is rebuilt and
// published.
StepError do_camera(Game& game) {
  Globals& g = game.globals;
  if (g.trig_cam_active != 0) {
    StepError held;
    if (trigger_camera(game, held) == Trigger::kHeld) return held;
  }
  if (!game.camera.state) return std::nullopt;
  // This has to come after trigger_camera, which works on the state inside the game. From here
  // until it is put back, code that receives `game` finds no camera in it.
  CameraState state = std::move(*game.camera.state);
  game.camera.state.reset();
  std::int32_t cam_wait = g.cam_wait;
  std::int32_t start_of_stage = g.start_of_stage;

  const std::uint32_t mode = g.game_mode;
  const bool front_end = (mode & kFrontEndBit) != 0;
  const bool boss_critter = game.extra.boss_crit_inst != 0;
  // A boss critter brings in the boss camera in any mode without the front-end bit.
  const bool boss = boss_mode(mode) || (!front_end && boss_critter);
  // Mode 0x4010 gives 2 without a boss critter and 0 with one. In the three boss modes the
  // previous value stays.
  if (front_end || (boss_critter && !boss_mode(mode))) {
    game.camera.newcam_mode = 0;
  } else if (!boss) {
    game.camera.newcam_mode = 2;
  }

  StepError err;
  // The title banner needs an unpaused step in which time has passed; otherwise play falls through
  // to the plain player camera update below.
  if (!boss && mode == kInPlay && g.paused == 0 && g.vb_elapsed != 0) {
    title_banner(game, cam_wait);
    // The banner is drawn first, so the camera update receives the wait already capped at 2.
    err = player_camera_update(state, player_cam_input(game), cam_wait, start_of_stage);
  } else if (mode == 0x400B || mode == 0x4012 || mode == 0x8009) {
    // Tested before the general front-end case, because 0x8009 also carries that bit, and before
    // the boss case, so a boss critter does not change the outcome in these modes.
    err = std::string(kFrontEndFixed);
  } else if (!boss && front_end) {
    err = std::string(kFrontEndMode);
  } else if (!boss) {
    err = player_camera_update(state, player_cam_input(game), cam_wait, start_of_stage);
  } else {
    err = boss_camera(game, state, cam_wait, start_of_stage);
  }
  if (!err) err = update_view(state.view, state.window);

  // The counters and the state are written back before the error is returned; only publishing is
  // skipped on failure.
  g.cam_wait = cam_wait;
  g.start_of_stage = start_of_stage;
  g.cur3d_transmitter = state.cur3d_transmitter;
  game.camera.state = std::move(state);
  if (err) return err;
  publish_view(game, game.camera.newcam_mode);
  return std::nullopt;
}

}  // namespace zef::core::camera
