// The tower hub: shards, runes, portals and their messages.
//
// `TowerState` is this subsystem's part of the Game. The hub conditions that
// triggers test and their messages are in src/game/items/hub_conditions.cpp;
// node operations, setup, arrival, cameras, messages, deliveries and the hub
// state machine in src/game/tower/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "zef/core/game/state/anim_channel.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// The hub's cycling animation channel: sequences 0, 1 and 2 in turn, or a
// requested one (`next` with `mode` 1).
struct HubIdleChannel {
  std::optional<std::vector<SequenceWord>> sequences;  // absent: the channel does not run
  AnimChannel channel;
  Mat4 placement = kIdentity4;
  std::uint16_t next = 0;
  std::uint16_t current = 0;
  std::uint8_t mode = 0;
  bool operator==(const HubIdleChannel&) const = default;
};

// The animation channel played while a hub message runs.
struct HubMessageChannel {
  std::optional<std::vector<SequenceWord>> sequences;
  std::uint32_t running = 0;
  AnimChannel channel;
  Mat4 placement = kIdentity4;
  std::uint16_t index = 0;
  bool operator==(const HubMessageChannel&) const = default;
};

struct TowerState {
  std::uint64_t fade_node_on = 0;  // 1 while a hub fade drives `fade_node`'s fade entry
  std::uint64_t fade_node = 0;
  std::uint64_t fade_item_on = 0;  // 1 while a hub fade drives `fade_item`'s fade value
  std::uint64_t fade_item = 0;
  HubIdleChannel idle_channel;
  HubMessageChannel message_channel;
  std::array<std::int32_t, 4> greet_level{};  // per player, the new level to greet
  float welcome_time = 0.0F;                  // `time` of the welcome; 0 = not yet
  std::int32_t welcome_delay = 0;
  float delivery_time = 0.0F;                // `time` of the last delivery
  std::array<float, 9> need_crystal_time{};  // next time a "NeedCrystals" message may go out
  std::array<float, 3> need_garg_time{};     // the same for "NeedGargItems"
  std::int32_t greet_player = 0;             // the player being greeted; -1 when done
  float message_timer = 0.0F;                // above 0 while a hub message runs
  std::int32_t message_frames = 0;
  std::int32_t message_kind = -1;
  std::int32_t message_delay = 60;
  std::int32_t message_speech = -1;
  std::int32_t text_line = 0;
  std::int32_t text_line_start = 0;
  std::int32_t text_line_wait = 60;
  std::array<std::int32_t, 2> greet_effect{-1, -1};
  std::int32_t hub_state = 0;
  std::int32_t hub_state_timer = 0;
  std::uint8_t welcome_pending = 0;
  std::uint8_t intro_done = 0;
  bool operator==(const TowerState&) const = default;
};

