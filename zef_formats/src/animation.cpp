/*
 * Parses ANIM data into trees of sequences, nodes and per-sequence track descriptors, and reads
 * texmod entries and the starting value of each skeletal channel through separate calls. parse
 * checks the file header and passes each tree header to read_tree, which places the tables, fills
 * the nodes and finishes with check_hierarchy. One Budgets object runs through all trees of a
 * file. The first error ends the call without a partial result. read_initial_channels needs the
 * bytes the tree was parsed from, because tracks hold offsets and not channel data.
 */
#include "zef/formats/animation.hpp"

#include <algorithm>
#include <cmath>

#include "zef/base/fault.hpp"

namespace zef::formats::animation {
namespace {

constexpr std::uint64_t kMinHeaderSize = 16;
constexpr std::uint64_t kVersion8HeaderSize = 24;

std::vector<std::uint8_t> copy_bytes(const ByteReader& r, ByteRange range) {
  const Bytes b = r.bytes(range);
  return {b.begin(), b.end()};
}

// The ranges are half-open, so [16, 56) and [56, 96) only touch and do not intersect. An empty
// range strictly inside another does count as intersecting, which is why read_tree tests both
// sizes before it calls this.
bool intersects(ByteRange a, ByteRange b) {
  return a.start < b.end && b.start < a.end;
}

// Running totals over the whole file.
struct Budgets {
  std::uint64_t nodes = 0;
  std::uint64_t sequences = 0;
  std::uint64_t descriptors = 0;
};

// Adds a node's per-sequence records to the descriptor total.
std::expected<void, ParseError> charge_descriptors(const ByteReader& r, Budgets& budgets,
                                                   std::uint64_t count, std::uint64_t at) {
  budgets.descriptors += count;
  if (budgets.descriptors > kAnimDescriptorBudget) {
    return std::unexpected(r.error_at(at, "total channel metadata budget exceeded"));
  }
  return {};
}

// Reads one descriptor per sequence for a skeletal node, in sequence order. The run starts info
// bytes past block, while each data_offset counts from channels, so the two bases must not be
// swapped. With block 200, channels 600 and info 24, descriptors start at 224 and a data_offset of
// 8 means 608.
ParseResult<std::vector<TrackRef>> read_descriptors(const ByteReader& r, Budgets& budgets,
                                                    std::uint64_t node_at, std::uint32_t node,
                                                    std::uint64_t block, std::uint64_t channels,
                                                    std::uint32_t sequence_count,
                                                    std::int32_t info) {
  // Refused before the cast below, which would turn -4 into 2^64 - 4.
  if (info < 0) {
    return std::unexpected(r.error_at(node_at + 52, "negative skeletal sequence-info offset"));
  }
  // 64-bit sums of file positions and 32-bit fields cannot overflow; the
  // checks stay for the message's sake.
  const std::uint64_t d = block + static_cast<std::uint64_t>(info);
  if (d < block) return std::unexpected(r.error_at(node_at + 52, "sequence-info overflow"));
  if (auto placed = r.range(d, kTrackDescriptorSize * sequence_count); !placed) {
    return std::unexpected(placed.error());
  }
  if (auto ok = charge_descriptors(r, budgets, sequence_count, node_at + 52); !ok) {
    return std::unexpected(ok.error());
  }
  std::vector<TrackRef> out;
  out.reserve(sequence_count);
  for (std::uint32_t s = 0; s < sequence_count; ++s) {
    const std::uint64_t q = d + kTrackDescriptorSize * s;
    TrackRef t;
    t.channel_count = r.u16_at(q + 2);
    if (t.channel_count > kMaxChannels) {
      return std::unexpected(r.error_at(q + 2, "channel count exceeds transform axes"));
    }
    t.flags = r.u16_at(q);
    t.data_offset = r.u32_at(q + 4);
    const std::uint64_t x = channels + t.data_offset;
    if (x < channels) return std::unexpected(r.error_at(q + 4, "channel-data pointer overflow"));
    // Only the first byte is checked here, because the full length depends on the flags and the
    // frame count. read_initial_channels checks its whole span later. A track without channels
    // asks for an empty range.
    if (auto start = r.range(x, t.channel_count != 0 ? 1 : 0); !start) {
      return std::unexpected(start.error());
    }
    t.node = node;
    t.sequence = s;
    t.raw = r.array_at<kTrackDescriptorSize>(q);
    out.push_back(t);
  }
  return out;
}

// info must not be negative; read_tree calls this only when it is zero or more. The run's position
// has three parts: the tree's position, the offset stored at tree + 8 and the node's info. With
// tree 100, stored offset 40 and info 8, entries start at 148.
ParseResult<std::vector<AnimNodeEntry>> read_entries(const ByteReader& r, Budgets& budgets,
                                                     std::uint64_t node_at, std::uint64_t tree,
                                                     std::uint32_t sequence_count,
                                                     std::int32_t info) {
  const std::uint64_t k = tree + r.u32_at(tree + 8) + static_cast<std::uint64_t>(info);
  if (auto placed = r.range(k, kAnimNodeEntrySize * sequence_count); !placed) {
    return std::unexpected(placed.error());
  }
  // Entries count against the descriptor budget too: nodes of one tree may
  // all share one entry run, so the file size alone does not bound them.
  if (auto ok = charge_descriptors(r, budgets, sequence_count, node_at + 52); !ok) {
    return std::unexpected(ok.error());
  }
  std::vector<AnimNodeEntry> out;
  out.reserve(sequence_count);
  for (std::uint32_t s = 0; s < sequence_count; ++s) {
    const std::uint64_t e = k + kAnimNodeEntrySize * s;
    out.push_back(AnimNodeEntry{r.name_at(e, 32), {r.i16_at(e + 36), r.i16_at(e + 38)}});
  }
  return out;
}

// h is the tree's record in the file-level header table and t the tree block it points to. Counts
// and budgets are checked before the tables are placed, and the tables before anything is
// reserved, so a bad count fails early.
ParseResult<AnimTree> read_tree(const ByteReader& r, Budgets& budgets, std::uint64_t header_size,
                                std::uint64_t h, std::uint32_t index) {
  const std::uint32_t t = r.u32_at(h + 32);
  if (auto placed = r.range(t, kAnimTreeSize); !placed) return std::unexpected(placed.error());
  if (t < header_size || t % 4 != 0) {
    return std::unexpected(r.error_at(h + 32, "invalid tree header pointer"));
  }

  const std::uint32_t node_count = r.u32_at(t + 16);
  const std::uint32_t sequence_count = r.u32_at(t + 20);
  if (sequence_count > kAnimTreeSequenceLimit || node_count > kAnimTreeNodeLimit) {
    return std::unexpected(r.error_at(t + 16, "invalid sequence/node count"));
  }
  if (budgets.nodes + node_count > kAnimNodeBudget ||
      budgets.sequences + sequence_count > kAnimSequenceBudget) {
    return std::unexpected(r.error_at(t + 16, "aggregate node/sequence metadata budget exceeded"));
  }
  budgets.nodes += node_count;
  budgets.sequences += sequence_count;

  auto s = r.relative_at(t, 0, "tree-relative overflow");
  if (!s) return std::unexpected(s.error());
  auto sequence_table =
      r.table(static_cast<std::uint32_t>(*s), sequence_count, kAnimSequenceSize, header_size);
  if (!sequence_table) return std::unexpected(sequence_table.error());
  auto n = r.relative_at(t, 12, "tree-relative overflow");
  if (!n) return std::unexpected(n.error());
  auto node_table = r.table(static_cast<std::uint32_t>(*n), node_count, kAnimNodeSize, header_size);
  if (!node_table) return std::unexpected(node_table.error());
  if (sequence_table->size() != 0 && node_table->size() != 0 &&
      intersects(*sequence_table, *node_table)) {
    return std::unexpected(r.error_at(t, "sequences overlap nodes"));
  }
  auto b = r.relative_at(t, 4, "tree-relative overflow");
  if (!b) return std::unexpected(b.error());
  if (auto placed = r.range(*b, kAnimBlockSize); !placed) return std::unexpected(placed.error());
  auto g = r.relative_at(*b, 12, "animation-relative overflow");
  if (!g) return std::unexpected(g.error());

  AnimTree tree;
  tree.index = index;
  tree.offset = t;
  tree.channel_base = static_cast<std::uint32_t>(*g);

  tree.sequences.reserve(sequence_count);
  for (std::uint32_t i = 0; i < sequence_count; ++i) {
    const std::uint64_t e = sequence_table->start + kAnimSequenceSize * i;
    AnimSequence seq;
    seq.frame_count = r.i16_at(e + 32);
    if (seq.frame_count < 0) return std::unexpected(r.error_at(e + 32, "negative frame count"));
    seq.name = r.name_at(e, 32);
    seq.ticks_per_frame = r.i16_at(e + 34);
    seq.looping = r.i16_at(e + 36);
    seq.flags = r.i16_at(e + 38);
    seq.aux = r.i16_at(e + 42);
    seq.raw = r.array_at<kAnimSequenceSize>(e);
    seq.index = i;
    tree.sequences.push_back(std::move(seq));
  }

  tree.nodes.reserve(node_count);
  for (std::uint32_t i = 0; i < node_count; ++i) {
    const std::uint64_t p = node_table->start + kAnimNodeSize * i;
    AnimNode node;
    node.parent = r.i32_at(p + 56);
    // A parent may come later in the table than its child. Only the node itself, values below -1
    // and values past the end are refused here; longer loops, such as 0 to 1 to 0, are left to
    // check_hierarchy.
    if (node.parent == static_cast<std::int64_t>(i) || node.parent < -1 ||
        node.parent >= static_cast<std::int64_t>(node_count)) {
      return std::unexpected(r.error_at(p + 56, "invalid parent index"));
    }
    node.kind = r.i16_at(p + 44);
    node.info_offset = r.i32_at(p + 52);
    if (sequence_count > 0 && node.kind == kSkeletalNode) {
      auto tracks = read_descriptors(r, budgets, p, i, *b, *g, sequence_count, node.info_offset);
      if (!tracks) return std::unexpected(tracks.error());
      // Nodes are visited in order, so tracks end up sorted by node and then by sequence.
      tree.tracks.insert(tree.tracks.end(), tracks->begin(), tracks->end());
    } else if (node.kind == kEntryNode && node.info_offset >= 0) {
      // A negative info_offset on this kind means no entries and is not an error, unlike on a
      // skeletal node that has sequences.
      auto entries = read_entries(r, budgets, p, t, sequence_count, node.info_offset);
      if (!entries) return std::unexpected(entries.error());
      node.entries = std::move(*entries);
    }
    node.name = r.name_at(p, 32);
    auto translation = r.vec3_at(p + 32);
    if (!translation) return std::unexpected(translation.error());
    node.translation = *translation;
    node.aux = r.i16_at(p + 46);
    node.extra = r.i32_at(p + 48);
    node.raw = r.array_at<kAnimNodeSize>(p);
    node.index = i;
    tree.nodes.push_back(std::move(node));
  }

  tree.name = r.name_at(h, 32);
  tree.caption = r.name_at(t + 24, 30);
  tree.header_raw = r.array_at<kAnimTreeHeaderSize>(h);
  tree.tree_raw = r.array_at<kAnimTreeSize>(t);
  tree.block_raw = r.array_at<kAnimBlockSize>(*b);

  // The three fields at 0, 4 and 8 of the animation block come before the channel base at 12. Key
  // row decoding uses table k for axes 3k to 3k + 2.
  for (std::uint64_t k = 0; k < 3; ++k) {
    auto delta = r.relative_at(*b, 4 * k, "animation-relative overflow");
    if (!delta) return std::unexpected(delta.error());
    tree.delta_tables[k] = static_cast<std::uint32_t>(*delta);
  }

  if (auto ok = check_hierarchy(tree.nodes, t); !ok) return std::unexpected(ok.error());
  return tree;
}

}  // namespace

ParseResult<AnimFile> parse(Bytes data) {
  const ByteReader r(data, "ANIM");
  if (r.size() < kMinHeaderSize) return std::unexpected(r.error_at(0, "range exceeds input"));
  const std::uint16_t version = r.u16_at(2);
  std::uint64_t header_size = 0;
  if (version == 8) {
    header_size = kVersion8HeaderSize;
  } else if (version == 0) {
    header_size = kMinHeaderSize;
  } else {
    return std::unexpected(r.error_at(2, "unsupported version"));
  }
  if (r.size() < header_size) return std::unexpected(r.error_at(0, "range exceeds input"));
  const std::uint16_t tree_count = r.u16_at(0);
  if (r.size() > kAnimSizeLimit || tree_count > kAnimTreeLimit) {
    return std::unexpected(r.error_at(0, "input/tree count policy exceeded"));
  }
  auto headers = r.table(r.u32_at(4), tree_count, kAnimTreeHeaderSize, header_size);
  if (!headers) return std::unexpected(headers.error());

  AnimFile file;
  file.version = version;
  Budgets budgets;
  file.trees.reserve(tree_count);
  for (std::uint32_t i = 0; i < tree_count; ++i) {
    auto tree = read_tree(r, budgets, header_size, headers->start + kAnimTreeHeaderSize * i, i);
    if (!tree) return std::unexpected(tree.error());
    file.trees.push_back(std::move(*tree));
  }
  file.header = copy_bytes(r, ByteRange{0, header_size});
  return file;
}

// Checks that parent chains end at a root and that translations summed down from the root stay
// finite. Each walk goes up until a root or a finished node, then the path is unwound from the
// top, adding as it goes. Parents {1, 2, -1} with x translations {1, 2, 4} give the path 0, 1, 2
// and the sums 4 for node 2, 6 for node 1 and 7 for node 0. A node is finished once, so shared
// ancestors are not walked again.
std::expected<void, ParseError> check_hierarchy(std::span<const AnimNode> nodes,
                                                std::uint32_t tree_offset) {
  const auto fail = [tree_offset](const char* reason) {
    return std::unexpected(ParseError{std::nullopt, tree_offset, reason});
  };
  const std::size_t count = nodes.size();
  std::vector<bool> done(count, false);
  std::vector<bool> on_path(count, false);
  std::vector<std::array<float, 3>> sums(count);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < count; ++start) {
    if (done[start]) continue;
    path.clear();
    std::size_t cur = start;
    std::array<float, 3> base{};
    while (true) {
      // Flags are cleared while unwinding, so a set flag means the current walk has come back to
      // its own path. Parents {1, 0} visit 0, then 1, then meet 0 again.
      if (on_path[cur]) return fail("ANIM: cyclic parent chain");
      on_path[cur] = true;
      path.push_back(cur);
      const std::int64_t parent = nodes[cur].parent;
      if (parent < -1 || parent >= static_cast<std::int64_t>(count)) {
        return fail("ANIM: invalid parent in hierarchy");
      }
      if (parent == -1) break;
      const auto p = static_cast<std::size_t>(parent);
      // The finished node's sum already includes its ancestors, so the walk can stop. At a root,
      // base stays zero.
      if (done[p]) {
        base = sums[p];
        break;
      }
      cur = p;
    }
    while (!path.empty()) {
      const std::size_t node = path.back();
      path.pop_back();
      std::array<float, 3> sum{};
      for (std::size_t axis = 0; axis < 3; ++axis) {
        sum[axis] = base[axis] + nodes[node].translation[axis];
        // Finite inputs can still overflow in the sum: 3e38 plus 3e38 is infinite as a float.
        if (!std::isfinite(sum[axis])) return fail("ANIM: non-finite summed translation");
      }
      sums[node] = sum;
      done[node] = true;
      on_path[node] = false;
      base = sum;
    }
  }
  return {};
}

