/*
 * Draws the HUD's quads as a pool of 2D mesh entities that is reused from frame to frame.
 * draw_hud_quads filters and sorts the quads, looks up their textures through the caches in
 * LevelPackageSet, builds a material and transform for each, and writes them to the entity whose
 * HudSprite slot equals the quad's place in the sorted list. Slots that are not needed are hidden,
 * not removed. Cached textures stay in use until empty_caches is called, so that has to happen
 * when the packages behind the image numbers change.
 */
#include "zef/client/present/hud_quads.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "zef/client/app/resources.hpp"
#include "zef/client/settings/glyphs.hpp"
#include "zef/client/hd/package_textures.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/game/hud/draw_list.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

using client::render::BlitMaterial;
using client::render::BlitParams;
using client::render::Vec4;

constexpr float kConsoleWidth = 512.0f;
constexpr float kConsoleHeight = 384.0f;
constexpr float kFullColour = 128.0f;
// Gap in z between neighbouring slots, which keeps the sorted order when quads overlap.
constexpr float kSlotDepthStep = 0.001f;
constexpr std::size_t kFixedFrontPackages = 3;  // STATIC, TITLE, SELECT

// The image takes the high 16 bits and the frame the low 16, so no two pairs share a key: image 2,
// frame 5 gives 0x00020005.
std::uint32_t cache_key(std::uint16_t image, std::uint16_t frame) {
  return (std::uint32_t{image} << 16) | frame;
}

// Finds the package an image number refers to, or null if it is not loaded. Numbers from
// kFrontImageBase up address the front-end packages directly; lower ones go through the level's
// list of names.
const client::LoadedPackage* source_package(const LevelPackageSet& set,
                                            const TextureSources& sources, std::uint16_t image) {
  const auto front = [&](std::size_t i) -> const client::LoadedPackage* {
    // The fixed packages and the further ones form one index range: 0 to 2 are fixed, 3 is the
    // first further one. A fixed index that is not loaded gives null and does not slide into the
    // further list.
    if (i < kFixedFrontPackages) return i < sources.front.size() ? &sources.front[i] : nullptr;
    i -= kFixedFrontPackages;
    return i < sources.further.size() ? &sources.further[i] : nullptr;
  };
  if (image >= kFrontImageBase) return front(image - kFrontImageBase);
  // An image number past the end of the names falls back to STATIC.
  const std::string& name = image < set.names.size() ? set.names[image] : std::string("STATIC");
  if (name == "STATIC") return front(0);
  if (name == "SELECT") return front(2);
  if (sources.store == nullptr) return nullptr;
  if (const std::optional<std::uint64_t> slot = player_slot(name)) {
    if (*slot >= sources.store->characters.size()) return nullptr;
    const auto& character = sources.store->characters[*slot];
    return character ? &character->package : nullptr;
  }
  const auto it = sources.store->packages.find(name);
  return it == sources.store->packages.end() ? nullptr : &it->second;
}

// 128 maps to 1.0, so larger values brighten: 255 gives about 1.99.
Vec4 colour_of(const core::HudColour& c) {
  return {static_cast<float>(c[0]) / kFullColour, static_cast<float>(c[1]) / kFullColour,
          static_cast<float>(c[2]) / kFullColour, static_cast<float>(c[3]) / kFullColour};
}

void hide(engine::World& world, engine::Entity e) {
  if (const engine::Visibility* v = world.get<engine::Visibility>(e);
      v != nullptr && *v != engine::Visibility::kHidden) {
    *world.get_mut<engine::Visibility>(e) = engine::Visibility::kHidden;
  }
}

}  // namespace

// The images must leave the store before the maps are cleared, because the maps hold the handles
// needed to remove them. With a null store just the maps are emptied. The next lookup of a key
// builds its texture again.
void LevelPackageSet::empty_caches(engine::ImageStore* images) {
  if (images != nullptr) {
    for (const Cache* cache : {&plain, &masks, &restyled}) {
      for (const auto& [key, handle] : *cache) {
        if (handle) images->remove(*handle);
      }
    }
  }
  plain.clear();
  masks.clear();
  restyled.clear();
}

// Reads a character slot from names that start with '#'. "#2" and "#+2" give 2; "#", "#x" and a
// number too large for 64 bits give 0. Names without '#' give none, which sends source_package on
// to the named packages.
std::optional<std::uint64_t> player_slot(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  std::string_view rest = name.substr(1);
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty() || !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  std::uint64_t slot = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), slot);
  if (error != std::errc{} || end != rest.data() + rest.size()) return 0;
  return slot;
}

