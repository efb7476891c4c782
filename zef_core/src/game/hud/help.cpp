// Help messages: eligibility, the box, the text layout, seen marks and speech.

#include "zef/core/game/hud/help.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "fields.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::hud {

namespace {

using detail::word_at;

// Shows help messages: it checks whether a message may appear now, places and sizes its box, draws
// the text, records who has seen it and starts the speech. show_help takes the message's row from
// the tables, asks help_seen about the players' marks, and fills hud.message_box before it calls
// help_text, which takes the message and its place from that box and so can also redraw it later.
// The box also holds the id and the waiting time that decide whether the next message is let
// through. Projection and sound go through HelpOps, which the caller supplies.
constexpr std::uint32_t kMessages = 256;
constexpr std::uint32_t kSeenMarks = 0x11;
constexpr std::uint32_t kAllSeen = 0x100;
constexpr std::int32_t kEverybody = 4;
constexpr std::uint32_t kLevelMessage = 101;
constexpr std::uint32_t kTitleMessage = 34;
constexpr std::uint32_t kNamesMessage = 93;
constexpr std::int32_t kColourNames = 2;
constexpr std::int32_t kCharacterNames = 3;
constexpr std::int32_t kTeamLine = 4;
constexpr std::int32_t kTopTitle = 21;
constexpr std::int32_t kLevelLines = 24;
constexpr std::int32_t kHelpFont = 1;
constexpr std::int32_t kOwnFont = -1;
constexpr std::int32_t kCentreBit = 0x1000;
constexpr std::uint8_t kBoxAlpha = 96;
constexpr std::int32_t kAnnouncerIntro = 0x20010;
constexpr std::int32_t kLevelUpLine = 0x1003D;

bool front_end_help(std::uint32_t mode) {
  return mode == 0x8003 || mode == 0x8006;
}

// One helptab row, its words read as signed.
struct Row {
  std::int32_t pause = 0;
  std::int32_t priority = 0;
  std::int32_t audience = 0;
  std::int32_t entry = -1;
  std::int32_t line = 0;
  std::int32_t speech = 0;
};

std::optional<Row> row_of(const HudTables& t, std::uint64_t n) {
  if (n >= t.helptab.size()) return std::nullopt;
  const auto& w = t.helptab[n];
  // The words are unsigned in the table; the cast turns 0xFFFFFFFF into -1, which the entry, line
  // and pause tests rely on. Word 0 is not read.
  const auto s = [&w](std::size_t i) { return static_cast<std::int32_t>(w[i]); };
  return Row{s(1), s(2), s(3), s(4), s(5), s(6)};
}

bool rate_limited(std::uint32_t n) {
  return n <= 28 || n == 44 || n == 45 || n == 55 || n == 80;
}

bool names_message(std::uint32_t n) {
  return n == 50 || n == 89 || n == kNamesMessage;
}

// Rounds down where plain division would round towards zero: -5 gives -(6 / 2) = -3, not -2.
std::int32_t floor_half(std::int32_t v) {
  return v >= 0 ? v / 2 : -((1 - v) / 2);
}

std::string line_or_empty(const HudState& hud, std::int32_t entry, std::uint32_t line) {
  return text_line(hud, entry, static_cast<std::int32_t>(line)).value_or(std::string());
}

bool announcer_line(std::int32_t h, std::int32_t active_players) {
  if (h == 0x2002C) return true;
  if (active_players < 2) return false;
  static constexpr std::array<std::int32_t, 9> kLines{
      0x250044, 0x260035, 0x270043, 0x280039, 0x290042, 0x2B0051, 0x2C0053, 0x2D0042, 0x360023};
  return std::ranges::find(kLines, h) != kLines.end() || (h >= 0x20011 && h <= 0x20028) ||
         (h >= 0x2002B && h <= 0x20031);
}

// A spoken line without a position.
QueuedSound speech_line(std::int32_t handle, std::int32_t pan, float length) {
  QueuedSound line;
  line.handle = handle;
  line.volume = 224;
  line.pan = pan;
  line.priority = 2;
  line.length = length;
  return line;
}

}  // namespace

