// Events of the game's event list.
//
// The game logic plays no sound and shows nothing itself: what a tick decides
// that the client must act on is appended to `Game::events` as a GameEvent, in
// decision order. After each tick the client takes the list out and hands the
// audio events to audio output. A GameEvent is a tagged record; its tag is the
// one-byte variant number below, and the variants in this order are the whole
// type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

namespace event {

struct Help {
  std::int32_t id = 0;
  std::uint64_t player = 0;
  bool operator==(const Help&) const = default;
};
struct DuruziAnim {
  std::uint64_t player = 0;
  bool operator==(const DuruziAnim&) const = default;
};
struct HintMenu {
  std::uint64_t player = 0;
  bool operator==(const HintMenu&) const = default;
};
struct ExitHidden {
  std::uint64_t slot = 0;
  bool operator==(const ExitHidden&) const = default;
};
struct ObjectHidden {
  std::uint64_t object = 0;
  bool operator==(const ObjectHidden&) const = default;
};
struct ScrollMessage {
  std::uint32_t player_mask = 0;
  std::int32_t text = 0;
  bool operator==(const ScrollMessage&) const = default;
};
struct ScrollNamed {
  std::uint32_t player_mask = 0;
  std::int32_t audio = 0;
  std::string_view name;  // a static text
  std::optional<std::uint64_t> line;
  bool operator==(const ScrollNamed&) const = default;
};
struct PlayerInactivated {
  std::uint64_t player = 0;
  bool operator==(const PlayerInactivated&) const = default;
};
struct GotIt {
  std::uint64_t player = 0;
  std::int32_t kind = 0;
  std::int32_t amount = 0;
  bool operator==(const GotIt&) const = default;
};
struct Sound {
  std::int32_t id = 0;
  std::optional<Vec3> position;
  std::int32_t volume = 0;
  std::int32_t priority = 0;
  std::int32_t pan = 0;
  bool operator==(const Sound&) const = default;
};
struct PlayerModel {
  std::uint64_t player = 0;
  bool operator==(const PlayerModel&) const = default;
};
struct LoopSound {
  std::int32_t id = 0;
  std::optional<Vec3> position;
  std::int32_t volume = 0;
  std::int32_t priority = 0;
  std::int32_t pan = 0;
  bool operator==(const LoopSound&) const = default;
};
struct BossKey {
  Vec3 position{};
  bool operator==(const BossKey&) const = default;
};
struct StopSound {
  std::int32_t id = 0;
  bool operator==(const StopSound&) const = default;
};
struct Music {
  std::string name;
  std::int32_t volume = 0;
  bool looping = false;
  bool operator==(const Music&) const = default;
};
struct ItemSound {
  std::uint64_t slot = 0;
  std::int32_t id = 0;
  std::int32_t volume = 0;
  Vec3 position{};
  std::int32_t priority = 0;
  std::int32_t pan = 0;
  bool operator==(const ItemSound&) const = default;
};
struct ItemSoundStop {
  std::uint64_t slot = 0;
  bool operator==(const ItemSoundStop&) const = default;
};
struct MusicVolume {
  std::int32_t volume = 0;
  bool operator==(const MusicVolume&) const = default;
};
struct MusicStop {
  bool operator==(const MusicStop&) const = default;
};
struct ItemExpired {
  std::uint64_t slot = 0;
  std::int32_t mode = 0;
  bool operator==(const ItemExpired&) const = default;
};
struct PlayerDied {
  std::uint64_t player = 0;
  bool operator==(const PlayerDied&) const = default;
};
struct Effect {
  std::uint64_t header = 0;
  Vec3 position{};
  bool operator==(const Effect&) const = default;
};
struct Exp {
  std::uint64_t player = 0;
  std::int32_t amount = 0;
  bool attack = false;
  bool operator==(const Exp&) const = default;
};
struct LevelUp {
  std::uint64_t player = 0;
  std::int32_t level = 0;
  bool operator==(const LevelUp&) const = default;
};
struct ItemModel {
  std::uint64_t slot = 0;
  std::uint8_t level = 0;
  bool operator==(const ItemModel&) const = default;
};
struct GeneratorHit {
  std::uint64_t slot = 0;
  bool destroyed = false;
  bool operator==(const GeneratorHit&) const = default;
};
struct PlayerTreeFlags {
  std::uint64_t player = 0;
  std::uint32_t flags = 0;
  bool set = false;
  bool operator==(const PlayerTreeFlags&) const = default;
};

}  // namespace event

// The variant's index is the event's tag (Help = 0 ... PlayerTreeFlags = 26).
using GameEvent =
    std::variant<event::Help, event::DuruziAnim, event::HintMenu, event::ExitHidden,
                 event::ObjectHidden, event::ScrollMessage, event::ScrollNamed,
                 event::PlayerInactivated, event::GotIt, event::Sound, event::PlayerModel,
                 event::LoopSound, event::BossKey, event::StopSound, event::Music, event::ItemSound,
                 event::ItemSoundStop, event::MusicVolume, event::MusicStop, event::ItemExpired,
                 event::PlayerDied, event::Effect, event::Exp, event::LevelUp, event::ItemModel,
                 event::GeneratorHit, event::PlayerTreeFlags>;

// The event list holds many events per tick; keep each record small.
static_assert(sizeof(GameEvent) <= 48);

namespace event {

// The event's tag.
inline std::uint8_t tag(const GameEvent& e) {
  return static_cast<std::uint8_t>(e.index());
}

}  // namespace event

}  // namespace zef::core
