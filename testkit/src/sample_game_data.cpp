#include "zef/testkit/sample_game_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/base/fault.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/critter_set_builder.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/sample_attract_demo.hpp"
#include "zef/testkit/sample_sound_level.hpp"
#include "zef/testkit/sample_enemy_level.hpp"
#include "zef/testkit/sample_front_end_data.hpp"
#include "zef/testkit/sample_player_effects.hpp"
#include "zef/testkit/synthetic_level.hpp"
#include "zef/testkit/wdata_file.hpp"
#include "zef/testkit/world_builder.hpp"
#include "placed_items.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;

// FNV-1a of the label: a stand-in for the archive's path hash.
std::uint32_t path_hash(std::string_view label) {
  std::uint32_t h = 2166136261U;
  for (char c : label) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619U;
  }
  return h;
}

// A package whose one sprite is named after its folder.
void add_package(std::vector<SampleWadEntry>& out, const std::string& folder, bool with_anim) {
  const PackageSprite sprite{folder.substr(folder.rfind('/') + 1), 1};
  for (SampleWadEntry& e : sample_package(folder, std::span(&sprite, 1), with_anim)) {
    out.push_back(std::move(e));
  }
}

// The characters' rig: a root, the body with the head and both hands.
struct RigNode {
  const char* name;
  Float3 rest;
  std::int32_t parent;
};
constexpr RigNode kRigNodes[] = {{"ROOT", {0, 0, 0}, -1},
                                 {"BODY", {0, 1.0F, 0}, 0},
                                 {"HEAD", {0, 1.1F, 0}, 1},
                                 {kSampleLeftHand, {0.55F, 0.3F, 0}, 1},
                                 {kSampleRightHand, {-0.55F, 0.3F, 0}, 1}};

