/*
 * Applies one JSON test action to the running game. run_test_action looks for the known keys in a
 * fixed order and hands each value to a Runner method, which checks its form before it changes the
 * game or calls one of the HarnessOps. One action may hold several keys; they run in the order of
 * the code and not in that of the JSON text, so save and dump come after the changes made beside
 * them. Failures go into the single error_line, where a later one replaces an earlier one.
 */
#include "zef/client/app/test_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::play {

namespace {

using nlohmann::json;
namespace pf = core::player_field;

constexpr std::size_t kLastPlayer = 3;
constexpr std::int32_t kWaitingAtExit = 4;  // play state
constexpr std::uint64_t kLastWorld = 13;
constexpr std::size_t kCoins = 2312;  // i32: the player's secret coins
constexpr std::int32_t kCoinWorld = 12;
constexpr std::uint64_t kSaveSlots = 8;
constexpr std::size_t kProfileSize = 4212;
constexpr std::size_t kEnemyPosition = 64;  // f32 x3 of the enemy record
constexpr float kSpawnAbove = 2.0F;
constexpr double kSpawnDz = 8.0;
// The reconnect length of a disconnect without its own.
constexpr std::uint64_t kDefaultReconnectAfter = 120;

std::optional<float> as_f32(const json& v) {
  // The unsigned test has to come first: is_number_integer is true for unsigned numbers too, and a
  // value above the signed maximum would be read wrongly by the signed branch.
  if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
  if (v.is_number_float()) return static_cast<float>(v.get<double>());
  return std::nullopt;
}

std::optional<double> as_f64(const json& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  if (v.is_number_float()) return v.get<double>();
  return std::nullopt;
}

// A signed integer, or an unsigned one up to the largest signed value.
std::optional<std::int64_t> as_i64(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> as_u64(const json& v) {
  // The parser stores whole numbers without a minus sign as unsigned, so 3 passes here, while -3
  // and 3.0 do not.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  return std::nullopt;
}

// Entries the reader refuses are dropped and the later ones move up: with as_u64, [1, -2, 3]
// becomes 1, 3. The callers' size checks see the shortened list. Anything but an array gives an
// empty one.
template <class T, class Read>
std::vector<T> numbers(const json& v, Read read) {
  std::vector<T> out;
  if (!v.is_array()) return out;
  for (const json& e : v) {
    if (const auto n = read(e)) out.push_back(*n);
  }
  return out;
}

const json* member(const json& action, const char* key) {
  const auto it = action.find(key);
  return it == action.end() ? nullptr : &*it;
}

// Saturating conversions: not-a-number gives 0.
std::uint64_t to_u64(double v) {
  // Written as a negated comparison so that not-a-number lands here together with zero and the
  // negatives.
  if (!(v > 0.0)) return 0;
  // This is 2 to the power of 64, the first value that no longer fits. Casting it or anything
  // larger would be undefined, so 1e30 gives the maximum, while 2.9 is cut to 2.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}
std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  // The clamp comes before the cast because a cast out of range is undefined: 3e9 becomes
  // 2147483647.
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}
std::uint32_t to_u32(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

class Runner {
 public:
  Runner(core::Game& game, ActionTargets& targets, const HarnessOps& ops)
      : game_(game), targets_(targets), ops_(ops) {}

  void fail(std::string_view name, const std::string& error) {
    targets_.error_line = "TEST " + std::string(name) + ": " + error;
  }

  float facing() const { return game_.players[0].f32_at(pf::kFacingYaw); }

  void teleport(const json& v) {
    const auto n = numbers<float>(v, as_f32);
    if (n.size() < 3) return;
    const auto error = ops_.place_player_at(game_, 0, {n[0], n[1], n[2]}, facing());
    if (error && n.size() == 3) fail("teleport", *error);
  }

  void gather(const json& v) {
    if (!v.is_array()) return;
    // Read once before the loop, so all the gathered players are sent to the same spot.
    const core::Vec3 at = core::record::read_vec3(game_.players[0], pf::kTranslation);
    for (const std::uint64_t slot : numbers<std::uint64_t>(v, as_u64)) {
      // Player 0 is the one the others are gathered around, and slots above 3 have no player: [0,
      // 2, 7] moves player 2 alone.
      if (slot == 0 || slot > kLastPlayer) continue;
      const std::int32_t state = game_.players[slot].i32_at(pf::kPlayState);
      if (state != core::play_state::kInPlay && state != kWaitingAtExit) continue;
      // The placement point is shared by the whole game, so it is saved before the two calls and
      // put back after them. That happens before the error test, so a failed join leaves it
      // unchanged too.
      const core::PlacementPoint placement = game_.player_state.placement;
      core::StepError error = ops_.place_player_at(game_, slot, at, facing());
      if (!error) error = ops_.place_joining_player(game_, slot);
      game_.player_state.placement = placement;
      if (error) return fail("gather", *error);
    }
  }

  void health(const json& action, const json& v) {
    const auto h = as_f32(v);
    if (!h) return;
    std::size_t player = 0;
    if (const json* p = member(action, "player")) {
      // A number above 3 is taken as player 3. A missing or unfit number leaves player 0.
      if (const auto n = as_u64(*p))
        player = static_cast<std::size_t>(std::min<std::uint64_t>(*n, kLastPlayer));
    }
    game_.players[player].set_f32(pf::kHealth, *h);
  }

  void turbo(const json& v) {
    if (const auto t = as_f32(v)) game_.players[0].set_f32(pf::kTurbo, *t);
  }

  void potions(const json& v) {
    const auto n = as_i64(v);
    // A count outside the range is ignored and not clamped, so the stored count stays within the
    // slots.
    if (!n || *n < 0 || *n > static_cast<std::int64_t>(pf::kPotionSlotCount)) return;
    game_.players[0].set_i32(pf::kPotions, static_cast<std::int32_t>(*n));
  }

  void gold(const json& v) {
    if (const auto g = as_i64(v))
      game_.players[0].set_i32(pf::kGold, static_cast<std::int32_t>(*g));
  }

  // Player 0's experience, as a long play would have it.
  void exp(const json& v) {
    if (const auto x = as_i64(v); x && *x >= 0 && *x <= std::numeric_limits<std::int32_t>::max()) {
      game_.players[0].set_i32(pf::kExperience, static_cast<std::int32_t>(*x));
    }
  }

  void boss_kill(const json& v) {
    // Does nothing once the boss is dead, so the action can be repeated without a second kill.
    if (!v.is_boolean() || !v.get<bool>() || game_.globals.boss_is_dead != 0) return;
    if (auto r = ops_.kill_boss(game_); !r) fail("boss_kill", r.error());
  }

  void critter_kill(const json& v) {
    const auto n = as_u64(v);
    if (!n) return;
    if (auto r = ops_.kill_critter(game_, *n); !r) fail("critter_kill", r.error());
  }

  void next_coin(const json& v) {
    const auto n = as_i64(v);
    // The value is the number of coins wanted: with 5 held, 5 does nothing and 6 moves the player
    // on to the next coin.
    if (!n || game_.globals.cur_world != kCoinWorld ||
        static_cast<std::int64_t>(game_.players[0].i32_at(kCoins)) >= *n) {
      return;
    }
    const auto position = ops_.next_coin_position(game_);
    if (!position) return fail("next_coin", position.error());
    // An empty position inside a successful result is no error; there is just nowhere to go.
    if (!*position) return;
    if (const auto error = ops_.place_player_at(game_, 0, **position, facing())) {
      fail("next_coin", *error);
    }
  }

  void damage_item(const json& v) {
    const auto n = numbers<double>(v, as_f64);
    if (n.size() < 2) return;
    // A huge index saturates and does not wrap, so the bounds test below still catches it.
    const std::uint64_t index = to_u64(n[0]);
    if (index >= game_.items.instances.size()) return;
    const auto amount = static_cast<float>(n[1]);
    const std::uint32_t flags = n.size() > 2 ? to_u32(n[2]) : 0;
    if (auto r = ops_.damage_item(game_, amount, static_cast<std::size_t>(index), flags, 0); !r) {
      fail("damage_item", r.error());
    }
  }

  void spawn(const json& v) {
    const auto n = numbers<double>(v, as_f64);
    if (n.size() < 3) return;
    const core::Vec3 base = core::record::read_vec3(game_.players[0], pf::kTranslation);
    // The fourth and fifth numbers are offsets from player 0. Without them the enemy is asked for
    // at the player's x and 8 further along z.
    const double dx = n.size() > 3 ? n[3] : 0.0;
    const double dz = n.size() > 4 ? n[4] : kSpawnDz;
    const core::Vec3 at{base[0] + static_cast<float>(dx), base[1],
                        base[2] + static_cast<float>(dz)};
    const auto slot = ops_.spawn_enemy(game_, 1.0F, at, to_i32(n[0]), to_i32(n[1]),
                                       core::Vec3{0.0F, 0.0F, -1.0F}, to_i32(n[2]), 0, 1);
    if (!slot) return fail("spawn", slot.error());
    // A negative slot means that no enemy was made, which is not reported as an error.
    if (*slot < 0) return;
    const auto& enemy = game_.enemies.records.at(static_cast<std::size_t>(*slot));
    const core::Vec3 e = core::record::read_vec3(enemy, kEnemyPosition);
    // Keeps the x and z the enemy has after spawning, but takes its height from the player: with
    // the player at height 10 it is placed at 12.
    const core::Vec3 target{e[0], base[1] + kSpawnAbove, e[2]};
    if (auto r = ops_.try_place_enemy(game_, target, core::Vec3{}, static_cast<std::size_t>(*slot));
        !r) {
      fail("spawn", r.error());
    }
  }

  void disconnect(const json& action, const json& v) {
    const auto port = as_u64(v);
    if (!port) return;
    std::uint64_t after = kDefaultReconnectAfter;
    // A length that is not an unsigned number falls back to the default as well.
    if (const json* r = member(action, "reconnect_after")) after = as_u64(*r).value_or(after);
    start_disconnect(targets_.harness, *port, after);
  }

  void save(const json& v) {
    const auto s = as_u64(v);
    if (!s) return;
    if (auto prepared = ops_.prepare_save(game_); !prepared) fail("save", prepared.error());
    const auto profile = game_.players[0].range(pf::kWorkingProfile, kProfileSize);
    // Slots 1 to 8 hold the saves of the front end's slots 0 to 7.
    const bool written = *s < kSaveSlots && targets_.saves != nullptr &&
                         core::save::write_slot(*targets_.saves, static_cast<std::uint32_t>(*s + 1),
                                                "", std::vector(profile.begin(), profile.end()))
                             .has_value();
    // One message covers a slot out of range, missing save storage and a failed write.
    if (!written) {
      targets_.error_line = "TEST save failed";
      return;
    }
    // Both marks are set only after the write has succeeded.
    game_.players[0].set_u8(core::pselect::word::kSavedFlag, 1);
    targets_.saved = true;
  }

  // The screen saver's idle count, as after that many vertical blanks
  // without a change of the pads: the saver starts once it reaches its
  // limit, a wait of minutes a test skips.
  void saver_idle(const json& v) {
    if (const auto n = as_i64(v)) {
      game_.saver.idle = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(*n, 0, std::numeric_limits<std::int32_t>::max()));
    }
  }

  // The level flow ends the level into world w, level l, as on F9.
  void enter(const json& v) {
    const auto n = numbers<std::uint64_t>(v, as_u64);
    // Entries of the wrong kind were dropped by numbers, so [1, "a"] fails the size test here.
    if (n.size() != 2 || n[0] > kLastWorld || n[1] > 0xFF)
      return fail("enter", "not [world, level]");
    // The world goes above the low byte and the level into it: [3, 2] gives 0x0302. The limit of
    // 0xFF above keeps the level out of the world's bits.
    targets_.harness.enter = static_cast<std::int32_t>((n[0] << 8) | n[1]);
  }

  void dump(const json& v) {
    if (!v.is_string() || !targets_.harness.state_out) return;
    write_dump(*targets_.harness.state_out, v.get_ref<const std::string&>(), game_, targets_.dump);
  }

 private:
  core::Game& game_;
  ActionTargets& targets_;
  const HarnessOps& ops_;
};

}  // namespace

void run_test_action(const json& action, core::Game& game, ActionTargets& targets,
                     const HarnessOps& ops) {
  if (!action.is_object()) return;
  Runner run(game, targets, ops);
  if (const json* v = member(action, "teleport")) run.teleport(*v);
  if (const json* v = member(action, "gather")) run.gather(*v);
  if (const json* v = member(action, "health")) run.health(action, *v);
  if (const json* v = member(action, "turbo")) run.turbo(*v);
  if (const json* v = member(action, "potions")) run.potions(*v);
  if (const json* v = member(action, "gold")) run.gold(*v);
  if (const json* v = member(action, "exp")) run.exp(*v);
  if (const json* v = member(action, "boss_kill")) run.boss_kill(*v);
  if (const json* v = member(action, "critter_kill")) run.critter_kill(*v);
  if (const json* v = member(action, "next_coin")) run.next_coin(*v);
  if (const json* v = member(action, "damage_item")) run.damage_item(*v);
  if (const json* v = member(action, "spawn")) run.spawn(*v);
  if (const json* v = member(action, "disconnect")) run.disconnect(action, *v);
  if (const json* v = member(action, "save")) run.save(*v);
  if (const json* v = member(action, "saver_idle")) run.saver_idle(*v);
  if (const json* v = member(action, "enter")) run.enter(*v);
  if (const json* v = member(action, "dump")) run.dump(*v);
}

}  // namespace zef::play