// Returns the texture for one image and frame, loading it on first use. Masks and plain pictures
// have separate caches because the same key can give different pixels in each.
std::optional<engine::ImageHandle> hud_texture(LevelPackageSet& set, const TextureSources& sources,
                                               engine::ImageStore& images, std::uint16_t image,
                                               std::uint16_t frame, bool mask) {
  const std::uint32_t key = cache_key(image, frame);
  LevelPackageSet::Cache& cache = mask ? set.masks : set.plain;
  if (!cache.contains(key)) {
    std::optional<engine::ImageHandle> handle;
    if (const client::LoadedPackage* package = source_package(set, sources, image)) {
      // Masks always read the disc's picture.
      std::optional<engine::ImageAsset> picture = client::package_texture_image(
          package->objects, package->texdefs.records, package->textures, frame, !mask);
      if (picture && !mask && picture->data) {
        const std::string label = client::hd::census::bitmap_label(package->objects, frame);
        if (auto xbox = client::glyphs::restyle_button_glyph(label, picture->width, picture->height,
                                                             *picture->data)) {
          // The restyled picture is stored beside the plain one, so a change of prompt style swaps
          // handles without loading again.
          engine::ImageAsset copy = *picture;
          copy.data = std::move(xbox->pixels);
          set.restyled[key] = images.add(std::move(copy));
        }
      }
      if (picture) handle = images.add(std::move(*picture));
    }
    // A failed lookup is cached as an empty handle too, so a missing picture is not searched for
    // every frame, but neither does it appear until the caches are emptied.
    cache[key] = handle;
  }
  if (!mask && sources.xbox) {
    if (const auto it = set.restyled.find(key); it != set.restyled.end()) return it->second;
  }
  return cache.at(key);
}

std::vector<core::HudItem> sorted_quads(std::span<const core::HudItem> quads) {
  std::vector<core::HudItem> kept;
  for (const core::HudItem& q : quads) {
    // Drops quads that would show nothing: no valid sprite, no area, or a first-corner alpha of 1
    // or less out of 128.
    if (q.sprite.valid != 0 && q.width > 0.0f && q.height > 0.0f && q.colours[0][3] > 1) {
      kept.push_back(q);
    }
  }
  // Larger depths come first and so end up behind. The stable sort keeps submission order for
  // equal depths, and strong_order stays a valid ordering even if a depth is NaN, which a plain
  // comparison would not.
  std::ranges::stable_sort(kept, [](const core::HudItem& a, const core::HudItem& b) {
    return std::strong_order(a.depth, b.depth) > 0;
  });
  return kept;
}

BlitParams blit_params(const core::HudItem& quad, std::uint32_t frame_word) {
  BlitParams p;
  p.crop = {quad.u0, quad.u1, quad.v0, quad.v1};
  if (quad.mask) {
    p.mask_rect = {quad.mask->x, quad.mask->y, quad.mask->width, quad.mask->height};
  }
  if (const auto corners = core::hud::shimmer_colours(quad, frame_word)) {
    p.rgba = colour_of((*corners)[0]);
    // Shimmering quads carry a colour for each corner: the first in rgba, the other three here.
    // The fourth vector is not a corner colour.
    p.corners = {colour_of((*corners)[1]), colour_of((*corners)[2]), colour_of((*corners)[3]),
                 Vec4{1.0f, 0.0f, 0.0f, 0.0f}};
  } else {
    p.rgba = colour_of(quad.colours[0]);
  }
  return p;
}

// Converts from a top-left origin with y down to a centred one with y up, placing the quad by its
// middle. A 100 by 50 quad at (0, 0) gets x = 50 - 256 = -206 and y = 192 - 25 = 167.
engine::Transform quad_transform(const core::HudItem& quad, std::size_t n, float view_width,
                                 std::optional<core::SpriteRef> white) {
  engine::Transform t = engine::Transform::from_translation(engine::Vec3(
      quad.x + quad.width / 2.0f - kConsoleWidth / 2.0f,
      kConsoleHeight / 2.0f - quad.y - quad.height / 2.0f, static_cast<float>(n) * kSlotDepthStep));
  t.scale = engine::Vec3(quad.width, quad.height, 1.0f);
  const bool shows_white =
      white && quad.sprite.image == white->image && quad.sprite.frame == white->frame;
  // A white quad that spans the whole 512 width is stretched to a wider view; otherwise the strips
  // at both sides would stay uncovered. Height is left alone.
  if (view_width > kConsoleWidth && shows_white && quad.x <= 0.0f &&
      quad.x + quad.width >= kConsoleWidth) {
    t.translation.x = 0.0f;
    t.scale.x = view_width;
  }
  return t;
}

