/*
 * Builds animation files in two passes that share one layout. layout() assigns a position to each
 * table of the headers, texmods and trees, and build() sizes the buffer from it and writes the
 * fields at those positions. layout_tree() and write_tree() have to agree on record sizes and on
 * the base of each relative offset, so a change in one needs the same change in the other. Headers
 * refer to trees by index, which lets several headers lead to one tree. KeyTrackData turns key
 * frames and rows into the track bytes that the trees carry.
 */
#include "zef/testkit/anim_builder.hpp"

#include <bit>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {
namespace {

// The order here fixes the order of the channel values in the track data: entry a selects element
// a of the initial values and of a row. Bits 0x0008 and 0x0080 are skipped, and the union of the
// nine is the mask 0x0777 used for counting channels.
constexpr std::array<std::uint16_t, 9> kAxisBits = {0x0001, 0x0002, 0x0004, 0x0010, 0x0020,
                                                    0x0040, 0x0100, 0x0200, 0x0400};
constexpr std::uint16_t kByteRows = 0x2000;
constexpr std::uint16_t kConstant = 0x4000;

constexpr std::size_t kTreeHeaderSize = 36;
constexpr std::size_t kTreeSize = 56;
constexpr std::size_t kBlockSize = 28;
constexpr std::size_t kSequenceSize = 48;
constexpr std::size_t kNodeSize = 60;
constexpr std::size_t kDescriptorSize = 8;
constexpr std::size_t kEntrySize = 40;
constexpr std::size_t kTexmodSize = 88;

// Narrows a position for the 32-bit offset fields and asserts instead of wrapping around.
std::uint32_t u32(std::size_t v) {
  ZEF_ASSERT(v <= 0xFFFF'FFFFU, "ANIM builder: position beyond 32 bits");
  return static_cast<std::uint32_t>(v);
}

// Layout and writing both depend on this test. A node with an explicit or borrowed info offset
// gets no descriptors of its own, and neither does one in a tree without sequences.
bool writes_descriptors(const AnimNodeFields& n, std::size_t sequence_count) {
  return n.kind == 1 && sequence_count > 0 && !n.info_offset && !n.info_like;
}
bool writes_entries(const AnimNodeFields& n) {
  return n.kind == 2 && !n.info_offset && !n.info_like;
}

// Lays out one tree from `at` on and returns the layout; `at` ends after it.
AnimTreeLayout layout_tree(const AnimTreeFields& t, std::size_t& at) {
  const std::size_t v = t.sequences.size();
  const std::size_t w = t.nodes.size();
  // Returns the aligned start and moves `at` past the bytes, rounded up to 4. Starts are aligned
  // because `at` comes in aligned. Zero bytes leave `at` where it is, so an empty table shares its
  // offset with whatever follows.
  const auto place = [&at](std::size_t bytes) {
    const std::uint32_t start = u32(at);
    at = align4(at + bytes);
    return start;
  };
  AnimTreeLayout l;
  l.tree = place(kTreeSize);
  l.block = place(kBlockSize);
  l.sequences = place(kSequenceSize * v);
  l.nodes = place(kNodeSize * w);
  l.entry_area = u32(at);
  l.info_offsets.assign(w, 0);
  l.descriptors.assign(w, 0);
  l.tracks.assign(w, {});
  for (std::size_t i = 0; i < w; ++i) {
    if (writes_entries(t.nodes[i])) {
      ZEF_ASSERT(t.nodes[i].entries.size() <= v, "more node entries than sequences");
      // Space is reserved for v entries even if the node gives fewer. The offset counts from
      // entry_area, so the first such node gets 0.
      l.info_offsets[i] = static_cast<std::int32_t>(place(kEntrySize * v) - l.entry_area);
    }
  }
  for (std::size_t i = 0; i < w; ++i) {
    if (writes_descriptors(t.nodes[i], v)) {
      ZEF_ASSERT(t.nodes[i].tracks.size() <= v, "more node tracks than sequences");
      l.descriptors[i] = place(kDescriptorSize * v);
      // Descriptor offsets count from the block, unlike entry offsets, which count from
      // entry_area.
      l.info_offsets[i] = static_cast<std::int32_t>(l.descriptors[i] - l.block);
    }
  }
  for (std::size_t k = 0; k < 3; ++k) l.delta_tables[k] = place(4 * t.delta_tables[k].size());
  l.channel_base = u32(at);
  for (std::size_t i = 0; i < w; ++i) {
    // Zero marks a node without descriptors. A real position cannot be 0, since the file header
    // comes first.
    if (l.descriptors[i] == 0) continue;
    for (const AnimTrackFields& track : t.nodes[i].tracks) {
      l.tracks[i].push_back(place(track.data.size()));
    }
  }
  // Overrides are resolved after all placements, in ascending order, so info_like copies an offset
  // that is already final, even through a chain of such nodes. An explicit info_offset wins over
  // info_like.
  for (std::size_t i = 0; i < w; ++i) {
    const AnimNodeFields& n = t.nodes[i];
    if (n.info_offset) {
      l.info_offsets[i] = *n.info_offset;
    } else if (n.info_like) {
      ZEF_ASSERT(*n.info_like < i, "info_like names an earlier node");
      l.info_offsets[i] = l.info_offsets[*n.info_like];
    }
  }
  return l;
}

void write_tree(ByteWriter& out, const AnimTreeFields& t, const AnimTreeLayout& l) {
  const std::size_t v = t.sequences.size();
  // Offsets in the tree record count from the tree's own start. The block is at 56 and the
  // sequences at 56 + 28 = 84; with two sequences the nodes are at 84 + 2 * 48 = 180.
  out.put_u32(l.tree, l.sequences - l.tree);
  out.put_u32(l.tree + 4, l.block - l.tree);
  out.put_u32(l.tree + 8, l.entry_area - l.tree);
  out.put_u32(l.tree + 12, l.nodes - l.tree);
  out.put_u32(l.tree + 16, u32(t.nodes.size()));
  out.put_u32(l.tree + 20, u32(v));
  out.put_fixed(l.tree + 24, t.caption, 30);

  // The delta tables and the channel base are stored relative to the block, not to the tree.
  for (std::size_t k = 0; k < 3; ++k) out.put_u32(l.block + 4 * k, l.delta_tables[k] - l.block);
  out.put_u32(l.block + 12, l.channel_base - l.block);

  for (std::size_t s = 0; s < v; ++s) {
    const AnimSequenceFields& seq = t.sequences[s];
    const std::size_t at = l.sequence(s);
    out.put_fixed(at, seq.name, 32);
    out.put_u16(at + 32, static_cast<std::uint16_t>(seq.frame_count));
    out.put_u16(at + 34, static_cast<std::uint16_t>(seq.ticks_per_frame));
    out.put_u16(at + 36, static_cast<std::uint16_t>(seq.looping));
    out.put_u16(at + 38, static_cast<std::uint16_t>(seq.flags));
    out.put_u16(at + 42, static_cast<std::uint16_t>(seq.aux));
    // Patches go on after the named fields so that they win where both touch the same bytes.
    apply(out.written(at, kSequenceSize), seq.patches);
  }

  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    const AnimNodeFields& n = t.nodes[i];
    const std::size_t at = l.node(i);
    out.put_fixed(at, n.name, 32);
    for (std::size_t k = 0; k < 3; ++k) out.put_f32(at + 32 + 4 * k, n.translation[k]);
    out.put_u16(at + 44, static_cast<std::uint16_t>(n.kind));
    out.put_u16(at + 46, static_cast<std::uint16_t>(n.aux));
    out.put_u32(at + 48, static_cast<std::uint32_t>(n.extra));
    out.put_u32(at + 52, static_cast<std::uint32_t>(l.info_offsets[i]));
    out.put_u32(at + 56, static_cast<std::uint32_t>(n.parent));
    // A patch over the info offset changes just the stored number; the entries below still go
    // where the layout put them.
    apply(out.written(at, kNodeSize), n.patches);

    // Nodes that borrow an offset through info_like fail this test, so shared entries are written
    // once, by their owner.
    if (writes_entries(n)) {
      const std::size_t k = l.entry_area + static_cast<std::size_t>(l.info_offsets[i]);
      for (std::size_t s = 0; s < n.entries.size(); ++s) {
        const std::size_t e = k + kEntrySize * s;
        out.put_fixed(e, n.entries[s].name, 32);
        out.put_u16(e + 36, static_cast<std::uint16_t>(n.entries[s].aux[0]));
        out.put_u16(e + 38, static_cast<std::uint16_t>(n.entries[s].aux[1]));
      }
    }
    if (l.descriptors[i] != 0) {
      for (std::size_t s = 0; s < n.tracks.size(); ++s) {
        const AnimTrackFields& track = n.tracks[s];
        const std::size_t q = l.descriptor(i, s);
        // Unless overridden, the count is the number of axis bits, without the format bits: flags
        // 0x2013 leave 0x0013 under the mask, which gives 3.
        const std::uint16_t count =
            track.channel_count ? *track.channel_count
                                : static_cast<std::uint16_t>(
                                      std::popcount(static_cast<unsigned>(track.flags & 0x0777)));
        out.put_u16(q, track.flags);
        out.put_u16(q + 2, count);
        // Data offsets count from the channel base. An override alters the descriptor alone, while
        // the data stays at its laid out position.
        out.put_u32(q + 4,
                    track.data_offset ? *track.data_offset : l.tracks[i][s] - l.channel_base);
        out.put_bytes(l.tracks[i][s], track.data);
      }
    }
  }
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t j = 0; j < t.delta_tables[k].size(); ++j) {
      out.put_f32(l.delta_tables[k] + 4 * j, t.delta_tables[k][j]);
    }
  }
}

}  // namespace

