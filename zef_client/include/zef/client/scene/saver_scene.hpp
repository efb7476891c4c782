// The front end's small 3D models: the four saver weapon trees (render layer
// 3), drawn by the world camera while the saver runs, and the menu arrow
// (layer 2), drawn by an icon camera into a 640 x 448 image that a hidden
// screen quad (layer 1) shows on the HUD. Built once at start-up, all hidden;
// pose_saver_models places and poses the weapons from the saver records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "zef/client/hd/packages.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

inline constexpr std::size_t kSaverWeapons = 4;
inline constexpr unsigned kIconLayer = 2;
inline constexpr unsigned kSaverLayer = 3;
inline constexpr std::uint32_t kIconWidth = 640;
inline constexpr std::uint32_t kIconHeight = 448;
inline constexpr std::size_t kSaverRecordSize = 96;

// The root of saver weapon `index`: 0 axe, 1 hammer, 2 sword, 3 wand.
struct SaverNode {
  std::uint64_t index = 0;
};
struct MenuIconNode {};
struct MenuIconQuad {};

// A tree of the front-end package: its index and the frame length of its
// first sequence in 1/900 s (30 without sequences).
struct FrontTree {
  std::size_t tree = 0;
  std::int16_t frame_length = 0;
  bool operator==(const FrontTree&) const = default;
};

struct SaverModels {
  std::array<std::optional<FrontTree>, kSaverWeapons> entries;
};

// The "ICON_ARROW" tree (a resource).
struct MenuIconTree {
  std::size_t tree = 0;
  std::int16_t frame_length = 0;
  bool operator==(const MenuIconTree&) const = default;
};

// Frame length of a tree as both resources keep it.
std::int16_t tree_frame_length(const formats::AnimTree& tree);

// The first package with an ANIM tree named "ICON_ARROW".
const client::LoadedPackage* icon_package(std::span<const client::LoadedPackage> packages);

struct SaverSceneStores {
  AssetStores& stores;
  engine::AssetStore<client::render::BlitMaterial>& blits;
};

// Queues the whole saver and icon scene, or nothing without a front-end
// package, its ANIM file or an "ICON_ARROW" tree.
void build_saver_scene(engine::Commands& commands, const client::LoadedPackage* front_end,
                       SaverSceneStores stores);

// The saver block of the game state: the running flag and the four records.
struct SaverBlock {
  bool running = false;
  std::array<std::array<std::uint8_t, kSaverRecordSize>, kSaverWeapons> records{};
};

// The block as the game's saver state holds it: a flyer's position is the
// record's translation, its transform the rotation rows, its age the
// counter and its started flag the present flag.
SaverBlock saver_block(const core::SaverState& saver);

// Switches the world camera to layer 3 while the saver runs and places and
// poses every saver root from its record; `saver` is none without a game.
void pose_saver_models(engine::World& world, const SaverBlock* saver,
                       const client::LoadedPackage* front_end);

}  // namespace zef::play
