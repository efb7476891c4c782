// The shop phase of the between-level screen: the shrinking gold bar, the
// cursor over the affordable entries, buying, refusing and leaving.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shopflow_common.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::shopflow {

namespace {

namespace pf = player_field;
using detail::record;

constexpr std::int32_t kGoldBarBase = 20;
constexpr std::int32_t kGoldBarSpan = 188;
constexpr std::int32_t kFlashFrames = 30;
constexpr std::int32_t kCursorVolume = 127;
constexpr std::int32_t kCursorPriority = 125;
constexpr std::size_t kPriceWord = 2;

std::int32_t price(const ShopItem& entry) {
  return static_cast<std::int32_t>(entry.words[kPriceWord]);
}

// The cursor's view of the list: which positions it may rest on.
struct Shelf {
  std::span<const ShopItem> entries;
  // Held by reference, so the vector must outlive the shelf. The gold is a copy, which is why a
  // new shelf is built after a purchase.
  const std::vector<std::uint8_t>& refused;
  std::int32_t gold = 0;

  std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
  bool acceptable(std::int32_t i) const {
    if (i < 0 || i >= count()) return false;
    const auto at = static_cast<std::size_t>(i);
    if (price(entries[at]) > gold) return false;
    // A position past the end of the refused list counts as not refused.
    return !(at < refused.size() && refused[at] == 1);
  }
};

void play_cursor_sound(Game& game, std::size_t player, bool up) {
  if (!game.sound.tables) return;
  const SoundTables& tables = *game.sound.tables;
  const std::int32_t handle = sound::entry(tables.click2, up ? 1 : 0);
  const std::int32_t pan = player < tables.player_pan.size()
                               ? static_cast<std::int32_t>(tables.player_pan[player])
                               : sound::kCentrePan;
  sound::play_with_pan(game, handle, pan, kCursorVolume, kCursorPriority);
}

// One press of down or up; true when the move wrapped.
bool move_cursor(const Shelf& shelf, std::int32_t& cursor, std::int32_t& limit, bool down) {
  // A limit below 2 makes a lap of one, so pressing down at the top stays on 0 and counts as a
  // wrap. With a limit of 3, down from 2 also returns to 0.
  const std::int32_t lap = limit < 2 ? 1 : limit;
  bool wrapped = false;
  // The bound ends the search when no entry is acceptable; the cursor may then rest on one that is
  // not.
  for (std::int32_t tries = 0; tries <= shelf.count(); ++tries) {
    if (down) {
      cursor = wrapping_add(cursor, 1);
      if (cursor >= lap) {
        cursor = 0;
        wrapped = true;
      }
    } else if (cursor > 0) {
      --cursor;
    } else {
      cursor = 0;
      // Up from the top jumps to the last entry the gold covers. With 500 gold and prices 0, 100,
      // 300 and 900 that is position 2, and the limit becomes 3. Refusals are not looked at here;
      // the check after the branch sends the cursor further up if needed.
      for (std::int32_t i = shelf.count() - 1; i >= 0; --i) {
        if (price(shelf.entries[static_cast<std::size_t>(i)]) <= shelf.gold) {
          cursor = i;
          break;
        }
      }
      limit = cursor + 1;
      wrapped = true;
    }
    if (shelf.acceptable(cursor)) break;
  }
  return wrapped;
}

void draw_gold_bar(Game& game, TallyRecord& tally, std::size_t n, std::int32_t gold) {
  const auto slot =
      static_cast<std::size_t>(std::ranges::find(tally.order, kGoldBar) - tally.order.begin());
  // Without a gold bar in the order there is no height to shrink.
  if (slot >= tally.order.size()) return;
  const std::int32_t h = gold_bar_height(gold, tally.target[slot]);
  const std::int32_t vb = game.globals.vb_elapsed;
  const std::int32_t step = wrapping_add(vb, vb >> 1);
  std::int32_t& height = tally.height[slot];
  // The bar rises at once but falls by at most one step per frame: from 208 towards 100 with a
  // step of 3, it shows 205.
  height = h >= height ? h : std::max(wrapping_sub(height, step), h);
  detail::push_bar(game.hud, kGoldBar, detail::panel_x(game, n), height);
}

}  // namespace

std::int32_t gold_bar_height(std::int32_t gold, std::int32_t target) {
  const std::int32_t divisor = wrapping_add(target, 1);
  // A target of -1 would otherwise divide by zero.
  if (divisor == 0) return kGoldBarBase;
  // With 50 gold left of 99 the height is 50 * 188 / 100 + 20 = 114.
  return wrapping_add(wrapping_div(wrapping_mul(gold, kGoldBarSpan), divisor), kGoldBarBase);
}

