// The HD texture census's records: one per distinct texture, with the
// places that use it, and their JSON form.
//
// Sources and uses are ordered sets (strings bytewise, a proper prefix
// first; uses field by field). JSON objects list their keys in byte order.
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace zef::client::hd::census {

enum class UseKind : std::uint8_t { World = 0, Tree = 1, Particle = 2, Frame = 3, Hud = 4 };

// "World", "Tree", "Particle", "Frame" or "Hud".
const char* use_kind_name(UseKind kind);

struct TextureUse {
  UseKind kind = UseKind::World;
  std::uint32_t flags = 0;
  std::string package;
  std::string who;
  bool lightmapped = false;
  std::int32_t radius = 0;
  auto operator<=>(const TextureUse&) const = default;
  bool operator==(const TextureUse&) const = default;
};

struct TextureRecord {
  std::string name;
  std::string label;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t flags = 0;
  std::uint8_t class_ = 0;  // "class"
  bool hud_only = false;
  std::set<std::pair<std::string, std::uint16_t>> sources;
  std::set<TextureUse> uses;
  bool operator==(const TextureRecord&) const = default;
};

nlohmann::json to_json(const TextureUse& use);
nlohmann::json to_json(const TextureRecord& record);
// The census result: one object per record, in order.
nlohmann::json to_json(std::span<const TextureRecord> records);

}  // namespace zef::client::hd::census