std::uint16_t KeyTrackData::channel_count() const {
  return static_cast<std::uint16_t>(std::popcount(static_cast<unsigned>(flags & 0x0777)));
}

// Emits the key bitmap (left out for constant tracks), the initial values and then the rows, with
// values for the selected axes only. The end is not padded; layout_tree() aligns the next track.
std::vector<std::uint8_t> KeyTrackData::bytes() const {
  ByteWriter w;
  if ((flags & kConstant) == 0) {
    // One bit per frame, rounded up to whole 32-bit words: 33 frames take 4 * (64 / 32) = 8 bytes.
    // Zero frames give an empty bitmap, so any key then fails the assertion below.
    const std::size_t length = 4 * ((std::size_t{frame_count} + 31) / 32);
    std::vector<std::uint8_t> bitmap(length, 0);
    for (std::uint16_t key : keys) {
      ZEF_ASSERT(key / 8 < length, "key frame beyond the bitmap");
      // Bits run from the lowest upward: key 10 sets bit 2 of byte 1. A repeated key changes
      // nothing.
      bitmap[key / 8] = static_cast<std::uint8_t>(bitmap[key / 8] | (1U << (key % 8)));
    }
    w.bytes(bitmap);
  }
  for (std::size_t a = 0; a < 9; ++a) {
    if ((flags & kAxisBits[a]) != 0) w.f32(initial[a]);
  }
  // The flag picks which row list is used and the other one is ignored. With flags 0x2003 a row
  // takes 2 bytes, while the initial values before it are still two floats.
  if ((flags & kByteRows) != 0) {
    for (const auto& row : byte_rows) {
      for (std::size_t a = 0; a < 9; ++a) {
        if ((flags & kAxisBits[a]) != 0) w.u8(row[a]);
      }
    }
  } else {
    for (const auto& row : float_rows) {
      for (std::size_t a = 0; a < 9; ++a) {
        if ((flags & kAxisBits[a]) != 0) w.f32(row[a]);
      }
    }
  }
  return w.take();
}

