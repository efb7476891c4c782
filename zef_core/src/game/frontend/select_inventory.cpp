// The inventory and continue screen.

#include <algorithm>
#include <bit>

#include "font_pen.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/frontend/select_screens.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::select {

namespace {

namespace pf = player_field;

constexpr std::int32_t kColumnWidth = 128;
constexpr float kPieceDepth = 3.0F;
constexpr float kTextDepth = 0.25F;
constexpr std::int32_t kOpenTime = 120;
constexpr float kCloseTime = 15.0F;
constexpr std::int32_t kCentreX = 64;  // the point the pieces fly apart from
constexpr std::int32_t kCentreY = 180;
constexpr std::int32_t kSwirlSteps = 60;  // entries of the cosine and sine tables used
constexpr std::size_t kNumberedPanels = 2;
// The flag masks are u16, so a piece index is taken modulo this before its bit is tested.
constexpr std::size_t kMaskBits = 16;
constexpr std::uint32_t kInvFont = 6;
constexpr float kInvScale = 0.45F;
constexpr HudColour kInvInk{0x01, 0x01, 0x01, 0x80};
constexpr float kContinueScale = 0.5F;
constexpr std::int32_t kPromptY = 280;

// Within a class progress record.
constexpr std::size_t kQuestMask = 8;  // u16
// Offsets of i16 counts, matched by index with kCountLimits: the count at offset 24 is shown out
// of 12, the one at 28 out of 28.
constexpr std::array<std::size_t, 3> kCounts{24, 26, 28};
constexpr std::array<std::int32_t, 3> kCountLimits{12, 20, 28};
constexpr std::size_t kCrystals = 32;  // i16 x8
constexpr std::size_t kCrystalCount = 8;

// Words of a piece record after its name.
constexpr std::size_t kPieceX = 0;
constexpr std::size_t kPieceY = 1;
constexpr std::size_t kCountScale = 3;  // f32 bits
constexpr std::size_t kCountDx = 4;
constexpr std::size_t kCountDy = 5;

// A plain cast of a float outside the int32 range is undefined behaviour, so the positions and
// fades here go through saturating_cast.
std::int32_t trunc(float v) {
  return saturating_cast<std::int32_t>(v);
}

// The words are unsigned; the cast brings back negative offsets, so 0xFFFFFFF0 reads as -16.
std::int32_t word_i32(const HudPiece& piece, std::size_t k) {
  return static_cast<std::int32_t>(piece.words[k]);
}

// The first corner's alpha set, everything else as a plain sprite.
HudItem piece_quad(SpriteRef ref, float x, float y, float width, float height, std::uint8_t alpha) {
  HudItem item;
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  item.colours.fill({0x80, 0x80, 0x80, 0x80});
  item.colours[0][3] = alpha;
  item.depth = kPieceDepth;
  item.sprite = ref;
  return item;
}

// The tables keep float bits in u32 words. An index past the end, as with an empty table, yields
// `missing`.
float table_float(const std::vector<std::uint32_t>& table, std::size_t k, float missing) {
  return k < table.size() ? std::bit_cast<float>(table[k]) : missing;
}

}  // namespace

// Mode 0 is opening, 1 at rest and 2 closing; closing wins whatever `clock` says. The fade falls
// from 255 to 0 while opening and climbs again while closing. Clock 30 gives t = 0.25 and fade
// 191; closing clock 5 gives t = 1/3 and fade 85. Nothing is capped here, so a closing clock above
// 15 takes t past 1 and the fade past 255.
SwirlContext swirl_context(std::int32_t clock, bool closing, std::int32_t closing_clock) {
  if (closing) {
    const float t = static_cast<float>(closing_clock) / kCloseTime;
    return {.mode = 2, .t = t, .fade = trunc(t * 255.0F)};
  }
  if (clock >= kOpenTime) return {.mode = 1, .t = 1.0F, .fade = 0};
  const float t = static_cast<float>(clock) / static_cast<float>(kOpenTime);
  return {.mode = 0, .t = t, .fade = trunc((1.0F - t) * 255.0F)};
}

