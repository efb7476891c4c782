// The JSON form of a save envelope and its checks.
#include <array>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "save_internal.hpp"
#include "zef/base/text.hpp"

namespace zef::core::save {
namespace {

using nlohmann::json;

// The order must match kKeys: an enumerator's value is the index into both kKeys and
// EnvelopeSax::fields, and the code casts between them.
enum class Key { Format, Schema, Revision, Slot, Source, Sequence, RegionHex, RegionSha256 };
constexpr std::array<std::string_view, 8> kKeys = {
    "format", "schema", "revision", "slot", "source", "sequence", "region_hex", "region_sha256"};

// The match is exact, including case; a name that is not in the table yields no value and its
// content is then ignored.
std::optional<Key> key_of(std::string_view name) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == name) return static_cast<Key>(i);
  }
  return std::nullopt;
}

// One value of the top-level object as far as the envelope needs it.
struct Field {
  // Just the two kinds an envelope can use are told apart. The rest is Other, with type_name left
  // to say in an error what was found.
  enum class Kind { String, Unsigned, Other } kind = Kind::Other;
  std::string text;
  std::uint64_t number = 0;
  // A view, so it has to point at text that outlives the parse; the callers pass string literals.
  std::string_view type_name;

  static Field other(std::string_view type_name) {
    Field f;
    f.type_name = type_name;
    return f;
  }
};

// Reads only the top level of the document: the eight known keys and their
// values; the values of other keys are passed over whatever their shape.
class EnvelopeSax {
 public:
  // Indexed by Key. An entry still empty after the parse means the field is missing.
  std::array<std::optional<Field>, 8> fields;
  std::string error;

  bool null() { return value(Field::other("null")); }
  bool boolean(bool) { return value(Field::other("a boolean")); }
  // The parser reports integers without a minus sign through number_unsigned, so what arrives here
  // is negative.
  bool number_integer(json::number_integer_t) { return value(Field::other("a negative integer")); }
  bool number_unsigned(json::number_unsigned_t v) {
    Field f = Field::other("an integer");
    f.kind = Field::Kind::Unsigned;
    f.number = v;
    return value(std::move(f));
  }
  // Integers too large for 64 bits arrive here as well: 18446744073709551616 is described as a
  // fractional number and refused where an integer is wanted.
  bool number_float(json::number_float_t, const json::string_t&) {
    return value(Field::other("a fractional number"));
  }
  bool string(json::string_t& s) {
    Field f = Field::other("a string");
    f.kind = Field::Kind::String;
    f.text = s;
    return value(std::move(f));
  }
  bool binary(json::binary_t&) { return value(Field::other("binary data")); }
  // depth_ counts the open objects and arrays: 0 before the top-level object, 1 directly inside
  // it, more within nested values.
  bool start_object(std::size_t) {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    // The nested object is itself the value of the current key, so it is recorded before the depth
    // grows; at depth 2 value() would ignore it.
    if (depth_ == 1 && !value(Field::other("an object"))) return false;
    ++depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return fail("expected a JSON object, found an array");
    if (depth_ == 1 && !value(Field::other("an array"))) return false;
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  // Nested names are skipped, so in {"extra": {"slot": 9}} the 9 is not taken for the slot.
  bool key(json::string_t& name) {
    if (depth_ != 1) return true;
    // An unknown key clears current_, which makes value() drop whatever follows it.
    current_ = key_of(name);
    // A repeated known key is refused rather than letting the last one win. Repeats of unknown
    // keys pass.
    if (current_ && fields[static_cast<std::size_t>(*current_)]) {
      return fail(fmt::format("duplicate field `{}`", name));
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return fail(e.what());
  }

 private:
  // Every scalar, and each array or object directly inside the top level, comes through here. At
  // depth 0 the value is the whole document, which has to be an object instead.
  bool value(Field f) {
    if (depth_ == 0) return fail(fmt::format("expected a JSON object, found {}", f.type_name));
    if (depth_ == 1 && current_) {
      fields[static_cast<std::size_t>(*current_)] = std::move(f);
      // The key is used up by its value, so nothing later can be stored under it.
      current_.reset();
    }
    return true;
  }
  bool fail(std::string message) {
    // Keeps the first message. Returning false makes the parser stop.
    if (error.empty()) error = std::move(message);
    return false;
  }

  int depth_ = 0;
  std::optional<Key> current_;
};

std::string unreadable(std::string_view reason) {
  return fmt::format("unreadable: {}", reason);
}

}  // namespace

std::string envelope_json(const SaveEnvelope& e) {
  // The ordered type keeps the insertion order in the file; parse_envelope accepts the fields in
  // any order.
  nlohmann::ordered_json j;
  j["format"] = e.format;
  j["schema"] = e.schema;
  j["revision"] = e.revision;
  j["slot"] = e.slot;
  j["source"] = e.source;
  j["sequence"] = e.sequence;
  j["region_hex"] = e.region_hex;
  j["region_sha256"] = e.region_sha256;
  // Texts that are not valid UTF-8 are written with U+FFFD instead of failing.
  return j.dump(2, ' ', false, json::error_handler_t::replace);
}

// Checks shape, types and integer ranges. Whether the contents make sense is left to
// validate_envelope, so a parsed envelope may still be for another format or revision.
Result<SaveEnvelope> parse_envelope(std::string_view text) {
  EnvelopeSax sax;
  // The last argument is strict mode: text after the closing brace is an error.
  const bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, true);
  if (!ok || !sax.error.empty()) {
    return std::unexpected(unreadable(sax.error.empty() ? "malformed JSON" : sax.error));
  }

