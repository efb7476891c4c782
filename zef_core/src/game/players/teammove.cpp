// Player parenting and the pose of one node of a player's rig.

#include "zef/core/game/players/teammove.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/animation/node_chain.hpp"
#include "zef/core/game/animation/skeletal.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pose.hpp"

namespace zef::core::teammove {

namespace {

namespace pf = player_field;

constexpr std::string_view kNoNode = "team parent without a +0x6b4 node";
constexpr std::string_view kSetNoNode = "PlayerSetParent under a player without a +0x6b4 node";
constexpr std::string_view kChain = "player tree node chain";
constexpr std::string_view kPose = "player pose: ";

void set_attached(PlayerRecord& p, bool on) {
  std::uint16_t bits = p.u16_at(pf::kMotionBits);
  bits = on ? static_cast<std::uint16_t>(bits | motion_bit::kAttached)
            : static_cast<std::uint16_t>(bits & ~motion_bit::kAttached);
  p.set_u16(pf::kMotionBits, bits);
}

}  // namespace

bool in_chain(std::span<const std::size_t> chain, std::size_t node) {
  return std::ranges::find(chain, node) != chain.end();
}

// Hangs the child on the parent's attach node and places it there at once through team_parent. The
// node is checked before anything is written, so a parent without one leaves the child as it was.
StepError set_parent(Game& game, std::size_t child, std::size_t parent_row) {
  ZEF_ASSERT(parent_row < 4, "parent row above 3");
  if (game.players[parent_row].i32_at(pf::kAttachNode) == 0) return std::string(kSetNoNode);
  PlayerRecord& a = game.players[child];
  // detach reads this position back when asked to restore, so it must be saved before team_parent
  // overwrites the translation.
  record::write_vec3(a, pf::kSavedPosition, record::read_vec3(a, pf::kTranslation));
  PlayersState& ps = game.player_state;
  // A player has one parent at a time, so any ride on an object ends here.
  ps.object_parents[child] = ObjectParent{};
  ps.player_parents[child] = PlayerParent{.set = 1, .row = static_cast<std::uint32_t>(parent_row)};
  // An identity matrix means no offset: the child takes exactly the place and rotation of the
  // parent's node.
  ps.attachments[child] = Attachment{.valid = 1, .matrix = kIdentity4};
  if (StepError e = team_parent(game, child)) return e;
  // The mark is set only once the child has been placed; an error above returns without it.
  set_attached(a, true);
  return std::nullopt;
}

// Ends the parenting and leaves the player at its present translation, or at the one saved by
// set_parent when restore is set. The restore comes first because the position copied into the
// attachment is read from the record afterwards.
void detach(Game& game, std::size_t row, bool restore) {
  PlayerRecord& a = game.players[row];
  if (restore) record::write_vec3(a, pf::kTranslation, record::read_vec3(a, pf::kSavedPosition));
  Attachment& at = game.player_state.attachments[row];
  // A matrix that is not valid may hold anything, so it starts again from identity. A valid one
  // keeps its rotation and gets only a new position.
  if ((at.valid & 1) == 0) {
    at.matrix = kIdentity4;
  }
  const Vec3 position = record::read_vec3(a, pf::kTranslation);
  // The translation is elements 12 to 14. With no parent left, team_parent uses this matrix as the
  // world matrix itself, so the position has to be in it or the player would jump at the next
  // call.
  std::copy(position.begin(), position.end(), at.matrix.begin() + 12);
  at.valid = 1;
  game.player_state.player_parents[row] = PlayerParent{};
  set_attached(a, false);
}

// Gives the world matrix of one rig node at the player's current sequence and channel time. It
// collects the nodes from this one up to the root, poses just those, multiplies them along the
// chain and applies the player's base matrix last.
std::expected<Mat4, std::string> pose_player_rig(const Game& game, std::size_t row,
                                                 std::size_t node) {
  const std::optional<PlayerRig>& rig = game.player_state.rigs[row];
  if (!rig) return std::unexpected(std::string("player tree pose without the player's rig"));
  if (rig->parents.empty() || !rig->anim || !rig->bytes) {
    return std::unexpected(std::string("player rig without a tree"));
  }
  std::vector<std::size_t> chain;
  // A negative parent ends the walk. With parents {-1, 0, 1} and node 2 the chain is 2, 1, 0.
  for (std::int64_t n = static_cast<std::int64_t>(node); n >= 0; n = rig->parents[n]) {
    // The range is tested before the loop indexes parents with n, and the length limit also ends a
    // parent list that loops back on itself.
    if (static_cast<std::size_t>(n) >= rig->parents.size() || chain.size() == kMaxRigChain) {
      return std::unexpected(std::string(kChain));
    }
    chain.push_back(static_cast<std::size_t>(n));
  }
  const PlayerRecord& t = game.players[row];
  std::expected<std::vector<std::optional<Mat4>>, std::string> posed = animation::pose_tree(
      *rig->anim, *rig->bytes, rig->tree, t.u16_at(pf::kChannelSequence),
      t.f32_at(pf::kChannelTime), [&](std::size_t n) { return in_chain(chain, n); });
  if (!posed) return std::unexpected(std::string(kPose) + posed.error());
  // Nodes outside the chain were not posed, and the posed list may be shorter than the parent
  // list; both cases keep identity.
  std::vector<Mat4> locals(rig->parents.size(), kIdentity4);
  for (std::size_t n = 0; n < locals.size() && n < posed->size(); ++n) {
    if ((*posed)[n]) locals[n] = *(*posed)[n];
  }
  const Attachment& at = game.player_state.attachments[row];
  // A valid attachment goes ahead of the matrix in the player's record.
  const Mat4 base = (at.valid & 1) != 0 ? at.matrix : doplayers::player_matrix(t);
  // The chain's own product first, then the base: a chain of 129 nodes
  // takes 128 products before the base's.
  std::expected<Mat4, std::string> m =
      animation::node_chain_matrix_with(rig->parents, locals, {}, node, std::nullopt);
  if (!m) return std::unexpected(std::string(kPose) + m.error());
  std::optional<Mat4> world = collision::matrix_product(base, *m);
  if (!world) return std::unexpected(std::string(kPose) + "numeric domain");
  return *world;
}

// Rebuilds the player's world matrix from its attachment: under the parent player's node if one is
// set, otherwise under the object it rides, otherwise the attachment alone.
StepError team_parent(Game& game, std::size_t row) {
  PlayersState& ps = game.player_state;
  PlayerRecord& a = game.players[row];
  Attachment& at = ps.attachments[row];
  // The first call without a valid attachment takes the player's present matrix as the starting
  // one.
  if ((at.valid & 1) == 0) at = Attachment{.valid = 1, .matrix = doplayers::player_matrix(a)};
  const Mat4 local = at.matrix;
  Mat4 world = local;
  if (ps.player_parents[row].set != 0) {
    const std::size_t t = ps.player_parents[row].row;
    ZEF_ASSERT(t < 4, "parent row above 3");
    const std::int32_t n = game.players[t].i32_at(pf::kAttachNode);
    if (n == 0) return std::string(kNoNode);
    // The attach node is one-based like the partner words, so a stored 5 poses node 4.
    std::expected<Mat4, std::string> node =
        pose_player_rig(game, t, static_cast<std::uint32_t>(n) - 1);
    if (!node) return std::move(node.error());
    std::expected<Mat4, std::string> w = doplayers::matrix_product(*node, local);
    if (!w) return std::move(w.error());
    world = *w;
  } else if (ps.object_parents[row].riding != 0) {
    collision::Outcome<Mat4> w =
        collision::object_world_matrix(game.collision.world, local, ps.object_parents[row].object);
    if (!w) return std::string(w.error());
    world = *w;
  }
  // The result goes to the player's record only. The attachment keeps the local matrix, so the
  // next call starts from the same offset instead of adding the parent's movement twice.
  doplayers::set_player_matrix(a, world);
  return doplayers::update_world_points(game, row);
}

}  // namespace zef::core::teammove
