/*
 * Turns the names and raw indexes in loaded critter records into direct indexes and handles,
 * writing the results back into the same records. make_critter_type builds a set from its source,
 * and link_critter_types then runs two passes over all sets. The first ties each TYPE to an
 * animation tree and fills the spawn table; the second follows the moves, nodes, damage records
 * and effect chains of TYPEs that have a tree. Sets share their records between TYPEs, so the same
 * record may be reached several times. The first error stops the work and leaves earlier writes in
 * place.
 */
#include "zef/core/game/critters/linking.hpp"

#include <algorithm>
#include <memory>

#include "zef/base/fault.hpp"
#include "zef/core/game/effects/dynamic_headers.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/formats/critter.hpp"

namespace zef::core::critters {

namespace tf = critter_type_field;

namespace {

// MOVE, DAMG and SFXX fields read or written by linking.
namespace move_field {
constexpr std::size_t kKind = 0;            // u32
constexpr std::size_t kSequence = 12;       // i16, written
constexpr std::size_t kNamesSequence = 13;  // byte, bit 7
constexpr std::size_t kNode = 14;           // i16, written
constexpr std::size_t kSequenceName = 32;
constexpr std::size_t kNodeName = 48;
constexpr std::size_t kDamg = 72;  // u16 x 2
constexpr std::size_t kSfxx = 88;  // i16 at 88 and 92
}  // namespace move_field

namespace damg_field {
constexpr std::size_t kKind = 0;  // u16
// Not ascending: this is the order in which link_damg walks the chains, and so the order in which
// their effects ask for dynamic headers.
constexpr std::array<std::size_t, 4> kChainOrder{64, 68, 70, 66};
constexpr std::uint16_t kSetsFlag = 6;
}  // namespace damg_field

namespace sfxx_field {
constexpr std::size_t kFlags = 0;
constexpr std::size_t kNext = 4;
constexpr std::size_t kEffect = 8;
constexpr std::size_t kSound = 12;
constexpr std::size_t kEffectName = 16;  // 16 bytes
constexpr std::size_t kSoundName = 32;   // 32 bytes
constexpr std::size_t kDrawLevel = 68;   // i16
constexpr std::size_t kAlpha = 70;       // i16
constexpr std::uint32_t kTexmodMask = 0x0F00'0100;
// Added to the SFXX index when a texmod name is not found: record 5 gets 0x40000005. The value is
// not negative, so link_sfxx takes the record as linked and does not search again.
constexpr std::int32_t kUnknownTexmod = 0x4000'0000;
}  // namespace sfxx_field

constexpr std::size_t kNameField = 16;
constexpr std::size_t kTreeNameLength = 15;
constexpr std::size_t kLevelLetter = 8;
constexpr char kDefaultLetter = 'G';
constexpr std::uint16_t kMaxKind = 8;
constexpr std::uint16_t kMaxSpawnSlot = 5;

std::string name_at(const ByteRecord& rec, std::size_t offset, std::size_t width) {
  return formats::critter::read_name(rec.bytes(), offset, width);
}

std::vector<ByteRecord> records(const std::vector<formats::CritterRecord>& list) {
  std::vector<ByteRecord> out;
  out.reserve(list.size());
  for (const formats::CritterRecord& r : list) out.emplace_back(std::span<const std::uint8_t>(r));
  return out;
}

std::string_view prefix(std::string_view s, std::size_t n) {
  return s.substr(0, std::min(s.size(), n));
}

// Pass 1 for TYPE `t` of set `s`.
StepError link_type(Game& game, std::size_t s, std::size_t t) {
  CritterType& set = game.critters.types[s];
  ByteRecord& type = set.types[t];
  // A negative index turns into a large unsigned one, -1 into 65535, so the single range check
  // below covers both ends.
  const auto desc_index = static_cast<std::uint16_t>(type.i16_at(tf::kDesc));
  if (desc_index >= set.descs.size()) {
    return "critter DESC " + std::to_string(type.i16_at(tf::kDesc));
  }
  if (const std::int16_t moves = type.i16_at(tf::kMoveCount); moves > kMostMoves) {
    return "critter TYPE " + std::to_string(t) + " has " + std::to_string(moves) +
           " moves (at most " + std::to_string(kMostMoves) + ")";
  }
  if (const std::int16_t patterns = type.i16_at(tf::kPtrnCount); patterns > kMostPatterns) {
    return "critter TYPE " + std::to_string(t) + " has " + std::to_string(patterns) +
           " patterns (at most " + std::to_string(kMostPatterns) + ")";
  }
  const ByteRecord& desc = set.descs[desc_index];
  // The tree is looked up under the DESC name followed directly by the TYPE name, with no
  // separator.
  const std::string composite =
      name_at(desc, tf::kDescName, kNameField) + name_at(type, tf::kName, kNameField);

  CritterTreeLink link{CritterTreeLink::kNone, 0};
  const std::uint16_t w = type.u16_at(tf::kTreeLink);
  // With kNoIndex set the TYPE finds its own tree by name, and a missing tree is no error, just
  // kNone. Otherwise the word is the index of another TYPE in this set whose link is copied.
  if ((w & tf::kNoIndex) != 0) {
    if (set.anim) {
      const auto& trees = set.anim->file.trees;
      const auto it = std::find_if(trees.begin(), trees.end(), [&](const formats::AnimTree& tr) {
        return tr.name == composite;
      });
      if (it != trees.end()) {
        link = {CritterTreeLink::kLinked, static_cast<std::uint64_t>(it - trees.begin())};
      }
    }
  } else {
    link = w < set.types.size() ? set.tree_links[w] : CritterTreeLink{};
    // TYPEs are handled in ascending order, so a TYPE can share the tree of an earlier one. An
    // entry still unresolved at this point is stored as kNone.
    if (link.tag == CritterTreeLink::kUnresolved) link = {CritterTreeLink::kNone, 0};
  }
  // Must be stored before the lookups below, because tree_node_index asks the set for this TYPE's
  // tree.
  set.tree_links[t] = link;

  if (link.tag == CritterTreeLink::kLinked) {
    for (std::size_t k = 0; k < 3; ++k) {
      // Names are 16 bytes apart and results 2 bytes apart: for k = 2 the name is read at
      // kNodeNames + 32 and the index goes to kLinkedNodes + 4.
      const std::uint16_t node =
          tree_node_index(game.critters.types, s, t, tf::kNodeNames + 16 * k, std::nullopt);
      type.set_u16(tf::kLinkedNodes + 2 * k, node);
    }
  }

  const std::uint16_t kind = desc.u16_at(tf::kDescKind);
  const std::uint16_t slot = type.u16_at(tf::kSpawnSlot);
  // A kind or slot outside the table gives no spawn entry and no error. When two TYPEs share a
  // kind and slot, the later one replaces the earlier.
  if (kind <= kMaxKind && slot <= kMaxSpawnSlot) {
    game.critters.spawns[kind][slot] = CritterSpawn{s, t};
  }
  return std::nullopt;
}

// Pass 2 for the moves of TYPE `t`.
StepError link_moves(Game& game, std::size_t s, std::size_t t, const formats::AnimTree& tree) {
  // Resolves each move's sequence and node names against the tree, then links its two DAMG and two
  // SFXX references. A zero or negative move count does nothing, while an index outside the set's
  // list is an error.
  const std::int16_t count = game.critters.types[s].types[t].i16_at(tf::kMoveCount);
  const std::int16_t first = game.critters.types[s].types[t].i16_at(tf::kFirstMove);
  for (std::int32_t m = 0; m < count; ++m) {
    CritterType& set = game.critters.types[s];
    const std::int64_t idx = std::int64_t{first} + m;
    if (idx < 0 || static_cast<std::uint64_t>(idx) >= set.moves.size()) {
      return std::string("critter MOVE index");
    }
    ByteRecord& move = set.moves[static_cast<std::size_t>(idx)];
    const std::uint32_t kind = move.u32_at(move_field::kKind);
    // The kind is compared with character codes: 53 is '5' and marks the whole TYPE as having a
    // digit move.
    if (kind >= '0' && kind <= '9') {
      ByteRecord& type = set.types[t];
      type.set_u32(tf::kFlags, type.u32_at(tf::kFlags) | tf::kDigitMoveFlag);
    }
    const std::string sequence = name_at(move, move_field::kSequenceName, kNameField);
    // Byte 13 is part of the i16 at 12 that is written below, so the bit has to be tested before
    // the write. Without the bit, or with an empty name, the stored sequence number is kept.
    if ((move.u8_at(move_field::kNamesSequence) & 0x80) != 0 && !sequence.empty()) {
      if (!set.anim) return std::string("critter model");
      const auto& seqs = tree.sequences;
      const auto it = std::find_if(seqs.begin(), seqs.end(), [&](const formats::AnimSequence& q) {
        return q.name == sequence;
      });
      // An unknown sequence name falls back to sequence 0 and is not an error.
      move.set_i16(move_field::kSequence,
                   it == seqs.end() ? 0 : static_cast<std::int16_t>(it - seqs.begin()));
    }
    const std::string node_name = name_at(move, move_field::kNodeName, kNameField);
    // An unknown node is stored as 0xFFFF, which reads back as -1 through the i16 accessors, the
    // same value unlink_moves_to_node writes.
    move.set_u16(move_field::kNode,
                 tree_node_index(game.critters.types, s, t, std::nullopt, node_name));
    const std::uint16_t damg0 = move.u16_at(move_field::kDamg);
    const std::uint16_t damg1 = move.u16_at(move_field::kDamg + 2);
    const std::int16_t sfxx0 = move.i16_at(move_field::kSfxx);
    const std::int16_t sfxx1 = move.i16_at(move_field::kSfxx + 4);
    if (StepError e = link_damg(game, s, damg0)) return e;
    if (StepError e = link_damg(game, s, damg1)) return e;
    if (StepError e = link_sfxx(game, s, sfxx0, 0)) return e;
    if (StepError e = link_sfxx(game, s, sfxx1, 0)) return e;
  }
  return std::nullopt;
}

// Pass 2 for TYPE `t` with a linked tree.
StepError link_linked_type(Game& game, std::size_t s, std::size_t t) {
  const formats::AnimTree* tree = game.critters.types[s].tree_of(t);
  ZEF_ASSERT(tree != nullptr || !game.critters.types[s].anim, "critter tree link");
  // Stands in when the set has no animation. Moves can then still be linked, but one that needs a
  // sequence by name stops with the "critter model" error before the empty tree is searched.
  static const formats::AnimTree kNoTree{};
  if (StepError e = link_moves(game, s, t, tree ? *tree : kNoTree)) return e;

  CritterType& set = game.critters.types[s];
  const std::int16_t count = set.types[t].i16_at(tf::kNodeCount);
  const std::int16_t first = set.types[t].i16_at(tf::kFirstNode);
  for (std::int32_t n = 0; n < count; ++n) {
    const std::int64_t idx = std::int64_t{first} + n;
    if (idx < 0 || static_cast<std::uint64_t>(idx) >= set.nodes.size()) {
      return std::string("critter NODE index");
    }
    ByteRecord& node = set.nodes[static_cast<std::size_t>(idx)];
    const std::string name = name_at(node, tf::kNodeName, kNameField);
    // Here a name that matches nothing is stored as 0xFFFF and linking goes on; only a NODE index
    // outside the list stops it.
    node.set_u16(tf::kNodeModelNode,
                 tree_node_index(game.critters.types, s, t, std::nullopt, name));
  }
  const std::int16_t head0 = set.types[t].i16_at(tf::kSfxxHeads);
  const std::int16_t head1 = set.types[t].i16_at(tf::kSfxxHeads + 2);
  // A negative head is an empty chain, which link_sfxx accepts without touching anything.
  if (StepError e = link_sfxx(game, s, head0, 0)) return e;
  return link_sfxx(game, s, head1, 0);
}

// The effect value of an effect-tree SFXX named `name` of set `s`.
std::int32_t effect_tree_value(Game& game, std::size_t s, const std::string& name,
                               const ByteRecord& sfxx) {
  // Looks for the tree in the critter's own set first and in the shared effect tables only after
  // that, so a set's tree hides a shared one of the same name. Returns the new header's handle, or
  // -1 when no tree is found or no header can be had.
  std::optional<EffectHeader> source;
  const CritterType& set = game.critters.types[s];
  if (set.anim) {
    const auto& trees = set.anim->file.trees;
    const auto it = std::find_if(trees.begin(), trees.end(),
                                 [&](const formats::AnimTree& tr) { return tr.name == name; });
    if (it != trees.end()) {
      EffectHeader h;
      h.tree = static_cast<std::uint64_t>(it - trees.begin());
      // Set numbers are shifted by two: set 0 is stored as source 2, set 1 as 3.
      h.source = static_cast<std::uint8_t>(s + 2);
      // A tree without sequences is still a valid source; the header then keeps its default frame
      // values.
      if (!it->sequences.empty()) {
        h.frames = static_cast<std::uint16_t>(it->sequences[0].frame_count);
        h.timing = static_cast<std::uint16_t>(it->sequences[0].ticks_per_frame);
        h.repeat = static_cast<std::uint16_t>(it->sequences[0].looping);
      }
      source = h;
    }
  }
  if (!source) source = effects::find_tree(game.effects.tables, name);
  if (!source) return -1;
  const std::int32_t h = effects::alloc_dynamic_header(game.effects, *source);
  if (h < 0) return -1;
  auto& words = game.effects.tables.header_words;
  // A handle beyond the word table is still returned, but without draw level and alpha.
  if (static_cast<std::size_t>(h) < words.size()) {
    words[static_cast<std::size_t>(h)] = {sfxx.i16_at(sfxx_field::kDrawLevel),
                                          sfxx.i16_at(sfxx_field::kAlpha)};
  }
  return h;
}

char level_letter(const Game& game) {
  const ByteRecord& level = game.level_record;
  // The letter is byte 8, so the record needs at least 9 bytes; a shorter or empty one gives 'G'.
  return level.size() <= kLevelLetter ? kDefaultLetter
                                      : static_cast<char>(level.u8_at(kLevelLetter));
}

}  // namespace

CritterType make_critter_type(const CritterSource& source) {
  CritterType set;
  set.name = source.name;
  set.directory = source.data.chunks;
  set.types = records(source.data.type_records);
  set.descs = records(source.data.desc_records);
  set.addas = records(source.data.adda_records);
  set.nodes = records(source.data.node_records);
  set.moves = records(source.data.move_records);
  set.ptrns = records(source.data.ptrn_records);
  set.damgs = records(source.data.damg_records);
  set.sfxxs = records(source.data.sfxx_records);
  // One link per TYPE, since link_type and link_critter_types index this list by TYPE number
  // without a check of their own.
  set.tree_links.assign(set.types.size(), CritterTreeLink{});
  if (source.anim) {
    // Held as a shared pointer to const, so copies of the set refer to one animation set and
    // cannot change it through this pointer.
    set.anim = std::make_shared<const CritterAnimSet>(
        CritterAnimSet{*source.anim, source.texmods, source.anim_bytes});
  }
  return set;
}

StepError link_critter_types(Game& game) {
  for (std::size_t s = 0; s < game.critters.types.size(); ++s) {
    for (std::size_t t = 0; t < game.critters.types[s].types.size(); ++t) {
      if (StepError e = link_type(game, s, t)) return e;
    }
  }
  // Starts only after all TYPEs of all sets have passed the first pass, so a bad DESC index or too
  // many moves or patterns is reported before any move or effect is linked.
  for (std::size_t s = 0; s < game.critters.types.size(); ++s) {
    for (std::size_t t = 0; t < game.critters.types[s].types.size(); ++t) {
      // A TYPE without a tree is passed over, and its records stay as loaded unless a TYPE with a
      // tree reaches them too.
      if (game.critters.types[s].tree_links[t].tag != CritterTreeLink::kLinked) continue;
      if (StepError e = link_linked_type(game, s, t)) return e;
    }
  }
  return std::nullopt;
}

StepError link_damg(Game& game, std::size_t set, std::uint16_t d) {
  // kNoIndex means that there is no DAMG, which is not an error; any other index must lie inside
  // the list.
  if ((d & tf::kNoIndex) != 0) return std::nullopt;
  if (d >= game.critters.types[set].damgs.size()) return std::string("critter DAMG index");
  for (const std::size_t field : damg_field::kChainOrder) {
    const std::int16_t head = game.critters.types[set].damgs[d].i16_at(field);
    if (StepError e = link_sfxx(game, set, head, 0)) return e;
  }
  if (game.critters.types[set].damgs[d].u16_at(damg_field::kKind) == damg_field::kSetsFlag) {
    // One flag for the whole game, set by any linked DAMG of this kind and not cleared here.
    game.critters.damg6 = 1;
  }
  return std::nullopt;
}

// Fills in the effect and sound of each record along a chain until a negative next index ends it.
// A field that is already zero or more is kept, which makes repeated visits harmless to linked
// values. A field left at -1 is tried again on the next visit.
StepError link_sfxx(Game& game, std::size_t set, std::int32_t x, std::int32_t depth) {
  // The chain is followed iteratively; `depth` counts the links taken.
  for (; x >= 0; ++depth) {
    // Records already linked are still followed, so a chain that loops back ends here and not in
    // an endless loop. Starting from depth 0, a chain may hold kMostSfxxDepth + 1 records.
    if (depth > kMostSfxxDepth) return std::string("critter SFXX chain cycle");
    if (static_cast<std::size_t>(x) >= game.critters.types[set].sfxxs.size()) {
      return std::string("critter SFXX index");
    }
    ByteRecord& r = game.critters.types[set].sfxxs[static_cast<std::size_t>(x)];
    if (r.i32_at(sfxx_field::kEffect) < 0) {
      const std::string name = name_at(r, sfxx_field::kEffectName, kNameField);
      std::int32_t value = -1;
      if (!name.empty()) {
        // The flags decide what the name refers to: with a mask bit set it is a texmod of this
        // set, otherwise an effect tree.
        if ((r.u32_at(sfxx_field::kFlags) & sfxx_field::kTexmodMask) != 0) {
          value = find_texmod(name, game.critters.types[set].anim.get())
                      .value_or(x + sfxx_field::kUnknownTexmod);
        } else {
          value = effect_tree_value(game, set, name, r);
        }
      }
      game.critters.types[set].sfxxs[static_cast<std::size_t>(x)].set_i32(sfxx_field::kEffect,
                                                                          value);
    }
    ByteRecord& rec = game.critters.types[set].sfxxs[static_cast<std::size_t>(x)];
    if (rec.i32_at(sfxx_field::kSound) < 0) {
      const std::string raw = name_at(rec, sfxx_field::kSoundName, 32);
      std::int32_t handle = -1;
      if (!raw.empty()) {
        std::expected<std::string, std::string> name = sound_name(raw, level_letter(game));
        if (!name) return std::move(name.error());
        const SoundTables* tables = game.sound.tables ? &*game.sound.tables : nullptr;
        // A missing table or an unknown sound leaves the handle at -1 and linking continues; only
        // a bad name format is an error.
        if (tables != nullptr && tables->audio_table) {
          if (const auto found = formats::audio::find_sound(*tables->audio_table, *name)) {
            handle = static_cast<std::int32_t>(*found);
          }
        }
      }
      rec.set_i32(sfxx_field::kSound, handle);
    }
    x = rec.i32_at(sfxx_field::kNext);
  }
  return std::nullopt;
}

// Finds a node of the TYPE's tree by the given name or, without one, by the name stored at
// `offset` in the TYPE record. A given name wins over the offset, and one of the two must be
// present. Returns 0xFFFF when there is no tree or no match.
std::uint16_t tree_node_index(std::span<const CritterType> sets, std::size_t set, std::size_t type,
                              std::optional<std::size_t> offset,
                              std::optional<std::string_view> name) {
  constexpr std::uint16_t kNone = 0xFFFF;
  ZEF_ASSERT(set < sets.size(), "critter set " + std::to_string(set));
  const formats::AnimTree* tree = sets[set].tree_of(type);
  if (tree == nullptr) return kNone;
  // Holds the text that `name` views when it comes from the record, so it has to live until the
  // search ends.
  std::string owned;
  if (!name) {
    ZEF_ASSERT(offset.has_value(), "tree_node_index without a name");
    owned = name_at(type_record_of(sets, set, type), *offset, kNameField);
    name = owned;
  }
  // Empty and one-character names count as no name.
  if (name->size() < 2) return kNone;
  // Both sides are cut to 15 characters, so a full 16-character name field still matches a tree
  // node that agrees in the first 15. The first match wins.
  const std::string_view want = prefix(*name, kTreeNameLength);
  for (std::size_t i = 0; i < tree->nodes.size(); ++i) {
    if (prefix(tree->nodes[i].name, kTreeNameLength) == want) return static_cast<std::uint16_t>(i);
  }
  return kNone;
}

std::optional<std::int32_t> find_texmod(std::string_view name, const CritterAnimSet* anim) {
  if (anim == nullptr || !anim->texmods) return std::nullopt;
  for (const formats::TexmodEntry& e : *anim->texmods) {
    // The first entry of that name wins, and only its first value is used.
    if (e.name == name) return e.values[0];
  }
  return std::nullopt;
}

std::expected<std::string, std::string> sound_name(std::string_view name, char letter) {
  // A name with a % but no %c is refused. Once a %c is present, any other % is copied as it
  // stands.
  if (name.find('%') != std::string_view::npos && name.find("%c") == std::string_view::npos) {
    return std::unexpected("critter sound format " + std::string(name));
  }
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Each %c becomes the letter: "step%c" with 'G' gives "stepG". The extra increment skips the
    // 'c'.
    if (name.substr(i, 2) == "%c") {
      out.push_back(letter);
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

}  // namespace zef::core::critters
