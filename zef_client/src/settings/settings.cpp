/*
 * Defines the presets and limits of Settings and carries the values between memory, JSON and
 * settings.json. One table pairs field names with members; reading and writing both walk it, and
 * the member's type selects the overload that converts the value. Loading goes from the file
 * through a strict parser and the field conversions to normalise, and falls back to defaults when
 * a step fails. Saving checks the text first, writes it to a temporary file and then renames that
 * over the old one.
 */
#include "zef/client/settings/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <system_error>
#include <utility>
#include <variant>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/base/text.hpp"

namespace zef::client {

namespace fs = std::filesystem;
using nlohmann::json;

namespace enhance {

std::string_view preset_name(Preset preset) {
  switch (preset) {
    case Preset::kOriginal:
      return "Original";
    case Preset::kEnhanced:
      return "Enhanced";
    case Preset::kCustom:
      return "Custom";
  }
  return "Custom";
}

}  // namespace enhance

// Starts from the default values, not from a user's file; fields that neither the preset nor these
// lines set keep their defaults.
Settings Settings::baseline() {
  Settings s = Settings{}.with_preset(enhance::Preset::kOriginal);
  s.interpolate = false;
  s.msaa = 1;
  s.button_prompts = Prompts::kPlayStation;
  return s;
}

// Brings numbers from a file into the ranges the program offers. load_settings calls it;
// settings_from_json and parse_settings do not, so their results can still be out of range.
void Settings::normalise() {
  // Rounds down to 1, 2 or 4 samples: 0 becomes 1, 3 becomes 2 and 16 becomes 4.
  msaa = msaa <= 1 ? 1 : msaa <= 3 ? 2 : 4;
  frame_queue = frame_queue == 0 ? 1 : std::min<std::uint32_t>(frame_queue, 3);
  sharpen = std::min<std::uint32_t>(sharpen, 100);
  // 0 means no cap and has to survive, as the clamp would make it 30. Other values move to the
  // nearest limit: 10 becomes 30, 5000 becomes 1000.
  if (fps_cap != 0) {
    fps_cap = std::clamp<std::uint32_t>(fps_cap, 30, 1000);
  }
}

// Goes further than the original preset by also resetting fields no preset touches, such as
// widescreen and the texture pack. Choices like vsync, the frame cap and the keys are kept.
Settings Settings::original_presentation() const {
  Settings s = with_preset(enhance::Preset::kOriginal);
  s.interpolate = false;
  s.widescreen = false;
  s.reduce_flashes = false;
  s.msaa = 1;
  s.smaa = false;
  s.texture_pack.reset();
  return s;
}

// Returns an altered copy and leaves this object alone. The fields written here are what defines a
// preset, since current_preset compares against the result; kCustom has no values of its own and
// gives an unchanged copy.
Settings Settings::with_preset(enhance::Preset preset) const {
  Settings s = *this;
  if (preset == enhance::Preset::kCustom) {
    return s;
  }
  const bool enhanced = preset == enhance::Preset::kEnhanced;
  s.texture_filter = enhanced ? TextureFilter::kSharp : TextureFilter::kOriginal;
  s.sharpen = enhanced ? 40 : 0;
  s.full_colour = enhanced;
  s.smooth_lightmaps = enhanced;
  s.more_lights = enhanced;
  s.torch_lights = enhanced;
  s.shadows = enhanced;
  s.ambient_occlusion = enhanced;
  s.bloom = enhanced;
  if (!enhanced) {
    // Only the original preset forces this field. Enhanced leaves it alone, so settings count as
    // Enhanced with HD textures either on or off.
    s.hd_textures = false;
  }
  return s;
}

// A preset is in force when applying it would change nothing. Enhanced settings with sharpen moved
// to 60 differ from the preset's 40 and also from the original's 0, so they are Custom.
enhance::Preset Settings::current_preset() const {
  if (with_preset(enhance::Preset::kOriginal) == *this) {
    return enhance::Preset::kOriginal;
  }
  if (with_preset(enhance::Preset::kEnhanced) == *this) {
    return enhance::Preset::kEnhanced;
  }
  return enhance::Preset::kCustom;
}

namespace {

// The fields in file order, each with its member.
using FieldMember =
    std::variant<bool Settings::*, std::uint32_t Settings::*, std::optional<fs::path> Settings::*,
                 Prompts Settings::*, KeyMap Settings::*, TextureFilter Settings::*>;

// Ties a name in the file to a pointer to member, so one loop can handle fields of different
// types.
struct Field {
  std::string_view name;
  FieldMember member;
};

// The order is the order in the written file. A setting without an entry is neither saved nor
// read, and a new member type also needs its own to_value, from_value and append_value overloads.
const Field kFields[] = {
    {"interpolate", &Settings::interpolate},
    {"vsync", &Settings::vsync},
    {"fps_cap", &Settings::fps_cap},
    {"frame_queue", &Settings::frame_queue},
    {"widescreen", &Settings::widescreen},
    {"msaa", &Settings::msaa},
    {"fullscreen", &Settings::fullscreen},
    {"reduce_flashes", &Settings::reduce_flashes},
    {"texture_pack", &Settings::texture_pack},
    {"show_fps", &Settings::show_fps},
    {"button_prompts", &Settings::button_prompts},
    {"keys", &Settings::keys},
    {"texture_filter", &Settings::texture_filter},
    {"sharpen", &Settings::sharpen},
    {"full_colour", &Settings::full_colour},
    {"smooth_lightmaps", &Settings::smooth_lightmaps},
    {"more_lights", &Settings::more_lights},
    {"torch_lights", &Settings::torch_lights},
    {"shadows", &Settings::shadows},
    {"ambient_occlusion", &Settings::ambient_occlusion},
    {"bloom", &Settings::bloom},
    {"smaa", &Settings::smaa},
    {"hd_textures", &Settings::hd_textures},
};

bool is_field_name(std::string_view name) {
  for (const Field& field : kFields) {
    if (field.name == name) return true;
  }
  return false;
}

// Variant names as written in the file, by enumeration value.
constexpr std::string_view kPromptNames[] = {"auto", "playstation", "xbox"};
constexpr std::string_view kFilterNames[] = {"original", "sharp"};

// Uses the enumerator's number as an index without a range check, so the names must follow the
// enumeration's order and cover it fully.
template <typename Enum, std::size_t N>
std::string_view variant_name(Enum value, const std::string_view (&names)[N]) {
  return names[static_cast<std::size_t>(value)];
}

// Works by comparison: malformed bytes are altered by the lossy conversion, so only valid text
// comes back the same.
bool valid_utf8(std::string_view text) {
  return utf8_lossy(text) == text;
}

// --- JSON value conversion ---

json to_value(bool value) {
  return value;
}
json to_value(std::uint32_t value) {
  return value;
}
json to_value(Prompts value) {
  return std::string(variant_name(value, kPromptNames));
}
json to_value(TextureFilter value) {
  return std::string(variant_name(value, kFilterNames));
}
json to_value(const std::optional<fs::path>& value) {
  // An absent path is written as null, which the matching from_value turns back into an empty
  // optional.
  return value ? json(path_to_utf8(*value)) : json(nullptr);
}
json to_value(const KeyMap& value) {
  json object = json::object();
  for (const auto& [action, names] : value) {
    object[action] = names;
  }
  return object;
}

std::string type_error(std::string_view field, std::string_view expected) {
  return "invalid type for field `" + std::string(field) + "`: expected " + std::string(expected);
}

// The from_value overloads share one contract: on success they store into out, on failure they
// leave it as it was and return a message naming the field.
std::expected<void, std::string> from_value(std::string_view field, const json& value, bool& out) {
  if (!value.is_boolean()) return std::unexpected(type_error(field, "a boolean"));
  out = value.get<bool>();
  return {};
}

std::expected<void, std::string> from_value(std::string_view field, const json& value,
                                            std::uint32_t& out) {
  constexpr std::uint64_t kMax = 0xFFFF'FFFF;
  // Comes before the integer test, since nlohmann's is_number_integer is true for unsigned numbers
  // too. The signed branch is for negative numbers and for values built from signed integers in
  // code. So 4294967296 and -1 get the range message, while 1.5 gets the type message.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= kMax) {
      out = static_cast<std::uint32_t>(number);
      return {};
    }
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= kMax) {
      out = static_cast<std::uint32_t>(number);
      return {};
    }
  } else {
    return std::unexpected(type_error(field, "an integer"));
  }
  return std::unexpected("invalid value for field `" + std::string(field) +
                         "`: expected an integer in 0..4294967295");
}

