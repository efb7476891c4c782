// Resources: typed singletons owned by the world.
//
// A resource is inserted and removed at run time, carries change ticks like a
// component, and may be kept on the main thread only (the thread that
// inserted it): touching such a resource from any other thread is a program
// fault. Res<T> and ResMut<T> are the tracked references that systems get.
#pragma once

#include <cstdint>
#include <string_view>
#include <thread>
#include <utility>

#include "zef/engine/change_detection.hpp"

namespace zef::engine {

class ResourceBase {
 public:
  ResourceBase(std::string_view name, Tick tick, bool main_thread_only)
      : name(name),
        ticks{tick, tick},
        main_thread_only(main_thread_only),
        owner(std::this_thread::get_id()) {}
  virtual ~ResourceBase() = default;
  ResourceBase(const ResourceBase&) = delete;
  ResourceBase& operator=(const ResourceBase&) = delete;

  std::string_view name;
  ComponentTicks ticks;
  bool main_thread_only;
  std::thread::id owner;
  // Rises with every insert or replacement: the world destroys its
  // resources newest first.
  std::uint64_t sequence = 0;
};

template <class T>
class ResourceBox final : public ResourceBase {
 public:
  template <class U>
  ResourceBox(std::string_view name, Tick tick, bool main_thread_only, U&& value)
      : ResourceBase(name, tick, main_thread_only), value(std::forward<U>(value)) {}

  T value;
};

// Read access to a resource. As a system parameter the resource is required;
// Opt<Res<T>> makes it optional.
template <class T>
class Res : public Ref<T> {
 public:
  using Ref<T>::Ref;
};

// Write access to a resource: mutable access stamps it changed (see Mut).
template <class T>
class ResMut : public Mut<T> {
 public:
  using Mut<T>::Mut;
};

// An optional system parameter (Opt<Res<T>>, Opt<ResMut<T>>) or an optional
// query term (Opt<const T&>, Opt<T&>, Opt<Ref<T>>, Opt<Mut<T>>).
template <class P>
class Opt;

template <class T>
class Opt<Res<T>> {
 public:
  Opt() = default;
  explicit Opt(Res<T> res) : res_(res), present_(true) {}

  explicit operator bool() const { return present_; }
  const T& operator*() const { return *res_; }
  const T* operator->() const { return res_.operator->(); }
  Res<T>& value() { return res_; }
  // False when absent.
  bool is_added() const { return present_ && res_.is_added(); }
  bool is_changed() const { return present_ && res_.is_changed(); }

 private:
  Res<T> res_{nullptr, nullptr, nullptr, 0};
  bool present_ = false;
};

template <class T>
class Opt<ResMut<T>> {
 public:
  Opt() = default;
  explicit Opt(ResMut<T> res) : res_(res), present_(true) {}

  explicit operator bool() const { return present_; }
  T& operator*() { return *res_; }
  T* operator->() { return res_.operator->(); }
  ResMut<T>& value() { return res_; }
  // False when absent.
  bool is_added() const { return present_ && res_.is_added(); }
  bool is_changed() const { return present_ && res_.is_changed(); }

 private:
  ResMut<T> res_{nullptr, nullptr, nullptr, SystemTicks{}};
  bool present_ = false;
};

}  // namespace zef::engine