// The class tag in capitals: the prefix of its characters' names.
std::string class_prefix(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The class clips over the rig's nodes: the idle stands still, the walk and
// the run bob the body, and the attack button's swings and strike raise the
// right hand (each swing and strike a clip of its own, so that one follows
// another); a hit drops the hand, a fall, getting up and dying move the body.
Buffer class_clips(const std::string& prefix) {
  const KeyTrackData still{.flags = 0x4070, .frame_count = 1};
  const auto bob = [](std::uint16_t frames, float height) {
    return KeyTrackData{.flags = 0x0070,
                        .frame_count = frames,
                        .keys = {static_cast<std::uint16_t>(frames / 2)},
                        .float_rows = {{0, 0, 0, 0, height, 0}}};
  };
  const auto lift = [](std::uint16_t frames, float height) {
    return KeyTrackData{.flags = 0x0070,
                        .frame_count = frames,
                        .keys = {static_cast<std::uint16_t>(frames - 1)},
                        .float_rows = {{0, 0, 0, 0, height, 0.3F}}};
  };
  struct Clip {
    const char* name;
    std::int16_t frames;
    bool looping;
    bool body;   // bobs the body
    float hand;  // raises the right hand
  };
  constexpr Clip kClips[] = {
      {"IDLE", 20, true, false, 0.0F},      {"WALK", 16, true, true, 0.0F},
      {"RUN", 12, true, true, 0.0F},        {"SWING1", 8, false, false, 0.6F},
      {"SWING2", 8, false, false, 0.5F},    {"SWING3", 8, false, false, 0.7F},
      {"SWINGEND", 4, false, false, -0.2F}, {"STRIKE", 8, false, false, 0.8F},
      {"STRIKEEND", 4, false, false, -0.3F}, {"HIT", 6, false, false, -0.4F},
      {"FALL", 8, false, true, 0.0F},       {"DOWN", 10, false, false, 0.0F},
      {"GETUP", 8, false, true, 0.0F},      {"DIE", 16, false, true, -0.5F}};
  std::vector<AnimNodeFields> nodes;
  for (const RigNode& n : kRigNodes) {
    const bool body = std::string_view(n.name) == "BODY";
    const bool hand = std::string_view(n.name) == kSampleRightHand;
    std::vector<AnimTrackFields> tracks;
    for (const Clip& clip : kClips) {
      const auto frames = static_cast<std::uint16_t>(clip.frames);
      const KeyTrackData track = body && clip.body ? bob(frames, frames > 12 ? 0.2F : 0.35F)
                                 : hand && clip.hand != 0.0F ? lift(frames, clip.hand)
                                                             : still;
      tracks.push_back(AnimTrackFields::from(track));
    }
    nodes.push_back({.name = n.name,
                     .translation = n.rest,
                     .kind = 1,
                     .parent = n.parent,
                     .tracks = std::move(tracks)});
  }
  std::vector<AnimSequenceFields> sequences;
  for (const Clip& clip : kClips) {
    sequences.push_back({.name = clip.name,
                         .frame_count = clip.frames,
                         .looping = static_cast<std::int16_t>(clip.looping ? 1 : 0)});
  }
  return AnimBuilder()
      .tree({.name = prefix, .sequences = std::move(sequences), .nodes = std::move(nodes)})
      .build();
}

// The robe's two checker colours in each of the four player colours.
constexpr std::array<std::array<Rgba, 2>, 4> kRobes = {{
    {{{0x80, 0x30, 0xA0, 0x80}, {0xE0, 0xD0, 0xF0, 0x80}}},
    {{{0x20, 0x40, 0xC0, 0x80}, {0xC0, 0xD0, 0xF0, 0x80}}},
    {{{0xC0, 0x20, 0x20, 0x80}, {0xF0, 0xC0, 0xC0, 0x80}}},
    {{{0x20, 0xA0, 0x30, 0x80}, {0xC0, 0xF0, 0xC0, 0x80}}},
}};
constexpr std::array<std::string_view, 4> kColourTags = {"YEL", "BLU", "RED", "GRE"};
// The classes from this one on share the rig's clips and effects of the
// class eight before them, and have one model per colour.
constexpr std::size_t kFirstAlternateClass = 8;

// Class `klass`'s character in colour `colour` at the first tier: the
// model package with its rig tree, a mesh per rig node, the held weapon
// "WEAP_HOLD" and the ground shadow "SHADOWL1"; and, for the first eight
// classes, the colour's effects package with one effect tree and, with
// the first colour, the class's clips (idle, walk, run) over the rig's
// node names.
void add_character(std::vector<SampleWadEntry>& out, std::size_t klass, std::size_t colour) {
  const std::string tag(kClassTags[klass]);
  const std::string prefix = class_prefix(tag);
  const std::string colour_tag(kColourTags[colour]);
  const bool alternate = klass >= kFirstAlternateClass;
  ModelPackageBuilder model;
  const std::uint16_t robe = model.texture(prefix + "_ROBE", kRobes[colour][0], kRobes[colour][1]);
  const std::uint16_t skin =
      model.texture(prefix + "_SKIN", {0xF0, 0xC0, 0xA0, 0x80}, {0xD0, 0xA0, 0x80, 0x80});
  const std::uint16_t steel =
      model.texture(prefix + "_STEEL", {0xE0, 0xE0, 0xE8, 0x80}, {0x90, 0x90, 0xA0, 0x80});
  const std::uint16_t shade =
      model.texture(prefix + "_SHADE", {0x00, 0x00, 0x00, 0x40}, {0x00, 0x00, 0x00, 0x40});
  model.object(prefix + "_BODY", crossed(0.45F, -1.0F, 1.1F, robe))
      .object(prefix + "_HEAD", crossed(0.3F, 0.0F, 0.6F, skin))
      .object(prefix + "_" + kSampleLeftHand, crossed(0.12F, -0.12F, 0.12F, skin))
      .object(prefix + "_" + kSampleRightHand, crossed(0.12F, -0.12F, 0.12F, skin))
      .object("WEAP_HOLD", crossed(0.06F, -0.2F, 1.4F, steel))
      .object("SHADOWL1",
              {{.corners = floor_corners(-0.8F, -0.8F, 0.8F, 0.8F, 0.02F), .texture = shade}});
  std::vector<AnimNodeFields> rig;
  for (const RigNode& n : kRigNodes) {
    rig.push_back({.name = n.name, .translation = n.rest, .kind = 1, .parent = n.parent});
  }
  const std::string folder = "PLAYERS/" + tag + "/";
  for (SampleWadEntry& e : package_entries(
           folder + colour_tag + (alternate ? "" : "00"), model.build(),
           AnimBuilder().tree({.name = prefix, .caption = prefix + "_", .nodes = rig}).build())) {
    out.push_back(std::move(e));
  }
  if (alternate) return;
  const PackageSprite effect{prefix + "_SPARK", 1};
  const std::string effects = folder + "SFX" + colour_tag;
  for (SampleWadEntry& e : sample_package(effects, std::span(&effect, 1), false)) {
    out.push_back(std::move(e));
  }
  out.push_back(sample_entry(
      effects + "/ANIM.PS2",
      AnimBuilder()
          .tree({.name = prefix + "_SWING",
                 .sequences = {{.name = "SWING", .frame_count = 6, .ticks_per_frame = 2}},
                 .nodes = {{.name = "root"}}})
          .build()));
  if (colour == 0) out.push_back(sample_entry(folder + "ANIM/ANIM.PS2", class_clips(prefix)));
}

// The sorceress first, where the archive has always held her, then every
// other playable class in every colour.
void add_characters(std::vector<SampleWadEntry>& out) {
  constexpr std::size_t kSorceress = 6;
  add_character(out, kSorceress, 0);
  for (std::size_t klass = 0; klass < kClassTags.size(); ++klass) {
    for (std::size_t colour = 0; colour < kColourTags.size(); ++colour) {
      if (klass != kSorceress || colour != 0) add_character(out, klass, colour);
    }
  }
}

// A monster's rig: a root, the body with the head and both arms.
constexpr RigNode kMonsterNodes[] = {{"ROOT", {0, 0, 0}, -1},
                                     {"BODY", {0, 1.0F, 0}, 0},
                                     {"HEAD", {0, 0.95F, 0}, 1},
                                     {"L_ARM", {0.6F, 0.75F, 0}, 1},
                                     {"R_ARM", {-0.6F, 0.75F, 0}, 1}};

// A monster clip: its name, length, whether it loops, and what it moves:
// the body's bob (translation y), both arms' swing and the body's tilt
// (rotations about x) at the clip's middle or, for a fall, at its end.
struct MonsterClip {
  const char* name;
  std::uint16_t frames;
  bool looping;
  float bob = 0.0F, swing = 0.0F, tilt = 0.0F;
  bool at_end = false;
};
constexpr MonsterClip kMonsterClips[] = {
    {"READY", 20, true},
    {"START", 8, false, 0.3F},
    {"WALK", 16, true, 0.15F, 0.6F},
    {"RUN", 12, true, 0.3F, 1.0F},
    {"ATTACK1", 10, false, 0.0F, -2.2F, 0.3F},
    {"THROW1", 10, false, 0.0F, -2.6F},
    {"HIT1", 6, false, 0.0F, 0.5F, -0.5F},
    {"HIT2", 6, false, 0.0F, -0.5F, -0.4F},
    {"GETUP", 8, false},
    {"DEATH", 16, false, -0.9F, 0.8F, -1.5F, true},
};

// The track of rig node `node` in `clip`.
AnimTrackFields monster_track(const MonsterClip& clip, std::string_view node) {
  const std::uint16_t key = clip.at_end ? clip.frames - 1U : clip.frames / 2U;
  const auto moving = [&](std::uint16_t flags, std::array<float, 9> row) {
    return AnimTrackFields::from(KeyTrackData{
        .flags = flags, .frame_count = clip.frames, .keys = {key}, .float_rows = {row}});
  };
  if (node == "BODY" && (clip.bob != 0.0F || clip.tilt != 0.0F)) {
    return moving(0x0021, {clip.tilt, 0, 0, 0, clip.bob, 0});
  }
  if ((node == "L_ARM" || node == "R_ARM") && clip.swing != 0.0F) {
    // The arms swing against each other, the right one with the blow.
    return moving(0x0001, {node == "R_ARM" ? clip.swing : -clip.swing * 0.5F});
  }
  return AnimTrackFields::from(KeyTrackData{.flags = 0x4070, .frame_count = 1});
}

// A monster type's package: its skin, and the model tree of each of its
// model levels: a mesh per rig node (named after the tree's caption and the
// node) and the clips the enemy code looks up by name (the idle, the
// appearance, the walk and run, a blow, a throw, two hits, getting up and
// the fall). With `generator_stages`, also the models of the type's
// generator, "GEN_" + the prefix + the stage, from stage 1 (nearly broken:
// a low stump) to the whole one.
// A monster that shoots has a tree per shot, named after its type and the
// missile (its mesh a short shaft). One that does not `walk` has no walk
// clip but a clip of setting off, which leads it into its run.
void add_monster(std::vector<SampleWadEntry>& out, const std::string& folder,
                 const std::string& prefix, std::span<const char* const> trees, Rgba skin,
                 int generator_stages = 0, std::span<const char* const> shots = {},
                 bool walks = true, bool heavy = false) {
  ModelPackageBuilder model;
  const Rgba dark = {static_cast<std::uint8_t>(skin[0] / 3), static_cast<std::uint8_t>(skin[1] / 3),
                     static_cast<std::uint8_t>(skin[2] / 3), 0x80};
  const std::uint16_t body = model.texture(prefix + "_SKIN", skin, dark);
  const std::uint16_t face =
      model.texture(prefix + "_FACE", {0xF0, 0xE0, 0x40, 0x80}, {0x20, 0x10, 0x10, 0x80});
  const std::string caption = prefix + "_";
  model.object(caption + "BODY", crossed(0.55F, -1.0F, 0.95F, body))
      .object(caption + "HEAD", crossed(0.4F, 0.0F, 0.7F, face))
      .object(caption + "L_ARM", crossed(0.18F, -1.0F, 0.1F, body))
      .object(caption + "R_ARM", crossed(0.18F, -1.0F, 0.1F, body));
  for (int stage = 1; stage <= generator_stages; ++stage) {
    const auto shade = static_cast<std::uint8_t>(0x50 + 0x30 * stage);
    const std::uint16_t stone = model.texture("GEN_" + prefix + "_STONE" + std::to_string(stage),
                                              {shade, shade, 0xA0, 0x80}, dark);
    model.object("GEN_" + prefix + std::to_string(stage),
                 crossed(1.5F, 0.0F, 0.7F * static_cast<float>(stage), stone));
  }
  std::vector<MonsterClip> clips;
  for (const MonsterClip& clip : kMonsterClips) {
    if (walks || std::string_view(clip.name) != "WALK") clips.push_back(clip);
  }
  if (!walks) clips.push_back({"READYTOWALK", 8, false, 0.2F});
  // A heavy monster also winds up a strong blow and lands it.
  if (heavy) {
    clips.push_back({"ATTACK3", 12, false, 0.0F, 2.4F, -0.3F});
    clips.push_back({"ATTACK3R", 8, false, 0.0F, -2.8F, 0.4F});
  }
  AnimBuilder anim;
  if (!shots.empty()) model.object(caption + "SHOT", crossed(0.08F, -0.6F, 0.6F, face));
  for (const char* tree : trees) {
    std::vector<AnimSequenceFields> sequences;
    for (const MonsterClip& clip : clips) {
      sequences.push_back({.name = clip.name,
                           .frame_count = static_cast<std::int16_t>(clip.frames),
                           .looping = static_cast<std::int16_t>(clip.looping ? 1 : 0)});
    }
    std::vector<AnimNodeFields> nodes;
    for (const RigNode& n : kMonsterNodes) {
      std::vector<AnimTrackFields> tracks;
      for (const MonsterClip& clip : clips) tracks.push_back(monster_track(clip, n.name));
      nodes.push_back({.name = n.name,
                       .translation = n.rest,
                       .kind = 1,
                       .parent = n.parent,
                       .tracks = std::move(tracks)});
    }
    anim.tree({.name = tree,
               .caption = caption,
               .sequences = std::move(sequences),
               .nodes = std::move(nodes)});
  }
  for (const char* shot : shots) {
    anim.tree({.name = shot, .caption = caption, .nodes = {{.name = "SHOT", .kind = 1}}});
  }
  for (SampleWadEntry& e : package_entries(folder, model.build(), anim.build())) {
    out.push_back(std::move(e));
  }
}

// The playable level: a floor of 2 x kFloorHalf units a side at height 0,
// walled on its four sides.
constexpr float kFloorHalf = 60.0F;
constexpr float kTowerHalf = 30.0F;
constexpr float kWallHeight = 8.0F;
constexpr std::uint32_t kDrawnNode = 0x8000'0000U;
constexpr std::uint32_t kPsysNode = 0x800;
constexpr std::uint32_t kLitPsysNode = 0x1000;
constexpr std::uint32_t kFacingMode = 0x0100'0000U;  // turns about the vertical
constexpr std::uint32_t kFarFade = 0x10'0000U;       // fades out over 200 units

struct Wall {
  const char* name;
  Float3 from, to;  // facing (to - from) x up, into the floor
};
std::array<Wall, 4> walls(float h) {
  return {{{"WALL_N", {h, 0, h}, {-h, 0, h}},
           {"WALL_S", {-h, 0, -h}, {h, 0, -h}},
           {"WALL_E", {h, 0, -h}, {h, 0, h}},
           {"WALL_W", {-h, 0, h}, {-h, 0, -h}}}};
}
constexpr Float3 kBanner{-20.0F, 0.0F, 24.0F};
constexpr Float3 kCrystal{24.0F, 0.0F, 20.0F};
constexpr Float3 kTorch{-30.0F, 3.0F, -52.0F};  // behind the start camera

Float3 wall_normal(const Wall& w) {
  const float dx = w.to[0] - w.from[0], dz = w.to[2] - w.from[2];
  const float length = std::sqrt(dx * dx + dz * dz);
  return {-dz / length, 0.0F, dx / length};
}

// A placed item of a level: its definition, where it stands, the world
// record's own bytes, and the colour and size of its model (crossed quads
// named after the definition).
struct PlacedItem {
  const char* name;
  std::uint32_t kind, subtype;
  campaign::Spot at;
  std::vector<BytePatch> record = {};
  std::vector<BytePatch> def = {};
  Rgba colour = {0xFF, 0xFF, 0xFF, 0x80};
  float half = 0.6F, height = 1.2F;
  bool placed = true;   // false: a definition the level keeps for later
  bool staged = false;  // its clips are five stages, as a gate's levels
};

// The index a level's definition of `name` gets: the synthetic level's
// chest is definition 0, the level's own follow in order of first use.
std::int16_t definition_index(std::span<const PlacedItem> items, std::string_view name) {
  return static_cast<std::int16_t>(1 + placed::definition_of(items, name));
}

// A floor that enemies of any height walk on: met by the floor probes'
// node mask, without the bits on which small enemies take no step.
constexpr std::uint32_t kWalkableFloorFlags = 0x04;

// A walled floor of 2 x `half` units a side at height 0, under the
// synthetic level's nodes; enemies walk on it.
CollisionWorldBuilder walled_floor(float half) {
  CollisionWorldBuilder b(8.0F);
  const std::size_t root = b.node({.name = "root", .flags = 0});
  b.node({.name = "door", .parent = root, .flags = 0, .position = kSyntheticDoor});
  b.node({.name = "lift", .parent = root, .flags = 0, .position = kSyntheticLift});
  const std::size_t floor =
      b.node({.name = "FLOOR", .parent = root, .flags = kDrawnNode | kWalkableFloorFlags});
  b.floor(floor, -half, -half, half, half, 0.0F);
  for (const Wall& w : walls(half)) {
    b.wall(b.node({.name = w.name, .parent = root, .flags = kDrawnNode | kStaticNodeFlags}), w.from,
           w.to, kWallHeight);
  }
  return b;
}

// The cameras look down on the floor at this pitch.
constexpr float kCameraPitch = 0.6F;

// The start camera, which a level's opening shows until its camera moves in
// to follow the players: above and behind the player start, looking down on
// it and the level beyond. As the level's last start camera it takes the
// synthetic level's place.
constexpr Float3 kStartCameraAt = {kSyntheticStartPosition[0], 9.0F, -20.0F};
constexpr float kStartCameraPitch = 0.57F;

// The synthetic level's items and transmitters (its chest is definition
// 0), the start camera, then the level's own items.
void add_items(WorldBuilder& world, std::span<const PlacedItem> items) {
  add_synthetic_world_records(world, kCameraPitch);
  world.transmitter({.kind = 1,
                     .first_vector = kStartCameraAt,
                     .second_vector = {kStartCameraPitch, 0.0F, 0.0F}});
  // The level's definitions follow the synthetic chest's.
  placed::add_definitions(world, items);
  placed::add_instances(world, items, 1);
}

Buffer playable_world(std::span<const PlacedItem> items) {
  CollisionWorldBuilder b = walled_floor(kFloorHalf);
  b.node({.name = "BANNER",
          .parent = 0,
          .flags = kDrawnNode,
          .position = kBanner,
          .draw_word = kFacingMode});
  b.node({.name = "CRYSTAL",
          .parent = 0,
          .flags = kDrawnNode,
          .position = kCrystal,
          .draw_word = kFarFade});
  b.node(
      {.name = "TORCHPSYSA", .parent = 0, .flags = kPsysNode | kLitPsysNode, .position = kTorch});
  b.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
  WorldBuilder world = b.file();
  add_items(world, items);
  world.particle_system(psys_record('A', "P_TORCH"));
  return world.build();
}

// Another level's world: the walled floor, its items and any cameras of
// its own.
Buffer level_world(float half, std::span<const PlacedItem> items,
                   std::span<const WorldTransmitterFields> cameras = {}) {
  CollisionWorldBuilder b = walled_floor(half);
  b.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
  WorldBuilder world = b.file();
  add_items(world, items);
  for (const WorldTransmitterFields& camera : cameras) world.transmitter(camera);
  return world.build();
}

// A2's world: the walled floor with the courtyard's plate (a moving node
// whose two halves, its children, are a floor that players stand and
// enemies walk on) and the wheel its rotator turns.
constexpr std::uint32_t kMovingNode = core::node_flag::kMoving | kWalkableFloorFlags;
constexpr float kPlateHalf = 2.0F;
constexpr float kPlateTop = 0.05F;
Buffer a2_world(std::span<const PlacedItem> items) {
  namespace c = campaign;
  CollisionWorldBuilder b = walled_floor(kFloorHalf);
  const std::size_t plate = b.node({.name = "PLATE",
                                    .parent = 0,
                                    .flags = kMovingNode,
                                    .position = {c::kA2Plate.x, c::kA2Plate.y, c::kA2Plate.z}});
  ZEF_ASSERT(plate == c::kA2PlateNode, "A2's plate node");
  for (const auto& [name, dz] :
       {std::pair{"PLATE_A", -kPlateHalf}, std::pair{"PLATE_B", kPlateHalf}}) {
    const std::size_t half = b.node(
        {.name = name, .parent = plate, .flags = kMovingNode | kDrawnNode, .position = {0, 0, dz}});
    b.floor(half, -kPlateHalf, -kPlateHalf, kPlateHalf, kPlateHalf, kPlateTop);
  }
  const std::size_t wheel = b.node({.name = "WHEEL",
                                    .parent = 0,
                                    .flags = kDrawnNode,
                                    .position = {c::kA2Wheel.x, c::kA2Wheel.y, c::kA2Wheel.z}});
  ZEF_ASSERT(wheel == c::kA2WheelNode, "A2's wheel node");
  b.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
  WorldBuilder world = b.file();
  add_items(world, items);
  for (const WorldTransmitterFields& t : attract_demo::transmitters()) world.transmitter(t);
  return world.build();
}

// The tower's world: the walled floor with the place a rune brought to
// the tower is set (a node without geometry), its items and cameras.
Buffer tower_world(std::span<const PlacedItem> items,
                   std::span<const WorldTransmitterFields> cameras) {
  CollisionWorldBuilder b = walled_floor(kTowerHalf);
  b.node({.name = "L1RUNEPLACE", .parent = 0, .flags = 0, .position = {0.0F, 3.0F, 24.0F}});
  b.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
  WorldBuilder world = b.file();
  add_items(world, items);
  for (const WorldTransmitterFields& camera : cameras) world.transmitter(camera);
  return world.build();
}

// The tower's crystal camera (trigger camera id 198), which the welcome
// turns to: above the start, looking down towards the portal.
constexpr std::uint16_t kCrystalCamId = 198;
std::array<WorldTransmitterFields, 1> tower_cameras() {
  return {{{.kind = 9,
            .number = kCrystalCamId,
            .first_vector = {0.0F, 12.0F, -20.0F},
            .second_vector = {0.4F, 0.0F, 0.0F}}}};
}

// The items' models, which the game finds among the level's meshes: a
// model per item definition in its colour.
void add_item_models(ModelPackageBuilder& b, std::span<const PlacedItem> items) {
  placed::add_models(b, items);
}

// A level's package: the level's sprite as the other levels have it, the
// floor and walls textured in the two colours with a lightmap, and the
// models of the level's items.
ModelPackageBuilder floor_package(const std::string& level, float half, Rgba floor, Rgba wall,
                                  std::span<const PlacedItem> items) {
  ModelPackageBuilder b;
  b.sprite("LEVEL" + level);
  const Rgba dark = {0x40, 0x40, 0x40, 0x80};
  const std::uint16_t stone = b.texture(level + "_STONE", floor, dark);
  const std::uint16_t brick = b.texture(level + "_BRICK", wall, dark);
  const std::uint16_t light = b.lightmap();
  b.object("FLOOR", {{.corners = floor_corners(-half, -half, half, half, 0),
                      .texture = stone,
                      .lightmap = light,
                      .repeats = static_cast<std::uint16_t>(half / 4)}});
  for (const Wall& w : walls(half)) {
    b.object(w.name, {{.corners = wall_corners(w.from, w.to, kWallHeight),
                       .normal = wall_normal(w),
                       .texture = brick,
                       .lightmap = light,
                       .repeats = 8}});
  }
  add_item_models(b, items);
  return b;
}

// The playable level's package: the walled floor's with the items, the
// banner and the crystal.
ModelPackage playable_package(std::span<const PlacedItem> items) {
  ModelPackageBuilder b =
      floor_package("A1", kFloorHalf, {0xB0, 0xA0, 0x80, 0x80}, {0xA0, 0x48, 0x30, 0x80}, items);
  const std::uint16_t cloth =
      b.texture("A1_CLOTH", {0x20, 0x40, 0xC0, 0x80}, {0xE0, 0xC0, 0x20, 0x80});
  const std::uint16_t glass =
      b.texture("A1_GLASS", {0x40, 0xE0, 0xE0, 0x80}, {0x20, 0x80, 0xA0, 0x80});
  b.object("BANNER", crossed(2.0F, 0.0F, 5.0F, cloth));
  b.object("CRYSTAL", crossed(1.0F, 0.0F, 3.0F, glass));
  return b.build();
}

// A2's package: the walled floor's with the items, the plate's two halves
// and the wheel's two crossed paddles.
ModelPackage a2_package(std::span<const PlacedItem> items) {
  ModelPackageBuilder b =
      floor_package("A2", kFloorHalf, {0x70, 0x90, 0x70, 0x80}, {0x50, 0x60, 0xA0, 0x80}, items);
  const std::uint16_t brass =
      b.texture("A2_BRASS", {0xE0, 0xB0, 0x30, 0x80}, {0x70, 0x50, 0x10, 0x80});
  const std::uint16_t wood =
      b.texture("A2_WOOD", {0xA0, 0x60, 0x20, 0x80}, {0x50, 0x30, 0x10, 0x80});
  for (const char* half : {"PLATE_A", "PLATE_B"}) {
    b.object(half,
             {{.corners = floor_corners(-kPlateHalf, -kPlateHalf, kPlateHalf, kPlateHalf, 0.06F),
               .texture = brass}});
  }
  b.object("WHEEL", crossed(2.5F, 0.0F, 1.5F, wood));
  return b.build();
}

// The map screen's pictures of a level: its map in four quarters, two
// dashes and the glow.
std::vector<PackageSprite> map_pictures(const std::string& level) {
  return {{"map_" + level + "_00", 1}, {"map_" + level + "_01", 1}, {"map_" + level + "_02", 1},
          {"map_" + level + "_03", 1}, {"dash_" + level + "_1", 1}, {"dash_" + level + "_2", 1},
          {"map_" + level + "glow", 1}};
}

// A map entry: the glow at (300 + 10 k, 40) and two dashes.
std::array<float, 18> map_entry(std::size_t k) {
  std::array<float, 18> m{};
  m.fill(-1.0F);
  m[0] = 300.0F + 10.0F * static_cast<float>(k);
  m[1] = 40.0F;
  m[2] = 100.0F;
  m[3] = 120.0F;
  m[4] = 140.0F;
  m[5] = 160.0F;
  return m;
}

// The power-ups: the white texture the looks and item flashes take, two
// potion sprites, the splash over water, and the see-through view's frame
// ("SEETHRU") and key-ring content ("KEYRING").
ModelPackage powerups_package() {
  ModelPackageBuilder b;
  b.texture("AAAWHITE", {0xFF, 0xFF, 0xFF, 0x80}, {0xFF, 0xFF, 0xFF, 0x80});
  b.sprite("POTION_A").sprite("POTION_B");
  b.texture("SPLASH", {0x80, 0xC0, 0xFF, 0x60}, {0xFF, 0xFF, 0xFF, 0x40});
  const std::uint16_t frame =
      b.texture("SEETHRU_RIM", {0xF0, 0xD0, 0x40, 0x80}, {0xF0, 0xD0, 0x40, 0x00});
  const std::uint16_t keys =
      b.texture("KEYRING_GOLD", {0xE0, 0xC0, 0x30, 0x80}, {0x80, 0x60, 0x10, 0x80});
  b.object("SEETHRU", crossed(1.2F, -1.2F, 1.2F, frame));
  b.object("KEYRING", crossed(0.5F, 0.0F, 1.0F, keys));
  return b.build();
}

// The exit gates' world record: a level of a lettered world, its number
// in the world's level list plus one as a digit.
std::vector<BytePatch> exit_to(char world, int level) {
  return {BytePatch::i32(48, 0), BytePatch::u8(52, static_cast<std::uint8_t>(world)),
          BytePatch::u8(53, static_cast<std::uint8_t>('1' + level))};
}

// An enemy post's world record: the variant (model level) of its enemy.
std::vector<BytePatch> post_variant(std::uint8_t variant) {
  return {BytePatch::u8(48, variant)};
}

// Definition words: the value (gold, keys, potions).
BytePatch value(std::int16_t v) {
  return BytePatch::i16(64, v);
}

// The status word of a chest or door: once opened its clips step on to the
// last one and hold it. A chest is also breakable, so that a blow that takes
// its last hit point opens it.
constexpr std::uint16_t kOpeningStatus = 0x0004 | 0x0002;
constexpr std::uint16_t kOpeningChestStatus = 0x0200 | kOpeningStatus;
constexpr std::uint16_t kChestHitPoints = 1;

// A1's generator: its stages, and the hit points each takes.
constexpr std::uint8_t kGeneratorStages = 3;
constexpr std::uint16_t kGeneratorStageHits = 2;

constexpr Rgba kGold{0xFF, 0xD0, 0x20, 0x80};
constexpr Rgba kRed{0xE0, 0x20, 0x20, 0x80};
constexpr Rgba kPortal{0x40, 0x80, 0xFF, 0x80};

// Level numbers in realm A's level list.
constexpr int kLevelA1 = 0, kLevelA2 = 1, kLevelBoss = 2;

// The portals into realm A's levels: the hub locks each one but A1's until
// the level before it in the realm's list is done.
std::vector<PlacedItem> tower_items() {
  return {{.name = "PORTAL_A",
           .kind = 9,
           .subtype = 0,
           .at = campaign::kTowerPortal,
           .record = exit_to('A', kLevelA1),
           .colour = kPortal,
           .half = 2.0F,
           .height = 4.0F},
          {.name = "PORTAL_A2",
           .kind = 9,
           .subtype = 0,
           .at = campaign::kTowerPortalA2,
           .record = exit_to('A', kLevelA2),
           .colour = kPortal,
           .half = 2.0F,
           .height = 4.0F},
          {.name = "PORTAL_AB",
           .kind = 9,
           .subtype = 0,
           .at = campaign::kTowerPortalAB,
           .record = exit_to('A', kLevelBoss),
           .colour = {0xFF, 0x60, 0x40, 0x80},
           .half = 2.0F,
           .height = 4.0F}};
}

std::vector<PlacedItem> a1_items() {
  namespace c = campaign;
  std::vector<PlacedItem> items = {
      {.name = "ENEMY0",
       .kind = 4,
       .subtype = 0,
       .at = c::kA1Grunt,
       .record = post_variant(1),
       .colour = kRed},
      {.name = "ENEMY1",
       .kind = 4,
       .subtype = 0,
       .at = {c::kA1Grunt.x + 6, 0, c::kA1Grunt.z},
       .record = post_variant(4),
       .colour = kRed},
      // Breakable: the first blow opens it, then it plays its opening; a
      // touch of the open chest takes what it holds, and the chest with it.
      {.name = "CHEST_A",
       .kind = 2,
       .subtype = 0,
       .at = c::kA1Chest,
       .def = {BytePatch::u16(68, kChestHitPoints), BytePatch::u16(70, kOpeningChestStatus)},
       .colour = {0x90, 0x50, 0x20, 0x80},
       .half = 1.0F},
      {.name = "CHEST_A", .kind = 2, .subtype = 0, .at = c::kA1GoldChest},
      {.name = "POTION_R",
       .kind = 1,
       .subtype = 4,
       .at = c::kA1Chest,
       .def = {value(1)},
       .colour = {0x20, 0xE0, 0x40, 0x80},
       .half = 0.4F,
       .height = 0.8F,
       .placed = false},
      {.name = "GOLD",
       .kind = 1,
       .subtype = 1,
       .at = c::kA1GoldChest,
       .def = {value(50)},
       .colour = kGold,
       .half = 0.5F,
       .height = 0.5F,
       .placed = false},
  };
  // One chest holds the potion's definition, the other the gold's.
  items[2].record = {BytePatch::i16(48, definition_index(items, "POTION_R"))};
  items[3].record = {BytePatch::i16(48, definition_index(items, "GOLD"))};
  for (const c::Spot& coin : c::kA1Coins) {
    items.push_back({.name = "COIN",
                     .kind = 1,
                     .subtype = 1,
                     .at = coin,
                     .def = {value(10)},
                     .colour = kGold,
                     .half = 0.4F,
                     .height = 0.4F});
  }
  items.push_back({.name = "KEY_G",
                   .kind = 1,
                   .subtype = 2,
                   .at = c::kA1Key,
                   .def = {value(1)},
                   .colour = kGold,
                   .half = 0.3F,
                   .height = 0.8F});
  // A key opens it; then it plays its opening.
  items.push_back({.name = "DOOR",
                   .kind = 7,
                   .subtype = 0,
                   .at = c::kA1Door,
                   .def = {BytePatch::u16(70, kOpeningStatus)},
                   .colour = {0x70, 0x40, 0x10, 0x80},
                   .half = 2.5F,
                   .height = 5.0F});
  items.push_back({.name = "BARREL",
                   .kind = 10,
                   .subtype = 1,
                   .at = c::kA1Breakable,
                   .colour = {0xA0, 0x70, 0x30, 0x80},
                   .half = 0.8F,
                   .height = 1.5F});
  // The generator of shamans: named after the enemy table's code 3, the
  // level's subtype-3 enemy. Its record's count of stages multiplies its
  // hit points and is the stage it starts at; each stage takes the
  // definition's hit points.
  items.push_back({.name = "ENEMY2",
                   .kind = 3,
                   .subtype = 0,
                   .at = c::kA1Generator,
                   .record = {BytePatch::u8(48, kGeneratorStages)},
                   .def = {BytePatch::u16(68, kGeneratorStageHits)},
                   .colour = {0xC0, 0xC0, 0xA0, 0x80},
                   .half = 1.5F,
                   .height = 2.0F});
  // The scroll: its record names its page, the first line of the level's
  // scroll text.
  items.push_back({.name = "SCROLL",
                   .kind = 1,
                   .subtype = 14,
                   .at = c::kA1Scroll,
                   .record = {BytePatch::i16(48, 1)},
                   .colour = {0xF0, 0xF0, 0xD0, 0x80},
                   .half = 0.4F,
                   .height = 0.6F});
  // The magic power-ups: the pickup word (definition word 60) holds the
  // power's flags, the value its level (its charges); the magic shots last
  // a few seconds, the great magic until its charges are spent.
  constexpr std::size_t kPickupWord = 60;
  constexpr std::size_t kDuration = 74;
  constexpr std::int16_t kMagicShotSeconds = 8;
  constexpr std::int32_t kMagicShots = 0x10;
  constexpr std::int32_t kGreatMagic = 0x1000'0000;
  items.push_back({.name = "MAGIC_F",
                   .kind = 1,
                   .subtype = 9,
                   .at = c::kA1MagicPowerUp,
                   .def = {value(5), BytePatch::i32(kPickupWord, kMagicShots),
                           BytePatch::i16(kDuration, kMagicShotSeconds)},
                   .colour = {0xFF, 0x60, 0x20, 0x80},
                   .half = 0.4F,
                   .height = 0.8F});
  items.push_back(
      {.name = "MAGIC_G",
       .kind = 1,
       .subtype = 5,
       .at = c::kA1GreatMagicPowerUp,
       .def = {value(3), BytePatch::i32(kPickupWord, kGreatMagic), BytePatch::i16(kDuration, -1)},
       .colour = {0xA0, 0x40, 0xFF, 0x80},
       .half = 0.4F,
       .height = 0.8F});
  // An explosive keg in the far corner: a blow breaks it into a blast.
  items.push_back({.name = "KEG_FIRE",
                   .kind = 10,
                   .subtype = 44,
                   .at = c::kA1Keg,
                   .colour = {0xC0, 0x30, 0x10, 0x80},
                   .half = 0.8F,
                   .height = 1.5F});
  items.push_back({.name = "GATE_TEAM",
                   .kind = 9,
                   .subtype = 0,
                   .at = c::kA1Gate,
                   .record = exit_to('A', kLevelA2),
                   .colour = kPortal,
                   .half = 3.0F,
                   .height = 5.0F});
  return items;
}

// Things a player takes, as the courtyards hold them: food worth 40, a
// power-up of 20 seconds (definition word 74), a crystal (its value its place
// in the crystal order) and a garg item.
PlacedItem food_item(campaign::Spot at) {
  return {.name = "MEAT",
          .kind = 1,
          .subtype = 3,
          .at = at,
          .def = {value(40)},
          .colour = {0xC0, 0x60, 0x40, 0x80},
          .half = 0.4F,
          .height = 0.5F};
}
PlacedItem speed_item(campaign::Spot at) {
  constexpr std::size_t kDuration = 74;
  return {.name = "SPEED",
          .kind = 1,
          .subtype = 5,
          .at = at,
          .def = {value(1), BytePatch::i16(kDuration, 20)},
          .colour = {0x40, 0x80, 0xFF, 0x80},
          .half = 0.4F,
          .height = 0.8F};
}
PlacedItem crystal_item(campaign::Spot at) {
  return {.name = "CRYSTAL_G",
          .kind = 1,
          .subtype = 15,
          .at = at,
          .def = {value(0)},
          .colour = {0x40, 0xF0, 0xF0, 0x80},
          .half = 0.4F,
          .height = 0.8F};
}
PlacedItem garg_item(campaign::Spot at) {
  return {.name = "GARG_ITEM",
          .kind = 1,
          .subtype = 16,
          .at = at,
          .def = {value(1)},
          .colour = {0xA0, 0x40, 0xF0, 0x80},
          .half = 0.4F,
          .height = 0.8F};
}

// A2's courtyard: what a player touches there (a hazard, food, a
// power-up, a crystal, a garg item and a plant), the trigger that lifts the
// plate a player stands on, the wheel's rotator and a sound emitter.
std::vector<PlacedItem> courtyard_items() {
  namespace c = campaign;
  constexpr Rgba kGreen{0x40, 0xE0, 0x40, 0x80};
  // The trigger: bound to the plate's node, on while a player stands on one
  // of its children (0x100), and it opens the node (0x2): the node rises
  // from 0 to its open height (tenths of a unit), with the mover's sound 0.
  constexpr std::uint16_t kStandingOpens = 0x0100 | 0x0002;
  constexpr std::int16_t kOpenTenths = static_cast<std::int16_t>(c::kA2PlateRise * 10.0F);
  constexpr std::int16_t kHazardStrength = 60;
  return {
      // Its strength a touch, whatever the definition holds: more than a
      // first-level player's armour takes off.
      {.name = "SPIKES",
       .kind = 8,
       .subtype = 0,
       .at = c::kA2Hazard,
       .record = {BytePatch::i16(48, kHazardStrength)},
       .colour = {0x80, 0x80, 0x90, 0x80},
       .half = 1.0F,
       .height = 0.5F},
      food_item(c::kA2Food),
      speed_item(c::kA2PowerUp),
      crystal_item(c::kA2Crystal),
      garg_item(c::kA2Garg),
      // A bush: a touch sends it spinning off.
      {.name = "BUSH",
       .kind = 10,
       .subtype = 49,
       .at = c::kA2Plant,
       .colour = kGreen,
       .half = 0.7F,
       .height = 1.2F},
      {.name = "PLATE_TRIGGER",
       .kind = 5,
       .subtype = 24,
       .at = c::kA2Plate,
       .record = {BytePatch::u16(48, static_cast<std::uint16_t>(c::kA2PlateNode)),
                  BytePatch::u16(50, kStandingOpens), BytePatch::u8(53, 0), BytePatch::i16(56, 0),
                  BytePatch::i16(58, kOpenTenths)},
       .colour = {0xF0, 0xF0, 0x40, 0x80},
       .half = 1.5F,
       .height = 0.3F},
      // A twentieth of a radian a tick.
      {.name = "WHEEL_TURN",
       .kind = 12,
       .subtype = 0,
       .at = c::kA2Wheel,
       .record = {BytePatch::i32(48, static_cast<std::int32_t>(c::kA2WheelNode)),
                  BytePatch::f32(52, 0.05F)},
       .colour = {0xB0, 0x80, 0x40, 0x80},
       .half = 0.3F,
       .height = 0.3F},
      // Heard within 12 units: the level's sound named in its record.
      {.name = "FOUNTAIN",
       .kind = 13,
       .subtype = 0,
       .at = c::kA2Emitter,
       .record = {BytePatch::f32(48, 12.0F), BytePatch::text(8, "S_DOOR", 16)},
       .colour = {0x40, 0x60, 0xF0, 0x80},
       .half = 0.5F,
       .height = 1.0F},
  };
}

// A4's posts, each releasing an enemy of its own move logic (byte 50).
std::vector<PlacedItem> a4_items() {
  std::vector<PlacedItem> items;
  for (const EnemyPost& p : a4_posts()) {
    items.push_back({.name = p.name,
                     .kind = 4,
                     .subtype = 0,
                     .at = p.at,
                     .record = {BytePatch::u8(48, p.variant), BytePatch::u8(50, p.logic)},
                     .colour = kRed});
  }
  return items;
}

// A7: a key, worth one, and a rotten meat, which takes 20 health and
// poisons.
std::vector<PlacedItem> a7_items() {
  namespace c = campaign;
  return {{.name = "KEY",
           .kind = 1,
           .subtype = 2,
           .at = c::kA7Key,
           .def = {value(1)},
           .colour = kGold,
           .half = 0.4F,
           .height = 0.8F},
          {.name = "ROTMEAT",
           .kind = 1,
           .subtype = 3,
           .at = c::kA7RottenMeat,
           .def = {value(-20)},
           .colour = {0x60, 0x80, 0x30, 0x80},
           .half = 0.4F,
           .height = 0.5F}};
}

std::vector<PlacedItem> a2_items() {
  namespace c = campaign;
  std::vector<PlacedItem> items = {
      {.name = "ENEMY1",
       .kind = 4,
       .subtype = 0,
       .at = c::kA2Archers,
       .record = post_variant(4),
       .colour = kRed},
      {.name = "ENEMY1",
       .kind = 4,
       .subtype = 0,
       .at = {c::kA2Archers.x + 5, 0, c::kA2Archers.z},
       .record = post_variant(4),
       .colour = kRed},
      {.name = "ENEMY2",
       .kind = 4,
       .subtype = 0,
       .at = c::kA2Ambush,
       .record = post_variant(2),
       .colour = kRed},
      {.name = "GATE_AB",
       .kind = 9,
       .subtype = 0,
       .at = c::kA2Exit,
       .record = exit_to('A', kLevelBoss),
       .colour = kPortal,
       .half = 3.0F,
       .height = 5.0F},
      // Exit number 0 (the level digit's): the first level of world 12.
      {.name = "EXIT_50",
       .kind = 9,
       .subtype = 50,
       .at = c::kA2Exit50,
       .record = exit_to('A', 0),
       .colour = {0xC0, 0x40, 0xFF, 0x80},
       .half = 2.0F,
       .height = 4.0F},
  };
  for (PlacedItem& item : courtyard_items()) items.push_back(std::move(item));
  return items;
}

// The boss level: the boss's three coin kinds, which its loot throws (none
// placed). Made without a world record, a coin takes its status word from
// its definition: animated, so it collides.
constexpr std::uint16_t kAnimatedStatus = 0x40;
std::vector<PlacedItem> boss_items() {
  namespace c = campaign;
  std::vector<PlacedItem> coins;
  for (const char* name : {"COIN_BRONZE", "COIN_SILVER", "COIN_GOLD"}) {
    coins.push_back({.name = name,
                     .kind = 1,
                     .subtype = 1,
                     .at = c::kBossArena,
                     .def = {value(10), BytePatch::u16(70, kAnimatedStatus)},
                     .colour = kGold,
                     .half = 0.4F,
                     .height = 0.4F,
                     .placed = false});
  }
  return coins;
}

// A5, a walled floor of the things a player meets one at a time: a hazard
// that hurts, the food that heals, a power-up, a crystal, a garg item, a
// bush, and the rune the tower takes in once the player brings it there.
std::vector<PlacedItem> a5_items() {
  namespace c = campaign;
  constexpr std::int16_t kHazardStrength = 60;
  // The rune's bit among the players' rune flags (definition word 64).
  constexpr std::size_t kRuneBit = 64;
  constexpr std::uint16_t kConditionOpens = 0x0040 | 0x0002;
  // The hazard's status: collides (0x40), steps through its clips (0x1),
  // over and over (0x4); its stages' lengths in twos of ticks.
  constexpr std::uint16_t kStagedHazardStatus = kAnimatedStatus | 0x0001 | 0x0004;
  constexpr std::size_t kOffTicks = 72, kOnTicks = 74;
  return {
      // It steps through its five stages over and over, a few ticks each,
      // and hurts in the second and the fourth.
      {.name = "SPIKES",
       .kind = 8,
       .subtype = 0,
       .at = c::kA5Hazard,
       .record = {BytePatch::i16(48, kHazardStrength)},
       .def = {BytePatch::u16(70, kStagedHazardStatus), BytePatch::i16(kOffTicks, 2),
               BytePatch::i16(kOnTicks, 2)},
       .colour = {0x80, 0x80, 0x90, 0x80},
       .half = 1.0F,
       .height = 0.5F,
       .staged = true},
      food_item(c::kA5Food),
      speed_item(c::kA5PowerUp),
      crystal_item(c::kA5Crystal),
      garg_item(c::kA5Garg),
      {.name = "BUSH",
       .kind = 10,
       .subtype = 49,
       .at = c::kA5Plant,
       .colour = {0x40, 0xE0, 0x40, 0x80},
       .half = 0.7F,
       .height = 1.2F},
      {.name = "RUNE",
       .kind = 1,
       .subtype = 10,
       .at = c::kA5Rune,
       .def = {value(1), BytePatch::i16(kRuneBit, static_cast<std::int16_t>(c::kA5RuneBit))},
       .colour = {0xF0, 0x60, 0xF0, 0x80},
       .half = 0.4F,
       .height = 0.8F},
      // A legend item: its value is its bit among the class's legend bits.
      {.name = "LEGEND",
       .kind = 1,
       .subtype = 13,
       .at = c::kA5Legend,
       .def = {value(0)},
       .colour = {0xFF, 0xA0, 0x20, 0x80},
       .half = 0.4F,
       .height = 1.0F},
      // A condition trigger bound to no node: on only while the players
      // hold the crystals of its slot; a touch without them says so.
      {.name = "CRYSTAL_TRIGGER",
       .kind = 5,
       .subtype = 24,
       .at = c::kA5Trigger,
       .record = {BytePatch::u16(48, 0x8000), BytePatch::u16(50, kConditionOpens),
                  BytePatch::u8(54, static_cast<std::uint8_t>(c::kA5TriggerCrystals))},
       .colour = {0x40, 0xF0, 0xF0, 0x80},
       .half = 1.5F,
       .height = 0.3F},
  };
}

// A5's world and packages.
static_assert(campaign::kA5NorthWall == kFloorHalf);
void add_a5_level(std::vector<SampleWadEntry>& out, const std::string& folder) {
  out.push_back(sample_entry(folder + "/WORLDS.PS2", level_world(kFloorHalf, a5_items())));
  for (SampleWadEntry& e : package_entries(folder,
                                           floor_package("A5", kFloorHalf, {0x88, 0x80, 0x70, 0x80},
                                                         {0x50, 0x70, 0x50, 0x80}, a5_items())
                                               .build(),
                                           std::nullopt)) {
    out.push_back(std::move(e));
  }
}

// An upright key, `size` units tall: a shaft with two teeth under a square
// bow, drawn in two crossed planes with both faces, pre-lit.
std::vector<ModelQuad> key_shape(float size, std::uint16_t texture) {
  struct Bar {
    float x0, x1, y0, y1;
  };
  const float u = size / 3.2F;
  const Bar bars[] = {{-0.15F * u, 0.15F * u, 0.0F, 2.2F * u},
                      {0.15F * u, 0.6F * u, 0.2F * u, 0.5F * u},
                      {0.15F * u, 0.6F * u, 0.7F * u, 1.0F * u},
                      {-0.6F * u, 0.6F * u, 2.2F * u, 3.2F * u}};
  std::vector<ModelQuad> quads;
  for (const Bar& b : bars) {
    for (const bool across : {false, true}) {
      const Float3 from = across ? Float3{0, b.y0, b.x0} : Float3{b.x0, b.y0, 0};
      const Float3 to = across ? Float3{0, b.y0, b.x1} : Float3{b.x1, b.y0, 0};
      const Float3 n = across ? Float3{1, 0, 0} : Float3{0, 0, -1};
      quads.push_back({.corners = wall_corners(from, to, b.y1 - b.y0),
                       .normal = n,
                       .texture = texture,
                       .colour = kPrelitWhite});
      quads.push_back({.corners = wall_corners(to, from, b.y1 - b.y0),
                       .normal = {-n[0], -n[1], -n[2]},
                       .texture = texture,
                       .colour = kPrelitWhite});
    }
  }
  return quads;
}

// The boss level's item package: the boss key's two item objects, which
// the boss's end registers as effects (the key turning, then its glow).
// Each tree's one node is a mesh named after the tree's caption and the
// node, as the effect's tree is drawn.
std::vector<SampleWadEntry> boss_key_package() {
  const std::string folder = "ITEMS/LEVELAB";
  ModelPackageBuilder model;
  model.sprite("LEVELAB");
  const std::uint16_t gold = model.texture("BOSSKEY_SKIN", kGold, {0xFF, 0xF0, 0x80, 0x80});
  const std::uint16_t glow =
      model.texture("BOSSKEY_GLOW", {0xFF, 0xF8, 0xC0, 0x80}, {0xFF, 0xE0, 0x40, 0x80});
  model.object("BOSSKEY_KEY", key_shape(4.0F, gold)).object("BOSSKEY2_KEY", key_shape(5.0F, glow));
  AnimBuilder anim;
  anim.tree({.name = folder, .nodes = {{.name = "root"}}});
  anim.tree({.name = "BOSSKEY",
             .caption = "BOSSKEY_",
             .sequences = {{.name = "TURN", .frame_count = 12, .ticks_per_frame = 2, .looping = 1}},
             .nodes = {{.name = "KEY"}}});
  anim.tree({.name = "BOSSKEY2",
             .caption = "BOSSKEY2_",
             .sequences = {{.name = "GLOW", .frame_count = 6, .ticks_per_frame = 3}},
             .nodes = {{.name = "KEY"}}});
  return package_entries(folder, model.build(), anim.build());
}

// The realm's boss, the general (critter code 33): a kind-4 critter that
// sleeps until two seconds after the level starts, wakes, walks up to a
// player more than three units off (held within two units of where it
// stands), and throws its coins as it dies. Its moves, on the model's clips.
enum BossClip : std::int16_t { kBossReady = 0, kBossStart = 1, kBossWalk = 2, kBossDeath = 9 };
Buffer boss_archive() {
  // A request that takes any player.
  constexpr std::array<float, 8> kAnyPlayer{0, 0, 0, -2.0F, 0, 0, 0, 0};
  const campaign::Spot& key = campaign::kBossKey;
  const campaign::Spot& at = campaign::kBossArena;
  // A move of logic code `code` on `clip`, switched to at once.
  const auto move = [&](std::uint32_t code, std::int16_t clip) {
    return CritterMoveFields{.kind = code, .clip = clip, .mode = 90, .request = kAnyPlayer};
  };
  // Type and move fields.
  constexpr std::size_t kKeyOffset = 208, kWakeDistance = 236, kTetherRange = 172;
  constexpr std::size_t kFirstHitFrame = 64, kSecondHitFrame = 68, kLeastDuration = 140;
  CritterSetBuilder set;
  // The description names the model's folder (bytes 0-15) and the first
  // half of the tree's name.
  set.name("GENERAL").desc(
      {.name = "GENERAL", .kind = 4, .patches = {BytePatch::text(0, "GENERAL", 16)}});
  // Asleep, waking, standing and its death.
  std::vector<CritterMoveFields> moves = {move(0, kBossReady), move(16, kBossStart),
                                          move(32, kBossReady), move(17, kBossDeath),
                                          move(56, kBossWalk)};
  // The walk towards the goal, at about two units a second.
  moves[4].request = {3.0F, 0, 0, -2.0F, 0, 0, 0, 0};
  moves[4].speed = 160.0F;
  // The death plays on to its end (mode 0), throws the loot on its second
  // frame, and lasts a second past its clip; then the boss leaves.
  moves[3].mode = 0;
  moves[3].damg = {0, 0x8000};
  moves[3].patches = {BytePatch::i32(kFirstHitFrame, 2), BytePatch::i32(kSecondHitFrame, -1),
                      BytePatch::f32(kLeastDuration, 1.0F)};
  set.type({.name = "BOSS",
            .radius = 2.0F,
            .raised_height = 1.5F,
            .base_health = 60.0F,
            .move_count = static_cast<std::int16_t>(moves.size()),
            .sight = kAnyPlayer,
            .experience = 500.0F,
            .patches = {BytePatch::f32(kKeyOffset, key.x - at.x),
                        BytePatch::f32(kKeyOffset + 4, key.y - at.y),
                        BytePatch::f32(kKeyOffset + 8, key.z - at.z),
                        BytePatch::f32(kWakeDistance, 0.0F), BytePatch::f32(kTetherRange, 2.0F)}});
  for (const CritterMoveFields& m : moves) set.move(m);
  // The loot: a short throw up and out, over 25 degrees either side, so the
  // coins come down round where the boss stood.
  constexpr std::size_t kLootCone = 24, kLootPitch = 28, kLootSpeed = 48;
  set.damg({.kind = 9,
            .patches = {BytePatch::f32(kLootCone, 0.9F), BytePatch::f32(kLootPitch, 0.6F),
                        BytePatch::f32(kLootSpeed, 3.0F)}});
  return set.archive();
}

// An item package: its sprite, and an animation with a tree per gate whose
// five clips are the gate's levels 0 to 4, which its opening steps through,
// and one per container and door: shut, opening and open (a container's
// with the node that keeps its content inside).
std::vector<SampleWadEntry> items_package(const std::string& folder,
                                          std::span<const PlacedItem> items) {
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const PackageSprite sprite{name, 1};
  std::vector<SampleWadEntry> out = sample_package(folder, std::span(&sprite, 1), false);
  AnimBuilder anim;
  anim.tree({.name = folder, .nodes = {{.name = "root"}}});
  for (const PlacedItem* d : placed::definitions(items)) {
    std::vector<AnimSequenceFields> clips;
    if (d->kind == 9 || d->staged) {
      for (int level = 0; level <= 4; ++level) {
        clips.push_back(
            {.name = "LEVEL" + std::to_string(level), .frame_count = 4, .ticks_per_frame = 2});
      }
    } else if (d->kind == 2 || d->kind == 7) {
      for (const char* clip : {"SHUT", "OPENING", "OPEN"}) {
        clips.push_back({.name = clip, .frame_count = 4, .ticks_per_frame = 2});
      }
    } else {
      continue;
    }
    // A container's content stays inside it, at its "NULL1" node.
    std::vector<AnimNodeFields> nodes = {{.name = "root"}};
    if (d->kind == 2) nodes.push_back({.name = "NULL1", .parent = 0});
    anim.tree({.name = d->name, .sequences = std::move(clips), .nodes = std::move(nodes)});
  }
  out.push_back(sample_entry(folder + "/ANIM.PS2", anim.build()));
  return out;
}

struct CastleLevel {
  std::string name;
  std::vector<std::int16_t> enemies;
  bool world = true;  // has a world entry, a map entry and a map package
  bool anim = false;  // its geometry package has an animation entry
};

const std::vector<CastleLevel>& castle_levels() {
  static const std::vector<CastleLevel> levels = {
      {"A1", {0, 1, 2}, true, true},   {"A2", {1, 2}, true, false},    {"AB", {3}, true, false},
      {"A10", {0, 4, 5}, true, false}, {"A9", {0}, false, false},      {"A5", {0}, true, false},
      {"A3", {5, 6, 3}, true, false},  {"A4", {0, 7, 8}, true, false},
      {"A6", {0, 1}, true, false},
      {"A7", {0, 9}, true, false},
  };
  return levels;
}

}  // namespace

