/*
 * Keeps a model on each player's power-up and familiar roots in step with the player record.
 * powerup_model and familiar_model name the tree a player should have; place_powerup_trees and
 * place_familiars compare that with the name stored on the root, step the tree's clock when it is
 * unchanged, and otherwise clear the root and build it anew. Structural changes go through a
 * command queue that is applied after the loop over the roots, so the world holds the new children
 * only from then on. Power-up models about to run out are also faded through LookOverrides, once
 * their children exist.
 */
#include "zef/client/scene/powerup_trees.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/client/present/material_overrides.hpp"
#include "zef/core/game/setup/setup_anim.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kPowerWord = 308;
constexpr std::size_t kBossWord = 312;
constexpr std::size_t kMotion = 480;  // i32
constexpr std::size_t kTimers = 324;  // eight entries of 16 bytes
constexpr std::size_t kTimerSize = 16;
constexpr std::size_t kTimerCount = 8;
constexpr std::uint32_t kShieldMotion = 22;
constexpr const char* kPowerups = "POWERUPS";
constexpr std::size_t kLevel = 10944;  // i32
constexpr std::uint32_t kInPlayMode = 0x4010;
constexpr std::size_t kFamiliarOffset = 356;  // f32 x3 in the class record

struct Row {
  std::size_t word;
  std::uint32_t bit;
  const char* name;
  const char* package;
  PowerupKind kind;
};

// The order is the priority: powerup_model takes the first row whose bit is set, so a player with
// both 0x80 and 0x1 in the boss word gets PHOENIX and not WINGS. The closing row has no name and
// is passed over.
constexpr std::array<Row, 6> kRows = {{
    {kBossWord, 0x80, "PHOENIX", kPowerups, PowerupKind::Node},
    {kBossWord, 0x10, "HEAD_BREATHEF", kPowerups, PowerupKind::Head},
    {kBossWord, 0x20, "HEAD_BREATHEA", kPowerups, PowerupKind::Head},
    {kBossWord, 0x40, "HEAD_BREATHEE", kPowerups, PowerupKind::Head},
    {kBossWord, 0x1, "WINGS", kPowerups, PowerupKind::Wings},
    {0, 0, nullptr, nullptr, PowerupKind::Node},
}};

const char* kind_name(PowerupKind kind) {
  switch (kind) {
    case PowerupKind::Node:
      return "Node";
    case PowerupKind::Head:
      return "Head";
    case PowerupKind::Wings:
      return "Wings";
  }
  return "";
}

// A rebuild starts from an empty entity: no children, tree or clock.
void clear_model(engine::Commands& commands, engine::Entity e) {
  despawn_children(commands, e);
  commands.entity(e).remove<EffectTree>();
  commands.entity(e).remove<TreeClock>();
}

// One clock step; the pose stays when the clock gives none.
void advance(TreeClock& clock, EffectTree& effect, std::uint32_t sequence, std::uint32_t mode,
             const core::Game& game) {
  if (auto pose = advance_tree_clock(clock, sequence, mode, game.globals.atime,
                                     game.globals.anim_time_scale)) {
    effect.pose = pose;
  }
}

}  // namespace

// Picks at most one model per player. POJO beats everything, then the active shield, which needs
// both its power bit and motion 22, then the rows of kRows in order. No match gives an empty
// result, which the caller treats as a root to clear and hide.
std::optional<PowerupModel> powerup_model(const core::PlayerRecord& player) {
  const std::uint32_t w312 = player.u32_at(kBossWord);
  if ((w312 & 0x400) != 0) return PowerupModel{"POJO", kPowerups, PowerupKind::Node};
  if ((player.u32_at(kPowerWord) & 0x200000) != 0 &&
      player.i32_at(kMotion) == static_cast<std::int32_t>(kShieldMotion)) {
    return PowerupModel{"FW_SHLD_ACTIVE", "WEAPONS", PowerupKind::Node};
  }
  for (const Row& row : kRows) {
    if (row.name != nullptr && (player.u32_at(row.word) & row.bit) != 0) {
      return PowerupModel{row.name, row.package, row.kind};
    }
  }
  return std::nullopt;
}

