/*
 * Converts the records of a start state to and from JSON, driven by tables that pair each field's
 * name with a reader and a writer. Codec<T> handles one value type, and codecs for arrays,
 * vectors, optionals and records call the codec of what they contain, so nested data is handled by
 * recursion. The public functions at the end pick a record type and enter this machinery. Reading
 * stops at the first problem and returns its message as text; no partly filled record reaches the
 * caller.
 */
#include "zef/client/config/start_records.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "zef/core/save/save.hpp"

namespace zef::client {

using nlohmann::json;

// Describes what was found, for the first half of a type error: the value 5 gives "integer `5`",
// while arrays and objects are named by kind only, without their content.
std::string json_found(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isnan(d)) return "floating point `NaN`";
      if (std::isinf(d)) return d > 0 ? "floating point `inf`" : "floating point `-inf`";
      // Fixed notation writes out every zero, so the longest doubles, very near zero, need about
      // 330 characters. The buffer has to stay larger than that.
      std::array<char, 400> buffer{};
      const auto end =
          std::to_chars(buffer.data(), buffer.data() + buffer.size(), d, std::chars_format::fixed)
              .ptr;
      std::string text(buffer.data(), end);
      // A whole number comes out of to_chars without a point. Adding ".0" shows 3.0 as `3.0`, so
      // the message does not look like one about an integer.
      if (text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case json::value_t::string:
      return "string \"" + value.get_ref<const std::string&>() + "\"";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

namespace {

using Error = std::optional<std::string>;

std::unexpected<std::string> invalid_type(const json& value, std::string_view expected) {
  return std::unexpected("invalid type: " + json_found(value) + ", expected " +
                         std::string(expected));
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

// Used as the expected text when an array is too long, as in "invalid length 5, expected fewer
// elements in array".
constexpr std::string_view kFewer = "fewer elements in array";

// One value type's reading and writing.
template <class T>
struct Codec;

// Reads integers with a range check instead of wrapping: 300 for a u8 field fails with "invalid
// value: integer `300`, expected u8". A float such as 3.0 is a type error, even when it is whole.
// bool is excluded because it has its own codec.
template <class I>
requires std::is_integral_v<I> &&(!std::is_same_v<I, bool>)struct Codec<I> {
  static constexpr std::string_view name() {
    // These names appear in error texts. Using the codec with another integer type needs a branch
    // here first.
    if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
    if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
    if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  }
  static JsonRead<I> read(const json& value) {
    // This test must come before the is_number_integer one, which is also true for unsigned
    // values. Read as int64, a number above the signed maximum would turn negative and be reported
    // wrongly.
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(n);
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name()));
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      // The lower bound matters here: -1 for a u32 is below the minimum of 0 and is refused, while
      // -1 for an i16 passes.
      if (n >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
          n <= static_cast<std::int64_t>(std::numeric_limits<I>::max())) {
        return static_cast<I>(n);
      }
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name()));
    }
    return invalid_type(value, name());
  }
  static json write(I value) { return value; }
};

// The f32 nearest to a double, infinite beyond the f32 range.
float nearest_f32(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest f32 and 2^128: above it the value rounds away.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::isfinite(d) && std::fabs(d) > kMax) {
    const float edge = std::fabs(d) < kOverflow ? std::numeric_limits<float>::max()
                                                : std::numeric_limits<float>::infinity();
    return d < 0 ? -edge : edge;
  }
  return static_cast<float>(d);
}

template <>
struct Codec<float> {
  static JsonRead<float> read(const json& value) {
    // Integers are accepted for float fields and rounded to what a float can hold, so 16777217
    // reads as 16777216.
    if (value.is_number_unsigned()) return static_cast<float>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<float>(value.get<std::int64_t>());
    if (value.is_number_float()) return nearest_f32(value.get<double>());
    return invalid_type(value, "f32");
  }
  static json write(float value) {
    // JSON has no number for NaN or infinity, so null is written in their place.
    if (!std::isfinite(value)) return nullptr;
    // Widening to double is exact, so a finite value reads back as the same float even though 0.1f
    // shows up as 0.10000000149011612.
    return static_cast<double>(value);
  }
};

