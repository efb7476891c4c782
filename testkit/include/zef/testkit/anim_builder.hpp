// Builder of synthetic ANIM files and of key-track bytes.
//
// An AnimBuilder lays out the header (16 bytes in version 0, 24 in version 8),
// the tree header table, the texture-modifier table and, per tree, the tree
// block, the animation block, the sequence and node tables, the entries of
// kind-2 nodes, the track descriptors of skeletal nodes, the three delta
// tables and the channel data holding the tracks. layout() tells where
// everything went, so that tests can patch a finished file into a broken one.
//
//   KeyTrackData walk{.flags = 0x0070, .frame_count = 8, .keys = {4},
//                     .initial = {0, 0, 0, 1, 2, 3}, .float_rows = {{0, 0, 0, 4, 5, 6}}};
//   auto bytes = AnimBuilder()
//                    .tree({.name = "hero",
//                           .sequences = {{.name = "walk", .frame_count = 8}},
//                           .nodes = {{.name = "root", .kind = 1,
//                                      .tracks = {AnimTrackFields::from(walk)}}}})
//                    .build();
//
// g++ 12 warns (-Wmissing-field-initializers) about designated initializers
// that leave fields out; files that use the field structs this way turn it off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/testkit/byte_patch.hpp"

namespace zef::testkit {

// The bytes of one key track: bitmap (unless flag 0x4000), the initial values
// of the present axes, then one row per key after frame 0.
struct KeyTrackData {
  std::uint16_t flags = 0;                       // axis flags, 0x2000 byte rows, 0x4000 constant
  std::uint16_t frame_count = 1;                 // sizes the bitmap
  std::vector<std::uint16_t> keys;               // frames after 0 whose bitmap bit is set
  std::array<float, 9> initial{};                // in axis order; only present axes are written
  std::vector<std::array<float, 9>> float_rows;  // written unless byte rows
  std::vector<std::array<std::uint8_t, 9>> byte_rows;  // written with flag 0x2000

  // Number of present axes of `flags`.
  std::uint16_t channel_count() const;
  std::vector<std::uint8_t> bytes() const;
};

// The descriptor of one skeletal node's track in one sequence, and its data.
struct AnimTrackFields {
  std::uint16_t flags = 0;
  std::optional<std::uint16_t> channel_count;  // default: the present axes of `flags`
  std::vector<std::uint8_t> data;              // placed in the tree's channel data
  std::optional<std::uint32_t> data_offset;    // default: where `data` was placed

  static AnimTrackFields from(const KeyTrackData& track);
};

struct AnimSequenceFields {
  std::string name;
  std::int16_t frame_count = 1;
  std::int16_t ticks_per_frame = 1;
  std::int16_t looping = 0;
  std::int16_t flags = 0;
  std::int16_t aux = 0;
  std::vector<BytePatch> patches;  // within the 48-byte entry
};

struct AnimNodeEntryFields {
  std::string name;
  std::array<std::int16_t, 2> aux{};
};

struct AnimNodeFields {
  std::string name;
  std::array<float, 3> translation{};
  std::int16_t kind = 0;
  std::int16_t aux = 0;
  std::int32_t extra = 0;
  std::int32_t parent = -1;
  // Kind 1: one per sequence (missing ones are written as empty descriptors).
  std::vector<AnimTrackFields> tracks;
  // Kind 2: one per sequence (missing ones are written as zero entries).
  std::vector<AnimNodeEntryFields> entries;
  // Explicit info_offset; the builder then writes no descriptors or entries for the node.
  std::optional<std::int32_t> info_offset;
  // Use the info_offset of an earlier node (shared descriptors or entries).
  std::optional<std::size_t> info_like;
  std::vector<BytePatch> patches;  // within the 60-byte entry
};

struct AnimTreeFields {
  std::string name;
  std::string caption;
  std::vector<AnimSequenceFields> sequences;
  std::vector<AnimNodeFields> nodes;
  std::array<std::vector<float>, 3> delta_tables;  // axis groups 0-2
};

struct TexmodFields {
  std::int16_t lead = 0;
  std::string name;
  std::string second_name;
  std::array<std::int32_t, 4> values{};  // bytes 68, 72, 80, 84
  std::array<std::int16_t, 2> pair{};    // bytes 76, 78
};

// Where build() placed a tree (file offsets).
struct AnimTreeLayout {
  std::uint32_t header_entry = 0;  // its entry in the tree header table
  std::uint32_t tree = 0;          // tree block T
  std::uint32_t block = 0;         // animation block B
  std::uint32_t sequences = 0;
  std::uint32_t nodes = 0;
  std::uint32_t entry_area = 0;
  std::array<std::uint32_t, 3> delta_tables{};
  std::uint32_t channel_base = 0;                  // G
  std::vector<std::int32_t> info_offsets;          // per node, as written
  std::vector<std::uint32_t> descriptors;          // per node; 0 when none written
  std::vector<std::vector<std::uint32_t>> tracks;  // per node and sequence: data position

  std::uint32_t sequence(std::size_t i) const {
    return sequences + 48 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t node(std::size_t i) const { return nodes + 60 * static_cast<std::uint32_t>(i); }
  std::uint32_t descriptor(std::size_t node, std::size_t sequence) const {
    return descriptors[node] + 8 * static_cast<std::uint32_t>(sequence);
  }
};

struct AnimLayout {
  std::uint32_t header_size = 0;
  std::uint32_t tree_headers = 0;
  std::uint32_t texmods = 0;
  std::vector<AnimTreeLayout> trees;  // per tree header entry
  std::uint32_t size = 0;

  std::uint32_t texmod(std::size_t i) const { return texmods + 88 * static_cast<std::uint32_t>(i); }
};

class AnimBuilder {
 public:
  explicit AnimBuilder(std::uint16_t version = 0) : version_(version) {}

  AnimBuilder& tree(AnimTreeFields fields);
  // A further tree header entry that points at the block of tree `index`.
  AnimBuilder& shared_tree(std::size_t index, std::string name);
  AnimBuilder& texmod(TexmodFields fields);

  AnimLayout layout() const;
  std::vector<std::uint8_t> build() const;

 private:
  struct HeaderEntry {
    std::string name;
    std::size_t tree = 0;
  };
  std::uint16_t version_;
  std::vector<AnimTreeFields> trees_;
  std::vector<HeaderEntry> headers_;
  std::vector<TexmodFields> texmods_;
};

}  // namespace zef::testkit