ParseResult<TexmodEntry> parse_texmod(Bytes data, std::uint64_t offset) {
  const ByteReader r(data, "ANIM");
  if (auto placed = r.range(offset, kTexmodSize); !placed) return std::unexpected(placed.error());
  TexmodEntry e;
  e.lead = r.i16_at(offset);
  e.name = r.name_at(offset + 4, 32);
  e.second_name = r.name_at(offset + 36, 32);
  e.values = {r.i32_at(offset + 68), r.i32_at(offset + 72), r.i32_at(offset + 80),
              r.i32_at(offset + 84)};
  e.pair = {r.i16_at(offset + 76), r.i16_at(offset + 78)};
  e.raw = r.array_at<kTexmodSize>(offset);
  return e;
}

// Uses two header fields that parse leaves alone, the count at 8 and the table position at 12. The
// version is not looked at, and one bad entry fails the whole list.
ParseResult<std::vector<TexmodEntry>> parse_texmods(Bytes data) {
  const ByteReader r(data, "ANIM");
  if (r.size() < kMinHeaderSize) return std::unexpected(r.error_at(0, "range exceeds input"));
  const std::uint32_t count = r.u32_at(8);
  if (count > kAnimTexmodLimit) {
    return std::unexpected(r.error_at(8, "texmod count policy exceeded"));
  }
  auto table = r.table(r.u32_at(12), count, kTexmodSize, kMinHeaderSize);
  if (!table) return std::unexpected(table.error());
  std::vector<TexmodEntry> out;
  out.reserve(count);
  for (std::uint64_t at = table->start; at < table->end; at += kTexmodSize) {
    auto entry = parse_texmod(data, at);
    if (!entry) return std::unexpected(entry.error());
    out.push_back(std::move(*entry));
  }
  return out;
}

