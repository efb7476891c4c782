// The items level A6: a floor of things that break, turn, fade, spawn and
// move by themselves: barrels that blow up or poison, an urn, a keg that
// bursts, a box of apples that shakes, a gear that turns to its limit, a
// banner that a world animation sways (and a plinth it holds), a node that
// two triggers fade, a trigger that asks for a garg item, three
// generators that send their grunts out in pairs, in a chain and turning,
// a random pick, a chest of a random content, a hazard of random periods, a
// rock and a post.

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/collision_world_builder.hpp"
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
constexpr std::uint32_t kPickup = 1, kContainer = 2, kGenerator = 3, kPost = 4, kTrigger = 5,
                        kHazard = 8, kDebris = 10, kRotator = 12;
constexpr std::uint32_t kRandomKind = 0xFFFF'FFFFU;
// Definition words.
constexpr std::size_t kHitPoints = 68, kStatus = 70, kValue = 64;
constexpr std::size_t kOffTicks = 72, kOnTicks = 74;
constexpr std::size_t kAlternatives = 8;
// Status words: breakable (0x200), turning (0x1), collides (0x40).
constexpr std::uint16_t kBreakable = 0x0200;
constexpr std::uint16_t kTurns = 0x0001;
constexpr std::uint16_t kCollides = 0x0040;

struct A6Item {
  const char* name;
  std::uint32_t kind, subtype;
  c::Spot at;
  std::vector<BytePatch> record = {};
  std::vector<BytePatch> def = {};
  Rgba colour = {0xC0, 0xC0, 0xC0, 0x80};
  float half = 0.6F, height = 1.2F;
  bool placed = true;
};

std::int16_t index_of(const std::vector<A6Item>& items, std::string_view name) {
  return static_cast<std::int16_t>(placed::definition_of(std::span<const A6Item>(items), name));
}

// A door trigger (subtype 22: its node fades, and a touch opens it) bound
// to the veil, with the one-shot sound 10 of its node.
std::vector<BytePatch> veil_trigger(std::uint8_t id) {
  return {BytePatch::u16(48, static_cast<std::uint16_t>(c::kA6FadeNode)), BytePatch::u8(53, 10),
          BytePatch::u8(54, id)};
}

// A generator of grunts ("ENEMY0": the enemy table's code 1) whose record
// gives its move logic (byte 50) and at most two enemies (byte 52).
std::vector<BytePatch> generator(std::uint8_t logic) {
  return {BytePatch::u8(48, 1), BytePatch::u8(50, logic), BytePatch::u8(52, 2)};
}

