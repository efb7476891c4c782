/*
 * Turns effect and clip descriptions into JSON, and core effect sources into the client's own
 * variant. visual_class_data does that conversion, after which to_json writes the held alternative
 * as an object with a single key naming it, so a reader can tell the alternatives apart.
 */
#include "zef/client/config/records.hpp"

#include <type_traits>

namespace zef::client {

using nlohmann::json;

json EffectHeader::to_json() const {
  return json{{"frames", frames},
              {"repeat", repeat},
              {"source", source},
              {"timing", timing},
              {"tree", tree}};
}

json VisualClassData::to_json() const {
  return std::visit(
      [](const auto& v) -> json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Missile>) {
          return json{{"Missile", json{{"player", v.player}}}};
        } else if constexpr (std::is_same_v<V, Header>) {
          return json{{"Header", v.header}};
        } else if constexpr (std::is_same_v<V, EnemyMissile>) {
          return json{{"EnemyMissile", json{{"kind", v.kind}, {"t", v.t}}}};
        } else if constexpr (std::is_same_v<V, Familiar>) {
          return json{{"Familiar", json{{"phoenix", v.phoenix}, {"player", v.player}}}};
        } else {
          // The last branch takes whatever the earlier tests did not, so a new alternative needs
          // its own test above it.
          return json{{"Tree", v.header.to_json()}};
        }
      },
      source);
}

VisualClassData visual_class_data(const core::EffectSourceRef& source) {
  return std::visit(
      [](const auto& s) -> VisualClassData {
        using S = std::decay_t<decltype(s)>;
        // Only a tree is rebuilt, with its frames and timing narrowed to 16 bits; the other
        // alternatives pass through as the same type.
        if constexpr (std::is_same_v<S, core::effect_source::Tree>) {
          return {VisualClassData::Tree{
              EffectHeader{s.source, s.tree, static_cast<std::int16_t>(s.frames),
                           static_cast<std::int16_t>(s.timing), s.repeat}}};
        } else {
          return {s};
        }
      },
      source);
}

json ClipHeader::to_json() const {
  return json{{"frames", frames},
              {"repeat", repeat},
              {"root_transfer_flags", root_transfer_flags},
              {"timing_factor", timing_factor}};
}

json clip_headers_to_json(std::span<const ClipHeader> clips) {
  // Starting from an explicit array makes an empty span come out as [] and not null.
  json out = json::array();
  for (const ClipHeader& clip : clips) out.push_back(clip.to_json());
  return out;
}

}  // namespace zef::client
