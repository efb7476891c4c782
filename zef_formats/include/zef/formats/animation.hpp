// ANIM: the animation data of one model package.
//
// An ANIM file holds animation trees, one per animated model: named nodes in a
// parent hierarchy with a rest translation each, named sequences (clips) with
// a frame count, and for every skeletal node and sequence a descriptor of that
// node's key track (the tracks themselves are decoded by animation_keys). It
// also holds per-tree delta tables and a channel-data area, and a table of
// 88-byte texture-modifier entries.
//
// animation::parse checks every table, pointer, count and budget and the
// parent hierarchy of each tree. Every decoded record keeps a copy of its raw
// bytes so that callers can read positions the reader does not interpret.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

inline constexpr std::uint64_t kAnimSizeLimit = 0x400'0000;
inline constexpr std::uint32_t kAnimTreeLimit = 4096;
inline constexpr std::uint32_t kAnimTreeSequenceLimit = 4096;
inline constexpr std::uint32_t kAnimTreeNodeLimit = 16'384;
// Whole-file budgets.
inline constexpr std::uint64_t kAnimNodeBudget = 100'000;
inline constexpr std::uint64_t kAnimSequenceBudget = 100'000;
inline constexpr std::uint64_t kAnimDescriptorBudget = 1'000'000;
inline constexpr std::uint32_t kAnimTexmodLimit = 4096;
inline constexpr std::uint64_t kInitialChannelByteLimit = 0x100'0000;

inline constexpr std::uint64_t kAnimTreeHeaderSize = 36;
inline constexpr std::uint64_t kAnimTreeSize = 56;
inline constexpr std::uint64_t kAnimBlockSize = 28;
inline constexpr std::uint64_t kAnimSequenceSize = 48;
inline constexpr std::uint64_t kAnimNodeSize = 60;
inline constexpr std::uint64_t kTrackDescriptorSize = 8;
inline constexpr std::uint64_t kAnimNodeEntrySize = 40;
inline constexpr std::uint64_t kTexmodSize = 88;
// At most nine channels: x, y and z of three axis groups.
inline constexpr std::uint16_t kMaxChannels = 9;

// Axis flags of a key track: bits 0-2, 4-6 and 8-10 mark the x, y and z axes
// of axis groups 0, 1 and 2 (axis index 0 to 8 in this order).
inline constexpr std::array<std::uint16_t, 9> kAxisFlagBits = {
    0x0001, 0x0002, 0x0004, 0x0010, 0x0020, 0x0040, 0x0100, 0x0200, 0x0400};
inline constexpr std::uint16_t kAxisFlagMask = 0x0777;
inline constexpr std::uint16_t kReservedAxisFlags = 0x1888;
inline constexpr std::uint16_t kByteRowsFlag = 0x2000;
inline constexpr std::uint16_t kConstantTrackFlag = 0x4000;

// Node kinds.
inline constexpr std::int16_t kSkeletalNode = 1;
inline constexpr std::int16_t kEntryNode = 2;

struct AnimSequence {
  std::string name;
  std::array<std::uint8_t, kAnimSequenceSize> raw{};
  std::uint32_t index = 0;
  std::int16_t frame_count = 0;  // never negative
  std::int16_t ticks_per_frame = 0;
  std::int16_t looping = 0;
  std::int16_t flags = 0;
  std::int16_t aux = 0;  // the word at 42
  bool operator==(const AnimSequence&) const = default;
};

// One per-sequence entry of a kind-2 node.
struct AnimNodeEntry {
  std::string name;
  std::array<std::int16_t, 2> aux{};  // the words at 36 and 38
  bool operator==(const AnimNodeEntry&) const = default;
};

struct AnimNode {
  std::string name;
  std::vector<AnimNodeEntry> entries;  // kind 2 only, one per sequence
  std::array<std::uint8_t, kAnimNodeSize> raw{};
  std::uint32_t index = 0;
  std::array<float, 3> translation{};  // rest offset from the parent
  std::int32_t extra = 0;
  std::int32_t parent = -1;  // -1: root
  std::int32_t info_offset = 0;
  std::int16_t kind = 0;
  std::int16_t aux = 0;  // the word at 46
  bool operator==(const AnimNode&) const = default;
};

