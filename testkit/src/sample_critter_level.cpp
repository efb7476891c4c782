// The critter level A3: a floor with three critter posts (a scout that
// wakes as soon as it is in view, and two statues that a plate in front of
// each wakes), and the two critter sets whose fighters they release.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/critter_set_builder.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/sample_front_end_data.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/synthetic_level.hpp"
#include "zef/testkit/world_builder.hpp"
#include "placed_items.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;
namespace c = campaign;

constexpr float kHalf = 40.0F;
constexpr std::uint32_t kDrawnNode = 0x8000'0000U;
constexpr std::uint32_t kWalkableFloor = 0x04;
constexpr float kCameraPitch = 0.6F;

// Item kinds.
constexpr std::uint32_t kPost = 4;
constexpr std::uint32_t kTrigger = 5;
// A trigger subtype whose flags come from its record.
constexpr std::uint32_t kPlateSubtype = 24;
// Breakables: an explosive barrel that a crushing critter bursts, and one
// that stops any critter.
constexpr std::uint32_t kBreakable = 10;
constexpr std::uint32_t kExplosiveSubtype = 44, kBlockingSubtype = 1;
// The gem a gargoyle without a carried item leaves as it dies: a pickup
// named after the kind and the world ("GARG" + "A3", the name its ENMY entry gives the gargoyles).
constexpr std::uint32_t kPickup = 1, kGemSubtype = 16;
// Trigger record: no world node (word 48), and the flag that arms the
// nearest post (word 50).
constexpr std::uint16_t kNoNode = 0x8000;
constexpr std::uint16_t kArmsPost = 0x2000;

struct A3Item {
  const char* name;
  std::uint32_t kind, subtype;
  c::Spot at;
  std::vector<BytePatch> record;
  Rgba colour;
  float half, height;
};

// The posts name the creature codes they release (the executable's enemy
// table names code n + 1 "ENEMYn"): the scout (33, a kind-8 critter), the
// golem's statue (29, kind 3) and the gargoyle's (32, kind 7). The level's
// enemy slots bring the critter sets of those codes.
std::vector<A3Item> a3_items() {
  const std::vector<BytePatch> plate = {BytePatch::u16(48, kNoNode), BytePatch::u16(50, kArmsPost)};
  return {
      {"ENEMY32",
       kPost,
       0,
       c::kA3Scout,
       {BytePatch::u8(48, 0)},
       {0xE0, 0x20, 0x20, 0x80},
       0.6F,
       1.2F},
      {"ENEMY28",
       kPost,
       0,
       c::kA3Golem,
       {BytePatch::u8(48, 0)},
       {0x90, 0x90, 0x90, 0x80},
       0.6F,
       1.2F},
      {"ENEMY31",
       kPost,
       0,
       c::kA3Garg,
       {BytePatch::u8(48, 0)},
       {0x70, 0x70, 0xA0, 0x80},
       0.6F,
       1.2F},
      {"PLATE_A3",
       kTrigger,
       kPlateSubtype,
       c::kA3GolemPlate,
       plate,
       {0xF0, 0xF0, 0x40, 0x80},
       1.0F,
       0.2F},
      {"PLATE_A3",
       kTrigger,
       kPlateSubtype,
       c::kA3GargPlate,
       plate,
       {0xF0, 0xF0, 0x40, 0x80},
       1.0F,
       0.2F},
      // In each statue's way to its plate: an explosive barrel that the
      // golem's bulk bursts, a cask that stops the gargoyle.
      {"BARREL_A3",
       kBreakable,
       kExplosiveSubtype,
       {c::kA3Golem.x, 0.0F, c::kA3Golem.z - 3.5F},
       {},
       {0xA0, 0x70, 0x30, 0x80},
       0.6F,
       1.0F},
      {"CASK_A3",
       kBreakable,
       kBlockingSubtype,
       {c::kA3Garg.x, 0.0F, c::kA3Garg.z - 3.5F},
       {},
       {0x80, 0x50, 0x20, 0x80},
       0.6F,
       1.0F},
  };
}

