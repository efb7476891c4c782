/*
 * Fills the overlay entities once per call of update_overlay: the options panel, the network page
 * and the frame rate line with its waiting notice. It records the frame time, works out what is to
 * be shown, sets the overlay camera to match and hands the drawable area to three helpers. Each
 * helper finds its entities by marker, sets their visibility first and lays out text only when
 * shown. Positions are measured from the centre of the area with y upwards, and most writes go
 * through set_field, which leaves equal values untouched.
 */
#include "zef/client/present/overlay_texts.hpp"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "zef/client/app/front_end.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/settings/controls.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/menu/page_text.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/present/view_fit.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::string_view kWaitingText = "Waiting for the other machines\u2026  ";
// A wait must last longer than this before the notice appears, so short stalls don't make it
// flicker.
constexpr float kWaitingSeconds = 0.5f;

// Characters of UTF-8 text: bytes that do not continue a sequence.
std::size_t char_count(std::string_view text) {
  // The top two bits of a continuation byte are 10. In a two-byte letter such as 0xC3 0xA9 the
  // first byte counts and the second does not, giving one character.
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// Keeps empty parts: "a,,b" at a comma gives "a", "" and "b", and empty text gives one empty part.
// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Gives the entity only when exactly one carries the marker; none or several give nullopt, and
// callers then skip their work.
template <class Marker>
std::optional<engine::Entity> single(engine::World& world) {
  std::optional<engine::Entity> found;
  std::size_t count = 0;
  for (auto [entity] : world.query<engine::Entity, engine::With<Marker>>()) {
    found = entity;
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

// Writers that touch a component only when the value differs.
template <class T, class Field, class V>
void set_field(engine::World& world, engine::Entity entity, Field T::*field, const V& value) {
  // The read goes through the const access first, so mutable access is taken only for a real
  // change. An entity without the component is skipped.
  if (const T* now = world.get<T>(entity); now != nullptr && !(now->*field == value)) {
    world.get_mut<T>(entity)->*field = value;
  }
}

void set_visible(engine::World& world, engine::Entity entity, bool visible) {
  const engine::Visibility value =
      visible ? engine::Visibility::kVisible : engine::Visibility::kHidden;
  engine::update_visibility(world, entity, value);
}

void set_text(engine::World& world, engine::Entity entity, const std::string& text, float size) {
  set_field(world, entity, &Text::text, text);
  set_field(world, entity, &Text::size, size);
}

void set_translation(engine::World& world, engine::Entity entity, engine::Vec3 at) {
  set_field(world, entity, &engine::Transform::translation, at);
}

void set_sprite_size(engine::World& world, engine::Entity entity, float width, float height) {
  set_field(world, entity, &Sprite::custom_size, std::array<float, 2>{width, height});
}

// A trailing newline counts as opening one more line; empty text is one line.
std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
}

bool network_page(const client::menu::Screen& screen) {
  using namespace client::menu::page;
  return std::holds_alternative<Network>(screen.kind) ||
         std::holds_alternative<NetHost>(screen.kind) ||
         std::holds_alternative<NetJoin>(screen.kind) ||
         std::holds_alternative<NetLobby>(screen.kind);
}

void options_panel(engine::World& world, bool open, std::array<float, 2> area) {
  const std::optional<engine::Entity> text = single<OverlayText>(world);
  if (!text) return;
  // The backdrop is optional here: without it the text is still shown.
  const std::optional<engine::Entity> backdrop = single<OverlayBackdrop>(world);
  set_visible(world, *text, open);
  if (!open) {
    if (backdrop) set_visible(world, *backdrop, false);
    return;
  }
  const std::vector<std::string> rows = client::enhance::options_rows(
      world.resource<client::enhance::SettingsPage>(), world.resource<client::Settings>(),
      world.resource<client::controls::Bindings>());
  std::string joined;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += rows[i];
  }
  const auto [w, h] = area;
  // The text size follows the area height within limits: a height of 680 gives 20, and anything
  // under 340 stays at 10.
  const float size = std::clamp(h / 34.0f, 10.0f, 40.0f);
  const float width = std::min(0.86f * w, 40.0f * size);
  // A row takes 1.25 text sizes, and 1.5 rows are added as margin. Ten rows at size 20 give 11.5 *
  // 20 * 1.25 = 287.5.
  const float height = (static_cast<float>(rows.size()) + 1.5f) * size * 1.25f;
  set_text(world, *text, joined, size);
  // The text hangs from its top left corner: one text size in from the panel's left edge and 0.75
  // sizes below its top edge.
  set_translation(world, *text,
                  engine::Vec3(size - 0.5f * width, 0.5f * height - 0.75f * size, 1.0f));
  if (backdrop) {
    set_visible(world, *backdrop, true);
    set_sprite_size(world, *backdrop, width, height);
    set_translation(world, *backdrop, engine::Vec3(0.0f));
  }
}

void net_page(engine::World& world, bool shown, std::array<float, 2> area) {
  const std::optional<engine::Entity> text = single<NetPageText>(world);
  const std::optional<engine::Entity> backdrop = single<NetPageBackdrop>(world);
  if (!text || !backdrop) return;
  set_visible(world, *text, shown);
  set_visible(world, *backdrop, shown);
  if (!shown) return;
  const std::string wrapped =
      wrap_page_text(client::menu::page_text(world.resource<FrontEnd>().menu));
  std::size_t longest = 0;
  // Counts characters, not bytes, so accented text does not widen the panel.
  for (std::string_view line : split(wrapped, '\n')) longest = std::max(longest, char_count(line));
  const auto [w, h] = area;
  const float size = std::clamp(h / 40.0f, 10.0f, 30.0f);
  // Estimates 0.55 text sizes per character plus one size of margin on either side, capped at 94
  // percent of the area width.
  const float width = std::min(2.0f * size + static_cast<float>(longest) * size * 0.55f, 0.94f * w);
  const float height = (static_cast<float>(line_count(wrapped)) + 1.5f) * size * 1.25f;
  // The first term leaves 4 percent of the area height under the panel; the second keeps the
  // centre at least 10 percent below the middle. With h = 480 and height = 172.5 they are -134.55
  // and -48, so the panel sits at -134.55. A height of 472.5 would give 15.45, and -48 is taken.
  const float y = std::min(0.04f * h + 0.5f * height - 0.5f * h, -0.1f * h);
  set_text(world, *text, wrapped, size);
  set_translation(world, *text, engine::Vec3(0.0f, y, 1.0f));
  set_sprite_size(world, *backdrop, width, height);
  // Depth 0.5 puts this backdrop over the options panel's at 0 and under the texts at 1.
  set_translation(world, *backdrop, engine::Vec3(0.0f, y, 0.5f));
}

void fps_line(engine::World& world, const OverlayClock& clock, bool show_fps, bool waiting,
              std::array<float, 2> area) {
  const std::optional<engine::Entity> text = single<FpsText>(world);
  if (!text) return;
  const bool shown = show_fps || waiting;
  set_visible(world, *text, shown);
  if (!shown || clock.frame_times.empty()) return;
  std::string line = show_fps ? frame_rate_line(clock.frame_times) : std::string();
  // The notice goes in front of the frame rate; with show_fps off it stands alone.
  if (waiting) line = std::string(kWaitingText) + line;
  const auto [w, h] = area;
  const float size = std::clamp(h / 48.0f, 9.0f, 28.0f);
  set_text(world, *text, line, size);
  // The text is pinned by its top right corner, a little inside the area's corner. At h = 480 the
  // size is 10, so y is 240 - 4 = 236.
  set_translation(world, *text, engine::Vec3(0.5f * w - 0.5f * size, 0.5f * h - 0.4f * size, 1.0f));
}

}  // namespace