AnimTrackFields AnimTrackFields::from(const KeyTrackData& track) {
  AnimTrackFields fields;
  fields.flags = track.flags;
  fields.data = track.bytes();
  return fields;
}

AnimBuilder& AnimBuilder::tree(AnimTreeFields fields) {
  // The name and the index are taken before the push, which moves the fields away and raises the
  // size.
  headers_.push_back(HeaderEntry{fields.name, trees_.size()});
  trees_.push_back(std::move(fields));
  return *this;
}

AnimBuilder& AnimBuilder::shared_tree(std::size_t index, std::string name) {
  // The index counts trees, not headers: after tree(), shared_tree(0) and tree(), the last tree
  // has index 1 although its header is number 2.
  ZEF_ASSERT(index < trees_.size(), "shared_tree names a tree not added yet");
  headers_.push_back(HeaderEntry{std::move(name), index});
  return *this;
}

AnimBuilder& AnimBuilder::texmod(TexmodFields fields) {
  texmods_.push_back(std::move(fields));
  return *this;
}

AnimLayout AnimBuilder::layout() const {
  AnimLayout l;
  l.header_size = version_ == 8 ? 24 : 16;
  std::size_t at = l.header_size;
  l.tree_headers = u32(at);
  at = align4(at + kTreeHeaderSize * headers_.size());
  l.texmods = u32(at);
  at = align4(at + kTexmodSize * texmods_.size());
  std::vector<AnimTreeLayout> own;
  for (const AnimTreeFields& t : trees_) own.push_back(layout_tree(t, at));
  // The result has one layout per header, not per tree. Headers sharing a tree get copies that
  // differ in header_entry alone.
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    AnimTreeLayout tl = own[headers_[i].tree];
    tl.header_entry = l.tree_headers + u32(kTreeHeaderSize * i);
    l.trees.push_back(std::move(tl));
  }
  l.size = u32(at);
  return l;
}