// The world: one floor, the synthetic level's transmitters but its boss
// locator (the level has no boss), the start camera, and the items.
Buffer a3_world() {
  CollisionWorldBuilder b(8.0F);
  const std::size_t root = b.node({.name = "root", .flags = 0});
  const std::size_t floor =
      b.node({.name = "FLOOR", .parent = root, .flags = kDrawnNode | kWalkableFloor});
  b.floor(floor, -kHalf, -kHalf, kHalf, kHalf, 0.0F);
  b.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
  WorldBuilder world = b.file();
  add_synthetic_transmitters(world, kCameraPitch, false);
  world.transmitter({.kind = 1,
                     .first_vector = {kSyntheticStartPosition[0], 9.0F, -20.0F},
                     .second_vector = {0.57F, 0.0F, 0.0F}});
  const std::vector<A3Item> items = a3_items();
  // The gem has a definition and no instance.
  world.item_def({.name = "GARGA3",
                  .kind = kPickup,
                  .subtype = kGemSubtype,
                  .shape = 1,
                  .radius = 0.4F,
                  .patches = {BytePatch::f32(16, 0.6F)}});
  placed::add_definitions(world, std::span<const A3Item>(items));
  placed::add_instances(world, std::span<const A3Item>(items), 1);
  return world.build();
}

// The level's package: the floor, the items and the two statue forms.
ModelPackage a3_package() {
  ModelPackageBuilder b = open_floor_package("A3", kHalf, {0x80, 0x80, 0x70, 0x80});
  const Rgba dark = {0x40, 0x40, 0x40, 0x80};
  const std::vector<A3Item> items = a3_items();
  placed::add_models(b, std::span<const A3Item>(items), dark);
  const std::uint16_t gem = b.texture("GARGA3_SKIN", {0x40, 0xF0, 0x60, 0x80}, dark);
  b.object("GARGA3", crossed(0.4F, 0.0F, 0.6F, gem));
  for (const char* statue : {"GOL_STATUE", "GAR_STATUE"}) {
    const std::uint16_t t =
        b.texture(std::string(statue) + "_SKIN", {0xA0, 0xA0, 0xA0, 0x80}, dark);
    b.object(statue, crossed(0.8F, 0.0F, 2.0F, t));
  }
  return b.build();
}

// The fighters' rig and clips.
struct Rig {
  const char* name;
  std::array<float, 3> rest;
  std::int32_t parent;
};
constexpr Rig kRig[] = {{"ROOT", {0, 0, 0}, -1},
                        {"BODY", {0, 1.0F, 0}, 0},
                        {"HEAD", {0, 0.9F, 0}, 1},
                        {"L_ARM", {0.6F, 0.7F, 0}, 1},
                        {"R_ARM", {-0.6F, 0.7F, 0}, 1}};
enum Clip : std::int16_t { kReady = 0, kWalk, kAttack, kThrow, kHit, kDeath, kHold };
struct ClipFields {
  const char* name;
  std::int16_t frames;
  bool looping;
};
constexpr ClipFields kClips[] = {{"READY", 20, true},  {"WALK", 16, true}, {"ATTACK", 10, false},
                                 {"THROW", 10, false}, {"HIT", 6, false},  {"DEATH", 16, false},
                                 {"HOLD", 30, false}};

// The effect trees the fighters' SFXX records name, in their set's own
// animation file: a spark, a bolt and a burst.
constexpr const char* kEffects[] = {"A3SPARK", "A3BOLT", "A3BURST"};

AnimTreeFields fighter_tree(const std::string& name, const std::string& caption) {
  std::vector<AnimSequenceFields> sequences;
  for (const ClipFields& clip : kClips) {
    sequences.push_back({.name = clip.name,
                         .frame_count = clip.frames,
                         .looping = static_cast<std::int16_t>(clip.looping ? 1 : 0)});
  }
  std::vector<AnimNodeFields> nodes;
  for (const Rig& n : kRig) {
    std::vector<AnimTrackFields> tracks;
    for (std::size_t k = 0; k < std::size(kClips); ++k) {
      tracks.push_back(AnimTrackFields::from(KeyTrackData{.flags = 0x4070, .frame_count = 1}));
    }
    nodes.push_back({.name = n.name,
                     .translation = n.rest,
                     .kind = 1,
                     .parent = n.parent,
                     .tracks = std::move(tracks)});
  }
  return {.name = name,
          .caption = caption,
          .sequences = std::move(sequences),
          .nodes = std::move(nodes)};
}

