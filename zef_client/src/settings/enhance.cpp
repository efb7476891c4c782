/*
 * Runs the in-game settings pages: input events change a Settings value or the key bindings, and
 * the current page is rendered as text lines. handle_input takes an event through the key capture
 * state, then cursor movement and Back, and last the action of the selected row. SettingsPage
 * holds the shared state: its two page flags pick the page and its cursor is a row index into it.
 * The row tables serve both input and drawing, so the marked row is the one that reacts.
 * PageResult tells the caller whether settings changed or the page closed; saving is left to the
 * caller.
 */
#include "zef/client/settings/enhance.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"

namespace zef::client::enhance {

namespace {

std::string on_off(bool value) {
  return value ? "On" : "Off";
}

// The entry after (or before) `value` in a cycle; a value not in it counts as
// the first entry.
std::uint32_t step_cycle(std::span<const std::uint32_t> cycle, std::uint32_t value, bool forward) {
  // With the frame caps, a value of 100 is not found and gets index 0, so forward gives 30 and
  // backward gives 240.
  const auto found = std::ranges::find(cycle, value);
  const std::size_t at = found == cycle.end() ? 0 : std::size_t(found - cycle.begin());
  const std::size_t n = cycle.size();
  // Adding n - 1 steps back without taking an unsigned index below zero: from index 0 of 7, (0 +
  // 6) % 7 is 6. The cycle must not be empty, as n is the divisor.
  return cycle[forward ? (at + 1) % n : (at + n - 1) % n];
}

// 0 is no cap and is shown as "Off". Settings::normalise lets through caps that are not listed
// here, such as 100, so step_cycle has to cope with them.
constexpr std::uint32_t kFrameCaps[] = {0, 30, 60, 75, 120, 144, 240};
// Percentages, with 0 shown as "Off". The 40 that the enhanced preset sets is one of these steps,
// so stepping on from the preset moves to a neighbour.
constexpr std::uint32_t kSharpenSteps[] = {0, 20, 40, 60, 80, 100};

// Joins two separate settings into one menu choice.
struct AntiAliasing {
  std::uint32_t msaa;
  bool smaa;
};
// The order in which the row steps: off, 2x, 4x, SMAA. An msaa of 1 means one sample, hence no
// multisampling.
constexpr AntiAliasing kAntiAliasing[] = {{1, false}, {2, false}, {4, false}, {1, true}};

// Finds the entry that matches both fields and writes both fields of its neighbour. A pair that is
// not listed, such as msaa 4 with smaa on, leaves the index at 0, so a forward step gives 2x with
// smaa off.
void step_anti_aliasing(Settings& s, bool forward) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kAntiAliasing); ++i) {
    if (kAntiAliasing[i].msaa == s.msaa && kAntiAliasing[i].smaa == s.smaa) at = i;
  }
  const std::size_t n = std::size(kAntiAliasing);
  const AntiAliasing& next = kAntiAliasing[forward ? (at + 1) % n : (at + n - 1) % n];
  s.msaa = next.msaa;
  s.smaa = next.smaa;
}

// SMAA is tested first and hides the sample count when both are set. With ambient occlusion on, a
// multisample choice is reported as SMAA: msaa 4 reads "SMAA (for 4x MSAA: ambient occlusion)",
// while the stored msaa stays 4.
std::string anti_aliasing_text(const Settings& s) {
  if (s.smaa) return "SMAA";
  if (s.msaa > 1) {
    const std::string count = std::to_string(s.msaa);
    return s.ambient_occlusion ? "SMAA (for " + count + "x MSAA: ambient occlusion)"
                               : count + "x MSAA";
  }
  return "Off";
}

std::string frames_queued_text(std::uint32_t queue) {
  // Anything other than 1 or 2 falls to the last text, so 3 gives "3 (more buffering)".
  const char* what = queue == 1 ? "lowest latency" : queue == 2 ? "default" : "more buffering";
  return std::to_string(queue) + " (" + what + ")";
}

std::string prompts_text(Prompts prompts) {
  switch (prompts) {
    case Prompts::kAuto:
      return "Automatic";
    case Prompts::kPlayStation:
      return "PlayStation";
    case Prompts::kXbox:
      return "Xbox";
  }
  // Reached only for a value that matches no enumerator; without it the function could end without
  // returning a string.
  return "Automatic";
}

// The first `count` characters of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  std::size_t seen = 0;
  while (end < text.size()) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them
    // alone.
    const bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    // The count is compared before it is raised, so the loop stops at the first byte of character
    // count + 1. With count 1 and a two-byte character first, the second byte is still taken in
    // and the character stays whole.
    if (starts_character && seen++ == count) break;
    ++end;
  }
  return std::string(text.substr(0, end));
}

