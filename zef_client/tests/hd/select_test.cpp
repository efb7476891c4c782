/*
 * Feeds hand-made texture records to select_textures and checks which are kept and for what
 * reason. The result maps a texture's name to a Keep value, and a rejected texture has no entry.
 * One table tries the rules on single records, and a second test lets a kept texture pull in
 * others through its label. The last test covers upper-casing outside ASCII, on which the matching
 * of effect names depends.
 */
#include "zef/client/hd/select.hpp"

#include <gtest/gtest.h>

#include "zef/base/text.hpp"

namespace zef::client::hd::generate {
namespace {

using census::TextureRecord;
using census::TextureUse;
using census::UseKind;

// The parameter order is not the field order: who comes before package here, and the initializer
// puts package first again.
TextureUse use(UseKind kind, std::uint32_t flags = 0, std::string who = "n",
               std::string package = "P", bool lightmapped = false, std::int32_t radius = 0) {
  return {kind, flags, std::move(package), std::move(who), lightmapped, radius};
}

// Uses form a set, so identical ones collapse into one. Cases that need several nodes give each a
// different who. In the table below, class 2 goes with graded alpha and class 1 with cutout.
TextureRecord record(std::string name, std::set<TextureUse> uses, std::uint8_t class_ = 0,
                     std::string label = "") {
  TextureRecord r;
  r.name = std::move(name);
  r.label = std::move(label);
  r.class_ = class_;
  r.uses = std::move(uses);
  return r;
}

// Selects from a list of this one record, so no other kept texture can influence the answer. An
// empty result becomes nullopt; at() throws if the entry were filed under another name.
std::optional<Keep> keep_of(const TextureRecord& r, std::vector<std::string> effects = {}) {
  const auto kept = select_textures(std::span(&r, 1), effects);
  if (kept.empty()) return std::nullopt;
  return kept.at(r.name);
}

TEST(SelectTextures, SingleTextureRules) {
  // Some rows differ from a neighbour in one property to pin a boundary. Flags 0x0080'0000 keep a
  // world texture as Additive, and bit 0 added to them rejects it. Two nodes of radius 45 and 10
  // pass as Sky, three nodes of 45 in one package do not, and a lone node of 39 is too small. One
  // lightmapped use is enough to reject a texture whose other node has radius 60.
  const struct {
    const char* what;
    TextureRecord record;
    std::optional<Keep> keep;
  } cases[] = {
      {"particle", record("k", {use(UseKind::Particle)}), Keep::Particle},
      {"world before particle", record("k", {use(UseKind::World, 0x0080'0000), use(UseKind::Particle)}),
       Keep::Additive},
      {"bit 0 excludes", record("k", {use(UseKind::World, 0x0080'0001)}), std::nullopt},
      {"no depth", record("k", {use(UseKind::World, 0x80)}, 2), Keep::SoftNoDepth},
      {"no depth needs graded alpha", record("k", {use(UseKind::World, 0x80)}, 1), std::nullopt},
      {"facing", record("k", {use(UseKind::Tree, 0x0100'0000, "sword:tip")}, 2), Keep::SoftFacing},
      {"fixed effect", record("k", {use(UseKind::Tree, 0, "LEGENDFX:BALL")}), Keep::EffectTree},
      {"named effect", record("k", {use(UseKind::Tree, 0, "boom:a")}), Keep::EffectTree},
      {"fx in name", record("k", {use(UseKind::Tree, 0, "MYFXTREE:A")}), Keep::EffectTree},
      {"lower fx", record("k", {use(UseKind::Tree, 0, "myfx")}), Keep::EffectTree},
      {"plain tree", record("k", {use(UseKind::Tree, 0, "sword:tip")}), std::nullopt},
      {"world fx", record("k", {use(UseKind::World, 0, "MYFX")}), std::nullopt},
      {"player effect", record("k", {use(UseKind::Tree, 0, "SPIN:ROOT", "PLAYERS/SFX_WIZARD")}),
       Keep::EffectTree},
      {"player effect, last part", record("k", {use(UseKind::Tree, 0, "SPIN:ROOT", "PLAYERS/WIZARD/SFX")}),
       Keep::EffectTree},
      {"throw", record("k", {use(UseKind::Tree, 0, "THROW_AXE:ROOT", "PLAYERS/SFX_WIZARD")}),
       std::nullopt},
      {"familiar", record("k", {use(UseKind::Tree, 0, "FAMILIAR1:ROOT", "PLAYERS/SFX_WIZARD")}),
       std::nullopt},
      {"graded frames", record("k", {use(UseKind::Frame, 0, "A"), use(UseKind::Frame, 0, "B")}, 2),
       Keep::EffectFrame},
      {"cutout frames", record("k", {use(UseKind::Frame, 0, "A")}, 1), std::nullopt},
      {"no uses", record("k", {}, 2), std::nullopt},
      {"hud", record("k", {use(UseKind::Hud)}, 2), std::nullopt},
      {"sky, two nodes", record("k", {use(UseKind::World, 0, "a", "P", false, 45),
                                      use(UseKind::World, 0, "b", "P", false, 10)}),
       Keep::Sky},
      {"three nodes", record("k", {use(UseKind::World, 0, "a", "P", false, 45),
                                   use(UseKind::World, 0, "b", "P", false, 45),
                                   use(UseKind::World, 0, "c", "P", false, 45)}),
       std::nullopt},
      {"sky, radius 60", record("k", {use(UseKind::World, 0, "a", "P", false, 60),
                                      use(UseKind::World, 0, "b", "P", false, 45),
                                      use(UseKind::World, 0, "c", "Q", false, 45)}),
       Keep::Sky},
      {"lightmapped", record("k", {use(UseKind::World, 0, "a", "P", false, 60),
                                   use(UseKind::World, 0, "b", "P", true, 60)}),
       std::nullopt},
      {"facing bits", record("k", {use(UseKind::World, 0x0100'0000, "a", "P", false, 60)}),
       std::nullopt},
      {"radius 39", record("k", {use(UseKind::World, 0, "a", "P", false, 39)}), std::nullopt},
  };
  for (const auto& c : cases) {
    // BOOM is the one effect name supplied. "boom:a" matches it because the part before the colon
    // is compared in upper case, while "sword:tip" matches nothing.
    EXPECT_EQ(keep_of(c.record, {"BOOM"}), c.keep) << c.what;
  }
}

TEST(SelectTextures, FramesOfKeptTexturesPassByPass) {
  // Dependents are listed before what they depend on: a is kept as a particle, b is a frame of a's
  // label, and c is a frame of b's. A single sweep in list order would reach c before b is kept,
  // so the selection has to repeat. Labels are upper-cased before the comparison but the frame's
  // who is not, which is why "Glow1" on d finds no match.
  const std::vector<TextureRecord> records = {
      record("c", {use(UseKind::Frame, 0, "B1")}, 0, "c"),
      record("b", {use(UseKind::Frame, 0, "GLOW1")}, 0, "b1"),
      record("a", {use(UseKind::Particle)}, 0, "Glow1"),
      record("d", {use(UseKind::Frame, 0, "Glow1")}, 0, "d"),
  };
  const auto kept = select_textures(records, {});
  EXPECT_EQ(kept, (std::map<std::string, Keep>{
                      {"a", Keep::Particle}, {"b", Keep::EffectFrame}, {"c", Keep::EffectFrame}}));
  // Labels come back in upper case, and only for kept records, so "d" is absent.
  EXPECT_EQ(select::kept_labels(records, kept), (std::set<std::string>{"B1", "C", "GLOW1"}));
  EXPECT_TRUE(select_textures({}, {}).empty());
}

TEST(SelectTextures, FullUpperCase) {
  // One ß becomes two letters, so the nine characters grow to ten and a character-by-character
  // mapping cannot do this.
  EXPECT_EQ(zef::to_upper("straße fx"), "STRASSE FX");
  // "größe" turns into "GRÖSSE" and meets the given name. ASCII-only upper-casing would leave ö
  // and ß alone and miss it.
  const TextureRecord sharp = record("k", {use(UseKind::Tree, 0, "größe:a")});
  EXPECT_EQ(keep_of(sharp, {"GRÖSSE"}), Keep::EffectTree);
}

}  // namespace
}  // namespace zef::client::hd::generate
