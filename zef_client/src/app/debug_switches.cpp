/*
 * Applies the ZEF_DEBUG_ environment switches to a running game at set step numbers. drive_step
 * calls run_debug_switches after each tick with the raised update counter; each switch is looked
 * up, split and parsed, and a text that does not parse leaves the game alone or falls back to a
 * default step. The parse_debug_ functions hold the number rules and are strict: the whole text
 * must be a number in range. Lines to print are returned to the caller, while a hint request and
 * errors go through the targets.
 */
#include "zef/client/app/debug_switches.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zef/base/float_text.hpp"
#include "zef/base/text.hpp"
#include "zef/client/app/driver_utils.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/services.hpp"

namespace zef::play {

namespace {

namespace pf = core::player_field;

// The steps at which the one-shot switches act.
constexpr std::uint64_t kEarlyStep = 60;
constexpr std::uint64_t kLateStep = 600;
constexpr std::uint64_t kFxEvery = 10;
constexpr std::uint64_t kBossKillEvery = 60;
// Hints below this step count as unparsable.
constexpr std::uint64_t kFirstHintStep = 2;
constexpr std::int32_t kSaverFull = 36000;
constexpr std::int32_t kShieldKind = 6;
constexpr std::int32_t kWeaponKind = 5;
constexpr std::size_t kPowerSlotSize = 16;

// Splits at the first colon.
std::optional<std::pair<std::string_view, std::string_view>> two_parts(std::string_view text) {
  // Only the first colon separates, so any later one stays in the second part: \"a:b:c\" gives
  // \"a\" and \"b:c\", and the number parsers then refuse the rest.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Empty parts are kept, and there is at least one part even for an empty text: \"5::2\" yields
// three, the middle one empty. Callers depend on this when they test the number of parts.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t next = text.find(at, from);
    // For the last part next is npos, and substr cuts the oversized count down to what is left.
    parts.push_back(text.substr(from, next - from));
    if (next == std::string_view::npos) return parts;
    from = next + 1;
  }
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlank);
  // A text of blanks alone has no first character to keep, and the subtraction below would have no
  // meaning for it.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

void set_power_slot(core::PlayerRecord& record, std::size_t slot, float seconds, std::int32_t kind,
                    std::uint32_t flags) {
  // Each slot is 16 bytes: seconds, kind, a float set to zero, and flags. Slot 1 therefore starts
  // 16 bytes after slot 0, and the whole slot is overwritten, whatever power it held.
  const std::size_t at = pf::kInventory + kPowerSlotSize * slot;
  record.set_f32(at, seconds);
  record.set_i32(at + 4, kind);
  record.set_f32(at + 8, 0.0F);
  record.set_u32(at + 12, flags);
}

}  // namespace

std::optional<std::uint64_t> parse_debug_u64(std::string_view text) {
  return parse_limit(text);
}

std::optional<std::uint32_t> parse_debug_u32(std::string_view text) {
  const auto v = parse_limit(text);
  // Checked in 64 bits before narrowing, so 4294967296 is refused and does not wrap to 0.
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<std::int32_t> parse_debug_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // One sign has been taken off by now. A second one is refused here, so \"+-5\" fails no matter
  // what parse_limit would make of it.
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  const auto magnitude = parse_limit(text);
  // The negative range reaches one further: -2147483648 is accepted while 2147483648 is not. The
  // negation is done in 64 bits, where it cannot overflow.
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  if (!magnitude || *magnitude > limit) return std::nullopt;
  const auto wide = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -wide : wide);
}

