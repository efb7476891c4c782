// Stand-ins for the players module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no tables are read, no input is mapped, no player changes).

#include "zef/core/game/players.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace pad {

std::expected<Controls, SetupError> load_pad_tables(const formats::ElfFile&) {
  return Controls{};
}

StepError read_input(PadState&, std::span<const PadStatus, kPorts>) {
  return std::nullopt;
}

StepError update_pads(PadState&, const Controls&, bool, std::int32_t) {
  return std::nullopt;
}

}  // namespace pad

namespace player_class {

std::expected<PlayerClassTables, std::string> load_class_tables(const formats::ElfFile&) {
  return PlayerClassTables{};
}

}  // namespace player_class

namespace doplayers {

StepError attach_to_floor_object(Game&, std::size_t, std::int32_t) {
  return std::nullopt;
}

}  // namespace doplayers

namespace players {

StepError quit_level(Game&, std::size_t) {
  return std::nullopt;
}

}  // namespace players

}  // namespace zef::core
