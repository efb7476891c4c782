// The items a sample level places, in any record type with a name, a kind
// and subtype, a spot, an instance record, a colour and a size (and, when
// it has them, a definition's own patches and a placed flag): their
// definitions in order of first use, the world's records and the package's
// models.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/model_package.hpp"
#include "zef/testkit/world_builder.hpp"

namespace zef::testkit::placed {

// The items' definitions in order of first use, each named once.
template <typename Item>
std::vector<const Item*> definitions(std::span<const Item> items) {
  std::vector<const Item*> defs;
  for (const Item& item : items) {
    if (std::ranges::none_of(
            defs, [&](const Item* d) { return std::string_view(d->name) == item.name; })) {
      defs.push_back(&item);
    }
  }
  return defs;
}

// The place of the definition of `name` among the items' definitions.
template <typename Item>
std::size_t definition_of(std::span<const Item> items, std::string_view name) {
  const std::vector<const Item*> defs = definitions(items);
  const auto d =
      std::ranges::find_if(defs, [&](const Item* p) { return std::string_view(p->name) == name; });
  ZEF_ASSERT(d != defs.end(), "no definition " + std::string(name));
  return static_cast<std::size_t>(d - defs.begin());
}

// Each definition collides as an upright cylinder of its model's size: its
// height is the record's float at 16, its own patches follow.
template <typename Item>
void add_definitions(WorldBuilder& world, std::span<const Item> items) {
  constexpr std::uint32_t kCylinder = 1;
  constexpr std::size_t kHeight = 16;
  for (const Item* d : definitions(items)) {
    std::vector<BytePatch> patches = {BytePatch::f32(kHeight, d->height)};
    if constexpr (requires { d->def; }) patches.insert(patches.end(), d->def.begin(), d->def.end());
    world.item_def({.name = d->name,
                    .kind = d->kind,
                    .subtype = d->subtype,
                    .shape = kCylinder,
                    .radius = d->half,
                    .patches = std::move(patches)});
  }
}

// The placed items' instances: the items' definition k is the world's
// definition `first` + k.
template <typename Item>
void add_instances(WorldBuilder& world, std::span<const Item> items, std::size_t first) {
  for (const Item& item : items) {
    if constexpr (requires { item.placed; }) {
      if (!item.placed) continue;
    }
    WorldItemInstanceFields fields;
    fields.def_index = static_cast<std::uint16_t>(first + definition_of(items, item.name));
    fields.first_vector = {item.at.x, item.at.y, item.at.z};
    fields.patches = item.record;
    world.item_instance(std::move(fields));
  }
}

// A model per definition, which the game finds among the level's meshes:
// crossed quads in its colour, edged in `edge` (half the colour when none).
template <typename Item>
void add_models(ModelPackageBuilder& b, std::span<const Item> items,
                std::optional<Rgba> edge = std::nullopt) {
  for (const Item* d : definitions(items)) {
    const Rgba half = {static_cast<std::uint8_t>(d->colour[0] / 2),
                       static_cast<std::uint8_t>(d->colour[1] / 2),
                       static_cast<std::uint8_t>(d->colour[2] / 2), 0x80};
    const std::uint16_t t =
        b.texture(std::string(d->name) + "_SKIN", d->colour, edge.value_or(half));
    b.object(d->name, crossed(d->half, 0.0F, d->height, t));
  }
}

}  // namespace zef::testkit::placed
