/*
 * Builds a critter set for tests from fixed-size binary records. The record calls mostly list
 * their fields as byte patches, and the record helper writes these into zeroed bytes, followed by
 * the caller's own patches. source hands the records over directly together with any parsed
 * animation, while archive packs the same records into a chunk file without name or animation.
 * Both work on copies, so the builder can be extended afterwards.
 */
#include "zef/testkit/critter_set_builder.hpp"

#include <span>

#include "zef/base/fault.hpp"
#include "zef/formats/animation.hpp"
#include "zef/testkit/chunk_file.hpp"

namespace zef::testkit {

namespace {

// Fields go in before patches, so a patch can override a named field or reach bytes that no field
// covers; whatever neither touches stays zero.
std::vector<std::uint8_t> record(std::size_t size, const std::vector<BytePatch>& fields,
                                 const std::vector<BytePatch>& patches) {
  std::vector<std::uint8_t> r(size, 0);
  testkit::apply(r, fields);
  testkit::apply(r, patches);
  return r;
}

// A 32-byte target request: eight f32 from `offset`.
void append_request(std::vector<BytePatch>& p, std::size_t offset,
                    const std::array<float, 8>& request) {
  for (std::size_t k = 0; k < request.size(); ++k)
    p.push_back(BytePatch::f32(offset + 4 * k, request[k]));
}

}  // namespace

CritterSetBuilder& CritterSetBuilder::name(std::string n) {
  name_ = std::move(n);
  return *this;
}

CritterSetBuilder& CritterSetBuilder::type(CritterTypeFields f) {
  // The ranges listed here do not overlap, so their order carries no meaning and the experience
  // field at 232 may stand last.
  std::vector<BytePatch> p{BytePatch::text(0, f.name, 16),
                           BytePatch::text(16, f.attach_name, 16),
                           BytePatch::text(32, f.node_names[0], 16),
                           BytePatch::text(48, f.node_names[1], 16),
                           BytePatch::text(64, f.node_names[2], 16),
                           BytePatch::i16(80, f.desc),
                           BytePatch::u16(82, f.spawn_slot),
                           BytePatch::u16(86, f.linked_nodes[0]),
                           BytePatch::u16(88, f.linked_nodes[1]),
                           BytePatch::u16(90, f.linked_nodes[2]),
                           BytePatch::u32(92, f.flags),
                           BytePatch::f32(124, f.radius),
                           BytePatch::f32(160, f.base_point[0]),
                           BytePatch::f32(164, f.base_point[1]),
                           BytePatch::f32(168, f.base_point[2]),
                           BytePatch::f32(176, f.foot_offset),
                           BytePatch::f32(180, f.raised_height),
                           BytePatch::f32(188, f.armour),
                           BytePatch::f32(192, f.centre_offset[0]),
                           BytePatch::f32(196, f.centre_offset[1]),
                           BytePatch::f32(200, f.centre_offset[2]),
                           BytePatch::u32(224, f.armour_flags),
                           BytePatch::f32(228, f.base_health),
                           BytePatch::i16(244, f.sfxx_heads[0]),
                           BytePatch::i16(246, f.sfxx_heads[1]),
                           BytePatch::i16(272, f.move_count),
                           BytePatch::i16(274, f.first_move),
                           BytePatch::i16(276, f.ptrn_count),
                           BytePatch::i16(278, f.first_ptrn),
                           BytePatch::i16(280, f.node_count),
                           BytePatch::i16(282, f.first_node),
                           BytePatch::u16(284, f.next_child),
                           BytePatch::u16(286, f.tree_link),
                           BytePatch::f32(232, f.experience)};
  // Fills offsets 128 to 159, right up to the base point at 160.
  append_request(p, 128, f.sight);
  // Records are kept in call order, so the first call makes record 0.
  types_.push_back(record(320, p, f.patches));
  return *this;
}

// Fields set only bytes 16 to 33 of the 48; the others need a patch to be nonzero.
CritterSetBuilder& CritterSetBuilder::desc(CritterDescFields f) {
  descs_.push_back(
      record(48, {BytePatch::text(16, f.name, 16), BytePatch::u16(32, f.kind)}, f.patches));
  return *this;
}

CritterSetBuilder& CritterSetBuilder::node(CritterNodeFields f) {
  std::vector<BytePatch> p{BytePatch::text(0, f.name, 16),    BytePatch::u16(16, f.flags),
                           BytePatch::u16(20, f.model_node),  BytePatch::f32(24, f.reach),
                           BytePatch::f32(28, f.weight),      BytePatch::f32(32, f.offset[0]),
                           BytePatch::f32(36, f.offset[1]),   BytePatch::f32(40, f.offset[2]),
                           BytePatch::f32(44, f.radius),      BytePatch::text(48, f.selector, 16),
                           BytePatch::f32(68, f.health_share)};
  nodes_.push_back(record(80, p, f.patches));
  return *this;
}

CritterSetBuilder& CritterSetBuilder::move(CritterMoveFields f) {
  std::vector<BytePatch> p{
      BytePatch::u32(0, f.kind),           BytePatch::u8(13, f.names_sequence ? 0x80 : 0),
      BytePatch::text(32, f.sequence, 16), BytePatch::text(48, f.node, 16),
      BytePatch::u16(72, f.damg[0]),       BytePatch::u16(74, f.damg[1]),
      BytePatch::i16(88, f.sfxx[0]),       BytePatch::i16(92, f.sfxx[1]),
      BytePatch::u32(4, f.flags),          BytePatch::i32(8, f.priority),
      BytePatch::i16(84, f.link),          BytePatch::u16(86, f.mode),
      BytePatch::f32(128, f.cooldown),     BytePatch::f32(132, f.speed),
      BytePatch::f32(136, f.turn_rate)};
  // The clip fills bytes 12 and 13 and is applied after the names_sequence byte at 13, so a set
  // clip replaces that byte: clip 5 leaves 05 00 there even with names_sequence true. Without a
  // clip, byte 12 stays zero unless a patch sets it.
  if (f.clip) p.push_back(BytePatch::i16(12, *f.clip));
  // The eight floats take 96 to 127, just below the cooldown at 128.
  append_request(p, 96, f.request);
  moves_.push_back(record(144, p, f.patches));
  return *this;
}

// Starts from 80 zero bytes and sets only what the patches say. pattern adds to the same list, so
// calls to either share one numbering.
CritterSetBuilder& CritterSetBuilder::ptrn(std::vector<BytePatch> patches) {
  ptrns_.push_back(record(80, {}, patches));
  return *this;
}

CritterSetBuilder& CritterSetBuilder::pattern(CritterPtrnFields f) {
  std::vector<BytePatch> p{BytePatch::u8(16, f.flags), BytePatch::u8(17, f.more_flags),
                           BytePatch::f32(20, f.cooldown)};
  // Step k lands at 32 + 2 * k, so step 3 is at 38. Eight steps reach up to 47, and the request
  // follows at 48.
  for (std::size_t k = 0; k < f.steps.size(); ++k)
    p.push_back(BytePatch::i16(32 + 2 * k, f.steps[k]));
  append_request(p, 48, f.request);
  ptrns_.push_back(record(80, p, f.patches));
  return *this;
}

// The four sfxx numbers sit together at 64 to 71; bytes 2 to 63 are left to patches.
CritterSetBuilder& CritterSetBuilder::damg(CritterDamgFields f) {
  std::vector<BytePatch> p{BytePatch::u16(0, f.kind), BytePatch::i16(64, f.sfxx[0]),
                           BytePatch::i16(66, f.sfxx[1]), BytePatch::i16(68, f.sfxx[2]),
                           BytePatch::i16(70, f.sfxx[3])};
  damgs_.push_back(record(80, p, f.patches));
  return *this;
}

// The two names differ in width: effect_name is cut at 16 bytes, sound_name at 32.
CritterSetBuilder& CritterSetBuilder::sfxx(CritterSfxxFields f) {
  std::vector<BytePatch> p{BytePatch::u32(0, f.flags),
                           BytePatch::i32(4, f.next),
                           BytePatch::i32(8, f.effect),
                           BytePatch::i32(12, f.sound),
                           BytePatch::text(16, f.effect_name, 16),
                           BytePatch::text(32, f.sound_name, 32),
                           BytePatch::i16(68, f.draw_level),
                           BytePatch::i16(70, f.alpha)};
  sfxxs_.push_back(record(80, p, f.patches));
  return *this;
}

// Setting has_anim_ is what makes source build and parse an animation file; without a tree or
// texmod call that step is skipped.
CritterSetBuilder& CritterSetBuilder::tree(AnimTreeFields fields) {
  anim_.tree(std::move(fields));
  has_anim_ = true;
  return *this;
}

CritterSetBuilder& CritterSetBuilder::texmod(TexmodFields fields) {
  anim_.texmod(std::move(fields));
  has_anim_ = true;
  return *this;
}

// Wins over tree and texmod whichever comes first, because source tests both flags.
CritterSetBuilder& CritterSetBuilder::without_anim() {
  no_anim_ = true;
  return *this;
}

core::CritterSource CritterSetBuilder::source() const {
  core::CritterSource s;
  s.name = name_;
  s.data.type_records = types_;
  s.data.desc_records = descs_;
  s.data.node_records = nodes_;
  s.data.move_records = moves_;
  s.data.ptrn_records = ptrns_;
  s.data.damg_records = damgs_;
  s.data.sfxx_records = sfxxs_;
  if (has_anim_ && !no_anim_) {
    const std::vector<std::uint8_t> bytes = anim_.build();
    auto parsed = formats::animation::parse(bytes);
    ZEF_ASSERT(parsed.has_value(), "CritterSetBuilder: the animation file does not parse");
    s.anim = std::move(*parsed);
    // The animation itself must parse, while a failed texmod parse just leaves s.texmods as it
    // was.
    auto texmods = formats::animation::parse_texmods(bytes);
    if (texmods) s.texmods = std::move(*texmods);
    // The raw bytes go along with the parsed forms, which were read from the same buffer.
    s.anim_bytes = bytes;
  }
  return s;
}

std::vector<std::uint8_t> CritterSetBuilder::archive() const {
  ChunkFileBuilder file;
  // Pointers avoid copying the record lists; the array order is the order of the chunks in the
  // file.
  const std::pair<const char*, const std::vector<std::vector<std::uint8_t>>*> chunks[] = {
      {"TYPE", &types_}, {"DESC", &descs_}, {"NODE", &nodes_}, {"MOVE", &moves_},
      {"PTRN", &ptrns_}, {"DAMG", &damgs_}, {"SFXX", &sfxxs_}};
  for (const auto& [tag, records] : chunks) {
    // A kind without records gets no directory entry, rather than one with count zero.
    if (records->empty()) continue;
    std::vector<std::uint8_t> data;
    // Records are joined without gaps: three 80-byte nodes make a 240-byte chunk with count 3.
    for (const std::vector<std::uint8_t>& r : *records) data.insert(data.end(), r.begin(), r.end());
    file.chunk(tag, std::move(data), static_cast<std::uint32_t>(records->size()));
  }
  return file.build();
}

}  // namespace zef::testkit
