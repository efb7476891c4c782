/*
 * Advances the texture modifiers in fixed steps and writes their results into the shared image and
 * material stores. Each call works out how many steps are due, moves the phase of every entry once
 * per period, and then applies only the entries that changed. A scroll writes an offset into each
 * material that uses the image, while a flipbook copies a frame over the target image. The first
 * visit to a TexMods, or a new filter settings generation, applies all of its entries even if no
 * step is due.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "zef/base/fault.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/client/scene/texmods.hpp"
#include "zef/client/textures/texfilter.hpp"
#include "zef/client/textures/texfilter_images.hpp"
#include "zef/engine/query.hpp"

namespace zef::play {
namespace {

constexpr float kStepSeconds = 0.033333335F;  // 1/30 s
constexpr std::uint32_t kMaxTimedSteps = 4;

// Slot in the low half, generation in the high half: slot 5 with generation 2 gives 0x200000005. A
// handle to a reused slot therefore gets a key of its own.
std::uint64_t image_key(engine::ImageHandle image) {
  return std::uint64_t{image.slot} | std::uint64_t{image.generation} << 32;
}

std::map<std::uint64_t, std::vector<client::render::MaterialHandle>> material_users(
    const client::render::MaterialStore& materials) {
  std::map<std::uint64_t, std::vector<client::render::MaterialHandle>> users;
  materials.for_each(
      [&](client::render::MaterialHandle handle, const client::render::GsMaterial& m) {
        if (m.base_texture) users[image_key(*m.base_texture)].push_back(handle);
      });
  return users;
}

void mark_flipbooks(engine::ImageStore& images, const std::vector<TexMod>& entries) {
  std::vector<client::texfilter::ImageId> targets;
  std::vector<client::texfilter::ImageId> frames;
  for (const TexMod& entry : entries) {
    if (!entry.frames) continue;
    targets.push_back(client::texfilter::to_image_id(entry.target));
    for (engine::ImageHandle frame : *entry.frames) {
      frames.push_back(client::texfilter::to_image_id(frame));
    }
  }
  client::texfilter::mark_images(images, targets, frames);
}

// With a network clock the steps are the distance between the elapsed network steps and
// step_counter, so the first call sets the origin and the caller must raise step_counter once per
// step. Otherwise frame time is collected and spent in 1/30 s portions.
std::uint32_t steps_due(TexMods& mods, const TexAnimClock& clock) {
  if (clock.network) {
    if (!mods.started) {
      mods.started = true;
      mods.start_step = clock.network_step;
    }
    const auto target = static_cast<std::uint32_t>(clock.network_step - mods.start_step);
    return target - mods.step_counter;
  }
  mods.clock += clock.frame_time;
  std::uint32_t steps = 0;
  // At most four steps are taken per call and the rest stays in the clock: 0.2 s yields 4 steps
  // and leaves about 0.067 s for later calls.
  while (mods.clock >= kStepSeconds && steps < kMaxTimedSteps) {
    mods.clock -= kStepSeconds;
    ++steps;
  }
  return steps;
}

void apply_scroll(const TexMod& entry, const TexMods& mods,
                  client::render::MaterialStore& materials) {
  const auto magnitude = static_cast<std::uint16_t>(std::abs(static_cast<int>(entry.count)));
  // The floor of 1 keeps a count of 0 from causing a division by zero; its offset is then 0.
  const float m = std::max(static_cast<float>(magnitude), 1.0F);
  const auto mi = static_cast<std::int32_t>(m);
  std::int32_t r = entry.phase % mi;
  // Brings a negative remainder back into 0 to mi - 1. With count 8, phase -1 gives 7/8 = 0.875;
  // with count -8, phase 3 gives -0.375.
  if (r < 0) r += mi;
  float value = static_cast<float>(r) / m;
  if (entry.count < 0) value = -value;
  const auto users = mods.users->find(image_key(entry.image));
  if (users == mods.users->end()) return;
  for (client::render::MaterialHandle handle : users->second) {
    const client::render::GsMaterial* material = materials.get(handle);
    if (material == nullptr) continue;
    const float now = material->params.options[entry.component == 0 ? 2 : 3];
    // An unchanged offset skips get_mut, so the material isn't opened for writing without need.
    if (now == value && !std::isnan(now) && !std::isnan(value)) continue;
    client::render::GsMaterial* written = materials.get_mut(handle);
    written->params.options[entry.component == 0 ? 2 : 3] = value;
  }
}

void apply_flipbook(const TexMod& entry, bool first_without_step, engine::ImageStore& images) {
  ZEF_ASSERT(!entry.frames->empty(), "flipbook without frames");
  const std::size_t last = entry.frames->size() - 1;
  // The phase runs over the count, but the frame list may be shorter, so it is clamped: phase 6
  // with five frames shows index 4.
  const std::size_t k =
      first_without_step
          ? 0
          : std::min<std::size_t>(static_cast<std::size_t>(std::max(entry.phase, 0)), last);
  const engine::ImageAsset* frame = images.get((*entry.frames)[k]);
  if (frame == nullptr) return;
  // The frame is copied before get_mut is called, so its pointer isn't used after the store has
  // been opened for writing. Overwriting the target in place keeps its handle, and materials that
  // refer to it need no change.
  const engine::ImageAsset copy = *frame;
  if (engine::ImageAsset* target = images.get_mut(entry.target)) *target = copy;
}

}  // namespace

void animate_textures(engine::World& world, const TexAnimClock& clock, engine::ImageStore& images,
                      client::render::MaterialStore& materials) {
  for (auto [mods] : world.query<TexMods&>()) {
    const bool first = !mods.users.has_value();
    if (first) {
      // The map is built once and kept with the component, which spares a walk over all materials
      // on every call.
      mods.users = material_users(materials);
      mark_flipbooks(images, mods.entries);
    }
    const std::uint32_t steps = steps_due(mods, clock);
    const std::uint32_t generation = client::texfilter::settings_generation();
    const bool apply_all = first || mods.generation != generation;
    mods.generation = generation;

    std::vector<bool> marked(mods.entries.size(), apply_all);
    for (std::uint32_t s = 0; s < steps; ++s) {
      ++mods.step_counter;
      for (std::size_t i = 0; i < mods.entries.size(); ++i) {
        TexMod& entry = mods.entries[i];
        // Period 3 advances on steps 3, 6 and 9; a period of 0 or less advances on every step.
        if (entry.period > 0 && mods.step_counter % static_cast<std::uint32_t>(entry.period) != 0) {
          continue;
        }
        const auto magnitude = static_cast<std::uint16_t>(std::abs(static_cast<int>(entry.count)));
        // Count 4 cycles through 0, 1, 2, 3 and back to 0; counts 0 and 1 hold a phase of 0.
        entry.phase = entry.phase + 1 >= static_cast<std::int32_t>(magnitude) ? 0 : entry.phase + 1;
        marked[i] = true;
      }
    }
    // Applied once after all steps, so several steps in one call cost a single write per entry,
    // with the final phase.
    for (std::size_t i = 0; i < mods.entries.size(); ++i) {
      if (!marked[i]) continue;
      const TexMod& entry = mods.entries[i];
      if (entry.frames) {
        apply_flipbook(entry, first && steps == 0, images);
      } else {
        apply_scroll(entry, mods, materials);
      }
    }
  }
}

}  // namespace zef::play
