#include "zef/testkit/synthetic_level.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/save.hpp"
#include "zef/testkit/game_factory.hpp"

// The builders' field structs are filled by designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

// The executable's bytes and the file read from them, kept together.
struct OwnedExecutable {
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;
};

// The largest crystal count of a level ("MAX_CRYSTALS" holds two words).
constexpr std::uint32_t kMaxCrystals = 5;

}  // namespace

SyntheticLevel::SyntheticLevel() : start(make_start_state()) {
  world.node({.name = "root", .first_child = 1})
      .node({.name = "door", .position = {0.0F, 1.0F, 0.0F}, .next_sibling = 2})
      .node({.name = "lift", .position = {4.0F, 0.0F, 0.0F}})
      .item_def({.name = "CHEST", .kind = 3, .radius = 1.0F})
      .item_instance({.def_index = 0, .first_vector = {2.0F, 0.0F, 2.0F}})
      .transmitter({.kind = 7,
                    .first_vector = kSyntheticStartPosition,
                    .second_vector = {0.0F, kSyntheticStartYaw, 0.0F}})
      .bounds({-100.0F, 0.0F, -100.0F}, {100.0F, 50.0F, 100.0F});
  level_data.level(WdataLevel{});
  exec.object_floats("diff_mul_tab.15", {1.0F}).object_words("MAX_CRYSTALS", {0, kMaxCrystals});
}

core::SetupInput SyntheticLevel::input() const {
  core::SetupInput in;
  in.start = start;
  in.level = level;

  const std::vector<std::uint8_t> world_bytes = world.build();
  formats::ParseResult<formats::World> w = formats::world::parse(world_bytes);
  ZEF_ASSERT(w.has_value(), "synthetic world: " + w.error().display());
  in.world = std::make_shared<const formats::World>(std::move(*w));

  const std::vector<std::uint8_t> wdata_bytes = level_data.build();
  formats::ParseResult<formats::WorldData> d = formats::wdata::parse(wdata_bytes);
  ZEF_ASSERT(d.has_value(), "synthetic level data: " + d.error().display());
  in.level_data = std::make_shared<const formats::WorldData>(std::move(*d));

  auto owned = std::make_shared<OwnedExecutable>();
  owned->bytes = exec.build().bytes;
  formats::ParseResult<formats::ElfFile> e = formats::elf::parse(owned->bytes);
  ZEF_ASSERT(e.has_value(), "synthetic executable: " + e.error().display());
  owned->file = std::move(*e);
  in.exec = std::shared_ptr<const formats::ElfFile>(owned, &owned->file);
  return in;
}

std::string player_hex(const core::PlayerRecord& record) {
  return core::save::hex_encode(record.bytes());
}

}  // namespace zef::testkit
