// The rune thermometer: the hunt decision at level setup, the per-tick
// reading with its two speech lines, and the HUD column.

#include "zef/core/game/items/thermometer.hpp"

#include <algorithm>
#include <cmath>

#include "zef/base/numeric.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/items/pickup_words.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/core/game/tower/progress.hpp"

namespace zef::core::thermometer {

namespace {

// Runs the hint column that leads players to a level's rune. setup_thermometer decides once
// whether there is a hunt and turns the distance between its two points into a scale, rune_audio
// then turns the camera's distance to the rune into column geometry and at most one speech line
// per call, and draw_thermometer only reads the result. All three share game.thermometer, so setup
// has to come before the other two. An active value other than 1 silences both the speech and the
// drawing.
constexpr std::uint32_t kLevelModes = 0x4000;
constexpr std::int32_t kRuneWorld = 8;
constexpr std::int32_t kShardWorld = 5;  // the world-order entry whose index is tested
constexpr std::uint16_t kRuneWorldOpen = 0x1000;
constexpr std::size_t kRuneProgress = 8;      // u16 of the class progress record
constexpr std::uint32_t kLastSingleBit = 15;  // n below: bit n, else n is the mask

// The reading is empty from 0.7 times the setup distance plus 8 outwards, and full at 8 or nearer.
// With setup points 100 apart the scale is 1/70, so the column starts to fill at distance 78.
constexpr float kScaleDistance = 0.7F;
constexpr float kFullWithin = 8.0F;
constexpr float kFillRange = 73.0F;
constexpr std::int32_t kColumnBase = 102;
constexpr std::int32_t kColumnMinimum = 27;
constexpr float kTextureBase = 101.0F;
constexpr float kTexturePage = 128.0F;
constexpr float kEmptyTextureTop = 0.7890625F;  // (101 - 0) / 128

// Both limits apply to the curved reading l, not to the distance. With a scale of 1/70, l drops
// below 0.25 at a distance of about 17.4 and below 0.025 at about 8.9.
constexpr float kCloserBelow = 0.25F;
constexpr float kNearBelow = 0.025F;
constexpr std::int32_t kCloserLine = 0x20033;  // "AudioRuneGetCloser"
constexpr std::int32_t kNearLine = 0x20034;    // "AudioRuneIsNear"
constexpr float kLineWait = 3.0F;              // seconds the speech row may be busy
constexpr std::int32_t kLineVolume = 224;
constexpr std::int32_t kLinePriority = 2;

constexpr float kColumnX = 392.0F;
constexpr float kBaseY = -1.0F;
constexpr float kBaseDepth = 63912.0F;
constexpr float kColumnDepth = 63911.0F;

constexpr std::size_t kRows = 4;

// Whether any of players 0-3, in row order, holds rune bit `rune`.
bool rune_held(const Game& game, std::uint32_t rune) {
  for (std::size_t row = 0; row < kRows; ++row) {
    if (pickups::players_have_flag(game, static_cast<std::int32_t>(row), rune)) return true;
  }
  return false;
}

// The tests run from cheap to specific, and each early false also guards the lookup after it: the
// rune index is checked before instances is read, and the definition index before defs is read.
bool hunt_is_on(const Game& game) {
  if ((game.globals.game_mode & kLevelModes) == 0) return false;
  const std::optional<std::size_t> rune = game.items.rune_item;
  if (!rune || *rune >= game.items.instances.size()) return false;
  const std::uint32_t def = game.items.instances[*rune].u32_at(item_field::kDefIndex);
  if (def >= game.items.defs->size()) return false;
  // The value is read as signed 16 bits, so it goes through uint16_t first. Without that step
  // 0x8000 would widen to 0xFFFF8000 instead of staying 0x8000.
  const auto bit = static_cast<std::uint32_t>(
      static_cast<std::uint16_t>((*game.items.defs)[def].i16_at(def_field::kValue)));
  if (rune_held(game, bit)) return false;

  // This world has its own rule: the progress words of all player records are merged, and one of
  // them carrying the 0x1000 bit is enough. Unlike player_holds_bits, this loop does not ask
  // whether the player is in the game.
  if (game.globals.cur_world == kRuneWorld) {
    std::uint16_t runes = 0;
    for (const PlayerRecord& p : game.players) {
      runes |= p.u16_at(tower::class_progress(p, false) + kRuneProgress);
    }
    return (runes & kRuneWorldOpen) != 0;
  }
  const auto& order = game.world_order;
  const auto it = std::ranges::find(order, kShardWorld);
  // The position of the entry in world_order becomes the bit number to test, so an entry found at
  // index 3 asks for mask 0x8. An order without the entry falls back to index 0.
  const auto w = static_cast<std::uint32_t>(it == order.end() ? 0 : it - order.begin());
  for (std::size_t row = 0; row < kRows; ++row) {
    if (player_holds_bits(game, row, w)) return true;
  }
  return false;
}

Vec3 camera_eye(const Game& game) {
  return game.camera.state ? game.camera.state->eye_point : Vec3{};
}

HudItem column_quad(const HudState& hud, std::string_view name, float y, std::int32_t height,
                    float depth) {
  HudItem item =
      hud::make_quad(hud, hud::find_sprite(hud, name), static_cast<std::int32_t>(kColumnX),
                     static_cast<std::int32_t>(y), -1, height);
  item.depth = depth;
  return item;
}

}  // namespace

bool player_holds_bits(const Game& game, std::size_t row, std::uint32_t n) {
  const PlayerRecord& p = game.players.at(row);
  if (!tower::in_game(p)) return false;
  // A small n names one bit and a larger one is the mask itself: 3 gives 0x0008, while 0x1000
  // stays 0x1000. The value 15 already counts as a mask, 0x000F.
  const std::uint32_t mask = (n < kLastSingleBit ? 1U << n : n) & 0xFFFFU;
  // The two words are merged before the test, so a mask of several bits is met even when some come
  // from the player's flags and the rest from the class progress.
  const std::uint32_t held = p.u16_at(player_field::kFirstFlags) |
                             p.u16_at(tower::class_progress(p, false) + tower::progress::kShards);
  return (held & mask) == mask;
}

void setup_thermometer(Game& game, const Vec3& a, const Vec3& b) {
  ThermometerState& t = game.thermometer;
  t.active = hunt_is_on(game) ? 1 : 0;
  const float dx = b[0] - a[0];
  const float dy = b[1] - a[1];
  const float dz = b[2] - a[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Coinciding points would divide by zero. The scale of 0 used instead makes h 0 in rune_audio,
  // which gives a full column at every distance.
  t.scale = distance == 0.0F ? 0.0F : 1.0F / (kScaleDistance * distance);
  // These are the values rune_audio computes for an empty reading (m = 0), so a draw before the
  // first reading shows an empty column.
  t.column_top = kColumnBase;
  t.column_height = kColumnMinimum;
  t.texture_top = kEmptyTextureTop;
  t.near_said = 0;
  t.closer_said = 0;
}

void rune_audio(Game& game) {
  ThermometerState& t = game.thermometer;
  if (t.active != 1 || !game.items.rune_item) {
    t.active = 0;
    return;
  }
  const Vec3 eye = camera_eye(game);
  const Vec3& rune = game.items.rune_item_pos;
  const float dx = rune[0] - eye[0];
  const float dy = rune[1] - eye[1];
  const float dz = rune[2] - eye[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Clamping keeps the column within its travel: closer than 8 would give a negative h, and beyond
  // the scaled range h would pass 1.
  const float h = std::clamp((d - kFullWithin) * t.scale, 0.0F, 1.0F);
  // The fill grows with the square of closeness, slowly far away and quickly near the rune. At h =
  // 0.5, c is 0.5, l is 0.75 and m is 18.25 of 73.
  const float c = 1.0F - h;
  const float l = 1.0F - c * c;
  const float m = (1.0F - l) * kFillRange;

  std::int32_t line = -1;
  // The said flags allow each line once per setup. A player who starts right beside the rune gets
  // the closer line on this call and the near line on the next, because the branches exclude each
  // other.
  if (t.closer_said == 0 && l < kCloserBelow) {
    t.closer_said = 1;
    line = kCloserLine;
  } else if (l < kNearBelow && t.near_said == 0) {
    t.near_said = 1;
    line = kNearLine;
  }

  // Top and height move by the same rounded amount, so the lower edge stays at 129: empty is 102 +
  // 27 and full is 29 + 100. The texture top uses the unrounded m, which makes it 28/128 when
  // full.
  const auto v = saturating_cast<std::int32_t>(std::round(m));
  t.column_top = kColumnBase - v;
  t.column_height = v + kColumnMinimum;
  t.texture_top = (kTextureBase - m) / kTexturePage;

  if (line >= 0) {
    audio_queue::push_speech(
        game, kLineWait,
        QueuedSound{.handle = line, .volume = kLineVolume, .pan = 127, .priority = kLinePriority});
  }
}

std::vector<HudItem> draw_thermometer(const Game& game) {
  const ThermometerState& t = game.thermometer;
  if (t.active != 1) return {};
  std::vector<HudItem> items;
  items.push_back(column_quad(game.hud, "THERMBASE", kBaseY, -1, kBaseDepth));
  HudItem column = column_quad(game.hud, "THERMCOL", static_cast<float>(t.column_top),
                               t.column_height, kColumnDepth);
  // The quad comes with its sprite's own texture top. Replacing v0 ties the visible part of the
  // texture to the current column height.
  column.v0 = t.texture_top;
  items.push_back(column);
  return items;
}

}  // namespace zef::core::thermometer