template <>
struct Codec<bool> {
  static JsonRead<bool> read(const json& value) {
    // Numbers do not stand in for booleans: 1 fails with "invalid type: integer `1`, expected a
    // boolean".
    if (value.is_boolean()) return value.get<bool>();
    return invalid_type(value, "a boolean");
  }
  static json write(bool value) { return value; }
};

template <>
struct Codec<std::string> {
  static JsonRead<std::string> read(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return invalid_type(value, "a string");
  }
  static json write(const std::string& value) { return value; }
};

// This full specialization is chosen over the general vector codec below, so a byte vector is one
// hex string in JSON and not an array of numbers. A std::array of bytes does not match it and
// stays an array of numbers.
template <>
struct Codec<std::vector<std::uint8_t>> {
  static JsonRead<std::vector<std::uint8_t>> read(const json& value) {
    return hex_bytes_from_json(value);
  }
  static json write(const std::vector<std::uint8_t>& value) { return hex_bytes_to_json(value); }
};

// Reads `count` elements in order into `read_at(i, element)`: an element's
// error first, then a short array against `expected`, then a long one.
template <class ReadAt>
Error read_elements(const json& value, std::size_t count, std::string_view expected,
                    ReadAt&& read_at) {
  // The value must already be known to be an array, since indexing any other kind by position
  // throws. With a count of 3, two elements give "invalid length 2, expected an array of length 3"
  // from the array codec, and five give an error only after the first three have been read.
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= value.size()) return invalid_length(value.size(), expected);
    if (Error e = read_at(i, value[i])) return e;
  }
  if (value.size() > count) return invalid_length(value.size(), kFewer);
  return std::nullopt;
}