std::expected<Vec3, std::string> project_help_point(Game& game, const Vec3& point) {
  CameraState& cam = *game.camera.state;
  return camera::project_point(cam.view, cam.window, point);
}

// Combines the seen bytes of one player, or of the four. Bit 0x100 stays set while every player in
// play has seen the message, and the low byte gathers the marks. With 0x11 for player 0 and 0 for
// player 1, both in play, 0x111 becomes 0x011: seen by some, not by all.
std::uint32_t help_seen(std::uint32_t n, const Game& game, bool targeted, std::size_t player) {
  const std::size_t first = targeted ? player : 0;
  const std::size_t last = targeted ? player + 1 : 4;
  if (first >= 4 || n >= kMessages) return kAllSeen;
  std::uint32_t seen = 0;
  for (std::size_t p = first; p < last && p < 4; ++p) {
    const PlayerRecord& rec = game.players[p];
    const bool in_play = rec.i32_at(field::kPlayState) != 0;
    const std::uint8_t byte = rec.u8_at(field::kSeen + n);
    if (p == first) {
      seen = !in_play ? kAllSeen : byte == 0 ? 0 : kAllSeen + byte;
    } else if (in_play) {
      seen = byte == 0 ? seen & ~kAllSeen : seen | byte;
    }
  }
  return seen;
}