// Turns the time left on the longest-running matching timer into an opacity. No value comes back
// when no timer matches or when one or more is left, so the model then keeps its full look. A
// timer of 0.5 gives j = 64 and a result of 0.5, and a timer of 0 never counts.
std::optional<float> powerup_fade(const core::PlayerRecord& player) {
  float m = -1.0f;
  for (std::size_t k = 0; k < kTimerCount; ++k) {
    const std::size_t at = kTimers + k * kTimerSize;
    const float value = player.f32_at(at);
    if (value == 0.0f) continue;
    const std::uint32_t kind = player.u32_at(at + 4);
    const std::uint32_t flags = player.u32_at(at + 12);
    // The largest value wins, so overlapping timers of 0.4 and 3.0 give 3.0 and no fade starts
    // while the longer one still runs.
    if (((kind == 9 && (flags & 0x4F1) != 0) || (kind == 6 && (flags & 0x200000) != 0)) &&
        value > m) {
      m = value;
    }
  }
  if (!(m >= 0.0f && m < 1.0f)) return std::nullopt;
  const std::int32_t i = std::clamp(saturating_cast<std::int32_t>((1.0f - m) * 255.0f), 0, 255);
  // The factor scales 0..255 down to 0..128, and the division by 128 below brings that to 0..1, so
  // the opacity moves in steps of 1/128.
  const std::int32_t j = saturating_cast<std::int32_t>(static_cast<float>(255 - i) * 0.501961f);
  return static_cast<float>(j) * 0.0078125f;
}

// Builds the pair of components that animates one named tree, without touching the world. The
// result is empty when the package is not loaded, has no animation data or has no tree of that
// name; callers then leave the root without a clock and its parts are not animated.
std::optional<std::pair<EffectTree, TreeClock>> tree_clock_bundle(
    const PackageMap& packages, std::string_view package, std::string_view tree,
    std::uint32_t trigger, std::uint32_t trigger2, float start) {
  const auto found = packages.find(std::string(package));
  if (found == packages.end() || !found->second.anim) return std::nullopt;
  const auto& trees = found->second.anim->trees;
  const auto at = std::find_if(trees.begin(), trees.end(),
                               [&](const formats::AnimTree& t) { return t.name == tree; });
  if (at == trees.end()) return std::nullopt;
  // The tree is remembered by its position in the package's list, so the index is good only for
  // that list in that order.
  const auto index = static_cast<std::size_t>(at - trees.begin());
  TreeClock clock;
  for (const core::SequenceWord& word : core::setup::node_words(trees, index)) {
    clock.sequences.push_back(core::setup::pack_sequence_word(word));
  }
  clock.channel = core::AnimChannel{};
  // Minus one is no valid sequence index, so the channel starts without claiming that one is
  // already running.
  clock.channel.sequence = -1;
  clock.channel.running_sequence = -1;
  clock.channel.flags = 0xFF;
  clock.channel.state = 0;
  clock.trigger = trigger;
  clock.trigger2 = trigger2;
  EffectTree effect;
  // A pose is present from the start, since advance keeps the old pose when the clock yields none.
  effect.pose = TreePose{0, 0.0f};
  effect.package = std::string(package);
  effect.tree = index;
  effect.start = start;
  effect.bounded = 1;
  return std::pair{std::move(effect), std::move(clock)};
}

// The two values are running counts and not flags. Callers keep the last pair in the TreeClock and
// take a difference as a new event, so a count going from 3 to 4 triggers once and a steady 4 does
// not. The casts keep that comparison valid even for negative counts.
std::pair<std::uint32_t, std::uint32_t> visual_triggers(const core::Game& game,
                                                        std::uint64_t player) {
  ZEF_ASSERT(player < game.powerup_cues.size(),
             "visual trigger of player " + std::to_string(player));
  const core::PowerupCue& cue = game.powerup_cues[player];
  return {static_cast<std::uint32_t>(cue.count_a), static_cast<std::uint32_t>(cue.count_b)};
}

