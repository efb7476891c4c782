/*
 * Reads and writes the JSON documents that describe the supported disc, its archive catalog and an
 * extraction. Parsing reports failures as values with the JSON library's own text. The profile and
 * catalog readers check the type of what they use and skip malformed records, so callers get plain
 * structs and maps. The writers replace invalid UTF-8 instead of failing, and manifest_text fixes
 * the order of its keys.
 */
#include "zef/install/reference.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "file_io.hpp"
#include "zef/base/platform.hpp"

namespace zef::install::install {

namespace {

using nlohmann::json;

// Builds the document like nlohmann's own DOM parser, without exceptions,
// and keeps the reader's error text.
class RecordingParser {
 public:
  // The false turns off the DOM parser's exceptions. dom_ writes straight into result, which must
  // therefore outlive this parser.
  explicit RecordingParser(json& result) : dom_(result, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(json::string_t& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  // Without exceptions the DOM parser drops the text of ex, so it is copied here first. The
  // forwarded call returns false, which ends the parse.
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& ex) {
    message_ = ex.what();
    return dom_.parse_error(position, token, ex);
  }

  const std::string& message() const { return message_; }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::string message_;
};

}  // namespace

ImportResult<nlohmann::json> parse_json(std::string_view text) {
  json result;
  RecordingParser parser(result);
  // The last two arguments demand that the whole text is one document and refuse comments, so "{}
  // x" fails although "{}" alone is valid.
  const bool ok = json::sax_parse(text.begin(), text.end(), &parser,
                                  nlohmann::detail::input_format_t::json, true, false);
  if (!ok) {
    // The fixed text covers a parse that stops without parse_error having been called.
    return import_error(parser.message().empty() ? std::string("JSON parse error")
                                                 : parser.message());
  }
  return result;
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  const auto fd = file_io::open_for_reading(path);
  if (!fd) return std::unexpected(fd.error());
  std::string text;
  std::array<std::uint8_t, 65'536> buffer;
  while (true) {
    // A read may return fewer bytes than asked for without being at the end, so only a count of 0
    // ends the loop.
    const auto n = read_some(fd->get(), buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  return text;
}

// Read failures carry the path in their text. Parse failures are passed on as they come, without
// it.
ImportResult<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  const auto text = read_whole_file(path);
  if (!text) return import_error(path_to_utf8(path) + ": " + text.error());
  return parse_json(*text);
}

// The library stores a parsed 5 as unsigned, but a value set from a signed int as signed, so both
// forms are accepted. -1, 5.0 and "5" give nullopt.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// A record counts only if "path", "sha256", "size" and "use" are all there with the right types;
// others are skipped without a message. A profile without a "files" array gives an empty list,
// which check_disc then reports as having no executable.
std::vector<DiscFile> disc_file_list(const SupportedDiscProfile& profile) {
  std::vector<DiscFile> files;
  if (!profile.is_object()) return files;
  const auto list = profile.find("files");
  if (list == profile.end() || !list->is_array()) return files;
  for (const json& record : *list) {
    if (!record.is_object()) continue;
    const auto path = record.find("path");
    const auto sha256 = record.find("sha256");
    const auto size = record.find("size");
    const auto use = record.find("use");
    if (path == record.end() || sha256 == record.end() || size == record.end() ||
        use == record.end()) {
      continue;
    }
    const std::optional<std::uint64_t> bytes = non_negative_integer(*size);
    if (!path->is_string() || !sha256->is_string() || !use->is_string() || !bytes) continue;
    files.push_back(
        {path->get<std::string>(), sha256->get<std::string>(), *bytes, use->get<std::string>()});
  }
  return files;
}

// Accepts relative paths with "/" between non-empty components. "DATA/A.BIN" passes; "/A", "A/",
// "A//B", "../A" and "C:A" do not. verify_install relies on this before it joins a listed path to
// the data folder.
bool is_plain_disc_path(std::string_view path) {
  if (path.empty()) return false;
  for (const char c : path) {
    // Where char is signed, bytes from 0x80 up are negative and would fall under the 0x20 test,
    // refusing UTF-8 names. The cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == ':') return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // For the last component slash is npos, and substr cuts the oversized count to the end of the
    // text.
    const std::string_view component = path.substr(start, slash - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

namespace {

// The fallback stands in for a missing key, a value that is not a string, or a document that is
// not an object. An empty string in the document is kept.
std::string string_member(const json& object, const char* key, std::string_view fallback) {
  if (object.is_object()) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

}  // namespace

std::string profile_title(const SupportedDiscProfile& profile) {
  return string_member(profile, "title", kDefaultTitle);
}

std::string profile_serial(const SupportedDiscProfile& profile) {
  return string_member(profile, "serial", kDefaultSerial);
}

// Maps an entry's index to its decoded digest. Only a missing "entries" array is an error;
// malformed entries are left out, and when an index occurs twice the later entry wins.
ImportResult<std::map<std::uint64_t, std::string>> catalog_index(const ArchiveCatalog& catalog) {
  const json* entries = nullptr;
  if (catalog.is_object()) {
    const auto it = catalog.find("entries");
    if (it != catalog.end() && it->is_array()) entries = &*it;
  }
  if (!entries) return import_error("catalog entries");
  std::map<std::uint64_t, std::string> index;
  for (const json& entry : *entries) {
    if (!entry.is_object()) continue;
    const auto at = entry.find("index");
    const auto digest = entry.find("decoded_sha256");
    if (at == entry.end() || digest == entry.end() || !digest->is_string()) continue;
    if (const auto i = non_negative_integer(*at)) index[*i] = digest->get<std::string>();
  }
  return index;
}

// Index is decimal and the path hash is padded to eight lower-case hex digits: digest "ab", index
// 7 and hash 0x1F give "ab:7:0000001f".
std::string entry_identity(std::string_view archive_sha256, std::uint32_t index,
                           std::uint32_t path_hash) {
  return fmt::format("{}:{}:{:08x}", archive_sha256, index, path_hash);
}

std::string profile_text(const SupportedDiscProfile& profile) {
  // Invalid UTF-8 in a string becomes the replacement character; the library's default handler
  // would throw here.
  return profile.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string catalog_text(const ArchiveCatalog& catalog) {
  // An indent of -1 writes the document on one line, where profile_text indents by 2.
  return catalog.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ordered_json keeps keys in the order they are assigned, so moving an assignment below changes
// the written text. Plain json would sort them by name.
std::string manifest_text(const ExtractionManifest& manifest) {
  using ordered = nlohmann::ordered_json;
  // An absent value is written as null, so the key is present in every entry.
  const auto optional_text = [](const std::optional<std::string>& v) -> ordered {
    if (v) return *v;
    return nullptr;
  };
  ordered duplicates = ordered::object();
  for (const auto& [hash, indices] : manifest.duplicate_hashes) {
    // JSON keys must be strings, so the hash is written in decimal: 0x1F becomes "31".
    duplicates[std::to_string(hash)] = indices;
  }
  ordered entries = ordered::array();
  // Entries are written in the order of manifest.entries. verify_install later picks an element by
  // its position, using the catalog's index, so that order must match the indexes.
  for (const ManifestEntry& e : manifest.entries) {
    ordered entry = ordered::object();
    entry["index"] = e.index;
    entry["decoded_size"] = e.decoded_size;
    entry["file_offset"] = e.file_offset;
    entry["path_hash"] = e.path_hash;
    entry["raw_compressed_size"] = e.raw_compressed_size;
    entry["identity"] = e.identity;
    entry["stored_sha256"] = e.stored_sha256;
    entry["decoded_sha256"] = optional_text(e.decoded_sha256);
    entry["output_file"] = optional_text(e.output_file);
    entry["error"] = optional_text(e.error);
    entries.push_back(std::move(entry));
  }
  ordered document = ordered::object();
  document["schema_version"] = manifest.schema_version;
  document["converter_version"] = manifest.converter_version;
  document["source_sha256"] = manifest.source_sha256;
  document["declared_decoded_bytes"] = manifest.declared_decoded_bytes;
  document["duplicate_hashes"] = std::move(duplicates);
  document["entries"] = std::move(entries);
  return document.dump(2, ' ', false, ordered::error_handler_t::replace) + "\n";
}

}  // namespace zef::install::install
