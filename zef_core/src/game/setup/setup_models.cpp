/*
 * Turns parsed animation trees into lookup tables and uses them to attach animations to enemy
 * rows. build_enemy_models fills the registry for one enemy type, and collect_tree_words fills the
 * maps keyed by tree name alone. load_enemy_anim then needs the registry's variant for a type and
 * level: it copies the action slots into the enemy record, installs a fresh channel and hands over
 * to start_enemy_anim. A row's state lives both in its record and in game.enemy_anims, and the two
 * must be updated together.
 */
#include "zef/core/game/setup/setup_models.hpp"

#include <algorithm>
#include <limits>

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/setup/setup_anim.hpp"

namespace zef::core {

// Slots 8-9 and 10-11 carry the same two names.
const std::array<std::string_view, kEnemyActions> kEnemyActionNames = {
    "READY",   "START",    "TAUNT",       "WALK",        "RUN",         "FLY",
    "HOVER",   "LANDING",  "WALKTOREADY", "READYTOWALK", "WALKTOREADY", "READYTOWALK",
    "ATTACK1", "ATTACK1R", "ATTACK2",     "ATTACK2R",    "ATTACK3",     "ATTACK3R",
    "ATTACK4", "ATTACK4R", "ATTACK5",     "ATTACK5R",    "RUNATTACK1",  "RUNATTACK2",
    "THROW1",  "THROW2",   "THROWF",      "ATTTOREADY",  "HIT1",        "HIT2",
    "HIT3",    "GETUP",    "DEATH"};

namespace setup {

namespace {

// Highest level whose tree name build_enemy_models looks for; variant_name has its letter suffixes
// up to this same level.
constexpr std::int32_t kModelLevels = 7;

bool has_skeletal_node(const formats::AnimTree& tree) {
  return std::ranges::any_of(
      tree.nodes, [](const formats::AnimNode& n) { return n.kind == formats::kSkeletalNode; });
}

std::int32_t node_count(const formats::AnimTree& tree) {
  return static_cast<std::int32_t>(tree.nodes.size());
}

// Maps each action to a sequence of the tree by name. Actions that share a name get the same
// sequence, and an action the tree lacks keeps its value-initialized slot.
std::array<ActionSlot, kEnemyActions> action_slots(const formats::AnimTree& tree) {
  std::vector<std::string_view> names;
  names.reserve(tree.sequences.size());
  for (const formats::AnimSequence& s : tree.sequences) names.emplace_back(s.name);
  std::array<ActionSlot, kEnemyActions> slots{};
  for (std::size_t k = 0; k < kEnemyActions; ++k) {
    const std::int32_t at = enemy_ai::first_named(names, kEnemyActionNames[k]);
    if (at >= 0) {
      slots[k] = ActionSlot{
          .sequence = at, .frame_count = tree.sequences[static_cast<std::size_t>(at)].frame_count};
    }
  }
  return slots;
}

}  // namespace

// The words keep the order of the tree's sequences, so a sequence number from action_slots indexes
// this list directly.
std::vector<SequenceWord> node_words(std::span<const formats::AnimTree> trees, std::size_t index) {
  ZEF_ASSERT(index < trees.size(),
             "animation tree " + std::to_string(index) + " of " + std::to_string(trees.size()));
  std::vector<SequenceWord> words;
  words.reserve(trees[index].sequences.size());
  for (const formats::AnimSequence& s : trees[index].sequences) {
    words.push_back(SequenceWord{.frame_count = s.frame_count,
                                 .ticks_per_frame = s.ticks_per_frame,
                                 .looping = s.looping,
                                 .flags = s.flags});
  }
  return words;
}

ModelEntry model_entry(std::span<const formats::AnimTree> trees, std::size_t index) {
  std::vector<SequenceWord> words = node_words(trees, index);
  return ModelEntry{.words = std::move(words),
                    .has_skeletal = has_skeletal_node(trees[index]),
                    .node_count = node_count(trees[index])};
}

bool has_enemy_type(const EnemyModels& models, std::int32_t type) {
  // The map is ordered by type, then level. Searching from the smallest possible level lands on
  // the type's first entry whatever its level, or on a later type if it has none.
  const auto first = models.variants.lower_bound({type, std::numeric_limits<std::int32_t>::min()});
  return first != models.variants.end() && first->first.first == type;
}

// Levels 4 to 7 take the letters A, B, S and F; other levels take their number. With base "X",
// level 2 gives "X2" and level 5 gives "XB". Level 0 gives the same name as level 1, matching the
// way load_enemy_anim treats it.
std::string variant_name(std::string_view base, std::int32_t level) {
  static constexpr std::array<char, 4> kLetters = {'A', 'B', 'S', 'F'};
  std::string name(base);
  if (level == 0) {
    name += '1';
  } else if (level >= 4 && level <= 7) {
    name += kLetters[static_cast<std::size_t>(level - 4)];
  } else {
    name += std::to_string(level);
  }
  return name;
}

// Works in two passes over the trees. The first records every tree under its type and name; the
// second picks out those named after the base and a level. Entries already in the registry under
// the same key are replaced, so among trees of equal name the last one counts.
void build_enemy_models(EnemyModels& registry, std::int32_t type, std::string_view base,
                        std::span<const formats::AnimTree> trees) {
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const formats::AnimTree& tree = trees[i];
    const TreeKey key{type, tree.name};
    // A tree without sequences is still recorded, with a value-initialized word.
    SequenceWord first{};
    if (!tree.sequences.empty()) {
      const formats::AnimSequence& s = tree.sequences.front();
      // Flags are cleared in this table, unlike in the words from node_words, which keep them.
      first = SequenceWord{.frame_count = s.frame_count,
                           .ticks_per_frame = s.ticks_per_frame,
                           .looping = s.looping,
                           .flags = 0};
    }
    registry.first_words.insert_or_assign(key, first);
    registry.tree_index.insert_or_assign(key, static_cast<std::uint32_t>(i));
    // Matches STATUE anywhere in the name, whereas generators are recognized by their prefix only.
    if (tree.name.find("STATUE") != std::string::npos) {
      registry.statue_models.insert_or_assign(key, model_entry(trees, i));
    }
    if (tree.name.starts_with("GEN_")) {
      registry.generator_models.insert_or_assign(key, model_entry(trees, i));
    }
  }