// Turns the fitted frame from physical pixels into scaled units: a 1280 by 960 frame at scale 2
// gives 640 by 480. The floor of 0.1 keeps a zero or negative scale from breaking the division.
std::array<float, 2> overlay_area(std::uint32_t width, std::uint32_t height, float scale) {
  const Frame frame = fit_frame(width, height);
  const float s = std::max(scale, 0.1f);
  return {static_cast<float>(frame.width) / s, static_cast<float>(frame.height) / s};
}

// Wraps at spaces so that joined words stay shorter than kNetPageColumns characters. A single
// longer word is kept whole on its own line. Blank lines survive, and one final newline is dropped
// so that it does not add an empty line.
std::string wrap_page_text(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string> out;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string current;
    std::size_t length = 0;
    for (std::string_view word : split(line, ' ')) {
      const std::size_t word_length = char_count(word);
      // Leading spaces arrive as empty words and vanish here, because current stays empty until a
      // real word comes.
      if (current.empty()) {
        current = word;
        length = word_length;
      } else if (length + word_length + 1 < kNetPageColumns) {
        current += ' ';
        current += word;
        length += word_length + 1;
      } else {
        out.push_back(std::move(current));
        current = word;
        length = word_length;
      }
    }
    out.push_back(std::move(current));
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += out[i];
  }
  return joined;
}