  SaveEnvelope e;
  // Fields are checked in table order, so with several at fault the earliest in kKeys is reported,
  // not the earliest in the file.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto& f = sax.fields[i];
    if (!f) return std::unexpected(unreadable(fmt::format("missing field `{}`", kKeys[i])));
    const Key key = static_cast<Key>(i);
    const bool wants_text = key == Key::Format || key == Key::Revision || key == Key::Source ||
                            key == Key::RegionHex || key == Key::RegionSha256;
    // The schema and the slot are 32-bit: 4294967295 passes and 4294967296 is out of range. The
    // sequence may use all 64 bits.
    const bool wants_u64 = key == Key::Sequence;
    if (wants_text) {
      if (f->kind != Field::Kind::String) {
        return std::unexpected(unreadable(
            fmt::format("invalid type for `{}`: {}, expected a string", kKeys[i], f->type_name)));
      }
    } else if (f->kind != Field::Kind::Unsigned || (!wants_u64 && f->number > 0xFFFF'FFFFU)) {
      const std::string_view expected =
          wants_u64 ? "an unsigned 64-bit integer" : "an unsigned 32-bit integer";
      const std::string_view found =
          f->kind == Field::Kind::Unsigned ? "an integer out of range" : f->type_name;
      return std::unexpected(unreadable(
          fmt::format("invalid value for `{}`: {}, expected {}", kKeys[i], found, expected)));
    }
    // The 32-bit casts below lose nothing, since larger numbers were refused above.
    switch (key) {
      case Key::Format:
        e.format = f->text;
        break;
      case Key::Schema:
        e.schema = static_cast<std::uint32_t>(f->number);
        break;
      case Key::Revision:
        e.revision = f->text;
        break;
      case Key::Slot:
        e.slot = static_cast<std::uint32_t>(f->number);
        break;
      case Key::Source:
        e.source = f->text;
        break;
      case Key::Sequence:
        e.sequence = f->number;
        break;
      case Key::RegionHex:
        e.region_hex = f->text;
        break;
      case Key::RegionSha256:
        e.region_sha256 = f->text;
        break;
    }
  }
  return e;
}

// Returns the decoded bytes, so a caller that needs the region does not decode it twice. The size
// is checked before the digest, which gives a truncated region the more telling message.
Result<std::vector<std::uint8_t>> check_region(const SaveEnvelope& envelope) {
  auto region = hex_decode(envelope.region_hex);
  if (!region) return std::unexpected(region.error());
  if (region->size() != kRegionSize) {
    return std::unexpected(fmt::format("region is {} bytes", hex(region->size())));
  }
  // The digest is compared as text and must be written exactly as sha256() writes it.
  if (sha256(*region) != envelope.region_sha256) {
    return std::unexpected("region checksum mismatch");
  }
  return region;
}

// The format is tested first, so a foreign file is reported as such and not as a wrong schema or
// revision. Decoding and hashing the region, the costly part, comes last.
Result<void> validate_envelope(const SaveEnvelope& e) {
  if (e.format != kFormat) return std::unexpected(fmt::format("not a native save ({})", e.format));
  if (e.schema != kSchema) return std::unexpected(fmt::format("unsupported schema {}", e.schema));
  if (e.revision != kRevision) {
    return std::unexpected(fmt::format("save is for revision {}", e.revision));
  }
  if (auto region = check_region(e); !region) return std::unexpected(region.error());
  return {};
}

// An envelope returned from here has passed parsing and validation. Its slot number is not
// compared with the file name; that is up to the caller.
Result<SaveEnvelope> read_envelope(const std::filesystem::path& path) {
  auto bytes = read_bounded(path, kEnvelopeSizeLimit, "file larger than the save size policy");
  if (!bytes) return std::unexpected(bytes.error());
  // The view borrows the bytes without needing a terminator, and the envelope holds its own copies
  // of the texts.
  auto envelope =
      parse_envelope(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!envelope) return envelope;
  if (auto valid = validate_envelope(*envelope); !valid) return std::unexpected(valid.error());
  return envelope;
}

// Sequence 0 marks a first write; write_slot and migrate_legacy_slot raise it when they carry on
// an earlier save.
Result<SaveEnvelope> make_envelope(std::uint32_t slot, std::string_view source,
                                   std::span<const std::uint8_t> region) {
  if (region.size() != kRegionSize) {
    return std::unexpected(fmt::format("region is {} bytes", hex(region.size())));
  }
  return SaveEnvelope{
      .format = std::string(kFormat),
      .schema = kSchema,
      .revision = std::string(kRevision),
      .slot = slot,
      .source = std::string(source),
      .sequence = 0,
      .region_hex = hex_encode(region),
      .region_sha256 = sha256(region),
  };
}

// No value can mean a region that failed its checks or one for which profile::summarize found no
// summary.
std::optional<ProfileSummary> summarize_envelope(const SaveEnvelope& envelope) {
  auto region = check_region(envelope);
  if (!region) return std::nullopt;
  return profile::summarize(*region);
}

}  // namespace zef::core::save