// An empty result means no error, whether the message was shown or turned down; the one error
// comes from the projection.
StepError show_help(Game& game, std::uint32_t n, bool targeted, std::size_t player,
                    std::optional<Vec3> position, const HelpOps& ops) {
  HudState& hud = game.hud;
  Globals& g = game.globals;
  if (!hud.tables || !hud.text || n >= kMessages || g.trig_cam_active != 0) return std::nullopt;
  const HudTables& t = *hud.tables;
  const std::optional<Row> row = row_of(t, n);
  if (!row || row->entry < 0) return std::nullopt;
  if (targeted) ZEF_ASSERT(player < 4, "a help message for a player above 3");

  // Audience 1 is refused once a player in play has a mark in the low four bits, audience 2 on any
  // non-zero result, and other non-zero values when everyone in play has seen the message.
  // Audience 0 has no such test.
  if (row->audience == 1) {
    if ((help_seen(n, game, false, player) & 0xF) != 0) return std::nullopt;
  } else if (row->audience == 2) {
    if (help_seen(n, game, targeted, player) != 0) return std::nullopt;
  } else if (row->audience != 0) {
    if (help_seen(n, game, false, player) >= kAllSeen) return std::nullopt;
  }
  MessageBox& box = hud.message_box;
  if (box.active != 0) {
    const std::optional<Row> shown = row_of(t, static_cast<std::uint32_t>(box.id));
    // A message of equal priority does not replace the one on show; a shown id without a row
    // counts as priority 0.
    if (row->priority <= (shown ? shown->priority : 0)) return std::nullopt;
  }
  if (rate_limited(n) && box.second > 0 && !front_end_help(g.game_mode)) return std::nullopt;

  std::int32_t cx = 256;
  std::int32_t cy = 192;
  if (!position) {
    if (targeted) {
      cx = static_cast<std::int32_t>(t.box_cx[player & 3]);
      cy = 250;
    }
  } else if (game.camera.state) {
    const std::expected<Vec3, std::string> at = ops.project(game, *position);
    if (!at) return at.error();
    cx = saturating_cast<std::int32_t>((*at)[0]);
    cy = saturating_cast<std::int32_t>((*at)[1] - 62.0F);
  }

  std::int32_t duration = 90;
  if (row->line < 0) {
    // A negative line means the whole entry: three lines give 60 * 3 + 30 = 210.
    duration = 60 * static_cast<std::int32_t>(entry_lines(hud, row->entry).size()) + 30;
  }
  const std::int32_t height = entry_height(hud, 1.0F, row->entry, row->line, 8) + 16;
  std::int32_t top = cy - floor_half(height);
  // The box is kept within 2..304 and cy moves by the same amount, so the text drawn around cy
  // stays centred in it: height 100 at cy 300 moves top from 250 to 204 and cy to 254.
  if (top < 2) {
    cy += 2 - top;
    top = 2;
  } else if (top + height > 304) {
    cy -= top + height - 304;
    top = 304 - height;
  }
  const std::size_t target = targeted ? player : 0;
  const PlayerRecord& who = game.players[target];
  std::int32_t width = entry_width(hud, 1.0F, row->entry, row->line);
  if (names_message(n)) {
    const std::int32_t names =
        entry_width(hud, 1.0F, kColourNames,
                    static_cast<std::int32_t>(who.u32_at(field::kColour))) +
        entry_width(hud, 1.0F, kCharacterNames,
                    static_cast<std::int32_t>(who.u32_at(field::kCharacter)));
    // The names are put into the text when it is drawn, so their width is allowed for here.
    width = std::max(width, names + 12);
  }
  const std::int32_t box_width = width + 64;
  std::int32_t left = cx - floor_half(box_width);
  if (left < 0) {
    left = 0;
    cx = floor_half(box_width);
  } else if (left + box_width >= 512) {
    cx -= left + box_width - 511;
    left = 511 - box_width;
  }

  free_slot(hud, box.item);
  const std::size_t style = targeted ? player : kEverybody;
  const SpriteRef border =
      style < t.border_names.size() ? find_sprite_or_note(hud, t.border_names[style]) : SpriteRef{};
  const std::size_t slot = add_sprite(hud, border, left, top, -1, -1);
  set_item_size(hud, slot, box_width, height);
  HudItem& item = *hud.items[slot];
  item.flags &= ~(kHudFourCorners | kHudItemHidden);
  item.colours[0][3] = kBoxAlpha;

  box.item = slot;
  box.x = cx;
  box.y = cy;
  box.colour = style < t.text_colors.size() ? t.text_colors[style] : 0xFFFFFF;
  box.level = who.i32_at(field::kLevel);
  box.active = 1;
  box.id = static_cast<std::int32_t>(n);
  box.player = target;
  // help_text reads the box's id, place, colour, level and player, so these are set first.
  help_text(game);
  box.display = duration;

  // Audience 0 leaves no marks, so such a message can be shown again. Audience 2 marks the one
  // target, the rest every player in play; the OR keeps other bits of the byte.
  if (row->audience != 0) {
    const bool one = row->audience == 2;
    for (std::size_t p = one ? target : 0; p < (one ? target + 1 : 4); ++p) {
      PlayerRecord& rec = game.players[p];
      if (rec.i32_at(field::kPlayState) == 0) continue;
      rec.set_u8(field::kSeen + n,
                 static_cast<std::uint8_t>(rec.u8_at(field::kSeen + n) | kSeenMarks));
    }
  }
  if (g.game_mode == 0x8003) {
    g.help = 60;
  } else {
    g.help = row->pause == 1 ? 30 : row->pause == -1 ? 60 : 0;
  }

  if (row->speech != 0) {
    if (n == kLevelMessage && box.level >= 10) {
      if (targeted) {
        ops.announce_level_sound(game, player,
                                 static_cast<std::int32_t>(who.u32_at(field::kCharacter)),
                                 std::min(box.level, 99));
      }
    } else if (targeted) {
      player_help_speech(game, player, row->speech, ops);
    } else {
      ops.push_speech(game, 0.5F, speech_line(row->speech, 127, 0.0F));
    }
  }

  if ((g.aux_levels & 0x10) != 0) {
    box.second = 0;
  } else if (front_end_help(g.game_mode)) {
    box.second = 60;
  } else {
    const std::vector<std::uint32_t>& tab = t.announcer_interval_tab;
    // The waiting time comes from the current table step, and the index moves on unless the next
    // entry is missing or negative. A table of 10, 20, -1 gives 10 once and then 20 from there on.
    box.second = static_cast<std::int32_t>(word_at(tab, box.interval_index));
    const std::size_t next = box.interval_index + 1;
    if (next < tab.size() && static_cast<std::int32_t>(tab[next]) >= 0) box.interval_index = next;
  }
  return std::nullopt;
}

