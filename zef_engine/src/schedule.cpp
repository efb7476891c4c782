/*
 * Flattens nested groups of systems into one run order and runs them, each behind its conditions.
 * add() stores a config tree in nodes_ and leaves_ and marks the schedule dirty; build() turns the
 * ordering constraints into order_; run() walks it. Building waits for the next run() or order(),
 * so a constraint may name a set that a later add() brings in. Nodes and leaves refer to each
 * other by index, so neither vector may be reordered.
 */
#include "zef/engine/schedule.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <queue>
#include <unordered_map>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef::engine {

std::string_view stage_name(Stage stage) {
  // Indexed by the value of Stage, so the names must stay in that order.
  static constexpr std::array<std::string_view, kStageCount> kNames = {
      "Startup", "First", "PreUpdate", "FixedUpdate", "Update", "PostUpdate", "Last"};
  return kNames[static_cast<std::size_t>(stage)];
}

void Schedule::add(SystemConfig config) {
  flatten(std::move(config), kNoNode);
  dirty_ = true;
}

// The node is stored before its members are visited, so a parent's conditions are already in
// nodes_ when a leaf below climbs to them. The leaves of a subtree end up adjacent: a group of two
// systems added after three others covers the range [3, 5).
std::uint32_t Schedule::flatten(SystemConfig&& config, std::uint32_t parent) {
  auto id = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back(Node{std::move(config.conditions_),
                        std::move(config.sets_),
                        std::move(config.before_),
                        std::move(config.after_),
                        {},
                        parent,
                        static_cast<std::uint32_t>(leaves_.size()),
                        0,
                        config.chained_});
  if (config.system_ != nullptr) {
    Leaf leaf{std::move(config.system_), id, {}};
    for (std::uint32_t n = id; n != kNoNode; n = nodes_[n].parent) {
      if (!nodes_[n].conditions.empty()) leaf.gated_by.push_back(n);
    }
    // The climb went from the leaf outwards; reversed, the outermost gate is tested first, and a
    // closed group keeps the inner conditions from running.
    std::reverse(leaf.gated_by.begin(), leaf.gated_by.end());
    leaves_.push_back(std::move(leaf));
  }
  for (SystemConfig& member : config.members_) {
    std::uint32_t child = flatten(std::move(member), id);
    // Indexed afresh because the recursive call may have reallocated nodes_.
    nodes_[id].members.push_back(child);
  }
  nodes_[id].end_leaf = static_cast<std::uint32_t>(leaves_.size());
  return id;
}