// Each root is tied to one player and one PowerupKind. The function runs in two phases: the loop
// steps or rebuilds every root and notes the fades, then the queue is applied and the fades are
// written to the children.
void place_powerup_trees(engine::World& world, const PowerupInputs& in, SpawnStores stores) {
  std::vector<std::pair<engine::Entity, PowerupTree>> trees;
  for (auto [e, tree] : world.query<engine::Entity, const PowerupTree&>()) {
    trees.emplace_back(e, tree);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  std::vector<std::pair<engine::Entity, float>> fades;
  for (const auto& [e, tree] : trees) {
    ZEF_ASSERT(tree.player < in.game.players.size(),
               "power-up tree of player " + std::to_string(tree.player));
    const core::PlayerRecord& record = in.game.players[tree.player];
    std::optional<PowerupModel> model = powerup_model(record);
    // A player has one model at a time but may have roots of several kinds. With WINGS chosen, a
    // Head root ends up with no model and is cleared and hidden.
    if (model && model->kind != tree.kind) model.reset();
    const std::optional<std::string> wanted =
        model ? std::optional<std::string>(model->name) : std::nullopt;
    const auto [trigger, trigger2] = visual_triggers(in.game, tree.player);
    // Two empty names are equal as well. The name is dereferenced below only when a clock and a
    // tree exist, and clear_model removes both when a model goes away.
    if (wanted == tree.name) {
      TreeClock* clock = world.get_mut<TreeClock>(e);
      EffectTree* effect = world.get_mut<EffectTree>(e);
      if (clock != nullptr && effect != nullptr) {
        // The old counts must be read before they are overwritten, because the choice of sequence
        // depends on what changed since the last run.
        const std::uint32_t old = clock->trigger;
        const std::uint32_t old2 = clock->trigger2;
        clock->trigger = trigger;
        clock->trigger2 = trigger2;
        std::uint32_t sequence = 0;
        bool restart = false;
        if (*wanted == "POJO") {
          // The cue's motion category and strong flag, unless the second
          // word moved on.
          const core::PowerupCue& cue = in.game.powerup_cues[tree.player];
          sequence = trigger2 == old2 ? static_cast<std::uint16_t>(cue.motion_category) : 2;
          restart = trigger2 == old2 ? cue.strong != 0 : true;
        } else if (trigger != old && clock->sequences.size() >= 2) {
          sequence = 1;
          restart = true;
        }
        // Mode 2 is passed on a restart and also whenever the clock's current is 0, so a fresh
        // event is not needed for it.
        const std::uint32_t mode = clock->current == 0 || restart ? 2 : 0;
        advance(*clock, *effect, sequence, mode, in.game);
      }
    } else {
      clear_model(commands, e);
      if (model) {
        std::vector<TreeNodeRecord> records =
            tree_node_records(in.packages, in.assets, model->package, model->name);
        if (std::getenv("ZEF_DEBUG_FX") != nullptr) {
          std::cerr << "PowerupTree " << tree.player << ' ' << kind_name(tree.kind) << ' '
                    << model->name << " in " << model->package << ": " << records.size()
                    << " parts";
          for (const TreeNodeRecord& r : records) {
            std::cerr << " [" << (r.node_index ? std::to_string(*r.node_index) : "-") << ' '
                      << r.parts.size() << ' ' << r.flags << ' ' << r.position[0] << ','
                      << r.position[1] << ',' << r.position[2] << ']';
          }
          std::cerr << '\n';
        }
        spawn_tree_nodes(commands, e, std::move(records), stores.materials, stores.variants,
                         stores.pending);
        // Starting the clock with the present counts keeps earlier events from firing on the new
        // model in the next run.
        if (auto bundle = tree_clock_bundle(in.packages, model->package, model->name, trigger,
                                            trigger2, in.game.globals.atime)) {
          commands.entity(e).insert(std::move(bundle->first), std::move(bundle->second));
        }
      }
      // Stored for an empty model too; without it the root would count as changed and be cleared
      // again on every run.
      world.get_mut<PowerupTree>(e)->name = wanted;
    }
    engine::set_visibility(world, e,
                           wanted ? engine::Visibility::kInherited : engine::Visibility::kHidden);
    // These are the children from before the queue is applied. A root that had none gets no fade
    // in the run that builds its model, and the next run picks it up.
    const engine::Children* children = world.get<engine::Children>(e);
    if (!wanted || children == nullptr || children->size() == 0) continue;
    if (const std::optional<float> alpha = powerup_fade(record)) fades.emplace_back(e, *alpha);
  }
  // Has to come before the fades, so that the lookup below finds the newly spawned children and
  // not the despawned ones.
  queue.apply(world);
  if (fades.empty() || world.get_resource<LookOverrides>() == nullptr) return;
  LookOverrides& looks = *world.get_resource_mut<LookOverrides>();
  for (const auto& [e, alpha] : fades) {
    const engine::Children* children = world.get<engine::Children>(e);
    if (children == nullptr) continue;
    for (const engine::Entity child : *children) {
      std::optional<float>& fade = looks.entries[child].fade;
      // Combines with a fade that is already there instead of replacing it: 0.5 on top of 0.5
      // leaves 0.25.
      fade = fade ? *fade * alpha : alpha;
    }
  }
}

// The higher threshold is tested first, since level 80 also passes the lower test. Level 29 has no
// familiar, 30 to 79 has FAMILIAR1, and 80 upwards has FAMILIAR2.
std::optional<std::string_view> familiar_model(std::int32_t level) {
  if (level >= 80) return "FAMILIAR2";
  if (level >= 30) return "FAMILIAR1";
  return std::nullopt;
}

// Reads three consecutive floats from the player's class record and stretches them by 1.2 from
// level 99 on, so a stored 2.0 becomes 2.4. An axis the record is too short for stays 0; all three
// need at least 368 bytes. The player must be a valid index, which place_familiars asserts
// beforehand.
std::array<float, 3> familiar_offset(const core::Game& game, std::uint64_t player) {
  const float factor = game.players[player].i32_at(kLevel) >= 99 ? 1.2f : 1.0f;
  const std::span<const std::uint8_t> record = game.class_data[player].raw_hex;
  std::array<float, 3> offset{};
  for (std::size_t axis = 0; axis < offset.size(); ++axis) {
    const std::size_t at = kFamiliarOffset + 4 * axis;
    if (record.size() >= at + 4) offset[axis] = core::ByteRecord(record).f32_at(at) * factor;
  }
  return offset;
}

// Follows the same compare, step or rebuild scheme as place_powerup_trees, but the model depends
// on level alone and comes from the character's own effects package. There is no fade pass.
void place_familiars(engine::World& world, const PowerupInputs& in,
                     const PlayerCharacters& characters, SpawnStores stores) {
  std::vector<std::pair<engine::Entity, Familiar>> familiars;
  for (auto [e, familiar] : world.query<engine::Entity, const Familiar&>()) {
    familiars.emplace_back(e, familiar);
  }
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  for (const auto& [e, familiar] : familiars) {
    ZEF_ASSERT(familiar.player < in.game.players.size(),
               "familiar of player " + std::to_string(familiar.player));
    const core::PlayerRecord& record = in.game.players[familiar.player];
    const std::optional<std::string_view> model = familiar_model(record.i32_at(kLevel));
    const std::optional<std::string> wanted =
        model ? std::optional<std::string>(*model) : std::nullopt;
    const auto [trigger, trigger2] = visual_triggers(in.game, familiar.player);
    if (wanted == familiar.name) {
      TreeClock* clock = world.get_mut<TreeClock>(e);
      EffectTree* effect = world.get_mut<EffectTree>(e);
      if (clock != nullptr && effect != nullptr) {
        // Compared before the stored count is replaced, so each change of the count asks for
        // sequence 1 once.
        const bool changed = trigger != clock->trigger;
        clock->trigger = trigger;
        advance(*clock, *effect, changed ? 1 : 0, changed ? 2 : 0, in.game);
      }
    } else {
      clear_model(commands, e);
      const auto& character = characters.slots[familiar.player];
      if (wanted && character) {
        const std::string& package = character->effects_package;
        std::vector<TreeNodeRecord> records =
            tree_node_records(in.packages, in.assets, package, *wanted);
        if (std::getenv("ZEF_DEBUG_FX") != nullptr) {
          std::cerr << "Familiar " << familiar.player << ' ' << *wanted << " in " << package << ": "
                    << records.size() << " parts; trees [";
          const auto found = in.packages.find(package);
          if (found != in.packages.end() && found->second.anim) {
            const char* comma = "";
            for (const formats::AnimTree& t : found->second.anim->trees) {
              std::cerr << comma << '"' << t.name << '"';
              comma = ", ";
            }
          }
          std::cerr << "]\n";
        }
        spawn_tree_nodes(commands, e, std::move(records), stores.materials, stores.variants,
                         stores.pending);
        if (auto bundle = tree_clock_bundle(in.packages, package, *wanted, trigger, trigger2,
                                            in.game.globals.atime)) {
          commands.entity(e).insert(std::move(bundle->first), std::move(bundle->second));
        }
      }
      world.get_mut<Familiar>(e)->name = wanted;
    }
    // Done on every run and not just after a rebuild, because the factor changes at level 99 while
    // the model name stays FAMILIAR2.
    const std::array<float, 3> offset = familiar_offset(in.game, familiar.player);
    if (engine::Transform* t = world.get_mut<engine::Transform>(e)) {
      t->translation = {offset[0], offset[1], offset[2]};
    }
    // Tests one byte at the start of the boss word; in a little-endian word this is the same 0x80
    // bit that selects PHOENIX. The familiar is only hidden and its clock still advances, so it
    // returns without a rebuild.
    const bool in_play_hidden =
        in.game.globals.game_mode == kInPlayMode && (record.u8_at(kBossWord) & 0x80) != 0;
    set_visibility(
        world, e,
        !wanted || in_play_hidden ? engine::Visibility::kHidden : engine::Visibility::kInherited);
  }
  queue.apply(world);
}

}  // namespace zef::play
