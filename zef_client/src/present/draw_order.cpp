/*
 * Keeps the visible mesh lists of all views in the order in which the meshes were added.
 * keep_draw_order hands out rising numbers from a shared counter, then sorts each view's list by
 * them.
 */
#include "zef/client/present/draw_order.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace zef::play {
namespace {

// The largest value puts entities without a number behind the numbered ones.
constexpr std::uint64_t kUnnumbered = std::numeric_limits<std::uint64_t>::max();

}  // namespace

void sort_by_draw_order(const DrawOrder& order, std::vector<engine::Entity>& list) {
  if (list.size() <= 1) return;
  // (number, former position): unique keys, so a plain sort keeps ties of
  // unnumbered entities in their order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
  keys.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto found = order.numbers.find(list[i]);
    keys.emplace_back(found != order.numbers.end() ? found->second : kUnnumbered,
                      static_cast<std::uint32_t>(i));
  }
  std::ranges::sort(keys);
  std::vector<engine::Entity> sorted;
  sorted.reserve(list.size());
  for (const auto& key : keys) sorted.push_back(list[key.second]);
  list = std::move(sorted);
}

void keep_draw_order(engine::ResMut<DrawOrder> order,
                     engine::Query<engine::Entity, engine::Added<engine::Mesh3d>> added,
                     engine::RemovedComponents<engine::Mesh3d> removed,
                     engine::Query<engine::Mut<engine::VisibleEntities>> views) {
  DrawOrder& o = order.bypass_change_detection();
  // Removals go first: an entity whose mesh was removed and added again since the last run would
  // otherwise lose the new number it has just been given.
  for (const engine::Entity gone : removed.read()) o.numbers.erase(gone);
  for (auto [entity] : added) o.numbers.insert_or_assign(entity, o.next++);
  for (auto [view] : views) {
    // The list is rebuilt in place, so this must run after visibility has filled it.
    sort_by_draw_order(o, view->get_mut(engine::type_key<engine::Mesh3d>()));
  }
}

}  // namespace zef::play