// Also run by refresh_message_box, so it draws from the stored box and does not change it.
void help_text(Game& game) {
  HudState& hud = game.hud;
  if (!hud.tables) return;
  const MessageBox& box = hud.message_box;
  const std::optional<Row> row = row_of(*hud.tables, static_cast<std::uint32_t>(box.id));
  if (box.id < 0 || !row || row->entry < 0) return;
  ZEF_ASSERT(box.player < 4, "help text for a player above 3");
  const PlayerRecord& p = game.players[box.player];
  const auto n = static_cast<std::uint32_t>(box.id);
  const std::int32_t x = wrapping_neg(box.x);
  // The bit rides on y through the line offsets below, which holds as long as box.y less the
  // offset does not drop below 0: 192 becomes 4288, and 4288 - 10 still has it.
  const std::int32_t y = box.y | kCentreBit;
  const std::uint32_t colour = box.colour;
  const std::int32_t d = row->entry;
  const std::array<TextArg, 2> names{
      line_or_empty(hud, kColourNames, p.u32_at(field::kColour)),
      line_or_empty(hud, kCharacterNames, p.u32_at(field::kCharacter))};
  if (n == kTitleMessage) {
    const std::array<TextArg, 1> level{box.level};
    draw_entry_args(hud, x, y, 2, colour, d, level);
  } else if (names_message(n)) {
    // Two lines stand s above and s below the centre. Messages 50 and 89 swap the names for the
    // team line when flag 0x400 is set; message 93 keeps the names.
    const std::int32_t s = floor_half(entry_height(hud, 1.0F, d, 0, 2) + 2);
    if (n == kNamesMessage || (p.u32_at(field::kFlags) & 0x400) == 0) {
      draw_line_args(hud, x, y - s, kHelpFont, colour, d, 0, names);
    } else {
      draw_line_args(hud, x, y - s, kOwnFont, colour, kTeamLine, 0, {});
    }
    draw_line_args(hud, x, y + s, kHelpFont, colour, d, 1, {});
  } else if (n == kLevelMessage && box.level >= 10) {
    std::string title;
    if (box.level == 99) {
      title = line_or_empty(hud, kTopTitle, 0);
    } else {
      const std::uint64_t ch = p.u32_at(field::kCharacter);
      const std::int32_t entry = ch < hud.class_titles.size() ? hud.class_titles[ch] : -1;
      title = line_or_empty(hud, entry, static_cast<std::uint32_t>(box.level / 20));
    }
    const std::int32_t h = entry_height(hud, 1.0F, kLevelLines, 0, 2);
    const std::array<TextArg, 2> level{box.level, title};
    draw_line_args(hud, x, y - (h + 2), kOwnFont, colour, kLevelLines, 0, names);
    draw_line_args(hud, x, y, kOwnFont, colour, kLevelLines, 1, {});
    draw_line_args(hud, x, y + h + 2, kOwnFont, colour, kLevelLines, 2, level);
  } else if (row->line >= 0) {
    draw_line_args(hud, x, y, kOwnFont, colour, d, row->line, {});
  } else {
    draw_entry(hud, x, y, 2, colour, d);
  }
}

void refresh_message_box(Game& game) {
  help_text(game);
}

// Splits speech by handle: announcer lines are queued with an intro, two handles are queued alone,
// and the rest are pushed with the player's pan if the sound tables and game mode allow it.
void player_help_speech(Game& game, std::size_t player, std::int32_t handle, const HelpOps& ops) {
  const Globals& g = game.globals;
  if (handle == kLevelUpLine) {
    ops.queue_player_announcement(game, 1.0F, -1, player, kAnnouncerIntro, kLevelUpLine);
  } else if (announcer_line(handle, g.num_active_players)) {
    ops.queue_player_announcement(game, 4.0F, -1, player, kAnnouncerIntro, handle);
  } else if (handle == 0x1002C || handle == 0x2000F) {
    ops.queue_player_announcement(game, 5.0F, -1, player, handle, -1);
  } else {
    const bool sound_on = game.sound.tables && game.sound.tables->audio_table;
    if (g.good_wizard > 2 || !sound_on || (g.game_mode & 0x8000) != 0) return;
    const std::optional<float> length = ops.sound_length(game, handle);
    // A length of 1.5 becomes 90; an unknown length is passed on as -1.
    ops.push(game, 1,
             speech_line(handle, ops.player_pan(game, player), length ? *length * 60.0F : -1.0F),
             0.5F);
  }
}

}  // namespace zef::core::hud
