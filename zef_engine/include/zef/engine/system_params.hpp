// System parameters: what a system declares it needs, fetched from the world
// for every run.
//
//   Res<T>, ResMut<T>                required resource (missing: program fault)
//   Opt<Res<T>>, Opt<ResMut<T>>      optional resource
//   Query<Terms...>                  entities and components (query.hpp)
//   Commands                         structural changes, applied after the run
//   Local<T>                         state of this system, kept between runs
//   MessageReader<T>, MessageWriter<T>   messages (the queue must have been added)
//   RemovedComponents<T>             entities that lost T since this system last read
//   std::tuple<Params...>            a group of the above
//
// Each parameter type has a SystemParam specialization with a State kept by
// the system, init() (once, records the parameter's access in SystemMeta),
// fetch() (every run) and, where the parameter defers work, apply().
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/engine/change_detection.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/component_storage.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/resources.hpp"
#include "zef/engine/type_info.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

// What a system touches, for a scheduler to order and place it.
struct SystemMeta {
  struct Use {
    TypeKey type;
    Access access;
  };

  std::string name;
  bool exclusive = false;
  std::vector<Use> components;
  std::vector<Use> resources;
};

// Per-system state reached through operator* and operator->.
template <class T>
class Local {
 public:
  explicit Local(T& value) : value_(&value) {}
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  T& get() const { return *value_; }

 private:
  T* value_;
};

template <class T>
class MessageReader {
 public:
  MessageReader(MessageCursor<T>& cursor, const Messages<T>& messages)
      : cursor_(&cursor), messages_(&messages) {}

  // The messages written since this system last read; marks them read.
  MessageRange<T> read() { return cursor_->read(*messages_); }
  std::size_t size() const { return cursor_->pending(*messages_); }
  bool empty() const { return size() == 0; }
  void clear() { cursor_->skip(*messages_); }

 private:
  MessageCursor<T>* cursor_;
  const Messages<T>* messages_;
};

template <class T>
class MessageWriter {
 public:
  explicit MessageWriter(Messages<T>& messages) : messages_(&messages) {}
  void write(T message) { messages_->write(std::move(message)); }

 private:
  Messages<T>* messages_;
};

template <class T>
class RemovedComponents {
 public:
  RemovedComponents(MessageCursor<Entity>& cursor, const Messages<Entity>& removed)
      : cursor_(&cursor), removed_(&removed) {}

  // Entities that lost T (also by despawn) since this system last read.
  MessageRange<Entity> read() { return cursor_->read(*removed_); }
  bool empty() const { return cursor_->pending(*removed_) == 0; }

 private:
  MessageCursor<Entity>* cursor_;
  const Messages<Entity>* removed_;
};

template <class P>
struct SystemParam {
  static_assert(sizeof(P) == 0, "not a system parameter (see system_params.hpp)");
};

namespace detail {
template <class T>
ResourceBox<T>* fetch_resource(World& world, const SystemMeta& meta, bool required) {
  ResourceBox<T>* box = world.find_resource<T>();
  ZEF_ASSERT(box != nullptr || !required,
             fmt::format("system {}: missing resource {}", meta.name, type_name<T>()));
  return box;
}
}  // namespace detail

template <class T>
struct SystemParam<Res<T>> {
  struct State {};
  static State init(World&, SystemMeta& meta) {
    meta.resources.push_back({type_key<T>(), Access::kRead});
    return {};
  }
  static Res<T> fetch(State&, World& world, const SystemMeta& meta, SystemTicks t) {
    ResourceBox<T>* box = detail::fetch_resource<T>(world, meta, true);
    return Res<T>(&box->value, &box->ticks.added, &box->ticks.changed, t.last_run);
  }
};

template <class T>
struct SystemParam<ResMut<T>> {
  struct State {};
  static State init(World&, SystemMeta& meta) {
    meta.resources.push_back({type_key<T>(), Access::kWrite});
    return {};
  }
  static ResMut<T> fetch(State&, World& world, const SystemMeta& meta, SystemTicks t) {
    ResourceBox<T>* box = detail::fetch_resource<T>(world, meta, true);
    return ResMut<T>(&box->value, &box->ticks.added, &box->ticks.changed, t);
  }
};

template <class T>
struct SystemParam<Opt<Res<T>>> {
  using State = typename SystemParam<Res<T>>::State;
  static State init(World& world, SystemMeta& meta) {
    return SystemParam<Res<T>>::init(world, meta);
  }
  static Opt<Res<T>> fetch(State&, World& world, const SystemMeta& meta, SystemTicks t) {
    ResourceBox<T>* box = detail::fetch_resource<T>(world, meta, false);
    if (box == nullptr) return Opt<Res<T>>();
    return Opt<Res<T>>(Res<T>(&box->value, &box->ticks.added, &box->ticks.changed, t.last_run));
  }
};