// x and y are the resting place inside the column. The column offset comes separately so that the
// closing motion can be worked out around the column's own centre. A name without a sprite adds
// nothing.
void inventory_piece(const SwirlContext& swirl, const HudState& hud, std::vector<HudItem>& out,
                     std::string_view name, std::int32_t x, std::int32_t y, std::int32_t column_x) {
  const SpriteRef ref = hud::find_sprite(hud, name);
  if (ref.valid == 0) return;
  std::int32_t w = 0;
  std::int32_t h = 0;
  // If the reference points outside the loaded images or frames, the size stays 0 by 0 and the
  // quad is still added.
  if (ref.image < hud.images.size() && ref.frame < hud.images[ref.image].frames.size()) {
    const HudFrame& frame = hud.images[ref.image].frames[ref.frame];
    w = frame.width;
    h = frame.height;
  }
  const float t = swirl.t;
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  if (swirl.mode == 1) {
    out.push_back(
        piece_quad(ref, static_cast<float>(column_x + x), static_cast<float>(y), fw, fh, 0x80));
  } else if (swirl.mode == 2) {
    // Distance from the centre and size both grow linearly with t. At t = 0.2 the spread is 2 and
    // the growth 1: a piece at x = 84 in column 0 moves to 84 + 20 * 2 = 124, and a width of 32
    // becomes 64.
    const float spread = 10.0F * t;
    const float grow = 5.0F * t;
    out.push_back(piece_quad(
        ref,
        static_cast<float>(
            trunc(static_cast<float>(column_x + x) + static_cast<float>(x - kCentreX) * spread)),
        static_cast<float>(
            trunc(static_cast<float>(y) + static_cast<float>(y - kCentreY) * spread)),
        static_cast<float>(trunc(fw + grow * fw)), static_cast<float>(trunc(fh + grow * fh)),
        fade_alpha(trunc(t * 255.0F))));
  } else {
    // The table index is the angle, 60 steps to a turn. It starts at x + y, so pieces set out at
    // different angles, and the cubed t adds three turns, slowly at first. For x = 64, y = 180 and
    // t = 0.5 the sum is 64 + 180 + 22 = 266, which is step 26.
    const std::int64_t turn = std::int64_t{x} + y + trunc(t * t * t * 3.0F * 60.0F);
    // The second modulo keeps the index non-negative when x + y is negative: -5 becomes 55.
    const auto k = static_cast<std::size_t>(((turn % kSwirlSteps) + kSwirlSteps) % kSwirlSteps);
    // The references below may bind to this empty vector, so it has to outlive them. Without
    // tables the radius is 0 and the piece only shrinks into place.
    const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t>& cos = hud.tables ? hud.tables->cos_table : none;
    const std::vector<std::uint32_t>& sin = hud.tables ? hud.tables->sin_table : none;
    const float cs = table_float(cos, k, 1.0F);
    const float sn = table_float(sin, k, 0.0F);
    const float mult =
        hud.tables ? static_cast<float>(static_cast<std::int32_t>(hud.tables->swirl_mult)) : 0.0F;
    // The radius reaches 0 at t = 1, so the spiral ends exactly where mode 1 draws the piece.
    const float r = (1.0F - t) * mult;
    // Pieces start at twice their size and reach natural size at t = 1. The square makes them fade
    // in later than the counts, which use the linear swirl.fade: at t = 0.5 the fades are 191 and
    // 127.
    const float shrink = 1.0F - t * t;
    out.push_back(piece_quad(
        ref, cs * r + static_cast<float>(column_x) + static_cast<float>(x),
        static_cast<float>(y) + r * sn, static_cast<float>(trunc(fw * shrink + fw)),
        static_cast<float>(trunc(fh * shrink + fh)), fade_alpha(trunc(shrink * 255.0F))));
  }
}

// Draws "value/limit" next to the piece in `slot` of i_pieces, offset by that piece's own words.
// The text does not swirl; it only follows the fade in `context`.
void inventory_count(const CountContext& context, const HudState& hud, std::vector<HudItem>& out,
                     std::size_t slot, std::int32_t value, std::int32_t limit) {
  if (!hud.tables || slot >= hud.tables->i_pieces.size()) return;
  const HudPiece& piece = hud.tables->i_pieces[slot];
  const auto s = std::bit_cast<float>(piece.words[kCountScale]);
  // Written as a negation so that a NaN scale is rejected along with zero and negative ones.
  if (!(s > 0.0F)) return;
  // A negative value counts as full: -1 with a limit of 12 shows 12/12, as does 15.
  const std::int32_t shown = value < 0 || value > limit ? limit : value;
  const std::int32_t x0 = context.column_x + word_i32(piece, kPieceX) + word_i32(piece, kCountDx);
  const std::int32_t y0 = word_i32(piece, kPieceY) + word_i32(piece, kCountDy);
  const HudColour ink{0x80, 0x80, 0x80, fade_alpha(context.fade)};
  const std::string number = std::to_string(shown);
  // The number ends at x0 and the slash starts there, so the slash stays put when the value gains
  // a digit.
  const std::int32_t width = hud::text_width(hud.fonts, context.font, s, number);
  for (auto [x, text] :
       {std::pair{x0 - width, number}, std::pair{x0, "/" + std::to_string(limit)}}) {
    if (std::optional<TextItem> request =
            hud::make_text(hud.fonts, s, s, x, y0, context.font, ink, kTextDepth, 0, text)) {
      hud::append_text_quads(hud, *request, out);
    }
  }
}