// The length must match exactly; a short array is not padded, although the result starts out
// zeroed or default-built.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static JsonRead<std::array<T, N>> read(const json& value) {
    const std::string expected = fmt::format("an array of length {}", N);
    if (!value.is_array()) return invalid_type(value, expected);
    std::array<T, N> out{};
    Error e = read_elements(value, N, expected, [&](std::size_t i, const json& element) -> Error {
      auto item = Codec<T>::read(element);
      if (!item) return item.error();
      out[i] = std::move(*item);
      return std::nullopt;
    });
    if (e) return std::unexpected(std::move(*e));
    return out;
  }
  static json write(const std::array<T, N>& value) {
    json out = json::array();
    for (const T& item : value) out.push_back(Codec<T>::write(item));
    return out;
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static JsonRead<std::vector<T>> read(const json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> out;
    out.reserve(value.size());
    for (const json& element : value) {
      // One bad element fails the whole vector, and the error carries the element's message
      // without its index.
      auto item = Codec<T>::read(element);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  static json write(const std::vector<T>& value) {
    json out = json::array();
    for (const T& item : value) out.push_back(Codec<T>::write(item));
    return out;
  }
};

// null means empty, and anything else must satisfy the inner codec. An absent key is a different
// case: read_record still reports it as missing unless the field is marked as having a default.
template <class T>
struct Codec<std::optional<T>> {
  static JsonRead<std::optional<T>> read(const json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto item = Codec<T>::read(value);
    if (!item) return std::unexpected(std::move(item.error()));
    return std::optional<T>(std::move(*item));
  }
  static json write(const std::optional<T>& value) {
    return value ? Codec<T>::write(*value) : json(nullptr);
  }
};

// Stored as a bare four-element array, so position alone gives meaning: name, frames, timing,
// repeat. Reader and writer must keep the same order.
template <>
struct Codec<core::SfxTree> {
  static constexpr std::string_view kExpected = "a tuple of size 4";
  static JsonRead<core::SfxTree> read(const json& value) {
    if (!value.is_array()) return invalid_type(value, kExpected);
    core::SfxTree tree;
    Error e = read_elements(value, 4, kExpected, [&](std::size_t i, const json& element) -> Error {
      auto set = [](auto& field, auto item) -> Error {
        if (!item) return item.error();
        field = std::move(*item);
        return std::nullopt;
      };
      switch (i) {
        case 0:
          return set(tree.name, Codec<std::string>::read(element));
        case 1:
          return set(tree.frames, Codec<std::int16_t>::read(element));
        case 2:
          return set(tree.timing, Codec<std::int16_t>::read(element));
        // read_elements is asked for four elements, so the index here can only be 3.
        default:
          return set(tree.repeat, Codec<std::uint16_t>::read(element));
      }
    });
    if (e) return std::unexpected(std::move(*e));
    return tree;
  }
  static json write(const core::SfxTree& tree) {
    return json::array({tree.name, tree.frames, tree.timing, tree.repeat});
  }
};

// One field of a record: its name, whether a missing one keeps the record's
// default value, and its reader and writer.
template <class R>
struct Field {
  std::string_view name;
  bool has_default = false;
  Error (*read)(const json&, R&) = nullptr;
  json (*write)(const R&) = nullptr;
};

// Splits a pointer to member into its record type and field type, which lets field() be given the
// member alone.
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

// Builds one table row from a member pointer. The member is a template argument, so the lambdas
// capture nothing and can convert to the plain function pointers that Field holds. A failed read
// returns before the assignment and leaves the record's field as it was.
template <auto Member>
Field<typename MemberOf<decltype(Member)>::Record> field(std::string_view name,
                                                         bool has_default = false) {
  using R = typename MemberOf<decltype(Member)>::Record;
  using T = typename MemberOf<decltype(Member)>::Type;
  return Field<R>{name, has_default,
                  [](const json& value, R& record) -> Error {
                    auto item = Codec<T>::read(value);
                    if (!item) return std::move(item.error());
                    record.*Member = std::move(*item);
                    return std::nullopt;
                  },
                  [](const R& record) { return Codec<T>::write(record.*Member); }};
}

// Accepts a record in two forms: an object matched by name, or an array matched by table position.
// Both start from a default-built record, so a field that may be missing keeps the value its type
// gives it. Reordering a table therefore changes the meaning of the array form, though not of the
// object form.
template <class R, std::size_t N>
JsonRead<R> read_record(const json& value, std::string_view name,
                        const std::array<Field<R>, N>& fields) {
  R record{};
  if (value.is_object()) {
    std::array<bool, N> seen{};
    for (const auto& [key, item] : value.items()) {
      // A key that matches no table row falls out of this loop and is ignored, so extra members do
      // no harm to a read. Objects iterate in sorted key order, so with several bad values the
      // error is for the first key in that order, not the first in the table.
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].name != key) continue;
        if (Error e = fields[i].read(item, record)) return std::unexpected(std::move(*e));
        seen[i] = true;
        break;
      }
    }
    // Runs after every present value has been read, so a bad value is reported ahead of a missing
    // field. Missing fields are then reported in table order.
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && !fields[i].has_default) {
        return std::unexpected(fmt::format("missing field `{}`", fields[i].name));
      }
    }
    return record;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= value.size()) {
        // Skips on instead of stopping, because required fields can follow optional ones. A
        // 17-element Globals array passes over options_18 and then fails at num_active_players.
        if (fields[i].has_default) continue;
        return std::unexpected(
            invalid_length(i, fmt::format("struct {} with {} elements", name, N)));
      }
      if (Error e = fields[i].read(value[i], record)) return std::unexpected(std::move(*e));
    }
    if (value.size() > N) return std::unexpected(invalid_length(value.size(), kFewer));
    return record;
  }
  return invalid_type(value, "struct " + std::string(name));
}

template <class R, std::size_t N>
json write_record(const R& record, const std::array<Field<R>, N>& fields,
                  bool required_only = false) {
  json out = json::object();
  for (const Field<R>& f : fields) {
    // Leaves out the fields a reader can do without. The result still reads back, but the omitted
    // fields return with their defaults and not with the values held here.
    if (required_only && f.has_default) continue;
    out[std::string(f.name)] = f.write(record);
  }
  return out;
}

