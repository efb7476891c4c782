// Texture animations of a package: its free-standing texture modifiers
// (owner -1) as one TexMods entity whose entries name the animated image and,
// for flipbooks, the frame images. Scrolls and flipbooks are stepped by the
// texture animation system.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/world.hpp"
#include "zef/formats/animation.hpp"

namespace zef::play {

struct TexMod {
  std::optional<std::vector<engine::ImageHandle>> frames;  // flipbooks only
  engine::ImageHandle image{};                             // scrolls
  engine::ImageHandle target{};                            // flipbooks
  std::uint8_t component = 0;                              // scroll: 0 U, 1 V
  std::int32_t period = 0;
  std::int32_t phase = 0;
  std::int16_t count = 0;
  bool operator==(const TexMod&) const = default;
};

struct TexMods {
  std::vector<TexMod> entries;
  std::uint32_t generation = 0;  // the texture filter's settings generation
  // Base image (slot | generation << 32) to the materials that sample it;
  // made at the first update.
  std::optional<std::map<std::uint64_t, std::vector<client::render::MaterialHandle>>> users;
  bool started = false;  // network play: the start step is set
  std::uint64_t start_step = 0;
  std::uint32_t step_counter = 0;
  float clock = 0.0F;  // seconds not yet turned into steps
};

// What one texture animation update runs on: the frame time, and in a
// network game the network step counter instead.
struct TexAnimClock {
  float frame_time = 0.0F;
  bool network = false;
  std::uint64_t network_step = 0;
};

// Advances and applies every TexMods entity: scroll shifts on the users'
// materials, flipbook frames copied whole into their targets. At most four
// 1/30 s steps a frame keep the rest for later; network play runs one step
// per network step.
void animate_textures(engine::World& world, const TexAnimClock& clock, engine::ImageStore& images,
                      client::render::MaterialStore& materials);

struct TexmodTables {
  const std::map<std::string, std::uint16_t>& numbers_by_name;
  const std::map<std::uint16_t, engine::ImageHandle>& images_by_number;
};

// The accepted entries, in modifier order.
std::vector<TexMod> texmod_entries(std::span<const formats::TexmodEntry> modifiers,
                                   const TexmodTables& tables,
                                   std::span<const PackageAssets* const> others);

// Queues one (TexMods, LevelEntity) entity when any entry is accepted.
void spawn_texmods(engine::Commands& commands, std::span<const formats::TexmodEntry> modifiers,
                   const TexmodTables& tables, std::span<const PackageAssets* const> others);

// spawn_texmods for every name of `names` in the map, with the other listed
// packages for name lookups.
void spawn_package_texmods(engine::Commands& commands, const PackageAssetMap& assets,
                           std::span<const std::string> names);

}  // namespace zef::play
