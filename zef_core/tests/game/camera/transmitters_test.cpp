/*
 * Checks how level transmitter records become the camera's table, and how that table is then read,
 * selected from and tied to trigger items. Records go through add_transmitters, which keeps only
 * some kinds and derives flags, start entries and angles from them. The lookup, selection and
 * linking tests build a CameraState by hand instead, so they do not depend on the loading step.
 * Loads and lookups report failure in their result, while selection and linking are judged by the
 * state they change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/transmitters.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/formats/world.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// Fills the decoded fields and the raw bytes alike, with the id stored low byte first, so both
// views of a record agree whichever one is read. Id 500, for example, gives raw[2] = 0xF4 and
// raw[3] = 0x01.
formats::WorldTransmitter record(std::uint8_t kind, std::uint16_t id, std::uint8_t radius = 0,
                                 formats::WorldVec3 pos = {}, formats::WorldVec3 angles = {}) {
  formats::WorldTransmitter t;
  t.kind = kind;
  t.number = id;
  t.aux = radius;
  t.first_vector = pos;
  t.second_vector = angles;
  t.raw[0] = kind;
  t.raw[1] = radius;
  t.raw[2] = static_cast<std::uint8_t>(id);
  t.raw[3] = static_cast<std::uint8_t>(id >> 8);
  return t;
}

formats::World world_of(std::vector<formats::WorldTransmitter> list) {
  formats::World w;
  w.transmitters = std::move(list);
  return w;
}

TEST(AddTransmitters, TableLimitCountsOnlyTransmitterKinds) {
  // Kind 2 records fill the table to exactly 256, so the kind 7 record added next would be the
  // 257th if it were counted.
  std::vector<formats::WorldTransmitter> list(256, record(2, 0));
  list.push_back(record(7, 0));  // a player start locator, not a transmitter
  auto full = camera::add_transmitters(world_of(list), 1);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->transmitters.size(), 256U);
  EXPECT_EQ(full->start_count, 256);

  // Kind 9 does take a table entry. This record is the 257th, and the whole load fails instead of
  // dropping the surplus.
  list.push_back(record(9, 0));
  auto over = camera::add_transmitters(world_of(list), 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), camera::kTooManyTransmitters);
}

TEST(AddTransmitters, StartIdsInAndOutsideTheTower) {
  struct Case {
    std::int32_t world;
    std::uint16_t id;
    std::optional<std::size_t> entry;  // none: the load fails
  };
  // In world 13 the id picks the start entry and 14 is one past the last. In world 1 the ids 14
  // and 500 both land in entry 0.
  const Case cases[] = {{13, 13, 13}, {13, 0, 0}, {13, 14, std::nullopt}, {1, 14, 0}, {1, 500, 0}};
  for (const Case& c : cases) {
    // The kind 2 record goes first so that the start transmitter has index 1; a start entry
    // wrongly left at index 0 would then show up.
    auto r = camera::add_transmitters(world_of({record(2, 3), record(1, c.id)}), c.world);
    if (!c.entry) {
      ASSERT_FALSE(r.has_value()) << c.id;
      EXPECT_EQ(r.error(), camera::kStartIdOutside);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.id;
    EXPECT_EQ(r->start_list[*c.entry], 1U) << c.world << " " << c.id;
    EXPECT_EQ(r->transmitters[1].flag, 3);
    EXPECT_EQ(r->transmitters[0].flag, 0);
    EXPECT_EQ(r->start_count, 2);
  }
}

TEST(AddTransmitters, RolesAnglesAndTheLastStartWins) {
  const float pi = 3.14159274F;
  // Seven records go in and six entries come out, because kind 5 is skipped. The indices checked
  // below are positions in the resulting table.
  auto r =
      camera::add_transmitters(world_of({record(1, 2, 40, {1, 2, 3}, {0.25F, 0.5F, 0.125F}),
                                         record(3, 0, 0, {}, {0.25F, 0.5F, 0}), record(1, 2),
                                         record(4, 0), record(3, 0), record(9, 198), record(5, 0)}),
                               1);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->transmitters.size(), 6U);
  const Transmitter& first = r->transmitters[0];
  EXPECT_EQ(first.pos, (Vec3{1, 2, 3}));
  EXPECT_EQ(first.radius, 40);
  EXPECT_EQ(first.pitch, 0.25F);
  // Kind 1 gets half a turn added to its yaw: 0.5 + 3.1416 = 3.6416 is past pi, so a full turn
  // comes off and about -2.6416 remains.
  EXPECT_NEAR(first.yaw, 0.5F + pi - 2.0F * pi, 1e-6F);  // wrapped once
  EXPECT_EQ(first.roll, 0.125F);
  EXPECT_EQ(first.word_02, 1);
  EXPECT_EQ(r->transmitters[1].pitch, -0.25F);  // kinds 3 and 4: pitch flipped, yaw kept
  EXPECT_EQ(r->transmitters[1].yaw, 0.5F);
  EXPECT_EQ(r->start_list[0], 2U);  // the later start transmitter
  EXPECT_EQ(r->transmitters[0].flag, 3);
  EXPECT_EQ(r->transmitters[3].flag, 1);
  EXPECT_EQ(r->transmitters[5].flag, 2);
  EXPECT_EQ(r->flyby_transmitter, 4U);  // the last kind 3
  // The two kind 1 records make up this count; kinds 3, 4 and 9 add nothing to it, although they
  // take table entries.
  EXPECT_EQ(r->start_count, 2);
}

TEST(AddTransmitters, NonFiniteYawFailsTheLevel) {
  auto r = camera::add_transmitters(world_of({record(2, 0, 0, {}, {0, INFINITY, 0})}), 1);
  ASSERT_FALSE(r.has_value());
}

TEST(GetTransmitter, IndicesAcrossBothLists) {
  CameraState s;
  // Indices run on from one list into the other: with three entries in the first, index 4 is
  // table_rest[4 - 3], id 9. Unfilled indices up to 255 give an entry with id 0, -1 gives a fixed
  // default entry, and 256 or -2 is an error.
  s.transmitters.resize(3);
  s.transmitters[2].id = 7;
  s.table_rest.resize(2);
  s.table_rest[1].id = 9;
  struct Case {
    std::int64_t index;
    std::optional<std::int16_t> id;  // none: fails
  };
  const Case cases[] = {
      {2, 7}, {4, 9}, {5, 0}, {255, 0}, {-1, -1}, {256, std::nullopt}, {-2, std::nullopt}};
  for (const Case& c : cases) {
    auto t = camera::get_transmitter(s, c.index);
    if (!c.id) {
      ASSERT_FALSE(t.has_value()) << c.index;
      EXPECT_EQ(t.error(), camera::kPastTable);
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.index;
    EXPECT_EQ(t->id, *c.id) << c.index;
  }
  const Transmitter d = *camera::get_transmitter(s, -1);
  EXPECT_EQ(d.yaw, -100000.0F);
  EXPECT_EQ(d.radius, 80);
}

TEST(SelectTransmitter, StartIdsAndTheInUseMark) {
  CameraState s;
  s.transmitters.resize(3);
  // A word_02 of 0 marks the transmitter in use and 1 a free one, so a selection has to set the
  // old one back to 1 as well as clear the new one.
  for (Transmitter& t : s.transmitters) t.word_02 = 1;
  s.start_list.assign(14, std::nullopt);
  s.start_list[0] = 0;
  s.start_list[5] = 2;
  s.start_count = 2;
  s.current_transmitter = 0;
  s.transmitters[0].word_02 = 0;

  EXPECT_EQ(camera::select_transmitter(s, 5), 2U);
  EXPECT_EQ(s.current_transmitter, 2U);
  EXPECT_EQ(s.transmitters[0].word_02, 1);
  EXPECT_EQ(s.transmitters[2].word_02, 0);

  EXPECT_EQ(camera::select_transmitter(s, 20), 0U);  // out of range: entry 0
  EXPECT_EQ(s.transmitters[0].word_02, 0);
  EXPECT_EQ(s.transmitters[2].word_02, 1);

  s.start_count = 0;  // no start or ordinary transmitters: marks stay
  // The lookup itself does not depend on the count: entry 5 still answers 2, and only the swap of
  // marks is skipped.
  EXPECT_EQ(camera::select_transmitter(s, 5), 2U);
  EXPECT_EQ(s.transmitters[0].word_02, 0);
  EXPECT_EQ(s.transmitters[2].word_02, 1);
}

// The link at offset 258 starts as 0xFFFF, meaning unlinked, so an item that was passed over can
// be told from one linked to index 0.
ItemInstance trigger_item(std::uint32_t def, std::int8_t camera_id) {
  ItemInstance item;
  item.set_u32(0, def);
  item.set_u8(246, static_cast<std::uint8_t>(camera_id));
  item.set_u16(258, 0xFFFF);
  return item;
}

TEST(LinkTriggerCameras, TowerSlotsAndItemLinks) {
  ItemDef trigger;
  trigger.set_u32(0, 5);
  ItemDef other;
  other.set_u32(0, 4);
  for (const std::int32_t world : {13, 1}) {
    Game game = testkit::GameBuilder().world(world).item_defs({other, trigger}).build();
    CameraState s;
    // The push order fixes the indices: the two entries with id 12 are 6 and 7. The flag 0 entry
    // added afterwards is 9 and would win as the last match if flags were ignored.
    for (const std::int16_t id : {198, 201, 240, 183, 170, 210, 12, 12, 300}) {
      s.transmitters.push_back(Transmitter{.flag = 2, .id = id});
    }
    s.transmitters.push_back(Transmitter{.flag = 0, .id = 12});  // not a trigger camera
    game.camera.state = s;
    game.items.instances = {trigger_item(1, 12), trigger_item(0, 12), trigger_item(7, 12),
                            trigger_item(1, 44)};
    game.items.instances.push_back(trigger_item(1, 12));
    game.items.instances.back().set_i16(216, -1);  // a free slot
    camera::link_trigger_cameras(game);

    const TowerCams& slots = game.camera.tower_cams;
    if (world == 13) {
      // A slot holds the transmitter's index, not its id: id 240 was pushed third, so slot 6 holds
      // 2.
      EXPECT_EQ(slots[0], 0U);
      EXPECT_EQ(slots[1], 1U);
      EXPECT_EQ(slots[6], 2U);
      EXPECT_EQ(slots[47], 3U);
      EXPECT_EQ(slots[34], 4U);
    } else {
      for (const auto& slot : slots) EXPECT_FALSE(slot.has_value());
    }
    // The last link with id 12 (transmitter 7) wins; only kind-5 items take it.
    EXPECT_EQ(game.items.instances[0].u16_at(258), 7) << world;
    EXPECT_EQ(game.items.instances[1].u16_at(258), 0xFFFF);
    EXPECT_EQ(game.items.instances[2].u16_at(258), 0xFFFF);  // definition outside the table
    EXPECT_EQ(game.items.instances[3].u16_at(258), 0xFFFF);
    EXPECT_EQ(game.items.instances[4].u16_at(258), 0xFFFF);
  }
}

TEST(PoseFromAngles, LooksAlongTheAngles) {
  auto rows = camera::pose_from_angles(0.0F, 3.14159274F);
  ASSERT_TRUE(rows.has_value());
  // yaw pi turns +z by 0: the forward row is +z.
  EXPECT_NEAR((*rows)[6], 0.0F, 1e-6F);
  EXPECT_NEAR((*rows)[8], 1.0F, 1e-6F);
  EXPECT_FALSE(camera::pose_from_angles(0.0F, NAN).has_value());
}

}  // namespace
}  // namespace zef::core
