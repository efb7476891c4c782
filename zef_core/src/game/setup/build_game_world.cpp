// Level setup: the static side of a level from its WORLDS file. The
// collision world, the world animation set, the item state with its two
// load-time hooks, the dynamic object grid, the item collision grid, the
// console globals copy, the animation tree maps and the world node lists.

#include <algorithm>
#include <bit>

#include "build_game_steps.hpp"
#include "zef/core/game/animation/world_anim.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::setup {

namespace {

// The console's fixed step below the world's lowest point.
constexpr float kWorldBottomDrop = -4.5F;
// The world whose levels are the secret world.
constexpr std::int32_t kSecretWorld = 12;
// Bit 15 of game_mode: items are active without players.
constexpr std::uint32_t kModeNoPlayers = 0x8000;
// trig_cam_delay values that hold the items still.
constexpr std::int32_t kTriggerDelayFirst = 11;
// Both ends are included: a delay of 11 or 99999 holds the items, while 10 and 100000 do not.
constexpr std::int32_t kTriggerDelayLast = 99'999;
// Channel bits of a world animation's channel mask: rotation, translation, scale.
constexpr std::uint16_t kChannelBits = 0x0777;
// Largest query stamp of the collision sweeps.
constexpr std::uint32_t kMaxQueryStamp = 255;

// Wraps the text in the collision error type to get its debug form, so grid errors reported as
// text read like those raised through the type.
std::string collision_debug(std::string text) {
  return UnsupportedCollision{std::move(text)}.debug();
}

}  // namespace

// Pairs names and handles by position and stops at the shorter list: 5 names with 3 handles give 3
// pairs. A null table gives an empty list.
std::vector<std::pair<std::string, std::int32_t>> audio_pairs(const formats::AudioTable* table) {
  std::vector<std::pair<std::string, std::int32_t>> pairs;
  if (table == nullptr) return pairs;
  const std::size_t n = std::min(table->sounds.size(), table->handles.size());
  pairs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    pairs.emplace_back(table->sounds[i].name, static_cast<std::int32_t>(table->handles[i]));
  }
  return pairs;
}

// The override replaces the player count only; the pause, help and trigger delay tests still
// apply. With an override of 0, items run only if the no-players mode bit is set.
bool items_active(const Globals& globals, std::optional<std::int32_t> in_game_override) {
  const std::int32_t players = in_game_override.value_or(globals.num_in_game_players);
  const bool someone = players > 0 || (globals.game_mode & kModeNoPlayers) != 0;
  const bool held =
      globals.trig_cam_delay >= kTriggerDelayFirst && globals.trig_cam_delay <= kTriggerDelayLast;
  return someone && !held && globals.paused == 0 && globals.help == 0;
}

ItemSetupContext item_setup_context(const LevelContext& c) {
  // The item code reads the types that replace subtype placeholders 2-6 of
  // the subtype table; the level's boss type switches the boss generator off.
  ItemSetupContext out;
  out.sounds = c.audio_pairs;
  out.bossgen_type = c.type_by_subtype[2];
  out.type3_enemy = c.type_by_subtype[3];
  out.type45_enemies = {c.type_by_subtype[4], c.type_by_subtype[5], c.type_by_subtype[6]};
  for (std::size_t i = 0; i < out.level_values.size(); ++i) {
    // The words hold float bit patterns, so they are reinterpreted and not converted: 0x3F800000
    // becomes 1.0, where a numeric cast would give about 1.07 billion.
    out.level_values[i] = std::bit_cast<float>(c.start_words[i]);
  }
  out.bossgen_off = c.boss_type;
  out.cur_world = c.cur_world;
  out.num_virtual_players = c.num_virtual_players;
  out.game_mode = static_cast<std::int32_t>(c.game_mode);
  out.global_958 = c.global_958;
  out.use_logic_table = c.mode_970;
  out.random_counter = c.vb_counter;
  out.gol_statue = c.enemy29;
  out.death_statue = c.enemy30;
  out.gol_statue_alt = c.critter3;
  out.gar_statue = c.critter7;
  out.tower_crystals_removed = c.crystals;
  out.tower_special_triggers = c.quest_flag;
  out.tower_crystals_tracked = c.fresh_party;
  return out;
}

// Copies definitions, nodes and placements one for one and in file order. The sibling, child and
// definition numbers are carried over as stored, so skipping or sorting entries here would make
// them point at the wrong ones.
ItemLevelData item_level_data(const formats::World& world) {
  ItemLevelData data;
  data.definitions.reserve(world.item_defs.size());
  for (const formats::ItemDef& def : world.item_defs) {
    data.definitions.emplace_back(def.raw.begin(), def.raw.end());
  }
  data.objects.reserve(world.nodes.size());
  for (const formats::WorldNode& node : world.nodes) {
    data.objects.push_back(
        {{node.raw.begin(), node.raw.end()}, node.next_sibling, node.first_child});
  }
  data.placements.reserve(world.item_instances.size());
  for (const formats::WorldItemInstance& item : world.item_instances) {
    data.placements.push_back({{item.raw.begin(), item.raw.end()},
                               item.first_vector,
                               item.second_vector,
                               static_cast<std::int16_t>(item.def_index)});
  }
  return data;
}

