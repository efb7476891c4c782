// The console HUD's quads on screen: one pooled Mesh2d entity per slot on
// render layer 1 with its own BlitMaterial, and the resolver from the
// console's (image, frame) numbers to engine images.
//
// Image numbers below 100 index the bound names of LevelPackageSet
// ("STATIC", "#0".."#3" for the players' characters, the level's packages,
// "SELECT"); numbers from 100 index the front end's HUD images (its three
// fixed packages, then its screen packages). Decoded images
// stay in the set's caches (a failure too) until the next binding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zef/client/hd/packages.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct PackageStore;

inline constexpr unsigned kHudLayer = 1;
inline constexpr std::uint16_t kFrontImageBase = 100;

// The slot a pooled quad entity shows.
struct HudSprite {
  std::uint64_t slot = 0;
};

// The shared unit quad of the pool, made on first use.
struct HudQuadMesh {
  std::optional<engine::MeshHandle> mesh;
};

// The package names image numbers below 100 read, and the texture caches
// keyed by (image << 16) | frame; an absent value is a known miss.
struct LevelPackageSet {
  using Cache = std::unordered_map<std::uint32_t, std::optional<engine::ImageHandle>>;
  std::vector<std::string> names{};
  Cache plain{};
  Cache masks{};
  Cache restyled{};  // Xbox copies of the button glyphs

  // Empties the caches, freeing their images from the store (when given).
  void empty_caches(engine::ImageStore* images);
};

// The player slot of a "#" name: the rest read as a decimal number with an
// optional leading "+", slot 0 when it does not read or overflows; none for
// a name without "#".
std::optional<std::uint64_t> player_slot(std::string_view name);

// Where hud_texture finds packages: the front end's three fixed packages
// (STATIC, TITLE, SELECT: images 100-102), its further packages (the
// screens' pictures: images from 103) and the scene's package store.
struct TextureSources {
  std::span<const client::LoadedPackage> front{};
  std::span<const client::LoadedPackage> further{};
  const PackageStore* store = nullptr;
  bool xbox = false;  // PromptStyle 1
};

// The image of (image, frame), decoded and cached on first use; none when
// its package or texture is missing.
std::optional<engine::ImageHandle> hud_texture(LevelPackageSet& set, const TextureSources& sources,
                                               engine::ImageStore& images, std::uint16_t image,
                                               std::uint16_t frame, bool mask);

// The quads to draw, in drawing order: textured ones with a positive size
// and a top-left alpha above 1, farthest first, equal depths in list order.
std::vector<core::HudItem> sorted_quads(std::span<const core::HudItem> quads);

// The blit parameters of a quad; `frame_word` drives shimmering corners.
client::render::BlitParams blit_params(const core::HudItem& quad, std::uint32_t frame_word);

// Placement of slot n's quad on the HUD camera (512 x 384 centred, y up);
// a full-width "AAAWHITE" quad stretches over a view wider than 512.
engine::Transform quad_transform(const core::HudItem& quad, std::size_t n, float view_width,
                                 std::optional<core::SpriteRef> white);

// Shows the quads with the pool in `world` (its ImageStore, MeshStore,
// AssetStore<BlitMaterial>, LevelPackageSet; FrontEnd, PackageStore and
// PromptStyle when present); slots past the list are hidden.
void draw_hud_quads(engine::World& world, std::span<const core::HudItem> quads, float view_width,
                    std::optional<core::SpriteRef> white, std::uint32_t frame_word);

}  // namespace zef::play
