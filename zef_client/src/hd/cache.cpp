/*
 * Names, writes and checks the folder that holds generated HD textures. hd_texture_dir puts
 * generator_id, built from the model's hash and the processing version, into the path, and
 * manifest_is_current compares the same id with the saved manifest. Pictures and the manifest are
 * written to a temporary name and then renamed, so a half-written file never carries the final
 * name. manifest_json and parse_manifest are a pair: member names, the names of the Keep values
 * and null for an unknown time must agree on both sides.
 */
#include "zef/client/hd/cache.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "zef/base/sha256.hpp"
#include "zef/client/hd/esrgan.hpp"

namespace zef::client::hd::generate {
namespace {

// Indexed by the value of Keep, so the order here must follow the enumeration. The names are also
// stored in manifests; after a rename, an older manifest with that name no longer parses.
constexpr std::array<std::string_view, 7> kKeepNames = {
    "Particle", "Additive", "SoftNoDepth", "SoftFacing", "EffectTree", "EffectFrame", "Sky"};

FileError system_error(int code) { return FileError{std::strerror(code), code}; }

// Code 0 means success; both callers test the code and not the message.
FileError rename_error(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return FileError{ec ? ec.message() : std::string(), ec.value()};
}

// Returns the text with its quotes and with special characters escaped, ready to be pasted into
// the JSON.
std::string json_text(std::string_view text) { return nlohmann::json(text).dump(); }

// to_chars without a precision gives the shortest text that reads back as the same double, such as
// 0.1. JSON has no NaN or infinity, so these become null, which manifest_from turns into NaN. The
// longest such text is far below 64 characters.
std::string shortest(double value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, 64> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::string(buffer.data(), end);
}

template <class T>
std::optional<T> unsigned_value(const nlohmann::json& value) {
  // Negative numbers and numbers with a fraction or exponent are refused here, even 2.0.
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto n = value.get<std::uint64_t>();
  // The range is checked before the cast, which would wrap: 4294967296 read as 32 bits would
  // become 0.
  if (n > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(n);
}

// Takes the nine members in the order of kNames in parse_manifest, with a null pointer for each
// one that is absent. Checking stops at the first member that is absent or has the wrong type, and
// the error names it.
std::expected<Manifest, std::string> manifest_from(const std::array<const nlohmann::json*, 9>& v) {
  const auto fail = [](const char* member) {
    return std::unexpected(std::string("manifest member ") + member);
  };
  Manifest m;
  if (!v[0] || !v[0]->is_string()) return fail("generator");
  m.generator = v[0]->get<std::string>();
  if (!v[1] || !v[1]->is_string()) return fail("model_sha256");
  m.model_sha256 = v[1]->get<std::string>();
  const auto processing = v[2] ? unsigned_value<std::uint32_t>(*v[2]) : std::nullopt;
  if (!processing) return fail("processing");
  m.processing = *processing;
  if (!v[3] || !v[3]->is_boolean()) return fail("complete");
  m.complete = v[3]->get<bool>();
  const auto textures = v[4] ? unsigned_value<std::uint64_t>(*v[4]) : std::nullopt;
  if (!textures) return fail("textures");
  m.textures = *textures;
  const auto generated = v[5] ? unsigned_value<std::uint64_t>(*v[5]) : std::nullopt;
  if (!generated) return fail("generated");
  m.generated = *generated;
  if (!v[6] || !v[6]->is_object()) return fail("kept");
  for (const auto& [key, reason] : v[6]->items()) {
    const auto keep = reason.is_string() ? keep_from_name(reason.get<std::string>()) : std::nullopt;
    // One unknown reason rejects the whole manifest, so no entry is dropped silently.
    if (!keep) return fail("kept");
    m.kept.emplace(key, *keep);
  }
  if (!v[7] || !v[7]->is_string()) return fail("adapter");
  m.adapter = v[7]->get<std::string>();
  if (!v[8] || !(v[8]->is_number() || v[8]->is_null())) return fail("seconds");
  m.seconds = v[8]->is_null() ? std::nan("") : v[8]->get<double>();
  return m;
}

}  // namespace

// The value must be one of the seven named; the index is not checked.
std::string_view keep_name(Keep keep) { return kKeepNames[static_cast<std::size_t>(keep)]; }

std::optional<Keep> keep_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKeepNames.size(); ++i) {
    if (kKeepNames[i] == name) return static_cast<Keep>(i);
  }
  return std::nullopt;
}

// Hashes the built-in weights again on each call, and generator_id calls it too, so keep the
// result when it is needed often.
std::string model_sha256() { return sha256_hex(esrgan::builtin_weights()); }

// Joins the first 12 hex digits of the model hash and the processing version. A change to either
// gives a new id, hence a new folder, and makes older manifests out of date.
std::string generator_id() {
  return "realesr-general-x4v3-dn05-" + model_sha256().substr(0, 12) + "-p" +
         std::to_string(kProcessingVersion);
}

