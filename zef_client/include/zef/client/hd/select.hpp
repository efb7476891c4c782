// Which census textures stay as they are (effects, skies), each with its
// reason; every other texture is upscaled.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "zef/client/hd/cache.hpp"
#include "zef/client/hd/census.hpp"

namespace zef::client::hd::select {

// The upper-cased labels of the kept records.
std::set<std::string> kept_labels(std::span<const census::TextureRecord> records,
                                  const std::map<std::string, generate::Keep>& kept);

}  // namespace zef::client::hd::select

namespace zef::client::hd::generate {

// The kept textures by key. `effect_names` join the fixed effect tree names.
std::map<std::string, Keep> select_textures(std::span<const census::TextureRecord> records,
                                            std::span<const std::string> effect_names);

}  // namespace zef::client::hd::generate