namespace tower {

// One hub pass; the tick passes setup = false.
StepError do_tower(Game& game, bool setup);

// The tick's welcome step: the welcome message, the idle channel's welcome
// sequence and the crystal camera (its error counted under "welcome").
void hub_messages(Game& game);

// Level setup of the tower level.
StepError setup_tower(Game& game);

// 0 when player `player` has not completed crystal (or garg item) slot
// `slot`, 1 when the count equals the requirement, 2 when it is placed.
std::int32_t player_slot_state(const Game& game, std::size_t player, std::size_t slot, bool garg);

// Whether the players hold enough of crystal `n` / garg item `n`.
bool have_crystals(const Game& game, std::int32_t n);
bool have_garg_items(const Game& game, std::int32_t n);

// The hub's "NeedCrystals" (list 0) or "NeedGargItems" (list 1) message
// with line `index` for the players in `bits`, at most once per 10 s.
StepError need_items_message(Game& game, std::uint32_t bits, std::int32_t index, std::int32_t list);

// A camera move toward `position` seen at (yaw, pitch): held for `hold`
// (negative: until released; 0: 40 frames; else hold x 6 frames), then run
// for `run` frames; `node_present` and `node` may keep it held.
StepError start_tower_camera(Game& game, std::uint64_t node_present, std::uint64_t node,
                             const Vec3& position, float yaw, float pitch, std::int32_t hold,
                             std::int32_t value, std::int32_t run);

// The tower camera slots of `CameraBlock::tower_cams`: the crystal camera,
// rune slots 0-2 and shard slots 3-4 (`kSlots` + slot), and the lookout
// table of three rows of 14 columns.
namespace tower_cam {
inline constexpr std::size_t kCrystal = 0;
inline constexpr std::size_t kSlots = 1;
inline constexpr std::array<std::size_t, 3> kLookoutRows{6, 20, 34};
inline constexpr std::size_t kColumns = 14;
}  // namespace tower_cam

// Camera moves to a tower camera slot's transmitter: nothing without a game
// camera or when the slot chosen is not set.
// Rune slot 0 for choice 0; else slot min(choice, 2), falling back to 1
// (not for choice 1) and 0. Held 40 frames, run 300.
StepError rune_camera(Game& game, std::int32_t choice);
// Shard slot 3 + choice when choice < 2 and it is set, else slot 3.
StepError shard_camera(Game& game, std::int32_t choice);
// Lookout row `row` (falling back as rune_camera does) at `column`, held
// until released; nothing for a column above 13.
StepError lookout_camera(Game& game, std::int32_t row, std::int32_t column);
// The welcome's move to the crystal camera (300 frames); fails without the
// crystal slot.
StepError crystal_cam_activate(Game& game);
// A move to tower camera slot `slot` (an index of `tower_cams`) with the
// hold code and run frames; nothing when the slot is empty or no game
// camera exists.
StepError camera_to_slot(Game& game, std::size_t slot, std::int32_t hold, std::int32_t run);

// One pass of the running hub message: delay, intro camera, greetings,
// then the message text; ends in finish_message.
StepError message_sequence(Game& game);

// Shows line `line` (negative: continue with `text_line`) of the named hub
// text at typewriter time `time`: 0 still showing, 1 finished, 2 no such text.
std::int32_t show_hub_text(Game& game, std::string_view name, std::int32_t line, std::int32_t time);

// The end of a hub message: camera and pads released, then the kind's
// effect, camera and next hub state.
StepError finish_message(Game& game);

// Marks the players whose level crossed a multiple of ten (or 98) since the
// tower last looked and starts their greeting.
void level_up_check(Game& game);

// Starts the message channel when it is not running and has sequences.
void start_message_channel(Game& game);

// Queues announcer line `id` on the speech row (nothing for a negative id,
// without sound tables or in a front-end mode).
void queue_announcer(Game& game, std::int32_t id);

// The announcer lines of the shard and rune messages.
void queue_shard_speech(Game& game, std::int32_t kind);
void queue_rune_speech(Game& game, std::int32_t kind);

// Delivers every crystal and garg item slot the players together complete
// (the caller waits 3 s of `time` since the last delivery).
StepError deliver_items(Game& game);

// One frame of a hub pickup's fade-in (item `index`, status 0x0800).
StepError fade_in_hub_item(Game& game, std::size_t index);

// World nodes by name: the first node called `name`.
std::optional<std::size_t> find_node(const Game& game, std::string_view name);

// Visibility bits of a node: set puts `bits` into the set mask and out of the
// clear mask, clear the mirror; a change is counted only when it changes
// something, and a missing node does nothing.
void set_node_flag(Game& game, std::string_view name, std::uint32_t bits);
void set_node_flag_at(Game& game, std::size_t node, std::uint32_t bits);
void clear_node_flag_at(Game& game, std::size_t node, std::uint32_t bits);

// With `on`, node `node`'s fade entry becomes (1, value clamped to 0..255).
void set_node_fade(Game& game, bool on, std::size_t node, std::int32_t value);

// Starts the effect tree `name` at world node `node` on the next dynamic
// header; answers the effect slot, none when nothing started (no such tree,
// or every dynamic header is taken).
std::expected<std::optional<std::int32_t>, std::string> start_node_effect(Game& game,
                                                                          std::string_view name,
                                                                          std::size_t node);

// The same, with the effect already at its end (a shard or rune in place).
StepError place_node_effect(Game& game, std::string_view name, std::size_t node);

// Pad lock: the input hold word 0, the pads cleared and reset, then 1.
void pad_lock(Game& game);

// Starts hub message `kind` running for `timer` seconds after its text.
void start_message(Game& game, std::int32_t kind, float timer);

// Starts the rune message of kind 100 + n.
StepError start_rune_message(Game& game, std::uint32_t n);

// One step of the hub state machine.
StepError hub_state_step(Game& game);

// The setup pass's merge of the shards and runes brought from a level into
// the progress records, announcing the lowest new one.
StepError arrive_shards_and_runes(Game& game);

// Fires every usable trigger item with id `id` down its chain: each member
// opens its world node (`instant`: at once, at the end of its motion).
StepError fire_special_trigger(Game& game, std::uint8_t id, bool instant);

}  // namespace tower

}  // namespace zef::core
