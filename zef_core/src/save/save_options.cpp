// The console options block, "options.json" in the store folder.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "save_internal.hpp"

namespace zef::core::save {

// The digest covers the raw option bytes, not their hexadecimal text, and load_options checks it
// in the same way.
std::string options_json(const GameOpts& opts) {
  nlohmann::ordered_json j;
  j["format"] = kOptionsFormat;
  j["game_opts_hex"] = hex_encode(opts);
  j["game_opts_sha256"] = sha256(opts);
  j["revision"] = kRevision;
  j["schema"] = kSchema;
  return j.dump(2);
}

Result<void> write_options(const SaveStore& store, std::span<const std::uint8_t> bytes) {
  GameOpts opts{};
  // The exact length is required before the copy, which would otherwise run past the fixed array
  // or leave part of it zero.
  if (bytes.size() != opts.size()) return std::unexpected("GameOpts length");
  std::copy(bytes.begin(), bytes.end(), opts.begin());
  const std::string text = options_json(opts);
  return atomic_write(store.folder() / kOptionsFile, detail::as_bytes(text));
}

// Missing, oversized, malformed and damaged files all give no value, so a caller cannot tell them
// apart. The revision is written to the file but not checked here.
std::optional<GameOpts> load_options(const SaveStore& store) {
  // A valid file is a few hundred bytes; a large one is never read in.
  auto bytes = read_bounded(store.folder() / kOptionsFile, kOptionsSizeLimit, "too large");
  if (!bytes) return std::nullopt;
  // The final false turns exceptions off; bad JSON comes back as a discarded value, tested on the
  // next line.
  const nlohmann::json j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;

  // The pointer leads into j, so it is valid as long as j lives and is unchanged. Null stands for
  // both a missing key and a value that is not a string.
  auto text_of = [&](const char* key) -> const std::string* {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* format = text_of("format");
  if (format == nullptr || *format != kOptionsFormat) return std::nullopt;
  const auto schema = j.find("schema");
  // Unsigned numbers count as integers here, while a fractional form such as 1.0 does not.
  if (schema == j.end() || !schema->is_number_integer() || schema->get<std::int64_t>() != kSchema) {
    return std::nullopt;
  }
  const std::string* hex_text = text_of("game_opts_hex");
  if (hex_text == nullptr) return std::nullopt;
  auto decoded = hex_decode(*hex_text);
  GameOpts opts{};
  if (!decoded || decoded->size() != opts.size()) return std::nullopt;
  const std::string* digest = text_of("game_opts_sha256");
  if (digest == nullptr || *digest != sha256(*decoded)) return std::nullopt;
  std::copy(decoded->begin(), decoded->end(), opts.begin());
  return opts;
}

}  // namespace zef::core::save
