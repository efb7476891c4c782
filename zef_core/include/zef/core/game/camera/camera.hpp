// The game camera: the camera state with its console Cam record, the
// transmitters (fixed camera placements of the level), the boss camera and
// the tower's trigger cameras.
//
// `CameraBlock` is this subsystem's part of the Game. Its `state` is absent
// while the level has no camera; every camera operation then does nothing.
//
// The constants, the view and projection, the pose, the screen positions,
// the transmitters, the player camera, the boss camera (camera/boss.hpp) and
// the camera step are built (headers under camera/).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::formats {
struct World;
}  // namespace zef::formats

namespace zef::core {

struct Game;

// The console camera structure.
using CamRecord = FixedRecord<432>;

// Length of the console's Transmitters table.
inline constexpr std::size_t kTransmitterTableSize = 256;

// The ten camera tuning words of the console executable.
struct CamConsts {
  std::int32_t cam_hist_size = 0;
  std::int32_t max_zoom_frames = 0;
  float zoom_adjust = 0.0F;
  float max_zoom_adjust = 0.0F;
  std::int32_t adjust_spf = 0;
  float adjust_max_rad = 0.0F;
  float adjust_max_rad_1player = 0.0F;
  std::int32_t cam_rot_frames = 0;
  float cam_epsilon = 0.0F;
  std::int32_t cam_performance_test = 0;
  bool operator==(const CamConsts&) const = default;
};

// The ten boss camera tuning floats of the console executable.
struct BossCamConsts {
  std::array<float, 10> values{};
  bool operator==(const BossCamConsts&) const = default;
};

// The boss camera: its own Cam record, the level's BCAM record and constants.
struct BossCamState {
  CamRecord cam;
  std::optional<std::vector<std::uint8_t>> bcam;
  BossCamConsts consts;
  std::int32_t transmitter = -1;  // the player phase's transmitter; negative = none yet
  std::int32_t running = 0;       // 1 once a tick has placed the camera
  bool operator==(const BossCamState&) const = default;
};

// The level's transmitters as the level setup builds them from the world.
struct AddTransmitter {
  std::vector<Transmitter> transmitters;
  std::array<std::optional<std::uint64_t>, 14> start_list{};
  std::optional<std::uint64_t> flyby_transmitter;  // the last kind-3 transmitter
  std::int32_t start_count = 0;
  bool operator==(const AddTransmitter&) const = default;
};

// The level's camera record of the world data.
struct LevelCamera {
  std::vector<std::uint8_t> record;
  float group_pitch_limit = 0.0F;
  std::array<float, 6> bounds{};
  float base_distance = 0.0F;
  float base_radius = 0.0F;
  std::uint8_t has_bounds = 0;
};

// Byte offsets of the Cam record.
namespace cam_field {
inline constexpr std::size_t kRight = 0;     // matrix row 0 (x, y, z, w)
inline constexpr std::size_t kUp = 16;       // row 1
inline constexpr std::size_t kForward = 32;  // row 2
inline constexpr std::size_t kEye = 48;      // row 3
inline constexpr std::size_t kPlanes = 64;   // four side-plane normals, 16 bytes apart
inline constexpr std::size_t kPlaneStride = 16;
inline constexpr std::size_t kFocus = 164;
inline constexpr std::size_t kFocusStep = 188;
inline constexpr std::size_t kPreferredDistance = 220;
inline constexpr std::size_t kDirection = 224;
inline constexpr std::size_t kYaw = 236;
inline constexpr std::size_t kYawStep = 240;
inline constexpr std::size_t kDistance = 244;
inline constexpr std::size_t kDistanceStep = 248;
inline constexpr std::size_t kPitch = 260;
inline constexpr std::size_t kPitchStep = 264;
inline constexpr std::size_t kFov = 268;
inline constexpr std::size_t kAspect = 272;
inline constexpr std::size_t kFocusHistory = 276;
inline constexpr std::size_t kDistanceHistory = 384;
inline constexpr std::size_t kHistoryIndex = 420;
inline constexpr std::size_t kRotationTarget = 424;
inline constexpr std::size_t kRotationFrames = 428;
}  // namespace cam_field

// The view block: the matrices that `camera::update_view` builds, and the
// eye, angles and basis rows that the pose code writes. The client places
// the engine camera with `eye`, `right`, `up` and `forward` after a tick.
struct CameraView {
  Mat4 view_matrix{};      // world to camera
  Mat4 camera_matrix{};    // camera to world
  Mat4 projection{};       // camera to clip space
  Mat4 viewport{};         // clip space (after the division by w) to screen
  Mat4 view_projection{};  // view_matrix x projection
  Mat4 world_to_screen{};  // view_projection x viewport
  float fov_h = 0.0F;      // radians
  float fov_v = 0.0F;
  Vec3 eye{};
  Vec3 look{};  // need not be unit length
  float fov_degrees = 60.0F;
  float aspect_scale = 1.0F;
  Vec3 right{};
  Vec3 up{};
  Vec3 forward{};
  std::uint8_t projection_dirty = 0;
  std::uint8_t orientation_dirty = 0;
  bool operator==(const CameraView&) const = default;
};

// Screen window and projection settings.
struct Window {
  std::int32_t width = 640;
  std::int32_t height = 448;
  std::int32_t out_width = 512;  // the space of projected points
  std::int32_t out_height = 384;
  std::int32_t depth_min = 1;           // depth value at the far plane
  std::int32_t depth_max = 0x00FFFFFF;  // at the near plane
  float x_offset = 2048.0F;             // screen coordinate of the centre column
  float y_offset = 2048.0F;
  float near = 1.0F;
  float far = 65536.0F;
  // Edges of the viewport; a negative value counts from the other side.
  float margin_left = 0.0F;
  float margin_right = 0.0F;
  float margin_top = 0.0F;
  float margin_bottom = 64.0F;
  Vec3 world_up{0.0F, 1.0F, 0.0F};
  float view_height = 384.0F;
  bool operator==(const Window&) const = default;
};

// The camera shake.
struct Shake {
  std::int32_t active = 0;
  std::int32_t mode = 0;  // 0 focus, 1 eye only, 2 both, 3 and above none
  std::int32_t level = 0;
  std::int32_t delay = 0;        // vertical blanks before the offset starts
  std::int32_t frames_left = 0;  // vertical blanks still to run
  float amplitude = 0.0F;
  bool operator==(const Shake&) const = default;
};

// Rows right, up, forward and eye of the last pose.
using PoseRows = std::array<Vec3, 4>;

// The camera block of the game state.
struct CameraState {
  std::optional<std::uint64_t> current_transmitter;
  std::optional<std::uint64_t> flyby_transmitter;
  CamRecord cam;
  std::vector<Transmitter> transmitters;
  std::vector<Transmitter> table_rest;
  std::vector<std::optional<std::uint64_t>> start_list;
  CameraView view;
  CamConsts consts;
  Shake shake;
  std::optional<PoseRows> pose_rows;  // absent until the first pose update
  Window window;
  std::int32_t cur3d_transmitter = -1;
  std::int32_t zoom_frames_left = 0;
  std::int32_t restore_view = 0;  // 1 after a trigger camera held the view
  std::array<float, 6> bounds{};  // minimum x, y, z, then maximum x, y, z
  float group_pitch_limit = 0.0F;
  float base_distance = 0.0F;
  float base_radius = 0.0F;
  Vec3 eye_point{};
  Vec3 focus_point{};
  std::int32_t start_count = 0;
  std::int16_t attract_cam_mode = 0;  // the fly-by camera mode; negative = none
  bool operator==(const CameraState&) const = default;
};

// What the camera reads of the Game for a reset.
struct PlayerCamInput {
  std::span<const PlayerRecord, 4> players;
  std::int32_t num_in_game_players = 0;
  float spf = 0.0F;
  std::int32_t vb_elapsed = 0;
  std::int32_t paused = 0;
  std::int32_t help = 0;
  std::uint32_t game_mode = 0;
};

// The centre of the players in play and whether any player counted.
struct PlayersCentre {
  Vec3 centre{};
  bool found = false;
  bool operator==(const PlayersCentre&) const = default;
};

// The copy of the camera that enemy visibility is tested against, made when
// the camera is reset while the start pose is present. The view volume holds
// the start pose's six plane words, the view's right, up and forward rows, its
// eye and the Cam record's focus x and y (floats at 164 and 168); the focus z
// (float at 172) and the start pose's mode word follow.
struct CameraSnapshot {
  std::int32_t valid = 0;  // 1 once written
  ViewVolume volume{};
  float focus_z = 0.0F;
  std::int32_t mode = 0;
  bool operator==(const CameraSnapshot&) const = default;
};

// The tower's 48 camera slots.
using TowerCams = std::array<std::optional<std::uint64_t>, 48>;

// This subsystem's part of the Game.
struct CameraBlock {
  std::optional<CameraState> state;
  std::optional<BossCamState> boss;
  TowerCams tower_cams{};
  std::optional<StartCamera> start_pose;  // the start state's camera, set by level setup
  std::int32_t newcam_mode = 0;           // a second copy of the start pose's mode
  CameraSnapshot snapshot;
  std::optional<std::int32_t> hold;       // the hold record's active word, when it has one
  std::int32_t screen_test_bypass = 0;    // not 0: players are placed without a screen test
  bool operator==(const CameraBlock&) const = default;
};

namespace camera {

std::expected<CamConsts, SetupError> load_cam_consts(const formats::ElfFile& exe);
std::expected<BossCamConsts, SetupError> load_boss_cam_consts(const formats::ElfFile& exe);

// The transmitters among the world's nodes, for world number `cur_world`.
std::expected<AddTransmitter, std::string> add_transmitters(const formats::World& world,
                                                            std::int32_t cur_world);

// The new Transmitters table: max(256, level's count) entries; entry i is the
// level's transmitter i, else the old table's entry i (of its first 256),
// else an all-zero transmitter.
std::vector<Transmitter> build_transmitter_table(std::span<const Transmitter> old_table,
                                                 std::span<const Transmitter> level);

std::expected<CameraState, std::string> new_camera(const CamConsts& consts,
                                                   AddTransmitter transmitters,
                                                   const LevelCamera& level, const Vec3& low,
                                                   const Vec3& high);

// The boss camera state of the level.
BossCamState new_cam(const BossCamConsts& consts, std::optional<std::vector<std::uint8_t>> bcam,
                     std::int32_t transmitter, std::int32_t hist_size);

// Builds the tower's camera slots and links the trigger items to their cameras.
void link_trigger_cameras(Game& game);

// Rebuilds the Cam record; with `aim` set, aims it at the players.
StepError reset_camera(CameraState& state, const PlayerCamInput& input, bool aim);

// What the camera reads of the Game: the players and the timing words.
PlayerCamInput player_cam_input(const Game& game);

// The client's level start: places the camera at the current transmitter and
// starts the title banner.
StepError init_level_camera(Game& game);

// Writes `camera_90`/`camera_98` from the view and, with a start pose, the
// visibility snapshot with mode word `mode`.
void publish_view(Game& game, std::int32_t mode);

// Rebuilds the view's matrices.
StepError update_view(CameraView& view, const Window& window);

// The centre of the players in play (play state 1 or 4, flag 0x20 of byte
// 2364 clear), clamped to `bounds` (flags: 1 screen space, 2 positions, 4
// second positions). Screen space may refresh the view's dirty parts.
std::expected<PlayersCentre, std::string> players_centre(CameraState& state,
                                                         std::span<const PlayerRecord, 4> players,
                                                         std::uint32_t flags);

// The "camera" step.
StepError do_camera(Game& game);

}  // namespace camera

}  // namespace zef::core
