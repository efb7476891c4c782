// Player character rigs: one player's loaded character as engine entities.
// Under the character root: a mesh entity per drawable part of every rig
// node that has a namesake in the clip tree, the hand, head, chest and hold
// points, the held weapon, the familiar, the whole-body power-up tree and the
// IT sign. Under the parent: the weapon trail with eight copies of the held
// weapon, and the ground shadow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/commands.hpp"

namespace zef::play {

struct CharacterRoot {
  std::uint64_t player = 0;
};
// Follows one node of the player's clip tree.
struct RigNode {
  std::uint64_t node = 0;
  std::uint64_t player = 0;
};
struct HeadMesh {};
struct LeftHandMesh {
  bool of_parent = false;  // a mesh of the limb that carries the left hand
};
struct TreeNodeIdx {
  std::uint64_t index = 0;
};

enum class HandSlot : std::uint8_t { Left = 0, Head = 1, Right = 2 };
struct HandObject {
  std::optional<std::string> name;
  std::uint64_t player = 0;
  HandSlot slot = HandSlot::Left;
};
struct HoldFx {
  std::optional<std::string> key;
  std::uint64_t player = 0;
};
struct HeldWeapon {
  std::uint64_t player = 0;
};
struct WeaponTrail {
  std::uint64_t player = 0;
};
struct TrailCopyNode {
  std::uint64_t player = 0;
  std::uint64_t slot = 0;
};
struct TrailPart {
  std::uint64_t player = 0;
  std::uint64_t slot = 0;
  float alpha = 0.0f;
};
struct ItSign {
  std::uint64_t player = 0;
  bool spawned = false;
};
enum class PowerupKind : std::uint8_t { Node = 0, Head = 1, Wings = 2 };
struct PowerupTree {
  std::uint64_t player = 0;
  std::optional<std::string> name;
  PowerupKind kind = PowerupKind::Node;
};
struct Familiar {
  std::optional<std::string> name;
  std::uint64_t player = 0;
};
struct PlayerShadow {
  std::uint64_t player = 0;
};
struct SpecialTexmod {
  std::string package;
  std::string texture;
  std::uint32_t frame_count = 0;
  std::uint32_t period = 0;
};

inline constexpr std::uint64_t kTrailCopies = 8;
inline constexpr std::size_t kMeshKeyLength = 16;

// The 16 bytes at entry `class_number` of the symbol's address table, up to
// a zero byte, one Latin-1 character a byte; none when anything is missing.
std::optional<std::string> hand_name(std::span<const std::uint8_t> executable,
                                     std::string_view symbol, std::uint32_t class_number);

// The rig tree's mesh prefix and the node name, cut to 16 characters.
std::string rig_mesh_key(std::string_view prefix, std::string_view node);

void build_player_rig(engine::Commands& commands, engine::Entity parent, std::uint64_t player,
                      const CharacterModel& character, std::span<const std::uint8_t> executable,
                      AssetStores& stores);

// build_player_rig for every filled slot, in slot order.
void build_player_rigs(engine::Commands& commands, engine::Entity parent,
                       const PlayerCharacters& characters, std::span<const std::uint8_t> executable,
                       AssetStores& stores);

}  // namespace zef::play