  for (std::size_t j = 0; j < trees.size(); ++j) {
    const formats::AnimTree& tree = trees[j];
    std::int32_t level = 0;
    // The search starts at 1, which leaves 0 free to mean that the name matches no level. Such
    // trees, statues and generators for instance, get no variant.
    for (std::int32_t l = 1; l <= kModelLevels; ++l) {
      if (variant_name(base, l) == tree.name) {
        level = l;
        break;
      }
    }
    if (level == 0) continue;
    const ModelKey key{type, level};
    registry.variants.insert_or_assign(
        key, EnemyVariant{.words = node_words(trees, j), .actions = action_slots(tree)});
    registry.node_counts.insert_or_assign(key, node_count(tree));
    if (has_skeletal_node(tree)) registry.skeletal_models.insert(key);
  }
}

// The first tree of a name wins, both within one call and across calls, so the order in which
// sources are collected matters. This is the reverse of register_tree, which overwrites.
void collect_tree_words(TreeWords& tree_words, TreeEntries& tree_entries,
                        std::span<const formats::AnimTree> trees) {
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const formats::AnimTree& tree = trees[i];
    if (tree_words.contains(tree.name)) continue;
    tree_words.emplace(tree.name, node_words(trees, i));
    // Index of the first node named NULL1, or -1 if the tree has none.
    std::int32_t null1 = -1;
    const auto found = std::ranges::find_if(
        tree.nodes, [](const formats::AnimNode& n) { return n.name == "NULL1"; });
    if (found != tree.nodes.end()) null1 = static_cast<std::int32_t>(found - tree.nodes.begin());
    tree_entries.insert_or_assign(tree.name, TreeEntry{.node_count = node_count(tree),
                                                       .has_skeletal = has_skeletal_node(tree),
                                                       .null1_node = null1});
  }
}