std::vector<std::string> campaign::wizard_lines(std::uint32_t entry) {
  if (entry == kWizardArrival) return {"Well fought", "The general is gone"};
  switch (entry - kWizardAnswer) {
    case 0:
      return {"Seek the realm's treasure"};
    case 1:
      return {"Some of it is yours"};
    case 2:
      return {"The treasure is yours"};
    case 3:
      return {"All of it is yours"};
    default:
      return {};
  }
}

int castle_level_number(std::string_view name) {
  const std::vector<CastleLevel>& levels = castle_levels();
  const auto l = std::ranges::find_if(levels, [&](const CastleLevel& c) { return c.name == name; });
  ZEF_ASSERT(l != levels.end(), "no castle level " + std::string(name));
  return static_cast<int>(l - levels.begin());
}

namespace {

constexpr std::uint16_t kNoMapEntry = 0x8000;

// The LEVL record's light: direction (bytes 240-248), colour (252-260) and
// intensity (264), a warm light from above at a slant.
std::vector<std::pair<std::size_t, float>> level_light() {
  return {{240, 0.5F},  {244, -0.6F}, {248, 0.6F}, {252, 1.0F},
          {256, 0.95F}, {260, 0.85F}, {264, 0.9F}};
}

// The LEVL record's factor of the enemies' health (byte 172): the
// campaign's enemies fall to a few blows.
constexpr std::size_t kEnemyHealthFactor = 172;
// Its factor of the enemies' speed (byte 176): the realm's enemies walk
// about 3 units a second (their types' speed is 4 units a vertical blank).
constexpr std::size_t kEnemySpeedFactor = 176;
constexpr float kEnemySpeed = 0.0125F;
// Its factor of the experience a player earns (byte 160).
constexpr std::size_t kExperienceFactor = 160;
// Its factor of a generator's hit points per stage (byte 204): one, so a
// stage lasts the definition's hit points.
constexpr std::size_t kGeneratorStageFactor = 204;
// Its factor of the damage the players take (byte 164).
constexpr std::size_t kDamageFactor = 164;
// Its factor of the enemies' missile speed (byte 196) and the spread of a
// lobbed shot's aim (byte 200).
constexpr std::size_t kMissileSpeedFactor = 196;
constexpr std::size_t kMissileSpread = 200;
// Its factors of a hazard's timer (byte 216) and strength (byte 220).
constexpr std::size_t kHazardTimerFactor = 216;
constexpr std::size_t kHazardStrengthFactor = 220;

// The boss level's boss camera record: it frames the boss with the players
// from any side, from 18 to 30 units off, looking down on them.
Buffer boss_camera() {
  constexpr std::uint32_t kIncludeBoss = 0x8, kCentreOfAll = 0x10;
  ByteWriter w;
  w.u32(kIncludeBoss | kCentreOfAll)
      .f32(3.14F)  // half angle of the cone round the boss's facing
      .f32(0.0F)   // its cosine, written by the first step
      .f32(18.0F)  // closest distance, boss phase
      .f32(18.0F)  // closest distance, player phase
      .f32(30.0F)  // distance, boss phase
      .f32(30.0F)  // distance, player phase
      .f32(0.6F)   // pitch at the near end
      .f32(0.8F);  // pitch at the far end
  for (int k = 0; k < 2; ++k) w.f32(0.0F).f32(2.0F).f32(0.0F);  // look offsets
  w.f32(0.0F).f32(1.0F).f32(0.0F);                              // at the key's point
  w.f32(0.0F).f32(2.0F).f32(0.0F);                              // at the good wizard
  return w.take();
}

Buffer castle_wdata() {
  WdataBuilder b;
  std::uint16_t maps = 0;
  for (const CastleLevel& l : castle_levels()) {
    WdataLevel record;
    record.name = l.name;
    // The boss level has a boss camera record of its own (after the
    // synthetic level's).
    record.boss_camera_index = l.name == "AB" ? 1 : 0;
    // A1 and A2 have no boss (a negative kind); AB's (its enemy slot names
    // the general) is the general's fight, of a kind the good wizard speaks
    // after.
    const bool no_boss = l.name == "A1" || l.name == "A2" || l.name == "A3" || l.name == "A4" ||
                         l.name == "A6" || l.name == "A7";
    record.boss_type = no_boss ? -1 : l.name == "AB" ? campaign::kBossKind : 0;
    record.map_index = l.world ? maps++ : kNoMapEntry;
    record.floats = level_light();
    record.floats.emplace_back(kEnemyHealthFactor, 0.2F);
    record.floats.emplace_back(kExperienceFactor, 1.0F);
    record.floats.emplace_back(kGeneratorStageFactor, 1.0F);
    record.floats.emplace_back(kDamageFactor, 1.0F);
    record.floats.emplace_back(kMissileSpeedFactor, 1.0F);
    record.floats.emplace_back(kMissileSpread, 0.1F);
    record.floats.emplace_back(kEnemySpeedFactor, kEnemySpeed);
    // The critters' blows hurt on A3 (byte 188: the factor of their damage).
    if (l.name == "A3") record.floats.emplace_back(188, 1.0F);
    if (l.name != kPlayableCastleLevel) {
      record.floats.emplace_back(kHazardTimerFactor, 1.0F);
      record.floats.emplace_back(kHazardStrengthFactor, 1.0F);
    }
    std::copy(l.enemies.begin(), l.enemies.end(), record.enemy_indexes.begin());
    // A6 is timed (flag 0x4; its wave time in seconds at byte 12), long
    // enough for every visit.
    if (l.name == "A6") {
      record.u32_at_0 = 0x4;
      record.i32_at_12 = 900;
    }
    if (l.name == "A2") {
      record.u16_at_4 = attract_demo::kDemoLevelFlag;
      record.camera_index = attract_demo::kCameraIndex;
    }
    b.level(record);
  }
  for (std::uint16_t k = 0; k < maps; ++k) b.map(map_entry(k));
  add_synthetic_level_records(b);
  b.camera_record(attract_demo::camera_record());
  b.boss_camera_record(boss_camera());
  b.world_name("KEEP");
  ChunkFileBuilder chunks = b.chunks();
  // ENMY: type, subtype, the 8-byte name its sounds are named by, and the
  // 8-byte name the type's objects are named after (the gargoyle's kind;
  // the shaman's generator models, "GEN_SH" and the stage).
  struct Enemy {
    std::uint32_t type, subtype;
    const char* objects;
  };
  const Enemy enemies[] = {{1, 0, ""},
                           {2, 4, ""},
                           {3, 3, "SH"},
                           {33, 0, ""},
                           {32, 0, "STONE"},
                           {29, 0, ""},
                           {32, 0, "A3"},
                           {static_cast<std::uint32_t>(kCreeperType), 0, ""},
                           {static_cast<std::uint32_t>(kBomberType), 0, ""},
                           {static_cast<std::uint32_t>(kBruteType), 2, ""}};
  ByteWriter records;
  for (const Enemy& e : enemies) {
    records.u32(e.type).u32(e.subtype).fixed(enemy_sound_name(e.type), 8).fixed(e.objects, 8);
  }
  chunks.chunk("ENMY", records.take(), static_cast<std::uint32_t>(std::size(enemies)));
  return chunks.build();
}

}  // namespace