// The name and field table of a record type.
template <class R>
struct RecordInfo;

// Any type with a RecordInfo gets a codec through this constraint, and so can be nested in arrays,
// vectors, optionals and other records. The RecordInfo must be declared before anything
// instantiates that type's codec, or the constraint is not met.
template <class R>
requires requires {
  RecordInfo<R>::kName;
}
struct Codec<R> {
  static JsonRead<R> read(const json& value) {
    return read_record(value, RecordInfo<R>::kName, RecordInfo<R>::fields());
  }
  static json write(const R& value) { return write_record(value, RecordInfo<R>::fields()); }
};

using core::Transmitter;
// Row order is the element order of the array form. No row has a default, so an array must hold
// exactly nine elements.
const std::array<Field<Transmitter>, 9> kTransmitterFields = {
    field<&Transmitter::flag>("flag"),
    field<&Transmitter::radius>("radius"),
    field<&Transmitter::word_02>("word_02"),
    field<&Transmitter::pos>("pos"),
    field<&Transmitter::pitch>("pitch"),
    field<&Transmitter::yaw>("yaw"),
    field<&Transmitter::roll>("roll"),
    field<&Transmitter::locator>("locator"),
    field<&Transmitter::id>("id")};

template <>
struct RecordInfo<Transmitter> {
  static constexpr std::string_view kName = "Transmitter";
  static const auto& fields() { return kTransmitterFields; }
};

using core::Globals;
// The list and kFieldCount must change together. Too many rows fail to compile, but too few leave
// blank rows at the end, with an empty name and null readers, which would make object reads fail
// on a missing field. Rows marked true may be absent on reading and are dropped by a required_only
// write.
const std::array<Field<Globals>, core::globals::kFieldCount> kGlobalsFields = {
    field<&Globals::time>("time"),
    field<&Globals::spf>("spf"),
    field<&Globals::itime>("itime"),
    field<&Globals::vb_elapsed>("vb_elapsed"),
    field<&Globals::game_mode>("game_mode"),
    field<&Globals::cur_world>("cur_world"),
    field<&Globals::cur_level>("cur_level"),
    field<&Globals::boss_type>("boss_type"),
    field<&Globals::boss_index>("boss_index"),
    field<&Globals::boss_active>("boss_active"),
    field<&Globals::boss_is_dead>("boss_is_dead"),
    field<&Globals::good_wizard>("good_wizard"),
    field<&Globals::quest_item_state>("quest_item_state"),
    field<&Globals::world_bottom>("world_bottom"),
    field<&Globals::aux_levels>("aux_levels"),
    field<&Globals::options>("options"),
    field<&Globals::options_4>("options_4"),
    field<&Globals::options_18>("options_18", true),
    field<&Globals::num_active_players>("num_active_players"),
    field<&Globals::num_in_game_players>("num_in_game_players"),
    field<&Globals::trig_cam_delay>("trig_cam_delay", true),
    field<&Globals::tower_counter>("tower_counter", true),
    field<&Globals::cur3d_transmitter>("cur3d_transmitter", true),
    field<&Globals::cur_transmitter>("cur_transmitter", true),
    field<&Globals::transmitter_table>("transmitter_table", true),
    field<&Globals::num_enemies>("num_enemies", true),
    field<&Globals::check_num>("check_num", true),
    field<&Globals::welcome_flag>("welcome_flag", true),
    field<&Globals::last_finished_world>("last_finished_world", true),
    field<&Globals::last_finished_level>("last_finished_level", true),
    field<&Globals::last_world_played>("last_world_played", true),
    field<&Globals::last_level_played>("last_level_played", true),
    field<&Globals::num_virtual_players>("num_virtual_players"),
    field<&Globals::num_visible_enemies>("num_visible_enemies"),
    field<&Globals::global_958>("global_958"),
    field<&Globals::enemy_shrink>("enemy_shrink"),
    field<&Globals::secret_world>("secret_world"),
    field<&Globals::max_keys_per_player>("max_keys_per_player"),
    field<&Globals::max_potions_per_player>("max_potions_per_player"),
    field<&Globals::trig_cam_active>("trig_cam_active"),
    field<&Globals::start_of_stage>("start_of_stage"),
    field<&Globals::end_of_stage>("end_of_stage"),
    field<&Globals::cam_wait>("cam_wait"),
    field<&Globals::paused>("paused"),
    field<&Globals::help>("help"),
    field<&Globals::skip_wave>("skip_wave"),
    field<&Globals::quit_level>("quit_level"),
    field<&Globals::demo_mode>("demo_mode"),
    field<&Globals::codes_enabled>("codes_enabled", true),
    field<&Globals::active_players>("active_players"),
    field<&Globals::auto_exit_flag>("auto_exit_flag"),
    field<&Globals::someone_wants_to_exit>("someone_wants_to_exit"),
    field<&Globals::firstgetidx>("firstgetidx"),
    field<&Globals::it>("it"),
    field<&Globals::rune_disp_timer>("rune_disp_timer"),
    field<&Globals::wave_timer>("wave_timer"),
    field<&Globals::wave_complete>("wave_complete"),
    field<&Globals::max_level_coins>("max_level_coins"),
    field<&Globals::pvp_mode>("pvp_mode"),
    field<&Globals::camera_90>("camera_90"),
    field<&Globals::camera_98>("camera_98"),
    field<&Globals::atime>("atime"),
    field<&Globals::anim_time_scale>("anim_time_scale"),
};