// The position of the matching name becomes the enumerator's number: "xbox" is at index 2 and
// gives Prompts value 2. The match is exact, including case.
template <typename Enum, std::size_t N>
std::expected<void, std::string> enum_from_value(std::string_view field, const json& value,
                                                 const std::string_view (&names)[N], Enum& out) {
  if (!value.is_string()) return std::unexpected(type_error(field, "a variant name"));
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) {
      out = static_cast<Enum>(i);
      return {};
    }
  }
  return std::unexpected("unknown variant `" + text + "` of field `" + std::string(field) + "`");
}

std::expected<void, std::string> from_value(std::string_view field, const json& value,
                                            Prompts& out) {
  return enum_from_value(field, value, kPromptNames, out);
}

std::expected<void, std::string> from_value(std::string_view field, const json& value,
                                            TextureFilter& out) {
  return enum_from_value(field, value, kFilterNames, out);
}

std::expected<void, std::string> from_value(std::string_view field, const json& value,
                                            std::optional<fs::path>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_string()) return std::unexpected(type_error(field, "a path or null"));
  out = path_from_utf8(value.get<std::string>());
  return {};
}

std::expected<void, std::string> from_value(std::string_view field, const json& value,
                                            KeyMap& out) {
  if (!value.is_object()) return std::unexpected(type_error(field, "a map"));
  // Filled separately and moved into out at the end, so a bad entry halfway through leaves the old
  // map whole.
  KeyMap map;
  for (const auto& [action, names] : value.items()) {
    if (!names.is_array()) return std::unexpected(type_error(field, "lists of key names"));
    // Creates the entry even when the list is empty, so an action with no keys remains in the map
    // instead of vanishing.
    std::vector<std::string>& list = map[action];
    for (const json& name : names) {
      if (!name.is_string()) return std::unexpected(type_error(field, "key names"));
      list.push_back(name.get<std::string>());
    }
  }
  out = std::move(map);
  return {};
}

