// Systems: plain functions run against the world.
//
// A function whose parameters are system parameters (system_params.hpp) is a
// system; its parameters are fetched for every run and its Commands applied by
// apply_deferred(). A function whose first parameter is World& is an exclusive
// system: it gets the whole world (plus Local<T> state) and its direct queries
// compare change ticks against its own previous run. Every run takes a new
// change tick; see change_detection.hpp.
//
//   auto sys = make_system(move_things, "move_things");
//   sys->run(world);              // returns the function's result
//   sys->apply_deferred(world);   // applies its Commands
//
// Registered systems live in the world and keep their state between calls:
//   SystemId<bool> id = systems::register_system(world, setup_scene);
//   bool ok = systems::run(world, id);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/engine/change_detection.hpp"
#include "zef/engine/system_params.hpp"
#include "zef/engine/type_info.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

class System {
 public:
  virtual ~System() = default;

  const SystemMeta& meta() const { return meta_; }
  const std::string& name() const { return meta_.name; }
  bool is_exclusive() const { return meta_.exclusive; }
  // The tick of the previous run (0 before the first).
  Tick last_run() const { return last_run_; }
  void set_last_run(Tick tick) { last_run_ = tick; }

  // Builds the parameters' state; run() does it on first use.
  virtual void initialize(World& world) = 0;
  // Runs once, dropping the result.
  virtual void run_unit(World& world) = 0;
  // Applies what the last runs deferred (Commands), in order.
  virtual void apply_deferred(World& world) = 0;

 protected:
  explicit System(std::string name) { meta_.name = std::move(name); }

  SystemMeta meta_;
  Tick last_run_ = 0;
};

template <class R>
class TypedSystem : public System {
 public:
  virtual R run(World& world) = 0;
  void run_unit(World& world) final { static_cast<void>(run(world)); }

 protected:
  using System::System;
};

namespace detail {

template <class... A>
struct TypeList {};

template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Return = R;
  using Args = TypeList<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};

template <class P>
using ParamOf = std::remove_cvref_t<P>;

template <class F, class R, class... Ps>
class FunctionSystem final : public TypedSystem<R> {
  using States = std::tuple<typename SystemParam<ParamOf<Ps>>::State...>;

 public:
  FunctionSystem(F f, std::string name) : TypedSystem<R>(std::move(name)), f_(std::move(f)) {}

  void initialize(World& world) override {
    if (states_) return;
    states_.emplace(States{SystemParam<ParamOf<Ps>>::init(world, this->meta_)...});
  }

  R run(World& world) override {
    initialize(world);
    SystemTicks ticks{this->last_run_, world.increment_change_tick()};
    this->last_run_ = ticks.this_run;
    return std::apply(
        [&](auto&... states) -> R {
          std::tuple<ParamOf<Ps>...> params{
              SystemParam<ParamOf<Ps>>::fetch(states, world, this->meta_, ticks)...};
          return std::apply(f_, params);
        },
        *states_);
  }

  void apply_deferred(World& world) override {
    if (!states_) return;
    std::apply([&](auto&... states) { (apply_param<ParamOf<Ps>>(states, world), ...); },
               *states_);
  }

 private:
  F f_;
  std::optional<States> states_;
};

template <class P>
inline constexpr bool kIsLocal = false;
template <class T>
inline constexpr bool kIsLocal<Local<T>> = true;

template <class F, class R, class... Ps>
class ExclusiveSystem final : public TypedSystem<R> {
  static_assert((kIsLocal<ParamOf<Ps>> && ...),
                "an exclusive system takes World& followed only by Local<T> parameters");
  using States = std::tuple<typename SystemParam<ParamOf<Ps>>::State...>;

 public:
  ExclusiveSystem(F f, std::string name) : TypedSystem<R>(std::move(name)), f_(std::move(f)) {
    this->meta_.exclusive = true;
  }

  void initialize(World& world) override {
    if (states_) return;
    states_.emplace(States{SystemParam<ParamOf<Ps>>::init(world, this->meta_)...});
  }

  R run(World& world) override {
    initialize(world);
    SystemTicks ticks{this->last_run_, world.change_tick()};
    // Direct queries inside compare against this system's previous run; all
    // that the run writes is older than the tick it ends with.
    struct Scope {
      ExclusiveSystem& system;
      World& world;
      Tick saved;
      ~Scope() {
        world.set_last_change_tick(saved);
        system.last_run_ = world.increment_change_tick();
      }
    } scope{*this, world, world.last_change_tick()};
    world.set_last_change_tick(ticks.last_run);
    return std::apply(
        [&](auto&... states) -> R {
          std::tuple<World&, ParamOf<Ps>...> params{
              world, SystemParam<ParamOf<Ps>>::fetch(states, world, this->meta_, ticks)...};
          return std::apply(f_, params);
        },
        *states_);
  }