using core::StartExtra;
// All fourteen are required, so adding a row here makes existing JSON without that key unreadable
// unless the row is marked as having a default.
const std::array<Field<StartExtra>, 14> kExtraFields = {
    field<&StartExtra::item_active_dist>("item_active_dist"),
    field<&StartExtra::mode_950>("mode_950"),
    field<&StartExtra::globals_954>("globals_954"),
    field<&StartExtra::start_enemyinfo>("start_enemyinfo"),
    field<&StartExtra::random_item_num>("random_item_num"),
    field<&StartExtra::vb_counter>("vb_counter"),
    field<&StartExtra::mode_970>("mode_970"),
    field<&StartExtra::stop_time>("stop_time"),
    field<&StartExtra::boss_is_dying>("boss_is_dying"),
    field<&StartExtra::max_enemy_radius>("max_enemy_radius"),
    field<&StartExtra::max_item_radius>("max_item_radius"),
    field<&StartExtra::boss_crit_inst>("boss_crit_inst"),
    field<&StartExtra::target_cone_mode>("target_cone_mode"),
    field<&StartExtra::randpottype>("randpottype"),
};

using core::StartCamera;
const std::array<Field<StartCamera>, 4> kCameraFields = {
    field<&StartCamera::basis>("basis"), field<&StartCamera::distance>("distance"),
    field<&StartCamera::planes>("planes"), field<&StartCamera::newcam_mode>("newcam_mode")};

using core::EnemyLoad;
const std::array<Field<EnemyLoad>, 3> kEnemyLoadFields = {field<&EnemyLoad::model>("model"),
                                                          field<&EnemyLoad::loaded>("loaded"),
                                                          field<&EnemyLoad::genfx>("genfx")};

using core::ClassData;
// Only the last three may be absent. An array of four elements is accepted, while three give
// "invalid length 3, expected struct ClassData with 7 elements".
const std::array<Field<ClassData>, 7> kClassFields = {
    field<&ClassData::raw_hex>("raw_hex"),
    field<&ClassData::powerup_time_58>("powerup_time_58"),
    field<&ClassData::missile_origin_5c>("missile_origin_5c"),
    field<&ClassData::missile_origin_158>("missile_origin_158"),
    field<&ClassData::sfxx>("sfxx", true),
    field<&ClassData::damg>("damg", true),
    field<&ClassData::sfx_trees>("sfx_trees", true)};

