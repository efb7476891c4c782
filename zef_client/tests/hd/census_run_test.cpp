/*
 * Builds small packages, runs the census over their catalog and checks which texture records come
 * out and which uses each one carries. PackageFiles gathers the members of one package through
 * texture() and object(), and add_to() puts them into a PackageArchive, whose catalog run() reads.
 * Objects and animations refer to textures by the numbers that texture() hands out, so the order
 * of those calls matters. Results are then picked by label with only() and compared with expected
 * uses made by use().
 */
#include "zef/client/hd/census_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "package_fixture.hpp"
#include "zef/client/textures/texture_pack.hpp"
#include "zef/core/particles/psys.hpp"
#include "zef/formats/objects.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/vif_packet.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::client::hd::census {
namespace {

using hd_test::PackageArchive;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The members of one package: textures of format 2 (RGBA as stored), one
// texture definition record each.
struct PackageFiles {
  testkit::ObjectsFileBuilder objects;
  testkit::TexDefFileBuilder texdefs;
  testkit::TexturesBuilder textures;
  std::optional<std::vector<std::uint8_t>> world;
  std::optional<std::vector<std::uint8_t>> anim;
  std::uint16_t count = 0;

  // The next texture entry; its number.
  std::uint16_t texture(std::vector<std::uint8_t> rgba, std::uint16_t w = 1, std::uint16_t h = 1,
                        std::string label = "tex", std::uint16_t flags = 0) {
    const auto length = static_cast<std::uint32_t>(rgba.size());
    const std::uint32_t offset = textures.add(rgba);
    // The bitmap entry and the definition record must agree on format, size and offset, because
    // both describe the same payload.
    objects.bitmap({.format = 2, .data_offset = offset, .size_a = w, .size_b = h, .word_8 = flags});
    texdefs.record({.name = std::move(label),
                    .format = 2,
                    .size_a = w,
                    .size_b = h,
                    .payload_offset = offset,
                    .payload_length = length});
    // Only textures added here are counted. An entry put straight into objects takes a number
    // without advancing count, so such entries belong after the last texture() call.
    return count++;
  }
  // An object of one part per texture number, named by a definition.
  void object(const std::string& name, std::vector<std::uint16_t> numbers,
              std::uint16_t second = formats::kNoBitmap) {
    testkit::ObjectSpec spec;
    for (const std::uint16_t n : numbers) {
      // Every part gets the same second bitmap; by default it has none.
      spec.parts.push_back(
          {.container = testkit::raw_container(1), .bitmap_a = n, .bitmap_b = second});
    }
    objects.object(std::move(spec));
    // The definition points at the object just added, which works as long as every object of the
    // package is added through this method.
    objects.definition(name, static_cast<std::int16_t>(objects_made++));
  }
  int objects_made = 0;

  // Building changes nothing in this struct, so one set of files can be added under several names.
  // The world and animation members are written only when a test has set them.
  void add_to(PackageArchive& archive, const std::string& name) const {
    archive.add(name + "/OBJECTS.PS2", objects.build().bytes);
    archive.add(name + "/TEXDEF.PS2", texdefs.build());
    archive.add(name + "/TEXTURES.PS2", textures.bytes());
    if (world) archive.add(name + "/WORLDS.PS2", *world);
    if (anim) archive.add(name + "/ANIM.PS2", *anim);
  }
};

// Records are merged by size and texels, so tests give each texture its own grey value to keep it
// a separate record. Alpha 128 puts all of them in alpha class 0.
std::vector<std::uint8_t> grey(std::uint8_t value, std::size_t texels = 1) {
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < texels; ++i) rgba.insert(rgba.end(), {value, value, value, 128});
  return rgba;
}