// A world without references gives an empty table. Of the four offsets, the first three go to the
// delta streams and the last is the key base.
WorldAnimTable world_anim_table(const formats::World& world) {
  WorldAnimTable table;
  if (!world.references) return table;
  const formats::WorldReferences& refs = *world.references;
  table.delta_offsets = {refs.offsets[0], refs.offsets[1], refs.offsets[2]};
  table.key_base_offset = refs.offsets[3];
  table.records.reserve(refs.records.size());
  for (const formats::WorldReference& r : refs.records) {
    WorldAnimRecord rec;
    rec.frames = std::bit_cast<std::int32_t>(r.target_bytes);
    rec.key_offset = static_cast<std::uint32_t>(r.key_offset);
    rec.node = static_cast<std::int16_t>(r.words[0]);
    rec.frame_count = static_cast<std::int16_t>(r.words[1]);
    rec.channel_mask = r.words[2];
    // Counts only the bits inside the channel mask, while channel_mask keeps the full word. For
    // 0x8013, the AND leaves 0x0013, which has three bits set, so the count is 3; the highest
    // possible count is 9.
    rec.channel_count = static_cast<std::uint16_t>(
        std::popcount(static_cast<std::uint16_t>(r.words[2] & kChannelBits)));
    table.records.push_back(rec);
  }
  return table;
}

std::vector<std::uint64_t> world_anim_ids(const WorldAnimSet& set) {
  return world_anim::animated_nodes(set);
}

// Uses OR so that the other bits of each object word survive. Disabled animations are skipped, and
// the size test keeps an animation with an out-of-range node from writing past the array.
void mark_world_anim_nodes(const WorldAnimSet& set, std::span<std::uint64_t> object_words) {
  for (const WorldAnim& a : set.entries) {
    if (a.enabled && a.node < object_words.size()) object_words[a.node] |= kWorldAnimNodeFlag;
  }
}

// Accepts 0 to 255 and refuses 256 and above, leaving the world's stamp unchanged on failure.
std::expected<void, SetupError> seed_query_stamp(CollisionWorld& world, std::uint32_t check_num) {
  if (check_num > kMaxQueryStamp) {
    return std::unexpected(SetupError{"check_num " + std::to_string(check_num) + " above 255"});
  }
  world.query_stamp = check_num;
  return {};
}

// All four lists have one element per world node, so a single node number indexes every one of
// them. Keep the sizes equal when adding a list.
WorldNodeLists world_node_lists(const formats::World& world) {
  WorldNodeLists lists;
  const std::size_t n = world.nodes.size();
  lists.names.reserve(n);
  for (const formats::WorldNode& node : world.nodes) lists.names.push_back(node.name);
  lists.words_a.assign(n, 0);
  lists.words_b.assign(n, 0);
  lists.pairs.assign(n, {});
  return lists;
}