void add_effect_trees(AnimBuilder& anim, const std::string& caption) {
  for (const char* effect : kEffects) {
    anim.tree({.name = effect,
               .caption = caption,
               .sequences = {{.name = "PLAY", .frame_count = 8, .ticks_per_frame = 2}},
               .nodes = {{.name = "FX", .kind = 1}}});
  }
}

// A model package for the fighters' trees: a mesh per rig node, named after
// the caption and the node, and the effects'.
std::vector<SampleWadEntry> fighter_models(const std::string& folder, const std::string& caption,
                                           const std::vector<std::string>& trees, Rgba skin,
                                           const std::optional<std::string>& texmod = {}) {
  ModelPackageBuilder model;
  const Rgba dark = {static_cast<std::uint8_t>(skin[0] / 3), static_cast<std::uint8_t>(skin[1] / 3),
                     static_cast<std::uint8_t>(skin[2] / 3), 0x80};
  const std::uint16_t body = model.texture(caption + "SKIN", skin, dark);
  const std::uint16_t glow =
      model.texture(caption + "GLOW", {0xFF, 0xE0, 0x40, 0x80}, {0xFF, 0x80, 0x20, 0x80});
  model.object(caption + "BODY", crossed(0.6F, -1.0F, 0.9F, body))
      .object(caption + "HEAD", crossed(0.4F, 0.0F, 0.7F, body))
      .object(caption + "L_ARM", crossed(0.2F, -1.0F, 0.1F, body))
      .object(caption + "R_ARM", crossed(0.2F, -1.0F, 0.1F, body))
      .object(caption + "FX", crossed(0.3F, -0.3F, 0.3F, glow));
  AnimBuilder anim;
  for (const std::string& tree : trees) anim.tree(fighter_tree(tree, caption));
  add_effect_trees(anim, caption);
  if (texmod) anim.texmod({.name = *texmod});
  return package_entries(folder, model.build(), anim.build());
}

// Moves, DAMG, SFXX and NODE records shared by every fighter of a set.
namespace move_code {
constexpr std::uint32_t kDormant = 0, kDeath = 17, kIdle = 32, kToGoal = 56, kBlow = 130,
                        kThrow = 140;
// The golem's: a hold within a window of frames, and a blow that repeats.
constexpr std::uint32_t kWindow = 131, kRepeat = 133, kHug = 35;
}  // namespace move_code
constexpr std::size_t kFirstHitFrame = 64, kSecondHitFrame = 68, kSfxxFrame = 90;
constexpr std::size_t kTetherRange = 172, kBodyHalfHeight = 120;
// The window ends and the repeat period of the hit frames.
constexpr std::size_t kRepeatPeriod = 76, kWindowEnd1 = 80, kWindowEnd2 = 82;
// DAMG fields.
constexpr std::size_t kAimFlags = 2, kThickness = 8, kReach = 12, kCone = 24, kOffset = 32,
                      kDamage = 44, kSpeed = 48, kWoundedSpeed = 52, kMotion = 56;
constexpr std::uint8_t kAimAtTarget = 0x1, kAimNormalised = 0x8;
// NODE fields.
constexpr std::size_t kBreakDamg = 18, kZoneFactor = 64;
constexpr std::uint16_t kZoneBreaks = 0x2, kZoneHidesSubtree = 0x4, kZoneSphere = 0x8;
// SFXX fields and flags.
constexpr std::size_t kDuration = 60;
constexpr std::uint32_t kShake = 0x2, kSkinFlash = 0x100;
// TYPE flags: hit zones are tested before the body; a life bar on the
// HUD, stacked, with its gauge; the zones' spheres collide.
constexpr std::uint32_t kSpheresFirst = 0x2, kMeter = 0x4, kStackedMeter = 0x8, kGauge = 0x800,
                        kZoneSpheresCollide = 0x100;
// TYPE fields: the look-at limits of the aimed joint (yaw, then pitch).
constexpr std::size_t kLookYaw = 96, kLookPitch = 104, kContactDamage = 184;

constexpr std::array<float, 8> kAnyPlayer{0, 0, 0, -2.0F, 0, 0, 0, 0};
// Walk towards a player more than 1.5 units off; strike one within 3.5;
// throw at one 5 to 16 units off.
constexpr std::array<float, 8> kFarPlayer{1.5F, 0, 0, -2.0F, 0, 0, 0, 0};
constexpr std::array<float, 8> kNearPlayer{0, 3.5F, 0, -2.0F, 0, 0, 0, 0};
constexpr std::array<float, 8> kThrowRange{5.0F, 16.0F, 0, -2.0F, 0, 0, 0, 0};

