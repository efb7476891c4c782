// Readers and writers of the start-state document's records.
//
// The start-state document is a JSON value tree that the level start edits
// and then reads into the core's `StartState`. Every typed record of the
// client is read by the same rules: an object (keys in the tree's ascending
// order, keys that name no field skipped, then the first missing field
// without a default in declaration order) or an array in field order (a
// short array lets trailing defaulted fields take their default). Integers
// are range-checked and never taken from floats; any number reads as an f32.
// Byte strings are two hexadecimal digits per byte. Each failure is one
// error text ("missing field `x`", "invalid type: ..., expected ...",
// "invalid value: ...", "invalid length ..."); no partial record is
// returned. Writers give objects whose floats hold exactly the f32's value
// (a non-finite one becomes null, which the readers refuse).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/core/game/state/start_state.hpp"

namespace zef::client {

template <class T>
using JsonRead = std::expected<T, std::string>;

JsonRead<core::StartState> start_state_from_json(const nlohmann::json& value);
JsonRead<core::StartExtra> start_extra_from_json(const nlohmann::json& value);
JsonRead<core::StartCamera> start_camera_from_json(const nlohmann::json& value);
JsonRead<core::EnemyLoad> enemy_load_from_json(const nlohmann::json& value);
JsonRead<core::ClassData> class_data_from_json(const nlohmann::json& value);
JsonRead<core::Globals> globals_from_json(const nlohmann::json& value);
JsonRead<core::Transmitter> transmitter_from_json(const nlohmann::json& value);

// All seven keys, also the empty sfxx, damg and sfx_trees.
nlohmann::json class_data_to_json(const core::ClassData& data);
nlohmann::json transmitter_to_json(const core::Transmitter& transmitter);
nlohmann::json transmitters_to_json(std::span<const core::Transmitter> transmitters);

// The record's fields as an object; with `required_only` the fields that
// have a default are left out.
nlohmann::json globals_to_json(const core::Globals& globals, bool required_only = false);
nlohmann::json start_extra_to_json(const core::StartExtra& extra);
nlohmann::json start_camera_to_json(const core::StartCamera& camera);
nlohmann::json enemy_load_to_json(const core::EnemyLoad& load);

// "odd hex length", "invalid digit found in string"; "" gives no bytes.
JsonRead<std::vector<std::uint8_t>> hex_bytes_from_json(const nlohmann::json& value);
// Lower-case, two digits per byte.
nlohmann::json hex_bytes_to_json(std::span<const std::uint8_t> bytes);

// The found-value text of the error messages ("integer `5`", "map", ...).
std::string json_found(const nlohmann::json& value);

}  // namespace zef::client
