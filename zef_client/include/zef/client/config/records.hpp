// Effect source and animation clip records as the test dumps write them.
//
// What an effect slot shows (`VisualClassData`), the effect header it may
// carry, and the timing record of one animation clip. They are written only:
// each writer gives a JSON object whose keys are in ascending order, with
// integers as integer numbers that keep their sign and booleans as booleans.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include <nlohmann/json.hpp>

#include "zef/core/game/effects/effects.hpp"

namespace zef::client {

struct EffectHeader {
  std::uint8_t source = 0;
  std::uint64_t tree = 0;
  std::int16_t frames = 0;
  std::int16_t timing = 0;
  std::uint16_t repeat = 0;
  bool operator==(const EffectHeader&) const = default;

  // {"frames", "repeat", "source", "timing", "tree"}
  nlohmann::json to_json() const;
};

// What an effect slot shows: one of five sources; the first four are the
// game's own effect sources.
struct VisualClassData {
  using Missile = core::effect_source::Missile;
  using Header = core::effect_source::Header;  // the number of an effect header
  using EnemyMissile = core::effect_source::EnemyMissile;
  using Familiar = core::effect_source::Familiar;
  struct Tree {
    EffectHeader header;
    bool operator==(const Tree&) const = default;
  };

  std::variant<Missile, Header, EnemyMissile, Familiar, Tree> source;
  bool operator==(const VisualClassData&) const = default;

  // An object with one key, the variant's name: {"Header": 7},
  // {"EnemyMissile": {"kind": 3, "t": -1}}, {"Tree": {...}}.
  nlohmann::json to_json() const;
};

// What an effect of the game's effect table shows: its source, a tree with
// its header fields.
VisualClassData visual_class_data(const core::EffectSourceRef& source);

// The timing record of one animation clip.
struct ClipHeader {
  std::int16_t frames = 0;
  std::int16_t timing_factor = 0;
  std::uint16_t repeat = 0;
  std::uint16_t root_transfer_flags = 0;
  bool operator==(const ClipHeader&) const = default;

  // {"frames", "repeat", "root_transfer_flags", "timing_factor"}
  nlohmann::json to_json() const;
};

// The clips' objects in list order; an empty list gives an empty array.
nlohmann::json clip_headers_to_json(std::span<const ClipHeader> clips);

}  // namespace zef::client
