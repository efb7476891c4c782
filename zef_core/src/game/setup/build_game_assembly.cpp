// Level setup: the assembly of the Game from the prepared parts, and the
// closing steps that need the assembled Game (module setups, the transmitter
// table, the boss locators, the quest items, the milestones, the music state
// and a few final words).

#include <algorithm>
#include <utility>

#include "build_game_steps.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::setup {

namespace {

using detail::LevelBuild;
using detail::StepResult;

// Transmitter kinds of the boss locators and the milestones.
constexpr std::uint8_t kBossLocatorKind = 6;
constexpr std::uint8_t kMilestoneKind = 5;

constexpr std::size_t kMaxMilestones = 128;
constexpr std::string_view kTooManyMilestones = "more than 0x80 milestones (FatalErrorC)";
// The floor probe's size, and the milestone's height above the floor.
constexpr float kMilestoneProbe = 0.2F;
constexpr float kMilestoneLift = 0.5F;

// The largest boss type whose level hands out quest items.
constexpr std::uint32_t kLastQuestBossType = 42;

constexpr std::int32_t kSecretWorld = 12;
constexpr std::int32_t kRuneDisplayTicks = 300;

// The play states besides "in play" whose players take part in the quest.
constexpr std::int32_t kPlayState3 = 3;
constexpr std::int32_t kPlayState5 = 5;

// The set bytes of the two world slots: those of item lists 0 and 1.
constexpr std::uint8_t kWorldSetBase = 128;
// Where an item object's first sequence puts its frames, timing and repeat
// words in the collision part the name table reads.
constexpr std::size_t kPartFrames = 52;
constexpr std::size_t kPartTiming = 54;
constexpr std::size_t kPartRepeat = 56;

void put_u16(std::vector<std::uint8_t>& bytes, std::size_t at, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(v & 0xFFU);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The item objects of an item package: its trees, each with its first
// sequence's words when it has one.
std::vector<LevelItem> item_list(const formats::AnimFile& set) {
  std::vector<LevelItem> items;
  items.reserve(set.trees.size());
  for (const formats::AnimTree& tree : set.trees) {
    LevelItem item{.name = tree.name, .collision_part = std::nullopt};
    if (!tree.sequences.empty()) {
      const formats::AnimSequence& first = tree.sequences.front();
      std::vector<std::uint8_t> part(kPartRepeat + 2, 0);
      put_u16(part, kPartFrames, first.frame_count);
      put_u16(part, kPartTiming, first.ticks_per_frame);
      put_u16(part, kPartRepeat, first.looping);
      item.collision_part = std::move(part);
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::unexpected<SetupError> wrapped(std::string_view prefix, std::string text) {
  return std::unexpected(SetupError{std::string(prefix) + text});
}

// The transmitter table of the level: the level's transmitters in front of
// the start state's table. A level without a camera adds its transmitters again.
StepResult transmitter_table(const formats::World& world, const SetupSteps& steps, Game& game) {
  std::vector<Transmitter> level;
  if (game.camera.state) {
    level = game.camera.state->transmitters;
  } else {
    std::expected<AddTransmitter, std::string> added =
        steps.add_transmitters(world, game.globals.cur_world);
    if (!added) return wrapped("transmitters: ", std::move(added.error()));
    level = std::move(added->transmitters);
  }
  std::vector<Transmitter> table =
      camera::build_transmitter_table(game.globals.transmitter_table, level);
  if (game.camera.state) {
    game.camera.state->table_rest.assign(table.begin() + static_cast<std::ptrdiff_t>(level.size()),
                                         table.end());
  }
  game.globals.transmitter_table = std::move(table);
  return {};
}

// Each boss locator (a kind-6 transmitter) adds a boss at its placement.
StepResult boss_locators(const formats::World& world, const SetupSteps& steps, Game& game) {
  for (const formats::WorldTransmitter& t : world.transmitters) {
    if (t.kind != kBossLocatorKind) continue;
    const Vec3& angles = t.second_vector;
    std::expected<Mat4, std::string> rotation =
        steps.rotation_matrix(angles[0], angles[1], angles[2]);
    if (!rotation) return wrapped("boss locator: ", std::move(rotation.error()));
    Mat4 locator = *rotation;
    locator[12] = t.first_vector[0];
    locator[13] = t.first_vector[1];
    locator[14] = t.first_vector[2];
    locator[15] = 1.0F;
    if (StepError e = steps.add_boss(game, locator)) return wrapped("AddBoss: ", std::move(*e));
  }
  return {};
}

// On a boss level the players in play are told whether they hold the quest
// item of this world: the first one with it makes the quest item state 1,
// and every later one gets 0.
void quest_items(const SetupSteps& steps, Game& game) {
  Globals& g = game.globals;
  g.quest_item_state = 0;
  if (static_cast<std::uint32_t>(g.boss_type) > kLastQuestBossType) return;
  const auto world_byte = static_cast<std::uint32_t>(g.cur_world) & 0xFFU;
  for (std::size_t row = 0; row < game.players.size(); ++row) {
    const std::int32_t state = game.players[row].i32_at(player_field::kPlayState);
    if (state != play_state::kInPlay && state != kPlayState3 && state != kPlayState5) continue;
    std::int32_t v = 0;
    if (g.quest_item_state == 0) v = steps.player_level_bits(game, row, world_byte) ? 1 : 0;
    game.players[row].set_i32(player_field::kQuestItem, v);
    if (v != 0) g.quest_item_state = 1;
  }
}

// A milestone half a unit above the floor under each kind-5 transmitter (at
// its own height when no floor is found).
StepResult milestones(const formats::World& world, const SetupSteps& steps, Game& game) {
  for (const formats::WorldTransmitter& t : world.transmitters) {
    if (t.kind != kMilestoneKind) continue;
    if (game.milestones.size() == kMaxMilestones) {
      return std::unexpected(SetupError{std::string(kTooManyMilestones)});
    }
    const Vec3& p = t.first_vector;
    std::expected<FloorHit, std::string> floor =
        steps.floor_below(game.collision.world, p[1], kMilestoneProbe, p, 0);
    if (!floor) return std::unexpected(SetupError{UnsupportedCollision{std::move(floor.error())}});
    const ps2fpu::Result y = ps2fpu::add(floor->height, kMilestoneLift);
    if (!y) return std::unexpected(SetupError{y.error()});
    game.milestones.push_back({p[0], *y, p[2]});
  }
  return {};
}

}  // namespace

namespace detail {

Game assemble(LevelBuild& b) {
  const StartState& s = b.in.start;
  Game game;
  game.items = std::move(b.items);
  game.items.instance_lists = std::move(b.instance_lists);
  game.hud = std::move(b.hud);
  game.critters = std::move(b.critters);
  game.camera.state = std::move(b.camera);
  game.camera.boss = std::move(b.boss_cam);
  game.globals = std::move(b.globals);
  game.level_record = std::move(b.level_record);
  game.players = std::move(b.players);

  game.enemies.records = std::move(b.enemy_records);
  game.enemies.grid = std::move(b.item_grid);
  game.enemies.tables = std::move(b.enemy_tables);
  game.enemies.load = std::move(b.enemy_load);
  game.enemies.boss_items = std::move(b.boss_items);
  enemies::size_side_tables(game);

  game.collision.world = std::move(b.collision);
  game.collision.world_anims = std::move(b.world_anims);
  game.collision.nodes = std::move(b.node_lists);

  game.index_tables = std::move(b.index_tables);
  game.world_order = std::move(b.world_order);
  game.world_crystal = std::move(b.world_crystal);
  game.angoff07 = std::move(b.angoff07);
  game.angoff00 = std::move(b.angoff00);
  game.offset_step5 = std::move(b.offset_step5);
  game.e_actpri = std::move(b.e_actpri);
  game.combo_effects = std::move(b.combo_effects);
  game.secret_char = std::move(b.secret_char);
  game.weaptrail_dalpha = b.weaptrail_dalpha;

  game.player_state.pads = std::move(b.pads);
  game.player_state.controls = std::move(b.controls);
  game.player_state.class_tables = std::move(b.class_tables);
  game.player_state.pad_block = b.pad_block;
  game.player_state.gwiz_table = std::move(b.gwiz_table);
  game.class_data = std::move(b.class_data);
  game.effects = std::move(b.effects);
  game.lighting.player_light = std::move(b.player_light);
  game.sound.tables = std::move(b.sound_tables);
  game.sound.music = std::move(b.music);

  game.enemy_models = std::move(b.in.enemy_models);
  game.tree_words = std::move(b.tree_words);
  game.tree_entries = std::move(b.tree_entries);
  game.wizard_words = std::move(b.wizard_words);
  game.lookouts = std::move(b.lookouts);
  for (const EnemySlotName& n : b.slot_names) game.level_texts.emplace_back(n.type, n.name);
  game.enemy_slot_names = std::move(b.slot_names);
  game.world_name = std::move(b.world_name);
  game.level_count = static_cast<std::uint32_t>(b.level_data.levels.size());
  game.player_start = b.locator;
  game.player_start_position = b.locator.position;
  game.config_map = std::move(b.in.config_map);

  game.rand_seed = b.rand_seed;
  game.stage_start_time = s.globals.time;
  game.extra = ExtraWords{.stop_time = s.extra.stop_time,
                          .boss_is_dying = s.extra.boss_is_dying,
                          .item_active_dist = s.extra.item_active_dist,
                          .mode_950 = s.extra.mode_950,
                          .globals_954 = s.extra.globals_954,
                          .boss_crit_inst = s.extra.boss_crit_inst,
                          .target_cone_mode = s.extra.target_cone_mode,
                          .vb_counter = s.extra.vb_counter,
                          .randpottype = s.extra.randpottype};
  game.prev_enemy_shrink = 1.0F;
  game.next_world_code = -1;
  game.music_volume_target = b.music_volume_target;
  game.start_enemyinfo = s.extra.start_enemyinfo != 0 ? 1 : 0;
  return game;
}

std::expected<void, SetupError> close_game(LevelBuild& b, Game& game) {
  const SetupSteps& steps = b.steps;
  const formats::World& world = b.world;
  Globals& g = game.globals;

  g.num_enemies = level_enemy_count(b.level_data, b.entry, game.level_record);
  if (StepResult r = transmitter_table(world, steps, game); !r) return r;
  steps.finish_item_wobjs(std::move(b.collector), game);
  steps.resolve_elevator_sounds(game);
  init_lighting(game);
  if (StepError e = steps.find_lightning_objects(game))
    return wrapped("lightning: ", std::move(*e));
  mark_world_anim_nodes(game.collision.world_anims, game.items.object_words);

  game.front_end.item_byte = game.items.front_end_byte;
  game.front_end.item_level = game.items.front_end_byte != 0 ? 0.0F : -1.0F;
  for (const std::uint64_t id : std::exchange(game.items.pending_fade_ids, {})) {
    game.items.fade_map.insert_or_assign(id, std::uint8_t{255});
  }
  if (g.demo_mode == 0) g.welcome_flag = 0;

  if (g.cur_world == kTowerWorld) {
    if (const auto gwiz = b.in.tree_words.find("GWIZ"); gwiz != b.in.tree_words.end()) {
      if (StepError e = steps.init_tower_wizard(game, gwiz->second, game.wizard_words)) {
        return wrapped("DuruziInit: ", std::move(*e));
      }
    }
  }

  // World animations whose node the load-time pass named go to their last frame.
  for (const std::uint64_t id : std::exchange(game.items.pending_anim_ids, {})) {
    std::vector<WorldAnim>& anims = game.collision.world_anims.entries;
    const auto it =
        std::ranges::find_if(anims, [id](const WorldAnim& a) { return a.enabled && a.node == id; });
    if (it != anims.end()) it->frame = static_cast<float>(it->frame_count - 1);
  }

  for (std::size_t k = 0; k < b.in.item_sets.size(); ++k) {
    if (b.in.item_sets[k]) {
      item_collision::list_item_objects(game, static_cast<std::uint8_t>(k),
                                        item_list(*b.in.item_sets[k]));
    }
    game.collision.world_sets.at(k) = static_cast<std::uint8_t>(kWorldSetBase + k);
  }

  mod::update_time_scale(game);
  steps.find_fx_headers(game);
  effects::find_enemy_missile_models(game);
  if (StepError e = steps.link_critter_types(game))
    return wrapped("critter types: ", std::move(*e));
  if (g.game_mode != game_mode::kPlayerSelect) {
    if (StepResult r = boss_locators(world, steps, game); !r) return r;
  }

  const std::size_t item_count = game.items.instances.size();
  for (std::size_t i = 0; i < item_count; ++i) {
    if (StepError e = steps.reset_item_state(game, i))
      return wrapped("SetItemGeo: ", std::move(*e));
  }
  if (StepError e = steps.setup_enemy_pickup_items(game)) {
    return wrapped("DoEnemyPickupItems: ", std::move(*e));
  }
  if (b.deferred_warning) game.step_errors.insert_or_assign(std::move(*b.deferred_warning), 0);

  game.camera.start_pose = b.in.start.camera;
  game.camera.newcam_mode = b.in.start.camera.newcam_mode;

  quest_items(steps, game);
  if (StepResult r = milestones(world, steps, game); !r) return r;
  steps.link_trigger_cameras(game);
  if (g.cur_world == kTowerWorld) {
    if (StepError e = steps.setup_tower(game)) return wrapped("EnterTower: ", std::move(*e));
  }

  game.music_track = 0;
  game.music_volume = game.music_volume_target;
  game.music_part = 0;
  game.music_last_part = 0;
  game.music_part_repeat = 0;
  game.music_request = 0;
  game.music_change = 0;
  game.music_enabled = 1;
  game.music_started = 0;
  mod::update_music_track(game);

  if (StepError e = steps.init_wave_timer(game)) return wrapped("init_wave_timer: ", std::move(*e));
  steps.setup_thermometer(game, world.bounds_min, world.bounds_max);
  if (g.cur_world != kSecretWorld) g.rune_disp_timer = kRuneDisplayTicks;
  return {};
}

}  // namespace detail
}  // namespace zef::core::setup
