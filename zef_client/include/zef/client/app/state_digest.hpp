// The canonical bytes of the simulated game state and their digests.
//
// Two machines of a network game, or two test runs of one script, compare
// these to tell whether their games are identical. The bytes are, without
// separators: the four player records, every enemy record, every item
// instance, every effect slot record (each list in table order), the random
// seed and the raw bits of the game clock, both little-endian. Camera, HUD
// and pad state are not in them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "zef/client/start/switches.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::play {

std::vector<std::uint8_t> collect_state_bytes(const core::Game& game);

// SHA-256 of the state bytes; the network desync check compares it.
std::array<std::uint8_t, 32> state_digest(const core::Game& game);

// The first 8 hexadecimal digits of the bytes' SHA-256.
std::string short_digest(std::span<const std::uint8_t> bytes);

// The full digest text; with ZEF_STATE_PARTS set (to anything) followed by
// ",p0:..,p1:..,p2:..,p3:..,enemies:..,items:..,effects:..,rng:<8 hex>,
// time:<clock>", each part a short digest, the clock in display form.
std::string state_fingerprint(const core::Game& game, const EnvLookup& env = process_env);

// The fingerprints joined by line feeds (none after the last), written in
// one write that creates or replaces the file; a failed write is ignored.
void write_fingerprint_file(const std::filesystem::path& path,
                            std::span<const std::string> fingerprints);

}  // namespace zef::play
