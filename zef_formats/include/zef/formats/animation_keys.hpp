// Key tracks of ANIM data: the animation of one node during one sequence.
//
// A track holds up to nine channel values (x, y and z of three axis groups),
// their values at the first frame, a bitmap of the frames that carry keys and
// one row of values per further key. Rows hold either 32-bit floats or one byte
// per channel that selects a float in the axis group's delta table.
//
// Skeletal tracks are found through the TrackRef descriptors of a parsed
// AnimTree; world-object animations use the same layout at positions their
// caller supplies. A KeyTrack views the caller's input, which must outlive it;
// rows are decoded on demand, one per call, without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zef/formats/animation.hpp"
#include "zef/formats/binary.hpp"

namespace zef::formats {

struct KeyTrack {
  std::vector<std::uint16_t> key_frames;  // strictly increasing, first element 0
  Bytes bitmap;                           // empty for a constant track
  Bytes initial_bytes;
  Bytes rows;
  Bytes data;  // the whole input
  std::uint64_t bitmap_offset = 0;
  std::uint64_t initial_offset = 0;
  std::uint64_t rows_offset = 0;
  std::uint16_t channel_count = 0;
  std::array<std::uint64_t, 3> delta_tables{};  // positions, in axis group order
  // Values at frame 0 in axis order; absent axes 0, or 1.0 in group 2.
  std::array<float, 9> initial{};
  std::uint16_t frame_count = 0;
  std::uint16_t flags = 0;
  bool constant = false;   // flag 0x4000: no bitmap, frame 0 is the only key
  bool byte_rows = false;  // flag 0x2000: one delta-table byte per value
};

struct KeyRow {
  std::array<float, 9> values{};  // axis order
  bool operator==(const KeyRow&) const = default;
};

namespace animation_keys {

// The track of node `node` in sequence `sequence` of a tree parsed from
// `data` (label "ANIM keys").
ParseResult<KeyTrack> parse(const AnimTree& tree, Bytes data, std::int32_t node,
                            std::uint32_t sequence);

// A track at a position the caller gives, with its axis flags, channel count,
// frame count and delta-table positions (label "ANIM keys").
ParseResult<KeyTrack> parse_world_keys(Bytes data, std::uint64_t position, std::uint16_t flags,
                                       std::uint16_t channel_count, std::uint16_t frame_count,
                                       std::array<std::uint64_t, 3> delta_tables);

// Row r of a track: the values of key frame key_frames[r + 1] (label "ANIM key row").
ParseResult<KeyRow> read_key_row(const KeyTrack& track, std::uint64_t row);

}  // namespace animation_keys
}  // namespace zef::formats