std::expected<std::filesystem::path, FileError> hd_texture_dir() {
  std::filesystem::path base;
  // A set ZEF_HD_DIR replaces the whole base path, and the application data folder is then not
  // asked for. The id is appended in both cases.
  if (const char* dir = std::getenv("ZEF_HD_DIR")) {
    base = dir;
  } else {
    auto appdata = appdata_dir();
    if (!appdata) return std::unexpected(appdata.error());
    base = *appdata / "zef-native" / "SLUS-39158" / "hd-textures";
  }
  return base / generator_id();
}

// False as well when the manifest is absent, unreadable or malformed, or was saved with complete
// unset. The hash and version members are not compared by themselves, since the id contains both.
bool manifest_is_current(const std::filesystem::path& folder) {
  const auto bytes = read_file_bounded(folder / "manifest.json");
  if (!bytes) return false;
  const auto manifest =
      parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return manifest && manifest->complete && manifest->generator == generator_id();
}

std::expected<void, CacheError> write_png(const std::filesystem::path& path, std::uint32_t width,
                                          std::uint32_t height,
                                          std::span<const std::uint8_t> rgba) {
  std::filesystem::path temporary = path;
  // "a.png" becomes "a.png.tmp" in the same folder, because a rename can't cross file systems.
  temporary.replace_extension("png.tmp");
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(CacheError{system_error(errno)});
  const auto encoded = png::encode(Rgba8Image{width, height, {rgba.begin(), rgba.end()}});
  if (!encoded) return std::unexpected(CacheError{encoded.error()});
  constexpr std::size_t kBuffer = 8192;
  // The last piece may be short: 20000 bytes go out as 8192, 8192 and 3616.
  for (std::size_t at = 0; at < encoded->size(); at += kBuffer) {
    out.write(reinterpret_cast<const char*>(encoded->data() + at),
              static_cast<std::streamsize>(std::min(kBuffer, encoded->size() - at)));
  }
  // Buffered bytes may fail only when they are flushed, so the stream is tested after this and
  // before the rename.
  out.flush();
  if (!out) return std::unexpected(CacheError{system_error(errno)});
  out.close();
  if (auto error = rename_error(temporary, path); error.code != 0) {
    return std::unexpected(CacheError{std::move(error)});
  }
  return {};
}

// The folder must exist already, since opening the stream does not create it.
std::expected<void, FileError> save_manifest(const std::filesystem::path& folder,
                                             const Manifest& manifest) {
  const std::string json = manifest_json(manifest);
  const auto temporary = folder / "manifest.json.tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(system_error(errno));
  out.write(json.data(), static_cast<std::streamsize>(json.size()));
  // close writes out the buffer and sets the fail state on error, so the test comes after it and
  // before the rename replaces the old manifest.
  out.close();
  if (!out) return std::unexpected(system_error(errno));
  if (auto error = rename_error(temporary, folder / "manifest.json"); error.code != 0) {
    return std::unexpected(std::move(error));
  }
  return {};
}

std::string manifest_json(const Manifest& m) {
  std::string kept = "{}";
  if (!m.kept.empty()) {
    kept = "{";
    for (const auto& [key, keep] : m.kept) {
      // A size of 1 means only the opening brace is there, so the first entry gets no comma. The
      // member loop below uses the same test.
      kept += (kept.size() > 1 ? ",\n    " : "\n    ") + json_text(key) + ": " +
              json_text(keep_name(keep));
    }
    kept += "\n  }";
  }
  // Written by hand to keep this order and layout; the library's default object would sort the
  // members by name.
  const std::array<std::pair<const char*, std::string>, 9> members = {{
      {"generator", json_text(m.generator)},
      {"model_sha256", json_text(m.model_sha256)},
      {"processing", std::to_string(m.processing)},
      {"complete", m.complete ? "true" : "false"},
      {"textures", std::to_string(m.textures)},
      {"generated", std::to_string(m.generated)},
      {"kept", kept},
      {"adapter", json_text(m.adapter)},
      {"seconds", shortest(m.seconds)},
  }};
  std::string out = "{";
  for (const auto& [name, value] : members) {
    out += (out.size() > 1 ? ",\n  \"" : "\n  \"") + std::string(name) + "\": " + value;
  }
  return out + "\n}";
}

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
  static constexpr std::array<const char*, 9> kNames = {
      "generator", "model_sha256", "processing", "complete", "textures",
      "generated", "kept",         "adapter",    "seconds"};
  // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::unexpected(std::string("manifest is not JSON"));
  std::array<const nlohmann::json*, 9> values{};
  // An array is accepted too: its nine values are taken by position in the order of kNames. In an
  // object, the order is free and unknown members are ignored.
  if (json.is_array()) {
    if (json.size() != values.size()) return std::unexpected(std::string("manifest length"));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = &json[i];
  } else if (json.is_object()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (const auto it = json.find(kNames[i]); it != json.end()) values[i] = &*it;
    }
  } else {
    return std::unexpected(std::string("manifest is not an object"));
  }
  // The pointers refer into the local json, so the manifest must copy all it needs before this
  // function returns.
  return manifest_from(values);
}

}  // namespace zef::client::hd::generate