void Schedule::build() {
  const std::size_t n = leaves_.size();
  std::vector<std::vector<std::uint32_t>> next(n);
  std::vector<std::uint32_t> incoming(n, 0);
  auto edge = [&](std::uint32_t from, std::uint32_t to) {
    // A group may be ordered against a set that some of its own leaves belong to; a leaf never
    // waits for itself. Repeated edges are harmless, as each is both counted in incoming and
    // listed in next.
    if (from == to) return;
    next[from].push_back(to);
    ++incoming[to];
  };

  // Set membership reaches every leaf below the node that names the set.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> members;
  for (const Node& node : nodes_) {
    for (SystemSet set : node.sets) {
      auto& list = members[set.name()];
      for (std::uint32_t l = node.first_leaf; l < node.end_leaf; ++l) list.push_back(l);
    }
  }
  // A set that no system belongs to orders nothing: most likely a misspelt name.
  auto members_of = [&](const Node& node, SystemSet set,
                        std::string_view relation) -> const std::vector<std::uint32_t>& {
    auto it = members.find(set.name());
    if (it == members.end()) {
      fault(fmt::format("schedule {}: {} runs {} set \"{}\", which no system of the schedule "
                        "belongs to",
                        name_, leaf_names(node.first_leaf, node.end_leaf), relation, set.name()));
    }
    return it->second;
  };

  for (const Node& node : nodes_) {
    if (node.chained) {
      // Neighbours are linked leaf by leaf: chaining A, {B, C}, D puts A before B and C, and both
      // before D, but leaves B and C unordered.
      for (std::size_t i = 0; i + 1 < node.members.size(); ++i) {
        const Node& a = nodes_[node.members[i]];
        const Node& b = nodes_[node.members[i + 1]];
        for (std::uint32_t from = a.first_leaf; from < a.end_leaf; ++from) {
          for (std::uint32_t to = b.first_leaf; to < b.end_leaf; ++to) edge(from, to);
        }
      }
    }
    for (SystemSet set : node.before) {
      for (std::uint32_t to : members_of(node, set, "before")) {
        for (std::uint32_t from = node.first_leaf; from < node.end_leaf; ++from) edge(from, to);
      }
    }
    for (SystemSet set : node.after) {
      for (std::uint32_t from : members_of(node, set, "after")) {
        for (std::uint32_t to = node.first_leaf; to < node.end_leaf; ++to) edge(from, to);
      }
    }
  }

  // Kahn's algorithm; among ready systems the one added first runs first.
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready;
  for (std::uint32_t l = 0; l < n; ++l) {
    if (incoming[l] == 0) ready.push(l);
  }
  order_.clear();
  // With three leaves and 2 before 0, leaves 1 and 2 start ready: 1 is popped, then 2, which frees
  // 0, giving 1, 2, 0.
  while (!ready.empty()) {
    std::uint32_t l = ready.top();
    ready.pop();
    order_.push_back(l);
    for (std::uint32_t to : next[l]) {
      if (--incoming[to] == 0) ready.push(to);
    }
  }
  if (order_.size() != n) {
    std::vector<std::uint32_t> stuck;
    for (std::uint32_t l = 0; l < n; ++l) {
      if (incoming[l] != 0) stuck.push_back(l);
    }
    fault(fmt::format("schedule {}: the ordering constraints form a cycle among {}", name_,
                      names_of(stuck)));
  }
  verdicts_.assign(nodes_.size(), -1);
  dirty_ = false;
}

void Schedule::run(World& world) {
  if (dirty_) build();
  // -1 means not yet evaluated. Resetting here makes a group's conditions run at most once per
  // run(), and its leaves share the verdict even if one of them changes the world.
  std::fill(verdicts_.begin(), verdicts_.end(), std::int8_t{-1});
  for (std::uint32_t l : order_) {
    Leaf& leaf = leaves_[l];
    bool allowed = true;
    for (std::uint32_t gate : leaf.gated_by) {
      std::int8_t& verdict = verdicts_[gate];
      if (verdict < 0) {
        verdict = 1;
        for (Condition& condition : nodes_[gate].conditions) {
          bool holds = condition->run(world);
          // Applied even when the condition fails, and before the next condition or system runs.
          condition->apply_deferred(world);
          if (!holds) {
            verdict = 0;
            break;
          }
        }
      }
      if (verdict == 0) {
        allowed = false;
        break;
      }
    }
    if (!allowed) continue;
    leaf.system->run_unit(world);
    leaf.system->apply_deferred(world);
  }
}

std::string Schedule::names_of(const std::vector<std::uint32_t>& leaves) const {
  std::string names;
  for (std::uint32_t l : leaves) {
    if (!names.empty()) names += ", ";
    names += leaves_[l].system->name();
  }
  return names;
}

std::string Schedule::leaf_names(std::uint32_t first, std::uint32_t end) const {
  std::vector<std::uint32_t> leaves(end - first);
  std::iota(leaves.begin(), leaves.end(), first);
  return names_of(leaves);
}

std::vector<std::string> Schedule::order() {
  if (dirty_) build();
  std::vector<std::string> names;
  names.reserve(order_.size());
  for (std::uint32_t l : order_) names.push_back(leaves_[l].system->name());
  return names;
}

}  // namespace zef::engine