std::vector<A6Item> a6_items() {
  constexpr Rgba kWood{0xA0, 0x70, 0x30, 0x80};
  std::vector<A6Item> items = {
      {.name = "BARREL_X",
       .kind = kDebris,
       .subtype = 44,
       .at = c::kA6ExplosiveBarrel,
       .def = {BytePatch::u16(kHitPoints, 1)},
       .colour = {0xE0, 0x40, 0x20, 0x80},
       .half = 0.8F,
       .height = 1.5F},
      {.name = "BARREL_P",
       .kind = kDebris,
       .subtype = 45,
       .at = c::kA6PoisonBarrel,
       .def = {BytePatch::u16(kHitPoints, 1)},
       .colour = {0x40, 0xE0, 0x20, 0x80},
       .half = 0.8F,
       .height = 1.5F},
      {.name = "URN",
       .kind = kDebris,
       .subtype = 42,
       .at = c::kA6Urn,
       .def = {BytePatch::u16(kHitPoints, 1)},
       .colour = {0xC0, 0x90, 0x60, 0x80},
       .half = 0.6F,
       .height = 1.0F},
      // A container that bursts whole on a strong blow.
      {.name = "KEG",
       .kind = kContainer,
       .subtype = 44,
       .at = c::kA6Keg,
       .def = {BytePatch::u16(kHitPoints, 4)},
       .colour = kWood,
       .half = 0.8F,
       .height = 1.2F},
      // A box that holds a ghost (code 30): magic turns it into a box of
      // apples, which shakes.
      {.name = "APPLE_BOX",
       .kind = kContainer,
       .subtype = 0,
       .at = c::kA6AppleBox,
       .def = {BytePatch::u16(kHitPoints, 50)},
       .colour = {0x90, 0x50, 0x20, 0x80},
       .half = 0.9F,
       .height = 1.0F},
      {.name = "ENEMY29", .kind = kPost, .subtype = 0, .at = c::kA6AppleBox, .placed = false},
      {.name = "APPLE",
       .kind = kPickup,
       .subtype = 3,
       .at = c::kA6AppleBox,
       .def = {BytePatch::i16(kValue, 10)},
       .colour = {0xE0, 0x20, 0x20, 0x80},
       .half = 0.3F,
       .height = 0.4F,
       .placed = false},
      // A gear that turns a twentieth of a radian a tick up to 1.5 radians.
      {.name = "GEAR_TURN",
       .kind = kRotator,
       .subtype = 2,
       .at = c::kA6Gear,
       .record = {BytePatch::i32(48, static_cast<std::int32_t>(c::kA6GearNode)),
                  BytePatch::f32(52, 0.05F), BytePatch::f32(56, 1.5F)},
       .def = {BytePatch::u16(kStatus, kTurns)},
       .colour = {0xB0, 0x80, 0x40, 0x80},
       .half = 0.3F,
       .height = 0.3F},
      {.name = "FADER",
       .kind = kTrigger,
       .subtype = 22,
       .at = c::kA6Fader,
       .record = veil_trigger(1),
       .colour = {0xF0, 0xF0, 0x40, 0x80},
       .half = 1.0F,
       .height = 0.2F},
      {.name = "FADER",
       .kind = kTrigger,
       .subtype = 22,
       .at = {c::kA6Fader.x + 3.0F, 0.0F, c::kA6Fader.z},
       .record = veil_trigger(0)},
      {.name = "ENEMY0",
       .kind = kGenerator,
       .subtype = 0,
       .at = c::kA6PairGenerator,
       .record = generator(12),
       .def = {BytePatch::u16(kHitPoints, 20)},
       .colour = {0xC0, 0xC0, 0xA0, 0x80},
       .half = 1.5F,
       .height = 2.0F},
      {.name = "ENEMY0",
       .kind = kGenerator,
       .subtype = 0,
       .at = c::kA6ChainGenerator,
       .record = generator(13)},
      {.name = "ENEMY0",
       .kind = kGenerator,
       .subtype = 0,
       .at = c::kA6TurnGenerator,
       .record = generator(14)},
      {.name = "MEAT",
       .kind = kPickup,
       .subtype = 3,
       .at = c::kA6Random,
       .def = {BytePatch::i16(kValue, 40)},
       .colour = {0xC0, 0x60, 0x40, 0x80},
       .half = 0.4F,
       .height = 0.5F,
       .placed = false},
      {.name = "GOLD",
       .kind = kPickup,
       .subtype = 1,
       .at = c::kA6Random,
       .def = {BytePatch::i16(kValue, 20)},
       .colour = {0xFF, 0xD0, 0x20, 0x80},
       .half = 0.4F,
       .height = 0.4F,
       .placed = false},
      // One of two definitions, picked as the level is set up.
      {.name = "RANDOM", .kind = kRandomKind, .subtype = 2, .at = c::kA6Random},
      // A breakable chest of a random content.
      {.name = "CHEST_R",
       .kind = kContainer,
       .subtype = 0,
       .at = c::kA6RandomChest,
       .def = {BytePatch::u16(kHitPoints, 1), BytePatch::u16(kStatus, kBreakable | 0x6)},
       .colour = kWood,
       .half = 1.0F},
      // Spikes whose off and on periods are random, up to four ticks.
      {.name = "SPIKES_R",
       .kind = kHazard,
       .subtype = 0,
       .at = c::kA6Hazard,
       .record = {BytePatch::i16(48, 10)},
       .def = {BytePatch::u16(kStatus, kCollides | 0x0001 | 0x0004), BytePatch::i16(kOffTicks, -4),
               BytePatch::i16(kOnTicks, -4)},
       .colour = {0x80, 0x80, 0x90, 0x80},
       .half = 1.0F,
       .height = 0.5F},
      // An archers' post (the enemy table's code 2, the level's second
      // enemy slot) that a player walks into.
      {.name = "ENEMY1",
       .kind = kPost,
       .subtype = 0,
       .at = c::kA6Post,
       .record = {BytePatch::u8(48, 4)},
       .def = {BytePatch::u16(kStatus, kCollides)},
       .colour = {0xE0, 0x20, 0x20, 0x80}},
      // A condition trigger bound to no node, on only while the players
      // hold a garg item (its condition 101: the garg items of slot 0).
      {.name = "GARG_TRIGGER",
       .kind = kTrigger,
       .subtype = 24,
       .at = c::kA6GargTrigger,
       .record = {BytePatch::u16(48, 0x8000), BytePatch::u16(50, 0x0040 | 0x0002),
                  BytePatch::u8(54, 101)},
       .colour = {0xA0, 0x40, 0xF0, 0x80},
       .half = 1.5F,
       .height = 0.3F},
      // A rock: a touch sends it rolling off.
      {.name = "ROCK",
       .kind = kDebris,
       .subtype = 53,
       .at = c::kA6Rock,
       .colour = {0x70, 0x70, 0x70, 0x80},
       .half = 0.6F,
       .height = 0.8F},
  };
  const std::int16_t meat = index_of(items, "MEAT");
  const std::int16_t gold = index_of(items, "GOLD");
  for (A6Item& item : items) {
    const std::string_view name = item.name;
    if (name == "RANDOM") {
      item.def = {BytePatch::i16(kAlternatives, meat), BytePatch::i16(kAlternatives + 2, gold)};
    } else if (name == "APPLE_BOX") {
      item.record = {BytePatch::i16(48, index_of(items, "ENEMY29"))};
    } else if (name == "KEG") {
      item.record = {BytePatch::i16(48, meat)};
    } else if (name == "CHEST_R") {
      item.record = {BytePatch::i16(48, index_of(items, "RANDOM"))};
    }
  }
  return items;
}

