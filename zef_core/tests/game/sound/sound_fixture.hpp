// Shared pieces of the sound tests: an in-memory audio table and a game with
// a listener, a player in play and recognisable sound tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/formats/audio_table.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::sound_test {

// One sound of a bank: its name and length in seconds.
struct NamedSound {
  std::string name;
  float seconds = 1.0F;
};

// An audio table with one bank per list; a sound's handle is bank << 16 | index.
inline std::shared_ptr<const formats::AudioTable> make_audio(
    const std::vector<std::vector<NamedSound>>& banks) {
  auto t = std::make_shared<formats::AudioTable>();
  for (std::size_t b = 0; b < banks.size(); ++b) {
    formats::AudioBank bank;
    bank.first_sound = static_cast<std::uint16_t>(t->sounds.size());
    bank.sound_count = static_cast<std::uint16_t>(banks[b].size());
    t->banks.push_back(bank);
    for (std::size_t i = 0; i < banks[b].size(); ++i) {
      const auto handle = static_cast<std::uint32_t>(b << 16 | i);
      t->sounds.push_back(
          {.name = banks[b][i].name, .handle = handle, .length = banks[b][i].seconds});
      t->handles.push_back(handle);
    }
  }
  return t;
}

// The handle of `name` in `table`, -1 when it is not there.
inline std::int32_t handle_of(const formats::AudioTable& table, std::string_view name) {
  const std::optional<std::uint32_t> h = formats::audio::find_sound(table, name);
  return h ? static_cast<std::int32_t>(*h) : -1;
}

// A camera listening at `focus` with the right row `right`.
inline void listen_at(Game& game, const Vec3& focus, const Vec3& right) {
  CameraState cam;
  cam.focus_point = focus;
  cam.pose_rows = PoseRows{right, Vec3{0, 1, 0}, Vec3{0, 0, 1}, focus};
  game.camera.state = std::move(cam);
}

inline event::Sound one_shot(std::int32_t id, std::optional<Vec3> at, std::int32_t volume,
                             std::int32_t priority, std::int32_t pan) {
  return {.id = id, .position = at, .volume = volume, .priority = priority, .pan = pan};
}

inline event::LoopSound looping(std::int32_t id, std::optional<Vec3> at, std::int32_t volume,
                                std::int32_t priority, std::int32_t pan) {
  return {.id = id, .position = at, .volume = volume, .priority = priority, .pan = pan};
}

}  // namespace zef::core::sound_test