template <>
struct RecordInfo<Globals> {
  static constexpr std::string_view kName = "Globals";
  static const auto& fields() { return kGlobalsFields; }
};
template <>
struct RecordInfo<StartExtra> {
  static constexpr std::string_view kName = "StartExtra";
  static const auto& fields() { return kExtraFields; }
};
template <>
struct RecordInfo<StartCamera> {
  static constexpr std::string_view kName = "StartCamera";
  static const auto& fields() { return kCameraFields; }
};
template <>
struct RecordInfo<EnemyLoad> {
  static constexpr std::string_view kName = "EnemyLoad";
  static const auto& fields() { return kEnemyLoadFields; }
};
template <>
struct RecordInfo<ClassData> {
  static constexpr std::string_view kName = "ClassData";
  static const auto& fields() { return kClassFields; }
};

using core::StartState;
// StartState has a table but no RecordInfo, so it has no codec: it can be read at the top level
// but not nested or written. schema_version is read like any other field, and its value is not
// compared with anything here.
const std::array<Field<StartState>, 7> kStartFields = {
    field<&StartState::schema_version>("schema_version"),
    field<&StartState::classes>("classes"),
    field<&StartState::players>("players"),
    field<&StartState::globals>("globals"),
    field<&StartState::extra>("extra"),
    field<&StartState::camera>("camera"),
    field<&StartState::enemy_load>("enemy_load")};

// Takes either letter case and returns -1 for anything else, which the caller must test before
// combining digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

JsonRead<StartState> start_state_from_json(const json& value) {
  // Passes the name and table directly, as no codec exists for this type. The nested records still
  // go through theirs.
  return read_record(value, "StartState", kStartFields);
}
JsonRead<StartExtra> start_extra_from_json(const json& value) {
  return Codec<StartExtra>::read(value);
}
JsonRead<StartCamera> start_camera_from_json(const json& value) {
  return Codec<StartCamera>::read(value);
}
JsonRead<EnemyLoad> enemy_load_from_json(const json& value) {
  return Codec<EnemyLoad>::read(value);
}
JsonRead<ClassData> class_data_from_json(const json& value) {
  return Codec<ClassData>::read(value);
}
JsonRead<Globals> globals_from_json(const json& value) {
  return Codec<Globals>::read(value);
}
JsonRead<Transmitter> transmitter_from_json(const json& value) {
  return Codec<Transmitter>::read(value);
}

json class_data_to_json(const ClassData& data) {
  return Codec<ClassData>::write(data);
}
json transmitter_to_json(const Transmitter& transmitter) {
  return Codec<Transmitter>::write(transmitter);
}
json transmitters_to_json(std::span<const Transmitter> transmitters) {
  // An explicit array makes an empty span come out as [] instead of null.
  json out = json::array();
  for (const Transmitter& t : transmitters) out.push_back(transmitter_to_json(t));
  return out;
}
json globals_to_json(const Globals& globals, bool required_only) {
  // Calls write_record directly because the codec's write has no way to pass required_only and
  // would write every field.
  return write_record(globals, kGlobalsFields, required_only);
}
json start_extra_to_json(const StartExtra& extra) {
  return Codec<StartExtra>::write(extra);
}
json start_camera_to_json(const StartCamera& camera) {
  return Codec<StartCamera>::write(camera);
}
json enemy_load_to_json(const EnemyLoad& load) {
  return Codec<EnemyLoad>::write(load);
}

// Reads two digits per byte, high half first: "0aFF" gives 10 and 255. An empty string gives an
// empty vector, and one bad digit fails the whole text.
JsonRead<std::vector<std::uint8_t>> hex_bytes_from_json(const json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  const auto& text = value.get_ref<const std::string&>();
  // The even length checked here is what keeps text[i + 1] within the string in the loop below.
  if (text.size() % 2 != 0) return std::unexpected(std::string("odd hex length"));
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::unexpected(std::string("invalid digit found in string"));
    }
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

json hex_bytes_to_json(std::span<const std::uint8_t> bytes) {
  // The reader takes upper and lower case alike, so the letter case chosen by the encoder does not
  // affect reading back.
  return core::save::hex_encode(bytes);
}

}  // namespace zef::client