void draw_hud_quads(engine::World& world, std::span<const core::HudItem> quads, float view_width,
                    std::optional<core::SpriteRef> white, std::uint32_t frame_word) {
  // A world without the renderer's stores draws nothing.
  if (world.get_resource<engine::ImageStore>() == nullptr ||
      world.get_resource<engine::MeshStore>() == nullptr ||
      world.get_resource<engine::AssetStore<BlitMaterial>>() == nullptr) {
    return;
  }
  const std::vector<core::HudItem> sorted = sorted_quads(quads);
  auto& mesh_slot = world.init_resource<HudQuadMesh>();
  // One unit rectangle serves every quad; its size comes from the transform's scale.
  if (!mesh_slot.mesh) {
    mesh_slot.mesh =
        world.resource_mut<engine::MeshStore>().add(engine::rectangle_mesh(1.0f, 1.0f));
  }
  const engine::MeshHandle mesh = *mesh_slot.mesh;

  // An ordered map, because the leftover slots are found with lower_bound at the end.
  std::map<std::uint64_t, engine::Entity> pool;
  for (auto [e, sprite] : world.query<engine::Entity, const HudSprite&>())
    pool.emplace(sprite.slot, e);

  TextureSources sources;
  if (const FrontEnd* front = world.get_resource<FrontEnd>()) {
    sources.front = front->front_packages;
    sources.further = front->screen_packages;
  }
  sources.store = world.get_resource<PackageStore>();
  if (const PromptStyle* style = world.get_resource<PromptStyle>())
    sources.xbox = style->style == 1;
  auto& set = world.init_resource<LevelPackageSet>();
  auto& images = world.resource_mut<engine::ImageStore>();

  std::vector<std::pair<std::size_t, std::optional<BlitMaterial>>> wanted;
  for (std::size_t n = 0; n < sorted.size(); ++n) {
    const core::HudItem& q = sorted[n];
    BlitMaterial m;
    m.base_texture = hud_texture(set, sources, images, q.sprite.image, q.sprite.frame, false);
    if (!m.base_texture) {
      // A quad without a texture keeps its number, so the quads after it keep their slot and
      // depth.
      wanted.emplace_back(n, std::nullopt);
      continue;
    }
    if (q.mask)
      m.mask_texture = hud_texture(set, sources, images, q.mask->image, q.mask->frame, true);
    m.params = blit_params(q, frame_word);
    wanted.emplace_back(n, std::move(m));
  }

  auto& materials = world.resource_mut<engine::AssetStore<BlitMaterial>>();
  for (auto& [n, material] : wanted) {
    const auto found = pool.find(n);
    const engine::Entity* slot = found == pool.end() ? nullptr : &found->second;
    if (!material) {
      if (slot != nullptr) hide(world, *slot);
      continue;
    }
    const engine::Transform t = quad_transform(sorted[n], n, view_width, white);
    if (slot != nullptr) {
      *world.get_mut<engine::Transform>(*slot) = t;
      if (*world.get<engine::Visibility>(*slot) != engine::Visibility::kInherited) {
        *world.get_mut<engine::Visibility>(*slot) = engine::Visibility::kInherited;
      }
      const auto handle = world.get<engine::MeshMaterial2d<BlitMaterial>>(*slot)->material;
      // Materials are compared first, so an unchanged quad does not touch the store mutably.
      if (const BlitMaterial* present = materials.get(handle);
          present == nullptr || !(*present == *material)) {
        if (BlitMaterial* m = materials.get_mut(handle)) *m = std::move(*material);
      }
    } else {
      const auto handle = materials.add(std::move(*material));
      world.spawn(engine::Mesh2d{mesh}, engine::MeshMaterial2d<BlitMaterial>{handle}, t,
                  engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Mesh2d>(),
                  engine::RenderLayers::layer(kHudLayer), HudSprite{n});
    }
  }
  // If the last frame had eight quads and this one has six, slots 6 and 7 are hidden here and wait
  // for reuse.
  for (auto it = pool.lower_bound(sorted.size()); it != pool.end(); ++it) {
    hide(world, it->second);
  }
}

}  // namespace zef::play
