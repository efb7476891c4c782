/*
 * Loads the controller tables from the executable into a Controls value. load_pad_tables reads the
 * button, repeat and special-move data, then calls load_analog_tables, which checks the direction
 * indexes and has build_direction_tables compute an angle and a magnitude for each point of the
 * stick grid. Sizes are checked before anything is copied into a fixed array, and the first
 * failure ends the load as a SetupError.
 */
#include "zef/core/game/players/controls.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "zef/base/fault.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

namespace {

// These two limits count 32-bit words, so the symbols hold 320 and 56 bytes; the two after them
// count bytes.
constexpr std::size_t kRemapWords = 80;
constexpr std::size_t kRepeatWords = 14;
constexpr std::size_t kSpecialBytes = kSpecialMoves * kSpecialMoveBytes;
constexpr std::size_t kAngidxBytes = 64;

std::unexpected<SetupError> text_error(std::string text) {
  return std::unexpected(SetupError{std::move(text)});
}

std::expected<formats::Bytes, SetupError> read_bytes(const formats::ElfFile& exe,
                                                     std::string_view name) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
  return *bytes;
}

// The angle of grid point (x, y), with the console's exact axis values.
libm::Result grid_angle(float x, float y) {
  // The centre gives 0 instead of going to atan2f, and (-3, 0) gives positive pi.
  if (x == 0.0F) {
    if (y == 0.0F) return 0.0F;
    return y > 0.0F ? 1.5707964F : -1.5707964F;
  }
  if (y == 0.0F) return x > 0.0F ? 0.0F : 3.1415927F;
  return libm::atan2f(y, x);
}

// The square root truncated to an integer: NaN gives 0, large values the largest i32.
std::int64_t truncated_root(float s) {
  const float root = std::sqrt(s);
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so both cases are
  // settled before the cast. A negative input also ends here, since its root is NaN.
  if (std::isnan(root)) return 0;
  if (root >= 2147483648.0F) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int64_t>(root);
}

}  // namespace

namespace controls {

// Assembles the word from little-endian bytes, whatever the host's byte order. The index counts
// words, so i = 2 reads bytes 8 to 11.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t i) {
  ZEF_ASSERT(4 * i + 4 <= bytes.size(), "word_at past the end of the slice");
  const std::size_t at = 4 * i;
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Walks the grid with x rising from -3 in the outer loop and y falling from 3 in the inner one. On
// a 7 by 7 grid, cell 8 has a = 1 and c = 1, which is the point (-2, 2): its squares add up to 8,
// the root truncates to 2, and its magnitude is magval[2].
std::expected<DirectionTables, UnsupportedNumericDomain> build_direction_tables(
    std::span<const std::uint32_t> magval, const std::array<std::uint32_t, 16>& direction_index) {
  DirectionTables tables;
  tables.direction_index = direction_index;
  float x = -3.0F;
  for (std::size_t a = 0; a < kGridSide; ++a) {
    float y = 3.0F;
    for (std::size_t c = 0; c < kGridSide; ++c) {
      const std::size_t cell = kGridSide * a + c;
      const libm::Result angle = grid_angle(x, y);
      if (!angle) return std::unexpected(angle.error());
      tables.angle_table[cell] = *angle;
      const ps2fpu::Result xx = ps2fpu::mul(x, x);
      if (!xx) return std::unexpected(xx.error());
      const ps2fpu::Result yy = ps2fpu::mul(y, y);
      if (!yy) return std::unexpected(yy.error());
      const ps2fpu::Result s = ps2fpu::add(*xx, *yy);
      if (!s) return std::unexpected(s.error());
      const std::int64_t k = truncated_root(*s);
      // The corners need the highest index: 9 + 9 = 18 has a root of about 4.24, so magval must
      // hold at least five words. A shorter table is reported as a numeric error.
      if (k < 0 || static_cast<std::uint64_t>(k) >= magval.size()) {
        return std::unexpected(UnsupportedNumericDomain{});
      }
      // The magval words are float bit patterns, so they are reinterpreted; a numeric conversion
      // would give wrong magnitudes.
      tables.magnitude_table[cell] = std::bit_cast<float>(magval[static_cast<std::size_t>(k)]);
      const ps2fpu::Result next_y = ps2fpu::add(y, -1.0F);
      if (!next_y) return std::unexpected(next_y.error());
      y = *next_y;
    }
    const ps2fpu::Result next_x = ps2fpu::add(x, 1.0F);
    if (!next_x) return std::unexpected(next_x.error());
    x = *next_x;
  }
  return tables;
}

std::expected<DirectionTables, SetupError> load_analog_tables(const formats::ElfFile& exe) {
  std::expected<std::vector<std::uint32_t>, SetupError> magval =
      pad::read_symbol_words(exe, "magval");
  if (!magval) return std::unexpected(std::move(magval.error()));
  std::expected<formats::Bytes, SetupError> angidx = read_bytes(exe, "angidx");
  if (!angidx) return std::unexpected(std::move(angidx.error()));
  // 64 bytes are exactly the 16 words read below, so word_at cannot run past the end.
  if (angidx->size() != kAngidxBytes)
    return text_error("angidx size differs from the supported executable");
  std::array<std::uint32_t, 16> index{};
  for (std::size_t i = 0; i < index.size(); ++i) {
    index[i] = word_at(*angidx, i);
    // Entries select a position along a side of seven, so 6 is the largest one accepted.
    if (index[i] > 6) return text_error("angidx entry outside the 7\u00D77 table");
  }
  std::expected<DirectionTables, UnsupportedNumericDomain> tables =
      build_direction_tables(*magval, index);
  if (!tables) return std::unexpected(SetupError{tables.error()});
  return *tables;
}

}  // namespace controls

