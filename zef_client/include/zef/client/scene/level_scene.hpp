// The level scene: one loaded level as engine entities under the mirror
// root. World parts (one per mesh part of every drawable WORLDS node, with
// camera-facing, distance fade and lightmap passes), the PSYS emitters, the
// level's texture animations and the empty critter, enemy, item and effect
// slots. Material variants are shared within one build.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/level_entity.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/core/particles/psys.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/math.hpp"

namespace zef::play {

using Float3 = std::array<float, 3>;

struct WorldNode {
  std::uint64_t node = 0;
  Float3 position{};  // summed over the node's ancestors
};

// The node first, then its ancestors up to the root: (node, effective word).
struct NodeChain {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> links;
};

struct CameraFace {
  std::uint32_t mode = 0;  // the pivot's word AND 0x0F000000
  Float3 pivot{};
  Float3 offset{};  // this node's position minus the pivot's
};

struct DistanceFade {
  float distance = 0.0f;
  Float3 center{};
};

struct Emitter {
  core::PsysEmitter effect;
  // The model entity it follows (none for the level's own emitters) and its
  // world matrix in game coordinates.
  std::optional<engine::Entity> anchor{};
  engine::Mat4 matrix{1.0F};
  std::optional<engine::ImageHandle> texture;
  bool emits_light = false;
  Float3 position{};
  // Bit 0x10 multiply, 0x20 fixed alpha; the parsed effect holds none yet.
  std::uint8_t render_byte = 0;
  std::vector<core::ParticleDraw> vertices;
  std::optional<client::render::MaterialHandle> material;
  std::uint32_t light_flag = 0;
  Float3 light_colour{};
};

// When a critter figure's parts were last posed: the game step, the number
// of parts and the first part.
struct CritterPoseStamp {
  bool valid = false;
  std::uint64_t step = 0;
  std::uint64_t parts = 0;
  engine::Entity first{};
  bool operator==(const CritterPoseStamp&) const = default;
};

// One slot of the critter table; the figure system records which model its
// parts were built for: the critter set, its TYPE record and the number of
// broken nodes.
struct CritterSlot {
  std::uint64_t index = 0;
  bool built = false;
  std::uint64_t set = 0;
  std::uint64_t type = 0;
  std::uint64_t alternatives = 0;
  CritterPoseStamp stamp{};
};

enum class SlotKind : std::uint8_t { Enemy = 0, Item = 1, Effect = 2 };

struct Slot {
  std::optional<std::string> name;
  std::uint64_t index = 0;
  SlotKind kind = SlotKind::Enemy;
};

inline constexpr std::uint64_t kCritterSlots = 16;
inline constexpr std::uint64_t kEnemySlots = 25;
inline constexpr std::uint64_t kEffectSlots = 64;

// The draw word with the flags' bits folded in.
std::uint32_t effective_word(std::uint32_t flags, std::uint32_t draw_word);

// The particle-system records of a WORLDS file (312 bytes each), or none when
// its version word or table does not allow them.
std::optional<std::span<const std::uint8_t>> world_particle_table(
    std::span<const std::uint8_t> file);

// Whether an emitter effect of this name lights its surroundings.
bool is_torch_effect(std::string_view name);

PackageAssets spawn_level_world(engine::Commands& commands, engine::Entity root,
                                const LevelData& level, std::uint64_t item_slots,
                                AssetStores& stores);
// The same with the hidden node names given.
PackageAssets spawn_level_world(engine::Commands& commands, engine::Entity root,
                                const LevelData& level, std::uint64_t item_slots,
                                AssetStores& stores, std::span<const std::string> hidden);

}  // namespace zef::play