constexpr const char* kGlowTexmod = "GO_GLOW";
// PTRN flags: only while the whole chain lives.
constexpr std::uint8_t kPatternWholeChain = 0x2;

enum Damg : std::uint16_t { kBlowDamg = 0, kBoltDamg = 1, kBurstDamg = 2, kBeamDamg, kGrabDamg };
enum Sfxx : std::int16_t { kSparkSfxx = 0, kBoltSfxx, kBurstSfxx, kHitSfxx, kFlashSfxx };

// The golem's records differ: its blow repeats, it casts a beam instead of
// throwing bolts, it can hold a player and throw them off, its broken
// zone's burst hurts what stands round it, and its body has two more
// zones found by walking its rig up and down.
std::int16_t add_fighter_records(CritterSetBuilder& set, bool golem) {
  const auto move = [](std::uint32_t code, Clip clip) {
    return CritterMoveFields{.kind = code, .clip = clip, .mode = 90, .request = kAnyPlayer};
  };
  std::vector<CritterMoveFields> moves = {
      move(move_code::kDormant, kReady), move(move_code::kIdle, kReady),
      move(move_code::kToGoal, kWalk),   move(move_code::kBlow, kAttack),
      move(move_code::kThrow, kThrow),   move(move_code::kDeath, kDeath)};
  // The walk: towards the goal, at about three units a second.
  moves[2].request = kFarPlayer;
  moves[2].speed = 240.0F;
  moves[2].turn_rate = 4.0F;
  // The blow: its hit on the third frame.
  moves[3].request = kNearPlayer;
  moves[3].damg = {kBlowDamg, 0x8000};
  moves[3].cooldown = 1.0F;
  moves[3].patches = {BytePatch::i32(kFirstHitFrame, 2), BytePatch::i32(kSecondHitFrame, -1)};
  // The throw: a bolt on the fourth frame, the skin flashing as it starts.
  moves[4].request = kThrowRange;
  moves[4].damg = {kBoltDamg, 0x8000};
  moves[4].sfxx = {kFlashSfxx, -1};
  moves[4].cooldown = 2.5F;
  moves[4].patches = {BytePatch::i32(kFirstHitFrame, 3), BytePatch::i32(kSecondHitFrame, -1),
                      BytePatch::i16(kSfxxFrame, 0)};
  // The blow, the throw and the fall play on to their end.
  for (const std::size_t k : {3U, 4U, 5U}) moves[k].mode = 0;
  if (golem) {
    // Resting a moment between idles.
    moves[1].cooldown = 0.5F;
    // The blow hits on every second frame from the third to the seventh.
    moves[3].kind = move_code::kRepeat;
    moves[3].patches.push_back(BytePatch::f32(kRepeatPeriod, 2.0F));
    moves[3].patches.push_back(BytePatch::i16(kWindowEnd1, 6));
    // The beam, from farther off than the bolt, then a bolt lobbed at the
    // target.
    moves[4].request = {3.0F, 10.0F, 0, -2.0F, 0, 0, 0, 0};
    moves[4].damg = {kBeamDamg, kBoltDamg};
    moves[4].patches[1] = BytePatch::i32(kSecondHitFrame, 6);
    // The hold: a player within reach is held from the third frame and
    // thrown off on the twenty-fifth.
    CritterMoveFields hold = move(move_code::kWindow, kHold);
    hold.request = {0, 4.0F, 0, -2.0F, 0, 0, 0, 0};
    hold.damg = {kGrabDamg, kGrabDamg};
    hold.cooldown = 3.0F;
    hold.mode = 0;
    hold.patches = {BytePatch::i32(kFirstHitFrame, 2), BytePatch::i32(kSecondHitFrame, 24),
                    BytePatch::i16(kWindowEnd1, 3), BytePatch::i16(kWindowEnd2, 25)};
    moves.push_back(hold);
    // A hug: the hold again, asked for by the player's motion.
    CritterMoveFields hug = hold;
    hug.kind = move_code::kHug;
    moves.push_back(hug);
    // A pattern: a blow, then the hold, on a player within reach, while
    // the golem's whole chain lives.
    set.pattern({.flags = kPatternWholeChain,
                 .cooldown = 4.0F,
                 .steps = {3, 6, -1, -1, -1, -1, -1, -1},
                 .request = {0, 2.5F, 0, -2.0F, 0, 0, 0, 0}});
  }
  for (const CritterMoveFields& m : moves) set.move(m);

  // The blow: a sphere round the striking node that hurts a player in it,
  // with a spark where it strikes and one on the player it hits.
  set.damg({.kind = 0,
            .sfxx = {kSparkSfxx, kHitSfxx, -1, -1},
            .patches = {BytePatch::f32(kReach, 2.5F), BytePatch::f32(kDamage, 4.0F)}});
  // The bolt: launched at the target, hurting what it meets (the golem's
  // lobbed, falling on its way).
  set.damg(
      {.kind = 1,
       .sfxx = {kBoltSfxx, -1, -1, -1},
       .patches = {BytePatch::u8(kAimFlags, golem ? kAimAtTarget : kAimAtTarget | kAimNormalised),
                   BytePatch::f32(kMotion, golem ? 6.0F : 0.0F), BytePatch::f32(kReach, 1.0F),
                   BytePatch::f32(kCone, -1.0F), BytePatch::f32(kOffset + 4, 1.5F),
                   BytePatch::f32(kDamage, 3.0F), BytePatch::f32(kSpeed, 14.0F),
                   BytePatch::f32(kWoundedSpeed, 18.0F)}});
  // The burst of a broken zone: an effect that hurts nobody (the golem's
  // hurts what stands within two units).
  if (golem) {
    set.damg({.kind = 3,
              .sfxx = {kBurstSfxx, -1, -1, -1},
              .patches = {BytePatch::f32(kReach, 2.0F), BytePatch::f32(kDamage, 2.0F)}});
  } else {
    set.damg(
        {.kind = 3, .sfxx = {kBurstSfxx, -1, -1, -1}, .patches = {BytePatch::f32(kDamage, -1.0F)}});
  }
  // The beam: twelve units along the striking node's facing, a unit thick.
  set.damg({.kind = 4,
            .sfxx = {kBoltSfxx, -1, -1, -1},
            .patches = {BytePatch::f32(kThickness, 1.0F), BytePatch::f32(kReach, 12.0F),
                        BytePatch::f32(kDamage, 2.0F)}});
  // The hold: a player within reach of the striking node (beyond the
  // golem's bulk, which shoves a player off), held a unit and a half up,
  // and thrown off at eight units a second.
  set.damg({.kind = 7,
            .sfxx = {-1, kHitSfxx, -1, -1},
            .patches = {BytePatch::f32(kReach, 4.0F), BytePatch::f32(kOffset + 4, 1.5F),
                        BytePatch::f32(kDamage, 2.0F), BytePatch::f32(kSpeed, 8.0F)}});

  set.sfxx({.effect_name = kEffects[0], .patches = {BytePatch::f32(kDuration, 0.5F)}});
  set.sfxx({.effect_name = kEffects[1], .patches = {BytePatch::f32(kDuration, 3.0F)}});
  set.sfxx(
      {.flags = kShake, .effect_name = kEffects[2], .patches = {BytePatch::f32(kDuration, 0.8F)}});
  set.sfxx({.next = kSparkSfxx, .sound_name = "S_CHEST"});
  // The golem's flash names the texture modifier of its glow.
  set.sfxx({.flags = kSkinFlash, .effect_name = golem ? kGlowTexmod : ""});

  // The body's hit zone: blows take a fifth of the fighter's life (a
  // fiftieth of the golem's) off it before it breaks, bursting and hiding
  // what hangs from it.
  set.node(
      {.name = "BODY",
       .flags = kZoneBreaks | kZoneHidesSubtree | kZoneSphere,
       .radius = 2.2F,
       .health_share = golem ? 0.02F : 0.2F,
       .patches = {BytePatch::i16(kBreakDamg, kBurstDamg), BytePatch::f32(kZoneFactor, 1.0F)}});
  if (golem) {
    // Zones at the head's parent and at the body's first child, too small
    // to be struck.
    set.node({.name = "HEAD", .selector = "-1", .health_share = 0.5F})
        .node({.name = "BODY", .selector = "+1", .health_share = 0.5F});
  }
  return static_cast<std::int16_t>(moves.size());
}