  void apply_deferred(World&) override {}

 private:
  F f_;
  std::optional<States> states_;
};

template <class F, class R, class Args>
struct SystemFor;
template <class F, class R, class... Ps>
struct SystemFor<F, R, TypeList<Ps...>> {
  using Type = FunctionSystem<F, R, Ps...>;
};
template <class F, class R, class... Ps>
struct SystemFor<F, R, TypeList<World&, Ps...>> {
  using Type = ExclusiveSystem<F, R, Ps...>;
};

template <class F>
using SystemReturn = typename FnTraits<std::decay_t<F>>::Return;

}  // namespace detail

// Makes a system of a function, function pointer or lambda (not a generic one).
template <class F>
std::unique_ptr<TypedSystem<detail::SystemReturn<F>>> make_system(F&& f, std::string name = {}) {
  using Fn = std::decay_t<F>;
  using Traits = detail::FnTraits<Fn>;
  using Sys = typename detail::SystemFor<Fn, typename Traits::Return, typename Traits::Args>::Type;
  if (name.empty()) name = std::string(type_name<Fn>());
  return std::make_unique<Sys>(std::forward<F>(f), std::move(name));
}

// A system registered in a world.
template <class R>
struct SystemId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const SystemId&, const SystemId&) = default;
};

namespace detail {
struct RegisteredSystems {
  struct Slot {
    std::unique_ptr<System> system;  // null while it runs
    std::uint32_t generation = 0;
    bool occupied = false;
  };
  std::vector<Slot> slots;
};
}  // namespace detail

namespace systems {

// Keeps a system in the world; it keeps its Local state and change ticks
// between runs.
template <class F>
SystemId<detail::SystemReturn<F>> register_system(World& world, F&& f, std::string name = {}) {
  auto& reg = world.init_resource<detail::RegisteredSystems>();
  std::uint32_t index = 0;
  while (index < reg.slots.size() && reg.slots[index].occupied) ++index;
  if (index == reg.slots.size()) reg.slots.emplace_back();
  auto& slot = reg.slots[index];
  slot.system = make_system(std::forward<F>(f), std::move(name));
  slot.system->initialize(world);
  slot.occupied = true;
  return SystemId<detail::SystemReturn<F>>{index, slot.generation};
}

// Runs a registered system once, applies its Commands and returns its result.
// An unknown id, or a system that is already running, is a program fault.
template <class R>
R run(World& world, SystemId<R> id) {
  auto* reg = &world.init_resource<detail::RegisteredSystems>();
  ZEF_ASSERT(id.index < reg->slots.size() && reg->slots[id.index].occupied &&
                 reg->slots[id.index].generation == id.generation,
             "systems::run: no system is registered with this id");
  auto& slot = reg->slots[id.index];
  ZEF_ASSERT(slot.system != nullptr, "systems::run: the system is already running");
  std::unique_ptr<System> system = std::move(slot.system);
  auto put_back = [&] {
    reg = &world.init_resource<detail::RegisteredSystems>();
    auto& s = reg->slots[id.index];
    if (s.occupied && s.generation == id.generation && s.system == nullptr) {
      s.system = std::move(system);
    }
  };
  auto& typed = static_cast<TypedSystem<R>&>(*system);
  if constexpr (std::is_void_v<R>) {
    typed.run(world);
    typed.apply_deferred(world);
    put_back();
  } else {
    R result = typed.run(world);
    typed.apply_deferred(world);
    put_back();
    return result;
  }
}

// Removes a registered system; false when the id names none.
template <class R>
bool unregister(World& world, SystemId<R> id) {
  auto& reg = world.init_resource<detail::RegisteredSystems>();
  if (id.index >= reg.slots.size()) return false;
  auto& slot = reg.slots[id.index];
  if (!slot.occupied || slot.generation != id.generation) return false;
  slot.system.reset();
  slot.occupied = false;
  ++slot.generation;
  return true;
}

// Runs a function once as a fresh system (no state kept), applies its
// Commands and returns its result.
template <class F>
detail::SystemReturn<F> run_once(World& world, F&& f, std::string name = {}) {
  auto system = make_system(std::forward<F>(f), std::move(name));
  using R = detail::SystemReturn<F>;
  if constexpr (std::is_void_v<R>) {
    system->run(world);
    system->apply_deferred(world);
  } else {
    R result = system->run(world);
    system->apply_deferred(world);
    return result;
  }
}

}  // namespace systems

}  // namespace zef::engine
