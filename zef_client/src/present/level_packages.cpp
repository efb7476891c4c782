/*
 * Gathers the packages and fonts the HUD needs and installs them into the game.
 * bind_level_packages drives the work: it builds an ordered name list, resolves the names to
 * packages, loads the fonts through a reader, runs the setup step and reports missing panels. It
 * then stores the names in LevelPackageSet and empties that set's caches. The second overload
 * supplies a reader backed by the front end's catalog and sends messages to standard error.
 */
#include "zef/client/present/level_packages.hpp"

#include <algorithm>
#include <iostream>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zef/base/fault.hpp"
#include "zef/client/app/front_end.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/session/session_helpers.hpp"
#include "zef/core/game/hud/panels.hpp"

namespace zef::play {
namespace {

// An index, so the front end must hold at least three packages before it is used.
constexpr std::size_t kSelectPackage = 2;  // of the front end's packages

}  // namespace

// The name carries the slot number, not a running count: with slots 0 and 2 filled the result is
// "#0" and "#2". Resolving depends on that to find the slot again.
std::vector<std::string> player_package_names(const PackageStore& store) {
  std::vector<std::string> names;
  for (std::size_t slot = 0; slot < store.characters.size(); ++slot) {
    if (store.characters[slot]) names.push_back(fmt::format("#{}", slot));
  }
  return names;
}

// The order is STATIC, players, level packages, SELECT. Names are listed when the store holds
// them, except SELECT, which is appended in any case and needs a package from the caller when it
// is resolved.
std::vector<std::string> bound_package_names(std::span<const std::string> level_packages,
                                             const PackageStore& store) {
  std::vector<std::string> names;
  if (store.packages.contains("STATIC")) names.emplace_back("STATIC");
  std::ranges::move(player_package_names(store), std::back_inserter(names));
  for (const std::string& name : level_packages) {
    // STATIC already has its place at the front, so a level that lists it does not bind it twice.
    if (name != "STATIC" && store.packages.contains(name)) names.push_back(name);
  }
  names.emplace_back("SELECT");
  return names;
}

// The results hold pointers into store and select, so both must outlive the returned vector and
// stay unchanged while it is used.
std::vector<BoundPackage> resolve_package_names(std::span<const std::string> names,
                                                const PackageStore& store,
                                                const client::LoadedPackage& select) {
  std::vector<BoundPackage> bound;
  for (const std::string& name : names) {
    const client::LoadedPackage* package = nullptr;
    // A slot name is settled here: an empty or out-of-range slot leaves the pointer null for the
    // assertion below and is not looked up among the named packages.
    if (const std::optional<std::uint64_t> slot = player_slot(name)) {
      if (*slot < store.characters.size() && store.characters[*slot]) {
        package = &store.characters[*slot]->package;
      }
    } else if (name == "SELECT") {
      package = &select;
    } else if (const auto it = store.packages.find(name); it != store.packages.end()) {
      package = &it->second;
    }
    // Callers must pass names that exist in the store they pass along; bound_package_names builds
    // its list to meet this.
    ZEF_ASSERT(package != nullptr, "bound package name without a package: " + name);
    bound.push_back({name, package});
  }
  return bound;
}

// Returns one entry per name in the same order. A font that cannot be read or parsed becomes
// nullopt instead of being dropped, so positions still match the name list.
std::vector<std::optional<formats::FntFont>> load_hud_fonts(std::span<const std::string> names,
                                                            const PackageReader& read,
                                                            std::ostream& err) {
  std::vector<std::optional<formats::FntFont>> fonts;
  for (const std::string& name : names) {
    auto bytes = read("FONTS/" + name + ".FNT");
    std::optional<std::string> error;
    if (!bytes) {
      error = std::move(bytes.error());
    } else if (auto font = formats::objects::parse_font(*bytes)) {
      fonts.emplace_back(std::move(*font));
      // Skips the report, so the code after the branches runs only when error has been set.
      continue;
    } else {
      error = font.error().display();
    }
    err << "font " << name << ": " << *error << '\n';
    fonts.emplace_back(std::nullopt);
  }
  return fonts;
}

// Returns nullopt when there is nothing to print. For the names A and B the line ends in ["A",
// "B"].
std::optional<std::string> missing_panels_line(std::span<const std::string> missing) {
  if (missing.empty()) return std::nullopt;
  std::vector<std::string> quoted;
  for (const std::string& name : missing) quoted.push_back(fmt::format("\"{}\"", name));
  return fmt::format("panel textures not found: [{}]", fmt::join(quoted, ", "));
}

// Copies the input into the forms the install functions take and returns the sprites they recorded
// as missing. Without a PlayState nothing is installed and the empty result reads as nothing
// missing.
std::vector<std::string> core_hud_setup(engine::World& world, const HudSetupInput& input) {
  PlayState* play = world.get_resource_mut<PlayState>();
  if (play == nullptr) return {};
  std::vector<core::HudImage> images;
  for (const BoundPackage& bound : input.packages) {
    images.push_back(hud_image_from_package(bound.name, *bound.package));
  }
  std::vector<formats::FntFont> fonts;
  for (const std::optional<formats::FntFont>& font : input.fonts) {
    // A failed font is replaced by a default one, which keeps the indices of the fonts after it.
    fonts.push_back(font.value_or(formats::FntFont{}));
  }
  std::optional<formats::TextRom> text;
  if (const FrontEnd* front = world.get_resource<FrontEnd>()) text = front->hud.text;
  const auto install = input.in_level ? core::hud::install_assets : core::hud::install_front_assets;
  install(play->game, std::move(images), std::move(fonts), std::move(text));
  // Read after the install call, since the result must reflect that call; as a std::set it yields
  // the names sorted and without repeats.
  const std::set<std::string>& missing = play->game.hud.missing_sprites;
  return {missing.begin(), missing.end()};
}

void bind_level_packages(engine::World& world, bool in_level, const PackageReader& read,
                         std::ostream& err, const HudSetup& setup) {
  // Stands in when the world has no store, so the steps below need no null checks. It is declared
  // at function scope because bound keeps pointers into whichever store is used.
  const PackageStore empty_store;
  const PackageStore* store = world.get_resource<PackageStore>();
  if (store == nullptr) store = &empty_store;
  std::vector<std::string> level_packages;
  // The level index may lie past the end of the list; then no level packages are added and the
  // shared ones are still bound.
  if (const LevelSession* session = world.get_resource<LevelSession>();
      session != nullptr && session->level < session->levels.size()) {
    const LevelEntry& entry = session->levels[session->level];
    level_packages = level_package_names(entry.items, entry.monsters, entry.critters);
  }
  std::vector<std::string> names = bound_package_names(level_packages, *store);

  const FrontEnd* front = world.get_resource<FrontEnd>();
  // Gives SELECT something to resolve to when the front end or its package is absent. Without it
  // the assertion in resolve_package_names could not hold for that name.
  static const client::LoadedPackage no_package;
  const client::LoadedPackage& select =
      front != nullptr && front->front_packages.size() > kSelectPackage
          ? front->front_packages[kSelectPackage]
          : no_package;
  const std::vector<BoundPackage> bound = resolve_package_names(names, *store, select);

  std::vector<std::string> font_names;
  // Font names come from the HUD tables; until those exist the list is empty and no font is read.
  if (const PlayState* play = world.get_resource<PlayState>();
      play != nullptr && play->game.hud.tables) {
    font_names = play->game.hud.tables->font_desc;
  }
  const auto fonts = load_hud_fonts(font_names, read, err);
  const std::vector<std::string> missing = setup(world, {bound, fonts, in_level});
  if (auto line = missing_panels_line(missing)) err << *line << '\n';

  auto& set = world.init_resource<LevelPackageSet>();
  // Moved only here, after resolving has finished reading the list.
  set.names = std::move(names);
  set.empty_caches(world.get_resource_mut<engine::ImageStore>());
}

void bind_level_packages(engine::World& world, bool in_level) {
  const FrontEnd* front = world.get_resource<FrontEnd>();
  const client::CatalogIndex* catalog = front != nullptr ? &front->catalog : nullptr;
  // The reader holds a bare pointer into the FrontEnd resource, so it is used only within this
  // call. With no front end each read fails, and load_hud_fonts reports that for each font.
  const PackageReader read =
      [catalog](std::string_view label) -> std::expected<std::vector<std::uint8_t>, std::string> {
    if (catalog == nullptr) return std::unexpected("no front end");
    auto bytes = client::read_package(*catalog, label);
    if (!bytes) return std::unexpected(std::move(bytes.error().message));
    return std::move(*bytes);
  };
  bind_level_packages(world, in_level, read, std::cerr);
}

}  // namespace zef::play