// Binds a row to the variant for its type and level and starts sequence 0. A missing variant is
// reported before anything is changed. If the start fails, the action slots and the new animation
// remain in place, but the row is not marked loaded.
StepError load_enemy_anim(Game& game, std::size_t row, std::int32_t type, std::int32_t level) {
  ZEF_ASSERT(row < game.enemies.records.size() && row < game.enemy_anims.size(),
             "enemy row " + std::to_string(row));
  if (level == 0) level = 1;
  const auto variant = game.enemy_models.variants.find({type, level});
  if (variant == game.enemy_models.variants.end()) {
    return "no animation tree for enemy type " + std::to_string(type) + " level " +
           std::to_string(level);
  }

  EnemyRecord& rec = game.enemies.records[row];
  for (std::size_t k = 0; k < kEnemyActions; ++k) {
    // Each action takes a pair of i32 values, the sequence followed by its frame count.
    const std::size_t at = enemy_anim_field::kActions + enemy_anim_field::kActionSize * k;
    rec.set_i32(at, variant->second.actions[k].sequence);
    rec.set_i32(at + 4, variant->second.actions[k].frame_count);
  }

  AnimChannel fresh;
  fresh.frame_time = 1.0F;
  fresh.flags = anim_flag::kEndedMask;
  fresh.state = 0;
  // Must be stored before the start below, which does nothing for a row that has no animation.
  game.enemy_anims[row] = EnemyAnim{.words = variant->second.words,
                                    .type = type,
                                    .level = level,
                                    .channel = fresh,
                                    .sequence = 0};

  // A variant without sequences is no error: the call returns early with success, and the row is
  // still marked loaded.
  if (StepError e = start_enemy_anim(game, row, 0)) return e;

  const auto nodes = game.enemy_models.node_counts.find({type, level});
  rec.set_i32(enemy_anim_field::kLoaded, 1);
  rec.set_f32(enemy_anim_field::kOne, 1.0F);
  rec.set_i32(enemy_anim_field::kNodeCount,
              nodes == game.enemy_models.node_counts.end() ? 0 : nodes->second);
  return std::nullopt;
}

// Does nothing, and reports success, when the row has no animation or the sequence does not exist.
// The current channel is replaced only after init_anim succeeds, so a failed start leaves the row
// playing what it had.
StepError start_enemy_anim(Game& game, std::size_t row, std::int16_t sequence) {
  if (row >= game.enemy_anims.size() || !game.enemy_anims[row]) return std::nullopt;
  EnemyAnim& anim = *game.enemy_anims[row];
  // A negative sequence becomes a large index, -1 turning into 65535, so the single upper bound
  // check below also covers negatives.
  const auto index = static_cast<std::uint16_t>(sequence);
  if (!anim.words || index >= anim.words->size()) return std::nullopt;
  ZEF_ASSERT(row < game.enemies.records.size(), "enemy row " + std::to_string(row));

  const SequenceWord& word = (*anim.words)[index];
  // Works on a copy that still carries the previous channel state into init_anim.
  AnimChannel channel = anim.channel;
  const AnimStart start{.base_frame_time = 1.0F,
                        .lead_in = 0.0F,
                        .clock = game.globals.atime,
                        .speed = game.globals.anim_time_scale,
                        .sequence = sequence,
                        .frame_count = word.frame_count,
                        .ticks_per_frame = word.ticks_per_frame,
                        .looping = word.looping,
                        .start_frame = 0,
                        .active = 1};
  if (!init_anim(channel, start)) return errors::numeric_domain();

  // The channel, the sequence number and the record fields change together from here on, with no
  // failure in between.
  anim.channel = channel;
  anim.sequence = sequence;
  EnemyRecord& rec = game.enemies.records[row];
  rec.set_i16(enemy_anim_field::kSequenceCount, static_cast<std::int16_t>(anim.words->size()));
  rec.set_i16(enemy_anim_field::kSequence, sequence);
  rec.set_i16(enemy_anim_field::kFrameCount, word.frame_count);
  return std::nullopt;
}

}  // namespace setup
}  // namespace zef::core
