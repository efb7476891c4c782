/*
 * Turns census records into JSON by nesting: the list calls the record version, which calls the
 * one for a single use. Arrays and objects are created explicitly, so an empty list is written as
 * [] and not as null. The library's default object sorts its keys, so the order of the assignments
 * does not affect the output.
 */
#include "zef/client/hd/census.hpp"

namespace zef::client::hd::census {

const char* use_kind_name(UseKind kind) {
  switch (kind) {
    case UseKind::World:
      return "World";
    case UseKind::Tree:
      return "Tree";
    case UseKind::Particle:
      return "Particle";
    case UseKind::Frame:
      return "Frame";
    case UseKind::Hud:
      return "Hud";
  }
  // Reached only by a value outside the enumeration; such a use is reported as "World".
  return "World";
}

nlohmann::json to_json(const TextureUse& use) {
  nlohmann::json object = nlohmann::json::object();
  object["kind"] = use_kind_name(use.kind);
  object["flags"] = use.flags;
  object["package"] = use.package;
  object["who"] = use.who;
  object["lightmapped"] = use.lightmapped;
  object["radius"] = use.radius;
  return object;
}

nlohmann::json to_json(const TextureRecord& record) {
  nlohmann::json sources = nlohmann::json::array();
  for (const auto& [source, number] : record.sources) {
    // Each source becomes a two-element array, such as ["PACK", 12], not an object.
    sources.push_back(nlohmann::json::array({source, number}));
  }
  nlohmann::json uses = nlohmann::json::array();
  for (const TextureUse& use : record.uses) uses.push_back(to_json(use));
  nlohmann::json object = nlohmann::json::object();
  object["name"] = record.name;
  object["label"] = record.label;
  object["width"] = record.width;
  object["height"] = record.height;
  object["flags"] = record.flags;
  object["class"] = record.class_;
  object["hud_only"] = record.hud_only;
  object["sources"] = std::move(sources);
  object["uses"] = std::move(uses);
  return object;
}

nlohmann::json to_json(std::span<const TextureRecord> records) {
  nlohmann::json array = nlohmann::json::array();
  for (const TextureRecord& record : records) array.push_back(to_json(record));
  return array;
}

}  // namespace zef::client::hd::census