// Returns one InitialChannel per track, in track order. A track's data is a key bitmap followed
// directly by one float per present axis; the rows after that are not read here.
ParseResult<std::vector<InitialChannel>> read_initial_channels(const AnimTree& tree, Bytes data) {
  const ByteReader r(data, "ANIM initial channels");
  std::uint64_t total = 0;
  std::vector<InitialChannel> out;
  out.reserve(tree.tracks.size());
  for (const TrackRef& track : tree.tracks) {
    // value_length comes from the count while the loop below follows the flags, so a mismatch
    // would move reads outside the values.
    if (present_axes(track.flags) != track.channel_count) {
      return std::unexpected(r.error_at(tree.channel_base, "axis flags/channel count disagree"));
    }
    ZEF_ASSERT(track.sequence < tree.sequences.size(),
               "track descriptor names a sequence outside its tree");
    const std::int16_t frames = tree.sequences[track.sequence].frame_count;
    // Clamped at zero because a negative count would turn into a huge unsigned length.
    const std::uint64_t bitmap_length = key_bitmap_length(
        track.flags, static_cast<std::uint64_t>(std::max<std::int16_t>(frames, 0)));
    const std::uint64_t value_length = 4 * std::uint64_t{track.channel_count};
    const std::uint64_t o = std::uint64_t{tree.channel_base} + track.data_offset;
    // Tracks may share the same bytes, so the input size does not limit how much is copied. The
    // total is tested before either copy is made.
    total += bitmap_length + value_length;
    if (total > kInitialChannelByteLimit) {
      return std::unexpected(r.error_at(o, "retained initial-channel byte policy exceeded"));
    }
    auto bitmap = r.range(o, bitmap_length);
    if (!bitmap) return std::unexpected(bitmap.error());
    auto values = r.range(bitmap->end, value_length);
    if (!values) return std::unexpected(values.error());

    InitialChannel ch;
    ch.node = track.node;
    ch.sequence = track.sequence;
    ch.offset = static_cast<std::uint32_t>(o);
    std::uint64_t at = values->start;
    // Floats are stored only for present axes, with no gaps. If axes 0, 4 and 7 are present, their
    // values sit 0, 4 and 8 bytes from the start. Absent axes get 0, or 1 from axis 6 up.
    for (std::size_t axis = 0; axis < kAxisFlagBits.size(); ++axis) {
      if ((track.flags & kAxisFlagBits[axis]) != 0) {
        auto v = r.f32_at(at);
        if (!v) return std::unexpected(v.error());
        ch.initial[axis] = *v;
        at += 4;
      } else {
        ch.initial[axis] = axis >= 6 ? 1.0f : 0.0f;
      }
    }
    ch.bitmap = copy_bytes(r, *bitmap);
    ch.value_bytes = copy_bytes(r, *values);
    out.push_back(std::move(ch));
  }
  return out;
}

}  // namespace zef::formats::animation