std::vector<std::uint8_t> AnimBuilder::build() const {
  const AnimLayout l = layout();
  ByteWriter w;
  // The buffer gets its full size first, so the writes at absolute positions below land inside it
  // in any order.
  w.pad_to(l.size);
  w.put_u16(0, static_cast<std::uint16_t>(headers_.size()));
  w.put_u16(2, version_);
  w.put_u32(4, l.tree_headers);
  w.put_u32(8, u32(texmods_.size()));
  w.put_u32(12, l.texmods);
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    w.put_fixed(l.trees[i].header_entry, headers_[i].name, 32);
    w.put_u32(l.trees[i].header_entry + 32, l.trees[i].tree);
  }
  for (std::size_t i = 0; i < texmods_.size(); ++i) {
    const TexmodFields& m = texmods_[i];
    const std::size_t at = l.texmod(i);
    w.put_u16(at, static_cast<std::uint16_t>(m.lead));
    w.put_fixed(at + 4, m.name, 32);
    w.put_fixed(at + 36, m.second_name, 32);
    w.put_u32(at + 68, static_cast<std::uint32_t>(m.values[0]));
    w.put_u32(at + 72, static_cast<std::uint32_t>(m.values[1]));
    w.put_u16(at + 76, static_cast<std::uint16_t>(m.pair[0]));
    w.put_u16(at + 78, static_cast<std::uint16_t>(m.pair[1]));
    w.put_u32(at + 80, static_cast<std::uint32_t>(m.values[2]));
    w.put_u32(at + 84, static_cast<std::uint32_t>(m.values[3]));
  }
  std::vector<bool> written(trees_.size(), false);
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    const std::size_t t = headers_[i].tree;
    // A shared tree is written for its first header and skipped afterwards. Any of its layouts
    // would do, as write_tree() does not use header_entry.
    if (written[t]) continue;
    write_tree(w, trees_[t], l.trees[i]);
    written[t] = true;
  }
  return w.take();
}

}  // namespace zef::testkit
