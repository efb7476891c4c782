// Wizard figures: the good wizard of the tower hub (tree "GWIZ") and two
// wizard appearances (tree "WIZARD"), drawn from the first of the level's
// packages that holds their tree. A figure is spawned once, under the
// level's mirror root, when its source first shows and its package is
// loaded; afterwards it is only shown, hidden, moved on the source's matrix
// and posed at the source's row and time. The second appearance fades by
// the source's fade value (0 opaque, 255 invisible).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The root of one wizard figure: its kind, 0 to 2.
struct DuruziRoot {
  std::uint8_t kind = 0;
};

inline constexpr std::size_t kWizardKinds = 3;

// Per kind, the tree its model is found by and the render options of its
// materials (node flag bits, as the tree records take them).
inline constexpr std::array<std::string_view, kWizardKinds> kWizardTrees{"GWIZ", "WIZARD",
                                                                         "WIZARD"};
inline constexpr std::array<std::uint32_t, kWizardKinds> kWizardOptions{0, 0xc00880, 0x881880};

// What the game shows of one figure.
struct WizardSource {
  bool present = false;
  core::Mat4 matrix = core::kIdentity4;  // rows X, Y, Z, position
  std::uint16_t row = 0;
  float time = 0.0f;
  std::int32_t fade = 0;  // kind 2 only
};

// The game's three sources: the tower hub's idle channel while the level
// has its sequences, the hub's message channel while it runs, and the good
// wizard of a boss level while he is on stage.
std::array<WizardSource, kWizardKinds> wizard_sources(const core::Game& game);

struct WizardInputs {
  std::array<WizardSource, kWizardKinds> sources;
  std::span<const std::string> level_packages;  // in search order
  const PackageMap& packages;                   // their trees
  const PackageAssetMap& assets;                // their objects
  client::render::MaterialStore& materials;
  MaterialVariants& variants;
};

void place_wizard_figures(engine::World& world, const WizardInputs& in);

}  // namespace zef::play
