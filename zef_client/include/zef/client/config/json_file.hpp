// Whole JSON documents read through the bounded reader.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zef/client/config/paths.hpp"

namespace zef::client {

// Parses one JSON value; the error is the parser's text.
std::expected<nlohmann::json, FileError> parse_json(std::string_view text);

// Reads the file with `read_file_bounded` and parses it; a parse error reads
// "PATH is not valid JSON (the parser's text)".
std::expected<nlohmann::json, FileError> read_json_file(const std::filesystem::path& path);

// The parse error of a JSON file, as `read_json_file` gives it.
FileError json_file_error(const std::filesystem::path& path, std::string_view parser_text);

// Equality that keeps the kinds of numbers apart: 1, -1 and 1.0 are three
// different kinds, and a number never equals a number of another kind.
bool same_json(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace zef::client