// A missing label is reported as a failure and yields an empty static record, so the caller can go
// on reading fields. Otherwise the result refers into the given vector, which must outlive it.
const TextureRecord& only(const std::vector<TextureRecord>& records, std::string_view label) {
  const auto* found = static_cast<const TextureRecord*>(nullptr);
  for (const TextureRecord& record : records) {
    if (record.label == label) {
      EXPECT_EQ(found, nullptr) << "two records labelled " << label;
      found = &record;
    }
  }
  if (found == nullptr) ADD_FAILURE() << "no record labelled " << label;
  static const TextureRecord kNone;
  return found != nullptr ? *found : kNone;
}

TextureUse use(UseKind kind, std::uint32_t flags, std::string package, std::string who,
               bool lightmapped = false, std::int32_t radius = 0) {
  return {kind, flags, std::move(package), std::move(who), lightmapped, radius};
}

TEST(CensusClass, AlphaRanges) {
  // The cases draw these limits: any alpha from 2 to 127 gives class 2, even beside a 0; failing
  // that, an alpha of 0 or 1 gives class 1; alphas of 128 and above, or no texels, give class 0.
  const struct {
    std::vector<std::uint8_t> pixels;
    std::uint8_t expected;
  } cases[] = {
      {{}, 0},
      {{9, 9, 9, 128, 9, 9, 9, 255}, 0},
      {{9, 9, 9, 0, 9, 9, 9, 128}, 1},
      {{9, 9, 9, 1, 9, 9, 9, 200}, 1},
      {{9, 9, 9, 64, 9, 9, 9, 128}, 2},
      {{9, 9, 9, 2}, 2},
      {{9, 9, 9, 127, 0, 0, 0, 0}, 2},
      {{9, 9, 9, 128, 9, 9, 9}, 0},  // the partial texel is not read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alpha_class(c.pixels), c.expected) << ::testing::PrintToString(c.pixels);
  }
}

TEST(CensusRadius, RoundsHalfAwayFromZeroAndSaturates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN becomes 0, and values beyond the 32-bit range stop at its ends. The lowest one is written
  // as a subtraction because 2147483648 does not fit in an int.
  const std::pair<float, std::int32_t> cases[] = {{2.5F, 3},           {-2.5F, -3},
                                                  {2.49F, 2},          {nan, 0},
                                                  {1e12F, 2147483647}, {-1e12F, -2147483647 - 1},
                                                  {inf, 2147483647}};
  for (const auto& [radius, expected] : cases) EXPECT_EQ(use_radius(radius), expected) << radius;
}

TEST(CensusRun, OneTextureInTwoPackagesAndSizes) {
  PackageArchive archive;
  // Flag 0x20 sends the texture down the HUD fallback path.
  for (const char* name : {"MAPS/B", "MAPS/A"}) {
    PackageFiles p;
    p.texture(grey(7, 32), 4, 8, "rec", 0x20);
    // name[5] is the last letter of the package name, so the labels are label_B and label_A. This
    // definition takes precedence over the record's own label "rec", while the second texture has
    // none and stays "wide".
    p.objects.bitmap_definition(std::string("label_") + name[5], 0);
    p.texture(grey(7, 32), 8, 4, "wide");
    p.add_to(archive, name);
  }
  auto records = run(archive.catalog(), {});
  // Four entries give two records: equal size and texels merge across packages, but 4 by 8 and 8
  // by 4 stay apart although their bytes are the same.
  ASSERT_EQ(records.size(), 2U);
  EXPECT_TRUE(records[0].name < records[1].name);
  // MAPS/B was added first, yet the label comes from MAPS/A, so packages are visited by name and
  // not in the order they were added.
  const TextureRecord& tall = only(records, "label_A");
  EXPECT_EQ(tall.name, texture_pack::texture_key(4, 8, grey(7, 32)));
  EXPECT_EQ(std::tie(tall.width, tall.height, tall.flags, tall.class_), std::tuple(4, 8, 0x20, 0));
  EXPECT_TRUE(tall.hud_only);
  EXPECT_EQ(tall.sources,
            (std::set<std::pair<std::string, std::uint16_t>>{{"MAPS/A", 0}, {"MAPS/B", 0}}));
  EXPECT_THAT(tall.uses, ElementsAre(use(UseKind::Hud, 0, "MAPS/A", "label_A"),
                                     use(UseKind::Hud, 0, "MAPS/B", "label_B")));
  const TextureRecord& wide = only(records, "wide");
  EXPECT_EQ(wide.name, texture_pack::texture_key(8, 4, grey(7, 32)));
  EXPECT_FALSE(wide.hud_only);

  // A plain package after them: the first occurrence's fields stay, and the
  // texture is no longer HUD-only.
  PackageFiles plain;
  plain.texture(grey(7, 32), 4, 8, "plain", 0x4);
  // ZED sorts after both MAPS names, which makes this the last occurrence. It adds a source but no
  // use, as its flags lack 0x20.
  plain.add_to(archive, "ZED");
  // The assignment replaces the elements that tall and wide refer to, so neither may be used from
  // here on.
  records = run(archive.catalog(), {});
  const TextureRecord& again = only(records, "label_A");
  EXPECT_FALSE(again.hud_only);
  EXPECT_EQ(again.flags, 0x20);
  EXPECT_EQ(again.sources.size(), 3U);
  EXPECT_EQ(again.uses.size(), 2U);
}