namespace detail {

std::expected<void, std::string> shop_phase(Game& game, ShopState& state,
                                            std::span<const ShopItem> entries, std::size_t n) {
  PlayerRecord& p = record(game, n);
  TallyRecord& tally = state.tallies[n];
  select::ShopScroll& list = state.lists[n];
  const std::int32_t gold = p.i32_at(pf::kGold);
  if (game.hud.tables && gold != 0) draw_gold_bar(game, tally, n, gold);
  // With nothing to sell the player goes on to the stats, and no list is drawn.
  if (entries.empty()) {
    p.set_i32(shop_word::kPhase, kPhaseShopStats);
    return {};
  }

  std::vector<std::uint8_t> refused = powerups::eligible_items(game, n, entries);
  std::int32_t cursor = std::max(p.i32_at(shop_word::kCursor), 0);
  const std::uint32_t pressed = newly_pressed(game, n);
  const bool up = (pressed & pselect::button::kUp) != 0;
  const bool down = (pressed & pselect::button::kDown) != 0;
  // busy holds the speed returned by the last list drawing, and 0 means the list is at rest. A
  // press while it moves adds one, so 3 becomes 4.
  std::int32_t speed = state.busy[n] == 0 ? 1 : state.busy[n] + ((up || down) ? 1 : 0);
  bool wrapped = false;
  if (up || down) {
    play_cursor_sound(game, n, up);
    const Shelf shelf{entries, refused, p.i32_at(pf::kGold)};
    wrapped = move_cursor(shelf, cursor, tally.limit, down);
    p.set_i32(shop_word::kCursor, cursor);
  }

  bool leaves = false;
  // Buying waits until the list is at rest. A cursor move made in this same frame has already been
  // applied, so the purchase is for the new position.
  if (cross_pressed(game, n) && state.busy[n] == 0) {
    const std::expected<std::int32_t, std::string> answer =
        powerups::apply_shop_item(game, n, entries, static_cast<std::size_t>(cursor));
    if (!answer) return std::unexpected(answer.error());
    if (*answer == powerups::kBought) {
      ++tally.purchases;
      sound::play_purchase(game, n);
      if (static_cast<std::size_t>(cursor) < list.flashes.size()) {
        list.flashes[static_cast<std::size_t>(cursor)] = kFlashFrames;
      }
      // The purchase may have changed both the gold and what is refused, so the lists made before
      // it cannot be used to place the cursor.
      refused = powerups::eligible_items(game, n, entries);
      if (cursor != 0) {
        const Shelf shelf{entries, refused, p.i32_at(pf::kGold)};
        std::int32_t next = 0;
        // Looks upward from the bought entry for one still acceptable. If 4 and 3 are out but 2 is
        // fine, the cursor lands on 2; if none is found it falls back to 0 without a check.
        for (std::int32_t i = std::min(cursor, shelf.count() - 1); i > 0; --i) {
          if (shelf.acceptable(i)) {
            next = i;
            break;
          }
        }
        wrapped = wrapped || next != cursor;
        cursor = next;
      }
      p.set_i32(shop_word::kCursor, cursor);
    } else if (*answer == powerups::kBoughtNothing) {
      // The phase change waits until the end, so the list and title are still drawn in this frame.
      leaves = true;
    } else {
      sound_cues::play_shop_refused(game);
    }
  } else if ((pressed & pselect::button::kTriangle) != 0 && cursor != 0) {
    cursor = 0;
    wrapped = true;
    p.set_i32(shop_word::kCursor, cursor);
  }

  list.dimmed = powerups::eligible_items(game, n, entries);
  // The flash counters must match the entries before the list is drawn. This runs after the
  // purchase above, which is why that code checks the size before it writes.
  if (list.flashes.size() != entries.size()) list.flashes.assign(entries.size(), 0);
  // A wrapped cursor passes -1 in place of the speed. The speed handed back is stored as busy and
  // decides whether the next frame may buy.
  select::ShopList drawn =
      select::shop_list_items(game.hud, entries, n, static_cast<std::size_t>(cursor), state.timer,
                              &list, wrapped ? -1 : speed, game.globals.vb_elapsed);
  game.hud.overlay.insert(game.hud.overlay.end(), drawn.items.begin(), drawn.items.end());
  state.busy[n] = drawn.speed;
  column_title(game.hud, title_x(game, n), "Shop");
  if (leaves) p.set_i32(shop_word::kPhase, kPhaseShopStats);
  return {};
}

}  // namespace detail

}  // namespace zef::core::shopflow