std::string hd_text(const Settings& s, const HdStatus& status) {
  // The switch is tested before the status, so progress or a failure is not shown while HD
  // textures are off.
  if (!s.hd_textures) return "Off";
  // Has one overload per status type and no catch-all, so a new alternative in HdStatus does not
  // compile until it gets its text here.
  struct Visitor {
    std::string operator()(const HdStarting&) const { return "On (starting...)"; }
    std::string operator()(const HdReady&) const { return "On"; }
    std::string operator()(const HdProgress& p) const {
      // A total of 0 has no percentage to show; returning here also keeps the division below from
      // dividing by zero.
      if (p.total == 0) return "On (reading the disc...)";
      // Takes whole multiples and the remainder apart, so that done itself is not multiplied by
      // 100 and large byte counts do not overflow early. For 750 of 1000 this is 0 * 100 + 750 *
      // 100 / 1000, which is 75.
      const std::uint64_t percent = p.done / p.total * 100 + p.done % p.total * 100 / p.total;
      return "On (generating " + std::to_string(percent) + " %)";
    }
    std::string operator()(const HdFailed& f) const {
      // The limit counts characters, not bytes, so a multi-byte character in the message is not
      // cut in half.
      return "On (failed: " + first_characters(f.text, 40) + ")";
    }
  };
  return std::visit(Visitor{}, status);
}

// One row of SETTINGS or GRAPHICS. A row without `change` acts only on
// Activate, by its place; one without `value` shows its label alone.
struct Row {
  std::string_view label;
  // Gets the page as well as the settings because the HD textures row shows a status that is kept
  // in the page.
  std::string (*value)(const Settings&, const SettingsPage&);
  // On/off rows ignore the direction, since both ways lead to the other state.
  void (*change)(Settings&, bool forward);
};

using V = const Settings&;
using P = const SettingsPage&;

// The position in this table is the row number that the cursor holds. kGraphicsRow, kKeysRow,
// kOriginalRow and kCloseRow must keep naming the four rows without functions at the end, so
// adding or moving a row means adjusting them and kSettingsRows too.
constexpr Row kSettingsTable[kSettingsRows] = {
    {"Widescreen view", [](V s, P) { return on_off(s.widescreen); },
     [](Settings& s, bool) { s.widescreen = !s.widescreen; }},
    {"Motion blending", [](V s, P) { return on_off(s.interpolate); },
     [](Settings& s, bool) { s.interpolate = !s.interpolate; }},
    {"VSync", [](V s, P) { return on_off(s.vsync); },
     [](Settings& s, bool) { s.vsync = !s.vsync; }},
    {"Frame cap",
     [](V s, P) { return s.fps_cap == 0 ? std::string("Off") : std::to_string(s.fps_cap); },
     [](Settings& s, bool forward) { s.fps_cap = step_cycle(kFrameCaps, s.fps_cap, forward); }},
    {"Frames queued", [](V s, P) { return frames_queued_text(s.frame_queue); },
     [](Settings& s, bool forward) {
       if (forward) {
         // Cycles through 1, 2, 3. Testing with >= also brings a larger value back into range: 7
         // goes to 1.
         s.frame_queue = s.frame_queue >= 3 ? 1 : s.frame_queue + 1;
       } else {
         // Testing with <= sends 0 to 3 as well, where subtracting 1 would wrap the unsigned value
         // around.
         s.frame_queue = s.frame_queue <= 1 ? 3 : s.frame_queue - 1;
       }
     }},
    {"Fullscreen (F11)", [](V s, P) { return on_off(s.fullscreen); },
     [](Settings& s, bool) { s.fullscreen = !s.fullscreen; }},
    {"Anti-aliasing", [](V s, P) { return anti_aliasing_text(s); }, step_anti_aliasing},
    {"Reduce flashes", [](V s, P) { return on_off(s.reduce_flashes); },
     [](Settings& s, bool) { s.reduce_flashes = !s.reduce_flashes; }},
    {"Frame rate (F3)", [](V s, P) { return on_off(s.show_fps); },
     [](Settings& s, bool) { s.show_fps = !s.show_fps; }},
    {"Button prompts", [](V s, P) { return prompts_text(s.button_prompts); },
     [](Settings& s, bool forward) {
       // auto -> playstation -> xbox -> auto going forward.
       const auto at = static_cast<std::uint8_t>(s.button_prompts);
       // Adding 2 modulo 3 is one step back: auto (0) goes to xbox (2). This needs the enumerators
       // to be numbered 0 to 2 in the order given above.
       s.button_prompts = static_cast<Prompts>(forward ? (at + 1) % 3 : (at + 2) % 3);
     }},
    {"Graphics...", nullptr, nullptr},
    {"Player 1 keys...", nullptr, nullptr},
    {"Original presentation", nullptr, nullptr},
    {"Close", nullptr, nullptr},
};

