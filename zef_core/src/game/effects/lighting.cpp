// Lighting: the lightning of the two levels that have it, the light flash
// and the player light tables.

#include <bit>
#include <string>

#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::lighting {

namespace {

constexpr float kFrame = 0.033333335F;  // 0x3D088889
constexpr float kFirstDelay = 5.0F;
constexpr float kDelaySpread = 10.0F;
constexpr float kFlashLength = 0.1F;
constexpr float kFlashIntensity = 0.5F;
constexpr float kShowLength = 0.2F;
// The same bit is used in both node masks; mark_node keeps it in one of the two and out of the
// other.
constexpr std::uint32_t kHidden = 0x2;
constexpr std::size_t kLevelCode = 8;  // bytes 8-11 of the level record
constexpr std::size_t kLightningNodes = 4;

std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

// Sets `bits` in node i's set mask or, when `hide` is false, in its clear
// mask, unless the masks already say so.
void mark_node(WorldNodeLists& nodes, std::size_t i, bool hide) {
  // An index beyond either mask list is ignored, so neither list is read out of range and the
  // change count stays as it is.
  if (i >= nodes.words_a.size() || i >= nodes.words_b.size()) return;
  // The two references swap roles with `hide`, so one body serves both directions: hiding sets the
  // bit in words_a and clears it in words_b, showing does the reverse.
  std::uint32_t& on = hide ? nodes.words_a[i] : nodes.words_b[i];
  std::uint32_t& off = hide ? nodes.words_b[i] : nodes.words_a[i];
  if ((on & kHidden) != 0 && (off & kHidden) == 0) return;
  on |= kHidden;
  off &= ~kHidden;
  ++nodes.changes;
}

// The first match wins, so if two nodes share a name the one with the lower index is returned.
std::optional<std::size_t> find_node(const WorldNodeLists& nodes, std::string_view name) {
  for (std::size_t i = 0; i < nodes.names.size(); ++i) {
    if (nodes.names[i] == name) return i;
  }
  return std::nullopt;
}

// time + 5.0 + a random 0-10 seconds.
std::expected<float, std::string> next_flash(Game& game) {
  // The random part is drawn before the sums. At time 100 with a draw of 3.5 the result is 108.5.
  std::expected<float, std::string> r = effects::rand_float(game, kDelaySpread);
  if (!r) return r;
  const ps2fpu::Result base = ps2fpu::add(game.globals.time, kFirstDelay);
  // A failed first sum is carried through unchanged, so one test below covers both additions.
  const ps2fpu::Result next = base ? ps2fpu::add(*base, *r) : base;
  if (!next) return domain();
  return *next;
}

}  // namespace

// The first byte has to match exactly, while a zero in any of the next three record bytes matches
// whatever `code` holds there. For code F2, a record of 'F' and three zeros matches, but 'F', '2',
// 'x' does not.
bool level_code_is(const Game& game, const std::array<char, 4>& code) {
  const ByteRecord& r = game.level_record;
  // All four code bytes must lie within the record; a shorter record counts as no match, not as an
  // error.
  if (r.size() < kLevelCode + 4) return false;
  if (r.u8_at(kLevelCode) != static_cast<std::uint8_t>(code[0])) return false;
  for (std::size_t i = 1; i < 4; ++i) {
    const std::uint8_t b = r.u8_at(kLevelCode + i);
    if (b != 0 && b != static_cast<std::uint8_t>(code[i])) return false;
  }
  return true;
}

// Competing flashes are settled by end time, not brightness: a request takes over only if it ends
// later than the current one. At time 10 a duration of 0.1 ends at about 10.133, because one frame
// is added.
StepError request_flash(Game& game, float duration, float intensity) {
  const ps2fpu::Result a = ps2fpu::add(game.globals.time, duration);
  const ps2fpu::Result end = a ? ps2fpu::add(*a, kFrame) : a;
  if (!end) return errors::numeric_domain();
  if (*end > game.lighting.flash_end) {
    game.lighting.flash_intensity = intensity;
    game.lighting.flash_end = *end;
  }
  return std::nullopt;
}

