// The test dump: a snapshot of the game as one JSON document, written when
// a test action asks for it with a label. It holds player 0's progress and
// stats, all four players, the critters, the secret-level words, the chests
// and their contents, the items, the effects, the pad assignment, the
// client's last status text and the network step. Keys are sorted, nested
// values indented by two spaces, floats widened to 64 bits (not-a-number
// and infinities as null), and the file has no final line feed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/core/game/state/game.hpp"

namespace zef::play {

// What the document takes besides the game.
struct DumpSources {
  std::uint64_t update = 0;               // ticks run before this step
  std::string_view last_event;            // the play state's status line
  std::optional<std::uint32_t> net_step;  // the next network step while a network game runs
  std::optional<std::uint64_t> menu_step;  // the menu script's step, outside plain play
};

nlohmann::json dump_document(const core::Game& game, std::string_view label,
                             const DumpSources& sources);

// The serialised document: sorted keys, two-space indent, no final line feed.
std::string dump_text(const nlohmann::json& document);

// `state_out` with its extension replaced by "<label>.json" (appended when
// it has none). None for a label that could leave the folder: one holding
// "/", "\", "..", NUL or a drive prefix such as "C:".
std::optional<std::filesystem::path> dump_path(const std::filesystem::path& state_out,
                                               std::string_view label);

// Builds and writes the dump; an unsafe label or a failed write is skipped.
void write_dump(const std::filesystem::path& state_out, std::string_view label,
                const core::Game& game, const DumpSources& sources);

}  // namespace zef::play
