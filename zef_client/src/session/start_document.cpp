#include "zef/client/session/start_document.hpp"

#include <array>

#include "zef/base/numeric.hpp"
#include "zef/client/config/start_records.hpp"
#include "zef/core/class_data.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::play {
namespace {

constexpr std::size_t kPlayerSlots = 4;
constexpr std::size_t kEnemyTypes = 45;
constexpr std::int32_t kTowerWorld = 13;
// Seconds per tick at 30 ticks per second, as the console stores it.
const float kSecondsPerTick = zef::bits_float(0x3D08'8889U);
// The item wake-up distance of a new game.
constexpr float kItemActiveDistance = 2500.0F;
// The play mode of a new game: the mode in which every enemy slot of a
// level is kept, ambush spawners open and generators run (the importer
// derives each level's monster list for the same mode).
constexpr std::int32_t kPlayMode = 3;
// Keys and potions a player may carry.
constexpr std::int32_t kCarryLimit = 9;
// The item grid's query margin: the widest contact reach of an item, a team
// gate's radius widened by three more players included. An item within
// reach of a player is listed only when the margin covers its reach.
constexpr float kItemGridMargin = 8.0F;
// The view volume that items and enemies are tested against: the view's near
// and far distances, then each pair of side planes as the sine and cosine of
// its half angle (a point's distance past a plane is x' cos - z' sin). The
// view sees 60 degrees across and the 640 x 384 window's height of it,
// tan(half) = tan(30 degrees) * 384 / 640.
constexpr std::array<float, 6> kViewPlanes = {1.0F,       65536.0F,   0.5F,
                                              0.8660254F, 0.3273268F, 0.9449112F};

core::Globals new_game_globals() {
  core::Globals g;
  g.spf = kSecondsPerTick;
  g.vb_elapsed = 2;
  g.game_mode = core::game_mode::kInPlay;
  g.cur_world = kTowerWorld;
  g.boss_type = -1;
  g.boss_index = -1;  // no boss enemy: the enemy step holds no slot in play
  g.enemy_shrink = 1.0F;
  g.anim_time_scale = 1.0F;
  g.it = -1;
  g.max_keys_per_player = kCarryLimit;
  g.max_potions_per_player = kCarryLimit;
  return g;
}

}  // namespace

std::expected<nlohmann::json, std::string> builtin_start_document(
    std::span<const std::uint8_t> reset_class_pdat) {
  auto class_data = core::save::parse_pdat(reset_class_pdat);
  if (!class_data) return std::unexpected(std::move(class_data.error()));
  // The reader's optional keys are left out, as a document on disk has them.
  nlohmann::json class_json = client::class_data_to_json(*class_data);
  for (const char* key : {"sfxx", "damg", "sfx_trees"}) class_json.erase(key);

  const std::vector<std::uint8_t> empty_slot(core::PlayerRecord::kSize, 0);
  core::StartCamera camera;
  camera.basis = {{{1.0F, 0.0F, 0.0F}, {0.0F, 1.0F, 0.0F}, {0.0F, 0.0F, 1.0F}}};
  camera.planes = kViewPlanes;
  core::StartExtra extra;
  extra.item_active_dist = kItemActiveDistance;
  extra.max_item_radius = kItemGridMargin;
  extra.mode_950 = kPlayMode;
  core::EnemyLoad load;
  load.model.assign(kEnemyTypes, -1);
  load.loaded.assign(kEnemyTypes, 0);
  load.genfx.assign(kEnemyTypes, 0);

  nlohmann::json document = nlohmann::json::object();
  document["schema_version"] = core::StartState::kSchemaVersion;
  document["players"] = nlohmann::json::array();
  document["classes"] = nlohmann::json::array();
  for (std::size_t i = 0; i < kPlayerSlots; ++i) {
    document["players"].push_back(client::hex_bytes_to_json(empty_slot));
    document["classes"].push_back(class_json);
  }
  document["globals"] = client::globals_to_json(new_game_globals(), true);
  document["extra"] = client::start_extra_to_json(extra);
  document["camera"] = client::start_camera_to_json(camera);
  document["enemy_load"] = client::enemy_load_to_json(load);
  return document;
}

}  // namespace zef::play
