/*
 * Parses JSON from text or a file, turning the library's exceptions into FileError values, and
 * compares documents strictly. read_json_file passes a read failure on as it came, but rewords a
 * parse failure so that it names the file.
 */
#include "zef/client/config/json_file.hpp"

#include <string>

#include "zef/base/platform.hpp"

namespace zef::client {

std::expected<nlohmann::json, FileError> parse_json(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(FileError{e.what()});
  }
}

std::expected<nlohmann::json, FileError> read_json_file(const std::filesystem::path& path) {
  auto bytes = read_file_bounded(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto document =
      parse_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!document) return std::unexpected(json_file_error(path, document.error().message));
  return document;
}

FileError json_file_error(const std::filesystem::path& path, std::string_view parser_text) {
  // The parser's own tag ("[json.exception.parse_error.101] ") means nothing to a player.
  if (parser_text.starts_with("[json.exception.")) {
    // Cuts through the first "] ", so "[json.exception.parse_error.101] parse error" leaves "parse
    // error"; a text without that ending stays whole.
    const auto end = parser_text.find("] ");
    if (end != std::string_view::npos) parser_text.remove_prefix(end + 2);
  }
  return FileError{shown_path(path) + " is not valid JSON (" + std::string(parser_text) + ")"};
}

bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  // Comparing types first makes 1 and 1.0 differ at any depth, though the library's own == treats
  // them as equal.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !same_json(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace zef::client
