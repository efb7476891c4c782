// Builder of critter sources: the records of one CRITTER file by named
// fields, with an animation file made by an AnimBuilder.
//
//   CritterSetBuilder set;
//   set.tree({.name = "OGREBOSS", .nodes = {{.name = "ROOT"}, {.name = "ARM", .parent = 0}}})
//      .desc({.name = "OGRE", .kind = 4})
//      .type({.name = "BOSS", .spawn_slot = 0});
//   core::CritterSource source = set.source();
//
// Every record starts zeroed; a field not named by the structs goes in with
// `patches`. Index words default to "none" (bit 15 set, or -1). The tree
// link word defaults to "find by composite name" (DESC name + TYPE name).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/setup/setup_checks.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_patch.hpp"

namespace zef::testkit {

struct CritterTypeFields {
  std::string name;                       // 0
  std::string attach_name;                // 16: the root's node a child hangs from
  std::array<std::string, 3> node_names;  // 32, 48, 64
  std::int16_t desc = 0;                  // 80
  std::uint16_t spawn_slot = 0;           // 82
  std::array<std::uint16_t, 3> linked_nodes{0xFFFF, 0xFFFF, 0xFFFF};  // 86, 88, 90
  std::uint32_t flags = 0;                                            // 92
  float radius = 0.0F;                                                // 124
  std::array<float, 3> base_point{0.0F, 999.0F, 0.0F};                // 160
  float foot_offset = 0.0F;                                           // 176
  float raised_height = 0.0F;                                         // 180
  float armour = 0.0F;                                                // 188
  std::array<float, 3> centre_offset{};                               // 192
  std::uint32_t armour_flags = 0;                                     // 224
  float base_health = 100.0F;                                         // 228
  std::array<std::int16_t, 2> sfxx_heads{-1, -1};                     // 244, 246
  std::int16_t move_count = 0;                                        // 272
  std::int16_t first_move = 0;                                        // 274
  std::int16_t ptrn_count = 0;                                        // 276
  std::int16_t first_ptrn = 0;                                        // 278
  std::int16_t node_count = 0;                                        // 280
  std::int16_t first_node = 0;                                        // 282
  std::uint16_t next_child = 0x8000;                                  // 284
  std::uint16_t tree_link = 0x8000;                                   // 286
  std::array<float, 8> sight{};                                       // 128: target request
  float experience = 0.0F;                                            // 232
  std::vector<BytePatch> patches;
};

struct CritterDescFields {
  std::string name;        // 16
  std::uint16_t kind = 0;  // 32
  std::vector<BytePatch> patches;
};

struct CritterNodeFields {
  std::string name;                   // 0
  std::uint16_t flags = 0;            // 16
  std::uint16_t model_node = 0xFFFF;  // 20
  float reach = 0.0F;                 // 24
  float weight = 1.0F;                // 28
  std::array<float, 3> offset{};      // 32
  float radius = 0.0F;                // 44
  std::string selector;               // 48: 16 bytes ("" = 0, "-2", "+1" or a node name)
  float health_share = 1.0F;          // 68
  std::vector<BytePatch> patches;
};

struct CritterMoveFields {
  std::uint32_t kind = 0;                             // 0
  bool names_sequence = false;                        // bit 7 of byte 13
  std::string sequence;                               // 32
  std::string node;                                   // 48
  std::array<std::uint16_t, 2> damg{0x8000, 0x8000};  // 72, 74
  std::array<std::int16_t, 2> sfxx{-1, -1};           // 88, 92
  std::uint32_t flags = 0;                            // 4
  std::int32_t priority = 0;                          // 8: also the preference value
  std::optional<std::int16_t> clip;                   // 12 (linking may name it instead)
  std::int16_t link = -1;                             // 84: the move that follows
  std::uint16_t mode = 0;                             // 86: transition and preference mode
  std::array<float, 8> request{};                     // 96: target request
  float cooldown = 0.0F;                              // 128
  float speed = 0.0F;                                 // 132
  float turn_rate = 0.0F;                             // 136
  std::vector<BytePatch> patches;
};

struct CritterPtrnFields {
  std::uint8_t flags = 0;                                             // 16
  std::uint8_t more_flags = 0;                                        // 17
  float cooldown = 0.0F;                                              // 20
  std::array<std::int16_t, 8> steps{-1, -1, -1, -1, -1, -1, -1, -1};  // 32
  std::array<float, 8> request{};                                     // 48: target request
  std::vector<BytePatch> patches;
};

struct CritterDamgFields {
  std::uint16_t kind = 0;                            // 0
  std::array<std::int16_t, 4> sfxx{-1, -1, -1, -1};  // 64, 66, 68, 70
  std::vector<BytePatch> patches;
};

struct CritterSfxxFields {
  std::uint32_t flags = 0;      // 0
  std::int32_t next = -1;       // 4
  std::int32_t effect = -1;     // 8
  std::int32_t sound = -1;      // 12
  std::string effect_name;      // 16
  std::string sound_name;       // 32
  std::int16_t draw_level = 0;  // 68
  std::int16_t alpha = 0;       // 70
  std::vector<BytePatch> patches;
};

class CritterSetBuilder {
 public:
  CritterSetBuilder& name(std::string n);
  CritterSetBuilder& type(CritterTypeFields fields);
  CritterSetBuilder& desc(CritterDescFields fields);
  CritterSetBuilder& node(CritterNodeFields fields);
  CritterSetBuilder& move(CritterMoveFields fields);
  CritterSetBuilder& ptrn(std::vector<BytePatch> patches);
  CritterSetBuilder& pattern(CritterPtrnFields fields);
  CritterSetBuilder& damg(CritterDamgFields fields);
  CritterSetBuilder& sfxx(CritterSfxxFields fields);
  // A tree or texture modifier of the set's animation file (the set then has one).
  CritterSetBuilder& tree(AnimTreeFields fields);
  CritterSetBuilder& texmod(TexmodFields fields);
  // No animation file even with trees given.
  CritterSetBuilder& without_anim();

  // The parsed source; an animation file that does not parse is a fault of the test.
  core::CritterSource source() const;
  // The records as a CRITTER file: a chunk file with a chunk per kind of record given.
  std::vector<std::uint8_t> archive() const;

 private:
  std::string name_;
  std::vector<std::vector<std::uint8_t>> types_, descs_, nodes_, moves_, ptrns_, damgs_, sfxxs_;
  AnimBuilder anim_;
  bool has_anim_ = false;
  bool no_anim_ = false;
};

}  // namespace zef::testkit