namespace pad {

std::expected<std::vector<std::uint32_t>, SetupError> read_symbol_words(const formats::ElfFile& exe,
                                                                        std::string_view name) {
  std::expected<formats::Bytes, SetupError> bytes = read_bytes(exe, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Bytes beyond the last whole word are dropped, so callers that need an exact length compare the
  // word count themselves.
  std::vector<std::uint32_t> words(bytes->size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = controls::word_at(*bytes, i);
  return words;
}

std::string error_display(const SetupError& error) {
  // A numeric failure wrapped in a SetupError is shown through its own debug text; other kinds use
  // the general display.
  if (const auto* numeric = std::get_if<UnsupportedNumericDomain>(&error.kind))
    return numeric->debug();
  return error.display();
}

std::expected<Controls, SetupError> load_pad_tables(const formats::ElfFile& exe) {
  std::expected<std::vector<std::uint32_t>, SetupError> remap = read_symbol_words(exe, "remap");
  if (!remap) return std::unexpected(std::move(remap.error()));
  std::expected<std::vector<std::uint32_t>, SetupError> repeat =
      read_symbol_words(exe, "rep_speed");
  if (!repeat) return std::unexpected(std::move(repeat.error()));
  // std::ranges::copy does not check the room at its destination, so the counts have to be
  // confirmed before the copies into the fixed arrays below.
  if (remap->size() != kRemapWords || repeat->size() != kRepeatWords) {
    return text_error("remap/rep_speed sizes differ from the supported executable");
  }
  std::expected<formats::Bytes, SetupError> special = read_bytes(exe, "SpecialData");
  if (!special) return std::unexpected(std::move(special.error()));
  if (special->size() != kSpecialBytes) {
    return text_error("SpecialData size differs from the supported executable");
  }
  Controls controls;
  // The bytes are copied, so the move data does not depend on the executable's buffer afterwards.
  controls.special_moves.assign(special->begin(), special->end());
  std::ranges::copy(*remap, controls.remap.begin());
  std::ranges::copy(*repeat, controls.repeat_delays.begin());
  std::expected<controls::DirectionTables, SetupError> analog = controls::load_analog_tables(exe);
  if (!analog) return std::unexpected(std::move(analog.error()));
  controls.direction_index = analog->direction_index;
  controls.angle_table = analog->angle_table;
  controls.magnitude_table = analog->magnitude_table;
  return controls;
}

}  // namespace pad

}  // namespace zef::core
