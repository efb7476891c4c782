// Key tracks for the animation tests: the builder's bytes followed by the
// three delta tables, parsed as a world animation's keys at offset 0.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "zef/core/game/state/types.hpp"
#include "zef/formats/animation_keys.hpp"
#include "zef/testkit/anim_builder.hpp"

namespace zef::core::test {

struct TrackFixture {
  SharedBytes bytes;  // the track views these
  std::array<std::uint32_t, 3> delta_offsets{};
  formats::KeyTrack track;
};

inline TrackFixture make_track(const testkit::KeyTrackData& data,
                               const std::array<std::vector<float>, 3>& deltas = {}) {
  std::vector<std::uint8_t> bytes = data.bytes();
  TrackFixture out;
  for (std::size_t g = 0; g < 3; ++g) {
    out.delta_offsets[g] = static_cast<std::uint32_t>(bytes.size());
    for (float v : deltas[g]) {
      std::array<std::uint8_t, 4> le{};
      std::memcpy(le.data(), &v, 4);
      bytes.insert(bytes.end(), le.begin(), le.end());
    }
  }
  out.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  auto track = formats::animation_keys::parse_world_keys(
      *out.bytes, 0, data.flags, data.channel_count(), data.frame_count,
      {out.delta_offsets[0], out.delta_offsets[1], out.delta_offsets[2]});
  if (!track) {
    ADD_FAILURE() << track.error().display();
    return out;
  }
  out.track = std::move(*track);
  return out;
}

}  // namespace zef::core::test
