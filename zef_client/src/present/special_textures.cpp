/*
 * Steps a repeating texture animation by the play update counter and files the current image as a
 * replacement texture for entities that carry a SpecialTexmod. The phase is advanced first, then
 * turned into an image through the package's name and number tables. One SpecialPhase serves all
 * entities, so for a new counter value the first row of the query moves it and later rows reuse
 * the result.
 */
#include "zef/client/present/special_textures.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "zef/client/scene/player_rig.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {

void advance_special_phase(SpecialPhase& state, std::uint64_t counter, std::uint32_t period,
                           std::uint32_t frames) {
  if (counter == state.counter) return;
  // A zero period or frame count is taken as 1, which keeps the divisions and the remainder
  // defined.
  const std::uint64_t h = std::max<std::uint64_t>(period, 1);
  const std::uint64_t l = std::max<std::uint64_t>(frames, 1);
  // Counts period boundaries passed, not updates: with period 4, 3 frames, phase 2 and the counter
  // going from 6 to 13, this is 3 + 2 - 1 = 4 and the phase becomes 1. A counter that went back
  // adds nothing, since min makes both quotients equal.
  const std::uint64_t crossed = counter / h + state.phase - std::min(counter, state.counter) / h;
  state.phase = static_cast<std::uint32_t>(crossed % l);
  state.counter = counter;
}

std::optional<engine::ImageHandle> special_texture(const PackageAssetMap& packages,
                                                   const std::string& package,
                                                   const std::string& first_name,
                                                   std::uint32_t phase) {
  const auto assets = packages.packages.find(package);
  if (assets == packages.packages.end()) return std::nullopt;
  const auto first = assets->second.numbers_by_name.find(first_name);
  if (first == assets->second.numbers_by_name.end()) return std::nullopt;
  // Frames are numbered consecutively from the named texture and wrap at 16 bits: 65535 with phase
  // 1 looks up 0.
  const auto index = static_cast<std::uint16_t>((first->second + phase) % 65536U);
  const auto image = assets->second.images_by_number.find(index);
  if (image == assets->second.images_by_number.end()) return std::nullopt;
  return image->second;
}

void file_special_textures(engine::World& world, SpecialPhase& state) {
  const PlayState* play = world.get_resource<PlayState>();
  const auto* packages = world.get_resource<PackageAssetMap>();
  if (play == nullptr || packages == nullptr || world.get_resource<LookOverrides>() == nullptr) {
    return;
  }
  std::vector<std::pair<engine::Entity, engine::ImageHandle>> shown;
  for (auto [e, texmod] : world.query<engine::Entity, const SpecialTexmod&>()) {
    advance_special_phase(state, play->update_counter, texmod.period, texmod.frame_count);
    if (packages->packages.empty()) continue;
    if (auto image = special_texture(*packages, texmod.package, texmod.texture, state.phase)) {
      shown.emplace_back(e, *image);
    }
  }
  if (shown.empty()) return;
  auto& looks = world.get_resource_mut<LookOverrides>()->entries;
  for (const auto& [e, image] : shown) looks[e].replacement_texture = image;
}

}  // namespace zef::play
