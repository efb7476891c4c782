/*
 * Turns the current UI state into one line of text and appends it to a trace file, but only on
 * frames where that text changed. trace_ui runs once per frame: it gathers optional resources from
 * the world, ui_line formats them, and play_part adds the play state. UiTrace carries what must
 * last between frames: the cached path, the frame count, the exit reader's position and the last
 * line written.
 */
#include "zef/client/app/ui_trace.hpp"

#include <fmt/format.h>

#include <fstream>

#include "zef/client/app/resources.hpp"
#include "zef/client/menu/screen.hpp"

namespace zef::play {
namespace {

// The play state's part of the line.
std::string play_part(const PlayState& play) {
  // Active parts join in this fixed order with '+', so an open shop over the map gives "shop+map
  // world 1 level 2". The order must stay stable, because a reordered line would count as a
  // change.
  std::string parts;
  const auto add = [&](bool active, std::string_view name) {
    if (!active) return;
    if (!parts.empty()) parts += '+';
    parts += name;
  };
  add(play.select.has_value(), "select");
  add(play.shop.has_value(), "shop");
  add(play.level_map.has_value(), "map");
  add(play.movie_request.has_value(), "movie");
  add(play.message_box.has_value(), "message_box");
  add(play.flyby_state.has_value(), "flyby");
  add(play.game.saver.active != 0, "saver");
  const auto& globals = play.game.globals;
  std::string out =
      fmt::format("{} world {} level {}", parts, globals.cur_world, globals.cur_level);
  if (play.error_line) out += fmt::format(" | ERROR {}", *play.error_line);
  if (!play.game.step_errors.empty()) {
    std::string joined;
    for (const auto& [key, count] : play.game.step_errors) {
      if (!joined.empty()) joined += "; ";
      joined += key;
    }
    out += fmt::format(" | UNSUPPORTED {}", joined);
  }
  return out;
}

// A step that is a flyby does not count as running attract mode here.
bool attract_running(const FrontEnd& front) {
  return front.attract_step &&
         !std::holds_alternative<attract_step::FlybyStep>(front.attract_step->kind);
}

}  // namespace

std::string ui_line(const UiView& view) {
  // A null pointer means the resource is absent, which differs from a present value of false.
  const char* level = view.in_level == nullptr ? "none" : (*view.in_level ? "playing" : "ended");
  std::string line =
      fmt::format("{} paused={} {} | {}", level, view.paused,
                  view.front != nullptr ? client::menu::text_form(view.front->menu.screen) : "",
                  view.play != nullptr ? play_part(*view.play) : "");
  if (view.front != nullptr && view.front->ending.running()) {
    line += fmt::format(" | ending finish {}{}", view.front->ending.finish,
                        view.front->ending.burn ? " burn" : "");
  }
  if (view.overlay_open) line += " | overlay";
  if (view.front != nullptr && attract_running(*view.front)) {
    line += view.attract_icon ? " | attract icon" : " | attract";
  }
  return line;
}

void trace_ui(engine::World& world, UiTrace& trace, const EnvLookup& env) {
  // The environment is looked up on the first call only, so later changes to the variable have no
  // effect.
  if (!trace.read) {
    trace.read = true;
    trace.path = env("ZEF_UI_TRACE");
  }
  // Frames count from 1 even when no path is set.
  trace.frame += 1;
  if (!trace.path) return;

  bool exit = false;
  if (const auto* exits = world.get_resource<engine::Messages<engine::AppExit>>()) {
    exit = !trace.exits.read(*exits).empty();
  }
  std::string line = "exit";
  if (!exit) {
    const InLevel* in_level = world.get_resource<InLevel>();
    const MenuFlags* flags = world.get_resource<MenuFlags>();
    const auto* page = world.get_resource<client::enhance::SettingsPage>();
    const MenuIcon* icon = world.get_resource<MenuIcon>();
    line = ui_line({.front = world.get_resource<FrontEnd>(),
                    .in_level = in_level != nullptr ? &in_level->value : nullptr,
                    .paused = flags != nullptr && flags->paused,
                    .play = world.get_resource<PlayState>(),
                    .overlay_open = page != nullptr && page->open,
                    .attract_icon = icon != nullptr && icon->shown});
  }
  // The comparison leaves out the frame number, which would otherwise make every line differ.
  if (line == trace.last_line) return;
  trace.last_line = line;
  // Opening in append mode for each change closes the file again on return, so written lines do
  // not wait in a stream buffer.
  std::ofstream out(*trace.path, std::ios::app | std::ios::binary);
  out << trace.frame << ' ' << line << '\n';
}

}  // namespace zef::play
