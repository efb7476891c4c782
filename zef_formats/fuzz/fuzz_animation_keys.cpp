// Fuzzes the key-track decoder twice over each input: the tracks of every
// tree the ANIM reader accepts, and one world-object track whose position,
// flags, counts and delta tables come from the input's last 22 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zef/formats/animation.hpp"
#include "zef/formats/animation_keys.hpp"

namespace {

using namespace zef::formats;

// Reads the first rows, the last row and one past it.
void read_rows(const KeyTrack& track) {
  const std::uint64_t rows = track.key_frames.size() - 1;
  for (std::uint64_t r = 0; r < rows && r < 64; ++r) (void)animation_keys::read_key_row(track, r);
  if (rows > 0) (void)animation_keys::read_key_row(track, rows - 1);
  (void)animation_keys::read_key_row(track, rows);
}

template <class T>
T take(const std::uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  if (auto file = animation::parse(input)) {
    std::size_t budget = 256;
    for (const AnimTree& tree : file->trees) {
      for (const TrackRef& ref : tree.tracks) {
        if (budget-- == 0) break;
        auto track =
            animation_keys::parse(tree, input, static_cast<std::int32_t>(ref.node), ref.sequence);
        if (track) read_rows(*track);
      }
      (void)animation_keys::parse(tree, input, -1, 0);
    }
  }

  constexpr std::size_t kParams = 22;
  if (size < kParams) return 0;
  const std::uint8_t* p = data + size - kParams;
  const auto position = take<std::uint32_t>(p);
  const auto flags = take<std::uint16_t>(p);
  const auto channels = take<std::uint16_t>(p);
  const auto frames = take<std::uint16_t>(p);
  std::array<std::uint64_t, 3> deltas{};
  for (auto& d : deltas) d = take<std::uint32_t>(p);
  auto track = animation_keys::parse_world_keys(input, position, flags, channels, frames, deltas);
  if (track) read_rows(*track);
  return 0;
}