// Builds the columns one after another: fixed panels first, then, for a player in play, the moving
// pieces, counts, prompt and heading. The result is empty without HUD tables. `limits` is read
// from index 1, and a missing entry counts as 0.
std::vector<HudItem> continue_items(const HudState& hud, std::span<const PlayerRecord, 4> players,
                                    std::span<const std::int32_t> limits, std::int32_t clock,
                                    bool closing, std::int32_t closing_clock) {
  std::vector<HudItem> out;
  if (!hud.tables) return out;
  const HudTables& tables = *hud.tables;
  const SwirlContext swirl = swirl_context(clock, closing, closing_clock);
  for (std::size_t p = 0; p < players.size(); ++p) {
    const PlayerRecord& player = players[p];
    const auto column_x = static_cast<std::int32_t>(kColumnWidth * p);
    for (std::size_t k = 0; k < tables.panel_pieces.size(); ++k) {
      const HudPiece& piece = tables.panel_pieces[k];
      if (!piece.name) continue;
      // The first two panels have a sprite for each player, so the one-based player number is
      // appended to their names.
      const std::string name =
          k < kNumberedPanels ? *piece.name + std::to_string(p + 1) : *piece.name;
      HudItem& quad = out.emplace_back(hud::make_quad(hud, hud::find_sprite(hud, name),
                                                      column_x + word_i32(piece, kPieceX),
                                                      word_i32(piece, kPieceY), -1, -1));
      quad.depth = kPieceDepth;
    }
    // A column without an active player keeps its panels and gets nothing else.
    if (player.i32_at(pf::kPlayState) == 0) continue;

    const auto piece_at = [&](const HudPiece& piece, const std::string& name) {
      inventory_piece(swirl, hud, out, name, word_i32(piece, kPieceX), word_i32(piece, kPieceY),
                      column_x);
    };
    for (const HudPiece& piece : tables.i_pieces) {
      if (piece.name) piece_at(piece, *piece.name);
    }
    // Progress is kept per class, so the record offset depends on the player's current character.
    const std::size_t progress =
        pf::kProgress + pf::kProgressSize * std::size_t{player.u32_at(pf::kCharacter)};
    const std::uint16_t quests = player.u16_at(progress + kQuestMask);
    for (std::size_t k = 0; k < tables.quest_pieces.size(); ++k) {
      const HudPiece& piece = tables.quest_pieces[k];
      if (!piece.name) continue;
      // A quest piece that is not held is still drawn, with its "_empty" sprite. Shards that are
      // not held are left out altogether.
      const bool held = ((quests >> (k % kMaskBits)) & 1U) != 0;
      piece_at(piece, held ? *piece.name : *piece.name + "_empty");
    }
    // A shard counts if either the player's own flags or the class record has its bit.
    const auto shards = static_cast<std::uint16_t>(
        player.u16_at(pf::kFirstFlags) | player.u16_at(progress + profile::kProgressFirstFlags));
    for (std::size_t k = 0; k < tables.shard_pieces.size(); ++k) {
      const HudPiece& piece = tables.shard_pieces[k];
      if (piece.name && ((shards >> (k % kMaskBits)) & 1U) != 0) piece_at(piece, *piece.name);
    }

    const CountContext counts{.column_x = column_x, .fade = swirl.fade, .font = tables.ifont_font};
    // Count slots follow i_pieces: slots 1 to 3 take these counts and 4 to 11 the crystals. Slot 0
    // has no count.
    for (std::size_t j = 0; j < kCounts.size(); ++j) {
      inventory_count(counts, hud, out, j + 1, player.i16_at(progress + kCounts[j]),
                      kCountLimits[j]);
    }
    for (std::size_t j = 0; j < kCrystalCount; ++j) {
      const std::int32_t limit = j + 1 < limits.size() ? limits[j + 1] : 0;
      inventory_count(counts, hud, out, j + 4, player.i16_at(progress + kCrystals + 2 * j), limit);
    }

    // The prompt goes as soon as closing starts, while the heading below stays.
    if (!closing) {
      out.push_back(
          hud::make_quad(hud, hud::find_sprite(hud, "BUTTON_X"), column_x + 16, kPromptY, 16, 16));
      const std::vector<HudItem> prompt =
          hud::glow_text(hud, kContinueScale, column_x + 40, kPromptY, "Continue",
                         static_cast<std::uint32_t>(clock));
      out.insert(out.end(), prompt.begin(), prompt.end());
    }
    // A negative x asks for text centred on its absolute value, here the middle of the column:
    // -192 for the second one.
    if (std::optional<TextItem> inv =
            hud::make_text(hud.fonts, kInvScale, kInvScale, -(column_x + kCentreX), 8, kInvFont,
                           kInvInk, kTextDepth, 0, "Inv")) {
      hud::append_text_quads(hud, *inv, out);
    }
  }
  return out;
}

}  // namespace zef::core::select