// The descriptor of one skeletal node's key track in one sequence.
struct TrackRef {
  std::array<std::uint8_t, kTrackDescriptorSize> raw{};
  std::uint32_t node = 0;
  std::uint32_t sequence = 0;
  std::uint32_t data_offset = 0;  // from the tree's channel base
  std::uint16_t flags = 0;        // axis flags
  std::uint16_t channel_count = 0;
  bool operator==(const TrackRef&) const = default;
};

struct AnimTree {
  std::string name;
  std::string caption;
  std::array<std::uint8_t, kAnimTreeHeaderSize> header_raw{};
  std::array<std::uint8_t, kAnimTreeSize> tree_raw{};
  std::array<std::uint8_t, kAnimBlockSize> block_raw{};
  std::vector<AnimSequence> sequences;
  std::vector<AnimNode> nodes;
  // Skeletal nodes' descriptors in node order, each node's in sequence order.
  std::vector<TrackRef> tracks;
  std::uint32_t index = 0;
  std::uint32_t offset = 0;                     // file position of the tree block
  std::array<std::uint32_t, 3> delta_tables{};  // file positions, axis groups 0-2
  std::uint32_t channel_base = 0;               // file position of the channel data
  bool operator==(const AnimTree&) const = default;
};

struct AnimFile {
  std::vector<std::uint8_t> header;  // 16 bytes (version 0) or 24 (version 8)
  std::vector<AnimTree> trees;
  std::uint16_t version = 0;
  bool operator==(const AnimFile&) const = default;
};

struct TexmodEntry {
  std::string name;
  std::string second_name;
  std::array<std::uint8_t, kTexmodSize> raw{};
  std::array<std::int32_t, 4> values{};  // bytes 68, 72, 80, 84
  std::int16_t lead = 0;
  std::array<std::int16_t, 2> pair{};  // bytes 76, 78
  bool operator==(const TexmodEntry&) const = default;
};

// A key track's bitmap and initial channel values.
struct InitialChannel {
  std::uint32_t node = 0;
  std::uint32_t sequence = 0;
  std::uint32_t offset = 0;  // file position of the track
  std::vector<std::uint8_t> bitmap;
  std::vector<std::uint8_t> value_bytes;
  std::array<float, 9> initial{};
  bool operator==(const InitialChannel&) const = default;
};

namespace animation {

// Number of axes present in a track's axis flags.
constexpr std::uint16_t present_axes(std::uint16_t flags) {
  return static_cast<std::uint16_t>(std::popcount(static_cast<unsigned>(flags & kAxisFlagMask)));
}

// Length of a key bitmap: none for a constant track, else 4 bytes per 32 frames.
constexpr std::uint64_t key_bitmap_length(std::uint16_t flags, std::uint64_t frame_count) {
  return (flags & kConstantTrackFlag) != 0 ? 0 : 4 * ((frame_count + 31) / 32);
}

// Decodes a whole ANIM file (label "ANIM").
ParseResult<AnimFile> parse(Bytes data);

// Checks that the parent chains of one tree's nodes end at a root without a
// cycle and that the summed translations stay finite. Errors are at the tree
// offset.
std::expected<void, ParseError> check_hierarchy(std::span<const AnimNode> nodes,
                                                std::uint32_t tree_offset);

// Decodes the texture-modifier table (label "ANIM").
ParseResult<std::vector<TexmodEntry>> parse_texmods(Bytes data);

// Decodes one texture-modifier entry at `offset` (label "ANIM").
ParseResult<TexmodEntry> parse_texmod(Bytes data, std::uint64_t offset);

// Reads every key track's bitmap and initial values of a parsed tree from the
// bytes it was parsed from (label "ANIM initial channels"), in `tracks` order.
ParseResult<std::vector<InitialChannel>> read_initial_channels(const AnimTree& tree, Bytes data);

}  // namespace animation
}  // namespace zef::formats
