// Stages, system sets, ordering and run conditions.
//
// A frame runs the stages First, PreUpdate, FixedUpdate (0 to n times, from
// the fixed clock), Update, PostUpdate and Last; Startup runs once before the
// first frame. Each stage is a Schedule: the systems added to it, run one at
// a time on the calling thread in an order that keeps every constraint:
//
//   app.add_systems(Stage::kUpdate,
//       chain(settings_page,                      // each runs after the one before
//             unordered(rig_a, rig_b),             // no order between these two
//             chain(level_load, hud).run_if(resource_equals(InLevel{true}))));
//   app.add_systems(Stage::kUpdate, hd_control);   // outside the chain: any place
//   app.add_systems(Stage::kPostUpdate, system(blend, "blend").before(kTransformPropagation));
//
// Systems with no constraint between them run in the order they were added.
// A set named in before() or after() must have a system of the same stage in
// it: one without any (a misspelt name) is a program fault when the schedule
// is built, at its first run. A system's Commands are applied right after it runs, so the next system of
// a chain sees what it spawned. Constraints that form a cycle are a program
// fault naming the systems.
//
// Run conditions are systems returning bool. A condition on a chain or group
// is evaluated once per run of the stage, when the first of its systems is
// reached, and holds for all of them in that run: a system of a gated chain
// that clears the condition's resource does not stop the rest of the chain
// in the same run. Nested conditions are evaluated outermost first; an outer
// one that fails leaves the inner ones unevaluated.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zef/engine/resources.hpp"
#include "zef/engine/system.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

enum class Stage : std::uint8_t {
  kStartup,
  kFirst,
  kPreUpdate,
  kFixedUpdate,
  kUpdate,
  kPostUpdate,
  kLast,
};
inline constexpr std::size_t kStageCount = 7;

// "Startup", "First", "PreUpdate", "FixedUpdate", "Update", "PostUpdate", "Last".
std::string_view stage_name(Stage stage);

// A named set of systems that others order against. Two sets are the same
// when their names are; the name must outlive the schedule (a literal).
// Declare each set once as a constant beside the systems that join it.
class SystemSet {
 public:
  constexpr explicit SystemSet(std::string_view name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }
  friend constexpr bool operator==(SystemSet a, SystemSet b) { return a.name_ == b.name_; }

 private:
  std::string_view name_;
};

using Condition = std::unique_ptr<TypedSystem<bool>>;

namespace detail {
template <class F>
concept SystemFunction = std::is_function_v<std::remove_pointer_t<std::decay_t<F>>> || requires {
  &std::decay_t<F>::operator();
};
}  // namespace detail

// One system or a group of them, with the constraints and conditions that
// apply to all its members. Build with system(), chain() and unordered(), or
// pass a function where a SystemConfig is expected.
class SystemConfig {
 public:
  template <class S>
  requires std::derived_from<S, System> SystemConfig(std::unique_ptr<S> system)
      : system_(std::move(system)) {}
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, SystemConfig> && detail::SystemFunction<F>)
      SystemConfig(F&& f)
      : system_(make_system(std::forward<F>(f))) {}

  SystemConfig(SystemConfig&&) noexcept = default;
  SystemConfig& operator=(SystemConfig&&) noexcept = default;

  // The members run only when the condition returns true.
  template <class F>
  SystemConfig&& run_if(F&& condition) && {
    add_condition(std::forward<F>(condition));
    return std::move(*this);
  }
  SystemConfig&& in_set(SystemSet set) && {
    sets_.push_back(set);
    return std::move(*this);
  }
  // Every member runs before every system of `set` in the same stage.
  SystemConfig&& before(SystemSet set) && {
    before_.push_back(set);
    return std::move(*this);
  }
  // Every member runs after every system of `set` in the same stage.
  SystemConfig&& after(SystemSet set) && {
    after_.push_back(set);
    return std::move(*this);
  }

  static SystemConfig group(std::vector<SystemConfig> members, bool chained) {
    SystemConfig config;
    config.members_ = std::move(members);
    config.chained_ = chained;
    return config;
  }

 private:
  friend class Schedule;
  SystemConfig() = default;

  template <class F>
  void add_condition(F&& condition) {
    if constexpr (std::is_convertible_v<F, Condition>) {
      conditions_.push_back(std::forward<F>(condition));
    } else {
      static_assert(std::is_same_v<detail::SystemReturn<F>, bool>,
                    "a run condition is a system that returns bool");
      conditions_.push_back(make_system(std::forward<F>(condition), "run condition"));
    }
  }

  std::unique_ptr<System> system_;  // set for one system
  std::vector<SystemConfig> members_;
  bool chained_ = false;
  std::vector<Condition> conditions_;
  std::vector<SystemSet> sets_;
  std::vector<SystemSet> before_;
  std::vector<SystemSet> after_;
};

// A system with a name (used in fault reports).
template <class F>
SystemConfig system(F&& f, std::string name) {
  return SystemConfig(make_system(std::forward<F>(f), std::move(name)));
}

// Members that run one after another, in the order given.
template <class... Ts>
SystemConfig chain(Ts&&... members) {
  std::vector<SystemConfig> list;
  (list.emplace_back(std::forward<Ts>(members)), ...);
  return SystemConfig::group(std::move(list), true);
}

// Members with no order among themselves.
template <class... Ts>
SystemConfig unordered(Ts&&... members) {
  std::vector<SystemConfig> list;
  (list.emplace_back(std::forward<Ts>(members)), ...);
  return SystemConfig::group(std::move(list), false);
}

// Run conditions on resources.
template <class T>
auto resource_exists() {
  return [](Opt<Res<T>> resource) { return static_cast<bool>(resource); };
}
// True when the resource exists and equals `value`.
template <class T>
auto resource_equals(T value) {
  return [value = std::move(value)](Opt<Res<T>> resource) {
    return static_cast<bool>(resource) && *resource == value;
  };
}

// The systems of one stage.
class Schedule {
 public:
  explicit Schedule(std::string name) : name_(std::move(name)) {}
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  const std::string& name() const { return name_; }
  void add(SystemConfig config);
  // Runs every system once, in order, skipping those whose conditions fail.
  void run(World& world);
  // The systems' names in the order they run (conditions aside).
  std::vector<std::string> order();
  bool empty() const { return leaves_.empty(); }

 private:
  struct Node {
    std::vector<Condition> conditions;
    std::vector<SystemSet> sets;
    std::vector<SystemSet> before;
    std::vector<SystemSet> after;
    std::vector<std::uint32_t> members;  // node ids
    std::uint32_t parent = kNoNode;
    std::uint32_t first_leaf = 0;
    std::uint32_t end_leaf = 0;
    bool chained = false;
  };
  struct Leaf {
    std::unique_ptr<System> system;
    std::uint32_t node = 0;
    std::vector<std::uint32_t> gated_by;  // nodes with conditions, outermost first
  };
  static constexpr std::uint32_t kNoNode = 0xFFFF'FFFF;

  std::uint32_t flatten(SystemConfig&& config, std::uint32_t parent);
  void build();
  // "a, b, c": the names of the leaves' systems.
  std::string names_of(const std::vector<std::uint32_t>& leaves) const;
  std::string leaf_names(std::uint32_t first, std::uint32_t end) const;

  std::string name_;
  std::vector<Node> nodes_;
  std::vector<Leaf> leaves_;
  std::vector<std::uint32_t> order_;  // leaf indices
  bool dirty_ = false;
  std::vector<std::int8_t> verdicts_;  // per node during a run: -1 unknown, 0, 1
};

}  // namespace zef::engine
