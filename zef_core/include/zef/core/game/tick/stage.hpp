// Stages of a level: the stage start and the stage snapshot.
//
// A level is played in stages. When a stage starts (Globals start_of_stage 1)
// the game waits a tenth of a second, places the stage-start effect at the
// players, plays the start sound and, three seconds after the start, lets
// the camera (held by cam_wait) follow again; the tick runs this in its world
// update. The stage snapshot records which items are still present and what
// the world animations show; the item code takes it and the client's level
// load applies it again when play resumes at a stage.
//
// The enemy view test of the tick (`setup::default_view_test`) lives here
// too: it tests an enemy against the camera snapshot that the stage camera
// reset fills.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/items/items.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// What the snapshot keeps of one item slot: its status (-1 = free) and the
// kind of its definition.
struct LinkState {
  std::int16_t status = -1;
  std::int32_t kind = 1;
  bool operator==(const LinkState&) const = default;
};

// The stage snapshot.
struct StageSave {
  std::vector<LinkState> item_states{};           // one per item slot, in slot order
  std::vector<std::uint16_t> animation_states{};  // one per world animation, in list order
  std::int32_t world_code = 0;                    // (cur_world << 8) | cur_level when taken
  Vec3 player_position{};                         // for the first player in play
  bool operator==(const StageSave&) const = default;
};

namespace stage {

// Stage-start effect header.
inline constexpr std::size_t kStageEffectHeader = 67;

// The text of a stage start that finds no player to place its effect at.
inline constexpr std::string_view kNoValidPlayer =
    "start of stage with no valid player (PlayerStartPos)";

// The stage-start sequence; the tick runs it in its world update.
StepError update_stage_start(Game& game);

// Starts the stage-start effect at `position` when its header exists.
StepError start_stage_effect(Game& game, const Vec3& position);

// Resets the camera onto the players and, while the start pose is present,
// fills the camera snapshot.
StepError reset_stage_camera(Game& game);

// Places every player in play at the snapshot's player position and
// attaches it to the floor object under it (its world points follow); the
// first error stops.
StepError move_players_to_start(Game& game, const StageSave& save);

// Applies a stage snapshot: the first player in play is placed at the saved
// position, item slots get their saved status (or are freed), the world
// animations' nodes their saved state word; then the camera is reset.
StepError restore_stage(Game& game, const StageSave& save);

// The link states of the item slots [first, end), in slot order; the
// excluded slot, a free slot and a kind-2 item with a positive byte 220 give
// (-1, 1). A slot outside `instances` is a program fault.
std::vector<LinkState> collect_link_states(std::span<const ItemInstance> instances,
                                           std::span<const ItemDef> defs, std::size_t first,
                                           std::size_t end, std::size_t excluded);
// The same, appended to `out`.
void collect_link_states(std::vector<LinkState>& out, std::span<const ItemInstance> instances,
                         std::span<const ItemDef> defs, std::size_t first, std::size_t end,
                         std::size_t excluded);

// The kind word of an item's definition; 0 when its definition index is
// outside the table.
std::int32_t item_kind(const ItemInstance& instance, std::span<const ItemDef> defs);

}  // namespace stage

namespace setup {

// A test of a point against the camera's view volume widened by a margin:
// 0 inside, 1-6 the side it lies beyond.
using ViewVolumeTest = std::expected<std::int32_t, std::string> (*)(const ViewVolume&, float,
                                                                    const Vec3&);

// Whether enemy `row` is in view with margin twice its radius, and with that
// margin plus 15. Without a valid camera snapshot every enemy is in view; a
// failing test answers false.
std::pair<bool, bool> default_view_test(const Game& game, std::size_t row);

// The same with the given volume test.
std::pair<bool, bool> enemy_in_view(const Game& game, std::size_t row, ViewVolumeTest volume_test);

// The same test for the attract fly-by frame.
std::pair<bool, bool> flyby_view_test(const Game& game, std::size_t row);

}  // namespace setup

}  // namespace zef::core