// "Back" must stay the only row here without a change function, because table_input treats such a
// row on this page as Back. The position of the HD textures row has to match kHdTexturesRow, which
// options_rows uses for its help text.
constexpr Row kGraphicsTable[kGraphicsRows] = {
    {"Preset", [](V s, P) { return std::string(preset_name(s.current_preset())); },
     [](Settings& s, bool) {
       // Both directions do the same: Enhanced goes to Original, while Original and Custom go to
       // Enhanced. Since the original preset turns HD textures off and the enhanced one leaves
       // them alone, going there and back does not turn them on again.
       s = s.with_preset(s.current_preset() == Preset::kEnhanced ? Preset::kOriginal
                                                                 : Preset::kEnhanced);
     }},
    {"Texture filtering",
     [](V s, P) {
       return std::string(s.texture_filter == TextureFilter::kSharp ? "Sharp" : "Original");
     },
     [](Settings& s, bool) {
       s.texture_filter = s.texture_filter == TextureFilter::kSharp ? TextureFilter::kOriginal
                                                                    : TextureFilter::kSharp;
     }},
    {"Sharpening",
     [](V s, P) { return s.sharpen == 0 ? std::string("Off") : std::to_string(s.sharpen) + " %"; },
     [](Settings& s, bool forward) { s.sharpen = step_cycle(kSharpenSteps, s.sharpen, forward); }},
    {"Colour precision",
     [](V s, P) { return std::string(s.full_colour ? "Full" : "Original 16-bit"); },
     [](Settings& s, bool) { s.full_colour = !s.full_colour; }},
    {"Smooth lightmaps", [](V s, P) { return on_off(s.smooth_lightmaps); },
     [](Settings& s, bool) { s.smooth_lightmaps = !s.smooth_lightmaps; }},
    {"Dynamic lights",
     [](V s, P) { return std::string(s.more_lights ? "Up to 32" : "Original 8"); },
     [](Settings& s, bool) { s.more_lights = !s.more_lights; }},
    {"Torch light", [](V s, P) { return on_off(s.torch_lights); },
     [](Settings& s, bool) { s.torch_lights = !s.torch_lights; }},
    {"Character shadows",
     [](V s, P) { return std::string(s.shadows ? "Shadow maps" : "Original"); },
     [](Settings& s, bool) { s.shadows = !s.shadows; }},
    {"Ambient occlusion", [](V s, P) { return on_off(s.ambient_occlusion); },
     [](Settings& s, bool) { s.ambient_occlusion = !s.ambient_occlusion; }},
    {"Bloom", [](V s, P) { return on_off(s.bloom); },
     [](Settings& s, bool) { s.bloom = !s.bloom; }},
    {"HD textures", [](V s, P page) { return hd_text(s, page.hd_status); },
     [](Settings& s, bool) { s.hd_textures = !s.hd_textures; }},
    {"Back", nullptr, nullptr},
};

// The SETTINGS rows that act on Activate only.
constexpr std::uint64_t kOriginalRow = 12;
constexpr std::uint64_t kCloseRow = 13;
// The last GRAPHICS and keys rows.
constexpr std::uint64_t kGraphicsBackRow = 11;
// Rows below this one on the keys page are action indices, so the cursor can be handed to the
// bindings functions unconverted.
constexpr std::uint64_t kKeysBackRow = 18;

// The result must equal the length of the page's table, as the cursor wraps at it and table_input
// indexes with the cursor.
std::uint64_t row_count(const SettingsPage& page) {
  return page.keys_page ? kKeysRows : page.graphics_page ? kGraphicsRows : kSettingsRows;
}

// Leaves a sub-page; callers pass the row that opened it, so the cursor returns to where the user
// came from.
void show_settings(SettingsPage& page, std::uint64_t cursor) {
  page.keys_page = false;
  page.graphics_page = false;
  page.cursor = cursor;
}

