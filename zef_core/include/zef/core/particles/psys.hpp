// The particle system: emitters parsed from 312-byte psys records (with their
// family's base record), the particle pool that all emitters of a level share,
// and the per-step update that starts, emits, ages, retires and draws
// particles.
//
// It is presentation: plain IEEE single-precision arithmetic, nothing of the
// game state depends on it. Each live particle is one 16-bit ring entry (a
// start-position slot, a velocity slot and an age offset); positions, colours
// and sizes are computed from the particle's age when it is drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

// One drawn particle, world space.
struct ParticleDraw {
  Vec3 position{};
  float size = 0.0F;
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;  // halved: 0-127
};
static_assert(sizeof(ParticleDraw) == 20 && offsetof(ParticleDraw, blue) == 16);

// Emitter flag bits.
inline constexpr std::uint16_t kEmitterBurst = 1U << 0;
inline constexpr std::uint16_t kEmitterRepeat = 1U << 1;
inline constexpr std::uint16_t kEmitterStarted = 1U << 2;
inline constexpr std::uint16_t kEmitterSingleUnwritten = 1U << 3;
inline constexpr std::uint16_t kEmitterClient4 = 1U << 4;
inline constexpr std::uint16_t kEmitterClient5 = 1U << 5;
inline constexpr std::uint16_t kEmitterPerUpdatePositions = 1U << 6;
inline constexpr std::uint16_t kEmitterPerUpdateVelocities = 1U << 7;

// Render flag bit that suppresses emission.
inline constexpr std::uint32_t kRenderNoEmission = 1U << 21;

// Emitter states.
inline constexpr std::uint8_t kStateDelay = 0;
inline constexpr std::uint8_t kStateStart = 1;
inline constexpr std::uint8_t kStatePhase1 = 2;
inline constexpr std::uint8_t kStatePhase2 = 3;
inline constexpr std::uint8_t kStateHeld1 = 4;
inline constexpr std::uint8_t kStateHeld2 = 5;
inline constexpr std::uint8_t kStateStopping = 6;
inline constexpr std::uint8_t kStateDead = 8;

// A phase length that never ends.
inline constexpr std::uint16_t kForever = 0xFFFF;

inline constexpr std::size_t kPsysRecordSize = 312;
inline constexpr std::size_t kSharedVectorCount = 1023;
// The pool draws at most this many plus one particles per step.
inline constexpr std::uint32_t kDrawLimit = 2048;

struct PsysEmitter {
  std::uint64_t live = 0;    // the ring holds live particles
  std::uint64_t oldest = 0;  // ring index of the oldest live particle
  std::uint64_t newest = 0;  // ring index of the newest particle
  std::vector<std::uint16_t> ring;
  std::vector<Vec3> velocities;
  std::vector<Vec3> positions;
  std::optional<std::vector<std::uint8_t>> velocity_uses;
  std::optional<std::vector<std::uint8_t>> position_uses;
  std::optional<std::string> texture;
  // Per-step rate keys; from the start: r0, phase-1 slope, phase-2 base, slope.
  std::array<float, 4> rate{0.0F, 1.0F, 1.0F, 1.0F};
  // Colour (0-255) and size keys; from the start: k0, slope 0, k2, slope 1.
  std::array<float, 4> red{255.0F, 255.0F, 255.0F, 255.0F};
  std::array<float, 4> green{255.0F, 255.0F, 255.0F, 255.0F};
  std::array<float, 4> blue{255.0F, 255.0F, 255.0F, 255.0F};
  std::array<float, 4> alpha{255.0F, 255.0F, 255.0F, 255.0F};
  std::array<float, 4> size{225.0F, 225.0F, 225.0F, 225.0F};
  std::uint32_t render_flags = 0;
  float spread = -1.0F;  // half cone angle; -1 any direction, 0 exactly along
  Vec3 direction{0.0F, 1.0F, 0.0F};
  Vec3 box{};
  float carry = 0.0F;
  float speed = 0.06F;
  std::uint32_t stamp = 0;
  std::uint32_t age = 0;
  float gravity = 0.0F;
  float cull_radius = 10.0F;
  float jitter = 0.0F;
  std::uint16_t emitter_flags = 0;
  std::uint16_t count = 0;  // the ring capacity once started
  std::uint16_t velocity_slots = 0;
  std::uint16_t position_slots = 0;
  std::uint16_t delay = 0;
  std::uint16_t phase1 = 300;
  std::uint16_t phase2 = 300;
  std::uint16_t velocity_cursor = 0;
  std::uint16_t position_cursor = 0;
  std::int16_t oldest_velocity_slot = 0;
  std::int16_t oldest_position_slot = 0;
  std::uint16_t oldest_age = 0;
  std::uint16_t pending = 0;  // steps since the newest emission
  std::uint16_t drawn = 0;
  std::uint8_t shared_velocities = 0;
  std::uint8_t visible = 0;
  std::uint8_t motion = 0;
  std::uint8_t position_mode = 0;
  std::uint8_t velocity_mode = 0;
  std::uint8_t delta_bits = 0;
  std::uint8_t velocity_bits = 0;
  std::uint8_t position_bits = 0;
  std::uint8_t state = kStateDelay;
  std::uint8_t particle_phase1 = 20;
  std::uint8_t particle_phase2 = 10;
};

struct ParticlePool {
  std::array<Vec3, kSharedVectorCount> shared{};
  std::array<std::uint8_t, kSharedVectorCount> shared_uses{};
  std::uint32_t step = 0;
  std::int32_t seed = 0;
  std::int32_t cached_velocity_slot = -1;
  std::int32_t cached_position_slot = -1;
  std::uint32_t draw_count = 0;
};

namespace psys {

ParticlePool new_particle_pool(std::int32_t seed);

// Advances the pool's generator and returns its next random value, 0-32767.
std::int32_t next_random(ParticlePool& pool);

PsysEmitter new_emitter(std::uint32_t stamp);

// Parses one record into a new repeating emitter. `table` is the block of
// 312-byte records that holds the record's family (may be empty);
// `direction` applies to records without one.
std::expected<PsysEmitter, std::string> parse_effect(std::uint32_t stamp,
                                                     std::span<const std::uint8_t> record,
                                                     std::span<const std::uint8_t> table,
                                                     std::optional<Vec3> direction,
                                                     bool per_update);

// Applies one record to an emitter, its family's base record first.
std::expected<void, std::string> parse_record(PsysEmitter& emitter,
                                              std::span<const std::uint8_t> record,
                                              std::span<const std::uint8_t> table,
                                              std::optional<Vec3> direction, bool inherited);

// Advances an emitter by the pool steps since its last update and appends one
// draw per live particle (up to the pool's limit). The caller adds 1 to the
// pool's step and clears its draw count before the first emitter of a step.
void update_particles(PsysEmitter& emitter, ParticlePool& pool, const Mat4& matrix,
                      float size_scale, bool visible, std::vector<ParticleDraw>& draws);

// A velocity inside the emitter's spread cone around its world direction.
Vec3 random_cone_direction(const PsysEmitter& emitter, ParticlePool& pool, const Mat4& matrix);

}  // namespace psys
}  // namespace zef::core