StepError find_lightning_objects(Game& game) {
  std::string base;
  if (level_code_is(game, {'F', '2', '\0', '\0'})) {
    base = "F2XPNC_LNING";
  } else if (level_code_is(game, {'A', '5', '\0', '\0'})) {
    base = "A5XPXLNC_LNING";
  } else {
    return std::nullopt;
  }
  LightingState& l = game.lighting;
  l.lightning.clear();
  WorldNodeLists& nodes = game.collision.nodes;
  for (std::size_t d = 1; d <= kLightningNodes; ++d) {
    // The digit completes the name, giving for example F2XPNC_LNING1 to F2XPNC_LNING4.
    const std::optional<std::size_t> node = find_node(nodes, base + std::to_string(d));
    if (node) mark_node(nodes, *node, true);
    // A time is drawn even when the node was not found, so a level with missing nodes still uses
    // the same number of random draws.
    std::expected<float, std::string> next = next_flash(game);
    if (!next) return std::move(next.error());
    // Phase 1 means hidden and waiting to strike, which matches the mark set above. With `found`
    // at 0 the entry is skipped by update_lighting, so its node index of 0 is only a filler.
    l.lightning.push_back(
        {.found = node ? 1U : 0U, .node = node.value_or(0), .next = *next, .phase = 1});
  }
  return std::nullopt;
}

// Each entry alternates between two phases: when its time comes, phase 1 shows the node and asks
// for a flash, and phase 0 hides it and draws the next strike time.
StepError update_lighting(Game& game) {
  WorldNodeLists& nodes = game.collision.nodes;
  for (LightningEntry& e : game.lighting.lightning) {
    if (e.found == 0 || game.globals.time < e.next) continue;
    // The node is looked up again through its name. If that yields nothing, the marks are skipped
    // but the flash and the timing carry on.
    const std::optional<std::size_t> j =
        e.node < nodes.names.size() ? find_node(nodes, nodes.names[e.node]) : std::nullopt;
    if (e.phase == 1) {
      if (StepError err = request_flash(game, kFlashLength, kFlashIntensity)) return err;
      if (j) mark_node(nodes, *j, false);
      // The bolt stays visible for 0.2 seconds counted from the current time, not from the planned
      // one, so a late update does not shorten it.
      const ps2fpu::Result next = ps2fpu::add(game.globals.time, kShowLength);
      if (!next) return errors::numeric_domain();
      e.next = *next;
      e.phase = 0;
    } else {
      if (j) mark_node(nodes, *j, true);
      std::expected<float, std::string> next = next_flash(game);
      if (!next) return std::move(next.error());
      e.next = *next;
      e.phase = 1;
    }
  }
  return std::nullopt;
}

// Every fourth float is dropped and an incomplete last group is ignored: 10 floats give two
// colours.
std::vector<Vec3> collect_rgb(std::span<const float> floats) {
  std::vector<Vec3> colours;
  for (std::size_t i = 0; i + 4 <= floats.size(); i += 4) {
    colours.push_back({floats[i], floats[i + 1], floats[i + 2]});
  }
  return colours;
}

std::expected<float, SetupError> read_light_float(const formats::ElfFile& exe,
                                                  std::string_view name) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
  if (bytes->size() < 4) return std::unexpected(SetupError{std::string(name) + ": empty"});
  return ByteRecord(bytes->first(4)).f32_at(0);
}

std::expected<PlayerLightTables, SetupError> read_player_light(const formats::ElfFile& exe) {
  formats::ParseResult<formats::Bytes> colours =
      formats::elf::read_symbol(exe, "player_light_color");
  if (!colours) return std::unexpected(SetupError{std::move(colours.error())});
  const ByteRecord words(*colours);
  std::vector<float> floats(words.size() / 4);
  for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = words.f32_at(4 * i);
  PlayerLightTables t{.colours = collect_rgb(floats)};
  // The pointers lead into `t`, so each value read lands directly in its member; the first symbol
  // that fails ends the whole read.
  for (const auto& [name, out] :
       {std::pair{"player_lightattn", &t.attenuation}, std::pair{"player_lightrad", &t.radius},
        std::pair{"player_lightdy", &t.height_offset}}) {
    std::expected<float, SetupError> v = read_light_float(exe, name);
    if (!v) return std::unexpected(std::move(v.error()));
    *out = *v;
  }
  return t;
}

}  // namespace zef::core::lighting