// Goes up one level: a sub-page returns to the settings page and changes nothing, and the settings
// page itself closes. Only the latter gives kClosed.
PageResult back(SettingsPage& page) {
  if (page.graphics_page) {
    show_settings(page, kGraphicsRow);
    return PageResult::kNone;
  }
  if (page.keys_page) {
    show_settings(page, kKeysRow);
    return PageResult::kNone;
  }
  return toggle_page(page);
}

// The bindings are what this code edits, settings.keys is what gets saved. Call this after a
// change to the bindings, or the saved map falls behind them.
void store_bindings(Settings& settings, const controls::Bindings& bindings) {
  settings.keys = controls::keys_map(bindings);
}

// Handles an event while a key is awaited. Back cancels, a bindable key ends the capture and is
// stored, and anything else is ignored with the capture still running.
PageResult capture_input(SettingsPage& page, std::uint32_t event, Settings& settings,
                         controls::Bindings& bindings) {
  if (event == kInputBack) {
    page.capturing = false;
    return PageResult::kNone;
  }
  // Must come before the cast, so that an event number beyond the key codes is not turned into a
  // KeyCode.
  if (event >= engine::kKeyCodeCount) return PageResult::kNone;
  const auto key = static_cast<engine::KeyCode>(event);
  if (!controls::is_bindable(key)) return PageResult::kNone;
  page.capturing = false;
  // Uses the action noted when the capture began.
  controls::bind_key(bindings, page.capture_action, key);
  store_bindings(settings, bindings);
  return PageResult::kChanged;
}

PageResult keys_input(SettingsPage& page, std::uint32_t event, Settings& settings,
                      controls::Bindings& bindings) {
  // The page has its action rows first and "Back" after them, so this one comparison tells the two
  // kinds apart.
  const bool on_action = page.cursor < kKeysBackRow;
  if (event == kInputActivate) {
    if (!on_action) return back(page);
    page.capturing = true;
    page.capture_action = page.cursor;
    return PageResult::kNone;
  }
  // Resetting to the default needs an action, so on the "Back" row the event does nothing.
  if (event == kInputDefault && on_action) {
    controls::reset_action(bindings, page.cursor);
    store_bindings(settings, bindings);
    return PageResult::kChanged;
  }
  return PageResult::kNone;
}

// Handles the settings and graphics pages alike. Rows with a change function take Activate, Left
// and Right; the others take Activate alone and are told apart by their place.
PageResult table_input(SettingsPage& page, std::uint32_t event, Settings& settings) {
  const bool activate = event == kInputActivate;
  if (!activate && event != kInputLeft && event != kInputRight) return PageResult::kNone;
  const std::span<const Row> table = page.graphics_page ? std::span<const Row>(kGraphicsTable)
                                                        : std::span<const Row>(kSettingsTable);
  // Relies on the check in handle_input that the cursor lies within the page.
  const Row& row = table[page.cursor];
  if (row.change != nullptr) {
    // Left steps backward; Right and Activate both step forward.
    row.change(settings, event != kInputLeft);
    return PageResult::kChanged;
  }
  if (!activate) return PageResult::kNone;
  if (page.graphics_page) return back(page);  // the "Back" row
  switch (page.cursor) {
    case kGraphicsRow:
      page.graphics_page = true;
      // The old cursor belongs to the settings page's row numbers, so the new page starts at its
      // first row. back restores the position later.
      page.cursor = 0;
      return PageResult::kNone;
    case kKeysRow:
      page.keys_page = true;
      page.cursor = 0;
      return PageResult::kNone;
    case kOriginalRow:
      // Replaces the whole value with an altered copy. The key map is carried over as it was, so
      // the bindings need no update here.
      settings = settings.original_presentation();
      return PageResult::kChanged;
    case kCloseRow:
      return toggle_page(page);
    default:
      return PageResult::kNone;
  }
}

// Both marks are two characters wide, which keeps the labels in line as the cursor moves.
std::string cursor_mark(const SettingsPage& page, std::uint64_t row) {
  return page.cursor == row ? "> " : "  ";
}

// Counts bytes, which equals columns for the ASCII labels in this file's tables. Text longer than
// the width is returned whole, not cut.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

constexpr std::string_view kChangeHelp =
    "Arrows / d-pad: choose   Enter / pad A / Left / Right: change";

void append_table(std::vector<std::string>& lines, std::span<const Row> table,
                  const SettingsPage& page, const Settings& settings) {
  for (std::uint64_t i = 0; i < table.size(); ++i) {
    const Row& row = table[i];
    // Values start in one column after 21 characters of label. The null test is needed because
    // rows such as "Close" have no value function to call.
    lines.push_back(cursor_mark(page, i) + (row.value != nullptr
                                                ? padded(row.label, 21) + row.value(settings, page)
                                                : std::string(row.label)));
  }
}

}  // namespace

