/*
 * Turns a game state into one JSON document and writes it next to a state file. dump_document
 * reads a const Game and gathers each part of it, from players to HUD texts, into its own array
 * before assembling the final object. The helpers above it turn raw record words and optional
 * entries into JSON, with null for a float that is not finite or for something absent. dump_text
 * renders the document, dump_path builds the file name from a label, and write_dump runs these
 * steps in order, stopping early if the label is refused.
 */
#include "zef/client/app/test_dump.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zef/base/sha256.hpp"
#include "zef/base/text.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/session/client_texts.hpp"
#include "zef/client/config/records.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/frontend/profile.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::play {

namespace {

using nlohmann::json;
namespace pf = core::player_field;
namespace itf = core::item_field;

constexpr std::size_t kNameSize = 8;
// Stored gold of the class's progress block, 180 bytes per class.
constexpr std::size_t kStoredGold = pf::kProgress + 48;  // 3356
// Highest class number with a progress block of its own in the gold lookup. dump_document clamps
// larger numbers to it, so the computed offset stays within 16 blocks.
constexpr std::uint32_t kLastProgressClass = 15;
// This and kUnlocks are byte offsets into the player record. The type noted beside each must match
// the accessor used on it, here i32_at and u16_at.
constexpr std::size_t kSecretCoins = 2312;  // i32
constexpr std::size_t kUnlocks = 2472;      // u16
constexpr std::size_t kWaveRows = 16;
// Pad record words read per player: words 11-14 and 9-10.
constexpr std::array<std::size_t, 4> kControlWords = {44, 48, 52, 56};
// Byte offsets, four to a word: 36 / 4 is word 9. The order here is the order of the values in the
// dumped array.
constexpr std::array<std::size_t, 2> kRightStickWords = {36, 40};
constexpr std::int32_t kChestKind = 2;
constexpr std::size_t kLoopWord = itf::kDisplay;  // u16 at 184
// dump_document treats a slot whose value here is not above zero as empty.
constexpr std::size_t kEffectEndTime = 104;       // f32
// Chest content scale: from 0.2 closed to 1.0 open.
constexpr float kScaleClosed = 0.2F;
// Added to kScaleClosed this must give 1.0, or the scale would jump when the chest goes from
// opening to open.
constexpr float kScaleRange = 0.8F;

// JSON has no NaN or infinity, so those become null. The widening to double is exact, which is why
// 0.1F prints as 0.10000000149011612 and not as 0.1.
json f32(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

// Each component is checked on its own, so one bad coordinate gives null in its place and the
// other two are kept.
json vec3(const core::Vec3& v) {
  return json::array({f32(v[0]), f32(v[1]), f32(v[2])});
}

// The 8 name bytes as UTF-8 (invalid sequences replaced), trailing NULs cut.
std::string name_of(std::span<const std::uint8_t> bytes) {
  // Only NULs at the end are cut. One between letters stays in the text, and eight zero bytes give
  // an empty string.
  std::string text = utf8_lossy(bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The index n is used for the player record, the pad record and the port table alike, so all three
// need an entry at n.
json player_object(const core::Game& game, std::size_t n) {
  const core::PlayerRecord& r = game.players[n];
  const core::PadRecord& pad = game.player_state.pads.records[n];
  json controls = json::array();
  for (const std::size_t at : kControlWords) controls.push_back(f32(pad.f32_at(at)));
  json stick = json::array();
  for (const std::size_t at : kRightStickWords) stick.push_back(f32(pad.f32_at(at)));
  // Each inner pair starts with a string, which is how the json library knows to read the braces
  // as an object and not as an array. The gold here is the player's kGold word, while the
  // top-level gold of the document comes from the class's progress block, so the two can differ.
  return {
      {"state", r.i32_at(pf::kPlayState)},
      {"health", f32(r.f32_at(pf::kHealth))},
      {"gold", r.i32_at(pf::kGold)},
      {"class", r.u32_at(pf::kCharacter)},
      {"pos", vec3(core::record::read_vec3(r, pf::kTranslation))},
      {"name", name_of(r.range(pf::kWorkingProfile, kNameSize))},
      {"file", r.i32_at(pf::kSaveSlot)},
      {"port", game.player_state.pads.player_port[n]},
      {"action", r.u32_at(pf::kMotion)},
      {"attack", r.u32_at(pf::kMotionGroup)},
      {"facing", f32(r.f32_at(pf::kFacingYaw))},
      {"turbo", f32(r.f32_at(pf::kTurbo))},
      {"potions", r.i32_at(pf::kPotions)},
      // The select screen's step of the player and its dialog's progress.
      {"select", r.i32_at(core::pselect::word::kSelectState)},
      {"dialog", r.i32_at(core::pselect::word::kDialogProgress)},
      {"flags", r.u32_at(pf::kFlags)},
      {"controls", std::move(controls)},
      {"right_stick", std::move(stick)},
  };
}

// Null covers two cases, a slot past the end of the table and a slot without an entry. The range
// test has to come first. The pointer refers into game.items.anims and is good only while that
// table is unchanged.
const core::ItemAnimEntry* anim_of(const core::Game& game, std::size_t slot) {
  if (slot >= game.items.anims.size() || !game.items.anims[slot]) return nullptr;
  return &*game.items.anims[slot];
}

// Null for no animation keeps that case apart from clip 0, which is a valid value.
json clip_of(const core::ItemAnimEntry* a) {
  return a ? json(a->current) : json(nullptr);
}
json frame_of(const core::ItemAnimEntry* a) {
  return a ? f32(a->channel.frame) : json(nullptr);
}

// Needs a.sequences to be set, as it is dereferenced without a test. The headers keep the order of
// the sequences, so a position in the output is the index of the sequence.
json clips_of(const core::ItemAnimEntry& a) {
  std::vector<client::ClipHeader> clips;
  for (const core::SequenceWord& w : *a.sequences) {
    clips.push_back({w.frame_count, w.ticks_per_frame, static_cast<std::uint16_t>(w.looping),
                     static_cast<std::uint16_t>(w.flags)});
  }
  return client::clip_headers_to_json(clips);
}

// An item whose definition index lies past the table gives null. item_object then writes null for
// its name, kind and subtype, and dump_document does not count it as a chest.
const core::ItemDef* def_of(const core::Game& game, const core::ItemInstance& item) {
  const std::uint32_t index = core::items::instance_def_index(item);
  return index < game.items.defs->size() ? &(*game.items.defs)[index] : nullptr;
}

// State 0 or a missing animation gives 0.2, and state 2 or above gives 1.0. In between the scale
// follows the frame: with 10 frames, frame 4 gives (4 + 1) / 10 * 0.8 + 0.2 = 0.6, and the last
// frame, 9, gives exactly the open scale.
float chest_scale(const core::ItemAnimEntry* a, std::int8_t state, std::int16_t frames) {
  if (a == nullptr || state == 0) return kScaleClosed;
  if (state >= 2) return 1.0F;
  // Must stay ahead of the division, since a frame count of zero would divide by zero and a
  // negative one would turn the scale around.
  if (frames < 2) return 1.0F;
  return (a->channel.frame + 1.0F) / static_cast<float>(frames) * kScaleRange + kScaleClosed;
}

// The link is the content's slot plus one, so link 5 means slot 4. The caller passes no zero link:
// 0 - 1 would wrap to 4294967295.
json chest_object(const core::Game& game, std::size_t slot, std::uint32_t link) {
  const core::ItemInstance& item = game.items.instances[slot];
  const core::ItemAnimEntry* a = anim_of(game, slot);
  // Read as signed, so a byte of 255 is state -1. chest_scale relies on this sign in its
  // comparisons.
  const auto state = static_cast<std::int8_t>(item.u8_at(itf::kStateNow));
  const std::int16_t frames = item.i16_at(itf::kFrameCount);
  const std::size_t content = link - 1;
  const core::ItemAnimEntry* ca = anim_of(game, content);
  // Stays null when the content slot is out of range. anim_of makes the same range check itself,
  // so clip and frame are null as well in that case.
  json matrix = nullptr;
  if (content < game.items.instances.size()) {
    matrix = json::array();
    for (const float v : core::items::instance_rotation(game.items.instances[content])) {
      matrix.push_back(f32(v));
    }
  }
  return {
      {"slot", slot},
      {"state", state},
      {"frames", frames},
      {"clip", clip_of(a)},
      {"frame", frame_of(a)},
      {"scale", f32(chest_scale(a, state, frames))},
      {"content",
       {{"slot", content}, {"clip", clip_of(ca)}, {"frame", frame_of(ca)}, {"matrix", matrix}}},
  };
}

json item_object(const core::Game& game, std::size_t slot) {
  const core::ItemInstance& item = game.items.instances[slot];
  const core::ItemDef* def = def_of(game, item);
  const core::ItemAnimEntry* a = anim_of(game, slot);
  // Three outcomes: null without an animation entry, false when the slot's flag is zero or lies
  // past the flag table, and true otherwise.
  json animated = nullptr;
  if (a != nullptr) {
    animated = slot < game.items.animate_flags.size() && game.items.animate_flags[slot] != 0;
  }
  return {
      {"slot", slot},
      {"name", def ? json(core::items::def_name(*def)) : json(nullptr)},
      {"kind", def ? json(core::items::def_kind(*def)) : json(nullptr)},
      {"subtype", def ? json(core::items::def_subtype(*def)) : json(nullptr)},
      {"pos", vec3(core::items::instance_position(item))},
      {"clip", clip_of(a)},
      {"frame", frame_of(a)},
      {"animated", animated},
      {"clips", a ? clips_of(*a) : json(nullptr)},
      {"loop_word", item.u16_at(kLoopWord)},
      {"flags", item.u16_at(itf::kStatus)},
      {"next", static_cast<std::int8_t>(item.u8_at(itf::kStateTarget))},
      {"state", static_cast<std::int8_t>(item.u8_at(itf::kStateNow))},
      // The x axis of its turn (x, z): a shaking item's sways.
      {"axis", json::array({f32(item.f32_at(itf::kMatrix)), f32(item.f32_at(itf::kMatrix + 8))})},
  };
}

}  // namespace

// Needs at least one player and one controller options entry, because index 0 of both is read
// without a check. The top-level state, health, exp, keys and potions are those of player 0, while
// the other players appear only in the players array.
json dump_document(const core::Game& game, std::string_view label, const DumpSources& sources) {
  const core::PlayerRecord& p0 = game.players[0];
  const std::uint32_t klass = p0.u32_at(pf::kCharacter);
  // Picks the block for the stored gold. Class 2 reads at 3356 + 180 * 2 = 3716, and a class
  // number of 20 reads the block of class 15 instead of running past it.
  const std::size_t progress_class = std::min(klass, kLastProgressClass);

  json players = json::array();
  // No slot is filtered out, so a position in this array is the player's index. The entries carry
  // no slot field for that reason.
  for (std::size_t n = 0; n < game.players.size(); ++n) players.push_back(player_object(game, n));

  json critters = json::array();
  for (std::size_t slot = 0; slot < game.critters.table.size(); ++slot) {
    const auto& c = game.critters.table[slot];
    // Skipped slots leave no gap in the array, so a reader has to identify a critter by its slot
    // field and not by its position.
    if (!c) continue;
    // Its kind, where it stands, its life and state, its current move, and
    // how many of its hit zones are broken.
    namespace crf = core::critter_field;
    const core::CritterRecord& r = c->record;
    critters.push_back({{"slot", slot},
                        {"ty", json::array({c->type_index, c->attach_node})},
                        {"nodes", c->parent_nodes.size()},
                        {"kind", core::critters::get_kind(game, slot)},
                        {"pos", vec3(core::record::read_vec3(r, crf::kPosition))},
                        {"health", f32(r.f32_at(crf::kHealth))},
                        {"state", r.i32_at(crf::kState)},
                        {"move", r.i16_at(crf::kMoveIndex)},
                        {"broken", c->aux_list.size()},
                        // The head of its chain, the player it holds and the
                        // yaw of its first aimed joint.
                        {"parent", c->parent ? json(*c->parent) : json(nullptr)},
                        {"held", r.i16_at(crf::kLinkedPlayer)},
                        {"joint_yaw", f32(r.f32_at(crf::kJointYaw))}});
  }

  // The enemies in play: where each stands and what it is doing.
  namespace ef = core::enemy_field;
  json enemies = json::array();
  for (std::size_t slot = 0; slot < game.enemies.records.size(); ++slot) {
    const core::EnemyRecord& e = game.enemies.records[slot];
    // State 0 marks a record that is not in play. Other values, negative ones too, are dumped.
    if (e.i32_at(ef::kState) == 0) continue;
    enemies.push_back({{"slot", slot},
                       {"type", e.i32_at(ef::kType)},
                       {"state", e.i32_at(ef::kState)},
                       {"action", e.i32_at(ef::kAction)},
                       {"health", f32(e.f32_at(ef::kHealth))},
                       {"pos", vec3(core::record::read_vec3(e, ef::kPos))},
                       // Its move logic: the one the last tick ran (after
                       // any hand-over) and its own, with the logic's stage
                       // and first word, and whom it is after.
                       {"logic", e.u16_at(ef::kPrevLogic)},
                       {"own_logic", e.u16_at(ef::kLogic)},
                       {"stage", e.i16_at(ef::kLogicStage)},
                       {"logic_a", e.i32_at(ef::kLogicA)},
                       {"target", e.i16_at(ef::kTarget)},
                       {"aware", e.u16_at(ef::kAware)}});
  }

  // Both arrays are filled by one pass over the item slots. A chest with content is listed in
  // both, and its slot number ties the two entries together.
  json chests = json::array();
  json items = json::array();
  for (std::size_t slot = 0; slot < game.items.instances.size(); ++slot) {
    const core::ItemInstance& item = game.items.instances[slot];
    if (!core::items::instance_is_live(item)) continue;
    items.push_back(item_object(game, slot));
    const core::ItemDef* def = def_of(game, item);
    const std::uint32_t link = item.u32_at(itf::kChildLink);
    // The definition has to be tested before its kind is read, and a link of 0 means no content.
    // An empty chest is therefore found only among the items.
    if (def && core::items::def_kind(*def) == kChestKind && link != 0) {
      chests.push_back(chest_object(game, slot, link));
    }
  }

  // The world nodes that moved or turned from where the level placed them:
  // their local height and the x axis of their turn (x, z).
  json nodes = json::array();
  const core::CollisionWorld& world = game.collision.world;
  // Nodes and heights are separate tables, and the shorter one bounds the loop so that n is valid
  // in both.
  const std::size_t node_count = std::min(world.nodes->size(), world.node_heights.size());
  for (std::size_t n = 0; n < node_count; ++n) {
    if (!core::collision::node_is_dynamic(world, n)) continue;
    // Element 13 of the matrix is the height, and elements 0 and 2 are the x and z parts of its x
    // axis. The two axis values are enough to tell a turn about the vertical.
    const core::Mat4 m = core::collision::node_matrix(world, n);
    nodes.push_back(
        {{"node", n}, {"y", f32(m[13])}, {"axis", json::array({f32(m[0]), f32(m[2])})}});
  }

  // The world animations: each entry's node, frame and play flags.
  json world_anims = json::array();
  // Disabled entries are kept, and their on field tells them apart.
  for (const core::WorldAnim& a : game.collision.world_anims.entries) {
    world_anims.push_back(
        {{"node", a.node}, {"frame", f32(a.frame)}, {"play", a.play_flags}, {"on", a.enabled}});
  }

  json effects = json::array();
  const std::size_t sides = game.effects.nodes.size();
  // Record j and node j describe the same effect, so the loop ends where either table does.
  for (std::size_t j = 0; j < std::min(sides, game.effects.records.size()); ++j) {
    const core::EffectSlot& e = game.effects.records[j];
    // Written as a negated comparison so that a NaN end time also counts as empty. A plain test
    // for <= 0 would let it through.
    if (!(e.f32_at(kEffectEndTime) > 0.0F)) continue;
    const core::EffectNode& node = game.effects.nodes[j];
    effects.push_back({{"slot", j},
                       {"kind", e.u32_at(core::effect_field::kHeader)},
                       {"visual", client::visual_class_data(node.source).to_json()},
                       {"missile", std::holds_alternative<core::effect_source::Missile>(node.source)},
                       // What it does: its owner (player + 1), its damage and
                       // blast radius.
                       {"owner", e.u16_at(core::effect_field::kOwner)},
                       {"damage", f32(e.f32_at(core::effect_field::kDamage))},
                       {"blast", f32(e.f32_at(core::effect_field::kBlastRadius))},
                       {"zmod", static_cast<std::int16_t>(node.draw_level)},
                       {"pos", vec3(node.world_position)},
                       {"scale", f32(node.scale)}});
  }

  // The HUD's texts of the frame (the screens' and dialogs' lines).
  json texts = json::array();
  // The conversion replaces invalid bytes, so a damaged text still gives a valid JSON string.
  for (const core::TextItem& t : game.hud.texts) texts.push_back(utf8_lossy(t.text));

  const auto& g = game.globals;
  // The arrays are moved in and must not be used after this. The profile is reduced to a hash, so
  // two dumps show whether it differs but not where. A net or menu step that is not set becomes
  // null, which keeps it apart from a step of 0.
  return {
      {"label", label},
      {"update", sources.update},
      {"world", g.cur_world},
      {"level", g.cur_level},
      {"state", p0.i32_at(pf::kPlayState)},
      {"health", f32(p0.f32_at(pf::kHealth))},
      {"exp", p0.i32_at(pf::kExperience)},
      {"gold", p0.i32_at(kStoredGold + pf::kProgressSize * progress_class)},
      {"keys", p0.i32_at(pf::kKeys)},
      {"potions", p0.i32_at(pf::kPotions)},
      // What keeps a level from pausing: the stage start's run and the
      // welcome message.
      {"start_of_stage", g.start_of_stage},
      {"welcome_flag", g.welcome_flag},
      {"shards", p0.u16_at(pf::kFirstFlags)},
      {"runes", p0.u16_at(pf::kProgressFlags)},
      {"waves", record_hex_rows(p0.bytes(), 0, kWaveRows)},
      {"region_sha256",
       sha256_hex(core::profile::capture_profile(p0, game.controller_options[0]).bytes())},
      {"controller_lost", game.player_state.pads.free_players},
      {"players", std::move(players)},
      {"joy_remap", game.player_state.pads.player_port},
      {"critters", std::move(critters)},
      {"critter_meters", game.critters.health_meters.meters.size()},
      {"enemies", std::move(enemies)},
      {"secret",
       {{"coins", p0.i32_at(kSecretCoins)},
        {"unlocks", p0.u16_at(kUnlocks)},
        {"max_level_coins", g.max_level_coins},
        {"secret_world", g.secret_world},
        {"wave_timer", f32(g.wave_timer)},
        {"wave_complete", g.wave_complete}}},
      // The tower's hub message: its kind (100 + n: the arrival of rune
      // n), the time it still runs, the hub's state, the greetings, and when
      // each crystal slot's "need crystals" message may come again.
      {"tower",
       {{"message_kind", game.tower.message_kind},
        {"message_timer", f32(game.tower.message_timer)},
        {"hub_state", game.tower.hub_state},
        // The level-up greeting: each player's new level to greet, and the
        // player greeted now (-1 once the greetings are through).
        {"greet_level", game.tower.greet_level},
        {"greet_player", game.tower.greet_player},
        {"need_crystal_time", game.tower.need_crystal_time}}},
      // The speech queue (lines waiting, lines heard of late, whether the
      // level has an audio table) and the help message box.
      {"sound",
       {{"audio", game.sound.tables && game.sound.tables->audio_table},
        {"queued", core::audio_queue::status(game).lines},
        {"heard", game.sound.queue.playing.size()}}},
      {"help",
       {{"active", game.hud.message_box.active},
        {"id", game.hud.message_box.id},
        {"player", game.hud.message_box.player}}},
      {"chests", std::move(chests)},
      {"items", std::move(items)},
      {"effects", std::move(effects)},
      {"nodes", std::move(nodes)},
      {"world_anims", std::move(world_anims)},
      {"last_event", sources.last_event},
      {"net_step", sources.net_step ? json(*sources.net_step) : json(nullptr)},
      {"menu_step", sources.menu_step ? json(*sources.menu_step) : json(nullptr)},
      {"texts", std::move(texts)},
  };
}

// Indents by two spaces and leaves non-ASCII text unescaped. The label and the last event are not
// passed through utf8_lossy here, and without the replace handler an invalid byte in a string
// would make dump throw.
std::string dump_text(const json& document) {
  return document.dump(2, ' ', false, json::error_handler_t::replace);
}

// The label and .json take the place of the extension: run.state with label boss gives
// run.boss.json, and an empty label gives run.json. A label that could change the directory or
// drive gives nullopt.
std::optional<std::filesystem::path> dump_path(const std::filesystem::path& state_out,
                                               std::string_view label) {
  const bool drive = label.size() >= 2 && label[1] == ':';
  // The length of 3 is given because the literal holds a NUL. Without it the view would end before
  // that character, and a label with a NUL would not be matched.
  if (drive || label.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      label.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path out = state_out;
  out.replace_extension(std::string(label) + ".json");
  return out;
}

void write_dump(const std::filesystem::path& state_out, std::string_view label,
                const core::Game& game, const DumpSources& sources) {
  const auto path = dump_path(state_out, label);
  // A refused label ends here without a message, before the costly document is built.
  if (!path) return;
  replace_file(*path, dump_text(dump_document(game, label, sources)));
}

}  // namespace zef::play
