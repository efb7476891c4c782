/*
 * Decodes the key-frame track of one node and sequence, and reads single rows from it on request.
 * parse looks the track up in an AnimTree, while parse_world_keys gets the same facts from its
 * caller; both check the flags, place the bitmap and hand over to decode. read_key_row then works
 * on the finished KeyTrack, which holds views into the input, so those bytes have to outlive it.
 */
#include "zef/formats/animation_keys.hpp"

#include <limits>

namespace zef::formats::animation_keys {
namespace {

// Absent axes of initial values and float rows: 0 in groups 0 and 1, 1.0 in group 2.
constexpr float absent_value(std::size_t axis) {
  return axis >= 6 ? 1.0f : 0.0f;
}

// The count has to match the flags because decode sizes the values by channel_count but walks them
// by flag.
bool flags_match(std::uint16_t flags, std::uint16_t channel_count) {
  return (flags & kReservedAxisFlags) == 0 && animation::present_axes(flags) == channel_count;
}

// Decodes the initial values, the key frames and places the rows of a track
// whose bitmap [position, position + bitmap length) is already placed.
ParseResult<KeyTrack> decode(const ByteReader& r, ByteRange bitmap, std::uint16_t flags,
                             std::uint16_t channel_count, std::uint16_t frame_count,
                             std::array<std::uint64_t, 3> delta_tables) {
  KeyTrack track;
  track.flags = flags;
  track.channel_count = channel_count;
  track.frame_count = frame_count;
  track.delta_tables = delta_tables;
  track.constant = (flags & kConstantTrackFlag) != 0;
  track.byte_rows = (flags & kByteRowsFlag) != 0;

  auto values = r.range(bitmap.end, 4 * std::uint64_t{channel_count});
  if (!values) return std::unexpected(values.error());
  std::uint64_t at = values->start;
  for (std::size_t axis = 0; axis < kAxisFlagBits.size(); ++axis) {
    if ((flags & kAxisFlagBits[axis]) == 0) {
      track.initial[axis] = absent_value(axis);
      continue;
    }
    auto v = r.f32_at(at);
    if (!v) return std::unexpected(v.error());
    track.initial[axis] = *v;
    at += 4;
  }

  // Frame 0 is always a key: its values are the initial ones, so it has no row and its bitmap bit
  // is not looked at. This also keeps the row count below from wrapping when frame_count is 0.
  track.key_frames.push_back(0);
  if (!track.constant) {
    for (std::uint32_t frame = 1; frame < frame_count; ++frame) {
      // Bits run from the lowest upwards: frame 10 is bit 2 of byte 1.
      if ((r.u8_at(bitmap.start + frame / 8) >> (frame % 8)) & 1U) {
        track.key_frames.push_back(static_cast<std::uint16_t>(frame));
      }
    }
  }

  const std::uint64_t value_size = track.byte_rows ? 1 : 4;
  // With key frames {0, 3, 7} and 3 channels there are 2 rows, taking 6 bytes as byte rows or 24
  // as floats.
  const std::uint64_t row_count = track.key_frames.size() - 1;
  auto rows = r.range(values->end, row_count * channel_count * value_size);
  if (!rows) return std::unexpected(rows.error());

  // The whole input is kept because byte rows look up floats in delta tables that can lie outside
  // the track's own ranges.
  track.data = r.data();
  track.bitmap = r.bytes(bitmap);
  track.initial_bytes = r.bytes(*values);
  track.rows = r.bytes(*rows);
  track.bitmap_offset = bitmap.start;
  track.initial_offset = values->start;
  track.rows_offset = rows->start;
  return track;
}

}  // namespace

ParseResult<KeyTrack> parse(const AnimTree& tree, Bytes data, std::int32_t node,
                            std::uint32_t sequence) {
  const ByteReader r(data, "ANIM keys");
  const TrackRef* ref = nullptr;
  for (const TrackRef& t : tree.tracks) {
    if (node >= 0 && t.node == static_cast<std::uint32_t>(node) && t.sequence == sequence) {
      ref = &t;
      break;
    }
  }
  if (ref == nullptr)
    return std::unexpected(r.error_at(tree.channel_base, "missing skeletal track"));
  if (sequence >= tree.sequences.size()) {
    return std::unexpected(r.error_at(tree.offset, "invalid sequence index"));
  }
  if (!flags_match(ref->flags, ref->channel_count)) {
    return std::unexpected(
        r.error_at(tree.channel_base, "unknown flags or channel count mismatch"));
  }
  const std::uint64_t position = std::uint64_t{tree.channel_base} + ref->data_offset;
  const std::int16_t frames = tree.sequences[sequence].frame_count;
  if (frames < 0) return std::unexpected(r.error_at(position, "negative frame count"));
  const auto frame_count = static_cast<std::uint16_t>(frames);
  auto bitmap = r.range(position, animation::key_bitmap_length(ref->flags, frame_count));
  if (!bitmap) return std::unexpected(r.error_at(position, "range exceeds input"));
  const std::array<std::uint64_t, 3> deltas = {tree.delta_tables[0], tree.delta_tables[1],
                                               tree.delta_tables[2]};
  return decode(r, *bitmap, ref->flags, ref->channel_count, frame_count, deltas);
}

// position is absolute within data here. The delta table positions are not checked until
// read_key_row looks something up.
ParseResult<KeyTrack> parse_world_keys(Bytes data, std::uint64_t position, std::uint16_t flags,
                                       std::uint16_t channel_count, std::uint16_t frame_count,
                                       std::array<std::uint64_t, 3> delta_tables) {
  const ByteReader r(data, "ANIM keys");
  if (!flags_match(flags, channel_count)) {
    return std::unexpected(r.error_at(position, "unknown flags or channel count mismatch"));
  }
  auto bitmap = r.range(position, animation::key_bitmap_length(flags, frame_count));
  if (!bitmap) return std::unexpected(bitmap.error());
  return decode(r, *bitmap, flags, channel_count, frame_count, delta_tables);
}

// Row n belongs to key_frames[n + 1], since frame 0 has no row. With key frames {0, 3, 7}, row 1
// is frame 7 and row 2 is refused.
ParseResult<KeyRow> read_key_row(const KeyTrack& track, std::uint64_t row) {
  const ByteReader r(track.data, "ANIM key row");
  const std::uint64_t row_count = track.key_frames.empty() ? 0 : track.key_frames.size() - 1;
  if (row >= row_count) {
    return std::unexpected(r.error_at(track.rows_offset, "row ordinal out of range"));
  }
  KeyRow out;
  if (track.byte_rows) {
    std::uint64_t at = track.rows_offset + row * track.channel_count;
    for (std::size_t axis = 0; axis < kAxisFlagBits.size(); ++axis) {
      if ((track.flags & kAxisFlagBits[axis]) == 0) continue;  // absent: 0
      // The byte is an index into floats, so 5 means 20 bytes into the table. Axes 0 to 2 use
      // table 0, axes 3 to 5 table 1, and so on.
      const std::uint64_t step = 4 * std::uint64_t{r.u8_at(at)};
      const std::uint64_t table = track.delta_tables[axis / 3];
      // Tables given to parse_world_keys can be any 64-bit values, so the sum is tested before it
      // is formed.
      if (table > std::numeric_limits<std::uint64_t>::max() - step) {
        return std::unexpected(r.error_at(table, "delta lookup overflow"));
      }
      const std::uint64_t position = table + step;
      if (auto placed = r.range(position, 4); !placed) return std::unexpected(placed.error());
      auto v = r.f32_at(position);
      if (!v) return std::unexpected(v.error());
      out.values[axis] = *v;
      ++at;
    }
    return out;
  }
  // Row 2 of a 3-channel track starts 24 bytes into the rows. Float rows give absent axes from 6
  // up the value 1, where byte rows leave 0.
  std::uint64_t at = track.rows_offset + 4 * row * track.channel_count;
  for (std::size_t axis = 0; axis < kAxisFlagBits.size(); ++axis) {
    if ((track.flags & kAxisFlagBits[axis]) == 0) {
      out.values[axis] = absent_value(axis);
      continue;
    }
    auto v = r.f32_at(at);
    if (!v) return std::unexpected(v.error());
    out.values[axis] = *v;
    at += 4;
  }
  return out;
}

}  // namespace zef::formats::animation_keys