// Opens a closed page and closes an open one. The resets come first and apply both ways, so a
// reopened page starts on the first settings row with no capture left over from last time.
PageResult toggle_page(SettingsPage& page) {
  page.capturing = false;
  page.cursor = 0;
  page.keys_page = false;
  page.graphics_page = false;
  if (page.open) {
    page.open = false;
    // Stays set until the page is opened again through this function.
    page.just_closed = true;
    return PageResult::kClosed;
  }
  page.open = true;
  page.just_closed = false;
  return PageResult::kNone;
}

// The order of the tests matters: a closed page takes nothing, a running capture takes the event
// next, and only then is it read as navigation. Otherwise an event meant for the capture could
// move the cursor.
PageResult handle_input(SettingsPage& page, std::uint32_t event, Settings& settings,
                        controls::Bindings& bindings) {
  if (!page.open) return PageResult::kNone;
  if (page.capturing) return capture_input(page, event, settings, bindings);
  const std::uint64_t rows = row_count(page);
  switch (event) {
    case kInputUp:
      // Wraps from the first row to the last: at row 0 of 14, (0 + 13) % 14 is 13.
      page.cursor = (page.cursor + rows - 1) % rows;
      return PageResult::kNone;
    case kInputDown:
      page.cursor = (page.cursor + 1) % rows;
      return PageResult::kNone;
    case kInputBack:
      return back(page);
    default:
      break;
  }
  // The cursor is used as a table or action index from here on, so a value left over from a longer
  // page must not get past this point.
  ZEF_ASSERT(page.cursor < rows, "settings page cursor past its page");
  if (page.keys_page) return keys_input(page, event, settings, bindings);
  return table_input(page, event, settings);
}

// Builds the lines for the current page without changing any state. The lines are a title, a
// blank, the rows in cursor order, and then help text that the cursor cannot reach.
std::vector<std::string> options_rows(const SettingsPage& page, const Settings& settings,
                                      const controls::Bindings& bindings) {
  std::vector<std::string> lines;
  if (page.keys_page) {
    lines.emplace_back("PLAYER 1 KEYS (native)");
    lines.emplace_back();
    // The labels, bindings.keys and capture_action share one index, the action's number, which is
    // also its row on the page.
    const auto actions = controls::actions();
    for (std::size_t i = 0; i < controls::kActionCount; ++i) {
      std::string line = cursor_mark(page, i) + padded(actions[i].label, 18) + " ";
      if (page.capturing && page.capture_action == i) {
        line += "press a key... (Escape / pad B: cancel)";
      } else {
        // Several keys are joined as "A, B"; an action without keys shows its label with nothing
        // after it.
        for (std::size_t k = 0; k < bindings.keys[i].size(); ++k) {
          if (k != 0) line += ", ";
          line += engine::keyboard::key_name(bindings.keys[i][k]);
        }
      }
      lines.push_back(std::move(line));
    }
    lines.push_back(cursor_mark(page, kKeysBackRow) + "Back");
    lines.emplace_back();
    lines.emplace_back("Enter/pad A: bind  Backspace: default  Escape/pad B: back");
    return lines;
  }
  if (page.graphics_page) {
    lines.emplace_back("GRAPHICS (native enhancements)");
    lines.emplace_back();
    append_table(lines, kGraphicsTable, page, settings);
    lines.emplace_back();
    // Two extra help lines appear only while the HD textures row is selected, so the number of
    // lines returned depends on the cursor.
    if (page.cursor == kHdTexturesRow) {
      lines.emplace_back("HD textures: made once from your disc (several minutes, about 2 GB);");
      lines.emplace_back("they show from the next level. Effects and skies stay original.");
    }
    lines.emplace_back(kChangeHelp);
    lines.emplace_back("Escape / pad B: back");
    return lines;
  }
  lines.emplace_back("SETTINGS (native enhancements)");
  lines.emplace_back();
  append_table(lines, kSettingsTable, page, settings);
  lines.emplace_back();
  // An information line outside the table, so it cannot be selected. The path goes through
  // utf8_lossy because a file name need not be valid UTF-8.
  lines.push_back("Texture pack: " + (settings.texture_pack
                                          ? utf8_lossy(path_to_utf8(*settings.texture_pack))
                                          : std::string("none")));
  lines.emplace_back(kChangeHelp);
  lines.emplace_back("Escape / pad B / F10: close");
  return lines;
}

}  // namespace zef::client::enhance