namespace detail {

// Must run before the items step, which copies these pairs into the item setup context.
StepResult audio_pairing(LevelBuild& b) {
  b.context.audio_pairs = audio_pairs(b.in.audio_table.get());
  return {};
}

StepResult collision_world(LevelBuild& b) {
  std::expected<CollisionWorld, std::string> world = b.steps.build_world(b.in.world);
  if (!world) return fail(UnsupportedCollision{std::move(world.error())});
  b.collision = std::move(*world);
  // The stamp is set on the stored world, after the move; set earlier, it would belong to a world
  // that the assignment replaces.
  return seed_query_stamp(b.collision, b.in.start.globals.check_num);
}

// Prepares what the item hooks read: the animation set, the active flag and the animated node ids.
// It therefore has to precede the items step. The ids are taken from the set even when the world
// has no references.
StepResult world_animations(LevelBuild& b) {
  if (b.world.references) {
    b.world_anims = b.steps.build_world_animations(b.world.file, world_anim_table(b.world));
  }
  b.items_active = items_active(b.in.start.globals, b.in.in_game_override);
  b.anim_ids = world_anim_ids(b.world_anims);
  return {};
}

// Hands two hooks to setup_items, which makes the item state. b.items is assigned only after that
// call returns, so the hooks must work on the state and world they are given and not on b.items.
StepResult items(LevelBuild& b) {
  std::expected<WorldTables, SetupError> tables = b.steps.read_world_tables(b.exec);
  if (!tables) return std::unexpected(std::move(tables.error()));

  const Globals& g = b.in.start.globals;
  const SetupSteps& steps = b.steps;

  // Before the instances are made: the animated nodes are marked and, while
  // the items are active, every world animation runs once. A loop wrap's
  // request for a world-matrix refresh is left out here: its effects start
  // only in a running game.
  const ItemSetupHook world_animation_hook = [&b, &steps, &g](ItemState& state,
                                                              CollisionWorld& world) -> StepError {
    mark_world_anim_nodes(b.world_anims, state.object_words);
    if (b.items_active) {
      for (std::size_t j = 0; j < b.world_anims.entries.size(); ++j) {
        // A disabled animation is passed over but keeps its index, because animate_object is
        // addressed by position in the set.
        if (!b.world_anims.entries[j].enabled) continue;
        std::expected<std::optional<std::uint64_t>, std::string> r =
            steps.animate_object(b.world_anims, j, state.object_words, world, g.spf, false);
        if (!r) return "load-time DoWorldAnimation: " + r.error();
      }
    }
    // The item objects are synced into the collision world before the grid is updated, so that the
    // grid is made from their current places. collision_sync keeps the same order.
    steps.sync_collision(state, world);
    if (StepError e = steps.update_dyn_grid(world)) {
      return "load-time CreateDynobjGrid: " + collision_debug(std::move(*e));
    }
    return std::nullopt;
  };

  // After the instances are made: each instance is loaded and the item world
  // objects get their first pass.
  const ItemSetupHook item_object_hook = [&b, &steps, &g](ItemState& state,
                                                          CollisionWorld& world) -> StepError {
    for (std::size_t i = 0; i < state.instances.size(); ++i) {
      // Stops at the first instance that fails and returns its error unchanged, so the later
      // instances stay unloaded and the setup ends.
      if (StepError e = steps.load_item_instance(state, i, world, b.anim_ids)) return e;
    }
    // A zeroed word per object, used for this single pass and then dropped; it is sized from the
    // state so that it matches the object words.
    std::vector<std::uint32_t> words(state.object_words.size(), 0);
    const ItemFrameContext frame{g.spf, g.start_of_stage != 0, g.vb_elapsed};
    if (StepError e = steps.process_item_wobjs(state, words, frame, b.collector)) {
      return "load-time ProcessItemWobjs: " + *e;
    }
    steps.sync_collision(state, world);
    return std::nullopt;
  };

  std::expected<ItemState, std::string> state = steps.setup_items(
      item_level_data(b.world), b.collision, std::move(*tables), item_setup_context(b.context),
      static_cast<std::int32_t>(b.context.vb_counter), world_animation_hook, item_object_hook);
  if (!state) return fail(UnsupportedItem{std::move(state.error())});
  b.items = std::move(*state);
  return {};
}

// Repeats the sync and grid update on the stored item state, since the second hook syncs the
// objects after its item pass without updating the grid.
StepResult collision_sync(LevelBuild& b) {
  b.steps.sync_collision(b.items, b.collision);
  if (StepError e = b.steps.update_dyn_grid(b.collision)) {
    return fail("CreateDynobjGrid: " + collision_debug(std::move(*e)));
  }
  return {};
}

// The grid covers the world's bounds and takes the largest enemy and item radius from the start
// data, so those must be known before this step.
StepResult item_grid(LevelBuild& b) {
  const StartExtra& x = b.in.start.extra;
  std::expected<EnemyGrid, std::string> grid = b.steps.new_item_grid(
      b.world.bounds_min, b.world.bounds_max, x.max_enemy_radius, x.max_item_radius);
  if (!grid) return fail(UnsupportedItem{std::move(grid.error())});
  b.item_grid = std::move(*grid);
  return {};
}

// Starts from a copy of the input globals and then overwrites the fields that depend on the level.
// It needs the finished items for the coin count, and enemy_records reads the result.
StepResult console_globals(LevelBuild& b) {
  b.globals = b.in.start.globals;
  // Uses the console's own float addition, which can refuse its operands. With a lowest point of
  // -20, the bottom becomes -24.5.
  ps2fpu::Result bottom = ps2fpu::add(b.world.bounds_min[1], kWorldBottomDrop);
  if (!bottom) return fail(bottom.error());
  b.globals.world_bottom = *bottom;
  b.globals.boss_type = static_cast<std::int32_t>(b.entry.boss_type);
  b.globals.secret_world = b.globals.cur_world == kSecretWorld ? 1 : 0;
  b.globals.max_level_coins = b.items.coin_count;
  return {};
}

// The input maps are copied before statues and generators are registered, so the registrations
// change the build's maps and leave the input as it was.
StepResult tree_maps(LevelBuild& b) {
  b.tree_words = b.in.tree_words;
  b.tree_entries = b.in.tree_entries;
  register_statues(b.tree_words, b.tree_entries, b.in.enemy_models, b.in.critter_sources);
  register_generators(b.tree_words, b.tree_entries, b.in.enemy_models);
  return {};
}

StepResult world_nodes(LevelBuild& b) {
  b.node_lists = world_node_lists(b.world);
  return {};
}

}  // namespace detail
}  // namespace zef::core::setup