CritterTypeFields fighter_type(std::string name, std::int16_t desc, std::int16_t moves) {
  return {.name = std::move(name),
          .desc = desc,
          .flags = kSpheresFirst,
          .radius = 0.9F,
          .raised_height = 1.0F,
          .base_health = 100.0F,
          .move_count = moves,
          .node_count = 1,
          .sight = kAnyPlayer,
          .experience = 50.0F,
          .patches = {BytePatch::f32(kTetherRange, 30.0F), BytePatch::f32(kBodyHalfHeight, 1.0F)}};
}

}  // namespace

std::vector<SampleWadEntry> a3_level_entries() {
  std::vector<SampleWadEntry> out;
  out.push_back(sample_entry("LEVELS/LEVELA3/WORLDS.PS2", a3_world()));
  for (SampleWadEntry& e : package_entries("LEVELS/LEVELA3", a3_package(), std::nullopt)) {
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<SampleWadEntry> a3_critter_entries() {
  std::vector<SampleWadEntry> out;
  // The gargoyle set (the ENMY entry's name "A3"): the statue's gargoyle
  // (kind 7; its description names the model folder "CRIT" + "_A3") and
  // the scout (kind 8).
  {
    CritterSetBuilder set;
    set.name("GAR_A3")
        .desc({.name = "GARG", .kind = 7, .patches = {BytePatch::text(0, "CRIT", 16)}})
        .desc({.name = "SCOUT", .kind = 8, .patches = {BytePatch::text(0, "CRIT", 16)}});
    const std::int16_t moves = add_fighter_records(set, false);
    set.type(fighter_type("STONE", 0, moves)).type(fighter_type("A3", 1, moves));
    out.push_back(sample_entry("CRITTER/GAR_A3.WAD", set.archive()));
    for (SampleWadEntry& e : fighter_models("MONSTERS/CRIT_A3", "CR_", {"GARGSTONE", "SCOUTA3"},
                                            {0x50, 0x60, 0xC0, 0x80})) {
      out.push_back(std::move(e));
    }
  }
  // The golem (kind 3; its model folder is the world's: "GOLEM/KEEP").
  {
    CritterSetBuilder set;
    set.name("GOLEM").desc(
        {.name = "GOLEM", .kind = 3, .patches = {BytePatch::text(0, "GOLEM", 16)}});
    const std::int16_t moves = add_fighter_records(set, true);
    // The golem: its life bar with the gauge, its head turned towards its
    // target, its zones' spheres in its collisions, and the crown that
    // hangs from its head (a chained critter of its own, TYPE 1).
    CritterTypeFields statue = fighter_type("STATUE", 0, moves);
    statue.flags |= kMeter | kStackedMeter | kGauge | kZoneSpheresCollide;
    // A spark where a blow strikes it, the burst where an effect does (the
    // burst's SFXX is linked through it, for its broken zone's burst too).
    statue.sfxx_heads = {kSparkSfxx, kBurstSfxx};
    statue.node_names = {"HEAD", "", ""};
    statue.base_health = 300.0F;
    statue.node_count = 3;
    statue.ptrn_count = 1;
    statue.next_child = 1;
    statue.patches.push_back(BytePatch::f32(kLookYaw, 0.8F));
    statue.patches.push_back(BytePatch::f32(kLookPitch, 0.4F));
    // What its bulk does to what it crushes.
    statue.patches.push_back(BytePatch::f32(kContactDamage, 50.0F));
    CritterTypeFields crown = fighter_type("CROWN", 0, moves);
    crown.attach_name = "HEAD";
    crown.spawn_slot = 1;
    crown.radius = 0.5F;
    crown.node_count = 0;
    crown.base_health = 300.0F;
    set.type(statue).type(crown);
    out.push_back(sample_entry("CRITTER/GOLEM.WAD", set.archive()));
    for (SampleWadEntry& e :
         fighter_models("MONSTERS/GOLEM/KEEP", "GO_", {"GOLEMSTATUE", "GOLEMCROWN", "GMETER"},
                        {0x90, 0x80, 0x60, 0x80}, kGlowTexmod)) {
      out.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace zef::testkit