// The banner's sway: a world animation of 30 frames, looping, that turns
// its node about the vertical axis and lifts it, and back.
constexpr std::uint16_t kSwayChannels = 0x0077;
constexpr std::int16_t kSwayFrames = 30;
Buffer sway_keys() {
  ByteWriter w;
  w.u32((1U << 15) | (1U << 29));                     // key frames 15 and 29
  for (int k = 0; k < 6; ++k) w.f32(0.0F);            // rx ry rz tx ty tz at frame 0
  w.f32(0).f32(1.2F).f32(0).f32(0).f32(1.5F).f32(0);  // by frame 15
  w.f32(0).f32(-1.2F).f32(0).f32(0).f32(-1.5F).f32(0);
  return w.take();
}

Buffer a6_world() {
  CollisionWorldBuilder b(8.0F);
  const std::size_t root = b.node({.name = "root", .flags = 0});
  const std::size_t floor =
      b.node({.name = "FLOOR", .parent = root, .flags = kDrawnNode | kWalkableFloor});
  b.floor(floor, -kHalf, -kHalf, kHalf, kHalf, 0.0F);
  const std::size_t gear = b.node({.name = "GEAR",
                                   .parent = root,
                                   .flags = kDrawnNode,
                                   .position = {c::kA6Gear.x, 0.0F, c::kA6Gear.z + 2.0F}});
  const std::size_t fade = b.node({.name = "VEIL",
                                   .parent = root,
                                   .flags = kDrawnNode,
                                   .position = {c::kA6Fader.x, 0.0F, c::kA6Fader.z + 3.0F}});
  const std::size_t banner = b.node({.name = "BANNER",
                                     .parent = root,
                                     .flags = kDrawnNode,
                                     .position = {c::kA6Banner.x, 0.0F, c::kA6Banner.z}});
  const std::size_t plinth = b.node({.name = "PLINTH",
                                     .parent = root,
                                     .flags = kDrawnNode,
                                     .position = {c::kA6Banner.x + 6.0F, 0.0F, c::kA6Banner.z}});
  ZEF_ASSERT(gear == c::kA6GearNode && fade == c::kA6FadeNode && banner == c::kA6BannerNode &&
                 plinth == c::kA6PlinthNode,
             "A6's nodes");
  b.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
  WorldBuilder world = b.file();
  add_synthetic_transmitters(world, kCameraPitch, false);
  world.transmitter({.kind = 1,
                     .first_vector = {kSyntheticStartPosition[0], 9.0F, -20.0F},
                     .second_vector = {0.57F, 0.0F, 0.0F}});
  world.reference({.words = {static_cast<std::uint16_t>(c::kA6BannerNode),
                             static_cast<std::uint16_t>(kSwayFrames), kSwayChannels},
                   .target_bytes = std::bit_cast<std::array<std::uint8_t, 4>>(
                       static_cast<std::int32_t>(kSwayFrames)),
                   .key_offset = 0});
  // The plinth's entry has no channels: it holds the node at the origin.
  constexpr std::int16_t kPlinthFrames = 10;
  world.reference({.words = {static_cast<std::uint16_t>(c::kA6PlinthNode),
                             static_cast<std::uint16_t>(kPlinthFrames), 0},
                   .target_bytes = std::bit_cast<std::array<std::uint8_t, 4>>(
                       static_cast<std::int32_t>(kPlinthFrames)),
                   .key_offset = 0});
  world.reference_area(3, sway_keys());

  const std::vector<A6Item> items = a6_items();
  placed::add_definitions(world, std::span<const A6Item>(items));
  placed::add_instances(world, std::span<const A6Item>(items), 0);
  return world.build();
}

