/*
 * Turns a game's state into one byte string and hashes it, so equal states give equal digests.
 * collect_state_bytes fixes what is covered and in which order; state_digest and state_fingerprint
 * both hash its result and so agree on the same game. The fingerprint can add a short digest per
 * table, which shows where two differing states part.
 */
#include "zef/client/app/state_digest.hpp"

#include <bit>

#include <fmt/format.h>

#include "zef/base/float_text.hpp"
#include "zef/base/sha256.hpp"
#include "zef/client/app/harness.hpp"
#include "zef/client/session/client_texts.hpp"

namespace zef::play {

namespace {

constexpr std::size_t kShortDigits = 8;

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

template <class Records>
std::size_t total_size(const Records& records) {
  std::size_t size = 0;
  for (const auto& r : records) size += r.bytes().size();
  return size;
}

// One table's records concatenated.
template <class Records>
std::vector<std::uint8_t> joined(const Records& records) {
  std::vector<std::uint8_t> out;
  out.reserve(total_size(records));
  for (const auto& r : records) append(out, r.bytes());
  return out;
}

}  // namespace

std::vector<std::uint8_t> collect_state_bytes(const core::Game& game) {
  std::vector<std::uint8_t> out;
  // The extra 8 bytes are the seed and the time, four each.
  out.reserve(total_size(game.players) + total_size(game.enemies.records) +
              total_size(game.items.instances) + total_size(game.effects.records) + 8);
  // This order is part of the result: moving a table or adding a value changes the digest of an
  // unchanged game.
  for (const auto& p : game.players) append(out, p.bytes());
  for (const auto& e : game.enemies.records) append(out, e.bytes());
  for (const auto& i : game.items.instances) append(out, i.bytes());
  for (const auto& e : game.effects.records) append(out, e.bytes());
  append_u32(out, game.rand_seed);
  // The float's bits are taken, not its value, so 0.0 and -0.0 differ here.
  append_u32(out, std::bit_cast<std::uint32_t>(game.globals.time));
  return out;
}

std::array<std::uint8_t, 32> state_digest(const core::Game& game) {
  Sha256 sha;
  sha.update(collect_state_bytes(game));
  return sha.digest();
}

std::string short_digest(std::span<const std::uint8_t> bytes) {
  return sha256_hex(bytes).substr(0, kShortDigits);
}

std::string state_fingerprint(const core::Game& game, const EnvLookup& env) {
  std::string text = sha256_hex(collect_state_bytes(game));
  if (!env("ZEF_STATE_PARTS")) return text;
  for (const std::string& part : state_part_digests(game.players)) text += "," + part;
  text += ",enemies:" + short_digest(joined(game.enemies.records));
  text += ",items:" + short_digest(joined(game.items.instances));
  text += ",effects:" + short_digest(joined(game.effects.records));
  text += fmt::format(",rng:{:08x}", game.rand_seed);
  text += ",time:" + display_float(game.globals.time);
  return text;
}

void write_fingerprint_file(const std::filesystem::path& path,
                            std::span<const std::string> fingerprints) {
  std::string text;
  for (std::size_t i = 0; i < fingerprints.size(); ++i) {
    // The newline goes between entries only: the last has none after it, and an empty list gives
    // an empty text.
    if (i > 0) text += '\n';
    text += fingerprints[i];
  }
  replace_file(path, text);
}

}  // namespace zef::play
