// The wave timer: level start, the per-tick countdown with its tick and
// voice sounds, and the sand glass.

#include "zef/core/game/items/wavetimer.hpp"

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::wavetimer {

namespace {

using collision::detail::Exact;

constexpr std::size_t kLevelFlags = 0;  // u32
constexpr std::size_t kWaveTime = 12;   // i32: seconds
// Just past the last field read: the four-byte wave time at offset 12.
constexpr std::size_t kLevelRecordNeeded = 16;
constexpr std::uint32_t kHasWaveTimer = 0x4;
// A wave time of 30 starts the timer at 30.99, so the count stays in second 30 for almost a full
// second.
constexpr float kWholeSecondMargin = 0.99F;
constexpr float kCutTime = 5.0F;
constexpr std::int32_t kSkippedByTimer = 13;
constexpr float kFramesPerSecond = 60.0F;

constexpr std::int32_t kTickOdd = 24;
constexpr std::int32_t kTickEven = 23;
constexpr std::int32_t kTickZero = 25;
constexpr std::int32_t kTickVolume = 127;
constexpr std::int32_t kTickPriority = 4;
constexpr std::int32_t kEightSecondsLine = 0xC0085;
constexpr std::int32_t kEightSeconds = 8;
constexpr std::int32_t kCountdownVoiceZero = 0x2000B;  // minus the second: 5 .. 0
constexpr std::int32_t kCountdownFrom = 5;
constexpr std::int32_t kVoiceVolume = 224;
constexpr std::int32_t kEightSecondsPriority = 20;
constexpr std::int32_t kCountdownPriority = 21;  // plus the second

constexpr float kGlassDepth = 63913.0F;
constexpr float kSandDepth = 63911.0F;
constexpr float kAnimDepth = 63912.0F;
constexpr float kTexturePage = 128.0F;

// The size check covers the flags read here and also the wave time, which wave_limit reads without
// a check of its own. Call this before wave_limit.
bool has_wave_timer(const Game& game) {
  const ByteRecord& level = game.level_record;
  ZEF_ASSERT(level.size() >= kLevelRecordNeeded,
             "level record of " + std::to_string(level.size()) + " bytes");
  return (level.u32_at(kLevelFlags) & kHasWaveTimer) != 0;
}

// The level's wave time plus the margin that shows its first whole second.
float wave_limit(Exact& x, const Game& game) {
  return x.add(static_cast<float>(game.level_record.i32_at(kWaveTime)), kWholeSecondMargin);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t round_away(float v) {
  return saturating_cast<std::int32_t>(std::round(v));
}

// Takes the second just entered. Second 8 gets the even tick and a spoken line; seconds 5 to 0 get
// a tick and a voice, and a nonzero skip_wave mutes only that voice.
void tick_sounds(Game& game, std::int32_t second) {
  const std::int32_t tick = second == 0 ? kTickZero : (second % 2 != 0 ? kTickOdd : kTickEven);
  sound::play_centered(game, tick, kTickVolume, kTickPriority);
  if (second == kEightSeconds) {
    sound::play_centered(game, kEightSecondsLine, kVoiceVolume, kEightSecondsPriority);
  } else if (second <= kCountdownFrom && game.globals.skip_wave == 0) {
    // Five plays 0x20006 at priority 26, zero plays 0x2000B at priority 21.
    sound::play_centered(game, kCountdownVoiceZero - second, kVoiceVolume,
                         kCountdownPriority + second);
  }
}

HudItem glass_quad(const HudState& hud, std::string_view name, float x, float y,
                   std::int32_t height, float depth) {
  HudItem item = hud::make_quad(hud, hud::find_sprite(hud, name), static_cast<std::int32_t>(x),
                                static_cast<std::int32_t>(y), -1, height);
  item.depth = depth;
  return item;
}

}  // namespace

// A numeric failure returns before any state is written. An untimed level only clears enabled and
// leaves the old full_time and timer value in place; running stays 0 until do_wave_timer sees the
// stage start end.
StepError init_wave_timer(Game& game) {
  WaveTimerState& w = game.wave_timer;
  if (has_wave_timer(game)) {
    Exact x;
    const float t = wave_limit(x, game);
    if (x.failed) return errors::numeric_domain();
    w.full_time = t;
    game.globals.wave_timer = t;
    w.enabled = 1;
  } else {
    w.enabled = 0;
  }
  game.globals.wave_complete = 0;
  w.running = 0;
  w.elapsed_fraction = 0.0F;
  return std::nullopt;
}

StepError do_wave_timer(Game& game) {
  WaveTimerState& w = game.wave_timer;
  Globals& g = game.globals;
  const bool timed = has_wave_timer(game);
  // Copied again on each tick, so once expiry has cleared enabled the timer cannot be set running
  // here.
  if (timed && g.start_of_stage == 0) w.running = w.enabled;

  Exact x;
  const float limit = wave_limit(x, game);
  if (x.failed) return errors::numeric_domain();
  // This cap comes before the pause test and applies to untimed levels too. A timer above the
  // level's limit drops to 5 seconds, and full_time drops with it so that the sand starts again
  // from an elapsed fraction of zero.
  if (g.wave_timer > limit) {
    w.full_time = kCutTime;
    g.wave_timer = kCutTime;
  }
  if (!timed || g.paused != 0 || g.start_of_stage != 0 || g.help != 0) return std::nullopt;

  const float old = g.wave_timer;
  const float now = x.sub(old, g.spf);
  if (x.failed) return errors::numeric_domain();
  g.wave_timer = now;
  // Expiry leaves elapsed_fraction as it was, which does not show because draw_sand_timer returns
  // nothing once enabled is 0.
  if (now <= 0.0F) {
    w.running = 0;
    w.enabled = 0;
    g.wave_timer = 0.0F;
    g.skip_wave = kSkippedByTimer;
    for (PickupNotice& notice : game.hud.notices) notice = PickupNotice{};
    return std::nullopt;
  }

  // Sounds only on the tick where the whole second changes, and not once the wave is complete.
  const std::int32_t second = collision::detail::sat(now);
  if (collision::detail::sat(old) != second && g.wave_complete == 0) tick_sounds(game, second);

  // With full_time 5 and 2 seconds left, this is (300 - 120) / 300 = 0.6. A failure here returns
  // after the new time is stored and any tick sound has been played.
  const float full = x.mul(w.full_time, kFramesPerSecond);
  const float fraction = x.div(x.sub(full, x.mul(g.wave_timer, kFramesPerSecond)), full);
  if (x.failed) return errors::numeric_domain();
  w.elapsed_fraction = fraction;
  return std::nullopt;
}

std::vector<HudItem> draw_sand_timer(const Game& game) {
  const WaveTimerState& w = game.wave_timer;
  if (w.enabled == 0) return {};
  const HudState& hud = game.hud;
  const float a = w.elapsed_fraction;
  std::vector<HudItem> items;
  items.push_back(glass_quad(hud, "TIMER", 1.0F, 1.0F, -1, kGlassDepth));

  // The upper sand sinks while its bottom edge stays at 65: fraction 0 gives top 24 and height 41,
  // fraction 1 gives top 63 and height 2. The texture's top row moves from 23 to 64 to match.
  const std::int32_t f = round_away(39.0F * a);
  HudItem upper =
      glass_quad(hud, "TIMER_SAND", 1.0F, static_cast<float>(f + 24), 41 - f, kSandDepth);
  upper.v0 = (41.0F * a + 23.0F) / kTexturePage;
  upper.v1 = 0.5F;
  items.push_back(upper);

  // The lower pile grows upwards from a fixed bottom edge at 129: top 106 and height 23 at
  // fraction 0, top 68 and height 61 at fraction 1.
  const std::int32_t t = round_away(38.0F * a);
  HudItem lower =
      glass_quad(hud, "TIMER_SAND", 1.0F, static_cast<float>(106 - t), t + 23, kSandDepth);
  lower.v0 = (105.0F - 38.0F * a) / kTexturePage;
  lower.v1 = 1.0F;
  items.push_back(lower);

  // The glass and sand show as soon as the timer is enabled, the falling sand only once it runs.
  if (w.running != 0) items.push_back(glass_quad(hud, "SAND_ANIM", 63.0F, 58.0F, -1, kAnimDepth));
  return items;
}

}  // namespace zef::core::wavetimer