template <class T>
struct SystemParam<Opt<ResMut<T>>> {
  using State = typename SystemParam<ResMut<T>>::State;
  static State init(World& world, SystemMeta& meta) {
    return SystemParam<ResMut<T>>::init(world, meta);
  }
  static Opt<ResMut<T>> fetch(State&, World& world, const SystemMeta& meta, SystemTicks t) {
    ResourceBox<T>* box = detail::fetch_resource<T>(world, meta, false);
    if (box == nullptr) return Opt<ResMut<T>>();
    return Opt<ResMut<T>>(ResMut<T>(&box->value, &box->ticks.added, &box->ticks.changed, t));
  }
};

template <class T>
struct SystemParam<Local<T>> {
  using State = T;
  static State init(World&, SystemMeta&) { return T{}; }
  static Local<T> fetch(State& state, World&, const SystemMeta&, SystemTicks) {
    return Local<T>(state);
  }
};

template <class... Terms>
struct SystemParam<Query<Terms...>> {
  using State = typename Query<Terms...>::Storages;
  static State init(World& world, SystemMeta& meta) {
    Query<Terms...>::for_each_access(
        [&](TypeKey type, Access access) { meta.components.push_back({type, access}); });
    return Query<Terms...>::make_storages(world);
  }
  static Query<Terms...> fetch(State& state, World& world, const SystemMeta&, SystemTicks t) {
    return Query<Terms...>(world, state, t);
  }
};

template <>
struct SystemParam<Commands> {
  using State = CommandQueue;
  static State init(World&, SystemMeta&) { return {}; }
  static Commands fetch(State& state, World& world, const SystemMeta&, SystemTicks) {
    return Commands(state, world.entities());
  }
  static void apply(State& state, World& world) { state.apply(world); }
};

template <class T>
struct SystemParam<MessageReader<T>> {
  using State = MessageCursor<T>;
  static State init(World&, SystemMeta& meta) {
    meta.resources.push_back({type_key<Messages<T>>(), Access::kRead});
    return {};
  }
  static MessageReader<T> fetch(State& state, World& world, const SystemMeta& meta, SystemTicks) {
    return MessageReader<T>(state, detail::fetch_resource<Messages<T>>(world, meta, true)->value);
  }
};

template <class T>
struct SystemParam<MessageWriter<T>> {
  struct State {};
  static State init(World&, SystemMeta& meta) {
    meta.resources.push_back({type_key<Messages<T>>(), Access::kWrite});
    return {};
  }
  static MessageWriter<T> fetch(State&, World& world, const SystemMeta& meta, SystemTicks) {
    return MessageWriter<T>(detail::fetch_resource<Messages<T>>(world, meta, true)->value);
  }
};

template <class T>
struct SystemParam<RemovedComponents<T>> {
  struct State {
    MessageCursor<Entity> cursor;
    ComponentStorage<T>* storage;
  };
  static State init(World& world, SystemMeta&) { return State{{}, &world.storage<T>()}; }
  static RemovedComponents<T> fetch(State& state, World&, const SystemMeta&, SystemTicks) {
    return RemovedComponents<T>(state.cursor, state.storage->removed());
  }
};

template <class... Ps>
struct SystemParam<std::tuple<Ps...>> {
  using State = std::tuple<typename SystemParam<Ps>::State...>;
  static State init(World& world, SystemMeta& meta) {
    return State{SystemParam<Ps>::init(world, meta)...};
  }
  static std::tuple<Ps...> fetch(State& state, World& world, const SystemMeta& meta,
                                 SystemTicks t) {
    return std::apply(
        [&](auto&... s) { return std::tuple<Ps...>{SystemParam<Ps>::fetch(s, world, meta, t)...}; },
        state);
  }
  static void apply(State& state, World& world);
};

// Runs the deferred work of one parameter, if it has any.
template <class P>
void apply_param(typename SystemParam<P>::State& state, World& world) {
  if constexpr (requires { SystemParam<P>::apply(state, world); }) {
    SystemParam<P>::apply(state, world);
  }
}

template <class... Ps>
void SystemParam<std::tuple<Ps...>>::apply(State& state, World& world) {
  std::apply([&](auto&... s) { (apply_param<Ps>(s, world), ...); }, state);
}

}  // namespace zef::engine
