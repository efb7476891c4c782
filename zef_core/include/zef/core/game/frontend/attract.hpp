// The attract sequence shown while nobody plays: the console's script of
// (operation, argument) pairs with its movie names and demo worlds, the step
// that picks the script's next entry, the choice of the next demo level, the
// credits text and the boot screen's memory-card check.
//
// Tables are read from the console executable by symbol; the default demo
// code sits at a fixed address. Texts are lossy UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/formats/elf.hpp"

namespace zef::core {

// Script operations (0x8000 + n).
namespace attract_op {
inline constexpr std::int32_t kPause = 0x8000;  // shown only every 16th pass
inline constexpr std::int32_t kMovie = 0x8001;
inline constexpr std::int32_t kMovieAfterGame = 0x8002;
inline constexpr std::int32_t kDemo = 0x8003;
inline constexpr std::int32_t kScreen = 0x8004;
inline constexpr std::int32_t kDemo2 = 0x8006;
inline constexpr std::int32_t kDemo3 = 0x8008;
inline constexpr std::int32_t kFlyby = 0x8009;
}  // namespace attract_op

struct AttractWorld {
  std::optional<std::vector<std::uint16_t>> levels;  // flag words; bit 1 marks a demo level
  std::size_t cursor = 0;                            // the next level to consider
  std::int32_t id = 0;
  bool operator==(const AttractWorld&) const = default;
};

// The movie names of one movie entry, for variants 0-3.
using MovieNames = std::array<std::optional<std::string>, 4>;

struct AttractScript {
  std::optional<std::vector<std::pair<std::int32_t, std::int32_t>>> table;
  std::vector<MovieNames> movies;
  std::vector<AttractWorld> worlds;
  std::size_t position = 0;  // the next entry to look at
  std::array<std::int32_t, 2> flyby_resume{};
  std::int32_t pass = 0;        // wraps since the last jump
  std::int32_t variant = 0;     // -1 or 0..3: picks the movie name
  std::int32_t boot_shown = 0;  // 1 boot screen returned, 2 card check passed
  std::int32_t op = 0;          // operation of the last returned entry, -1 none
  std::int32_t demo_code = -1;  // world << 8 | level, -1 none
  std::int32_t default_demo = 0;
  bool after_game = false;  // movie entries with argument 4 are played
  bool operator==(const AttractScript&) const = default;
};

struct Credits {
  std::array<std::vector<std::string>, 3> lines;
  std::int32_t scroll = 0;
  std::int32_t shown_units = 0;
  bool operator==(const Credits&) const = default;
};

// What a script step asks for.
struct AttractOp {
  enum class Kind { Other, Movie, Demo, Screen, Flyby };
  Kind kind = Kind::Other;
  std::string movie;       // Movie: the name, empty when there is none
  std::int32_t value = 0;  // Demo: the demo code; Screen: the argument
  bool operator==(const AttractOp&) const = default;
};

struct CardCheck {
  std::int32_t state = -1;
  std::int32_t port = 0;
  std::int32_t slot = 0;
  std::int32_t found = 0;
  bool operator==(const CardCheck&) const = default;
};

// A memory card's answer for one port and slot.
struct CardStatus {
  std::int32_t status = 0;
  bool has_data = false;
};
using CardProbe = std::function<CardStatus(std::int32_t port, std::int32_t slot)>;

namespace attract {

inline constexpr std::uint32_t kDefaultDemoAddress = 0x0020'F96C;
// Jumps look for their operation among this many first entries.
inline constexpr std::size_t kJumpSearch = 13;

// "attract_tab", "attract_movies" (unreadable names are none), "worlddatas",
// the default demo code, "transmitter1" and "transmitter2"; the first failed
// read gives its error text. Every world's levels are none.
std::expected<AttractScript, std::string> load_attract_tables(const formats::ElfFile& exe);

// "credit_text", "credit_text2", "credit_text3"; an unreadable line is empty.
std::expected<Credits, std::string> load_credits(const formats::ElfFile& exe);

// The text at `address` from a read of 128 bytes, else 64, 32 or 16; none
// for address 0 or when no read succeeds.
std::optional<std::string> read_text(const formats::ElfFile& exe, std::uint32_t address);

// The next entry of the script: a jump to operation `request` when it is 0
// or more (0x8000 with `jump_to_pause`), else the walk on from `position`.
// A walk that goes once round the script without a result answers Other.
AttractOp next_step(AttractScript& script, std::int32_t request, bool jump_to_pause);

// The next flagged level of the next world after demo code `code`'s world.
std::optional<std::int32_t> next_demo_level(AttractScript& script, std::int32_t code);

// One state change of the card check over ports 0-1 and slots 0-3: true
// when done, or the error text of a state the check does not know.
std::expected<bool, std::string> card_check(CardCheck& check, const CardProbe& probe);

}  // namespace attract

}  // namespace zef::core