TEST(CensusRun, PackagesThatFailAreSkipped) {
  PackageArchive archive;
  EXPECT_THAT(run(archive.catalog(), {}), IsEmpty());
  PackageFiles good;
  good.texture(grey(1));
  good.add_to(archive, "GOOD");
  PackageFiles bad;
  bad.texture(grey(2));
  bad.add_to(archive, "BAD");
  // This has to follow add_to(), since at() throws for a label that does not exist yet. BAD then
  // fails on its digest and NOTEX for want of texture members, while GOOD still gives its record.
  archive.catalog().labels.at("BAD/TEXTURES.PS2").decoded_sha256 = std::string(64, '0');
  archive.add("NOTEX/OBJECTS.PS2", testkit::ObjectsFileBuilder().build().bytes);
  const auto records = run(archive.catalog(), {});
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].sources.begin()->first, "GOOD");
}

TEST(CensusRun, WorldNodesGiveWorldUses) {
  PackageArchive archive;
  PackageFiles p;
  const std::uint16_t wall = p.texture(grey(1), 1, 1, "wall");
  const std::uint16_t light = p.texture(grey(2), 1, 1, "light");
  // This entry gets number 2, after wall (0) and light (1), and is the second bitmap passed for
  // LIT below.
  p.objects.bitmap({.format = 146, .size_a = 2, .size_b = 2});  // a light map entry
  p.object("BLOCK", {wall});
  p.object("LIT", {light}, 2);
  testkit::WorldBuilder world;
  const struct {
    const char* name;
    std::int32_t flags;
    std::uint32_t word40;
    float radius;
  } nodes[] = {
      {"BLOCK", static_cast<std::int32_t>(0x8000'0000), 0, 2.5F},
      {"BLOCK", 0x0000'8001, 1, -2.5F},  // kind word 1; bits 15 and 0
      {"BLOCK", 0x0000'1001, 1, 0.4F},   // bit 12 keeps bit 2 out
      {"BLOCK", 0, 2, 9.0F},             // neither drawn flag nor kind 1
      {"LIT", static_cast<std::int32_t>(0x8000'0000), 0, 1e12F},
      {"NONE", static_cast<std::int32_t>(0x8000'0000), 0, 1.0F},
  };
  for (const auto& n : nodes) {
    // Every node has the same flags2, so 0x100 appears in each expected use and anything beyond it
    // comes from the node's flags.
    world.node({.name = n.name,
                .flags = n.flags,
                .flags2 = 0x100,
                .word40 = n.word40,
                .node_scalar = n.radius});
  }
  p.world = world.build();
  p.add_to(archive, "LEVEL");

  const auto records = run(archive.catalog(), {});
  // Uses come out sorted, with flags compared before radius. The radii 0.4, 2.5 and -2.5 round to
  // 0, 3 and -3; the flags 0x8001 add 5 to 0x100, while 0x1001 adds nothing. The node with radius
  // 9 leaves no use.
  EXPECT_THAT(only(records, "wall").uses,
              ElementsAre(use(UseKind::World, 0x100, "LEVEL", "BLOCK", false, 0),
                          use(UseKind::World, 0x100, "LEVEL", "BLOCK", false, 3),
                          use(UseKind::World, 0x105, "LEVEL", "BLOCK", false, -3)));
  // The second bitmap makes this use lightmapped, and the radius 1e12 stops at the largest 32-bit
  // value. The node NONE names no object and leaves no trace.
  EXPECT_THAT(only(records, "light").uses,
              ElementsAre(use(UseKind::World, 0x100, "LEVEL", "LIT", true,
                              std::numeric_limits<std::int32_t>::max())));
}

TEST(CensusRun, ABrokenWorldGraphKeepsItsTexturesWithoutUses) {
  PackageArchive archive;
  PackageFiles p;
  p.object("BLOCK", {p.texture(grey(1), 1, 1, "wall")});
  // The two nodes are each other's first child, so walking the graph would never end. The world is
  // given up as a whole: even the first node, which has the drawn flag, adds no use.
  p.world =
      testkit::WorldBuilder()
          .node(
              {.name = "BLOCK", .flags = static_cast<std::int32_t>(0x8000'0000), .first_child = 1})
          .node({.name = "BLOCK", .first_child = 0})
          .build();
  p.add_to(archive, "LEVEL");
  const auto records = run(archive.catalog(), {});
  ASSERT_EQ(records.size(), 1U);
  EXPECT_THAT(records[0].uses, IsEmpty());
}

// A particle-system record with its code byte and, optionally, a texture.
std::vector<std::uint8_t> psys(char code, std::string_view texture, bool extra = false) {
  std::vector<std::uint8_t> record(core::kPsysRecordSize, 0);
  record[1] = 0x01;
  record[6] = static_cast<std::uint8_t>(code);
  if (extra) {
    record[8] = 1U << 7;
    record[12] = 1U << 7;
  }
  if (!texture.empty()) {
    record[17] = 1U << 6;
    // The name has to fit between byte 64 and the end of the record. The zero fill around it ends
    // the text.
    std::memcpy(&record[64], texture.data(), texture.size());
  }
  return record;
}

TEST(CensusRun, ParticleNodesFindTheirTexturesByLabel) {
  PackageArchive archive;
  PackageFiles fx;
  fx.texture(grey(1), 1, 1, "Spark");
  fx.texture(grey(2), 1, 1, "PARTICLE2_XP");
  fx.texture(grey(3), 1, 1, "unused");
  fx.texture(grey(4), 1, 1, "smoke frame");
  // An animation group of that name: its frames take the same uses.
  fx.anim = testkit::AnimBuilder()
                .tree({.name = "x", .nodes = {{.name = "root"}}})
                .texmod({.name = "particle2_xp", .values = {2, 3, 0, 0}, .pair = {1, 0}})
                .build();
  fx.add_to(archive, "FX");

  // This package has no textures of its own, so its particle uses can only land on textures of FX.
  PackageFiles level;
  level.world = testkit::WorldBuilder()
                    .node({.name = "FIREPSYSB", .flags = 0x800})
                    .node({.name = "SMOKEPSYSX", .flags = 0x800})
                    .node({.name = "HIDDENPSYSB", .flags = 0x1000'0800})
                    .node({.name = "ENDPSYS", .flags = 0x800})
                    .node({.name = "NOPSYSZ", .flags = 0x800})
                    .particle_system(psys('A', "none"))
                    .particle_system(psys('B', "spark"))
                    .particle_system(psys('X', "", true))
                    .build();
  level.add_to(archive, "LEVEL");

  const auto records = run(archive.catalog(), {});
  ASSERT_EQ(records.size(), 4U);
  // The record says "spark" and the label "Spark", so the match ignores case.
  const TextureRecord& spark = only(records, "Spark");
  ASSERT_EQ(spark.uses.size(), 1U);
  EXPECT_EQ(spark.uses.begin()->kind, UseKind::Particle);
  EXPECT_EQ(spark.uses.begin()->who, "FIREPSYSB");
  EXPECT_EQ(spark.uses.begin()->package, "LEVEL");
  const TextureRecord& extra = only(records, "PARTICLE2_XP");
  ASSERT_EQ(extra.uses.size(), 1U);
  EXPECT_EQ(extra.uses.begin()->who, "SMOKEPSYSX");
  // 0x800000 is bit 23, the render bit that psys() sets when extra is true.
  EXPECT_EQ(extra.uses.begin()->flags & 0x80'0000U, 0x80'0000U);
  EXPECT_THAT(only(records, "unused").uses, IsEmpty());
  const TextureRecord& frame = only(records, "smoke frame");
  ASSERT_EQ(frame.uses.size(), 2U);
  // The frame holds a full copy of the particle use, with node and package unchanged, followed by
  // a Frame use naming the group in upper case.
  EXPECT_EQ(*frame.uses.begin(), *extra.uses.begin());
  EXPECT_EQ(frame.uses.rbegin()->kind, UseKind::Frame);
  EXPECT_EQ(frame.uses.rbegin()->who, "PARTICLE2_XP");
}

TEST(CensusRun, TextureAnimationFramesInheritEarlierUses) {
  PackageArchive archive;
  PackageFiles p;
  // Distinct grey values keep all 21 textures apart, so the label "t10" always means texture
  // number 10.
  for (std::uint8_t n = 0; n < 21; ++n) p.texture(grey(n), 1, 1, "t" + std::to_string(n));
  p.object("MODELBODY", {10});
  // A group's values give the base and the first frame, and its pair the count, whose sign is
  // ignored: 10, 10 and -3 cover textures 10 to 12. A base of -1 or a count of 0 gives no frames.
  p.anim =
      testkit::AnimBuilder()
          .tree({.name = "hero", .caption = "MODEL", .nodes = {{.name = "BODY", .extra = 0x40}}})
          // Frames 11 and 12 of base 10 (frame 10 is the base itself).
          .texmod({.name = "water", .values = {10, 10, 0, 0}, .pair = {-3, 0}})
          // A later use of texture 10 that frames 11 and 12 do not take.
          .texmod({.name = "later", .values = {20, 10, 0, 0}, .pair = {1, 0}})
          .texmod({.name = "negative", .values = {-1, 3, 0, 0}, .pair = {2, 0}})
          .texmod({.name = "empty", .values = {4, 5, 0, 0}, .pair = {0, 0}})
          .build();
  p.add_to(archive, "PKG");

  const auto records = run(archive.catalog(), {});
  const TextureUse tree = use(UseKind::Tree, 0x40, "PKG", "hero:BODY");
  // Groups apply in file order. Frames 11 and 12 copied the uses of t10 while it had only the tree
  // use; LATER then adds its own to t10 and does not reach them.
  EXPECT_THAT(only(records, "t10").uses, ElementsAre(tree, use(UseKind::Frame, 0, "PKG", "LATER")));
  for (const char* frame : {"t11", "t12"}) {
    EXPECT_THAT(only(records, frame).uses,
                ElementsAre(tree, use(UseKind::Frame, 0, "PKG", "WATER")))
        << frame;
  }
  // t13 lies one past the last frame of "water", so it guards against counting one too many.
  for (const char* other : {"t3", "t4", "t5", "t13"}) {
    EXPECT_THAT(only(records, other).uses, IsEmpty()) << other;
  }
}

TEST(CensusRun, TreeNodesByNameAndByObjectList) {
  PackageArchive archive;
  PackageFiles p;
  for (std::uint8_t n = 0; n < 5; ++n) p.texture(grey(n), 1, 1, "t" + std::to_string(n));
  p.object("CAPTIONDUMMY", {0});
  // One list entry reaches this object and the next: CRATE with a 2 in aux matches Crate and
  // crate2, whatever their case. Their uses name the list node, not the entry.
  p.object("Crate", {1});
  p.object("crate2", {2});
  p.object("LONGCAPTIONNAME", {3});  // the first 15 characters of caption + name
  p.object("MARKED", {4});
  p.anim = testkit::AnimBuilder()
               .tree({.name = "t",
                      .caption = "CAPTION",
                      .sequences = {{.name = "a"}, {.name = "b"}},
                      .nodes = {{.name = "DUMMY", .extra = 0x10},
                                {.name = "list",
                                 .kind = 2,
                                 .extra = 0x20,
                                 .entries = {{.name = "CRATE", .aux = {2, 0}},
                                             {.name = "missing", .aux = {1, 0}}}}}})
               .tree({.name = "u", .caption = "LONGCAPTION", .nodes = {{.name = "NAMEXYZ"}}})
               // The marker bit skips the lookup by name.
               .tree({.name = "v", .nodes = {{.name = "MARKED", .aux = 1}}})
               .build();
  p.add_to(archive, "PKG");

  const auto records = run(archive.catalog(), {});
  // The node DUMMY has extra 0x10 but its use shows 0x11, with bit 0 added; the list node keeps
  // its 0x20 as it is.
  EXPECT_THAT(only(records, "t0").uses, ElementsAre(use(UseKind::Tree, 0x11, "PKG", "t:DUMMY")));
  EXPECT_THAT(only(records, "t1").uses, ElementsAre(use(UseKind::Tree, 0x20, "PKG", "t:list")));
  EXPECT_THAT(only(records, "t2").uses, ElementsAre(use(UseKind::Tree, 0x20, "PKG", "t:list")));
  // LONGCAPTION has 11 characters, so only NAME of the node's name counts in the lookup. The use
  // still records the node's full name.
  EXPECT_THAT(only(records, "t3").uses, ElementsAre(use(UseKind::Tree, 0, "PKG", "u:NAMEXYZ")));
  EXPECT_THAT(only(records, "t4").uses, IsEmpty());
}

TEST(CensusReport, KeysAndTotals) {
  PackageArchive archive;
  PackageFiles p;
  p.texture(grey(1, 8), 2, 4, "a");
  p.texture(grey(2, 4), 4, 1, "PARTICLE2_A");
  p.add_to(archive, "PKG");
  const std::vector<std::string> effects = {"BOOM"};
  const nlohmann::json report = research_report(archive.catalog(), {}, effects);
  std::vector<std::string> keys;
  // A JSON object of this library iterates in key order, so the expected list is alphabetical.
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("effect_info", "entries", "keep", "scope", "seconds", "texels",
                                "textures"));
  EXPECT_EQ(report["effect_info"], nlohmann::json::array({"BOOM"}));
  EXPECT_EQ(report["textures"], 2);
  // 2 * 4 and 4 * 1 texels, so 8 + 4.
  EXPECT_EQ(report["texels"], 12);
  // The time differs from run to run, so only its type can be checked. For the same reason the
  // written file is compared by its entries and not as a whole.
  EXPECT_TRUE(report["seconds"].is_number_float());
  EXPECT_EQ(report["keep"], nlohmann::json::object());
  EXPECT_EQ(report["entries"], to_json(run(archive.catalog(), {})));

  const auto out = archive.dir() / "report.json";
  ASSERT_TRUE(write_research_report(archive.catalog(), {}, effects, out));
  const auto written = nlohmann::json::parse(testkit::read_text(out));
  EXPECT_EQ(written["entries"], report["entries"]);
  // The folder "no" does not exist, and the writer reports failure instead of creating it.
  EXPECT_FALSE(write_research_report(archive.catalog(), {}, effects, archive.dir() / "no" / "r"));
}

}  // namespace
}  // namespace zef::client::hd::census