// Averages the times before inverting them: 0.01 and 0.03 seconds give "50 fps  20.0 ms  (worst
// 30.0)". No times give an empty line.
std::string frame_rate_line(const std::deque<float>& times) {
  if (times.empty()) return {};
  float sum = 0.0f;
  float worst = 0.0f;
  for (float t : times) {
    sum += t;
    worst = std::max(worst, t);
  }
  const float mean = sum / static_cast<float>(times.size());
  // The floor avoids dividing by zero when all the times are 0, as when there is no Time resource.
  const float fps = 1.0f / std::max(mean, 0.000001f);
  return fmt::format("{:.0f} fps  {:.1f} ms  (worst {:.1f})", fps, mean * 1000.0f, worst * 1000.0f);
}

void update_overlay(engine::World& world, OverlayClock& clock,
                    std::chrono::steady_clock::time_point now) {
  const engine::Time* time = world.get_resource<engine::Time>();
  // Recorded before the early return below, so the history goes on growing, up to its limit, while
  // there is no window.
  clock.frame_times.push_back(time == nullptr ? 0.0f : time->delta_secs());
  while (clock.frame_times.size() > kFrameTimeCount) clock.frame_times.pop_front();

  bool waiting = false;
  if (const NetPlay* net = world.get_resource<NetPlay>(); net != nullptr && net->waiting_since) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - *net->waiting_since);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(waited);
    // Whole seconds and the rest are converted apart, so a long wait does not swallow the fraction
    // in float rounding.
    const float seconds =
        static_cast<float>(whole.count()) + static_cast<float>((waited - whole).count()) / 1e9f;
    waiting = seconds > kWaitingSeconds;
  }

  const engine::Window* window = single_primary_window(world);
  if (window == nullptr) return;
  const std::array<float, 2> area =
      overlay_area(window->physical_width(), window->physical_height(), window->scale_factor);

  const FrontEnd& front = world.resource<FrontEnd>();
  const InLevel* in_level = world.get_resource<InLevel>();
  // Network pages show outside a level and while no attract step is running; a missing InLevel
  // counts as outside.
  const bool netpage = (in_level == nullptr || !in_level->value) && !front.attract_step &&
                       network_page(front.menu.screen);
  const bool open = world.resource<client::enhance::SettingsPage>().open;
  const bool show_fps = world.resource<client::Settings>().show_fps;

  const bool active = open || show_fps || waiting || netpage;
  for (auto [camera] : world.query<engine::Mut<engine::Camera>, engine::With<OverlayCamera>>()) {
    // Compared through read() first, so the camera is written only when its state flips.
    if (camera.read().active != active) camera->active = active;
  }
  options_panel(world, open, area);
  net_page(world, netpage, area);
  fps_line(world, clock, show_fps, waiting, area);
}

}  // namespace zef::play