std::optional<std::uint32_t> parse_debug_hex(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Both cases, no sign; more than eight significant digits is out of range.
  std::uint32_t value = 0;
  // from_chars takes no 0x prefix: on \"0x10\" it reads the 0 and stops at the x, so the end test
  // fails. Callers that allow the prefix must strip it first, as ZEF_DEBUG_HELP does.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> parse_debug_float(std::string_view text) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  // from_chars knows a minus but no plus, so the plus is removed by hand and another sign behind
  // it is refused.
  if (text.empty() || (plus && (text[0] == '+' || text[0] == '-'))) return std::nullopt;
  float value = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string> run_debug_switches(core::Game& game, std::uint64_t n, DebugTargets targets,
                                            const EnvLookup& env, const HarnessOps& ops) {
  std::vector<std::string> lines;
  core::PlayerRecord& p0 = game.players[0];
  // Moves player 0 without turning it: the yaw passed along is the one the record holds at the
  // moment of the call.
  const auto place = [&](const core::Vec3& at) {
    return ops.place_player_at(game, 0, at, p0.f32_at(pf::kFacingYaw));
  };

  if (n == kEarlyStep) {
    if (auto v = text_switch(env, "ZEF_DEBUG_HELP")) {
      std::string_view text = *v;
      while (text.starts_with("0x")) text.remove_prefix(2);
      if (const auto id = parse_debug_hex(text)) core::mod::new_help_at_player(game, *id, 0);
    }
  }
  if (auto v = text_switch(env, "ZEF_DEBUG_EXP")) {
    if (const auto parts = two_parts(*v)) {
      const auto exp = parse_debug_i32(parts->first);
      const auto step = parse_debug_u64(parts->second);
      // Acts in the one step whose number matches, so the player goes on gaining experience
      // normally afterwards. The level is derived from the same number, so that the two fields
      // agree.
      if (exp && step && n == *step) {
        p0.set_i32(pf::kExperience, *exp);
        p0.set_i32(pf::kLevel, core::player_class::level_from_exp(*exp));
      }
    }
  }
  if (auto v = text_switch(env, "ZEF_DEBUG_HINTS")) {
    const auto step = parse_debug_u64(*v);
    // A step of 0 or 1, or a text that is no number, asks for the hints at step 60; \"200\" asks
    // at step 200.
    const std::uint64_t at = step && *step >= kFirstHintStep ? *step : kEarlyStep;
    if (n == at) targets.hint_request = true;
  }
  if (n == kEarlyStep) {
    if (auto v = text_switch(env, "ZEF_DEBUG_GOTIT")) {
      if (const auto parts = two_parts(*v)) {
        const auto a = parse_debug_i32(parts->first);
        const auto b = parse_debug_i32(parts->second);
        if (a && b) core::mod::queue_pickup_notice(game, 0, *a, *b);
      }
    }
  }
  if (n == kLateStep) {
    if (auto v = text_switch(env, "ZEF_DEBUG_SHIELD")) {
      if (const auto parts = two_parts(*v)) {
        const auto flags = parse_debug_hex(parts->first);
        const auto seconds = parse_debug_float(parts->second);
        if (flags && seconds) set_power_slot(p0, 0, *seconds, kShieldKind, *flags);
      }
    }
    if (auto v = text_switch(env, "ZEF_DEBUG_POWERUP")) {
      const auto parts = split(*v, ':');
      if (parts.size() == 3) {
        const auto kind = parse_debug_i32(parts[0]);
        const auto flags = parse_debug_hex(parts[1]);
        const auto seconds = parse_debug_float(parts[2]);
        if (kind && flags && seconds) set_power_slot(p0, 1, *seconds, *kind, *flags);
      }
    }
    if (auto v = text_switch(env, "ZEF_DEBUG_SAVER")) {
      if (const auto saver = parse_debug_i32(*v)) {
        // The countdown is set to 36000 less the given number: 300 leaves 35700. The subtraction
        // is unsigned because a large negative number would overflow a signed one.
        ops.set_saver_countdown(game,
                                static_cast<std::int32_t>(static_cast<std::uint32_t>(kSaverFull) -
                                                          static_cast<std::uint32_t>(*saver)));
      }
    }
  }
  // The step is tested first, so the environment is consulted just on multiples of 10. With no
  // live effects no line is produced.
  if (n % kFxEvery == 0 && env("ZEF_DEBUG_FX")) {
    if (const auto names = live_effect_names(game); !names.empty()) {
      std::string line = fmt::format("FX {}", n);
      for (const std::string& name : names) line += " " + name;
      lines.push_back(std::move(line));
    }
  }
  if (n == kLateStep) {
    if (auto v = text_switch(env, "ZEF_DEBUG_WEAPON")) {
      if (const auto parts = two_parts(*v)) {
        const auto type = parse_debug_u32(parts->first);
        const auto seconds = parse_debug_float(parts->second);
        if (type && seconds) {
          // A copy, so the table handed over stays as it is while give_power_up changes the game.
          const core::ClassData weapons = game.class_data[0];
          if (const auto error = core::pickups::give_power_up(game, 0.0F, *seconds, 0, kWeaponKind,
                                                              *type, weapons)) {
            targets.error_line = "ZEF_DEBUG_WEAPON: " + *error;
          }
          const auto fx = ops.weapon_throw_fx(game);
          lines.push_back(fmt::format("ZEF_DEBUG_WEAPON: type {} for {} s; WeapThrowFx [{}]", *type,
                                      display_float(*seconds), fmt::join(fx, ", ")));
        }
      }
    }
  }
  if (auto v = text_switch(env, "ZEF_DEBUG_BOSS_KILL")) {
    const auto s = parse_debug_u64(*v);
    // n >= s comes before the unsigned subtraction, which would wrap otherwise. With s = 100 the
    // kill is tried at 100, 160, 220 and so on for as long as the boss is not marked dead.
    if (s && n >= *s && (n - *s) % kBossKillEvery == 0 && game.globals.boss_is_dead == 0) {
      const auto outcome = ops.kill_boss(game);
      lines.push_back(fmt::format("ZEF_DEBUG_BOSS_KILL at {}: {}", *s,
                                  outcome ? fmt::format("Ok({})", *outcome)
                                          : fmt::format("Err({})", debug_quoted(outcome.error()))));
    }
  }
  if (n == kLateStep) {
    if (auto v = text_switch(env, "ZEF_DEBUG_TELEPORT")) {
      std::vector<float> numbers;
      for (const std::string_view item : split(*v, ',')) {
        // Blanks are trimmed because parse_debug_float accepts none, so \"1, 2, 3\" works as well
        // as \"1,2,3\".
        if (const auto f = parse_debug_float(trim(item))) numbers.push_back(*f);
      }
      if (numbers.size() == 3) {
        if (const auto error = place({numbers[0], numbers[1], numbers[2]})) {
          targets.error_line = "teleport: " + *error;
        }
      }
    }
  }
  return lines;
}

}  // namespace zef::play
