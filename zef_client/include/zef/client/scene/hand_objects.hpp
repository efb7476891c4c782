// What a player holds or wears: the glowing hold effect on the weapon, the
// power-up attachments of the left hand, the head and the right hand, the
// "IT" sign, the weapon-trail copies with their fade, and whether the held
// weapon shows. Each system rebuilds an entity's children only when the
// wanted model changes and writes a visibility only when it differs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/slot_models.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// One slot's attachment: the model (none for nothing) and the node flags
// its parts are spawned with.
struct Attachment {
  std::optional<std::string_view> model;
  std::uint32_t flags = 0;
  bool operator==(const Attachment&) const = default;
};

// The left hand's, the head's and the right hand's attachment of a player
// (0..3; others are program faults).
std::array<Attachment, 3> powerup_attachment(const core::Game& game, std::uint64_t player);

// The hold effect's tier of an experience level: level / 10 within 0..9.
std::int32_t hold_tier(std::int32_t level);

// Whether the quest item holds the player's right hand.
bool quest_item_in_hand(const core::Game& game, std::uint64_t player);

// The hold effect wanted for a player: "WEAP_HOLD_<kind>:<tier>", none for
// a busy right hand, a kind above 4 or an empty kind name.
std::optional<std::string> hold_key(const core::Game& game, std::uint64_t player);

// A trail copy's opacity: trunc((255 - clamp(fade)) x 0.5019608) / 128 x base.
float trail_alpha(std::int32_t fade, float base);

// The three f32 from byte `at` of a class record, each 0 where the record
// ends before it.
std::array<float, 3> vec3_at(std::span<const std::uint8_t> bytes, std::size_t at);

// What the model systems read and spawn with.
struct HoldInputs {
  const core::Game& game;
  const PackageMap& packages;
  const PackageAssetMap& assets;
  const PlayerCharacters& characters;
  std::span<const std::string> active;  // the active package set
  std::span<const std::uint8_t, 4> weapon_hidden;
};

void place_hold_effects(engine::World& world, const HoldInputs& in, SpawnStores stores);
void place_hand_objects(engine::World& world, const HoldInputs& in, SpawnStores stores);
void place_it_signs(engine::World& world, const HoldInputs& in, SpawnStores stores);
// Trail copies placed, trail parts faded, held weapons shown or hidden.
void place_trails_and_weapons(engine::World& world, const HoldInputs& in,
                              client::render::MaterialStore& materials);

}  // namespace zef::play