ModelPackage a6_package() {
  ModelPackageBuilder b = open_floor_package("A6", kHalf, {0x70, 0x80, 0x90, 0x80});
  const Rgba dark = {0x40, 0x40, 0x40, 0x80};
  const std::vector<A6Item> items = a6_items();
  placed::add_models(b, std::span<const A6Item>(items), dark);
  const std::uint16_t cloth = b.texture("A6_CLOTH", {0x20, 0x40, 0xC0, 0x80}, dark);
  b.object("GEAR", crossed(2.0F, 0.0F, 1.0F, cloth));
  b.object("VEIL", crossed(2.0F, 0.0F, 3.0F, cloth));
  b.object("BANNER", crossed(1.5F, 0.0F, 4.0F, cloth));
  b.object("PLINTH", crossed(1.0F, 0.0F, 1.0F, cloth));
  return b.build();
}

}  // namespace

std::vector<SampleWadEntry> a6_level_entries() {
  std::vector<SampleWadEntry> out;
  out.push_back(sample_entry("LEVELS/LEVELA6/WORLDS.PS2", a6_world()));
  for (SampleWadEntry& e : package_entries("LEVELS/LEVELA6", a6_package(), std::nullopt)) {
    out.push_back(std::move(e));
  }
  return out;
}

std::size_t a6_item_slot(std::string_view name) {
  std::size_t slot = 0;
  for (const A6Item& item : a6_items()) {
    if (!item.placed) continue;
    if (name == item.name) return slot;
    ++slot;
  }
  ZEF_ASSERT(false, "no placed A6 item " + std::string(name));
  return slot;
}

}  // namespace zef::testkit
