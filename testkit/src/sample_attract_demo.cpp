/*
 * Supplies the camera record and the transmitters of a sample attract demo; the record is the
 * synthetic level's own with one field changed.
 */
#include "zef/testkit/sample_attract_demo.hpp"

#include "zef/testkit/synthetic_level.hpp"

namespace zef::testkit::attract_demo {

namespace {

constexpr std::size_t kAttractModeAt = 38;

}  // namespace

std::vector<std::uint8_t> camera_record() {
  std::vector<std::uint8_t> record = synthetic_camera_record();
  // Both bytes are set, so the 16-bit field reads 0xFFFF, or -1 when signed.
  record[kAttractModeAt] = 0xFF;
  record[kAttractModeAt + 1] = 0xFF;
  return record;
}

std::vector<WorldTransmitterFields> transmitters() {
  // Pitch, yaw and roll in the second vector.
  const auto at = [](std::uint8_t kind, Float3 place, Float3 turn) {
    WorldTransmitterFields t;
    t.kind = kind;
    t.first_vector = place;
    t.second_vector = turn;
    return t;
  };
  // One transmitter of kind 3 comes first, then four of kind 4 that differ in place but share one
  // turn.
  return {
      at(3, {0.0F, 10.0F, -20.0F}, {0.1F, 0.2F, 0.0F}),
      at(4, {0.0F, 10.0F, 10.0F}, {0.3F, -1.0F, 0.0F}),
      at(4, {10.0F, 12.0F, 40.0F}, {0.3F, -1.0F, 0.0F}),
      at(4, {-20.0F, 15.0F, 60.0F}, {0.3F, -1.0F, 0.0F}),
      at(4, {30.0F, 10.0F, 80.0F}, {0.3F, -1.0F, 0.0F}),
  };
}

}  // namespace zef::testkit::attract_demo