// --- The file's text ---

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes a JSON string with the escapes the format demands. Bytes from 0x80 up are copied as they
// are, so the text must already be valid UTF-8, which serialise_settings checks beforehand.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHexDigits[static_cast<unsigned char>(c) >> 4];
          out += kHexDigits[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The append_value overloads produce the file's text directly and have to agree with what the
// from_value overloads accept.
void append_value(std::string& out, bool value) {
  out += value ? "true" : "false";
}
void append_value(std::string& out, std::uint32_t value) {
  out += std::to_string(value);
}
void append_value(std::string& out, Prompts value) {
  append_quoted(out, variant_name(value, kPromptNames));
}
void append_value(std::string& out, TextureFilter value) {
  append_quoted(out, variant_name(value, kFilterNames));
}
void append_value(std::string& out, const std::optional<fs::path>& value) {
  if (value) {
    append_quoted(out, path_to_utf8(*value));
  } else {
    out += "null";
  }
}
// The map sits at the first level of the document: its members at four
// blanks, their list items at six.
void append_value(std::string& out, const KeyMap& value) {
  if (value.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  bool first_action = true;
  for (const auto& [action, names] : value) {
    // The comma goes before an entry, not after it, so the last one has none, even when an empty
    // list leaves the loop body early.
    if (!first_action) out += ",\n";
    first_action = false;
    out += "    ";
    append_quoted(out, action);
    out += ": ";
    if (names.empty()) {
      out += "[]";
      continue;
    }
    out += "[\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      out += "      ";
      append_quoted(out, names[i]);
      out += i + 1 < names.size() ? ",\n" : "\n";
    }
    out += "    ]";
  }
  out += "\n  }";
}

// --- The strict reader ---

// Deeper documents are refused rather than built.
constexpr std::size_t kMaxDepth = 128;

// Builds the document as nlohmann's own DOM parser does, but refuses a field
// of the record given twice at the top level, where the DOM parser would keep
// the last one.
class SettingsSax : public nlohmann::json_sax<json> {
 public:
  // Parser events arrive here in document order, and returning false from one of them stops the
  // parse.
  bool null() override { return put(json(nullptr)); }
  bool boolean(bool value) override { return put(json(value)); }
  bool number_integer(number_integer_t value) override { return put(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
  bool string(string_t& value) override { return put(json(std::move(value))); }
  bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // With exactly one container open, the key belongs to the top-level object. Names repeated
    // deeper down, for instance inside "keys", are not refused; there the later value replaces the
    // earlier one.
    if (open_.size() == 1 && is_field_name(name)) {
      for (const std::string& seen : top_level_fields_) {
        if (seen == name) {
          error_ = "duplicate field `" + name + "`";
          return false;
        }
      }
      top_level_fields_.push_back(name);
    }
    // Held until the value's own event arrives, when place uses it.
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // Keeps the parser's own message, so that parse_settings can return it.
    error_ = error.what();
    return false;
  }

  json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Places a value in the innermost open container, or as the root.
  json* place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      // The pointer leads to the element inside the parent, which lets a container be filled after
      // it was placed.
      return &parent.back();
    }
    // Creates the member or finds the one already there. Keys read later inside a nested container
    // may overwrite key_, as this slot has been taken by then.
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool put(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json&& container) {
    // Checked before the container is added: 128 may be open at once, and the one after that ends
    // the parse.
    if (open_.size() >= kMaxDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    // The container is placed while still empty and then filled through the stored pointer, so
    // closing it only has to drop that pointer.
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  json root_;
  // The open containers, outermost first. An array's element is only added
  // to while it is the innermost, so the pointers stay valid.
  std::vector<json*> open_;
  std::string key_;
  std::vector<std::string> top_level_fields_;
  std::string error_;
};

}  // namespace

// Includes all fields of the table, even those at their default values.
json settings_to_json(const Settings& settings) {
  json object = json::object();
  for (const Field& field : kFields) {
    // The lambda is compiled once for each member type in FieldMember, and to_value is chosen by
    // overload for that type.
    std::visit([&](auto member) { object[std::string(field.name)] = to_value(settings.*member); },
               field.member);
  }
  return object;
}

// Fields missing from the object keep their defaults and unknown names are ignored, so files with
// fewer or extra fields still load. The first field of a wrong type fails the whole read.
std::expected<Settings, std::string> settings_from_json(const json& value) {
  if (!value.is_object()) {
    return std::unexpected(std::string("invalid type: expected the settings object"));
  }
  Settings settings;
  for (const Field& field : kFields) {
    const auto found = value.find(field.name);
    if (found == value.end()) continue;
    auto read =
        std::visit([&](auto member) { return from_value(field.name, *found, settings.*member); },
                   field.member);
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return settings;
}

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  SettingsSax sax;
  // The last argument makes anything after the document an error, so text with trailing characters
  // is refused.
  if (!json::sax_parse(text, &sax, json::input_format_t::json, true)) {
    // Prefers the message recorded by the handler, such as a duplicate field or the depth limit.
    return std::unexpected(sax.error().empty() ? std::string("invalid JSON") : sax.error());
  }
  return settings_from_json(sax.root());
}

// The path and the key map are checked before any text is built, because append_quoted copies
// their bytes unexamined.
std::expected<std::string, FileError> serialise_settings(const Settings& settings) {
  if (settings.texture_pack && !valid_utf8(path_to_utf8(*settings.texture_pack))) {
    return std::unexpected(FileError{"path contains invalid UTF-8 characters"});
  }
  for (const auto& [action, names] : settings.keys) {
    if (!valid_utf8(action)) {
      return std::unexpected(FileError{"key map contains invalid UTF-8 characters"});
    }
    for (const std::string& name : names) {
      if (!valid_utf8(name)) {
        return std::unexpected(FileError{"key map contains invalid UTF-8 characters"});
      }
    }
  }
  std::string out;
  out.reserve(128);
  out += "{\n";
  bool first = true;
  for (const Field& field : kFields) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    append_quoted(out, field.name);
    out += ": ";
    std::visit([&](auto member) { append_value(out, settings.*member); }, field.member);
  }
  // The text ends at the brace, with no line break after it.
  out += "\n}";
  return out;
}

// Reports no error: an unreadable file, broken JSON or a field of the wrong type each give the
// full defaults, not a mix of read and default values.
Settings load_settings(const fs::path& folder) {
  // Only the exact text "1" counts. This is tested before ZEF_SETTINGS, so with both set no file
  // is read.
  if (const char* baseline = std::getenv("ZEF_BASELINE");
      baseline != nullptr && std::string_view(baseline) == "1") {
    return Settings::baseline();
  }
  const char* named = std::getenv("ZEF_SETTINGS");
  // ZEF_SETTINGS gives the path of the file itself, not of a folder.
  const fs::path path = named != nullptr ? fs::path(named) : folder / "settings.json";
  const auto bytes = read_file_bounded(path);
  if (!bytes) {
    return Settings{};
  }
  auto settings =
      parse_settings(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!settings) {
    return Settings{};
  }
  // Needed because the conversions accept any 32-bit number, for example a frame_queue of 900,
  // which becomes 3 here.
  settings->normalise();
  return std::move(*settings);
}

// Replaces settings.json in one step by rename, so a failure before that step leaves the previous
// file in place. The rename parameter lets a caller supply its own function; null selects
// rename_path.
std::expected<void, FileError> save_settings(const Settings& settings, const fs::path& folder,
                                             RenameFile rename) {
  const fs::path target = folder / "settings.json";
  // Kept in the same folder as the target, since a rename does not work across file systems in
  // general.
  const fs::path temporary = folder / "settings.json.tmp";
  // Done before the disk is touched, so settings that cannot be written create neither folder nor
  // file.
  auto text = serialise_settings(settings);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  // A first run may find no saves folder yet.
  std::error_code error;
  // Gives no error when the folder already exists, so it can run on each save.
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected(FileError{error.message()});
  }
  const auto bytes = std::as_bytes(std::span(*text));
  // The complete text must be written before the rename below, or a half-written file could take
  // the place of the old settings.
  if (auto written = write_file_synced(
          temporary, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      !written) {
    return std::unexpected(FileError{std::move(written.error())});
  }
  auto renamed = rename != nullptr ? rename(temporary, target) : rename_path(temporary, target);
  if (!renamed) {
    return std::unexpected(FileError{std::move(renamed.error())});
  }
  // Has to follow the rename, since that is what changes the folder's entries.
  sync_folder(folder);
  return {};
}

}  // namespace zef::client
