// The HD texture census over a whole archive: every package's textures
// decoded and named by their texture key, one record per distinct texture,
// with the places that use it (world nodes, animation trees, particle
// systems, texture animation frames, HUD screens).
//
// Packages that do not load are passed over, and so is a world whose node
// graph is rejected; the census itself never fails. The research report is
// the census with the selection as one JSON document.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/config/catalog.hpp"
#include "zef/client/hd/census.hpp"

namespace zef::client::hd::census {

// 0: every alpha is 128 or more; 1: else every alpha is 0, 1 or 128 or
// more; 2: some alpha lies in 2..127. A partial texel at the end is ignored.
std::uint8_t alpha_class(std::span<const std::uint8_t> pixels);

// A world node's radius as a use's: rounded half away from zero, saturated
// at the i32 range, NaN as 0.
std::int32_t use_radius(float radius);

// The records in ascending key order. `presets` are the executable's
// particle presets ("preset_list").
std::vector<TextureRecord> run(const CatalogIndex& catalog, std::span<const std::uint8_t> presets);

// The report object: "effect_info", "entries", "keep", "scope", "seconds",
// "texels" and "textures".
nlohmann::json research_report(const CatalogIndex& catalog, std::span<const std::uint8_t> presets,
                               std::span<const std::string> effect_names);

// The report written to `path`; the error is the write's.
std::expected<void, std::string> write_research_report(const CatalogIndex& catalog,
                                                       std::span<const std::uint8_t> presets,
                                                       std::span<const std::string> effect_names,
                                                       const std::filesystem::path& path);

}  // namespace zef::client::hd::census
