// Enemy models and the animation trees of a level.
//
// Every enemy type has its own ANIM file whose trees are the type's models:
// one tree per model level 1-7, named after the type's base name with a
// one-character suffix ("ORC1", "ORCA"), plus statue trees (a name holding
// "STATUE") and generator trees (a name starting "GEN_"). At level start the
// client registers these files in an EnemyModels registry and collects the
// sequence words of every tree of every ANIM file in two maps by tree name;
// level setup copies them into the Game. When an enemy is spawned, its model
// is loaded from the registry into the game's enemy animation table and its
// first sequence is started (setup_anim.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/state/anim_channel.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/animation.hpp"

namespace zef::core {

struct Game;

// The action names every enemy model is searched for, in slot order.
inline constexpr std::size_t kEnemyActions = 33;
extern const std::array<std::string_view, kEnemyActions> kEnemyActionNames;

// One action slot of a model: the index of its sequence (-1 when the tree has
// none of that name) and that sequence's frame count (0 when absent).
struct ActionSlot {
  std::int32_t sequence = -1;
  std::int32_t frame_count = 0;
  bool operator==(const ActionSlot&) const = default;
};

// One model of an enemy type.
struct EnemyVariant {
  std::vector<SequenceWord> words;
  std::array<ActionSlot, kEnemyActions> actions{};
  bool operator==(const EnemyVariant&) const = default;
};

// A statue or generator tree of an enemy type.
struct ModelEntry {
  std::vector<SequenceWord> words;
  bool has_skeletal = false;
  std::int32_t node_count = 0;
  bool operator==(const ModelEntry&) const = default;
};

// What level setup and the client need of a tree besides its sequence words.
struct TreeEntry {
  std::int32_t node_count = 0;
  bool has_skeletal = false;
  std::int32_t null1_node = -1;  // the first node named "NULL1"
  bool operator==(const TreeEntry&) const = default;
};

// (enemy type, model level) and (enemy type, tree name).
using ModelKey = std::pair<std::int32_t, std::int32_t>;
using TreeKey = std::pair<std::int32_t, std::string>;

// The enemy model registry. Ordered maps: tree names compare byte-wise.
struct EnemyModels {
  std::map<ModelKey, EnemyVariant> variants;
  std::map<TreeKey, SequenceWord> first_words;  // sequence 0 with flags 0; zero without sequences
  std::map<TreeKey, std::uint32_t> tree_index;  // position in the type's ANIM file
  std::map<ModelKey, std::int32_t> node_counts;
  std::set<ModelKey> skeletal_models;
  std::map<TreeKey, ModelEntry> statue_models;
  std::map<TreeKey, ModelEntry> generator_models;
  bool operator==(const EnemyModels&) const = default;
};

using TreeWords = std::map<std::string, std::vector<SequenceWord>, std::less<>>;
using TreeEntries = std::map<std::string, TreeEntry, std::less<>>;

// The animation of one enemy row.
struct EnemyAnim {
  std::optional<std::vector<SequenceWord>> words;  // absent: no animation loaded
  std::int32_t type = 0;
  std::int32_t level = 0;
  AnimChannel channel;
  std::int16_t sequence = 0;  // the sequence last started
  bool operator==(const EnemyAnim&) const = default;
};

// Byte offsets of the enemy record written when its animation is loaded.
namespace enemy_anim_field {
inline constexpr std::size_t kLoaded = 128;         // i32, 1 once loaded
inline constexpr std::size_t kSequenceCount = 144;  // i16
inline constexpr std::size_t kSequence = 146;       // i16, the sequence last started
inline constexpr std::size_t kFrameCount = 148;     // i16, its frame count
inline constexpr std::size_t kOne = 172;            // f32, 1.0
inline constexpr std::size_t kNodeCount = 188;      // i32
inline constexpr std::size_t kActions = 232;        // 33 x {i32 sequence, i32 frame count}
inline constexpr std::size_t kActionSize = 8;
}  // namespace enemy_anim_field

namespace setup {

// The sequence words of tree `index`, one per sequence in order. An index
// beyond the list is a program fault.
std::vector<SequenceWord> node_words(std::span<const formats::AnimTree> trees, std::size_t index);

// The statue or generator entry of tree `index` (its words, whether it has a
// skeletal node, its node count). An index beyond the list is a program fault.
ModelEntry model_entry(std::span<const formats::AnimTree> trees, std::size_t index);

// Whether the registry has a model of enemy type `type`.
bool has_enemy_type(const EnemyModels& models, std::int32_t type);

// The tree name of model level `level` of base name `base`: levels 1-3 and 0
// (as 1) are digits, 4-7 the letters A, B, S and F, others signed decimal.
std::string variant_name(std::string_view base, std::int32_t level);

// Adds enemy type `type`, whose models are named after `base`, with the trees
// of its ANIM file.
void build_enemy_models(EnemyModels& registry, std::int32_t type, std::string_view base,
                        std::span<const formats::AnimTree> trees);

// Adds the trees of one ANIM file whose names are not yet known.
void collect_tree_words(TreeWords& tree_words, TreeEntries& tree_entries,
                        std::span<const formats::AnimTree> trees);

// Loads model (`type`, `level`) into enemy row `row` and starts its sequence
// 0. A row beyond the enemy records or the enemy animation table is a
// program fault.
StepError load_enemy_anim(Game& game, std::size_t row, std::int32_t type, std::int32_t level);

// Starts sequence `sequence` of the row's loaded model; does nothing when the
// row has no model or the model no such sequence.
StepError start_enemy_anim(Game& game, std::size_t row, std::int16_t sequence);

}  // namespace setup
}  // namespace zef::core