SampleWadEntry sample_entry(std::string label, Buffer content) {
  const std::uint32_t hash = path_hash(label);
  return {hash, {std::move(label)}, std::move(content), true};
}

std::vector<MonsterTypeRow> sample_monster_types() {
  return {{1, "GRUNT", "GR"},
          {2, "ARCHER", "AR"},
          {3, "SHAMAN", "SH"},
          {30, "GHOST", "GH"},
          {kCreeperType, "CREEPER", "CR"},
          {kBomberType, "BOMBER", "BM"},
          {kBruteType, "BRUTE", "BR"}};
}

std::vector<SampleWadEntry> sample_game_entries() {
  std::vector<SampleWadEntry> out;
  out.push_back(sample_entry("WDATA/CASTLE.WAD", castle_wdata()));
  SampleWadEntry empty_realms = sample_entry("WDATA/MOUNT.WAD", ChunkFileBuilder().build());
  for (const char* realm :
       {"DESERT", "FOREST", "TEMPLE", "HELL", "TOWN", "BATTLE", "ICE", "DREAM", "SKY", "SECRET"}) {
    empty_realms.names.push_back(std::string("WDATA/") + realm + ".WAD");
  }
  empty_realms.compressed = false;
  out.push_back(std::move(empty_realms));

  for (const CastleLevel& l : castle_levels()) {
    if (!l.world) continue;
    const std::string folder = "LEVELS/LEVEL" + l.name;
    if (l.name == kPlayableCastleLevel) {
      out.push_back(sample_entry(folder + "/WORLDS.PS2", playable_world(a1_items())));
      for (SampleWadEntry& e :
           package_entries(folder, playable_package(a1_items()),
                           l.anim ? std::optional(package_anim(folder)) : std::nullopt)) {
        out.push_back(std::move(e));
      }
    } else if (l.name == "AB") {
      out.push_back(sample_entry(folder + "/WORLDS.PS2", level_world(kFloorHalf, boss_items())));
      for (SampleWadEntry& e :
           package_entries(folder,
                           floor_package("AB", kFloorHalf, {0x80, 0x60, 0x60, 0x80},
                                         {0x90, 0x30, 0x30, 0x80}, boss_items())
                               .build(),
                           std::nullopt)) {
        out.push_back(std::move(e));
      }
    } else if (l.name == "A3") {
      for (SampleWadEntry& e : a3_level_entries()) out.push_back(std::move(e));
    } else if (l.name == "A6") {
      for (SampleWadEntry& e : a6_level_entries()) out.push_back(std::move(e));
    } else if (l.name == "A4") {
      out.push_back(
          sample_entry(folder + "/WORLDS.PS2", level_world(kFloorHalf, a4_items(), a4_lookouts())));
      for (SampleWadEntry& e :
           package_entries(folder,
                           floor_package("A4", kFloorHalf, {0x60, 0x70, 0x60, 0x80},
                                         {0x40, 0x60, 0x40, 0x80}, a4_items())
                               .build(),
                           std::nullopt)) {
        out.push_back(std::move(e));
      }
    } else if (l.name == "A7") {
      out.push_back(sample_entry(folder + "/WORLDS.PS2", level_world(kFloorHalf, a7_items())));
      for (SampleWadEntry& e :
           package_entries(folder,
                           floor_package("A7", kFloorHalf, {0x70, 0x60, 0x60, 0x80},
                                         {0x50, 0x40, 0x40, 0x80}, a7_items())
                               .build(),
                           std::nullopt)) {
        out.push_back(std::move(e));
      }
    } else if (l.name == "A2") {
      out.push_back(sample_entry(folder + "/WORLDS.PS2", a2_world(a2_items())));
      for (SampleWadEntry& e : package_entries(folder, a2_package(a2_items()), std::nullopt)) {
        out.push_back(std::move(e));
      }
    } else if (l.name == "A5") {
      add_a5_level(out, folder);
      for (SampleWadEntry& e : items_package("ITEMS/LEVELA5", a5_items())) {
        out.push_back(std::move(e));
      }
    } else {
      WorldNodeFields root;
      root.name = l.name;
      out.push_back(sample_entry(folder + "/WORLDS.PS2", WorldBuilder().node(root).build()));
      add_package(out, folder, l.anim);
    }
    const std::vector<PackageSprite> pictures = map_pictures(l.name);
    for (SampleWadEntry& e : sample_package("MAPS/level" + l.name, pictures, false)) {
      out.push_back(std::move(e));
    }
  }
  add_package(out, "ITEMS/LEVELA", true);
  for (SampleWadEntry& e : boss_key_package()) out.push_back(std::move(e));
  for (auto& [folder, items] :
       {std::pair{"ITEMS/LEVELA1", a1_items()}, std::pair{"ITEMS/LEVELA2", a2_items()}}) {
    for (SampleWadEntry& e : items_package(folder, items)) out.push_back(std::move(e));
  }
  // The monster types' models: the grunt's first level, the archer's
  // fourth (its package is the type's variant-4 form) and the shaman's
  // first three (its slot's subtype 3 makes it the enemy that the code-3
  // post and generator, "ENEMY2", release), with the generator's models.
  constexpr std::array<const char*, 1> grunt{"GR1"}, archer{"ARA"};
  // The shaman's second level is the post's; the generator releases
  // shamans of its stage, the third level while it is whole.
  constexpr std::array<const char*, 3> shaman{"SH1", "SH2", "SH3"};
  add_monster(out, "MONSTERS/GRUNT", "GR", grunt, {0xC0, 0x30, 0x20, 0x80});
  // The archer's shot: the standing thrower's lobbed arrow.
  constexpr std::array<const char*, 1> arrow{"ARCHER_ARROW"};
  add_monster(out, "MONSTERS/ARCHERAUX", "AR", archer, {0x30, 0xB0, 0x30, 0x80}, 0, arrow);
  add_monster(out, "MONSTERS/SHAMAN", "SH", shaman, {0x90, 0x30, 0xD0, 0x80}, kGeneratorStages);
  // A4's creeper (its type's variant-4 form, as the archer's) and bomber,
  // and the ghost that every level without a boss can hold. The bomber
  // has no walk: asked to set off, it runs.
  constexpr std::array<const char*, 1> creeper{"CRA"}, bomber{"BM1"}, ghost{"GH1"};
  add_monster(out, "MONSTERS/CREEPERAUX", "CR", creeper, {0x30, 0x60, 0xC0, 0x80});
  add_monster(out, "MONSTERS/BOMBER", "BM", bomber, {0xF0, 0x90, 0x10, 0x80}, 0, {}, false);
  add_monster(out, "MONSTERS/GHOST", "GH", ghost, {0xD0, 0xD0, 0xE0, 0x80});
  // A7's brute, tall and heavy (its slot's subtype 2 makes it the second
  // level, which winds up a strong blow that knocks a player back).
  constexpr std::array<const char*, 1> brute{"BR2"};
  add_monster(out, "MONSTERS/BRUTE", "BR", brute, {0x80, 0x50, 0x30, 0x80}, 0, {}, true, true);

  out.push_back(sample_entry("CRITTER/GENERAL.WAD", boss_archive()));
  out.push_back(sample_entry("CRITTER/GAR_STONE.WAD", critter_archive("GARG", 7)));
  for (SampleWadEntry& e : a3_critter_entries()) out.push_back(std::move(e));
  // The boss's model: a monster's rig and clips under the tree its set names.
  constexpr std::array<const char*, 1> general{"GENERALBOSS"};
  add_monster(out, "MONSTERS/GENERAL", "GB", general, {0xD0, 0xA0, 0x20, 0x80});
  out.push_back(sample_entry("MONSTERS/GARG_STONE/ANIM.PS2", package_anim("GARG_STONE")));

  // The fixed packages' parts that the archive's first entries do not hold.
  for (SampleWadEntry& e : package_entries("POWERUPS", powerups_package(), powerups_anim())) {
    out.push_back(std::move(e));
  }
  for (const char* folder : {"WEAPONS", "STATIC"}) {
    for (SampleWadEntry& e :
         package_entries(folder, shared_fixed_package(), package_anim(folder))) {
      if (e.names[0].ends_with("/OBJECTS.PS2")) continue;  // the archive's shared entry
      if (std::string_view(folder) == "STATIC" && e.names[0].ends_with("/TEXDEF.PS2")) continue;
      out.push_back(std::move(e));
    }
  }
  out.push_back(sample_entry("AUDIO/MUSIC.VBK", text_bytes("AUDIO/MUSIC.VBK")));

  // The tower's level: its walled floor with the portal into realm A.
  const std::string tower(kTowerLevel);
  out.push_back(sample_entry("LEVELS/LEVEL" + tower + "/WORLDS.PS2",
                             tower_world(tower_items(), tower_cameras())));
  for (SampleWadEntry& e :
       package_entries("LEVELS/LEVEL" + tower,
                       floor_package(tower, kTowerHalf, {0x90, 0x90, 0xA0, 0x80},
                                     {0x60, 0x50, 0x80, 0x80}, tower_items())
                           .build(),
                       package_anim("LEVELS/LEVEL" + tower))) {
    out.push_back(std::move(e));
  }
  for (SampleWadEntry& e : items_package("ITEMS/LEVEL" + tower, tower_items())) {
    out.push_back(std::move(e));
  }
  add_characters(out);
  return out;
}

std::vector<std::uint8_t> tower_wdata() {
  WdataBuilder b;
  WdataLevel record;
  record.name = std::string(kTowerLevel);
  record.boss_type = 0;
  record.boss_camera_index = 0;
  b.level(record);
  add_synthetic_level_records(b);
  b.world_name("TOWER");
  return b.build();
}

}  // namespace zef::testkit
